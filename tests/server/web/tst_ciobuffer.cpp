#include "ciobuffer.h"
#include "zvtest.h"

#include <QtTest/QtTest>

class TestIoBuffer : public QObject
{
    Q_OBJECT

private slots:
    void testReserveGrowsOnlyWhenNeeded()
    {
        CIoBuffer buffer(CIoBuffer::IoAccept);
        QCOMPARE(buffer.GetType(), qint32(CIoBuffer::IoAccept));
        buffer.Reserve(32768);
        QCOMPARE(buffer.GetCapacity(), 32769);
        QCOMPARE(buffer.GetWSABuffer()->len, 32768u);
        buffer.AddData(QByteArray("keep"));
        char *before = buffer.GetBuffer();
        buffer.Reserve(100);
        QCOMPARE(buffer.GetBuffer(), before);
        QCOMPARE(buffer.GetCapacity(), 32769);
        QCOMPARE(buffer.GetWSABuffer()->len, 100u);
        QCOMPARE(QByteArray(buffer.GetBuffer(), 4), QByteArray("keep"));
        buffer.Reserve(40000); // keeps the added bytes
        QCOMPARE(buffer.GetCapacity(), 40001);
        QCOMPARE(QByteArray(buffer.GetBuffer(), 4), QByteArray("keep"));
    }

    void testClearKeepsCapacity()
    {
        CIoBuffer buffer;
        buffer.Reserve(1000);
        buffer.SetType(CIoBuffer::IoSend);
        buffer.AddData(QByteArray("abc"));
        buffer.keepAlive = false;
        buffer.Clear();
        QCOMPARE(buffer.GetCapacity(), 1001);
        QCOMPARE(buffer.GetDataLength(), 0);
        QCOMPARE(buffer.GetType(), qint32(CIoBuffer::IoNone));
        QVERIFY(buffer.keepAlive);
    }

    void testHeaderInsertedInFrontOfBody()
    {
        CIoBuffer buffer;
        buffer.Reserve(8);
        buffer.AddData("body", 4);
        buffer.InsertData(0, "HEADER:", 7); // grows past the reserved size
        QCOMPARE(buffer.GetDataLength(), 11);
        QCOMPARE(QByteArray(buffer.GetBuffer(), 11), QByteArray("HEADER:body"));
        buffer.InsertData(99, "x", 1); // beyond the data: ignored
        buffer.AddData(nullptr, 5);
        buffer.AddData("x", 0);
        QCOMPARE(buffer.GetDataLength(), 11);
    }

    void testIncreaseCapacityAndValues()
    {
        CIoBuffer buffer;
        buffer.Reserve(10);
        buffer.IncreaseCapacity(5);
        QCOMPARE(buffer.GetCapacity(), 16);
        buffer.AddData(qint32(0x01020304));
        buffer.AddData('z');
        QCOMPARE(QByteArray(buffer.GetBuffer(), 5), QByteArray("\x04\x03\x02\x01z", 5));
        CIoBuffer copy;
        copy.AddData(buffer);
        QCOMPARE(QByteArray(copy.GetBuffer(), copy.GetDataLength()), QByteArray("\x04\x03\x02\x01z", 5));
    }

    void testShrinkGivesBackWhatALargeReplyGrew_data()
    {
        QTest::addColumn<int>("grown");
        QTest::addColumn<int>("capacity");
        QTest::newRow("grown for 4 MiB") << (4 << 20) << 32769;
        QTest::newRow("at the receive size") << 32768 << 32769;
        QTest::newRow("smaller than the receive size") << 100 << 101;
    }

    void testShrinkGivesBackWhatALargeReplyGrew()
    {
        QFETCH(int, grown);
        QFETCH(int, capacity);
        CIoBuffer buffer(CIoBuffer::IoAccept);
        buffer.Reserve(grown);
        buffer.AddData(QByteArray(grown, 'r'));
        buffer.Shrink(32768);
        QCOMPARE(buffer.GetCapacity(), capacity);
        QCOMPARE(buffer.GetDataLength(), grown); // Shrink empties the store only
        buffer.Clear();
        buffer.Reserve(32768);
        QCOMPARE(buffer.GetCapacity(), 32769);
        QCOMPARE(buffer.GetWSABuffer()->len, 32768u);
    }

    void testOverlappedMapsBackToItsBuffer()
    {
        CIoBuffer buffer;
        QCOMPARE(CIoBuffer::FromOverlapped(&buffer.overlapped), &buffer);
        QVERIFY(!CIoBuffer::FromOverlapped(nullptr));
    }
};

ZV_TEST(TestIoBuffer)
#include "tst_ciobuffer.moc"
