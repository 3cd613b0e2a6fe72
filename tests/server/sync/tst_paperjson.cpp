// The paper document of a candidate's answer database: a JSON text that
// parses, with the settings' paper information, the candidate's
// information (no password) and every question with its options.
#include "tzvsyndata.h"
#include "zvexamstateslot.h"
#include "zvpaperfixture.h"
#include "zvtest.h"
#include "zvwebroom.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QtTest>

namespace {

QJsonObject parsed(const QString &reply)
{
    if (!reply.startsWith(QLatin1String("+OK")))
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.mid(3).toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

QJsonObject questionOf(const QJsonObject &document, const QString &guid)
{
    for (const QJsonValue &value : document.value("data").toObject().value("questionlist").toArray()) {
        if (value.toObject().value("guid").toString() == guid)
            return value.toObject();
    }
    return QJsonObject();
}

} // namespace

class TestPaperJson : public QObject
{
    Q_OBJECT

    // A candidate with a copy of the fixture paper (the pool's form).
    ZvRoomStudent withPaper(ZvPaperFixture &room, int state)
    {
        room.poolPaper(QStringLiteral("A.bak"), QStringLiteral("A"));
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1), state);
        tzvsyndata syndata;
        syndata.Createpapertwo(student.data());
        return student;
    }

