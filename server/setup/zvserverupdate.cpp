#include "zvserverupdate.h"

#include "tzvgeneraldialog.h"
#include "tzvmodelparent.h"
#include "tzvproxybasenetworkinfo.h"
#include "zvcommon.h"
#include "zvprocess.h"
#include "zvsetuphost.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

namespace {

const char ToolName[] = "ZVProxyZip";
const char FixupName[] = "chuli";
const char ToolTitle[] = "考试代理更新程序";

int toolTimeoutMs()
{
    const int shorter = qEnvironmentVariableIntValue("ZV_UPDATE_TOOL_MS");
    return shorter > 0 && shorter < ZvServerUpdate::ToolTimeoutMs ? shorter : ZvServerUpdate::ToolTimeoutMs;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

ZvServerUpdate::ZvServerUpdate(ZvSetupHost *host)
    : host(host)
{
}

QString ZvServerUpdate::baseaddress() const
{
    TZVProxyBaseNetWorkInfo *record = host ? host->settingsrecord() : nullptr;
    return record ? record->getserverip() : QString();
}

bool ZvServerUpdate::isnewer(const QString &reply, const QString &running)
{
    if (reply.size() < 2 || reply.size() > 9)
        return false;
    return running.toFloat() < reply.toFloat();
}

bool ZvServerUpdate::isrelativepath(const QString &path)
{
    const QString plain = QUrl::fromPercentEncoding(path.toUtf8());
    for (const QString &text : {path, plain}) {
        if (text.isEmpty() || text.startsWith(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))
            || text.contains(QLatin1Char(':')))
            return false;
        for (const QString &part : text.split(QLatin1Char('/'))) {
            if (part == QLatin1String(".."))
                return false;
        }
    }
    return true;
}

bool ZvServerUpdate::installprogram(const QString &name, const QByteArray &bytes)
{
    const QString path = appdir + name;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)
        || !file.commit())
        return false;
    // Read back what now stands under the name.
    QFile written(path);
    return written.open(QIODevice::ReadOnly) && written.size() == bytes.size();
}

// The digest the service gives for the file, upper-case hex; empty when it
// gives none.
QString ZvServerUpdate::fetchdigest(const QString &name) const
{
    tzvmodelparent http;
    QString reply = http.httpgetdata(baseaddress() + QStringLiteral("processdata.ashx?action=GetZvproxyFile&filename=md5&file=")
                                         + QString::fromLatin1(name.toUtf8().toBase64()),
                                     QString(), 0, 10000);
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!ZvCommon::CheckOkReply(reply) || !hex.match(reply).hasMatch())
        return QString();
    return reply.toUpper();
}

ZvServerUpdate::Outcome ZvServerUpdate::checkupdate()
{
    const QString base = baseaddress();
    if (base.isEmpty()) {
        resulttext = QStringLiteral("请配置好考试服务器后再进行版本检测。");
        return Current;
    }
    tzvmodelparent http;
    const QString version = http.httpgetdata(base + QStringLiteral("processdata.ashx?action=GetZvproxyVersion"),
                                             QString(), 0, 10000);
    const QString running = host->versiontext();
    if (!isnewer(version, running)) {
        resulttext = QStringLiteral("当前已是最新版本。");
        return Current;
    }
    host->messagedialog()->showcodemessage(26, version, false, 0, 0);
    ZvCommon::closetitledlg(QString::fromUtf8(ToolTitle));
    const QString tool = QString::fromLatin1(ToolName);
    const QByteArray bytes = http.httpgetarrdata(base + QStringLiteral("processdata.ashx?action=GetZvproxyFile&filename=")
                                                     + QString::fromLatin1(tool.toUtf8().toBase64()),
                                                 QString(), 0, toolTimeoutMs());
    const QString digest = bytes.size() >= ToolMinBytes ? fetchdigest(tool) : QString();
    if (bytes.size() < ToolMinBytes
        || (!digest.isEmpty()
            && digest != QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper()))) {
        resulttext = QStringLiteral("下载升级文件超时请重试。");
        return Failed;
    }
    if (!installprogram(tool, bytes)) {
        resulttext = QStringLiteral("ZVProxyZip.exe被占用请关闭");
        return Failed;
    }
    pause(1000);
    ZvProcess::startDetached(appdir + tool, (QStringLiteral("unzip,") + base + QLatin1Char(',') + running).split(QLatin1Char(',')),
                             appdir);
    return Started;
}

void ZvServerUpdate::softpage()
{
    if (checkupdate() != Started)
        host->messagedialog()->showcodemessage(-1, resulttext, false, 0, 0);
}

void ZvServerUpdate::showmainpage()
{
    const QString base = baseaddress();
    TZVProxyBaseNetWorkInfo *record = host ? host->settingsrecord() : nullptr;
    if (!base.isEmpty() && record) {
        tzvmodelparent http;
        QString reply = http.httpgetdata(base + QStringLiteral("DownSchoolDate/GetFileFromxml"),
                                         QStringLiteral("schoolcode=") + record->getusername(), 1, 30000);
        if (ZvCommon::CheckOkReply(reply) && reply != QLatin1String("NOFILE")) {
            if (!isrelativepath(reply)) {
                ZvCommon::WriteLog(QStringLiteral("ZvServerUpdate"), QStringLiteral("refused fix-up path ") + reply);
            } else {
                const QByteArray bytes = http.httpgetarrdata(base + reply, QString(), 0, 30000);
                if (bytes.size() <= FixupMaxRefusedBytes)
                    host->messagedialog()->showcodemessage(24, QString(), false, 0, 0);
                else if (installprogram(QString::fromLatin1(FixupName), bytes))
                    ZvProcess::startDetached(appdir + QString::fromLatin1(FixupName), QStringList(), appdir);
                else
                    ZvCommon::WriteLog(QStringLiteral("ZvServerUpdate"), QStringLiteral("cannot write chuli"));
            }
        }
    }
    if (host)
        host->reloadpage();
}
