// The set-up pages' own-address list: which addresses are kept, the
// fallbacks asked only when nothing was found, and the list on this machine.
#include "zvtest.h"

#include "tzvpageconfig.h"

#include <QHostAddress>
#include <QtTest/QtTest>

class tst_tzvPageConfig : public QObject
{
    Q_OBJECT

    static QList<QHostAddress> addresses(const QStringList &texts)
    {
        QList<QHostAddress> list;
        for (const QString &text : texts)
            list << QHostAddress(text);
        return list;
    }

private slots:
    void testChosenAddresses_data()
    {
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<QStringList>("hostname");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("asked"); // the fallbacks asked
        QTest::newRow("a card and loopback") << QStringList({"127.0.0.1", "192.168.1.20", "::1", "fe80::1"})
                                             << QStringList({"10.0.0.9"}) << QStringList({"192.168.1.20"}) << "";
        QTest::newRow("127.0.0.2 kept") << QStringList({"127.0.0.1", "127.0.0.2"}) << QStringList()
                                        << QStringList({"127.0.0.2"}) << "";
        QTest::newRow("two cards in order") << QStringList({"10.1.1.1", "127.0.0.1", "192.168.1.20"}) << QStringList()
                                            << QStringList({"10.1.1.1", "192.168.1.20"}) << "";
        QTest::newRow("IPv6 and loopback only: the host name")
            << QStringList({"::1", "127.0.0.1"}) << QStringList({"fe80::2", "127.0.0.1", "10.0.0.9"})
            << QStringList({"127.0.0.1", "10.0.0.9"}) << "host";
        QTest::newRow("nothing found: Getip") << QStringList({"127.0.0.1"}) << QStringList({"::1"})
                                              << QStringList({"127.0.0.1"}) << "host,last";
    }

    void testChosenAddresses()
    {
        QFETCH(QStringList, interfaces);
        QFETCH(QStringList, hostname);
        QFETCH(QStringList, expected);
        QFETCH(QString, asked);
        QStringList calls;
        const QStringList list = tzvPageConfig::chooseaddresses(
            addresses(interfaces),
            [&] {
                calls << "host";
                return addresses(hostname);
            },
            [&] {
                calls << "last";
                return QString("127.0.0.1");
            });
        QCOMPARE(list, expected);
        QCOMPARE(calls.join(','), asked);
    }

    void testThisMachineTwice()
    {
        tzvPageConfig config;
        config.getlocaliplist();
        const QStringList first = config.localiplist;
        config.getlocaliplist();
        QVERIFY(!first.isEmpty());
        QCOMPARE(config.localiplist, first);
    }
};

ZV_TEST(tst_tzvPageConfig)
#include "tst_tzvpageconfig.moc"
