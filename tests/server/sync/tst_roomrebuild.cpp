// The room database's rebuild from the two downloaded databases, on a
// private folder: a disk without room for the working file beside proxy.db
// is reported as full before anything is written.
#include "zvroomrebuild.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest/QtTest>

class tst_RoomRebuild : public QObject
{
    Q_OBJECT

private slots:
    // The school database's size (a sparse file, nothing read from it) set
    // against the folder's free space: larger, the build reports the disk
    // full with the bytes it lacks; within it, the build goes on to its
    // steps (and fails at the first, the file being no database).
    void testDiskWithoutRoomIsFull_data()
    {
        QTest::addColumn<bool>("larger");
        QTest::addColumn<int>("code");
        QTest::newRow("school database beyond the free space") << true << ZvRoomRebuild::kDiskFull;
        QTest::newRow("school database within it") << false << 212;
    }

    void testDiskWithoutRoomIsFull()
    {
        QFETCH(bool, larger);
        QFETCH(int, code);
        QTemporaryDir folder;
        const QString dir = folder.path() + "/";
        QFile proxy(dir + "proxy.db");
        QVERIFY(proxy.open(QIODevice::WriteOnly) && proxy.write("served") == 6);
        proxy.close();
        QFile paper(dir + "paper.db");
        QVERIFY(paper.open(QIODevice::WriteOnly) && paper.write(QByteArray(4096, 'p')) == 4096);
        paper.close();
        QStorageInfo disk(dir);
        const qint64 available = disk.bytesAvailable();
        QVERIFY(available > 0);
        QFile school(dir + "stuinfo.db");
        QVERIFY(school.open(QIODevice::WriteOnly));
        QVERIFY(school.resize(larger ? available + 1024 * 1024 : 4096));
        school.close();

        QString photoerror;
        const ZvRoomRebuild::Outcome outcome = ZvRoomRebuild::build(dir, "100001", 1000, &photoerror, QByteArray());
        QCOMPARE(outcome.code, code);
        if (larger) {
            QCOMPARE(outcome.detail, dir);
            // What it lacks: the two databases beyond the free space (which
            // other programs move meanwhile).
            QVERIFY2(outcome.shortfall > 0, qPrintable(QString::number(outcome.shortfall)));
        }
        QFile served(dir + "proxy.db");
        QVERIFY(served.open(QIODevice::ReadOnly));
        QCOMPARE(served.readAll(), QByteArray("served"));
        QVERIFY(!QFile::exists(dir + ZvRoomRebuild::workingName()));
    }
};

ZV_TEST(tst_RoomRebuild)
#include "tst_roomrebuild.moc"
