#include "zvapppagesdialog.h"

#include "mainwindow.h"
#include "tzvdropdownmenu.h"
#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QCloseEvent>
#include <QDomElement>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace {

const char Placeholder[] = "诺维替换内容";

// A value of config/app.xml as page text, also inside a double- or
// single-quoted attribute.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString attribute(const QDomNode &node, const char *name)
{
    return node.toElement().attribute(QLatin1String(name));
}

void setNodeAttribute(QDomNode node, const char *name, const QString &value)
{
    node.toElement().setAttribute(QLatin1String(name), value);
}

QString appXmlPath()
{
    return appPath + QStringLiteral("config/app.xml");
}

} // namespace

void ZvAppPagesForm::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("testDialog"));
    dialog->resize(781, 392);
    dialog->setWindowTitle(QStringLiteral("Dialog"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    webView = new QWebView(dialog);
    webView->setObjectName(QStringLiteral("webView"));
    webView->setUrl(QUrl(QStringLiteral("about:blank")));
    verticalLayout->addWidget(webView);
}

ZvAppPagesDialog::ZvAppPagesDialog(QWidget *parent)
    : testDialog(parent)
    , ui(new ZvAppPagesForm)
{
    ui->setupUi(this);
    connect(ui->webView->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &ZvAppPagesDialog::loadobj);
    readdocument();
}

ZvAppPagesDialog::~ZvAppPagesDialog()
{
    delete ui;
}

void ZvAppPagesDialog::install()
{
    testDialog::setFactory([](QWidget *parent) -> testDialog * { return new ZvAppPagesDialog(parent); });
}

void ZvAppPagesDialog::readdocument()
{
    doc.clear();
    if (!doc.setContent(ZvCommon::getByteArrayFromFile(appXmlPath())))
        doc.clear();
}

QString ZvAppPagesDialog::GetContentFromXml()
{
    return zvGuarded("testDialog", "GetContentFromXml", QString(), [&] {
        QString html;
        node = doc.documentElement();
        for (QDomNode group = node.firstChild(); !group.isNull(); group = group.nextSibling()) {
            if (!group.isElement() || attribute(group, "visible") == QLatin1String("false"))
                continue;
            html += QLatin1String(" <dl class=\"cf\"><dt>") + escaped(attribute(group, "title"))
                    + QLatin1String("</dt><dd>");
            for (QDomNode app = group.firstChild(); !app.isNull(); app = app.nextSibling()) {
                if (!app.isElement() || attribute(app, "visible") == QLatin1String("false"))
                    continue;
                const bool off = attribute(app, "check") == QLatin1String("false");
                html += off ? QLatin1String("<div class=\"td\"><a href=\"javascript:void(0)\" class=\"td_lnk\" id=\"")
                            : QLatin1String("<div class=\"td\"><a href=\"javascript:void(0)\" class=\"td_click\" id=\"");
                html += escaped(attribute(app, "id"));
                html += off ? QLatin1String("\"><i class=\"fa fa-plus\"></i>")
                            : QLatin1String("\"><i class=\"fa fa-minus-circle\"></i>");
                html += escaped(app.toElement().text()) + QLatin1String("</a>")
                        + QLatin1String("<div class=\"alert_box\"><b class=\"arrowA\"></b><b class=\"arrowB\"></b> "
                                        "</div></div>");
            }
            html += QLatin1String("</dd></dl>");
        }
        return html;
    });
}

void ZvAppPagesDialog::showwindow()
{
    showNormal();
}

QString ZvAppPagesDialog::showtable()
{
    return zvGuarded("testDialog", "showtable", QString(), [&] {
        readdocument();
        QString html;
        node = doc.documentElement().firstChild();
        int n = 0;
        for (QDomNode app = node.firstChild(); !app.isNull(); app = app.nextSibling()) {
            ++n;
            if (attribute(app, "check") != QLatin1String("true") || attribute(app, "type") != QLatin1String("0"))
                continue;
            html += QLatin1String("<label class=\"cf\" id=\"tr") + QString::number(n) + QLatin1String("\" ><span>")
                    + escaped(app.toElement().text()) + QLatin1String("</span>")
                    + QLatin1String("<input type=\"text\" class=\"input-text\" id=\"quvoma-") + QString::number(n)
                    + QLatin1String("\" value=\"") + escaped(attribute(app, "url")) + QLatin1String("\"/> </label>");
        }
        return html;
    });
}

void ZvAppPagesDialog::UpdateUrl(QString text)
{
    zvGuardedVoid("testDialog", "UpdateUrl", [&] {
        const QStringList parts = text.split(QStringLiteral("||"), Qt::KeepEmptyParts);
        node = doc.documentElement().firstChild();
        for (QDomNode app = node.firstChild(); !app.isNull(); app = app.nextSibling()) {
            const QString id = attribute(app, "id");
            if (attribute(app, "check") != QLatin1String("true") || !text.contains(id))
                continue;
            QString value;
            for (const QString &part : parts) {
                const QStringList halves = part.split(QLatin1Char(','));
                if (halves.size() == 2 && halves.at(1) == id)
                    value = halves.at(0);
            }
            if (!value.isEmpty() && !value.endsWith(QLatin1Char('/')))
                value += QLatin1Char('/');
            setNodeAttribute(app, "url", value.contains(QLatin1String("http://")) ? value : QStringLiteral("http://") + value);
        }
    });
    close();
}

void ZvAppPagesDialog::changeApp(QString id)
{
    zvGuardedVoid("testDialog", "changeApp", [&] {
        node = doc.documentElement();
        for (QDomNode group = node.firstChild(); !group.isNull(); group = group.nextSibling()) {
            const QString groupId = attribute(group, "id");
            if (!id.contains(groupId))
                continue;
            QDomNode app = group.firstChild();
            while (!app.isNull() && attribute(app, "id") != id)
                app = app.nextSibling();
            if (app.isNull())
                continue;
            const QString check = attribute(app, "check") == QLatin1String("true") ? QStringLiteral("false")
                                                                                    : QStringLiteral("true");
            setNodeAttribute(app, "check", check);
            if (check == QLatin1String("true")) {
                setNodeAttribute(group, "check", QStringLiteral("true"));
            } else {
                bool any = false;
                for (QDomNode other = group.firstChild(); !other.isNull(); other = other.nextSibling())
                    any = any || attribute(other, "check") == QLatin1String("true");
                if (!any)
                    setNodeAttribute(group, "check", QStringLiteral("false"));
            }
            return;
        }
    });
}

void ZvAppPagesDialog::loadobj()
{
    ui->webView->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("zvapp"), this);
}

