#include "zvclicktoflash.h"

#include "zvaxwidget.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvexamwebpage.h"
#include "zvwebview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWebFrame>

namespace {

const char kClass[] = "ClickToFlash";

// text as a quoted JavaScript string literal.
QString jsString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A movie's answer as plain text: its HTML read by the rich-text engine.
QString plainText(const QVariant &answer)
{
    return QTextDocumentFragment::fromHtml(answer.toString()).toPlainText();
}

} // namespace

const char ZvClickToFlash::FlashClassId[] = "{d27cdb6e-ae6d-11cf-96b8-444553540000}";
const char ZvClickToFlash::FlashLibrary[] = "Flash.dll";

QUrl ZvClickToFlash::acceptedUrl;
QStringList ZvClickToFlash::acceptedArgNames;
QStringList ZvClickToFlash::acceptedArgValues;

ZvClickToFlash::ZvClickToFlash(const QUrl &url, const QStringList &argNames, const QStringList &argValues,
                               ZvExamWebPage *page)
    : ClickToFlash(nullptr)
    , argNames(argNames)
    , argValues(argValues)
    , url(url)
    , page(page)
{
    zvGuardedVoid(kClass, "ClickToFlash", [&] {
        if (page)
            page->actionarg = QStringLiteral("0");
        QString flashVars;
        for (int i = 0; i < argNames.size(); ++i) {
            if (argNames.at(i).toLower() == QLatin1String("flashvars")) {
                flashVars = argValues.value(i);
                break;
            }
        }
        layout = new QHBoxLayout(this);
        frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("click2flash-frame"));
        frame->setContentsMargins(0, 0, 0, 0);
        frameLayout = new QHBoxLayout(frame);
        flashWidget = new ZvAxWidget(this);
        flashWidget->setControl(QString::fromLatin1(FlashClassId), appPath + QString::fromLatin1(FlashLibrary));
        disconnect(flashWidget, &ZvAxWidget::FlashCall, this, &ZvClickToFlash::flashcall);
        connect(flashWidget, &ZvAxWidget::FlashCall, this, &ZvClickToFlash::flashcall);
        flashWidget->dynamicCall("setFlashVars(string)", {flashVars});
        flashWidget->dynamicCall("setallowfullscreen(BOOL)", {true});
        flashWidget->dynamicCall("setallowscriptaccess(string)", {QStringLiteral("always")});
        flashWidget->dynamicCall("setEmbedMovie(BOOL)", {false});
        flashWidget->dynamicCall("LoadMovie(long,QString)", {0, url.toString()});
        frameLayout->addWidget(flashWidget);
        layout->addWidget(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        setMinimumSize(27, 27);
        acceptedUrl = url;
        acceptedArgNames = argNames;
        acceptedArgValues = argValues;
        QTimer::singleShot(0, this, &ZvClickToFlash::ensurePluginVisible);
    });
}

ZvClickToFlash::~ZvClickToFlash() = default;

QString ZvClickToFlash::invokeText(const QString &name, const QStringList &arguments, const QString &returnType)
{
    QString text = QStringLiteral("<invoke name=\"") + name + QStringLiteral("\" returntype=\"") + returnType
                   + QStringLiteral("\"><arguments>");
    for (const QString &argument : arguments)
        text += QStringLiteral("<string>") + argument + QStringLiteral("</string>");
    return text + QStringLiteral("</arguments></invoke>");
}

bool ZvClickToFlash::isAlreadyAccepted(const QUrl &url, const QStringList &names, const QStringList &values)
{
    return url == acceptedUrl && names == acceptedArgNames && values == acceptedArgValues;
}

QVariant ZvClickToFlash::callMovie(const QString &invoke)
{
    return flashWidget->dynamicCall("CallFunction(string)", {invoke});
}

TZVLibroomdlg *ZvClickToFlash::labWindow() const
{
    auto *view = page ? qobject_cast<ZvWebView *>(page->view()) : nullptr;
    return view ? view->libdialog : nullptr;
}

void ZvClickToFlash::runScript(const QString &script)
{
    page->mainFrame()->evaluateJavaScript(script);
}