private slots:
    void testDocumentOfAPaper()
    {
        ZvPaperFixture room;
        QVERIFY(room.init(2));
        const ZvRoomStudent student = withPaper(room, 1);
        tzvsyndata syndata;
        const QJsonObject document = parsed(syndata.madestuhtml(student.data(), 10));
        QCOMPARE(document.value("result").toString(), QStringLiteral("true"));
        const QJsonObject data = document.value("data").toObject();
        QCOMPARE(data.value("pt").toObject().value("title").toString(), QStringLiteral("期末"));
        QCOMPARE(data.value("paperrulelist").toArray().size(), 3);
        QCOMPARE(data.value("papermodulegrouplist").toArray().size(), 3);

        const QJsonObject user = data.value("userinfo").toObject();
        QCOMPARE(user.value("usercode").toString(), QStringLiteral("s1"));
        QCOMPARE(user.value("name").toString(), QStringLiteral("考生s1"));
        QCOMPARE(user.value("guid").toString(), ZvPaperFixture::guid(1).toUpper());
        QCOMPARE(user.value("examtime").toString(), QStringLiteral("60"));
        QCOMPARE(user.value("leasttime").toString(), QStringLiteral("15"));
        QCOMPARE(user.value("htmltitle").toString(), QStringLiteral("期末考试"));
        QVERIFY(user.value("dbstate").isDouble());
        QCOMPARE(user.value("dbstate").toInt(), 1);
        QCOMPARE(user.value("overridefile").toInt(), 1);
        QCOMPARE(user.value("papermethod").toInt(), 2);
        QCOMPARE(user.value("overridelog").toString(), QStringLiteral("由于你在答题时有非法操作行为，本次作答结果不保存。"));
        QVERIFY(!user.contains("passwd"));
        // The candidate's map keeps what this request put there.
        QCOMPARE(student->infomap.value("papermethod").toInt(), 2);

        const QJsonArray questions = data.value("questionlist").toArray();
        QCOMPARE(questions.size(), 10);
        // Top-level questions first, then each parent's sub-questions.
        QCOMPARE(questions.at(questions.size() - 1).toObject().value("guid").toString(), QStringLiteral("Q7A"));
        QCOMPARE(questions.at(0).toObject().value("interactionType").toString(), QStringLiteral("1"));
    }

    void testQuestionFields_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("options"); // -1: no optionlist key
        QTest::newRow("single choice") << "Q1" << "选择题" << 4;
        QTest::newRow("multiple choice with five options") << "Q2" << "多选题" << 5;
        QTest::newRow("single choice without options") << "Q1B" << "选择题" << 0;
        QTest::newRow("judgement") << "Q3" << "判断题" << -1;
        QTest::newRow("Word") << "Q5" << "RUDWord" << -1;
        QTest::newRow("Excel") << "Q7" << "RUDExcel" << -1;
        QTest::newRow("type without a module") << "Q12" << "题目" << -1;
        QTest::newRow("typing") << "Q25" << "RUDCharacterInput" << -1;
    }

    void testQuestionFields()
    {
        QFETCH(QString, guid);
        QFETCH(QString, module);
        QFETCH(int, options);
        ZvPaperFixture room;
        QVERIFY(room.init());
        const ZvRoomStudent student = withPaper(room, 1);
        tzvsyndata syndata;
        const QJsonObject question = questionOf(parsed(syndata.madestuhtml(student.data(), 10)), guid);
        QCOMPARE(question.value("aamtypename").toString(), module);
        QVERIFY(!question.contains("title"));
        if (options < 0) {
            QVERIFY(!question.contains("optionlist"));
            return;
        }
        QVERIFY(question.value("optionlist").isString());
        const QString text = question.value("optionlist").toString();
        if (options == 0) {
            QCOMPARE(text, QString());
            return;
        }
        // The option text is a list of objects without brackets.
        QJsonParseError error;
        const QJsonArray list = QJsonDocument::fromJson(("[" + text + "]").toUtf8(), &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(list.size(), options);
        QCOMPARE(list.at(0).toObject().keys(), (QStringList{"content", "guid"}));
    }

    void testContentStaysWhole()
    {
        ZvPaperFixture room;
        QVERIFY(room.init());
        const ZvRoomStudent student = withPaper(room, 1);
        tzvsyndata syndata;
        const QJsonObject document = parsed(syndata.madestuhtml(student.data(), 10));
        QCOMPARE(questionOf(document, "Q2").value("content").toString(),
                 QStringLiteral("多选 \"引号\" \\ 反斜杠\n换行"));
        // The central picture path becomes /pic/; other letter case stays.
        QCOMPARE(questionOf(document, "Q1").value("content").toString(),
                 QStringLiteral("<p>图 <img src=\"/pic/a.png\"> 与 APPCODE/AssessmentItemImage/b.png</p>"));
        const QString options = questionOf(document, "Q1").value("optionlist").toString();
        const QJsonArray list = QJsonDocument::fromJson(("[" + options + "]").toUtf8()).array();
        QCOMPARE(list.at(0).toObject().value("content").toString(), QStringLiteral("甲 'a'"));
        QCOMPARE(list.at(1).toObject().value("content").toString(), QStringLiteral("乙 <img src='/pic/c.png'>"));
        const QString more = questionOf(document, "Q2").value("optionlist").toString();
        QCOMPARE(QJsonDocument::fromJson(("[" + more + "]").toUtf8()).array().at(2).toObject().value("content").toString(),
                 QStringLiteral("C\\D"));
    }

    void testTitleFromStateTwo_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("viewpaper");
        QTest::addColumn<bool>("title");
        QTest::newRow("new") << 0 << 1 << false;
        QTest::newRow("in exam") << 1 << 1 << false;
        QTest::newRow("handed in") << 2 << 1 << true;
        QTest::newRow("uploaded") << 4 << 1 << true;
        QTest::newRow("handed in, papers not to be viewed") << 2 << 0 << false;
        QTest::newRow("uploaded, papers not to be viewed") << 4 << 0 << false;
    }

    void testTitleFromStateTwo()
    {
        QFETCH(int, state);
        QFETCH(int, viewpaper);
        QFETCH(bool, title);
        ZvPaperFixture room;
        QVERIFY(room.init());
        QVariantMap settings = ZvPaperFixture::settingsRow(0);
        settings.insert(QStringLiteral("examstate"),
                        QStringLiteral("<examstate><viewpaper>%1</viewpaper></examstate>").arg(viewpaper));
        ZvWebRoom::examslot().load(settings);
        const ZvRoomStudent student = withPaper(room, state);
        tzvsyndata syndata;
        const QJsonObject document = parsed(syndata.madestuhtml(student.data(), 10));
        const QJsonObject question = questionOf(document, "Q1");
        QCOMPARE(question.contains("title"), title);
        QCOMPARE(document.value("data").toObject().value("userinfo").toObject().value("dbstate").toInt(), state);
        if (title)
            QCOMPARE(question.value("title").toString(), QStringLiteral("单选一"));
    }

    void testDatabaseWithoutQuestions_data()
    {
        QTest::addColumn<bool>("file");
        QTest::newRow("empty table") << true;
        QTest::newRow("no file") << false;
    }

    void testDatabaseWithoutQuestions()
    {
        QFETCH(bool, file);
        ZvPaperFixture room;
        QVERIFY(room.init());
        const ZvRoomStudent student = room.candidate(QStringLiteral("s1"), ZvPaperFixture::guid(1));
        if (file)
            QVERIFY(ZvPaperFixture::makeDb(student->dbpath));
        tzvsyndata syndata;
        const QJsonObject document = parsed(syndata.madestuhtml(student.data(), 10));
        QCOMPARE(document.value("result").toString(), QStringLiteral("false"));
        QCOMPARE(document.value("data").toString(), QStringLiteral("试题获取失败请重新登录。"));
    }
};

ZV_TEST(TestPaperJson)
#include "tst_paperjson.moc"
