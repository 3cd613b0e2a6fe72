// TzvUploadlog: the log upload pass, on the uploader's own thread.
#include "zvsyncworkers.h"

#include "zvcommon.h"
#include "zvcrashguard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

namespace {

const char kClass[] = "TzvUploadlog";

// When the file was made, local time; file systems that keep no birth time
// give the time of its last status change.
QString creationStamp(const QFileInfo &file)
{
    QDateTime made = file.birthTime();
    if (!made.isValid())
        made = file.metadataChangeTime();
    return made.toLocalTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

} // namespace

TzvUploadlog::TzvUploadlog(QObject *parent)
    : tzvmodelparent(parent)
{
}

void TzvUploadlog::Startuploadlog()
{
    if (!timer)
        timer = new QTimer(this);
    disconnect(timer, &QTimer::timeout, this, &TzvUploadlog::Uploaddosomething);
    connect(timer, &QTimer::timeout, this, &TzvUploadlog::Uploaddosomething);
    {
        QMutexLocker locker(&mutex);
        state = QStringLiteral("STOP");
    }
    timer->stop();
    timer->start(uploadms);
}

void TzvUploadlog::Stopuploadlog()
{
    if (timer)
        timer->stop();
}

void TzvUploadlog::setupload(const QString &address, const QString &school)
{
    QMutexLocker locker(&mutex);
    url = address;
    code = school;
}

QString TzvUploadlog::uploadurl() const
{
    QMutexLocker locker(&mutex);
    return url;
}

QString TzvUploadlog::schoolcode() const
{
    QMutexLocker locker(&mutex);
    return code;
}

QString TzvUploadlog::runstate() const
{
    QMutexLocker locker(&mutex);
    return state;
}

void TzvUploadlog::Uploaddosomething()
{
    QString address;
    QString school;
    {
        // A tick that comes while a reply is awaited finds the pass running.
        QMutexLocker locker(&mutex);
        if (state == QLatin1String("RUN") || !url.contains(QLatin1String("http://")))
            return;
        state = QStringLiteral("RUN");
        address = url;
        school = code;
    }
    zvGuardedVoid(kClass, "Uploaddosomething", [&] {
        const QString folder = appdir + QStringLiteral("log/");
        ZvCommon::CreateDirIfMissing(folder + QStringLiteral("back"));
        const QFileInfoList files =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::Readable | QDir::Writable, QDir::Name);
        for (const QFileInfo &file : files) {
            if (file.suffix() != QLatin1String("txt") || file.size() > kMaxFileBytes)
                continue;
            QFile reader(file.filePath());
            if (!reader.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = reader.readAll();
            reader.close();
            const QString body = QStringLiteral("action=uploadlog&schoolcode=") + school + QStringLiteral("&content=")
                                 + creationStamp(file) + QString::fromLatin1(bytes.toBase64());
            if (httpgetarrdata(address, body, 1, kRequestMs) != "OK")
                break; // this file and the rest wait for a later pass
            const QString target = folder + QStringLiteral("back/") + file.fileName();
            ZvCommon::DeleteFileIfExists(target);
            if (QFile::copy(file.filePath(), target))
                QFile::remove(file.filePath());
        }
    });
    QMutexLocker locker(&mutex);
    state = QStringLiteral("STOP");
}