void ZvClickToFlash::ensurePluginVisible()
{
    zvGuardedVoid(kClass, "ensurePluginVisible", [&] {
        if (page)
            page->scheduleAdjustPage();
    });
}

void ZvClickToFlash::loadplugin()
{
    zvGuardedVoid(kClass, "loadplugin", [&] {
        if (page)
            page->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("zvplus"), this);
    });
}

void ZvClickToFlash::flashcall(QString request)
{
    zvGuardedVoid(kClass, "flashcall", [&] {
        if (!page)
            return;
        auto has = [&request](const char *name) { return request.contains(QLatin1String(name)); };
        if (has("zvwebpage")) {
            page->currentflash = this;
            callMovie(invokeText(QStringLiteral("GetCall")));
            page->stopaudio(0);
        } else if (has("libroomdlg")) {
            if (TZVLibroomdlg *lab = labWindow()) {
                lab->currentflash = this;
                callMovie(invokeText(QStringLiteral("GetCall")));
            }
        } else if (has("Readxmlstr")) {
            if (TZVLibroomdlg *lab = labWindow()) {
                lab->currentflash = this;
                callMovie(invokeText(QStringLiteral("callFlash"), {lab->knowledgecontent()}));
            }
        } else if (has("isReady") || has("isJsReady")) {
            callMovie(invokeText(QStringLiteral("callJsReady"), {QStringLiteral("ok")}));
        } else if (has("GetASvalue")) {
            callMovie(invokeText(QStringLiteral("saveXML")));
        } else if (has("ReadMusicFile")) {
            if (has("localanalysis") && !page->defaulttiganhtml.isEmpty())
                runScript(QStringLiteral("$('#defaulttigan').html(") + jsString(page->defaulttiganhtml)
                          + QStringLiteral(")"));
            // The sound files lie under the exam folder's wav/; other names play nothing.
            const QString path = TZVLibroomdlg::soundFilePath(page->wavname);
            if (!path.isEmpty())
                page->playpcmaudio(path);
        } else if (has("SetSoundUrl")) {
            callMovie(invokeText(QStringLiteral("SetSoundUrl"), {page->soundurl}));
            if (has("analysis")) {
                page->stopaudio(0);
                if (page->defaulttiganhtml.isEmpty())
                    page->defaulttiganhtml =
                        page->mainFrame()->evaluateJavaScript(QStringLiteral("$('#defaulttigan').html()")).toString();
                runScript(QStringLiteral("$('#defaulttigan').html(") + jsString(page->analysishtml)
                          + QStringLiteral(")"));
            }
        } else if (has("GetSoundTimeXml")) {
            callMovie(invokeText(QStringLiteral("GetSoundTimeXml"), {page->soundtimexml}));
        } else if (has("SetHtmlColor")) {
            runScript(QStringLiteral("SetHtmlColor()"));
        } else if (has("SetCountdown")) {
            if (TZVLibroomdlg *lab = labWindow()) {
                lab->currentflash = this;
                runScript(QStringLiteral("SetCountdown()"));
            }
        }
    });
}

void ZvClickToFlash::SoundCtrol(int code)
{
    zvGuardedVoid(kClass, "SoundCtrol", [&] {
        if (!page)
            return;
        switch (code) {
        case 1:
            callMovie(invokeText(QStringLiteral("StartRecord")));
            break;
        case 2:
            callMovie(invokeText(QStringLiteral("StopRecord"), {page->stoprecordarg}));
            break;
        case 4:
            callMovie(invokeText(QStringLiteral("GetAction"), {page->actionarg}));
            break;
        case 5:
            callMovie(invokeText(QStringLiteral("SetSoundUrl"), {page->soundurl}));
            break;
        case 6:
            if (TZVLibroomdlg *lab = labWindow())
                lab->recognizedtext = plainText(callMovie(invokeText(QStringLiteral("getRecognizer"))));
            break;
        default:
            break; // 3 and other codes send nothing
        }
    });
}

QString ZvClickToFlash::getflashresult()
{
    return zvGuarded(kClass, "getflashresult", QString(), [&] {
        QString record = plainText(callMovie(invokeText(QStringLiteral("saveXML"), {}, QStringLiteral("string"))));
        return record.remove(QStringLiteral("\\n"));
    });
}
