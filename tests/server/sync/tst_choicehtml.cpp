// The blocks of choice questions and the picture paths of question texts,
// against golden texts, on a question store published by the test.
#include "tzvassessmentitem.h"
#include "tzvoption.h"
#include "tzvsyndata.h"
#include "zvquestionstore.h"
#include "zvtest.h"

#include <QtTest/QtTest>

namespace {

// One single-choice question Q-1 (options OA, OB, OC), one multiple-choice
// question M-1 (MA to MD), one question whose option is stored in lower
// case, and one picture.
void publishStore()
{
    QSharedPointer<ZvQuestionStore> store(new ZvQuestionStore);
    QVariantMap single;
    single.insert("OA", QString::fromUtf8("甲"));
    single.insert("OB", QString::fromUtf8("<b>乙</b> checkradio"));
    single.insert("OC", QString::fromUtf8("丙 <img src=\"APPCODE/AssessmentItemImage/img1\">"));
    store->AssessmentguidOptionmap.insert("Q-1", single);
    QVariantMap multiple;
    for (const char *id : {"MA", "MB", "MC", "MD"})
        multiple.insert(id, QString::fromLatin1(id).right(1));
    store->AssessmentguidOptionmap.insert("M-1", multiple);
    QVariantMap many;
    for (int i = 0; i < 28; ++i)
        many.insert(QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("x"));
    store->AssessmentguidOptionmap.insert("X-1", many);
    QVariantMap hostile;
    hostile.insert("O'1", QStringLiteral("a"));
    store->AssessmentguidOptionmap.insert("Q\"<'1", hostile);
    store->Imagefilemap.insert("IMG1", "IMG1.png");
    store->Imagefilemap.insert("IMG2", "IMG2.jpe");
    ZvQuestionStore::publish(store);
}

const QString kSingleA = QString::fromUtf8(
    "<li><input id=\"OA\" name=\"singleChoice_Q-1\" type=\"radio\"  onclick=\"singleChoice('Q-1','OA')\"><label>A、甲</label></li>");
const QString kSingleB = QString::fromUtf8(
    "<li><input id=\"OB\" name=\"singleChoice_Q-1\" type=\"radio\"  onclick=\"singleChoice('Q-1','OB')\"><label>B、<b>乙</b> checkradio</label></li>");
const QString kSingleBChecked = QString::fromUtf8(
    "<li><input id=\"OB\" name=\"singleChoice_Q-1\" type=\"radio\" checked=\"checked\" onclick=\"singleChoice('Q-1','OB')\"><label>B、<b>乙</b> checkradio</label></li>");
const QString kSingleC = QString::fromUtf8(
    "<li><input id=\"OC\" name=\"singleChoice_Q-1\" type=\"radio\"  onclick=\"singleChoice('Q-1','OC')\"><label>C、丙 <img src=\"pic/img1.png\"></label></li>");

QString multipleLine(const char *id, const char *letter, bool checked)
{
    return QStringLiteral("<li><input id=\"%1\" type=\"checkbox\" name=\"multiple_M-1\" %2 onclick=\"multipleChoice('M-1')\" value='%1'>%3")
               .arg(QLatin1String(id), checked ? QStringLiteral("checked=\"checked\"") : QString(), QLatin1String(letter))
           + QString::fromUtf8("、") + QLatin1String(id).right(1) + QStringLiteral("</li>");
}

QString right(const QString &answer, const QString &points)
{
    return QString::fromUtf8("<div class=\"answer\">  <p>正确答案：<span class=\"rightanswer\">") + answer
           + QString::fromUtf8("</span> <span class=\"right\">回答正确</span>，得分：<em>") + points
           + QString::fromUtf8("</em>分</p> </div>");
}

QString wrong(const QString &answer)
{
    return QString::fromUtf8("<div class=\"answer\">  <p>正确答案：<span class=\"rightanswer\">") + answer
           + QString::fromUtf8("</span> <span class=\"error\">回答错误</span>，得分：<em>0</em>分</p> </div>");
}

} // namespace

