// Pack mode: table `directory` of the data.db beside the tool rebuilt from a
// server folder: the web files (raw bytes as Base64), the script-library
// folders the server folder holds (packed folder texts) and the server
// program. The rebuild is one transaction: a failure leaves data.db as it
// was, and a folder without zvproxydata/ or the server program is refused
// before data.db is opened.
#include "mainzipwindow.h"

#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvpackagedb.h"
#include "zvsecurity.h"
#include "zvupdatestage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace {

const char *const LibraryFolders[] = {"angular", "bootstrap", "bootstrap-ui", "lhgdialog", "blockUI"};

QString packageFile()
{
    return ZvSecurity::programDir() + QStringLiteral("/data.db");
}

// The files of folder whose suffix is exactly suffix, in name order; only
// files the tool may read and write, sub-folders not entered.
QStringList filesWithSuffix(const QString &folder, const QString &suffix)
{
    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() == suffix && entry.isReadable() && entry.isWritable())
            files << entry.filePath();
    }
    return files;
}

} // namespace

void MainZipWindow::on_pushButton_4_clicked()
{
    QString source = lineEdit->text().trimmed();
    if (!source.isEmpty() && !source.endsWith(QLatin1Char('/')))
        source += QLatin1Char('/');
    appdir = source;
    const QString title = QString::fromUtf8("温馨提示");
    // Only a server folder is packed; anything else leaves data.db untouched.
    if (source.isEmpty() || !QFileInfo(source + QStringLiteral("zvproxydata")).isDir()) {
        lineEdit->setText(source + QStringLiteral("zvproxydata") + QString::fromUtf8("目录不存在"));
        messagebox(this, title, QString::fromUtf8("更新公共表网页出错"));
        return;
    }
    const QString server = appdir + ZvUpdateStage::localName(QStringLiteral("zvproxy.exe"));
    if (!QFileInfo(server).isFile()) {
        messagebox(this, QString::fromUtf8("提示"), server + QString::fromUtf8("不存在"));
        messagebox(this, title, QString::fromUtf8("更新zvproxy.exe出错"));
        return;
    }
    {
        ZvPackageDb package(packageFile());
        const bool began = package.begin();
        if (!began || !packfolders(package)) {
            if (!began)
                lineEdit->setText(QString::fromUtf8("无法写入数据库"));
            messagebox(this, title, QString::fromUtf8("更新公共表网页出错"));
            return;
        }
        if (!packfile(package, QStringLiteral("zvproxy.exe"), QStringLiteral("0"))) {
            messagebox(this, title, QString::fromUtf8("更新zvproxy.exe出错"));
            return;
        }
        if (!package.commit()) {
            lineEdit->setText(QString::fromUtf8("无法写入数据库"));
            messagebox(this, title, QString::fromUtf8("更新公共表网页出错"));
            return;
        }
    }
    ZvPackageDb package(packageFile());
    if (!package.vacuum())
        messagebox(this, title, QString::fromUtf8("清理库空间失败。"));
    else
        messagebox(this, title, QString::fromUtf8("更新完成"));
}

bool MainZipWindow::packfolders(ZvPackageDb &package)
{
    const QString source = appdir;
    const QString cannotWrite = QString::fromUtf8("无法写入数据库");
    if (!package.clear()) {
        lineEdit->setText(cannotWrite);
        return false;
    }
    // The stylesheets sit in style/; this server's pages keep theirs in css/.
    QStringList files = filesWithSuffix(source + "zvproxydata", QStringLiteral("html"));
    files += filesWithSuffix(source + "zvproxydata/style", QStringLiteral("css"));
    files += filesWithSuffix(source + "zvproxydata/css", QStringLiteral("css"));
    files += filesWithSuffix(source + "zvproxydata/js", QStringLiteral("js"));
    for (const QString &path : qAsConst(files)) {
        QByteArray bytes;
        if (!ZvCommon::getByteFromFile(path, bytes)) {
            lineEdit->setText(path + QString::fromUtf8("无法读取"));
            return false;
        }
        QString name = path;
        name.remove(source);
        if (!package.insert(name, bytes.toBase64(), QStringLiteral("0"))) {
            lineEdit->setText(cannotWrite);
            return false;
        }
    }
    for (const char *library : LibraryFolders) {
        const QString folder = source + "zvproxydata/" + QLatin1String(library);
        // The folders of script libraries this server's pages do not use are not shipped.
        if (!QFileInfo(folder).isDir())
            continue;
        const QString text =
            pressobj->dynamicCall("dirtostr(const QString&,const QString&)", {folder, ZvSecurity::vornatikKey()})
                .toString();
        if (text.isEmpty()) {
            lineEdit->setText(folder + QString::fromUtf8("压缩目录失败"));
            return false;
        }
        QString name = folder;
        name.remove(source);
        if (!package.insert(name, text.toLatin1(), QStringLiteral("1"))) {
            lineEdit->setText(cannotWrite);
            return false;
        }
    }
    return true;
}

bool MainZipWindow::packfile(ZvPackageDb &package, const QString &name, const QString &ftype)
{
    // "zvproxy.exe" is the server program ZVProxy of the folder.
    const QString path = appdir + ZvUpdateStage::localName(name);
    if (!QFileInfo(path).isFile()) {
        messagebox(this, QString::fromUtf8("提示"), path + QString::fromUtf8("不存在"));
        return false;
    }
    QByteArray bytes;
    if (!ZvCommon::getByteFromFile(path, bytes))
        return false;
    return package.insert(name, bytes.toBase64(), ftype);
}
