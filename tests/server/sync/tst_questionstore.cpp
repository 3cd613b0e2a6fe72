// The question store loaded from a fixture proxy.db: its maps, the maps
// that only grow, the material and rule caches, the pool thread that takes
// stock of the pool folder, the standby case, and readers on other threads
// while loads replace the store.
#include "tzvpaperthread.h"
#include "tzvsyndata.h"
#include "zvpaperfixture.h"
#include "zvtest.h"

#include <QFileInfo>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>

namespace {

QStringList keysOf(const QMap<QString, QVariantMap> &map)
{
    return map.keys();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestQuestionStore : public QObject
{
    Q_OBJECT

private slots:
    void testLoadFillsTheStore()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(3));
        tzvsyndata syndata;
        QVERIFY(syndata.LoadQuestionToMap());
        QCOMPARE(syndata.paperguids(), QStringLiteral("'P1'"));
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();

        const QStringList active = {"Q1", "Q12", "Q1B", "Q2", "Q25", "Q3", "Q5", "Q5A", "Q7", "Q7A"};
        QCOMPARE(keysOf(store->AssessmentguidItemmap), active);
        QCOMPARE(store->AssessmentguidItemmap.value("Q5A").value("FK_Zizezizidi_AssessmentItem_AssessmentItem_Guid").toString(),
                 QStringLiteral("Q5"));
        QCOMPARE(keysOf(store->AssessmentguidOptionmap), active);
        QCOMPARE(store->AssessmentguidOptionmap.value("Q1").keys(), (QStringList{"O1A", "O1B", "O1C", "O1D"}));
        QCOMPARE(store->AssessmentguidOptionmap.value("Q1").value("O1A").toString(), QStringLiteral("甲 \"a\""));
        QVERIFY(store->AssessmentguidOptionmap.value("Q3").isEmpty());
        QCOMPARE(store->AssessmentguidOptionrowmap.keys(), (QStringList{"Q1", "Q2"}));
        QCOMPARE(store->AssessmentguidOptionrowmap.value("Q2").size(), 5);

        QCOMPARE(store->AssessmentguidRulemap.keys(), (QStringList{"Q5", "Q7", "QNONE"}));
        QCOMPARE(store->AssessmentguidRulemap.value("Q5").keys(), (QStringList{"R1", "R2", "R3"}));
        QCOMPARE(keysOf(store->Ruleitemmap), (QStringList{"R1", "R2", "R3", "R7", "RX"}));
        QCOMPARE(store->Ruleweightmap.value("Q5"), 4.0f);
        QCOMPARE(store->Ruleweightmap.value("Q7"), 3.0f);
        QCOMPARE(store->Commitpapermap.size(), 11); // every question, the old paper's too
        QCOMPARE(store->Commitpapermap.value("Q1").value("answer").toString(), QStringLiteral("A"));

        QCOMPARE(store->Imagefilemap.value("IMG1"), QStringLiteral("IMG1.png"));
        QCOMPARE(store->Imagefilemap.value("IMG2"), QStringLiteral("IMG2.jpe"));
        QVERIFY(!store->Imagefilemap.contains("IMG3"));

        QCOMPARE(store->Materialcontentmap.keys(), (QStringList{"Q5", "Q7"}));
        QCOMPARE(store->Materialcontentmap.value("Q5"), QStringLiteral("WORD-DOC"));
        QCOMPARE(store->Rulexmlmap.keys(), (QStringList{"Q5", "Q7"}));
        const QString rules = QString::fromUtf8(QByteArray::fromBase64(store->Rulexmlmap.value("Q5").toLatin1()));
        QVERIFY2(rules.contains(QStringLiteral("<itemDescription>标题字体</itemDescription>")), qPrintable(rules));

        QCOMPARE(store->Questionrecord.size(), 11);
        QCOMPARE(store->Questionrecord.value(1).value("guid").toString(), QStringLiteral("Q1"));
        QCOMPARE(store->Questionrecord.value(1).value("interactionType").toString(), QStringLiteral("1"));
        QCOMPARE(store->Material.size(), 2);
        QCOMPARE(store->Materialkeymap.value("Q7").value("guid").toString(), QStringLiteral("M7"));

        QVERIFY(syndata.paperthread);
        QCOMPARE(syndata.paperthread->papermethod, 3);
        QCOMPARE(syndata.paperthread->examcode, QStringLiteral("EXAM1"));

        QCOMPARE(syndata.questionsql(),
                 QStringLiteral("select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem where "
                                "FK_Zizezizidi_Assessment_AssessmentItem_Guid in ('P1')"));
        QVERIFY(room.summary(syndata)); // a later room summary forgets the query
        QCOMPARE(syndata.questionsql(), QString());
    }

