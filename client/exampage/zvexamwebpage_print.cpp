// Page slots that connect pages to the rest of the client: printing through
// the print dialog, the start page's application row from config/app.xml,
// the room server program and the tool pages, and the client's updater.
// Downloads of content a page cannot show: ZvWebPage::unsupportedContent.
#include "zvexamwebpage.h"

#include "mainwindow.h"
#include "tnewtab.h"
#include "tzvappconfigdialog.h"
#include "tzvgeneraldialog.h"
#include "tzvpageclass.h"
#include "tzvprintexamdialog.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvprocess.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QUrl>
#include <QWebFrame>

namespace {

// The program file "name" (without ".exe") in the client folder, found
// without regard to letter case as Windows does; "" when there is none.
QString clientProgram(const QString &name)
{
    const QString wanted = ZvProcess::programName(name);
    const QDir folder(appPath);
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Executable)) {
        if (entry.fileName().compare(wanted, Qt::CaseInsensitive) == 0)
            return entry.absoluteFilePath();
    }
    return QString();
}

bool isWebLink(const QString &url)
{
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

using PrintFunction = void (TZvprintexamDialog::*)(const QString &);

void printWith(QWebPage *page, PrintFunction function, const QString &argument)
{
    const QString xml = ZvExamWebPage::decodeBase64Text(argument);
    QScopedPointer<TZvprintexamDialog> dialog(TZvprintexamDialog::create(nullptr));
    dialog->pageAddress = page->mainFrame()->url();
    ((*dialog).*function)(xml);
}

} // namespace

QString ZvExamWebPage::decodeBase64Text(const QString &text)
{
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

void ZvExamWebPage::printResitRecord(QString xml)
{
    zvGuardedVoid("ZvWebPage", "printResitRecord", [&] { printWith(this, &TZvprintexamDialog::printbukao, xml); });
}

void ZvExamWebPage::printApplySheet(QString xml)
{
    zvGuardedVoid("ZvWebPage", "printApplySheet", [&] { printWith(this, &TZvprintexamDialog::printexamroom, xml); });
}

void ZvExamWebPage::printPwd(QString xml)
{
    zvGuardedVoid("ZvWebPage", "printPwd", [&] { printWith(this, &TZvprintexamDialog::printpasswdhtml, xml); });
}

void ZvExamWebPage::printAdmissionTicket(QString xml)
{
    zvGuardedVoid("ZvWebPage", "printAdmissionTicket", [&] { printWith(this, &TZvprintexamDialog::Printstudent, xml); });
}

QString ZvExamWebPage::applicationRow(const QByteArray &appXml)
{
    QDomDocument document;
    document.setContent(appXml);
    const QDomNode group = document.documentElement().firstChild();
    if (group.toElement().attribute(QStringLiteral("check")) == QLatin1String("false"))
        return QString();
    QString row = QStringLiteral("<tr>");
    for (QDomNode node = group.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement item = node.toElement();
        if (item.attribute(QStringLiteral("check")) == QLatin1String("false"))
            continue;
        // Texts are escaped; only http(s) addresses become links.
        const QString url = item.attribute(QStringLiteral("url")).trimmed();
        row += QStringLiteral("<td style=\"width: 150px;padding-left: 20px\">");
        if (item.attribute(QStringLiteral("type")) == QLatin1String("0")) {
            if (!isWebLink(url))
                row += QStringLiteral("<a href=\"javascript:void(0)\" onclick=\"alert('请先配置访问地址。')\">")
                       + node.toElement().text().toHtmlEscaped() + QStringLiteral("</a></td>");
            else
                row += QStringLiteral("<a href=\"") + QUrl(url).toString(QUrl::FullyEncoded).toHtmlEscaped()
                       + QStringLiteral("\" target=\"_blank\">") + node.toElement().text().toHtmlEscaped()
                       + QStringLiteral("</a></td>");
        } else {
            row += QStringLiteral("<a href=\"javascript:void(0)\" onclick=\"zvplus.StartQuvoma(4)\">考试代理</a></td>");
        }
    }
    return row + QStringLiteral("</tr>");
}

QString ZvExamWebPage::ReadItXmlNodedata()
{
    return zvGuarded("ZvWebPage", "ReadItXmlNodedata", QString(), [&] {
        return applicationRow(ZvCommon::getByteArrayFromFile(appPath + QStringLiteral("config/app.xml")));
    });
}

void ZvExamWebPage::StartQuvoma(int mode)
{
    zvGuardedVoid("ZvWebPage", "StartQuvoma", [&] {
        if (mode == 4) {
            const QString program = clientProgram(QStringLiteral("zvproxy.exe"));
            if (!program.isEmpty())
                ZvProcess::startDetached(program, {QString()}, appPath);
            return;
        }
        TZVAppConfigDialog settings(nullptr);
        settings.mainWindow = mainWindow;
        if (!QFileInfo::exists(TZVAppConfigDialog::toolpagePath())) {
            settings.showpage(1);
            settings.exec();
        }
        QFile file(TZVAppConfigDialog::toolpagePath());
        if (!file.open(QIODevice::ReadOnly)) {
            if (pagecontext && pagecontext->messageDialog)
                pagecontext->messageDialog->showcodemessage(17, QString(), false, 0, 0);
            return;
        }
        QByteArray text = file.readAll();
        const int zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        QDomDocument document;
        document.setContent(text);
        const QDomNodeList children = document.documentElement().childNodes();
        const QString address = mode >= 0 && children.count() > mode ? children.at(mode).toElement().text() : QString();
        if (address.isEmpty() || !tabbrowerWidget || !pagecontext || !pagecontext->tabtitlebrowerWidget)
            return;
        auto *tab = new TNewTab(pagecontext->tabtitlebrowerWidget);
        tab->initpage(address, pagecontext);
    });
}

QString ZvExamWebPage::updateAddress(const QUrl &pageUrl)
{
    const QString host = pageUrl.host();
    if (host.isEmpty())
        return QString();
    return QStringLiteral("http://") + host + QStringLiteral("/document/jqupdate/");
}

void ZvExamWebPage::UpdateFile()
{
    zvGuardedVoid("ZvWebPage", "UpdateFile", [&] {
        // Only the trusted origin starts the updater, with its own host.
        const QUrl url = mainFrame()->url();
        if (!isTrustedUrl(url))
            return;
        const QString address = updateAddress(url);
        const QString program = clientProgram(QStringLiteral("zvupdate.exe"));
        if (address.isEmpty() || program.isEmpty())
            return;
        if (ZvProcess::startDetached(program, {address}, appPath))
            quitClient();
    });
}
