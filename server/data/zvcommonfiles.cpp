// ZvCommon: whole-file reads and writes, folder walks, digests, processes,
// windows by title. No state; any thread.
#include "zvcommon.h"

#include "zvcrashguard.h"
#include "zvprocess.h"
#include "zvtext.h"
#include "zvwindowlink.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStorageInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A Windows read-only entry has no Linux twin for the super-user, so an
// entry counts as writable only when it has a write bit as well.
bool readableAndWritable(const QFileInfo &info)
{
    const QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isReadable() && info.isWritable() && (info.permissions() & writeBits);
}

// Entries of folder that the walks see: hidden ones too, read-write only,
// sorted by name.
QFileInfoList walkEntries(const QString &folder)
{
    QFileInfoList result;
    const QFileInfoList all =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : all) {
        if (info.isSymLink() || readableAndWritable(info))
            result << info;
    }
    return result;
}

// A real folder, not a link to one: walks never follow links, so they neither
// loop nor reach outside the tree.
bool isRealDir(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink();
}

QString programPath()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

} // namespace

bool ZvCommon::WriteStrFromFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(bytes);
    return true;
}

bool ZvCommon::WriteStrFromFile(const QString &path, const QString &text)
{
    return WriteStrFromFile(path, text.toUtf8());
}

bool ZvCommon::WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void ZvCommon::AppendLogLine(const QString &text)
{
    AppendStrFromFile(appdir + QStringLiteral("log.txt"),
                      (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text
                       + QLatin1Char('\n'))
                          .toUtf8());
}

qint64 ZvCommon::MissingSpace(const QString &folder, qint64 need)
{
    QStorageInfo disk(folder);
    disk.refresh();
    const qint64 available = disk.isValid() ? disk.bytesAvailable() : -1;
    return available < 0 ? 0 : qMax<qint64>(0, need - available);
}

bool ZvCommon::SyncFileSystem(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::syncfs(fd) == 0;
    ::close(fd);
    return done;
}

bool ZvCommon::AppendStrFromFile(const QString &path, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    file.write(bytes);
    return true;
}

bool ZvCommon::AppendStrFromFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    file.write(text.toUtf8());
    return true;
}

bool ZvCommon::getByteFromFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

bool ZvCommon::getStrFromFile(const QString &path, QString &text)
{
    QByteArray bytes;
    if (!getByteFromFile(path, bytes))
        return false;
    text = QString::fromUtf8(bytes.constData()); // up to the first zero byte
    return true;
}

bool ZvCommon::ReadLinesFromFile(const QString &path, QStringList &lines)
{
    lines.clear();
    const QFileInfo info(path);
    if (info.exists() && !readableAndWritable(info))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QString text = ZvText::decodeFile(file.readAll());
    if (text.isEmpty())
        return true;
    lines = text.split('\n');
    if (text.endsWith('\n'))
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return true;
}

bool ZvCommon::DeleteFileIfExists(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

bool ZvCommon::CreateDirIfMissing(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    return QDir().mkdir(path);
}

bool ZvCommon::GetFilelist(const QString &root, QStringList &list, const QString &suffix, int recurse)
{
    return zvGuarded("ZvCommon", "GetFilelist", false, [&] {
        QStringList queue{root};
        for (int i = 0; i < queue.size(); ++i) {
            const QDir dir(queue.at(i));
            for (const QFileInfo &info : walkEntries(queue.at(i))) {
                if (info.isDir()) {
                    if (recurse >= 1 && isRealDir(info))
                        queue << dir.filePath(info.fileName());
                } else if (suffix == QLatin1String("*") || info.suffix() == suffix) {
                    list << dir.filePath(info.fileName());
                }
            }
        }
        return true;
    });
}

bool ZvCommon::deleteDir(const QString &folder)
{
    return zvGuarded("ZvCommon", "deleteDir", false, [&] {
        if (!QFileInfo(folder).isDir())
            return false;
        QStringList queue{folder};
        for (int i = 0; i < queue.size(); ++i) {
            const QDir dir(queue.at(i));
            for (const QFileInfo &info : walkEntries(queue.at(i))) {
                const QString path = dir.filePath(info.fileName());
                if (isRealDir(info))
                    queue << path;
                else if (!QFile::remove(path)) // a link goes, not what it points to
                    return false;
            }
        }
        const int last = variant() == Variant::PackageTool ? 1 : 0; // the tool keeps the folder itself
        for (int i = queue.size() - 1; i >= last; --i) {
            if (variant() == Variant::PackageTool)
                qDebug() << queue.at(i);
            if (!QDir().rmdir(queue.at(i)))
                return false;
        }
        return true;
    });
}

QString ZvCommon::GetFileMd5(const QString &path)
{
    return zvGuarded("ZvCommon", "GetFileMd5", QString(), [&] {
        QFile file(path);
        if (!file.exists() && variant() == Variant::Server)
            return QString();
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        return QString::fromLatin1(hash.result().toHex().toUpper());
    });
}

std::string ZvCommon::getModuleDir()
{
    return QFileInfo(programPath()).absolutePath().append('/').toLocal8Bit().toStdString();
}

std::string ZvCommon::getModuleName()
{
    return QFileInfo(programPath()).fileName().toLocal8Bit().toStdString();
}

void ZvCommon::hzkillapp(const std::string &exeName)
{
    ZvProcess::killByName(QString::fromLocal8Bit(exeName.c_str()));
}

void ZvCommon::closetitledlg(const QString &title)
{
    // Two lookups, one right after the other, as callers expect.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (ZvWindowLink::send(title, "close"))
            return;
    }
}

void ZvCommon::showtitledlg(const QString &title)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (ZvWindowLink::send(title, "raise"))
            return;
    }
}

void ZvCommon::hzCreateProcess(const QString &program, const QString &parameters, int showMode, bool wait)
{
    Q_UNUSED(showMode) // no window show modes here
    constexpr int WaitMs = 2000;
    qint64 pid = 0;
    if (ZvProcess::startDetached(program, QProcess::splitCommand(parameters), QString(), &pid) && wait)
        ZvProcess::waitForExit(pid, WaitMs);
}
