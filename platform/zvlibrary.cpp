#include "zvlibrary.h"

#include <QLibrary>

QString ZvLibrary::mapPath(const QString &path)
{
    if (!path.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return path;
    const int slash = path.lastIndexOf('/');
    const QString dir = path.left(slash + 1);
    const QString base = path.mid(slash + 1).chopped(4);
    return dir + "lib" + base + ".so";
}

QFunctionPointer ZvLibrary::resolve(const QString &path, const char *symbol)
{
    // Never unloaded: the QLibrary object only holds a reference count.
    QLibrary library(mapPath(path));
    if (!library.load())
        return nullptr;
    return library.resolve(symbol);
}
