// A scoring component that hangs, for the evaluation tests of the running
// program: loaded as libProjectserverzvass.so, its opendoc waits until the
// file "release-hang" appears in the program folder ($ZV_APPDIR), at most
// five minutes, and then fails; every other call succeeds without work.
#include "zvclassids.h"

#include <QFile>
#include <QObject>
#include <QThread>

#include <cstring>

class HangingScoring : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString init(const int &, const QString &, const QString &, const QString &, const QString &,
                             const QString &)
    {
        return "+OK";
    }
    Q_INVOKABLE QString getusercode(const QString &, QString &, QString) { return "+OK"; }
    Q_INVOKABLE QString strtodir(const QString &, const QString &) { return "+OK"; }
    Q_INVOKABLE QString opendoc(const QString &, const int &, const int &)
    {
        const QString release = QString::fromLocal8Bit(qgetenv("ZV_APPDIR")) + "/release-hang";
        for (int waited = 0; waited < 5 * 60 * 1000 && !QFile::exists(release); waited += 50)
            QThread::msleep(50);
        return "+ERROR";
    }
    Q_INVOKABLE QString loadcommitxml(const QString &) { return "+OK"; }
    Q_INVOKABLE QString closedoc(const QString &) { return "+OK"; }
    Q_INVOKABLE QString getcommitxmlvalue() { return QString(); }
    Q_INVOKABLE QString freemodel(const QString &) { return "+OK"; }
    Q_INVOKABLE QString freeobj() { return "+OK"; }
};

extern "C" __attribute__((visibility("default"))) QObject *DllGetClassObject(const char *classId)
{
    if (classId && std::strcmp(classId, ZvClassIds::Projectserverzvass) == 0)
        return new HangingScoring;
    return nullptr;
}

#include "zvhangingscoring.moc"
