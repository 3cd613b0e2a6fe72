#include "tzvassessmentitem.h"
#include "tzvexamroomstudent.h"
#include "zvmodelfixture.h"
#include "zvtablepool.h"

namespace {
const char kDb[] = "zvproxydata/db/STU7.db";
const char kAnswers[] = "select Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_answer "
                        "from Zizezizidi_AssessmentItem order by Zizezizidi_AssessmentItem_guid";
} // namespace

// Saving a candidate's choice answer (update.ashx, table kind 102).
class TstTzvAssessmentItem : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->makeDb(QString::fromLatin1(kDb)));
        QVERIFY(fixture->load(QStringLiteral("choiceanswers.sql"), QString::fromLatin1(kDb)));
        student.dbpath = QString::fromLatin1(kDb);
    }

    void answerIsStoredDecoded_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("letters") << "Q1" << "A%2CC" << "A,C";
        QTest::newRow("guid in lower case") << "q1" << "B" << "B";
        QTest::newRow("utf-8 bytes") << "Q1" << "%E4%BD%A0%E5%A5%BD" << QString::fromUtf8("你好");
        QTest::newRow("quote encoded") << "Q1" << "it%27s" << "it's";
        QTest::newRow("quote raw") << "Q1" << "a'b''" << "a'b''";
        QTest::newRow("plus stays") << "Q1" << "1+1" << "1+1";
        QTest::newRow("lone percent") << "Q1" << "50%" << "50%";
        QTest::newRow("zero byte ends it") << "Q1" << "a%00b" << "a";
        QTest::newRow("empty") << "Q1" << "" << "";
    }

    void answerIsStoredDecoded()
    {
        QFETCH(QString, guid);
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        // Twice: the second save leaves the one value and answers alike.
        for (int round = 0; round < 2; ++round)
            QCOMPARE(save({{"questionguid", guid}, {"answer", answer}}), QStringLiteral("+OK"));
        QCOMPARE(answers(), QStringLiteral("Q1,") + stored + QStringLiteral("|Q2,keep"));
    }

    void answerWithoutParameterIsStoredEmpty()
    {
        QCOMPARE(save({{"questionguid", "Q2"}}), QStringLiteral("+OK"));
        QCOMPARE(answers(), QStringLiteral("Q1,old|Q2,"));
    }

    void missingQuestionIsRefused_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("absent") << false;
        QTest::newRow("empty") << true;
    }

    void missingQuestionIsRefused()
    {
        QFETCH(bool, present);
        QMap<QString, QString> params{{"answer", "A"}};
        if (present)
            params.insert(QStringLiteral("questionguid"), QString());
        QCOMPARE(save(params), QStringLiteral("ERR参数错误"));
        QCOMPARE(answers(), QStringLiteral("Q1,old|Q2,keep"));
    }

    void guidWithQuotesChangesNoRow()
    {
        QCOMPARE(save({{"questionguid", "Q1' or '1'='1"}, {"answer", "X"}}), QStringLiteral("+OK"));
        QCOMPARE(save({{"questionguid", "Q9"}, {"answer", "X"}}), QStringLiteral("+OK"));
        QCOMPARE(answers(), QStringLiteral("Q1,old|Q2,keep"));
    }

    void missingAnswerDatabaseFails()
    {
        student.dbpath = QStringLiteral("zvproxydata/db/NOBODY.db");
        QCOMPARE(save({{"questionguid", "Q1"}, {"answer", "A"}}), QStringLiteral("ERR数据库执行失败"));
        QVERIFY(!QFile::exists(fixture->path(student.dbpath)));
    }

    void poolKindGivesQuestionRecords()
    {
        tzvmodelparent *record = ZvTablePool::GetObj(QStringLiteral("102"));
        QVERIFY(qobject_cast<tzvAssessmentItem *>(record));
        ZvTablePool::InsertObj(QStringLiteral("102"), record);
    }

    void contentBase64Forms()
    {
        tzvAssessmentItem item;
        item.SETcontent(QString::fromUtf8("题目<b>"));
        const QString encoded = item.Contenttobase64();
        QCOMPARE(encoded, QString::fromLatin1(QString::fromUtf8("题目<b>").toUtf8().toBase64()));
        item.SETcontent(encoded);
        QCOMPARE(item.Getcontentfrombase64(), QString::fromUtf8("题目<b>"));
        item.SETcontent(QString::fromLatin1(QByteArray("ab\0cd", 5).toBase64()));
        QCOMPARE(item.Getcontentfrombase64(), QStringLiteral("ab"));
    }

private:
    QString save(QMap<QString, QString> params)
    {
        tzvAssessmentItem item;
        item.student = &student;
        return item.UpdateTodb(params);
    }

    QString answers() { return fixture->query(QString::fromLatin1(kAnswers), QString::fromLatin1(kDb)); }

    QScopedPointer<ZvModelFixture> fixture;
    tzvexamroomstudent student;
};

ZV_TEST(TstTzvAssessmentItem)
#include "tst_tzvassessmentitem.moc"
