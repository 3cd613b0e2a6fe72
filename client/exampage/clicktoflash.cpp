#include "clicktoflash.h"

#include "zvexamwebpage.h"
#include "zvneighbours.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebFrame>

namespace {

const char FlashMime[] = "application/x-shockwave-flash";

// text as a quoted JavaScript string literal.
QString jsString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

ClickToFlash::ClickToFlash(ZvExamWebPage *page, const QUrl &url, QWidget *parent)
    : QWidget(parent)
    , movieUrl(url)
    , m_page(page)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Flash"), this));
    if (m_page)
        m_page->actionarg = QStringLiteral("0");
}

QString ClickToFlash::invokeXml(const QString &name, const QStringList &arguments)
{
    QDomDocument doc;
    QDomElement invoke = doc.createElement(QStringLiteral("invoke"));
    invoke.setAttribute(QStringLiteral("name"), name);
    invoke.setAttribute(QStringLiteral("returntype"), QStringLiteral("xml"));
    doc.appendChild(invoke);
    QDomElement args = doc.createElement(QStringLiteral("arguments"));
    invoke.appendChild(args);
    for (const QString &argument : arguments) {
        QDomElement string = doc.createElement(QStringLiteral("string"));
        string.appendChild(doc.createTextNode(argument));
        args.appendChild(string);
    }
    return doc.toString(-1);
}

void ClickToFlash::callMovie(const QString &xml)
{
    sentCalls << xml;
}

void ClickToFlash::SoundCtrol(int code)
{
    switch (code) {
    case 1:
        callMovie(invokeXml(QStringLiteral("StartRecord")));
        break;
    case 2:
        callMovie(invokeXml(QStringLiteral("StopRecord")));
        break;
    case 4:
        callMovie(invokeXml(QStringLiteral("GetAction"), {m_page ? m_page->actionarg : QString()}));
        break;
    case 5:
        callMovie(invokeXml(QStringLiteral("SetSoundUrl"), {m_page ? m_page->soundurl : QString()}));
        break;
    case 6:
        callMovie(invokeXml(QStringLiteral("getRecognizer")));
        break;
    default:
        break; // 3 and unknown codes send nothing
    }
}

void ClickToFlash::flashcall(QString request)
{
    if (!m_page)
        return;
    QWebFrame *frame = m_page->mainFrame();
    if (request.contains(QLatin1String("zvwebpage"))) {
        m_page->currentflash = this;
        callMovie(invokeXml(QStringLiteral("GetCall")));
        m_page->stopaudio(0);
        m_page->scheduleAdjustPage();
    } else if (request.contains(QLatin1String("libroomdlg")) || request.contains(QLatin1String("Readxmlstr"))
               || request.contains(QLatin1String("isReady")) || request.contains(QLatin1String("isJsReady"))
               || request.contains(QLatin1String("GetASvalue"))) {
        // Requests of the lab window's movie: they come with the items subsystem.
    } else if (request.contains(QLatin1String("ReadMusicFile"))) {
        if (request.contains(QLatin1String("localanalysis")) && !m_page->defaulttiganhtml.isEmpty()) {
            frame->evaluateJavaScript(QStringLiteral("$('#defaulttigan').html(") + jsString(m_page->defaulttiganhtml)
                                      + QStringLiteral(")"));
            m_page->defaulttiganhtml.clear();
        }
        const QString path = TZVLibroomdlg::soundFilePath(m_page->getcurrentSheetItemId());
        if (!path.isEmpty())
            m_page->playpcmaudio(path);
    } else if (request.contains(QLatin1String("SetSoundUrl"))) {
        callMovie(invokeXml(QStringLiteral("SetSoundUrl"), {m_page->soundurl}));
        if (request.contains(QLatin1String("analysis"))) {
            m_page->stopaudio(0);
            if (m_page->defaulttiganhtml.isEmpty())
                m_page->defaulttiganhtml = frame->evaluateJavaScript(QStringLiteral("$('#defaulttigan').html()")).toString();
            frame->evaluateJavaScript(QStringLiteral("$('#defaulttigan').html(") + jsString(m_page->analysishtml)
                                      + QStringLiteral(")"));
        }
    } else if (request.contains(QLatin1String("GetSoundTimeXml"))) {
        callMovie(invokeXml(QStringLiteral("GetSoundTimeXml"), {m_page->soundtimexml}));
    }
}

void ClickToFlash::ensurePluginVisible()
{
    if (m_page)
        m_page->scheduleAdjustPage();
}

WebPluginFactory::WebPluginFactory(ZvExamWebPage *page)
    : QWebPluginFactory(page)
    , m_page(page)
{
}

QList<QWebPluginFactory::Plugin> WebPluginFactory::plugins() const
{
    Plugin plugin;
    plugin.name = QStringLiteral("Shockwave Flash");
    MimeType mime;
    mime.name = QString::fromLatin1(FlashMime);
    mime.fileExtensions << QStringLiteral("swf");
    plugin.mimeTypes << mime;
    return {plugin};
}

QObject *WebPluginFactory::create(const QString &mimeType, const QUrl &url, const QStringList &,
                                  const QStringList &) const
{
    if (mimeType != QLatin1String(FlashMime))
        return nullptr;
    return new ClickToFlash(m_page, url);
}
