#include "zvcommon.h"
#include "zvtest.h"
#include "zvwindowlink.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>

class TstZvCommonFiles : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir *dir = nullptr;

    QString path(const QString &name) const { return dir->path() + "/" + name; }

    bool make(const QString &name, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    static void makeReadOnly(const QString &file)
    {
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }

private slots:
    void init() { dir = new QTemporaryDir; }
    void cleanup()
    {
        // Let the temp folder go even where a test left read-only entries.
        QProcess::execute("chmod", {"-R", "u+rwx", dir->path()});
        delete dir;
    }

    void testWriteAndAppend()
    {
        QVERIFY(ZvCommon::WriteStrFromFile(path("empty.txt"), QByteArray()));
        QVERIFY(QFileInfo::exists(path("empty.txt")));
        QCOMPARE(QFileInfo(path("empty.txt")).size(), 0);

        QVERIFY(ZvCommon::AppendStrFromFile(path("none.txt"), QByteArray()));
        QVERIFY(!QFileInfo::exists(path("none.txt")));
        QVERIFY(ZvCommon::AppendStrFromFile(path("text.txt"), QString()));
        QVERIFY(QFileInfo::exists(path("text.txt")));

        QVERIFY(ZvCommon::WriteStrFromFile(path("a.txt"), QString::fromUtf8("考")));
        QVERIFY(ZvCommon::AppendStrFromFile(path("a.txt"), QByteArray("1")));
        QVERIFY(ZvCommon::AppendStrFromFile(path("a.txt"), QString("2")));
        QByteArray bytes;
        QVERIFY(ZvCommon::getByteFromFile(path("a.txt"), bytes));
        QCOMPARE(bytes, QString::fromUtf8("考12").toUtf8());
        QVERIFY(ZvCommon::WriteStrFromFile(path("a.txt"), QByteArray("z")));
        QVERIFY(ZvCommon::getByteFromFile(path("a.txt"), bytes));
        QCOMPARE(bytes, QByteArray("z"));

        QVERIFY(!ZvCommon::WriteStrFromFile(path("missing/a.txt"), QByteArray("z")));
    }

    void testReadsLeaveOutValueOnFailure()
    {
        QByteArray bytes("keep");
        QString text("keep");
        QVERIFY(!ZvCommon::getByteFromFile(path("missing"), bytes));
        QVERIFY(!ZvCommon::getStrFromFile(path("missing"), text));
        QCOMPARE(bytes, QByteArray("keep"));
        QCOMPARE(text, QString("keep"));
    }

    void testGetStrStopsAtZeroByte()
    {
        QVERIFY(make("z.bin", QByteArray("abcd\0efg", 8)));
        QString text;
        QVERIFY(ZvCommon::getStrFromFile(path("z.bin"), text));
        QCOMPARE(text, QString("abcd"));
    }

    void testReadLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("lf") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("crlf, no last end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("empty lines kept") << QByteArray("a\n\nb\n") << QStringList{"a", "", "b"};
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("gbk") << QByteArray("\xd6\xd0\xce\xc4\r\n") << QStringList{QString::fromUtf8("中文")};
    }
    void testReadLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        QVERIFY(make("l.txt", content));
        QStringList read{"old"};
        QVERIFY(ZvCommon::ReadLinesFromFile(path("l.txt"), read));
        QCOMPARE(read, lines);
    }

    void testReadLinesCreatesMissingFileAndRefusesReadOnly()
    {
        QStringList lines{"old"};
        QVERIFY(ZvCommon::ReadLinesFromFile(path("new.txt"), lines));
        QVERIFY(lines.isEmpty());
        QVERIFY(QFileInfo::exists(path("new.txt")));

        QVERIFY(make("ro.txt", "a\n"));
        makeReadOnly(path("ro.txt"));
        lines = QStringList{"old"};
        QVERIFY(!ZvCommon::ReadLinesFromFile(path("ro.txt"), lines));
        QVERIFY(lines.isEmpty());
    }

    void testDeleteAndCreate()
    {
        QVERIFY(ZvCommon::DeleteFileIfExists(path("missing")));
        QVERIFY(make("f"));
        QVERIFY(ZvCommon::DeleteFileIfExists(path("f")));
        QVERIFY(!QFileInfo::exists(path("f")));

        QVERIFY(ZvCommon::CreateDirIfMissing(path("d")));
        QVERIFY(QFileInfo(path("d")).isDir());
        QVERIFY(ZvCommon::CreateDirIfMissing(path("d")));
        QVERIFY(make("file"));
        QVERIFY(ZvCommon::CreateDirIfMissing(path("file"))); // a file of that name counts
        QVERIFY(!ZvCommon::CreateDirIfMissing(path("no/parent")));
    }

    void testFilelistSuffix_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("exact suffix") << "txt" << QStringList{"a.txt", "b.c.txt"};
        QTest::newRow("every file") << "*" << QStringList{".hidden.txt", "a.TXT", "a.txt", "a.txt.bak", "b.c.txt", "noext"};
        QTest::newRow("upper case") << "TXT" << QStringList{"a.TXT"};
    }
    void testFilelistSuffix()
    {
        QFETCH(QString, suffix);
        QFETCH(QStringList, names);
        for (const char *name : {"a.txt", "a.TXT", "a.txt.bak", "b.c.txt", "noext", ".hidden.txt", "s/deep.txt"})
            QVERIFY(make(name));
        QVERIFY(make("ro.txt"));
        makeReadOnly(path("ro.txt"));
        QStringList list;
        QVERIFY(ZvCommon::GetFilelist(dir->path(), list, suffix, 0));
        QStringList expected;
        for (const QString &name : names)
            expected << path(name);
        if (suffix == "txt")
            expected.insert(0, path(".hidden.txt"));
        QCOMPARE(list, expected);
    }

    void testFilelistRecursesBreadthFirstAndAppends()
    {
        QVERIFY(make("s/x.txt"));
        QVERIFY(make("s/t/y.txt"));
        QVERIFY(make("z.txt"));
        QStringList list;
        QVERIFY(ZvCommon::GetFilelist(dir->path(), list, "txt", 1));
        QCOMPARE(list, QStringList({path("z.txt"), path("s/x.txt"), path("s/t/y.txt")}));
        QVERIFY(ZvCommon::GetFilelist(dir->path(), list, "txt", 0));
        QCOMPARE(list.size(), 4);
        QVERIFY(ZvCommon::GetFilelist(path("missing"), list, "*", 1));
        QCOMPARE(list.size(), 4);
    }

    void testFilelistDoesNotFollowLinkLoop()
    {
        QVERIFY(make("s/a.txt"));
        QVERIFY(QFile::link(dir->path(), path("s/loop")));
        QStringList list;
        QVERIFY(ZvCommon::GetFilelist(dir->path(), list, "txt", 1));
        QCOMPARE(list, QStringList{path("s/a.txt")});
    }

    void testDeleteDir()
    {
        QVERIFY(make("t/a.txt"));
        QVERIFY(make("t/s/.h"));
        QVERIFY(QDir().mkpath(path("t/s/empty")));
        QVERIFY(ZvCommon::deleteDir(path("t")));
        QVERIFY(!QFileInfo::exists(path("t")));
        QVERIFY(!ZvCommon::deleteDir(path("t")));
    }

    void testDeleteDirKeepsReadOnlyFile()
    {
        QVERIFY(make("t/s/ro.txt"));
        QVERIFY(make("t/b.txt"));
        makeReadOnly(path("t/s/ro.txt"));
        QVERIFY(!ZvCommon::deleteDir(path("t")));
        QVERIFY(QFileInfo::exists(path("t/s/ro.txt")));
        QVERIFY(!QFileInfo::exists(path("t/b.txt")));
    }

    void testDeleteDirRemovesLinksNotTheirTargets()
    {
        QVERIFY(make("outside/keep.txt"));
        QVERIFY(make("t/a.txt"));
        QVERIFY(QFile::link(path("outside"), path("t/link")));
        QVERIFY(ZvCommon::deleteDir(path("t")));
        QVERIFY(QFileInfo::exists(path("outside/keep.txt")));
    }

    void testFileMd5_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QByteArray() << "D41D8CD98F00B204E9800998ECF8427E";
        QTest::newRow("abc") << QByteArray("abc") << "900150983CD24FB0D6963F7D28E17F72";
    }
    void testFileMd5()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, digest);
        QVERIFY(make("m", content));
        QCOMPARE(ZvCommon::GetFileMd5(path("m")), digest);
        QCOMPARE(ZvCommon::GetFileMd5(path("missing")), QString());
    }

    void testPackageToolVariant()
    {
        QVERIFY(make("t/a.txt"));
        QVERIFY(make("t/s/b.txt"));
        ZvCommon::setVariant(ZvCommon::Variant::PackageTool);
        const QString md5 = ZvCommon::GetFileMd5(path("missing"));
        const bool deleted = ZvCommon::deleteDir(path("t"));
        ZvCommon::setVariant(ZvCommon::Variant::Server);
        QCOMPARE(md5, QString("D41D8CD98F00B204E9800998ECF8427E"));
        QVERIFY(deleted);
        QVERIFY(QFileInfo(path("t")).isDir());
        QVERIFY(QDir(path("t")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void testModuleDirAndName()
    {
        QCOMPARE(QString::fromStdString(ZvCommon::getModuleDir()), QCoreApplication::applicationDirPath() + "/");
        QCOMPARE(QString::fromStdString(ZvCommon::getModuleName()), QString("tst_zvdata"));
    }

    void testKillAppByExeName()
    {
        const QString name = QStringLiteral("zvKill%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
        QVERIFY(QFile::copy(ZvTest::built(ZV_SLEEPER), path(name)));
        QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess process;
        process.start(path(name), QStringList());
        QVERIFY(process.waitForStarted());
        ZvCommon::hzkillapp((name.toUpper() + ".exe").toStdString());
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    }

    void testWindowsByTitle()
    {
        QWidget window;
        window.setWindowTitle(QString::fromUtf8("考试代理更新程序") + QUuid::createUuid().toString());
        window.show();
        ZvWindowLink link(&window);
        QSignalSpy raised(&link, &ZvWindowLink::raiseRequested);
        ZvCommon::showtitledlg(window.windowTitle());
        QTRY_COMPARE(raised.count(), 1);
        ZvCommon::closetitledlg(window.windowTitle());
        QTRY_VERIFY(!window.isVisible());
        ZvCommon::closetitledlg(QUuid::createUuid().toString()); // nobody: nothing happens
    }

    void testCreateProcessWaits()
    {
        ZvCommon::hzCreateProcess("sh.exe", QString("-c \"echo started > '%1'\"").arg(path("out")), 0, true);
        QVERIFY(QFileInfo::exists(path("out")));
    }
};

ZV_TEST(TstZvCommonFiles)
#include "tst_zvcommonfiles.moc"
