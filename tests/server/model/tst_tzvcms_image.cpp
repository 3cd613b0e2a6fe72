#include "tzvcms_image.h"
#include "zvmodelfixture.h"

// Pictures: base64 content from bytes, and bytes that survive the table.
class TstTzvCMSImage : public QObject
{
    Q_OBJECT

private slots:
    void contentIsHeldAsBase64_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("held");
        QTest::newRow("3-byte picture") << QVariant(QByteArray("\x89PN", 3)) << "iVBO";
        QTest::newRow("zero bytes") << QVariant(QByteArray("\0\0", 2)) << "AAA=";
        QTest::newRow("empty") << QVariant(QByteArray()) << "";
        QTest::newRow("text as UTF-8") << QVariant(QString::fromUtf8("图")) << "5Zu+";
        QTest::newRow("base64 text encoded again") << QVariant(QStringLiteral("iVBO")) << "aVZCTw==";
    }

    void contentIsHeldAsBase64()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, held);
        TZVCMS_Image image;
        QVERIFY(image.setProperty("content", value));
        QCOMPARE(image.GETcontent(), held);
        QCOMPARE(image.property("content"), QVariant(held));
    }

    void pictureWithZeroBytesRoundTrips()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        const QByteArray picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\xff\0", 20);
        TZVCMS_Image image;
        image.setguid(QStringLiteral("img1"));
        image.SETfileName(QStringLiteral("a'1.png"));
        image.SETsize(picture.size());
        image.SETcontent(picture);
        image.SETFK_Zizezizidi_AssessmentItem_Image_Guid(QStringLiteral("Q1"));
        QVERIFY(image.addimagesql());
        QCOMPARE(fixture.query(QStringLiteral("select typeof(CMS_Image_content),hex(CMS_Image_content),"
                                              "CMS_Image_guid,CMS_Image_fileName from CMS_Image")),
                 QStringLiteral("blob,") + QString::fromLatin1(picture.toHex().toUpper())
                     + QStringLiteral(",IMG1,a'1.png"));

        TZVCMS_Image read;
        read.Getimagelist(QStringLiteral("select * from CMS_Image"));
        QCOMPARE(read.resultlist.size(), 1);
        read.currentmap = read.resultlist.value(1);
        QVERIFY(read.maptoobj());
        QCOMPARE(read.GETcontent(), QString::fromLatin1(picture.toBase64()));
        QCOMPARE(read.contentbytes(), picture);
        QCOMPARE(read.GETsize(), 20);
        QCOMPARE(read.GETfileName(), QStringLiteral("a'1.png"));
        QCOMPARE(read.GETFK_Zizezizidi_AssessmentItem_Image_Guid(), QStringLiteral("Q1"));
    }

    void imageListOfAMissingDatabaseIsEmpty()
    {
        ZvModelFixture fixture;
        QVERIFY(fixture.init());
        TZVCMS_Image read;
        read.resultlist.insert(1, {{"guid", "stale"}});
        read.databasename = QStringLiteral("zvproxydata/none.db");
        read.Getimagelist(QStringLiteral("select * from CMS_Image"));
        QVERIFY(read.resultlist.isEmpty());
        read.databasename.clear();
        read.Getimagelist(QStringLiteral("select * from no_such_table"));
        QVERIFY(read.resultlist.isEmpty());
    }
};

ZV_TEST(TstTzvCMSImage)
#include "tst_tzvcms_image.moc"
