// The wizard's whole-database synchronisation and its resumable download.
// GUI thread; the transfer itself runs on the download worker's thread.
#include "zvproxyflowdialog.h"
#include "ui_zvproxyflowdialog.h"

#include "downthread.h"
#include "tzvenvirconfig.h"
#include "tzvmodelparent.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvroomrebuild.h"
#include "zvsetuphost.h"
#include "zvsqlcipher.h"
#include "zvwebroom.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <cerrno>

namespace {

const char kIncomplete[] = "网络异常,数据未下载完整,请继续下载。";
const char kNoSize[] = "网络异常下载文件失败,请重试。";

// "12 KB", "3.4 MB", "1.2 GB".
QString sizeText(qint64 bytes)
{
    const qint64 kib = 1024;
    if (bytes < kib * kib)
        return QString::number((bytes + kib - 1) / kib) + QStringLiteral(" KB");
    if (bytes < kib * kib * kib)
        return QString::number(double(bytes) / (kib * kib), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / (kib * kib * kib), 'f', 1) + QStringLiteral(" GB");
}

// A full disk named by its folder, with the space missing when known.
QString diskFullText(const QString &folder, qint64 shortfall)
{
    const QString place = QDir::toNativeSeparators(QDir::cleanPath(folder));
    if (shortfall > 0)
        return QStringLiteral("磁盘空间不足,%1所在磁盘还需要%2可用空间,请清理磁盘后重试。").arg(place, sizeText(shortfall));
    return QStringLiteral("磁盘空间不足,%1所在磁盘已满,请清理磁盘后重试。").arg(place);
}

bool isWebBase(const QString &address)
{
    const QUrl url(address);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

QString ZvproxyflowDialog::downloadfile(qint64 start, const QString &url, const QString &file)
{
    downloader->url = QUrl(url);
    downloader->fromsize = start;
    downloader->filepath = file;
    lastdownsize = start;
    if (!checktimer) {
        checktimer = new QTimer(this);
        connect(checktimer, &QTimer::timeout, this, &ZvproxyflowDialog::canclethread);
    }
    checktimer->stop();
    downloader->getfilesize();
    if (downloader->filesize == 0)
        return QString::fromUtf8(kNoSize);
    const QString folder = QFileInfo(file).absolutePath();
    // A disk that cannot take the rest is not a network to retry.
    if (const qint64 missing = ZvCommon::MissingSpace(folder, downloader->filesize - start))
        return diskFullText(folder, missing);
    readdata2(0);
    connect(downloader, &downthread::downover, &eventloop, &QEventLoop::quit, Qt::UniqueConnection);
    connect(downloader, &downthread::readdata2, this, &ZvproxyflowDialog::readdata2, Qt::UniqueConnection);
    checktimer->start(kWatchdogMs);
    downloader->start(QThread::InheritPriority);
    eventloop.exec(QEventLoop::AllEvents);
    checktimer->stop();
    downloader->wait();
    if (downloader->endsize == downloader->filesize)
        return QStringLiteral("+OK");
    if (downloader->writeerror == ENOSPC || downloader->writeerror == EDQUOT)
        return diskFullText(folder, ZvCommon::MissingSpace(folder, downloader->filesize - downloader->endsize));
    return QString::fromUtf8(kIncomplete);
}

void ZvproxyflowDialog::readdata2(qint64 received)
{
    downsize += received;
    if (downloader->filesize > 0)
        ui->progressBar->setValue(int(qBound<qint64>(0, downsize * 100 / downloader->filesize, 100)));
}

void ZvproxyflowDialog::canclethread()
{
    if (downsize == lastdownsize)
        downloader->cancledown();
    lastdownsize = downsize;
}

void ZvproxyflowDialog::showmessage(int code, const QString &arg)
{
    TZVgeneralDialog *dialog = mainwindow ? mainwindow->messagedialog() : &msgdialog;
    dialog->showcodemessage(code, arg, false, 0, 0);
}

void ZvproxyflowDialog::endfailure()
{
    isrunning = false;
    if (curpage)
        setcontrolsenabled(curpage, true);
    ui->ptn_syndata->setEnabled(true);
}

bool ZvproxyflowDialog::fetchdigests(QString *schooldigest, QString *paperdigest)
{
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    tzvmodelparent carrier;
    QString reply = carrier.httpgetdata(record->getserverip() + QStringLiteral("appcode/DownSchoolDate/Getdbmd5"),
                                        QStringLiteral("schooldb=") + record->getusername(), 1, kRequestMs);
    if (!ZvCommon::CheckOkReply(reply)) {
        showmessage(208, QString());
        return false;
    }
    const QString payload = reply.trimmed();
    const QStringList fields = payload.split(QLatin1Char(','));
    if (fields.size() != 4) {
        showmessage(-1, payload);
        return false;
    }
    // The start report; its reply is not looked at.
    carrier.httpgetdata(mainwindow->nodeaddress() + QStringLiteral("appcode/Monitor/RoomStart"),
                        QStringLiteral("guid=") + record->getroomguid(), 1, kRequestMs);
    const bool paperfirst = fields.at(0) == QLatin1String("paper.db");
    *paperdigest = (paperfirst ? fields.at(1) : fields.at(3)).toLower();
    *schooldigest = (paperfirst ? fields.at(3) : fields.at(1)).toLower();
    return true;
}

bool ZvproxyflowDialog::keeporremove(const QString &file, const QString &digest, bool *kept)
{
    *kept = false;
    if (!QFile::exists(file))
        return true;
    if (ZvCommon::GetFileMd5(file).toLower() == digest) {
        *kept = true;
        return true;
    }
    // Its journal goes first: one left by a kill would meet the next download.
    if (!ZvSqlCipher::removeDatabase(file)) {
        showmessage(104, QFileInfo(file).absoluteFilePath());
        return false;
    }
    return true;
}

void ZvproxyflowDialog::choosenode()
{
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    tzvmodelparent carrier;
    const QString reply = carrier.httpgetdata(record->getserverip() + QStringLiteral("document/config/")
                                                  + record->getadminguid() + QStringLiteral("/nginx.xml"),
                                              QString(), 0, kNodeListMs);
    QDomDocument doc;
    if (!reply.isEmpty() && doc.setContent(reply)) {
        const QDomNodeList nodes = doc.documentElement().childNodes();
        if (nodes.count() > 0) {
            const QDomElement node =
                nodes.at(nodes.count() == 1 ? 0 : int(QRandomGenerator::global()->bounded(nodes.count())))
                    .toElement();
            const QString central = record->getserverip();
            const QString prefix = central.left(central.lastIndexOf(QLatin1Char('.')));
            QString base = node.attribute(QStringLiteral("value"));
            if (node.hasAttribute(QStringLiteral("backurl"))) {
                const QString back = node.attribute(QStringLiteral("backurl"));
                if (!back.isEmpty() && back.contains(prefix))
                    base = back;
            }
            // Only a web address becomes the base.
            serverip = isWebBase(base) ? base : QString();
        }
    }
    if (serverip.isEmpty())
        serverip = record->getserverip();
}

bool ZvproxyflowDialog::continuedownload(const QString &status, const QString &url, const QString &partial)
{
    downsize = QFileInfo(partial).exists() ? QFileInfo(partial).size() : 0;
    ui->lab_protitle->setText(status);
    const QString result = downloadfile(downsize, url, partial);
    if (result != QLatin1String("+OK")) {
        showmessage(-1, result);
        return false;
    }
    return true;
}

bool ZvproxyflowDialog::fetchschool(const QString &digest)
{
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    const QString whole = appfolder() + QStringLiteral("stuinfo.db");
    bool kept = false;
    if (!keeporremove(whole, digest, &kept))
        return false;
    if (kept)
        return true;
    choosenode();
    const QString partial = appfolder() + QStringLiteral("stuinfodb");
    if (!continuedownload(QStringLiteral("正在同步学校数据......"),
                          serverip + QStringLiteral("document/config/") + record->getadminguid() + QLatin1Char('/')
                              + username + QStringLiteral(".db"),
                          partial))
        return false;
    QFile::rename(partial, whole);
    if (ZvCommon::GetFileMd5(whole).toLower() != digest) {
        QFile::remove(whole);
        showmessage(210, QString());
        return false;
    }
    return true;
}

bool ZvproxyflowDialog::fetchpaper(const QString &digest)
{
    const QString whole = appfolder() + QStringLiteral("paper.db");
    bool kept = false;
    if (!keeporremove(whole, digest, &kept))
        return false;
    if (!mainwindow->nodeaddress().isEmpty())
        serverip = mainwindow->nodeaddress();
    if (kept)
        return true;
    const QString partial = appfolder() + QStringLiteral("paperdb");
    if (!continuedownload(QStringLiteral("正在同步试卷数据......"), serverip + QStringLiteral("document/paper.db"), partial))
        return false;
    QFile::remove(whole);
    QFile::rename(partial, whole);
    if (ZvCommon::GetFileMd5(whole).toLower() != digest) {
        QFile::remove(whole);
        showmessage(211, QString());
        return false;
    }
    return true;
}

void ZvproxyflowDialog::reportsuccess()
{
    tzvmodelparent carrier;
    const QString body = QStringLiteral("type=0&roomGuid=") + mainwindow->settingsrecord()->getroomguid();
    for (int i = 0; i < 3; ++i) {
        const QString reply = carrier.httpgetdata(mainwindow->nodeaddress() + QStringLiteral("appcode/Monitor/Success"),
                                                  body, 1, kRequestMs);
        if (reply.indexOf(QLatin1String("OK")) > 0)
            return;
    }
}

void ZvproxyflowDialog::on_ptn_syndata_clicked()
{
    // One run at a time: a click or the automatic start meanwhile is not a
    // second run inside the first.
    if (!mainwindow || syncing)
        return;
    syncing = true;
    const bool done = runsync();
    syncing = false;
    if (done)
        close();
}

bool ZvproxyflowDialog::runsync()
{
    QFile::remove(appfolder() + QStringLiteral("log.txt"));
    setcontrolsenabled(curpage, false);
    ui->ptn_syndata->setEnabled(false);
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    serverip = record->getserverip();
    username = record->getusername();

    QString schooldigest;
    QString paperdigest;
    if (!fetchdigests(&schooldigest, &paperdigest) || !fetchschool(schooldigest) || !fetchpaper(paperdigest)) {
        endfailure();
        return false;
    }
    ui->progressBar->setValue(100);
    QString photoerror;
    runresettime = resettime();
    const ZvRoomRebuild::Outcome built =
        ZvRoomRebuild::build(appfolder(), mainwindow->schoolcode(), kSwapWaitMs, &photoerror, runresettime);
    if (built.code != 0) {
        if (built.code == 213) {
            QDir().mkpath(appfolder() + QStringLiteral("log"));
            ZvCommon::WriteStrFromFile(appfolder() + QStringLiteral("log/msg.txt"), built.detail.toUtf8());
        }
        if (built.code == ZvRoomRebuild::kDiskFull)
            showmessage(-1, diskFullText(built.detail, built.shortfall));
        else
            showmessage(built.code, built.code == 104 ? built.detail : QString());
        endfailure();
        return false;
    }
    errmsg = photoerror;
    if (!built.refused.isEmpty()) {
        // Students the central data give without a proper guid: left out, named.
        const QString text = QStringLiteral("考生") + built.refused.join(QLatin1Char(','))
                             + QStringLiteral("的guid不合法,未同步,请联系系统管理员。");
        ZvCommon::AppendLogLine(text);
        showmessage(-1, text);
    }
    reportsuccess();
    issuccess = false;
    if (saveclearrecordtime()) {
        tzvsyndata *sync = mainwindow->syncobject();
        if (!loadnewdata())
            showmessage(-1, sync->errormsg());
        else
            issuccess = true;
    }
    isrunning = false;
    emit refview();
    return true;
}

bool ZvproxyflowDialog::loadnewdata()
{
    tzvsyndata *sync = mainwindow->syncobject();
    if (!sync)
        return true;
    // The pool and the exam settings start over on the new data.
    sync->LoadExamstate();
    sync->restartpaperpool();
    return sync->LoadQuestionToMap();
}

QByteArray ZvproxyflowDialog::resettime() const
{
    return mainwindow->serverclock().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
}

bool ZvproxyflowDialog::saveclearrecordtime()
{
    if (!mainwindow->cleanimportdata())
        return false;
    tzvEnvirConfig softlist;
    softlist.Savesoftcfg();
    ZvWebRoom::setSoftlisttext(QStringLiteral("+OK")
                               + QString::fromLatin1(softlist.Softcfgtoxml().toUtf8().toBase64()));
    ZvCommon::deleteDir(appfolder() + QStringLiteral("back"));
    QDir().mkpath(appfolder() + QStringLiteral("back"));
    QDir().mkpath(appfolder() + QStringLiteral("config"));
    ZvCommon::WriteWholeFile(appfolder() + QStringLiteral("config/clearrecordtime.da"),
                             runresettime.isEmpty() ? resettime() : runresettime);
    if (tzvsyndata *sync = mainwindow->syncobject())
        sync->initdata();
    return true;
}
