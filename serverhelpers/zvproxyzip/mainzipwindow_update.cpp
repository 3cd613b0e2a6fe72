// Update mode: one attempt ends the server, its progress window and the
// client of the program folder, obtains the package upprodata.db (on disk
// when its MD5 matches the service's checksum, else downloaded from a
// mirror or the service), stages every row beside the program files,
// swaps them in (the server program last), makes the package the new
// data.db and starts the new server. After a failure the server stays
// ended while the window offers the retry; leaving the window starts the
// old one again (mainzipwindow.cpp).
#include "mainzipwindow.h"

#include "zipdownthread.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvpackagedb.h"
#include "zvprocess.h"
#include "zvsecurity.h"
#include "zvupdatestage.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <cstdlib>

namespace {

QString packagePath()
{
    return appdir + QStringLiteral("upprodata.db");
}

} // namespace

void MainZipWindow::on_pushButton_Upproxy_clicked()
{
    pushButton_Upproxy->hide();
    pushButton_Upproxy->setEnabled(false);
    if (updateproxy())
        return;
    pushButton_Upproxy->show();
    pushButton_Upproxy->setEnabled(true);
    messagebox(this, QString::fromUtf8("提示"), errortext);
}

bool MainZipWindow::failupdate(const QString &text)
{
    errortext = text;
    return false;
}

void MainZipWindow::restartserver()
{
    const QString server = appdir + QStringLiteral("ZVProxy");
    if (QFileInfo(server).isFile())
        ZvProcess::startDetached(server, QStringList(), appdir);
}

bool MainZipWindow::updateproxy()
{
    errortext.clear();
    endprogram(QStringLiteral("zvproxy.exe"));
    serverended = true;
    endprogram(QStringLiteral("zvprocess.exe"));
    endprogram(QStringLiteral("JQ.exe"));
    QString stuck;
    if (!ZvUpdateStage::removeLeftovers(appdir, &stuck)) {
        // The stage of a killed update still holds old files: it stays.
        messagebox(this, QString::fromUtf8("温馨提示"),
                   stuck + QString::fromUtf8("被占用,请关闭。然后单击\"手动升级\"按钮"));
        return failupdate(QString::fromUtf8("升级文件出错,请稍后重试。"));
    }

    const QString reply = QString::fromUtf8(
        ZvZip::httpget(baseurl + "processdata.ashx?action=GetZvproxyFile&filename=md5", RequestTimeoutMs));
    const QString checksum = reply.mid(3).trimmed().toUpper();
    static const QRegularExpression md5(QStringLiteral("^[0-9A-F]{32}$"));
    if (!reply.startsWith(QLatin1String("+OK")) || !md5.match(checksum).hasMatch())
        return failupdate(QString::fromUtf8("网络异常获取文件验证码失败,请稍后重试。"));
    if (!fetchpackage(checksum))
        return failupdate(errortext);
    progressBar->setValue(100);

    QList<QVariantMap> rows;
    {
        ZvPackageDb package(packagePath());
        if (!package.rows(&rows))
            return failupdate(QString::fromUtf8("升级文件出错,请稍后重试。"));
    }
    ZvUpdateStage stage(appdir);
    QVariantMap serverRow;
    bool haveServer = false;
    for (const QVariantMap &row : qAsConst(rows)) {
        if (!row.contains(QStringLiteral("filename")))
            return failupdate(QString::fromUtf8("升级文件出错,请稍后重试。"));
        if (ZvUpdateStage::isServerRow(row.value(QStringLiteral("filename")).toString())) {
            serverRow = row;
            haveServer = true;
            continue;
        }
        if (!restorerow(row, stage))
            return failupdate(QString::fromUtf8("升级文件出错,请稍后重试。"));
    }
    if (!stage.stageCopy(QStringLiteral("data.db"), packagePath()))
        return failupdate(appdir + QString::fromUtf8("data.db文件被占用,请关闭占用的程序"));
    if (!haveServer)
        return failupdate(appdir + QString::fromUtf8("未找到代理主文件请重新下载。"));
    if (!restorerow(serverRow, stage))
        return failupdate(appdir + QString::fromUtf8("升级文件出错请重新下载。"));
    QString failed;
    if (!stage.swap(&failed)) {
        messagebox(this, QString::fromUtf8("温馨提示"),
                   failed + QString::fromUtf8("被占用,请关闭。然后单击\"手动升级\"按钮"));
        return failupdate(QString::fromUtf8("升级文件出错,请稍后重试。"));
    }
    serverended = false;
    QFile::remove(packagePath());
    ZvProcess::startDetached(appdir + QStringLiteral("ZVProxy"), QStringList(), appdir);
    return true;
}

