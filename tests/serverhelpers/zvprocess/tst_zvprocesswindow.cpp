// The start-up progress window: frameless, on top, fixed size, animated from
// loading.gif (blank without it), and closed by the server through its title,
// in process and as the program the server starts.
#include "mainwindow.h"
#include "zvtest.h"
#include "zvwindowlink.h"

#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QTemporaryDir>

class TstZvProcessWindow : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir sockets; // private local socket names
    QByteArray savedTmp;

private slots:
    void initTestCase()
    {
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", sockets.path().toLocal8Bit());
    }
    void cleanupTestCase()
    {
        if (savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
    }

    void testWindowShowsTheAnimationFramelessOnTop()
    {
        MainWindow window(ZvTest::sourceDir() + "/serverhelpers/zvprocess/resources/loading.gif");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::X11BypassWindowManagerHint));
        QCOMPARE(window.windowType(), Qt::Tool);
        QCOMPARE(window.windowTitle(), QString::fromUtf8("考试代理进度框"));
        QCOMPARE(window.size(), QSize(483, 303));
        QCOMPARE(window.label()->movie(), window.movie());
        QVERIFY(window.movie()->isValid());
        QVERIFY(window.movie()->frameCount() > 1);
        QCOMPARE(window.movie()->state(), QMovie::Running);
        const int first = window.movie()->currentFrameNumber();
        QTRY_VERIFY_WITH_TIMEOUT(window.movie()->currentFrameNumber() != first, 5000);
    }

    void testMissingPictureLeavesABlankBox()
    {
        QTemporaryDir dir;
        MainWindow window(dir.path() + "/loading.gif");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.movie()->isValid());
        QCOMPARE(window.size(), QSize(483, 303));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void testServerClosesTheWindowByTitle()
    {
        MainWindow window{QString()};
        ZvWindowLink link(&window);
        QVERIFY(link.isListening());
        window.show();
        QVERIFY(ZvWindowLink::send(MainWindow::title(), "close"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    }

    void testProgramEndsWhenTheServerClosesIt()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(ZvTest::built(ZV_PROCESS_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted(10000));
        // The window answers once the program has set up its link, however
        // long a loaded machine takes to start it. Sent until it is taken,
        // never again after (the window is gone then).
        bool closed = false;
        QTest::qWaitFor(
            [&] {
                closed = ZvWindowLink::send(MainWindow::title(), "close");
                return closed || program.state() == QProcess::NotRunning;
            },
            180000);
        QVERIFY2(closed, "the program ended before it was closed, or never answered");
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

ZV_TEST(TstZvProcessWindow)
#include "tst_zvprocesswindow.moc"
