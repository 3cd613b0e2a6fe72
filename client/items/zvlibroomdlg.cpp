#include "zvlibroomdlg.h"

#include "zvclicktoflash.h"
#include "zvcrashguard.h"
#include "zvexamwebpage.h"
#include "zvwebview.h"

#include <QDomDocument>
#include <QGroupBox>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebHistory>

namespace {
const char kClass[] = "TZVLibroomdlg";
} // namespace

ZvLibroomdlg::ZvLibroomdlg(QWidget *parent)
    : TZVLibroomdlg(parent)
{
    // The least form's layout gives way to the window's own form.
    delete layout();
    setObjectName(QStringLiteral("TZVLibroomdlg"));
    resize(915, 590);
    setMinimumSize(915, 570);
    setMaximumSize(915, 590);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(3);
    verticalLayout->setContentsMargins(3, 3, 3, 3);
    groupBox1 = new QGroupBox(this);
    groupBox1->setObjectName(QStringLiteral("groupBox1"));
    verticalLayout_2 = new QVBoxLayout(groupBox1);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    libpage_groupbox = new QGroupBox(groupBox1);
    libpage_groupbox->setObjectName(QStringLiteral("libpage_groupbox"));
    verticalLayout_2->addWidget(libpage_groupbox);
    verticalLayout->addWidget(groupBox1);
    setWindowTitle(QStringLiteral("Dialog"));
    // Placed by geometry in its box.
    webview->setParent(libpage_groupbox);
    webview->setContextMenuPolicy(Qt::NoContextMenu);
    webview->show();
}

ZvLibroomdlg::~ZvLibroomdlg() = default;

ZvExamWebPage *ZvLibroomdlg::itemPage() const
{
    return qobject_cast<ZvExamWebPage *>(webview->page());
}

void ZvLibroomdlg::openlibpage()
{
    zvGuardedVoid(kClass, "openlibpage", [&] {
        webview->libdialog = this;
        if (libkind == QLatin1String("english")) {
            setWindowTitle(QStringLiteral("口语练习"));
            setFixedHeight(600);
            setFixedWidth(960);
            setGeometry(20, 40, 960, 620);
            webview->setGeometry(0, 0, 960, 620);
        } else {
            setWindowTitle(QStringLiteral("实验操作"));
            setFixedHeight(590);
            setFixedWidth(915);
            setGeometry(20, 40, 960, 600);
            webview->setGeometry(0, 0, 960, 600);
        }
        webview->triggerPageAction(QWebPage::Stop);
        webview->history()->clear();
        disconnect(webview, &QWebView::loadFinished, this, &TZVLibroomdlg::loaded);
        connect(webview, &QWebView::loadFinished, this, &TZVLibroomdlg::loaded);
        webview->load(QUrl(pageurl));
    });
}

void ZvLibroomdlg::loaded(bool)
{
    zvGuardedVoid(kClass, "loaded", [&] {
        showNormal();
        if (currentflash)
            currentflash->ensurePluginVisible();
    });
}

void ZvLibroomdlg::loadobject()
{
    zvGuardedVoid(kClass, "loadobject", [&] {
        webview->page()->currentFrame()->addToJavaScriptWindowObject(QStringLiteral("zvplus"), this);
    });
}

QString ZvLibroomdlg::knowledgecontent()
{
    return zvGuarded(kClass, "knowledgecontent", QString(), [&] {
        QDomDocument knowledge;
        knowledge.setContent(knowledgexml);
        const QDomElement first = knowledge.documentElement().firstChild().toElement();
        const QString libname = first.attribute(QStringLiteral("libname"));
        QDomDocument doc;
        doc.setContent(QStringLiteral("<doc></doc>"));
        QDomElement root = doc.documentElement();
        QDomNode child = first.firstChild();
        if (!child.isNull()) {
            child = doc.importNode(child, true);
            root.appendChild(child);
            if (child.isElement())
                child.toElement().setAttribute(QStringLiteral("name"), libname);
        }
        root.setAttribute(QStringLiteral("name"), libname);
        return doc.toString(1);
    });
}

void ZvLibroomdlg::startSound()
{
    zvGuardedVoid(kClass, "startSound", [&] {
        if (currentflash)
            currentflash->SoundCtrol(1);
        // Ends a recording, deletes the item's old take and records anew
        // (under the exam folder's wav/ only).
        TZVLibroomdlg::startSound();
    });
}

void ZvLibroomdlg::StopSound(QString mode)
{
    zvGuardedVoid(kClass, "StopSound", [&] {
        recognizedtext = QStringLiteral("未识别到！");
        TZVLibroomdlg::StopSound(mode);
        if (ZvExamWebPage *page = itemPage())
            page->stoprecordarg = mode;
        if (currentflash)
            currentflash->SoundCtrol(2);
        getrecognizer();
    });
}

void ZvLibroomdlg::getrecognizer()
{
    zvGuardedVoid(kClass, "getrecognizer", [&] {
        if (currentflash)
            currentflash->SoundCtrol(6);
    });
}

QString ZvLibroomdlg::htmlbase64()
{
    return QString::fromLatin1(itemhtml.toUtf8().toBase64());
}

float ZvLibroomdlg::pagecurrenttime()
{
    return zvGuarded(kClass, "pagecurrenttime", 0.0f, [&] {
        const QVariant value = webview->page()->mainFrame()->evaluateJavaScript(QStringLiteral("getCurrentTime()"));
        bool ok = false;
        const float time = value.toFloat(&ok);
        return ok ? time : 0.0f;
    });
}

QString ZvLibroomdlg::controlxml(int mode)
{
    return zvGuarded(kClass, "controlxml", QString(), [&] {
        struct Control {
            const char *name;
            const char *value;
            const char *visible;
        };
        static const Control forms[2][6] = {
            {{"biglb", "", "false"},
             {"bigedit", "", "false"},
             {"orderlb", "", "false"},
             {"orderedit", "", "false"},
             {"paralb", "说   明", "True"},
             {"paraedit", "", "True"}},
            {{"biglb", "说   明", "True"},
             {"bigedit", "", "True"},
             {"orderlb", "参   数", "True"},
             {"orderedit", "", "True"},
             {"paralb", "答   案", "True"},
             {"paraedit", "", "True"}},
        };
        // Written by hand: the attributes keep their order (name, value,
        // visible), which the DOM's own writer does not promise.
        QString text = QStringLiteral("<doc>\n");
        for (const Control &control : forms[mode == 2 ? 1 : 0])
            text += QStringLiteral(" <control name=\"%1\" value=\"%2\" visible=\"%3\"/>\n")
                        .arg(QString::fromUtf8(control.name), QString::fromUtf8(control.value),
                             QString::fromUtf8(control.visible));
        text += QStringLiteral("</doc>\n");
        recorddoc.clear();
        recorddoc.setContent(text);
        recordnode = recorddoc.documentElement();
        return text;
    });
}
