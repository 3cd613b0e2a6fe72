#include "zvsecurity.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TstZvSecurity : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv("ZV_APPDIR"); }

    void testSettingFromFileElseBuiltIn()
    {
        QTemporaryDir dir;
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
        QCOMPARE(ZvSecurity::programDir(), dir.path());
        QCOMPARE(ZvSecurity::setting("database/key", "builtin"), QString("builtin"));

        QVERIFY(QDir(dir.path()).mkpath("config"));
        QFile ini(dir.path() + "/config/security.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[database]\nkey=from file\n[components]\nkey=\"PLUMBA#7394.xr\"\n");
        ini.close();
        QCOMPARE(ZvSecurity::setting("database/key", "builtin"), QString("from file"));
        QCOMPARE(ZvSecurity::setting("components/key", "x"), QString("PLUMBA#7394.xr"));
        QCOMPARE(ZvSecurity::setting("database/other", "builtin"), QString("builtin"));
    }
};

ZV_TEST(TstZvSecurity)
#include "tst_zvsecurity.moc"
