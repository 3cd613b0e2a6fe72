// The score table of an operation question: the room's rule items against
// the evaluated values of a candidate's answer database.
#include "tzvsyndata.h"
#include "zvpaperfixture.h"
#include "zvtest.h"

#include <QtTest/QtTest>

namespace {

const QString kHeader = QStringLiteral(
    "<p>得分详细情况如下:</p><table class=\"table\"> <thead> <tr><td width=\"20%\">知识分类</td><td>知识点</td> "
    "<td width=\"35%\">参数</td> <td >正确/错误</td><td>得分</td> </tr> </thead><tbody>");
const QString kEnd = QStringLiteral("</tbody></table>");

QString row(const QString &section, const QString &item, const QString &args, bool met, const QString &points)
{
    return QStringLiteral("<tr><td>") + section + QStringLiteral("</td><td>") + item + QStringLiteral("</td><td>") + args
           + QStringLiteral("</td>")
           + (met ? QStringLiteral("<td class=\"colorgreen\">正确</td><td >") + points + QStringLiteral("分</td></tr>")
                  : QStringLiteral("<td class=\"colorred\">错误</td><td >0.0分</td></tr>"));
}

const char kDb[] = "zvproxydata/db/G1.db";

} // namespace

class TestScoreDetail : public QObject
{
    Q_OBJECT

    // The candidate's answer database with the rule items of the statements.
    bool answers(const QString &sql)
    {
        return ZvPaperFixture::makeDb(QLatin1String(kDb)) && ZvPaperFixture::exec(sql, QLatin1String(kDb));
    }

private slots:
    void testTable_data()
    {
        QTest::addColumn<QString>("candidate"); // statements on the answer database
        QTest::addColumn<QString>("rows");
        const QString insert = QStringLiteral(
            "insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_weight,"
            "Zizezizidi_RUDRuleItem_argv,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) values ");
        const QString r1 = row("字体", "标题字体", "黑体", true, "2.50");
        const QString r2 = row("段落", "&lt;b&gt;行距&lt;/b&gt;", "1.5 &amp; 2", true, "2.50");
        const QString r3met = row("页面", "纸张", "A4", true, "5.00");
        const QString r3 = row("页面", "纸张", "A4", false, QString());
        QTest::newRow("weights 1, 1, 2 of a score of 10; blanks around argv do not count")
            << insert + "('R1',1,'1','Q5'),('R2',1,'yes ','Q5'),('R3',2,'ABC','Q5')" << r1 + r2 + r3met;
        QTest::newRow("letter case counts") << insert + "('R1',1,'1','Q5'),('R2',1,' yes','Q5'),('R3',2,'abc','Q5')"
                                            << r1 + r2 + r3;
        QTest::newRow("the candidate's weight is the share")
            << insert + "('R1',2,'1','Q5'),('R2',0,'yes','Q5'),('R3',2,'x','Q5')"
            << row("字体", "标题字体", "黑体", true, "5.00") + row("段落", "&lt;b&gt;行距&lt;/b&gt;", "1.5 &amp; 2", true, "0.00") + r3;
        QTest::newRow("rules missing in the answer database are not met")
            << QString() << row("字体", "标题字体", "黑体", false, QString()) + row("段落", "&lt;b&gt;行距&lt;/b&gt;", "1.5 &amp; 2", false, QString()) + r3;
        QTest::newRow("a guid stored in lower case is not paired")
            << insert + "('r1',1,'1','Q5'),('R2',1,'yes','Q5'),('R3',2,'ABC','Q5')"
            << row("字体", "标题字体", "黑体", false, QString()) + r2 + r3met;
    }

    void testTable()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, rows);
        ZvPaperFixture room;
        QVERIFY(room.init());
        QVERIFY(answers(candidate.isEmpty() ? QStringLiteral("select 1") : candidate));
        tzvsyndata syndata;
        QCOMPARE(syndata.getFilexml(QStringLiteral("Q5"), QLatin1String(kDb)), QStringLiteral("+OK") + kHeader + rows + kEnd);
    }

    void testBlankRoomValueIsMetWithoutARow()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("update Zizezizidi_RUDRuleItem set Zizezizidi_RUDRuleItem_argv='  ' "
                                                    "where Zizezizidi_RUDRuleItem_guid='R7'")));
        tzvsyndata syndata;
        // No answer database at all: every rule is judged against an empty value.
        QCOMPARE(syndata.getFilexml(QStringLiteral("Q7"), QLatin1String(kDb)),
                 QStringLiteral("+OK") + kHeader + row("公式", "求和", "B2:B9", true, "0.00") + kEnd);
    }

    void testWeightSumZeroShowsZeroPoints()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::exec(QStringLiteral("update Zizezizidi_RUDRuleItem set Zizezizidi_RUDRuleItem_weight=0")));
        QVERIFY(answers(QStringLiteral("insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,"
                                       "Zizezizidi_RUDRuleItem_weight,Zizezizidi_RUDRuleItem_argv,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) "
                                       "values ('R7',3,'1','Q7')")));
        tzvsyndata syndata;
        QCOMPARE(syndata.getFilexml(QStringLiteral("Q7"), QLatin1String(kDb)),
                 QStringLiteral("+OK") + kHeader + row("公式", "求和", "B2:B9", true, "0.00") + kEnd);
    }

    void testQuestionWithoutRules_data()
    {
        QTest::addColumn<QString>("question");
        QTest::newRow("question without rules") << "Q25";
        QTest::newRow("unknown question") << "NOPE";
        QTest::newRow("quotes in the guid") << "Q5' or '1'='1";
    }

    void testQuestionWithoutRules()
    {
        QFETCH(QString, question);
        ZvPaperFixture room;
        QVERIFY(room.init());
        tzvsyndata syndata;
        QCOMPARE(syndata.getFilexml(question, QLatin1String(kDb)), QStringLiteral("+OK") + kHeader + kEnd);
    }

    void testUnreadableRoomDatabaseIsBusy()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        QVERIFY(QFile::remove(appdir + QStringLiteral("proxy.db")));
        tzvsyndata syndata;
        QCOMPARE(syndata.getFilexml(QStringLiteral("Q5"), QLatin1String(kDb)), QStringLiteral("ERR服务器忙请稍后重试。"));
    }
};

ZV_TEST(TestScoreDetail)
#include "tst_scoredetail.moc"
