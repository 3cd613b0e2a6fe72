#include "zvtest.h"
#include "zvtext.h"

class TstZvText : public QObject
{
    Q_OBJECT
private slots:
    void testDecodeFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString zh = QString::fromUtf8("中文,a");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii") << QByteArray("12,a,b") << QString("12,a,b");
        QTest::newRow("utf-8 without mark") << zh.toUtf8() << zh;
        QTest::newRow("gbk without mark") << QByteArray("\xd6\xd0\xce\xc4,a") << zh;
        QTest::newRow("utf-8 mark") << QByteArray("\xef\xbb\xbf") + zh.toUtf8() << zh;
        QByteArray le("\xff\xfe");
        for (QChar c : zh)
            le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        QTest::newRow("utf-16le mark") << le << zh;
        QByteArray be("\xfe\xff");
        for (QChar c : zh)
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        QTest::newRow("utf-16be mark") << be << zh;
        // Cut inside a UTF-8 sequence: not valid UTF-8, so GBK.
        QTest::newRow("truncated utf-8 reads as gbk") << QByteArray("\xe4\xb8") << ZvText::fromGbk("\xe4\xb8");
    }
    void testDecodeFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(ZvText::decodeFile(bytes), text);
    }

    void testGbkRoundTrip()
    {
        const QString text = QString::fromUtf8("考试代理更新程序");
        QCOMPARE(ZvText::toGbk(text).size(), 16);
        QCOMPARE(ZvText::fromGbk(ZvText::toGbk(text)), text);
    }

    void testValidUtf8()
    {
        QVERIFY(ZvText::isValidUtf8(QString::fromUtf8("中").toUtf8()));
        QVERIFY(ZvText::isValidUtf8(QByteArray()));
        QVERIFY(!ZvText::isValidUtf8("\xc0\xaf")); // overlong "/"
        QVERIFY(!ZvText::isValidUtf8("\xd6\xd0"));
    }
};

ZV_TEST(TstZvText)
#include "tst_zvtext.moc"
