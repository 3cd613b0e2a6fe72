#include "uzvcommon.h"

#include "zvdirdata.h"
#include "zvdrives.h"
#include "zvprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace UZvCommon {

void EnableDebugPrivilege()
{
}

int KillProcessByName(const QString &exeName)
{
    return ZvProcess::killByName(exeName);
}

void RunAndWait(const QString &fileName, const QStringList &parameters, bool waitIdle)
{
    EnableDebugPrivilege();
    qint64 pid = 0;
    if (!ZvProcess::startDetached(fileName, parameters, QFileInfo(fileName).path(), &pid))
        return;
    if (!waitIdle)
        ZvProcess::waitForExit(pid, 3000);
}

bool SaveTextToFile(const QString &text, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (text.isEmpty())
        return true;
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QByteArray bytes;
    for (const QString &line : qAsConst(lines))
        bytes += line.toUtf8() + "\r\n";
    return file.write(bytes) == bytes.size();
}

QString MyExamPath()
{
    return ZvDrives::map(QStringLiteral("c:\\myexam\\"));
}

QByteArray CompressStream(const QByteArray &source)
{
    return ZvDirData::CompressStream(source);
}

bool DecompressStream(const QByteArray &source, QByteArray *dest)
{
    return ZvDirData::DecompressStream(source, dest);
}

bool PackDirToStream(const QString &folder, QIODevice *stream)
{
    return ZvDirData::PackDirToStream(folder, stream);
}

bool UnpackDirFromStream(const QString &folder, QIODevice *stream)
{
    return ZvDirData::UnpackDirFromStream(folder, stream);
}

void DeleteDirTree(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir() && !info.isSymLink())
        QDir(folder).removeRecursively();
}

void ListFilesRecursive(const QString &folder, QStringList &list)
{
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        list << it.next();
}

} // namespace UZvCommon
