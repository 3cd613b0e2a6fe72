#include "zvcipher.h"
#include "zvtest.h"

class TstZvCipher : public QObject
{
    Q_OBJECT
private slots:
    void testRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("base64 text") << QString::fromUtf8("考试时间").toUtf8().toBase64();
        QTest::newRow("binary") << QByteArray("\x00\xff\x01", 3);
        QTest::newRow("long") << QByteArray(100000, 'q');
    }
    void testRoundTrip()
    {
        QFETCH(QByteArray, plain);
        const QByteArray text = ZvCipher::encrypt("PLUMBA#7394.xr", plain);
        QVERIFY(!text.isEmpty());
        for (char c : text)
            QVERIFY(c > 0x20 && c < 0x7f);
        QByteArray back;
        QVERIFY(ZvCipher::decrypt("PLUMBA#7394.xr", text, &back));
        QCOMPARE(back, plain);
    }

    void testSameTextEncryptsDifferently()
    {
        QVERIFY(ZvCipher::encrypt("k", "abc") != ZvCipher::encrypt("k", "abc"));
    }

    void testBadInputFails_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("text");
        const QByteArray good = ZvCipher::encrypt("k", "secret");
        QByteArray flipped = QByteArray::fromBase64(good);
        flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 1);
        QTest::newRow("wrong key") << QByteArray("K") << good;
        QTest::newRow("altered") << QByteArray("k") << flipped.toBase64();
        QTest::newRow("truncated") << QByteArray("k") << good.left(20);
        QTest::newRow("not base64") << QByteArray("k") << QByteArray("@@@@");
        QTest::newRow("empty") << QByteArray("k") << QByteArray();
    }
    void testBadInputFails()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, text);
        QByteArray plain("untouched");
        QVERIFY(!ZvCipher::decrypt(key, text, &plain));
        QCOMPARE(plain, QByteArray("untouched"));
    }
};

ZV_TEST(TstZvCipher)
#include "tst_zvcipher.moc"
