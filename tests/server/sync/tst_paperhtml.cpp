// The answered paper and the operation block: golden texts on a room whose
// question store is loaded from tests/data/papers/answered.sql, the answer
// database left as it was, the failures, and the page in a QtWebKit view
// whose every onclick reaches the page functions with the values it names.
#include "tzvassessmentitem.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvpaperfixture.h"
#include "zvtest.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest/QtTest>

namespace {

const char kDb[] = "zvproxydata/db/C0FFEE00-0000-4000-8000-000000000001.db";

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// The candidate's answers and points; W-1 uploaded 2048 bytes, W-2 nothing.
const char kAnswers[] =
    "insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,"
    "Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score) values "
    "('S-1',1,'SB1',2),('S-2',1,'SB2',0),('M-1',2,'MC,MA',4),('J-1',3,'T',2),('W-1',5,'',7.5),('W-2',5,'',6);"
    "insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_size,"
    "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values ('MW1',2048,'W-1')";

QString link(const char *guid)
{
    return utf8("<a href='javascript:void(0)' class='message' onclick=\"resumepostanswer('a_%1')\" id='a_%1'>"
                "网络异常,请重新提交！</a>")
        .arg(QLatin1String(guid));
}

QString rightLine(const char *answer, const char *points)
{
    return utf8("<div class=\"answer\">  <p>正确答案：<span class=\"rightanswer\">%1</span> <span class=\"right\">"
                "回答正确</span>，得分：<em>%2</em>分</p> </div>")
        .arg(QLatin1String(answer), QLatin1String(points));
}

// The answered paper of the fixture, sections by type: 单选题 (2 and 3
// points, so the total alone), 多选题, 判断题, Word操作题.
QString expectedPaper()
{
    QString page = utf8("+OK<div class=\"test-title\">单选题（共5分）</div>");
    page += utf8("<div class=\"test-content\" id='S-1'><p>1、<p>单选一 <img src=\"pic/img1.png\"></p></p>") + link("S-1")
            + utf8("<ul><li><input id=\"SA1\" name=\"singleChoice_S-1\" type=\"radio\"  onclick=\"singleChoice('S-1','SA1')\">"
                   "<label>A、甲</label></li><li><input id=\"SB1\" name=\"singleChoice_S-1\" type=\"radio\" "
                   "checked=\"checked\" onclick=\"singleChoice('S-1','SB1')\"><label>B、乙</label></li></ul>")
            + rightLine("B", "2") + utf8("<div class=\"line\"></div></div>");
    page += utf8("<div class=\"test-content\" id='S-2'><p>2、<p>单选二</p></p>") + link("S-2")
            + utf8("<ul><li><input id=\"SA2\" name=\"singleChoice_S-2\" type=\"radio\"  onclick=\"singleChoice('S-2','SA2')\">"
                   "<label>A、丙</label></li><li><input id=\"SB2\" name=\"singleChoice_S-2\" type=\"radio\" "
                   "checked=\"checked\" onclick=\"singleChoice('S-2','SB2')\"><label>B、丁</label></li></ul>"
                   "<div class=\"answer\">  <p>正确答案：<span class=\"rightanswer\">A</span> <span class=\"error\">"
                   "回答错误</span>，得分：<em>0</em>分</p> </div><div class=\"line\"></div></div>");
    page += utf8("<div class=\"test-title\">多选题（每题4分，共4分）</div>");
    page += utf8("<div class=\"test-content\" id='M-1'><p>1、<p>多选</p></p>") + link("M-1")
            + utf8("<ul><li><input id=\"MA\" type=\"checkbox\" name=\"multiple_M-1\" checked=\"checked\" "
                   "onclick=\"multipleChoice('M-1')\" value='MA'>A、A</li>"
                   "<li><input id=\"MB\" type=\"checkbox\" name=\"multiple_M-1\"  onclick=\"multipleChoice('M-1')\" "
                   "value='MB'>B、B</li>"
                   "<li><input id=\"MC\" type=\"checkbox\" name=\"multiple_M-1\" checked=\"checked\" "
                   "onclick=\"multipleChoice('M-1')\" value='MC'>C、C</li></ul>")
            + rightLine("AC", "4") + utf8("<div class=\"line\"></div></div>");
    page += utf8("<div class=\"test-title\">判断题（每题2分，共2分）</div>");
    page += utf8("<div class=\"test-content\" id='J-1'><p>1、<p>判断</p></p>") + link("J-1")
            + utf8("<ul><li><input id=\"J-1_1\" type=\"radio\" name='singleChoice_J-1' checked=\"checked\" "
                   "onclick=\"singleChoice('J-1','T')\"><label>正确</label></li><li><input id=\"J-1\" type=\"radio\" "
                   "name='singleChoice_J-1' onclick=\"singleChoice('J-1','F')\"><label>错误</label></li></ul>")
            + rightLine("T", "2") + utf8("<div class=\"line\"></div></div>");
    page += utf8("<div class=\"test-title\">Word操作题（每题10分，共20分）</div>");
    page += utf8("<div class=\"test-content\" id='W-1'><div id='Control_W-1'><p>Word 一</p></div>"
                 "<div id=\"Controlsize_W-1\" class=\"fb\">已上传2048字节</div><div class=\"answer cf\"> <p>得分：<em>7.5</em>分 "
                 "<a href=\"javascript:void(0)\" onclick=\"getFilexml('W-1')\" class=\"lookup-analysis\">查看解析</a></p>"
                 "<div class=\"showhide-analysis\" id='xml_W-1' style=\"display:none\"></div></div>"
                 "<div id='xml_W-1' style=\"display:none\"></div><div class=\"line\"></div></div>");
    page += utf8("<div class=\"test-content\" id='W-2'><div id='Control_W-2'><p>Word 二</p></div>"
                 "<div id=\"Controlsize_W-2\" class=\"fb\"></div><div class=\"answer cf\"> <p>得分：<em>6.0</em>分 "
                 "<a href=\"javascript:void(0)\" onclick=\"getFilexml('W-2')\" class=\"lookup-analysis\">查看解析</a></p>"
                 "<div class=\"showhide-analysis\" id='xml_W-2' style=\"display:none\"></div></div>"
                 "<div id='xml_W-2' style=\"display:none\"></div><div class=\"line\"></div></div>");
    return page;
}

// A room with the fixture paper in the question store (no paper pool: the
// store is loaded as on a standby server) and the candidate C1 (guid 1 of the fixture).
class AnsweredRoom
{
public:
    bool init()
    {
        if (!room.init() || !ZvPaperFixture::exec(fixture()))
            return false;
        room.candidate("C1", ZvPaperFixture::guid(1));
        return load() && ZvPaperFixture::makeDb(QLatin1String(kDb))
               && ZvPaperFixture::exec(QLatin1String(kAnswers), QLatin1String(kDb));
    }

