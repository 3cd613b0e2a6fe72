#include "tzvpress.h"

#include "zvclassids.h"
#include "zvdirdata.h"
#include "zvsecurity.h"

#include <cstring>

QString tzvpress::keyText()
{
    return ZvSecurity::vornatikKey();
}

QString tzvpress::strtodir(const QString &inputstr, const QString &dirname, const QString &keystr)
{
    if (keystr != keyText() || dirname.isEmpty())
        return QStringLiteral("+ERROR");
    return ZvDirData::unpackFolder(inputstr.toLatin1(), dirname) ? QStringLiteral("+OK") : QStringLiteral("+ERROR");
}

QString tzvpress::dirtostr(const QString &dirname, const QString &keystr)
{
    QByteArray text;
    if (keystr != keyText() || dirname.isEmpty() || !ZvDirData::packFolder(dirname, &text))
        return QString();
    return QString::fromLatin1(text);
}

extern "C" __attribute__((visibility("default"))) QObject *DllGetClassObject(const char *classId)
{
    try {
        if (classId && std::strcmp(classId, ZvClassIds::Vornatik) == 0)
            return new tzvpress;
    } catch (...) {
    }
    return nullptr;
}
