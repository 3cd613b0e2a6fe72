#include "zvdrives.h"
#include "zvtest.h"

#include <QTemporaryDir>

class TstZvDrives : public QObject
{
    Q_OBJECT
private slots:
    void testMap_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("relative"); // under the root, or "" for unchanged
        QTest::newRow("exam drive") << "c:/myexam/" << "c/myexam/";
        QTest::newRow("upper-case letter") << "X:/resource/a.png" << "x/resource/a.png";
        QTest::newRow("backslashes") << "x:\\doc\\answer.xml" << "x/doc/answer.xml";
        QTest::newRow("drive only") << "c:" << "c/";
        QTest::newRow("doubled slash") << "c://RODezedaru/" << "c/RODezedaru/";
        QTest::newRow("plain relative path") << "log/a.txt" << "";
        QTest::newRow("absolute unix path") << "/tmp/a" << "";
        QTest::newRow("digit before colon") << "1:/a" << "";
        QTest::newRow("non-ascii letter") << QString::fromUtf8("é:/a") << "";
    }
    void testMap()
    {
        QFETCH(QString, path);
        QFETCH(QString, relative);
        QTemporaryDir dir;
        qputenv("ZV_DRIVES", (dir.path() + "/").toLocal8Bit());
        const QString expected = relative.isEmpty() ? path : dir.path() + "/" + relative;
        QCOMPARE(ZvDrives::map(path), expected);
        qunsetenv("ZV_DRIVES");
    }

    // Without ZV_DRIVES every program, wherever its folder, sees one root.
    void testRootIsMachineWideWithoutTheSetting_data()
    {
        QTest::addColumn<QString>("programFolder");
        QTest::newRow("client folder") << "jq";
        QTest::newRow("task program folder") << "zvip";
    }
    void testRootIsMachineWideWithoutTheSetting()
    {
        QFETCH(QString, programFolder);
        qunsetenv("ZV_DRIVES");
        QTemporaryDir dir;
        qputenv("ZV_APPDIR", (dir.path() + "/" + programFolder).toLocal8Bit());
        QCOMPARE(ZvDrives::root(), QString("/var/lib/zvexam/drives"));
        QCOMPARE(ZvDrives::map("x:/doc/answer.xml"), QString("/var/lib/zvexam/drives/x/doc/answer.xml"));
        qunsetenv("ZV_APPDIR");
    }
};

ZV_TEST(TstZvDrives)
#include "tst_zvdrives.moc"
