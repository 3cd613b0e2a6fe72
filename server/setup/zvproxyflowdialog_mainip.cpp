// The wizard's management-machine address: checked against this server and
// with the other server's network check, kept in client.xml, and that
// server's teacher page shown. GUI thread.
#include "zvproxyflowdialog.h"
#include "ui_zvproxyflowdialog.h"

#include "tzvmodelparent.h"
#include "tzvproxybasenetworkinfo.h"
#include "zvsetuphost.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QUrl>

QString ZvproxyflowDialog::teacherpage(const QString &base, const QString &username, const QString &passwd)
{
    return base + QStringLiteral("teacher/teacher.html?usercode=") + QString::fromLatin1(QUrl::toPercentEncoding(username))
           + QStringLiteral("&userpasswd=") + QString::fromLatin1(QUrl::toPercentEncoding(passwd));
}

bool ZvproxyflowDialog::namesserver(const QString &address, const QStringList &ownaddresses, int port)
{
    for (const QString &own : ownaddresses) {
        if (address == QStringLiteral("http://") + own + QLatin1Char('/'))
            return true;
    }
    const QUrl url(address);
    if (url.port(80) != port)
        return false;
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback()
           || ownaddresses.contains(host);
}

void ZvproxyflowDialog::showmainippage()
{
    showgroup(ui->groupBox_mainip);
    ui->lineEdit_mainip->clear();
    getlocaliplist();
    issuccess = false;
    settitletext(QStringLiteral("设置"));
}

void ZvproxyflowDialog::on_pushButton_setmainip_clicked()
{
    if (!mainwindow)
        return;
    QString address = ui->lineEdit_mainip->text().trimmed();
    if (address.isEmpty()) {
        isrunning = false;
        return;
    }
    setcontrolsenabled(curpage, false);
    auto fail = [&](int code) {
        isrunning = false;
        showmessage(code, QString());
        setcontrolsenabled(curpage, true);
    };
    address = normaliseaddress(address);
    // A standby pointed at itself would mirror itself.
    if (namesserver(address, localiplist, mainwindow->httpport()))
        return fail(220);
    tzvmodelparent carrier;
    if (carrier.httpgetdata(address + QStringLiteral("networkcheck.ashx"), QString(), 0, 5000) != QLatin1String("OK+"))
        return fail(221);
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    record->setmanagerip(address);
    if (!record->Writeclientxml(appfolder() + QStringLiteral("client.xml")))
        return fail(9);
    issuccess = true;
    close();
    isrunning = false;
    mainwindow->seturl(teacherpage(address, record->getusername(), record->getpasswd()));
}
