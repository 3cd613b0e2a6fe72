#include "zvtest.h"
#include "zvwindowlink.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>
#include <QWidget>

class TstZvWindowLink : public QObject
{
    Q_OBJECT
private:
    // Titles are unique per run: other test processes may listen meanwhile.
    static QString title(const char *base)
    {
        return QString::fromUtf8(base) + QUuid::createUuid().toString();
    }

private slots:
    void testCloseClosesRegisteredWindow()
    {
        QWidget window;
        window.setWindowTitle(title("考试代理进度框"));
        window.show();
        ZvWindowLink link(&window);
        QVERIFY(link.isListening());
        QVERIFY(ZvWindowLink::send(window.windowTitle(), "close"));
        QTRY_VERIFY(!window.isVisible());
    }

    void testRaiseSignals()
    {
        const QString name = title("raise/../me");
        ZvWindowLink link(name);
        QSignalSpy raised(&link, &ZvWindowLink::raiseRequested);
        QSignalSpy closed(&link, &ZvWindowLink::closeRequested);
        QVERIFY(ZvWindowLink::send(name, "raise"));
        QVERIFY(ZvWindowLink::send(name, "unknown"));
        QTRY_COMPARE(raised.count(), 1);
        QCOMPARE(closed.count(), 0);
    }

    void testUnknownTitleIsNotFound()
    {
        QVERIFY(!ZvWindowLink::send(title("nobody"), "close"));
    }

    void testLiveTitleIsNotTakenOver()
    {
        const QString name = title("twice");
        ZvWindowLink first(name);
        ZvWindowLink second(name);
        QVERIFY(first.isListening());
        QVERIFY(!second.isListening());
        QSignalSpy raised(&first, &ZvWindowLink::raiseRequested);
        QVERIFY(ZvWindowLink::send(name, "raise"));
        QTRY_COMPARE(raised.count(), 1);
    }

    void testFollowsTitleChange()
    {
        QWidget window;
        const QString oldTitle = title("old");
        const QString newTitle = title("new");
        window.setWindowTitle(oldTitle);
        window.show();
        ZvWindowLink link(&window);
        window.setWindowTitle(newTitle);
        QVERIFY(!ZvWindowLink::send(oldTitle, "close"));
        QVERIFY(ZvWindowLink::send(newTitle, "close"));
        QTRY_VERIFY(!window.isVisible());
    }

    void testOversizedCommandIsDropped()
    {
        const QString name = title("flood");
        ZvWindowLink link(name);
        QSignalSpy closed(&link, &ZvWindowLink::closeRequested);
        QLocalSocket socket;
        socket.connectToServer(ZvWindowLink::serverName(name));
        QVERIFY(socket.waitForConnected(1000));
        socket.write(QByteArray(4096, 'x'));
        QVERIFY(socket.waitForBytesWritten(1000));
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(closed.count(), 0);
    }

    void testServerNameIsSafe()
    {
        const QString name = ZvWindowLink::serverName(QString::fromUtf8("../../etc/JQ(V2.29)正在考试"));
        QVERIFY(!name.contains('/'));
        QVERIFY(name.size() < 64);
        QVERIFY(name != ZvWindowLink::serverName("other"));
    }
};

ZV_TEST(TstZvWindowLink)
#include "tst_zvwindowlink.moc"