    bool load()
    {
        const bool standby = isbackserver.exchange(true);
        const bool loaded = syndata.LoadQuestionToMap();
        isbackserver = standby;
        return loaded;
    }

    static QString fixture()
    {
        QFile file(ZvTest::dataPath(QStringLiteral("papers/answered.sql")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    ZvPaperFixture room;
    tzvsyndata syndata;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records what the page's scripts report (errors among them).
class RecordingPage : public QWebPage
{
public:
    QStringList messages;

protected:
    void javaScriptConsoleMessage(const QString &message, int line, const QString &source) override
    {
        messages << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
    }
};

// Stand-ins of the exam page's functions: each call is recorded.
const char kPageScript[] =
    "var calls = [];"
    "function record(name, args) { calls.push([name].concat(Array.prototype.slice.call(args))); }"
    "function singleChoice() { record('singleChoice', arguments); }"
    "function multipleChoice() { record('multipleChoice', arguments); }"
    "function Setspanvalue() { record('Setspanvalue', arguments); }"
    "function dlganswerNew() { record('dlganswerNew', arguments); }"
    "function getFilexml() { record('getFilexml', arguments); }"
    "function resumepostanswer() { record('resumepostanswer', arguments); }";

// Loads body into a page, runs every onclick handler in document order and
// answers the recorded calls as JSON.
QJsonArray clickEverything(RecordingPage &page, const QString &body)
{
    QSignalSpy loaded(&page, &QWebPage::loadFinished);
    page.mainFrame()->setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script>")
                              + QLatin1String(kPageScript) + QStringLiteral("</script></head><body>") + body
                              + QStringLiteral("</body></html>"));
    if (loaded.isEmpty())
        loaded.wait(30000);
    const QVariant result = page.mainFrame()->evaluateJavaScript(QStringLiteral(
        "var all = document.querySelectorAll('[onclick]');"
        "for (var i = 0; i < all.length; ++i) all[i].onclick();"
        "JSON.stringify(calls);"));
    return QJsonDocument::fromJson(result.toString().toUtf8()).array();
}

QJsonArray call(const QStringList &parts)
{
    return QJsonArray::fromStringList(parts);
}

} // namespace

class TestPaperHtml : public QObject
{
    Q_OBJECT

private slots:
    void testAnsweredPaperWithMixedSections()
    {
        AnsweredRoom room;
        QVERIFY(room.init());
        const QByteArray before = fileBytes(appdir + kDb);
        QCOMPARE(room.syndata.showstupaper("C1"), expectedPaper());
        // Read only: the stored answers stay what the candidate gave.
        QCOMPARE(fileBytes(appdir + kDb), before);
        QCOMPARE(room.syndata.showstupaper("C1"), expectedPaper());
    }

    void testAnswerHoldingTheListSeparatorShiftsNothing()
    {
        AnsweredRoom room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::exec("update Zizezizidi_AssessmentItem set Zizezizidi_AssessmentItem_answer='SB1||T,F' "
                                     "where Zizezizidi_AssessmentItem_guid='S-1'",
                                     QLatin1String(kDb)));
        const QString page = room.syndata.showstupaper("C1");
        QVERIFY(page.contains(utf8("checked=\"checked\" onclick=\"singleChoice('S-2','SB2')\"")));
        QVERIFY(page.contains(utf8("<input id=\"J-1_1\" type=\"radio\" name='singleChoice_J-1' checked=\"checked\"")));
        QVERIFY(page.contains(utf8("已上传2048字节")));
    }

    void testFailures_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("change"); // statements on the answer database, "-" removes it
        QTest::addColumn<QString>("reply");
        QTest::newRow("unknown candidate") << "C9" << "" << utf8("ERR没有学生");
        QTest::newRow("code in other letter case") << "c1" << "" << utf8("ERR没有学生");
        QTest::newRow("no answer database") << "C1" << "-" << utf8("ERR学生试卷待上传");
        QTest::newRow("question of another paper")
            << "C1"
            << "insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType) "
               "values ('X-9',1)"
            << utf8("ERR没找到X-9");
        QTest::newRow("no questions") << "C1" << "delete from Zizezizidi_AssessmentItem" << utf8("ERR没找到");
    }

