// The backup server's address dialog: its form, its place on the screen,
// and the connection test against a backup server on 127.0.0.1 (a peer that
// answers "/backserver/connect.ashx" as the dialog expects).
#include "tzvtooldialog.h"
#include "zvcommon.h"
#include "zvtest.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest/QtTest>

namespace {

// Answers every request with body; keeps the request lines.
class BackupPeer : public QTcpServer
{
public:
    QByteArray body;
    QList<QByteArray> requests;

    BackupPeer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const QByteArray head = socket->readAll();
                    requests << head.left(head.indexOf("\r\n"));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString address() const { return QString("127.0.0.1:%1").arg(serverPort()); }
};

} // namespace

class TestToolDialog : public QObject
{
    Q_OBJECT

    // Types address and presses OK in the running dialog; a message that
    // comes up is answered and its text kept.
    void pressOk(TZVToolDialog &dialog, const QString &address, QString *shown)
    {
        QTimer::singleShot(0, &dialog, [&dialog, address] {
            dialog.toolui->lineEdit->setText(address);
            dialog.toolui->ConnBackSbtn->click();
        });
        QTimer *answer = new QTimer(&dialog);
        connect(answer, &QTimer::timeout, &dialog, [&dialog, shown, answer] {
            if (dialog.msgdialog.isVisible()) {
                *shown = dialog.msgdialog.textlabel->text();
                answer->stop();
                dialog.msgdialog.okclicked();
                QTimer::singleShot(0, &dialog, [&dialog] { dialog.toolui->CancleBackSbtn->click(); });
            }
        });
        answer->start(20);
    }

private slots:
    void initTestCase()
    {
        commoninstance->loadTips({"2,连接备份服务器失败，请检查地址后重试！", "3,备份服务器地址不能是本机地址。"});
    }

    void testForm()
    {
        TZVToolDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("备份服务器配置"));
        QCOMPARE(dialog.findChild<QLabel *>("titlelabel")->text(), QString("备份服务器配置"));
        QCOMPARE(dialog.toolui->lineEdit->text(), QString("http://"));
        QCOMPARE(dialog.toolui->ConnBackSbtn->text(), QString("确定"));
        QCOMPARE(dialog.toolui->CancleBackSbtn->text(), QString("取消"));
        QCOMPARE(dialog.toolui->label->text(), QString("备份服务器地址:"));
        QCOMPARE(dialog.toolui->groupBox_backserver->geometry(), QRect(20, 30, 341, 131));
        QCOMPARE(dialog.toolui->ConnBackSbtn->geometry(), QRect(67, 69, 75, 23));
        QCOMPARE(dialog.toolui->tool_MaingroupBox->parentWidget()->objectName(), QString("templatecontentgroupBox"));
        QVERIFY(dialog.toolui->tool_MaingroupBox->styleSheet().startsWith("QPushButton{background-color: rgb(205, 245, 245)"));
        QVERIFY(!dialog.findChild<QPushButton *>("closepushButton")->isVisibleTo(&dialog));
        QCOMPARE(dialog.resulttext, QString());
    }

    void testCancelCloses()
    {
        TZVToolDialog dialog;
        dialog.resulttext = "http://earlier";
        QRect placed;
        QTimer::singleShot(0, &dialog, [&] {
            placed = dialog.geometry();
            dialog.toolui->CancleBackSbtn->click();
        });
        dialog.showdialog("backserver");
        QCOMPARE(dialog.resulttext, QString("close"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(placed, QRect(area.width() / 2 - 150, area.height() / 2 - 200, 350, 180));
        QCOMPARE(dialog.toolui->groupBox_backserver->geometry(), QRect(0, 0, 350, 150));
    }

    void testConnectionTest_data()
    {
        QTest::addColumn<bool>("scheme");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("accepted") << false << QByteArray("+OKconnect") << QString();
        QTest::newRow("accepted, typed with scheme and blanks") << true << QByteArray("x+OKconnect") << QString();
        QTest::newRow("no backup server") << false << QByteArray("+OK") << QString("连接备份服务器失败，请检查地址后重试！");
        QTest::newRow("this machine")
            << false << "+OKconnect " + QHostInfo::localHostName().toUtf8() << QString("备份服务器地址不能是本机地址。");
    }

    void testConnectionTest()
    {
        QFETCH(bool, scheme);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        BackupPeer peer;
        peer.body = reply;
        TZVToolDialog dialog;
        QString shown;
        pressOk(dialog, (scheme ? "  http://" : "") + peer.address() + (scheme ? " " : ""), &shown);
        dialog.showdialog("backserver");
        QCOMPARE(peer.requests.value(0), QByteArray("GET /backserver/connect.ashx HTTP/1.1"));
        QCOMPARE(shown, message);
        QCOMPARE(dialog.resulttext, message.isEmpty() ? "http://" + peer.address() : QString("close"));
        QVERIFY(dialog.toolui->ConnBackSbtn->isEnabled());
    }

    void testUnreachableAddress()
    {
        TZVToolDialog dialog;
        QString shown;
        pressOk(dialog, "127.0.0.1:1", &shown);
        dialog.showdialog("backserver");
        QCOMPARE(shown, QString("连接备份服务器失败，请检查地址后重试！"));
    }
};

ZV_TEST(TestToolDialog)
#include "tst_tzvtooldialog.moc"
