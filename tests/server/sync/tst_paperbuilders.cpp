// The builders of answer databases outside the login: the random row
// numbers, the one-question database drawn from the question store and the
// A/B papers of a batch (tests/data/papers/variants.sql), their refusals,
// the files they leave (none on failure) and what the login then makes of
// their databases.
#include "tzvexamroomstudent.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvpaperfixture.h"
#include "zvtest.h"

#include <QDir>
#include <QSet>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

QString variantsSql()
{
    QFile file(ZvTest::dataPath(QStringLiteral("papers/variants.sql")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList answerFiles()
{
    return QDir(appdir + QStringLiteral("zvproxydata/db")).entryList(QDir::Files, QDir::Name);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A room holding the variants paper; batch B1 is the current batch.
class BuilderRoom
{
public:
    bool init(const QString &change = QString())
    {
        return room.init() && ZvPaperFixture::exec(variantsSql() + (change.isEmpty() ? QString() : ";" + change))
               && room.summary(syndata);
    }

    // The question store as on a standby server: no paper pool starts.
    bool load()
    {
        const bool standby = isbackserver.exchange(true);
        const bool loaded = syndata.LoadQuestionToMap();
        isbackserver = standby;
        return loaded;
    }

    ZvPaperFixture room;
    tzvsyndata syndata;
};

// Guid n of the builders' candidates (tests/data/papers/variants.sql and
// the one-question databases), in lower case; stem(n) names its answer
// database.
QString guid(int n)
{
    return QStringLiteral("5e0b6a52-0000-4000-8000-%1").arg(n, 12, 16, QLatin1Char('0'));
}

QString stem(int n)
{
    return guid(n).toUpper();
}

QString query(const QString &sql, const QString &stem)
{
    return ZvPaperFixture::query(sql, QStringLiteral("zvproxydata/db/") + stem + QStringLiteral(".db"));
}

} // namespace

class TestPaperBuilders : public QObject
{
    Q_OBJECT

private slots:
    // ---- random row numbers -------------------------------------------------

    void testRandNUm_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("one") << 1;
        QTest::newRow("nine") << 9;
        QTest::newRow("twelve") << 12;
        QTest::newRow("a hundred and five") << 105;
    }

    void testRandNUm()
    {
        QFETCH(int, n);
        tzvsyndata syndata;
        const QStringList numbers = syndata.RandNUm(n).split(',');
        QCOMPARE(numbers.size(), n + 1);
        for (const QString &number : numbers) {
            const int value = number.toInt();
            QVERIFY2(value >= 1 && value <= n, qPrintable(number));
            QCOMPARE(number, value < 10 ? "0" + QString::number(value) : QString::number(value));
        }
    }

    void testRandNUmBelowOneIsEmpty()
    {
        tzvsyndata syndata;
        QCOMPARE(syndata.RandNUm(0), QString());
        QCOMPARE(syndata.RandNUm(-3), QString());
    }

    void testDrawsReachEveryQuestion()
    {
        tzvsyndata syndata;
        QSet<QString> seen;
        for (int i = 0; i < 200 && seen.size() < 3; ++i) {
            for (const QString &number : syndata.RandNUm(3).split(','))
                seen.insert(number);
        }
        QCOMPARE(seen, (QSet<QString>{"01", "02", "03"}));
    }

    // ---- one-question answer database ---------------------------------------

    void testOneQuestionDatabase()
    {
        BuilderRoom room;
        QVERIFY(room.init("delete from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid<>'VA-1'"));
        QVERIFY(room.load());
        QString msg = "untouched";
        bool made = false;
        QVERIFY(QMetaObject::invokeMethod(&room.syndata, "MadeEmptyStudb", Q_RETURN_ARG(bool, made),
                                          Q_ARG(QString, guid(0x100)), Q_ARG(QString &, msg)));
        QVERIFY(made);
        QCOMPARE(msg, QStringLiteral("+OK"));
        QCOMPARE(answerFiles(), QStringList{stem(0x100) + ".db"});
        QCOMPARE(query("select Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,"
                       "Zizezizidi_AssessmentItem_content,Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score "
                       "from Zizezizidi_AssessmentItem",
                       stem(0x100)),
                 QStringLiteral("VA-1,5,,,10"));
        QCOMPARE(query("select Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_args,Zizezizidi_RUDRuleItem_argv,"
                       "Zizezizidi_RUDRuleItem_weight from Zizezizidi_RUDRuleItem order by Zizezizidi_RUDRuleItem_guid",
                       stem(0x100)),
                 utf8("RA1,1.5,,2|RA2,黑体,,1"));
        QCOMPARE(query("select Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_size,"
                       "ifnull(Zizezizidi_RUDMaterial_content,'none'),FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid "
                       "from Zizezizidi_RUDMaterial",
                       stem(0x100)),
                 QStringLiteral("MA-1,0,none,VA-1"));

        // An existing database is never replaced.
        const QByteArray before = fileBytes(appdir + "zvproxydata/db/" + stem(0x100) + ".db");
        msg = "untouched";
        QVERIFY(!room.syndata.MadeEmptyStudb(stem(0x100), msg));
        QCOMPARE(msg, QStringLiteral("untouched"));
        QCOMPARE(fileBytes(appdir + "zvproxydata/db/" + stem(0x100) + ".db"), before);
    }

    void testBuildersOnSeveralThreads()
    {
        BuilderRoom room;
        QVERIFY(room.init("delete from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid<>'VA-1'"));
        QVERIFY(room.load());
        constexpr int kThreads = 4;
        constexpr int kEach = 3;
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    QString msg;
                    // Every name twice: one of the two makes it, the other finds it.
                    for (int round = 0; round < 2; ++round) {
                        if (room.syndata.MadeEmptyStudb(guid(0x200 + i * kThreads + (t + round) % kThreads), msg))
                            ++made;
                    }
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(made.load(), kThreads * kEach);
        QCOMPARE(answerFiles().size(), kThreads * kEach);
        for (const QString &file : answerFiles())
            QCOMPARE(query("select count(1) from Zizezizidi_AssessmentItem", file.chopped(3)), QStringLiteral("1"));
    }

    void testOneQuestionRefusals_data()
    {
        QTest::addColumn<QString>("change"); // on proxy.db before the store loads
        QTest::addColumn<QString>("reason"); // of Madehighschoolpaper
        QTest::newRow("no question at all") << "delete from Zizezizidi_AssessmentItem" << utf8("ERR题目为空");
        QTest::newRow("question without rule items")
            << "delete from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid<>'VA-1';"
               "delete from Zizezizidi_RUDRuleItem"
            << "Ruleitem.fstrlistVA-1";
        QTest::newRow("question without answer material")
            << "delete from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid<>'VA-1';"
               "delete from Zizezizidi_RUDMaterial"
            << "Material.fstrlistVA-1";
        QTest::newRow("question of no active paper")
            << "delete from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid<>'OLD-1'"
            << "AssessmentguidItemmap:OLD-1";
    }

    void testOneQuestionRefusals()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        BuilderRoom room;
        QVERIFY(room.init(change));
        room.load();
        const QString target = appdir + "zvproxydata/db/" + stem(0x300) + ".db";
        QVERIFY(ZvPaperFixture::makeDb("zvproxydata/db/target.db"));
        QCOMPARE(room.syndata.Madehighschoolpaper(appdir + "zvproxydata/db/target.db"), reason);
        QVERIFY(QFile::remove(appdir + "zvproxydata/db/target.db"));

        QString msg;
        QVERIFY(!room.syndata.MadeEmptyStudb(guid(0x300), msg));
        QCOMPARE(msg, target + utf8("组卷失败"));
        QCOMPARE(answerFiles(), QStringList()); // no half file
    }

    void testNameThatIsNoGuidIsRefused()
    {
        BuilderRoom room;
        QVERIFY(room.init("delete from Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid<>'VA-1'"));
        QVERIFY(room.load());
        for (const QString name : {"../outside", "a/b", "..", "", "stu"}) {
            QString msg;
            QVERIFY2(!room.syndata.MadeEmptyStudb(name, msg), qPrintable(name));
            QVERIFY(msg.endsWith(utf8("生成失败")));
        }
        QCOMPARE(answerFiles(), QStringList());
        QVERIFY(!QFile::exists(appdir + "zvproxydata/OUTSIDE.db"));
    }

    // ---- A/B papers of a batch ----------------------------------------------

    void testEveryWaitingCandidateGetsAVariant()
    {
        BuilderRoom room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::makeDb("zvproxydata/db.db"));
        QString reply;
        QVERIFY(QMetaObject::invokeMethod(&room.syndata, "Madestupaper", Q_RETURN_ARG(QString, reply)));
        QCOMPARE(reply, QStringLiteral("+OK"));
        // The batch's candidates only, by upper-case guid; the variants are gone.
        QCOMPARE(answerFiles(), (QStringList{stem(0) + ".db", stem(1) + ".db", stem(2) + ".db", stem(9) + ".db",
                                             stem(0xa) + ".db", stem(0xe) + ".db"}));

        const QString items = "select Zizezizidi_AssessmentItem_guid from Zizezizidi_AssessmentItem "
                              "order by Zizezizidi_AssessmentItem_guid";
        const QMap<QString, QString> variantOf = {{stem(0), "A"}, {stem(1), "A"}, {stem(2), "B"},
                                                  {stem(9), "B"}, {stem(0xa), "A"}, {stem(0xe), "A"}};
        const QMap<QString, QString> codeOf = {{stem(0), "C10"}, {stem(1), "C11"}, {stem(2), "C12"},
                                               {stem(9), "C19"}, {stem(0xa), "C1X"}, {stem(0xe), ""}};
        for (auto it = variantOf.cbegin(); it != variantOf.cend(); ++it) {
            const QString expected = it.value() == "A" ? "C-1|C-2|VA-1" : "C-1|C-2|VB-1";
            QCOMPARE(query(items, it.key()), expected);
            QCOMPARE(query("select Examination_Student_guid from Examination_Student", it.key()), codeOf.value(it.key()));
        }

        // What a variant holds, emptied where the candidate must not see it.
        QCOMPARE(query("select Zizezizidi_Assessment_guid from Zizezizidi_Assessment", stem(0)), QStringLiteral("P1"));
        QCOMPARE(query("select Examination_ExamCode_guid from Examination_ExamCode", stem(0)), QStringLiteral("EXAM1"));
        QCOMPARE(query("select Examination_ExamBatch_guid from Examination_ExamBatch", stem(0)), QStringLiteral("B1"));
        QCOMPARE(query("select Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_content,"
                       "Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem order by Zizezizidi_AssessmentItem_guid",
                       stem(0)),
                 QStringLiteral("C-1,,|C-2,,|VA-1,,"));
        QCOMPARE(query("select Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_size,Zizezizidi_RUDMaterial_fileName,"
                       "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid from Zizezizidi_RUDMaterial",
                       stem(2)),
                 QStringLiteral("MB-1,0,,VB-1"));
        QCOMPARE(query("select Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_rudSectionDescription,"
                       "Zizezizidi_RUDRuleItem_rudItemDescription,Zizezizidi_RUDRuleItem_args,Zizezizidi_RUDRuleItem_argv,"
                       "Zizezizidi_RUDRuleItem_extend,Zizezizidi_RUDRuleItem_weight from Zizezizidi_RUDRuleItem "
                       "order by rowid",
                       stem(0)),
                 utf8("RA1,段落,,,,,2|RA2,字体,,,,,1"));
        QCOMPARE(query("select Zizezizidi_Option_guid,Zizezizidi_Option_content from Zizezizidi_Option order by rowid", stem(0)),
                 QStringLiteral("OA,|OB,"));
        const QString ids = query("select Zizezizidi_Option_iD from Zizezizidi_Option", stem(0));
        for (const QString &id : ids.split('|'))
            QVERIFY2(id.toInt() >= 0 && id.toInt() < 100 && !id.isEmpty(), qPrintable(ids));
    }

    void testTheLoginKeepsABuiltPaper()
    {
        BuilderRoom room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::makeDb("zvproxydata/db.db"));
        QCOMPARE(room.syndata.Madestupaper(), QStringLiteral("+OK"));
        const ZvRoomStudent student = ZvWebRoom::room()->student("C12");
        QVERIFY(student);
        const QByteArray built = fileBytes(appdir + student->dbpath);
        QVERIFY(!built.isEmpty());
        QCOMPARE(room.syndata.Createpapertwo(student.data()), QStringLiteral("+OK"));
        QCOMPARE(fileBytes(appdir + student->dbpath), built);
    }

    void testRerunKeepsWhatCandidatesStarted()
    {
        BuilderRoom room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::makeDb("zvproxydata/db.db"));
        QCOMPARE(room.syndata.Madestupaper(), QStringLiteral("+OK"));
        const QString marker = "insert into CMS_Image(CMS_Image_guid) values ('KEPT')";
        for (int n : {0, 1, 2, 9})
            QVERIFY(ZvPaperFixture::exec(marker, QStringLiteral("zvproxydata/db/%1.db").arg(stem(n))));
        // 1 has begun the exam, 2 answered a choice, 9 uploaded a file; 0 waits.
        QVERIFY(ZvPaperFixture::exec("update Examination_Student set Examination_Student_dbstate=1 "
                                     "where Examination_Student_guid='" + guid(1) + "'"));
        QVERIFY(ZvPaperFixture::exec("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer='OA' "
                                     "where Zizezizidi_AssessmentItem_guid='C-1'",
                                     "zvproxydata/db/" + stem(2) + ".db"));
        QVERIFY(ZvPaperFixture::exec("update Zizezizidi_RUDMaterial set Zizezizidi_RUDMaterial_size=10",
                                     "zvproxydata/db/" + stem(9) + ".db"));

        QCOMPARE(room.syndata.Madestupaper(), QStringLiteral("+OK"));
        const QString kept = "select count(1) from CMS_Image";
        QCOMPARE(query(kept, stem(0)), QStringLiteral("0"));
        QCOMPARE(query(kept, stem(1)), QStringLiteral("1"));
        QCOMPARE(query(kept, stem(2)), QStringLiteral("1"));
        QCOMPARE(query(kept, stem(9)), QStringLiteral("1"));
        QCOMPARE(answerFiles(), (QStringList{stem(0) + ".db", stem(1) + ".db", stem(2) + ".db", stem(9) + ".db",
                                             stem(0xa) + ".db", stem(0xe) + ".db"}));
    }

    void testBatchRefusals_data()
    {
        QTest::addColumn<QString>("change"); // on proxy.db
        QTest::addColumn<bool>("withTemplate");
        QTest::addColumn<QString>("reply");
        QTest::newRow("empty store")
            << "delete from Zizezizidi_Assessment;delete from Zizezizidi_AssessmentItem" << true
            << utf8("Madestupaper-Assessment读取数据出错");
        QTest::newRow("no exam code") << "delete from Examination_ExamCode" << true
                                      << utf8("Madestupaper-examcode读取数据出错");
        QTest::newRow("no answer materials") << "delete from Zizezizidi_RUDMaterial" << true
                                             << utf8("Madestupaper-MaterialList读取数据出错");
        QTest::newRow("no B variant")
            << "update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_countOfUsed=1 where "
               "Zizezizidi_AssessmentItem_guid='VB-1'"
            << true << utf8("Madestupaper-bpaper读取数据出错");
        QTest::newRow("variant question without material")
            << "delete from Zizezizidi_RUDMaterial where Zizezizidi_RUDMaterial_guid='MB-1'" << true
            << utf8("Madestupaper-素材找不到");
        QTest::newRow("choice question in a variant has no material")
            << "update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_countOfUsed=2 where "
               "Zizezizidi_AssessmentItem_guid='C-2'"
            << true << utf8("Madestupaper-素材找不到");
        QTest::newRow("no template") << "" << false << utf8("Madestupaper-生成试卷出错");
    }

    void testBatchRefusals()
    {
        QFETCH(QString, change);
        QFETCH(bool, withTemplate);
        QFETCH(QString, reply);
        BuilderRoom room;
        QVERIFY(room.init(change));
        if (withTemplate)
            QVERIFY(ZvPaperFixture::makeDb("zvproxydata/db.db"));
        QCOMPARE(room.syndata.Madestupaper(), reply);
        QCOMPARE(answerFiles(), QStringList()); // no variant, no half file, no candidate's paper
    }

    void testWithoutCurrentBatch()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::exec(variantsSql()));
        tzvsyndata syndata;
        QCOMPARE(syndata.Madestupaper(), utf8("Madestupaper-batch读取数据出错"));
        QCOMPARE(answerFiles(), QStringList());
    }
};

ZV_TEST(TestPaperBuilders)
#include "tst_paperbuilders.moc"