    void testFailures()
    {
        QFETCH(QString, code);
        QFETCH(QString, change);
        QFETCH(QString, reply);
        AnsweredRoom room;
        QVERIFY(room.init());
        if (change == QLatin1String("-"))
            QVERIFY(QFile::remove(appdir + kDb));
        else if (!change.isEmpty())
            QVERIFY(ZvPaperFixture::exec(change, QLatin1String(kDb)));
        QCOMPARE(room.syndata.showstupaper(code), reply);
    }

    void testChoiceQuestionWithoutOptions()
    {
        AnsweredRoom room;
        QVERIFY(room.init());
        QVERIFY(ZvPaperFixture::exec("delete from Zizezizidi_Option where FK_Zizezizidi_AssessmentItem_Option_Guid='S-2'"));
        QVERIFY(room.load());
        QCOMPARE(room.syndata.showstupaper("C1"), utf8("ERRopt") + "S-2" + utf8("无法找到"));
    }

    void testQuestionListsByName()
    {
        AnsweredRoom room;
        QVERIFY(room.init());
        tzvAssessmentItem item;
        item.liststr1 = "J-1,W-2";
        item.liststr2 = "F||";
        QMap<QString, float> scores;
        QString page;
        QVERIFY(QMetaObject::invokeMethod(&room.syndata, "madequestionhtml", Q_RETURN_ARG(QString, page),
                                          Q_ARG(tzvAssessmentItem *, &item), Q_ARG(QString, "G-1"), Q_ARG(int, 1),
                                          QGenericArgument("QMap<QString,float>", &scores)));
        QCOMPARE(page,
                 utf8("+OK<div class=\"test-title\">判断题（每题2分，共2分）</div><div class=\"test-content\" id='J-1'>"
                      "<p>1、<p>判断</p></p>")
                     + link("J-1")
                     + utf8("<ul><li><input id=\"J-1\" type=\"radio\" name='singleChoice_J-1' onclick=\"singleChoice('J-1','T')\">"
                            "<label>正确</label></li><li><input id=\"J-1_1\" type=\"radio\" name='singleChoice_J-1' "
                            "checked=\"checked\" onclick=\"singleChoice('J-1','F')\"><label>错误</label></li></ul>"
                            "<div class=\"line\"></div></div><div class=\"test-title\">Word操作题（每题10分，共10分）</div>"
                            "<div class=\"test-content\" id='W-2'><div id='Control_W-2'><p>Word 二</p></div>"
                            "<div id=\"Controlsize_W-2\" class=\"fb\"></div><div class=\"button-box\">"
                            "<button class=\"start-answerbtn\" onclick=\"Setspanvalue('W-2','RUDWord','w2.doc')\">开始答题"
                            "<span></span></button><button class=\"again-answerbtn\" onclick=\"dlganswerNew('W-2')\">"
                            "重新作答<span></span></button></div><div class=\"line\"></div></div>"));
    }

