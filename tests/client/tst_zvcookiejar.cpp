// The shared cookie jar: the "SERVERID" rule, clearing, and use from
// several transfer threads at once.
#include "zvtest.h"

#include "zvcookiejar.h"

#include <QNetworkCookie>
#include <QThread>
#include <QUrl>
#include <atomic>

namespace {

QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QString &domain = QString())
{
    QNetworkCookie c(name, value);
    if (!domain.isEmpty())
        c.setDomain(domain);
    c.setPath("/");
    return c;
}

QByteArray valueOf(const zvCookieJar &jar, const QByteArray &name, const QString &domain)
{
    for (const QNetworkCookie &c : jar.getCookies()) {
        if (c.name() == name && c.domain() == domain)
            return c.value();
    }
    return QByteArray("<none>");
}

} // namespace

class tst_ClientCookieJar : public QObject
{
    Q_OBJECT

private slots:
    void defaultDomainIsTheHost()
    {
        zvCookieJar jar;
        QVERIFY(jar.setCookiesFromUrl({cookie("a", "1")}, QUrl("http://host1.test/page")));
        QCOMPARE(valueOf(jar, "a", ".host1.test"), QByteArray("1"));
        QVERIFY(!jar.parent());
    }

    void serverIdKeepsTheFirstValue_data()
    {
        QTest::addColumn<QString>("secondUrl");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("ordinary page keeps A") << "http://h2.test/next" << QByteArray("SERVERID") << QByteArray("A");
        QTest::newRow("verify code takes B") << "http://h2.test/static/verifycode?1" << QByteArray("SERVERID")
                                             << QByteArray("B");
        QTest::newRow("other letter case is ordinary") << "http://h2.test/next" << QByteArray("ServerId")
                                                       << QByteArray("B");
    }

    void serverIdKeepsTheFirstValue()
    {
        QFETCH(QString, secondUrl);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, stored);
        // The remembered values are process-wide: each row uses its own domain.
        const QString domain = QString(".%1.h2.test").arg(QTest::currentDataTag()).remove(' ').remove('\'').toLower();
        const QUrl second(QString(secondUrl).replace("h2.test", domain.mid(1)));
        zvCookieJar jar;
        jar.setCookiesFromUrl({cookie(name, "A")}, QUrl("http://" + domain.mid(1) + "/first"));
        jar.setCookiesFromUrl({cookie(name, "B")}, second);
        QCOMPARE(valueOf(jar, name, domain), stored);
    }

    void rememberedValueOutlivesClearing()
    {
        zvCookieJar jar;
        const QUrl url("http://keep.test/");
        jar.setCookiesFromUrl({cookie("SERVERID", "first")}, url);
        jar.clearAllCookies();
        QVERIFY(jar.getCookies().isEmpty());
        jar.setCookiesFromUrl({cookie("SERVERID", "second")}, url);
        QCOMPARE(valueOf(jar, "SERVERID", ".keep.test"), QByteArray("first"));
        // Two domains keep their own values; an explicit domain is the key.
        jar.setCookiesFromUrl({cookie("SERVERID", "other", ".other.test")}, QUrl("http://keep.test/"));
        QCOMPARE(valueOf(jar, "SERVERID", ".other.test"), QByteArray("<none>")); // not the reply's domain
        QCOMPARE(valueOf(jar, "SERVERID", ".keep.test"), QByteArray("first"));
    }

    // Transfer threads set and read cookies while the GUI thread clears them.
    void usableFromSeveralThreads()
    {
        zvCookieJar jar;
        std::atomic<int> stored{0};
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([&jar, &stored, t] {
                const QUrl url(QString("http://t%1.test/").arg(t));
                for (int i = 0; i < 400; ++i) {
                    if (jar.setCookiesFromUrl({cookie("n" + QByteArray::number(i % 7), QByteArray::number(i))}, url))
                        ++stored;
                    jar.setCookiesFromUrl({cookie("SERVERID", QByteArray::number(i))}, url);
                    jar.cookiesForUrl(url);
                }
            });
        }
        for (QThread *thread : threads)
            thread->start();
        for (int i = 0; i < 50; ++i) {
            jar.clearAllCookies();
            QThread::msleep(1);
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        QVERIFY(stored > 0);
        for (int t = 0; t < 4; ++t) {
            jar.setCookiesFromUrl({cookie("SERVERID", "late")}, QUrl(QString("http://t%1.test/").arg(t)));
            QCOMPARE(valueOf(jar, "SERVERID", QString(".t%1.test").arg(t)), QByteArray("0"));
        }
    }
};

ZV_TEST(tst_ClientCookieJar)
#include "tst_zvcookiejar.moc"
