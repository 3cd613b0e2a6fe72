#include "chttpiocontext.h"
#include "ciobuffer.h"
#include "tzvuploadcontent.h"
#include "zvtest.h"

#include <QtTest/QtTest>

#include <atomic>
#include <thread>
#include <vector>

class TestUploadContent : public QObject
{
    Q_OBJECT

private slots:
    void testArraySizeClasses_data()
    {
        QTest::addColumn<qint64>("request");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("kept"); // given back: kept for reuse, or freed (no start-up count)
        QTest::newRow("negative") << qint64(-5) << 2052 << 1;
        QTest::newRow("zero") << qint64(0) << 2052 << 1;
        QTest::newRow("2052") << qint64(2052) << 2052 << 1;
        QTest::newRow("2053") << qint64(2053) << 102400 << 1;
        QTest::newRow("102401") << qint64(102401) << 512000 << 1;
        QTest::newRow("1048580") << qint64(1048580) << 1048580 << 1;
        QTest::newRow("5242885") << qint64(5242885) << 10485768 << 1;
        QTest::newRow("10485769") << qint64(10485769) << 20971524 << 0;
        QTest::newRow("40 MB") << qint64(40000000) << 31457284 << 0;
    }

    void testArraySizeClasses()
    {
        QFETCH(qint64, request);
        QFETCH(int, size);
        QFETCH(int, kept);
        TZVUploadContent pools;
        QByteArray *array = pools.GetMemArr(request);
        QVERIFY(array);
        QCOMPARE(array->size(), size);
        QCOMPARE(array->count('0'), size);
        pools.InsertArrtoMap(array->size(), array);
        QCOMPARE(pools.arrayCount(TZVUploadContent::classForSize(size)), kept);
        pools.clearall();
    }

    void testArrayJoinsTheClassOfItsLength()
    {
        TZVUploadContent pools;
        QByteArray *array = pools.GetMemArr(10);
        array->resize(3000);
        array->fill('x');
        pools.InsertArrtoMap(array->size(), array);
        QCOMPARE(pools.arrayCount(1), 1);
        QByteArray *again = pools.GetMemArr(50000);
        QCOMPARE(again, array);
        QCOMPARE(again->size(), 102400);
        QCOMPARE(again->count('0'), 102400);
        QVERIFY(pools.InsertArrtoMap(0, nullptr)); // a null array changes nothing
        QCOMPARE(pools.arrayCount(0), 0);
        delete again;
    }

    void testPoolsGiveBackWhatABurstLeft()
    {
        TZVUploadContent pools;
        pools.initpools();
        // A burst: every buffer out and 300 more, some grown for large replies.
        std::vector<CIoBuffer *> out;
        for (int i = 0; i < 1400; ++i) {
            out.push_back(pools.GetBuffer());
            if (i % 7 == 0)
                out.back()->Reserve(1 << 20);
        }
        for (CIoBuffer *buffer : out)
            pools.InsertBuffer(buffer);
        QCOMPARE(pools.bufferCount(), 1100);
        CIoBuffer *again = pools.GetBuffer();
        QVERIFY(again->GetCapacity() <= 32769);
        pools.InsertBuffer(again);
        // Large request arrays beyond the start-up count, or grown past their
        // class: freed, so that they do not stay beside the pending-body limit.
        std::vector<QByteArray *> arrays;
        for (int i = 0; i < 6; ++i)
            arrays.push_back(pools.GetMemArr(i < 3 ? 15000000 : 8000000));
        arrays.back()->resize(60000000);
        for (QByteArray *array : arrays)
            pools.InsertArrtoMap(array->size(), array);
        QCOMPARE(pools.arrayCount(TZVUploadContent::classForSize(15000000)), 0);
        QCOMPARE(pools.arrayCount(TZVUploadContent::classForSize(8000000)), 2);
        QCOMPARE(pools.arrayCount(TZVUploadContent::kArrayClasses - 1), 0);
        pools.clearall();
    }

