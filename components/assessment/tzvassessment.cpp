#include "tzvassessment.h"

#include "zvcipher.h"
#include "zvclassids.h"

#include <cstring>

namespace {
constexpr char Version[] = "2.2.9.1";
}

QString TZVAssessment::getdllversion(const QString &)
{
    return QString::fromLatin1(Version);
}

QString TZVAssessment::Encrydata(const QString &key, const QString &text)
{
    return QString::fromLatin1(ZvCipher::encrypt(key.toUtf8(), text.toUtf8()));
}

QString TZVAssessment::Decrydata(const QString &key, const QString &text)
{
    QByteArray plain;
    if (!ZvCipher::decrypt(key.toUtf8(), text.toLatin1(), &plain))
        return QString();
    return QString::fromLatin1(plain);
}

QString TZVAssessment::init(const int &appid, const QString &name, const QString &, const QString &,
                            const QString &, const QString &)
{
    m_appid = appid;
    m_appname = name;
    return QStringLiteral("OK");
}

QString TZVAssessment::freemodel(const QString &)
{
    m_appid = 0;
    m_appname.clear();
    return QStringLiteral("+OK");
}

extern "C" __attribute__((visibility("default"))) QObject *DllGetClassObject(const char *classId)
{
    try {
        if (classId && std::strcmp(classId, ZvClassIds::Projectzvass) == 0)
            return new TZVAssessment;
    } catch (...) {
    }
    return nullptr;
}