    void testLoginPreCheckCountsTheLoadedQuestions()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        // P1 announces its ten questions; the store holds none yet.
        QVERIFY(ZvPaperFixture::exec(QStringLiteral(
            "update Zizezizidi_Assessment set Zizezizidi_Assessment_description='10' where Zizezizidi_Assessment_guid='P1'")));
        tzvsyndata syndata;
        QCOMPARE(syndata.CheckPaperList(), QStringLiteral("ERR请联系老师加载学生数据,然后再进行登录。"));
        QVERIFY(syndata.LoadQuestionToMap());
        QCOMPARE(syndata.CheckPaperList(), QStringLiteral("+OK"));
    }

    void testWithoutActivePaperNothingChanges()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        tzvsyndata syndata;
        QVERIFY(syndata.LoadQuestionToMap());
        const QSharedPointer<const ZvQuestionStore> before = ZvQuestionStore::current();
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=0")));
        QVERIFY(!syndata.LoadQuestionToMap());
        QCOMPARE(syndata.errormsg(), QStringLiteral("题目为空"));
        QCOMPARE(ZvQuestionStore::current(), before);
    }

    void testOptionAndMaterialMapsOnlyGrow()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        tzvsyndata syndata;
        QVERIFY(syndata.LoadQuestionToMap());
        QVERIFY(ZvPaperFixture::exec(QStringLiteral(
            "update Zizezizidi_Assessment set Zizezizidi_Assessment_dbstate=1-Zizezizidi_Assessment_dbstate")));
        QVERIFY(syndata.LoadQuestionToMap());
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        QCOMPARE(keysOf(store->AssessmentguidItemmap), QStringList{"QOLD"});
        QVERIFY(store->AssessmentguidOptionmap.contains("Q1"));
        QCOMPARE(store->AssessmentguidOptionmap.value("QOLD").keys(), QStringList{"O0A"});
        QCOMPARE(store->AssessmentguidOptionrowmap.keys(), QStringList{"QOLD"});
        QCOMPARE(store->Materialcontentmap.keys(), (QStringList{"Q5", "Q7"}));
    }

    // Every material is loaded; the one without rules fails the load, which
    // still publishes the rest.
    void testMaterialWithoutRulesIsReportedAndTheRestLoaded()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::exec(QStringLiteral(
            "delete from Zizezizidi_RUDMaterial;"
            "insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_content,"
            "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values ('M25','TYPE','Q25'),('M5','WORD','Q5')")));
        tzvsyndata syndata;
        QVERIFY(!syndata.LoadQuestionToMap());
        const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
        QCOMPARE(store->Materialcontentmap.keys(), (QStringList{"Q25", "Q5"}));
        QCOMPARE(store->Rulexmlmap.keys(), QStringList{"Q5"});
        QCOMPARE(keysOf(store->AssessmentguidItemmap).size(), 10); // the later steps ran
    }

    void testPoolThreadTakesStockOfThePoolFolder()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        QVERIFY(room.poolPaper(QStringLiteral("X.bak"), QStringLiteral("X"), false));
        QVERIFY(room.poolPaper(QStringLiteral("y.bak"), QStringLiteral("Y"), false));
        QVERIFY(room.poolPaper(QStringLiteral("FOREIGN.bak"), QStringLiteral("F"), false, QStringLiteral("OTHER")));
        QVERIFY(room.poolPaper(QStringLiteral("HALF.bak"), QStringLiteral("H"), false));
        QVERIFY(writeFile(appdir + "zvproxydata/dbback/HALF.bak-journal", "journal"));
        QVERIFY(room.poolPaper(QStringLiteral("LOUD.BAK"), QStringLiteral("L"), false));
        QVERIFY(ZvPaperFixture::makeDb("zvproxydata/dbback/NOCODE.bak"));
        tzvsyndata syndata;
        QVERIFY(syndata.LoadQuestionToMap());
        // Pool keys are the names on disk; "LOUD.BAK" is not a pool file.
        QTRY_COMPARE_WITH_TIMEOUT(ZvPaperFixture::poolKeys(), (QStringList{"X.bak", "y.bak"}), 20000);
        QCOMPARE(ZvPaperFixture::poolFiles(), (QStringList{"LOUD.BAK", "X.bak", "y.bak"}));
        // A second load keeps the running thread.
        tzvpaperThread *thread = syndata.paperthread;
        QVERIFY(syndata.LoadQuestionToMap());
        QCOMPARE(syndata.paperthread, thread);
        QVERIFY(thread->isRunning());
    }

    void testStandbyStartsNoPool()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        const bool saved = isbackserver;
        isbackserver = true;
        tzvsyndata syndata;
        const bool loaded = syndata.LoadQuestionToMap();
        isbackserver = saved;
        QVERIFY(loaded);
        QVERIFY(!syndata.paperthread);
        QCOMPARE(ZvQuestionStore::current()->AssessmentguidItemmap.size(), 10);
    }

    void testActivePaperWithoutQuestionsStartsNoPool()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("delete from Zizezizidi_AssessmentItem")));
        tzvsyndata syndata;
        QVERIFY(syndata.LoadQuestionToMap());
        QVERIFY(!syndata.paperthread);
    }

    // Readers on other threads see one whole store or the next, never a
    // half-built one.
    void testReadersSeeWholeStoresWhileLoadsRun()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        const bool saved = isbackserver;
        isbackserver = true; // no pool thread in this test
        tzvsyndata syndata;
        QVERIFY(syndata.LoadQuestionToMap());
        std::atomic<bool> done{false};
        std::atomic<int> wrong{0};
        std::atomic<int> reads{0};
        std::thread reader([&] {
            while (!done) {
                const QSharedPointer<const ZvQuestionStore> store = ZvQuestionStore::current();
                if (store->AssessmentguidItemmap.size() != 10 || store->AssessmentguidOptionmap.value("Q1").size() != 4
                    || store->Ruleitemmap.size() != 5 || store->Questionrecord.size() != 11)
                    ++wrong;
                ++reads;
            }
        });
        for (int i = 0; i < 20; ++i)
            QVERIFY(syndata.LoadQuestionToMap());
        done = true;
        reader.join();
        isbackserver = saved;
        QCOMPARE(wrong.load(), 0);
        QVERIFY(reads.load() > 0);
    }
};

ZV_TEST(TestQuestionStore)
#include "tst_questionstore.moc"
