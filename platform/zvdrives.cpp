#include "zvdrives.h"

const char ZvDrives::DefaultRoot[] = "/var/lib/zvexam/drives";

QString ZvDrives::root()
{
    const QByteArray env = qgetenv("ZV_DRIVES");
    QString dir = env.isEmpty() ? QString::fromLatin1(DefaultRoot) : QString::fromLocal8Bit(env);
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    return dir;
}

bool ZvDrives::isDrivePath(const QString &path)
{
    return path.size() >= 2 && path.at(1) == ':' && path.at(0).toLatin1() != 0
           && QChar::isLetter(path.at(0).unicode()) && path.at(0).unicode() < 128;
}

QString ZvDrives::map(const QString &path)
{
    if (!isDrivePath(path))
        return path;
    QString rest = path.mid(2);
    rest.replace('\\', '/');
    while (rest.startsWith('/'))
        rest.remove(0, 1);
    return root() + '/' + path.at(0).toLower() + '/' + rest;
}
