#include "tzvassessmentitem.h"
#include "tzvexambatch.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "tzvstudent.h"
#include "tzvuploadcontent.h"
#include "zvtablekinds.h"
#include "zvtablepool.h"
#include "zvtest.h"

#include <QtTest/QtTest>

// The model's table pool served by the engine's pool object.
class TestTableKinds : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ZvTablePool::install(nullptr, nullptr); }

    void recordsComeFromTheEnginePool_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("pool");
        QTest::newRow("2") << "2" << "tzvExamBatch" << int(TZVUploadContent::BatchPool);
        QTest::newRow("100") << "100" << "tzvRUDMaterial" << int(TZVUploadContent::MaterialPool);
        QTest::newRow("101") << "101" << "tzvRUDRuleItem" << int(TZVUploadContent::RuleItemPool);
        QTest::newRow("102") << "102" << "tzvAssessmentItem" << int(TZVUploadContent::AssessmentPool);
        QTest::newRow("0") << "0" << "tzvStudent" << int(TZVUploadContent::StudentPool);
        QTest::newRow("not a number") << "x" << "tzvStudent" << int(TZVUploadContent::StudentPool);
    }

    void recordsComeFromTheEnginePool()
    {
        QFETCH(QString, kind);
        QFETCH(QString, className);
        QFETCH(int, pool);
        TZVUploadContent pools;
        zvRegisterTableKinds(&pools);
        pools.initobjpool(2);
        const auto objPool = TZVUploadContent::ObjPool(pool);
        QCOMPARE(pools.objCount(objPool), 2);
        QCOMPARE(QString::fromLatin1(pools.GetObj(kind)->metaObject()->className()), className);
        QCOMPARE(pools.objCount(objPool), 1);

        tzvmodelparent *record = ZvTablePool::GetObj(kind);
        QVERIFY(record);
        QCOMPARE(QString::fromLatin1(record->metaObject()->className()), className);
        QCOMPARE(pools.objCount(objPool), 0); // taken from the engine's pool
        ZvTablePool::InsertObj(kind, record);
        QCOMPARE(pools.objCount(objPool), 1);
        QCOMPARE(pools.GetObj(kind), static_cast<QObject *>(record));
        delete record;
    }

    void givenBackRecordForgetsItsLastUser()
    {
        TZVUploadContent pools;
        zvRegisterTableKinds(&pools);
        tzvmodelparent *record = ZvTablePool::GetObj(QStringLiteral("0"));
        QByteArray request("POST / HTTP/1.1\r\n\r\n");
        record->databasename = QStringLiteral("zvproxydata/db/S1.db");
        record->requestdata = &request;
        record->pagekind = QStringLiteral("7");
        record->currentmap.insert(QStringLiteral("guid"), QStringLiteral("S1"));
        record->resultlist.insert(1, record->currentmap);
        record->keymap.insert(QStringLiteral("S1"), record->currentmap);
        ZvTablePool::InsertObj(QStringLiteral("0"), record);

        tzvmodelparent *again = ZvTablePool::GetObj(QStringLiteral("0"));
        QCOMPARE(again, record);
        QVERIFY(again->databasename.isEmpty());
        QVERIFY(!again->requestdata);
        QVERIFY(again->pagekind.isEmpty());
        QVERIFY(again->currentmap.isEmpty());
        QVERIFY(again->resultlist.isEmpty());
        QVERIFY(again->keymap.isEmpty());
        delete again;
    }
};

ZV_TEST(TestTableKinds)
#include "tst_zvtablekinds.moc"