    void testStartFillAndClearAll()
    {
        TZVUploadContent pools;
        pools.initpools();
        const int expected[] = {200, 50, 50, 10, 10, 10, 2, 0, 0};
        for (int i = 0; i < TZVUploadContent::kArrayClasses; ++i)
            QCOMPARE(pools.arrayCount(i), expected[i]);
        for (int pool = 0; pool < TZVUploadContent::ObjPoolCount; ++pool)
            QCOMPARE(pools.objCount(TZVUploadContent::ObjPool(pool)), 20);
        QCOMPARE(pools.bufferCount(), 1100);
        QCOMPARE(pools.contextCount(), 1000);
        // The 1101st buffer taken before any is given back adds 100.
        std::vector<CIoBuffer *> taken;
        for (int i = 0; i < 1101; ++i)
            taken.push_back(pools.GetBuffer());
        QCOMPARE(pools.bufferCount(), 99);
        for (CIoBuffer *buffer : taken)
            pools.InsertBuffer(buffer);
        pools.clearall();
        for (int i = 0; i < TZVUploadContent::kArrayClasses; ++i)
            QCOMPARE(pools.arrayCount(i), 0);
        QCOMPARE(pools.objCount(TZVUploadContent::StudentPool), 0);
        QCOMPARE(pools.bufferCount(), 0);
        QCOMPARE(pools.contextCount(), 0);
    }

    void testObjectKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("made");
        QTest::newRow("2") << "2" << "batch";
        QTest::newRow("100") << "100" << "material";
        QTest::newRow("101") << "101" << "ruleitem";
        QTest::newRow("102") << "102" << "assessment";
        QTest::newRow("0") << "0" << "student";
        QTest::newRow("1") << "1" << "student";
        QTest::newRow("not a number") << "abc" << "student";
    }

    void testObjectKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, made);
        TZVUploadContent pools;
        const char *names[] = {"student", "batch", "material", "ruleitem", "assessment"};
        int resets = 0;
        for (int pool = 0; pool < TZVUploadContent::ObjPoolCount; ++pool) {
            const QString name = names[pool];
            pools.registerObjKind(
                TZVUploadContent::ObjPool(pool),
                [name] {
                    auto *object = new QObject;
                    object->setObjectName(name);
                    return object;
                },
                [&resets](QObject *object) {
                    object->setProperty("rows", QVariant());
                    ++resets;
                });
        }
        QObject *object = pools.GetObj(kind);
        QCOMPARE(object->objectName(), made);
        object->setProperty("rows", 3);
        object->setProperty("code", "s1");
        pools.InsertObj(kind, object);
        QCOMPARE(resets, 1);
        QObject *again = pools.GetObj(kind);
        QCOMPARE(again, object);
        QVERIFY(!again->property("rows").isValid()); // emptied on give-back
        QCOMPARE(again->property("code").toString(), QString("s1")); // properties kept
        delete again;
    }

    void testNoDoubleHandOutUnder16Threads()
    {
        TZVUploadContent pools;
        std::atomic<int> clashes{0};
        std::vector<std::thread> threads;
        for (int t = 1; t <= 16; ++t) {
            threads.emplace_back([&pools, &clashes, t] {
                for (int i = 0; i < 300; ++i) {
                    CIoBuffer *buffer = pools.GetBuffer();
                    QByteArray *array = pools.GetMemArr(100);
                    QObject *object = pools.GetObj("1");
                    CHttpIoContext *context = pools.GetcionContent();
                    buffer->SetTransferred(t);
                    (*array)[0] = char(t);
                    object->setProperty("owner", t);
                    context->totalLength = t;
                    std::this_thread::yield();
                    if (buffer->GetTransferred() != t || (*array)[0] != char(t)
                        || object->property("owner").toInt() != t || context->totalLength != t)
                        ++clashes;
                    pools.InsertCIoContext(context);
                    pools.InsertObj("1", object);
                    pools.InsertArrtoMap(array->size(), array);
                    pools.InsertBuffer(buffer);
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(clashes.load(), 0);
        QVERIFY(pools.bufferCount() >= 16);
        pools.clearall();
    }
};

ZV_TEST(TestUploadContent)
#include "tst_tzvuploadcontent.moc"