void ZvAppPagesDialog::closewindow()
{
    close();
}

void ZvAppPagesDialog::savepagefromtemplate(const QString &html)
{
    zvGuardedVoid("testDialog", "savepagefromtemplate", [&] {
        QString page = QString::fromUtf8(ZvCommon::getByteArrayFromFile(appPath + "web/" + pagename + ".html"));
        page.replace(QString::fromUtf8(Placeholder), html);
        const QString target = appPath + "web/" + pagename + "1.html";
        ZvCommon::WriteStrFromFile(target, page.toUtf8());
        QEventLoop wait;
        QTimer::singleShot(500, &wait, &QEventLoop::quit);
        wait.exec();
        ui->webView->load(QUrl::fromLocalFile(target));
        showNormal();
    });
}

bool ZvAppPagesDialog::writedocument()
{
    // A file that could not be read is left as it is rather than emptied.
    if (doc.documentElement().isNull())
        return false;
    QSaveFile file(appXmlPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(doc.toByteArray(4));
    return file.commit();
}

void ZvAppPagesDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    zvGuardedVoid("testDialog", "closeEvent", [&] {
        writedocument();
        if (!mainwindow)
            return;
        if (mainwindow->toolMenu)
            mainwindow->toolMenu->loadmenufromxml();
        mainwindow->loadhomepage();
    });
}