class TestChoiceHtml : public QObject
{
    Q_OBJECT

    tzvsyndata syndata;

    static void question(tzvAssessmentItem &item, const QString &guid, const QString &answer, float score)
    {
        item.setguid(guid);
        item.SETanswer(answer);
        item.SETscore(score);
    }

private slots:
    void initTestCase() { publishStore(); }
    void cleanupTestCase() { ZvQuestionStore::publish(QSharedPointer<const ZvQuestionStore>(new ZvQuestionStore)); }

    void testJudgement_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<float>("score");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("block");
        const QString tChecked = QString::fromUtf8(
            "<li><input id=\"J-1_1\" type=\"radio\" name='singleChoice_J-1' checked=\"checked\" onclick=\"singleChoice('J-1','T')\"><label>正确</label></li>");
        const QString t = QString::fromUtf8(
            "<li><input id=\"J-1\" type=\"radio\" name='singleChoice_J-1' onclick=\"singleChoice('J-1','T')\"><label>正确</label></li>");
        const QString fChecked = QString::fromUtf8(
            "<li><input id=\"J-1_1\" type=\"radio\" name='singleChoice_J-1' checked=\"checked\" onclick=\"singleChoice('J-1','F')\"><label>错误</label></li>");
        const QString f = QString::fromUtf8(
            "<li><input id=\"J-1\" type=\"radio\" name='singleChoice_J-1' onclick=\"singleChoice('J-1','F')\"><label>错误</label></li>");
        QTest::newRow("T, answering view") << "T" << "T" << 2.0f << 1 << "<ul>" + tChecked + f + "</ul>";
        QTest::newRow("F against T, review") << "F" << "T" << 2.0f << 2 << "<ul>" + t + fChecked + "</ul>" + wrong("T");
        QTest::newRow("T right, 2.5 points") << "T" << "T" << 2.5f << 2 << "<ul>" + tChecked + f + "</ul>" + right("T", "2.5");
        QTest::newRow("lower-case t checks nothing and is wrong") << "t" << "T" << 3.0f << 2 << "<ul>" + t + f + "</ul>" + wrong("T");
        QTest::newRow("empty against F") << "" << "F" << 3.0f << 2 << "<ul>" + t + f + "</ul>" + wrong("F");
        QTest::newRow("empty against empty is right") << "" << "" << 3.0f << 2 << "<ul>" + t + f + "</ul>" + right("", "3");
        QTest::newRow("1.5 million points") << "F" << "F" << 1500000.0f << 2 << "<ul>" + t + fChecked + "</ul>" + right("F", "1.5e+06");
        QTest::newRow("stored answer escaped") << "" << "<T>" << 1.0f << 2 << "<ul>" + t + f + "</ul>" + wrong("&lt;T&gt;");
    }

    void testJudgement()
    {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        QFETCH(float, score);
        QFETCH(int, mode);
        QFETCH(QString, block);
        tzvAssessmentItem item;
        question(item, "j-1", stored, score);
        QCOMPARE(syndata.judgmenthtml(&item, mode, answer), block);
    }

    void testSingleChoice_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("block");
        QTest::newRow("chosen and right") << "Q-1" << "OA,OB,OC" << "ob" << 2 << "OB"
                                          << "<ul>" + kSingleA + kSingleBChecked + kSingleC + "</ul>" + right("B", "2.5");
        QTest::newRow("answering view") << "Q-1" << "OA,OB,OC" << "ob" << 1 << "OB"
                                        << "<ul>" + kSingleA + kSingleBChecked + kSingleC + "</ul>";
        QTest::newRow("wrong choice") << "Q-1" << "OA,OB,OC" << "oc" << 2 << "OB"
                                      << "<ul>" + kSingleA + kSingleBChecked + kSingleC + "</ul>" + wrong("C");
        QTest::newRow("answer in other case: unchecked, yet right")
            << "Q-1" << "OA,OB,OC" << "ob" << 2 << "ob" << "<ul>" + kSingleA + kSingleB + kSingleC + "</ul>" + right("B", "2.5");
        QTest::newRow("right answer among no ids shows A")
            << "Q-1" << "OA,OB,OC" << "zz" << 2 << "" << "<ul>" + kSingleA + kSingleB + kSingleC + "</ul>" + wrong("A");
        QTest::newRow("missing id ends the list without answer line")
            << "Q-1" << "OA,OZ,OC" << "oa" << 2 << "" << "<ul>" + kSingleA + "</ul>";
        QTest::newRow("trailing comma ends the list") << "Q-1" << "OA,OB," << "oa" << 2 << ""
                                                      << "<ul>" + kSingleA + kSingleB + "</ul>";
        QTest::newRow("empty list") << "Q-1" << "" << "oa" << 2 << "OA" << "<ul></ul>";
        QTest::newRow("question not in the store") << "q-unknown" << "OA" << "oa" << 2 << "OA"
                                                                         << "<ul></ul>";
    }

    void testSingleChoice()
    {
        QFETCH(QString, guid);
        QFETCH(QString, ids);
        QFETCH(QString, stored);
        QFETCH(int, mode);
        QFETCH(QString, answer);
        QFETCH(QString, block);
        tzvAssessmentItem item;
        question(item, guid, stored, 2.5f);
        tzvOption options;
        options.liststr1 = ids;
        QCOMPARE(syndata.singleChoicehtml(&options, &item, mode, answer), block);
    }

    void testMultipleChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("block");
        const QString list = "MA,MB,MC,MD";
        QTest::newRow("chosen in another order")
            << "mc,ma" << "MA,MC"
            << "<ul>" + multipleLine("MA", "A", true) + multipleLine("MB", "B", false) + multipleLine("MC", "C", true)
                   + multipleLine("MD", "D", false) + "</ul>" + right("AC", "3");
        QTest::newRow("a blank after the comma is wrong")
            << "ma,mc" << "MA, MC"
            << "<ul>" + multipleLine("MA", "A", true) + multipleLine("MB", "B", false) + multipleLine("MC", "C", true)
                   + multipleLine("MD", "D", false) + "</ul>" + wrong("AC");
        QTest::newRow("no right letters")
            << "zz" << ""
            << "<ul>" + multipleLine("MA", "A", false) + multipleLine("MB", "B", false) + multipleLine("MC", "C", false)
                   + multipleLine("MD", "D", false) + "</ul>" + wrong("");
        QTest::newRow("empty against empty is right")
            << "" << ""
            << "<ul>" + multipleLine("MA", "A", false) + multipleLine("MB", "B", false) + multipleLine("MC", "C", false)
                   + multipleLine("MD", "D", false) + "</ul>" + right("", "3");
    }

    void testMultipleChoice()
    {
        QFETCH(QString, stored);
        QFETCH(QString, answer);
        QFETCH(QString, block);
        tzvAssessmentItem item;
        question(item, "M-1", stored, 3.0f);
        tzvOption options;
        options.liststr1 = "MA,MB,MC,MD";
        QCOMPARE(syndata.multipleChoicehtml(&options, &item, 2, answer), block);
        QCOMPARE(syndata.multipleChoicehtml(&options, &item, 1, answer), block.left(block.indexOf("</ul>") + 5));
    }

    void testLettersGoOnAfterZ()
    {
        tzvAssessmentItem item;
        question(item, "X-1", "x27", 1.0f);
        tzvOption options;
        QStringList ids;
        for (int i = 0; i < 28; ++i)
            ids << QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0'));
        options.liststr1 = ids.join(',');
        const QString block = syndata.singleChoicehtml(&options, &item, 2, "X27");
        QVERIFY(block.contains(QString::fromUtf8("<label>Z、x</label>")));
        QVERIFY(block.contains(QString::fromUtf8("<label>[、x</label>")));
        QVERIFY(block.endsWith(right("\\", "1")));
    }

    void testValuesAreEscapedForTheirPlace()
    {
        tzvAssessmentItem item;
        question(item, "Q\"<'1", "", 1.0f);
        tzvOption options;
        options.liststr1 = "O'1";
        QCOMPARE(syndata.singleChoicehtml(&options, &item, 1, "O'1"),
                 QString::fromUtf8("<ul><li><input id=\"O&#39;1\" name=\"singleChoice_Q&quot;&lt;&#39;1\" type=\"radio\" "
                                   "checked=\"checked\" onclick=\"singleChoice('Q\\&quot;&lt;\\&#39;1','O\\&#39;1')\">"
                                   "<label>A、a</label></li></ul>"));
        QCOMPARE(syndata.multipleChoicehtml(&options, &item, 1, "O'1"),
                 QString::fromUtf8("<ul><li><input id=\"O&#39;1\" type=\"checkbox\" name=\"multiple_Q&quot;&lt;&#39;1\" "
                                   "checked=\"checked\" onclick=\"multipleChoice('Q\\&quot;&lt;\\&#39;1')\" "
                                   "value='O&#39;1'>A、a</li></ul>"));
        QVERIFY(syndata.judgmenthtml(&item, 1, "T").startsWith(QString::fromUtf8(
            "<ul><li><input id=\"Q&quot;&lt;&#39;1_1\" type=\"radio\" name='singleChoice_Q&quot;&lt;&#39;1' "
            "checked=\"checked\" onclick=\"singleChoice('Q\\&quot;&lt;\\&#39;1','T')\">")));
    }

    void testReplaceimgsrc_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("no picture: as authored") << "<P>Text ABC</P>" << "<P>Text ABC</P>";
        QTest::newRow("bare guid finds its file")
            << "<p>A <img src=\"appcode/AssessmentItemImage/img1\" Alt=\"X\"></p>"
            << "<p>A <img src=\"pic/img1.png\" Alt=\"X\"></p>";
        QTest::newRow("path in capitals")
            << "<IMG SRC=\"APPCODE/ASSESSMENTITEMIMAGE/Img2\">" << "<IMG SRC=\"pic/img2.jpe\">";
        QTest::newRow("unknown picture gets .jpg")
            << "<img src=\"appcode/AssessmentItemImage/sub/Photo.PNG\">" << "<img src=\"pic/photo.png.jpg\">";
        QTest::newRow("two references")
            << "<img src=\"appcode/AssessmentItemImage/img1\"><img src=\"appcode/AssessmentItemImage/img1\">"
            << "<img src=\"pic/img1.png\"><img src=\"pic/img1.png\">";
        QTest::newRow("a path outside a src attribute stays")
            << "see appcode/AssessmentItemImage/img1 <img src=\"appcode/AssessmentItemImage/img1\">"
            << "see appcode/AssessmentItemImage/img1 <img src=\"pic/img1.png\">";
        QTest::newRow("without a closing quote: as authored")
            << "<img src=\"appcode/AssessmentItemImage/img1 and MORE" << "<img src=\"appcode/AssessmentItemImage/img1 and MORE";
    }

    void testReplaceimgsrc()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(syndata.Replaceimgsrc(in), out);
    }

    void testWritersAreInvokableByName()
    {
        tzvAssessmentItem item;
        question(item, "j-1", "T", 2.0f);
        QString block;
        QVERIFY(QMetaObject::invokeMethod(&syndata, "judgmenthtml", Q_RETURN_ARG(QString, block),
                                          Q_ARG(tzvAssessmentItem *, &item), Q_ARG(int, 1), Q_ARG(QString, "T")));
        QCOMPARE(block, syndata.judgmenthtml(&item, 1, "T"));
        QVERIFY(QMetaObject::invokeMethod(&syndata, "Replaceimgsrc", Q_RETURN_ARG(QString, block),
                                          Q_ARG(QString, "<img src=\"appcode/AssessmentItemImage/img1\">")));
        QCOMPARE(block, QStringLiteral("<img src=\"pic/img1.png\">"));
    }
};

ZV_TEST(TestChoiceHtml)
#include "tst_choicehtml.moc"