// Steps 4 to 8 of an attempt: a package on disk that matches the checksum,
// else a (resumed) download that must match it.
bool MainZipWindow::fetchpackage(const QString &checksum)
{
    const QString path = packagePath();
    if (QFileInfo::exists(path) && !refetched) {
        if (ZvCommon::GetFileMd5(path) == checksum)
            return true;
        QFile::remove(path);
        refetched = true;
    }
    const QString mirror = readbackurl();
    const QString address = !mirror.isEmpty()
                                ? mirror + QStringLiteral("Document/zvproxy/ZVUpproxydata.txt")
                                : baseurl + QStringLiteral("processdata.ashx?action=GetZvproxyFile&filename=")
                                      + QString::fromLatin1(QByteArray("ZVUpproxydata").toBase64());
    const qint64 offset = QFileInfo::exists(path) ? QFileInfo(path).size() : 0;
    const QString mismatch = QString::fromUtf8("网络异常下载文件内容不匹配,请稍后重试。");
    if (downloadfile(offset, address, path) != QLatin1String("+OK")) {
        errortext = mismatch;
        return false;
    }
    const QByteArray body = downobj->body();
    if (offset == 0)
        ZvCommon::WriteStrFromFile(path, body);
    else
        ZvCommon::AppendStrFromFile(path, body);
    if (ZvCommon::GetFileMd5(path) != checksum) {
        errortext = mismatch;
        QFile::remove(path);
        return false;
    }
    return true;
}

QString MainZipWindow::readbackurl()
{
    const QByteArray reply = ZvZip::httpget(baseurl + QStringLiteral("document/nginx.xml"), RequestTimeoutMs);
    if (reply.isEmpty())
        return QString();
    QDomDocument document;
    document.setContent(reply);
    QList<QDomElement> children;
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isElement())
            children << node.toElement();
    }
    if (children.isEmpty())
        return QString();
    const QDomElement chosen = children.size() == 1 ? children.first() : children.at(std::rand() % children.size());
    if (!chosen.hasAttribute(QStringLiteral("backurl")))
        return chosen.attribute(QStringLiteral("value"));
    const QString prefix = baseurl.left(qMax(0, baseurl.lastIndexOf(QLatin1Char('.'))));
    const QString backurl = chosen.attribute(QStringLiteral("backurl"));
    if (!backurl.isEmpty() && backurl.contains(prefix))
        return backurl;
    return chosen.attribute(QStringLiteral("value"));
}

bool MainZipWindow::restorerow(const QVariantMap &row, ZvUpdateStage &stage)
{
    if (!row.contains(QStringLiteral("filename")) || !row.contains(QStringLiteral("content"))
        || !row.contains(QStringLiteral("ftype")))
        return false;
    const QString filename = row.value(QStringLiteral("filename")).toString();
    const QString local = ZvUpdateStage::localName(filename);
    if (local.isEmpty())
        return false; // a name that would leave the program folder
    const QString content = row.value(QStringLiteral("content")).toString();
    const QString title = QString::fromUtf8("温馨提示");
    // A row whose content does not unpack in the fresh stage is the
    // package's fault, not a file in use.
    const QString unsafe = QString::fromUtf8("升级文件中的") + local
                           + QString::fromUtf8("已损坏或不安全,程序文件未作更改,请稍后单击\"手动升级\"按钮重新下载。");
    if (row.value(QStringLiteral("ftype")).toString() != QLatin1String("1")) {
        QByteArray plain = content.toLatin1();
        plain.replace("\r", "").replace("\n", "");
        const auto decoded = QByteArray::fromBase64Encoding(plain, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            messagebox(this, title, unsafe);
            return false;
        }
        if (!stage.stageFile(local, *decoded, ZvUpdateStage::isProgramRow(filename))) {
            messagebox(this, title,
                       appdir + local + QString::fromUtf8("被占用,请关闭。然后单击\"手动升级\"按钮"));
            return false;
        }
        return true;
    }
    const bool unpacked = stage.stageFolder(local, [&](const QString &target) {
        return pressobj->dynamicCall("strtodir(const QString&,const QString&,const QString&)",
                                     {content, target, ZvSecurity::vornatikKey()})
                   .toString()
               == QLatin1String("+OK");
    });
    if (!unpacked) {
        messagebox(this, title, unsafe);
        return false;
    }
    return true;
}
