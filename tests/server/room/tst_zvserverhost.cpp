// The default host the server's libraries reach the main window through:
// GUI-thread hand-over with its time-out, and desktop pages.
#include "zvreadonlyfolder.h"
#include "zvserverhost.h"
#include "zvtest.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Records coded messages and writes desktop pages into a chosen folder.
class RecordingHost : public ZvServerHost
{
public:
    QString folder;
    QList<QPair<int, QString>> messages;

    QString desktopFolder() override { return folder; }
    void showcodemessage(int code, const QString &argument) override { messages.append({code, argument}); }
};

} // namespace

class TestZvServerHost : public QObject
{
    Q_OBJECT

private slots:
    void testDefaultHostUntilOneIsInstalled()
    {
        ZvServerHost *fallback = ZvServerHost::instance();
        QVERIFY(fallback);
        RecordingHost host;
        ZvServerHost::install(&host);
        QCOMPARE(ZvServerHost::instance(), static_cast<ZvServerHost *>(&host));
        ZvServerHost::install(nullptr);
        QCOMPARE(ZvServerHost::instance(), fallback);
    }

    void testWorkFromAnotherThreadRunsOnTheGuiThread()
    {
        std::atomic<bool> onGui{false};
        std::atomic<int> result{-1};
        std::thread caller([&] {
            result = ZvServerHost::instance()->runOnGuiThread(
                [&onGui] { onGui = QThread::currentThread() == qApp->thread(); }, 10000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(result != -1, 10000);
        caller.join();
        QCOMPARE(result.load(), 1);
        QVERIFY(onGui);
    }

    void testTimedOutWorkIsDropped()
    {
        // The GUI thread is busy (it runs no events) while the caller waits.
        auto ran = std::make_shared<std::atomic<bool>>(false);
        bool answered = true;
        std::thread caller([&answered, ran] {
            answered = ZvServerHost::instance()->runOnGuiThread([ran] { *ran = true; }, 100);
        });
        caller.join();
        QVERIFY(!answered);
        QCoreApplication::processEvents();
        QVERIFY(!*ran);
    }

    void testDesktopPageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << QStringLiteral("第1场考场记录20260110") << QStringLiteral("第1场考场记录20260110.html");
        QTest::newRow("separators") << QStringLiteral("../a/b\\c:d") << QStringLiteral("___a_b_c_d.html");
        QTest::newRow("control") << QStringLiteral("x\ny") << QStringLiteral("x_y.html");
        QTest::newRow("dots") << QStringLiteral("..") << QStringLiteral("__.html");
    }

    void testDesktopPageNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QTemporaryDir dir;
        RecordingHost host;
        host.folder = dir.path() + QStringLiteral("/Desktop");
        QVERIFY(host.SaveFileandOpen(name, QStringLiteral("<p>考场</p>")));
        QFile written(host.folder + QLatin1Char('/') + file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), QStringLiteral("<p>考场</p>"));
        QCOMPARE(QDir(host.folder).entryList(QDir::Files).size(), 1);
        QVERIFY(host.messages.isEmpty());
    }

    // A page that cannot be written: the window's message names what is in
    // the way (the desktop folder, or the file: message 104), and so does
    // the reason handed back for a reply.
    void testUnwrittenPageSaysWhy_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown"); // "{desktop}" stands for the folder
        QTest::addColumn<QString>("why");
        QTest::newRow("desktop is a file") << "desktop file" << -1 << "桌面文件夹{desktop}不能写入,记录.html未保存。"
                                           << "桌面文件夹不能写入。";
        QTest::newRow("folder of the page's name") << "page folder" << 104 << "记录.html"
                                                   << "记录.html被占用,请关闭打开的文件。";
        QTest::newRow("read-only page in a writable folder") << "read-only page" << 104 << "记录.html"
                                                            << "记录.html被占用,请关闭打开的文件。";
    }

    void testUnwrittenPageSaysWhy()
    {
        QFETCH(QString, obstacle);
        QFETCH(int, code);
        QFETCH(QString, shown);
        QFETCH(QString, why);
        QTemporaryDir dir;
        RecordingHost host;
        host.folder = dir.path() + QStringLiteral("/Desktop");
        const QString page = host.folder + QStringLiteral("/记录.html");
        std::unique_ptr<ZvTest::ReadOnlyFolder> readOnly;
        if (obstacle == "desktop file") {
            QFile blocker(host.folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (obstacle == "page folder") {
            QVERIFY(QDir().mkpath(page));
        } else {
            QVERIFY(QDir().mkpath(host.folder));
            QFile older(page);
            QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
            older.close();
            readOnly.reset(new ZvTest::ReadOnlyFolder(page));
            if (!readOnly->holds())
                QSKIP("this file system keeps no immutable mark for root");
        }
        QString reason;
        QVERIFY(!host.SaveFileandOpen(QStringLiteral("记录"), QStringLiteral("x"), &reason));
        QCOMPARE(reason, why);
        if (readOnly) {
            QFile older(page);
            QVERIFY(older.open(QIODevice::ReadOnly));
            QCOMPARE(older.readAll(), QByteArray("older"));
            QCOMPARE(QDir(host.folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("记录.html")});
        }
        QCOMPARE(host.messages.size(), 1);
        QCOMPARE(host.messages.first().first, code);
        QCOMPARE(host.messages.first().second, QString(shown).replace("{desktop}", host.folder));
    }
};

ZV_TEST(TestZvServerHost)
#include "tst_zvserverhost.moc"