    void testOperationBlock_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("points");
        QTest::addColumn<QString>("block");
        const QString head = utf8("<div id='Control_W-1'><p>Word 一</p></div>");
        const QString empty = utf8("<div id=\"Controlsize_W-1\" class=\"fb\"></div>");
        const QString buttons = utf8(
            "<div class=\"button-box\"><button class=\"start-answerbtn\" "
            "onclick=\"Setspanvalue('W-1','RUDWord','c:\\\\doc\\\\it\\&#39;s \\&quot;a\\&quot;.doc')\">开始答题<span></span>"
            "</button><button class=\"again-answerbtn\" onclick=\"dlganswerNew('W-1')\">重新作答<span></span></button></div>");
        const QString review = utf8(
            "<div class=\"answer cf\"> <p>得分：<em>%1</em>分 <a href=\"javascript:void(0)\" onclick=\"getFilexml('W-1')\" "
            "class=\"lookup-analysis\">查看解析</a></p><div class=\"showhide-analysis\" id='xml_W-1' "
            "style=\"display:none\"></div></div><div id='xml_W-1' style=\"display:none\"></div>");
        QTest::newRow("answering view, a name with backslashes and quotes")
            << "2048" << 1 << 0.0f << head + utf8("<div id=\"Controlsize_W-1\" class=\"fb\">已上传2048字节</div>") + buttons;
        QTest::newRow("review 7.5") << "12" << 2 << 7.5f
                                    << head + utf8("<div id=\"Controlsize_W-1\" class=\"fb\">已上传12字节</div>") + review.arg("7.5");
        QTest::newRow("review 6 shows 6.0, a blank size") << " " << 2 << 6.0f << head + empty + review.arg("6.0");
        QTest::newRow("zero bytes") << "0" << 2 << 0.0f << head + empty + review.arg("0.0");
        QTest::newRow("negative") << "-5" << 2 << 0.0f << head + empty + review.arg("0.0");
        QTest::newRow("no number") << "12<b>" << 3 << 0.0f << head + empty;
    }

    void testOperationBlock()
    {
        QFETCH(QString, answer);
        QFETCH(int, mode);
        QFETCH(float, points);
        QFETCH(QString, block);
        AnsweredRoom room;
        QVERIFY(room.init());
        tzvAssessmentItem item;
        item.currentmap = ZvQuestionStore::current()->AssessmentguidItemmap.value("W-1");
        item.maptoobj();
        QCOMPARE(room.syndata.Controlthtml(&item, answer, mode, points), block);
    }

    void testPageRendersAndEveryClickReachesItsFunction()
    {
        AnsweredRoom room;
        QVERIFY(room.init());
        const QString review = room.syndata.showstupaper("C1");
        QVERIFY(review.startsWith("+OK"));
        tzvAssessmentItem item;
        item.liststr1 = "S-1,W-1";
        item.liststr2 = "SA1||";
        const QString answering = room.syndata.madequestionhtml(&item, QString(), 1, {});
        QVERIFY(answering.startsWith("+OK"));

        RecordingPage page;
        const QJsonArray calls = clickEverything(page, review.mid(3) + answering.mid(3));
        QCOMPARE(page.messages, QStringList());
        const QJsonArray expected = {
            call({"resumepostanswer", "a_S-1"}),
            call({"singleChoice", "S-1", "SA1"}),
            call({"singleChoice", "S-1", "SB1"}),
            call({"resumepostanswer", "a_S-2"}),
            call({"singleChoice", "S-2", "SA2"}),
            call({"singleChoice", "S-2", "SB2"}),
            call({"resumepostanswer", "a_M-1"}),
            call({"multipleChoice", "M-1"}),
            call({"multipleChoice", "M-1"}),
            call({"multipleChoice", "M-1"}),
            call({"resumepostanswer", "a_J-1"}),
            call({"singleChoice", "J-1", "T"}),
            call({"singleChoice", "J-1", "F"}),
            call({"getFilexml", "W-1"}),
            call({"getFilexml", "W-2"}),
            call({"resumepostanswer", "a_S-1"}),
            call({"singleChoice", "S-1", "SA1"}),
            call({"singleChoice", "S-1", "SB1"}),
            call({"Setspanvalue", "W-1", "RUDWord", utf8("c:\\doc\\it's \"a\".doc")}),
            call({"dlganswerNew", "W-1"}),
        };
        QCOMPARE(calls, expected);
        // The page shows the checked choices as the candidate made them.
        const QString checked = "var boxes = document.getElementsByName('multiple_M-1'), on = '';"
                                "for (var i = 0; i < boxes.length; ++i) if (boxes[i].checked) on += boxes[i].value; on";
        QCOMPARE(page.mainFrame()->evaluateJavaScript(checked).toString(), QStringLiteral("MAMC"));
    }
};

ZV_TEST(TestPaperHtml)
#include "tst_paperhtml.moc"
