#include "tzvexamstate.h"
#include "zvjson.h"
#include "zvsettingsfixture.h"
#include "zvsqltext.h"
#include "zvtest.h"

using namespace ZvModelFixture;

namespace {

const char kTimesTarget[] = "<examstate>\n <examtime>60</examtime>\n <starttime>2014-1-1 8:00:00</starttime>\n"
                            " <endtime>2014-1-1 9:00:00</endtime>\n <morningtime>07:00-09:00</morningtime>\n"
                            " <noontime>13:00-15:00</noontime>\n</examstate>\n";
const char kTimesSource[] = "<examstate><starttime>2015-5-29 11:00:00</starttime>"
                            "<endtime>2015-5-29 12:30:00</endtime><morningtime>08:00-11:30</morningtime>"
                            "<noontime>14:00-16:30</noontime></examstate>";

QString settingsInsert(const QString &examstate, const QString &paperinfo = QString())
{
    return QStringLiteral("insert into Examination_examrtactics(examstate,paperinfo,examneedsknowtics) values(")
           + zvSqlQuote(examstate) + QLatin1Char(',') + zvSqlQuote(paperinfo) + QStringLiteral(",'know')");
}

const char kRefuseUpdate[] = "create trigger refuse before update on Examination_examrtactics "
                             "begin select raise(abort,'refused'); end";

// Runs Updateexamtimes from stuinfo.db (source, none when empty) onto proxy.db.
QString updateTimes(const QString &target, const QString &source, const QStringList &extra = {})
{
    if (!createDatabase(QStringLiteral("proxy.db"), QStringList{settingsInsert(target)} + extra)
        || !createDatabase(QStringLiteral("stuinfo.db"),
                           source.isEmpty() ? QStringList() : QStringList{settingsInsert(source)}))
        return QStringLiteral("fixture not made");
    TZVExamState state;
    return state.Updateexamtimes(QStringLiteral("stuinfo.db"));
}

QString storedExamstate(const QString &file = QStringLiteral("proxy.db"))
{
    return readValue(file, QStringLiteral("select examstate from Examination_examrtactics"));
}

QStringList groupNames(const QVariantList &groups)
{
    QStringList names;
    for (const QVariant &group : groups)
        names << group.toMap().value(QStringLiteral("groupname")).toString();
    return names;
}

QStringList ruleGroups(const QVariantList &rules)
{
    QStringList ids;
    for (const QVariant &rule : rules)
        ids << rule.toMap().value(QStringLiteral("papergroupid")).toString();
    return ids;
}

} // namespace

class TstTzvExamState : public QObject
{
    Q_OBJECT

private slots:
    void constructionValues();
    void examTimeSetter_data();
    void examTimeSetter();
    void dailyWindowSetter_data();
    void dailyWindowSetter();
    void resittipsBuildsOneItemPerPart_data();
    void resittipsBuildsOneItemPerPart();
    void updateexamtimesCopiesTheFourTimes();
    void updateexamtimesErrors_data();
    void updateexamtimesErrors();
    void updateexamtimesKeepsEmptyTargetElement();
    void updateexamtimesReportsFailedUpdate();
    void parsepaperinfo_data();
    void parsepaperinfo();
    void savepaperinfoCutsToRoomModules();
    void savepaperinfoWithoutModulesEmptiesBothLists();
    void savepaperinfoVacuumsTheFile();
    void savepaperinfoFailureAnswersEmpty();
};

void TstTzvExamState::constructionValues()
{
    TZVExamState state;
    QCOMPARE(state.tablename, QStringLiteral("ExamState"));
    QCOMPARE(state.GETcommitleasttime(), 15);
    QCOMPARE(state.GETshowscore(), 1);
    QCOMPARE(state.GEThtmltitle(), QStringLiteral("信息技术考试"));
    QCOMPARE(state.GETexamtime(), 0);
    QVERIFY(state.GETcheattitle().isEmpty());
    QVERIFY(!state.startDateTime.isValid());
    // The accessors are reached by name, as the record base reaches them.
    QCOMPARE(state.property("autoupdateitem").toInt(), 0);
    QVERIFY(state.setProperty("selectmodule", QStringLiteral("1")));
    QCOMPARE(state.getselectmodule(), QStringLiteral("1"));
}

void TstTzvExamState::examTimeSetter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QDateTime>("parsed");
    const QDateTime eleven(QDate(2015, 5, 29), QTime(11, 0));
    QTest::newRow("T joined") << "2015-5-29T11:00:00" << "2015-5-29 11:00:00" << eleven;
    QTest::newRow("two-digit fields") << "2015-05-29 11:00:00" << "2015-05-29 11:00:00" << eleven;
    QTest::newRow("not a time") << "soon" << "soon" << QDateTime();
    QTest::newRow("empty") << "" << "" << QDateTime();
}

void TstTzvExamState::examTimeSetter()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(QDateTime, parsed);
    TZVExamState state;
    state.SETstartTime(text);
    state.SETendTime(text);
    QCOMPARE(state.GETstartTime(), stored);
    QCOMPARE(state.GETendTime(), stored);
    QCOMPARE(state.startDateTime, parsed);
    QCOMPARE(state.endDateTime, parsed);
}

void TstTzvExamState::dailyWindowSetter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("11 characters") << "08:00-11:30" << "08:00" << "11:30";
    QTest::newRow("10 characters keep halves") << "8:00-11:30" << "old-start" << "old-end";
    QTest::newRow("no dash") << "08:00 11:30" << "08:00 11:30" << "08:00 11:30";
    QTest::newRow("empty keeps halves") << "" << "old-start" << "old-end";
}

void TstTzvExamState::dailyWindowSetter()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    TZVExamState state;
    state.morningstart = state.noonstart = QStringLiteral("old-start");
    state.morningend = state.noonend = QStringLiteral("old-end");
    state.SETmorningtime(text);
    state.SETnoontime(text);
    QCOMPARE(state.GETmorningtime(), text);
    QCOMPARE(state.GETnoontime(), text);
    QCOMPARE(state.morningstart, start);
    QCOMPARE(state.morningend, end);
    QCOMPARE(state.noonstart, start);
    QCOMPARE(state.noonend, end);
}

void TstTzvExamState::resittipsBuildsOneItemPerPart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("two words, empty middle") << "迟到||缺考" << QStringList{"迟到", "", "缺考"};
    QTest::newRow("empty text") << "" << QStringList{""};
}

void TstTzvExamState::resittipsBuildsOneItemPerPart()
{
    QFETCH(QString, text);
    QFETCH(QStringList, values);
    TZVExamState state;
    state.SETresittips(text);
    QString expected;
    for (const QString &value : values)
        expected += QStringLiteral(" <li><input type=\"checkbox\" name=\"resitexamtitle\" value=\"%1\">%1</li> ")
                        .arg(value);
    QCOMPARE(state.GETresittips(), expected);
}

void TstTzvExamState::updateexamtimesCopiesTheFourTimes()
{
    AppDir dir;
    QCOMPARE(updateTimes(kTimesTarget, kTimesSource), QStringLiteral("OK"));
    QDomDocument written;
    QVERIFY(written.setContent(storedExamstate()));
    const QDomElement root = written.documentElement();
    QCOMPARE(root.firstChildElement("starttime").text(), QStringLiteral("2015-5-29 11:00:00"));
    QCOMPARE(root.firstChildElement("endtime").text(), QStringLiteral("2015-5-29 12:30:00"));
    QCOMPARE(root.firstChildElement("morningtime").text(), QStringLiteral("08:00-11:30"));
    QCOMPARE(root.firstChildElement("noontime").text(), QStringLiteral("14:00-16:30"));
    QCOMPARE(root.firstChildElement("examtime").text(), QStringLiteral("60"));
    // The source database is not written.
    QCOMPARE(storedExamstate(QStringLiteral("stuinfo.db")), QString::fromUtf8(kTimesSource));
}

void TstTzvExamState::updateexamtimesErrors_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    const QString target = QString::fromUtf8(kTimesTarget);
    const QString source = QString::fromUtf8(kTimesSource);
    QTest::newRow("source without settings") << target << QString() << "OK";
    QTest::newRow("starttime missing in target")
        << QString(target).remove(QRegularExpression(" <starttime>.*</starttime>\n")) << source << "ERRstarttime1";
    QTest::newRow("element in other case")
        << QString(target).replace(QStringLiteral("starttime>"), QStringLiteral("StartTime>")) << source
        << "ERRstarttime1";
    QTest::newRow("endtime missing in source")
        << target << QString(source).remove(QRegularExpression("<endtime>.*</endtime>")) << "ERRendtime";
    QTest::newRow("morningtime missing")
        << QString(target).remove(QRegularExpression(" <morningtime>.*</morningtime>\n")) << source
        << "ERRmorningtime";
    QTest::newRow("noontime missing")
        << target << QString(source).remove(QRegularExpression("<noontime>.*</noontime>")) << "ERRnoontime";
    // Elements the parser delivered before the break count as present.
    QTest::newRow("target cut off") << "<examstate><starttime>" << source << "ERRendtime";
}

void TstTzvExamState::updateexamtimesErrors()
{
    QFETCH(QString, target);
    QFETCH(QString, source);
    QFETCH(QString, result);
    AppDir dir;
    QCOMPARE(updateTimes(target, source), result);
    // Nothing is written on an error, nor when the source has no settings.
    QCOMPARE(storedExamstate(), target);
}

void TstTzvExamState::updateexamtimesKeepsEmptyTargetElement()
{
    AppDir dir;
    QString target = QString::fromUtf8(kTimesTarget);
    target.replace(QStringLiteral("<starttime>2014-1-1 8:00:00</starttime>"), QStringLiteral("<starttime></starttime>"));
    QCOMPARE(updateTimes(target, kTimesSource), QStringLiteral("OK"));
    QDomDocument written;
    QVERIFY(written.setContent(storedExamstate()));
    QVERIFY(written.documentElement().firstChildElement("starttime").text().isEmpty());
    QCOMPARE(written.documentElement().firstChildElement("endtime").text(), QStringLiteral("2015-5-29 12:30:00"));
}

void TstTzvExamState::updateexamtimesReportsFailedUpdate()
{
    AppDir dir;
    QCOMPARE(updateTimes(kTimesTarget, kTimesSource, {kRefuseUpdate}), QStringLiteral("更新数据库失败"));
}

void TstTzvExamState::parsepaperinfo_data()
{
    QTest::addColumn<bool>("withColumn");
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("rules");
    QTest::addColumn<QString>("title");
    QTest::newRow("fixture") << true << fixtureText("paperinfo.json") << 4 << 5 << "O'Neil's 信息技术 paper";
    QTest::newRow("not JSON") << true << "{\"pt\":" << 0 << 0 << "";
    QTest::newRow("array, not object") << true << "[1,2]" << 0 << 0 << "";
    QTest::newRow("no paperinfo column") << false << "" << 0 << 0 << "";
}

void TstTzvExamState::parsepaperinfo()
{
    QFETCH(bool, withColumn);
    QFETCH(QString, json);
    QFETCH(int, groups);
    QFETCH(int, rules);
    QFETCH(QString, title);
    TZVExamState state;
    // Members of an earlier parse must not survive.
    state.papertitle = QStringLiteral("old");
    state.paperrulelist = {QVariantMap()};
    if (withColumn)
        state.currentmap.insert(QStringLiteral("paperinfo"), json);
    state.Parsepaperinfo();
    QCOMPARE(state.papermodulegrouplist.size(), groups);
    QCOMPARE(state.paperrulelist.size(), rules);
    QCOMPARE(state.papertitle, title);
    QCOMPARE(state.paperinfo.isEmpty(), groups == 0);
}

void TstTzvExamState::savepaperinfoCutsToRoomModules()
{
    AppDir dir;
    QVERIFY(createDatabase(QStringLiteral("proxy.db"), {settingsInsert(kTimesTarget, fixtureText("paperinfo.json"))}));
    TZVExamState state;
    state.databasename = QStringLiteral("proxy.db");
    state.Getobj(QStringLiteral("select * from Examination_examrtactics limit 0,1 "));
    // "Word" stays by the substring test against "Word2010".
    QCOMPARE(state.Savepaperinfo(QStringLiteral("Word2010,Excel,")), QStringLiteral("ok"));
    QCOMPARE(groupNames(state.papermodulegrouplist), (QStringList{"Word", "Excel"}));
    QCOMPARE(ruleGroups(state.paperrulelist), (QStringList{"G-WORD", "G-EXCEL"}));

    const QVariantMap written = QJson().parse(readValue(QStringLiteral("proxy.db"),
                                                        QStringLiteral("select paperinfo from Examination_examrtactics"))
                                                  .toUtf8())
                                    .toMap();
    QCOMPARE(groupNames(written.value("papermodulegrouplist").toList()), (QStringList{"Word", "Excel"}));
    QCOMPARE(ruleGroups(written.value("paperrulelist").toList()), (QStringList{"G-WORD", "G-EXCEL"}));
    const QVariantMap original = QJson().parse(fixtureText("paperinfo.json").toUtf8()).toMap();
    for (const char *key : {"pt", "paperInfolist", "extra"})
        QCOMPARE(written.value(key), original.value(key));
    // The apostrophe of the title went through the statement unharmed.
    TZVExamState reread;
    reread.currentmap.insert(QStringLiteral("paperinfo"),
                             readValue(QStringLiteral("proxy.db"), QStringLiteral("select paperinfo from Examination_examrtactics")));
    reread.Parsepaperinfo();
    QCOMPARE(reread.papertitle, QStringLiteral("O'Neil's 信息技术 paper"));
}

void TstTzvExamState::savepaperinfoWithoutModulesEmptiesBothLists()
{
    AppDir dir;
    QVERIFY(createDatabase(QStringLiteral("proxy.db"), {settingsInsert(kTimesTarget, fixtureText("paperinfo.json"))}));
    TZVExamState state;
    state.currentmap.insert(QStringLiteral("paperinfo"), fixtureText("paperinfo.json"));
    QCOMPARE(state.Savepaperinfo(QString()), QStringLiteral("ok"));
    const QVariantMap written = QJson().parse(readValue(QStringLiteral("proxy.db"),
                                                        QStringLiteral("select paperinfo from Examination_examrtactics"))
                                                  .toUtf8())
                                    .toMap();
    QCOMPARE(written.value("papermodulegrouplist"), QVariant(QVariantList()));
    QCOMPARE(written.value("paperrulelist"), QVariant(QVariantList()));
    QCOMPARE(written.value("pt").toMap().value("title").toString(), QStringLiteral("O'Neil's 信息技术 paper"));
    QVERIFY(written.contains("paperInfolist"));
    QVERIFY(written.contains("extra"));
}

void TstTzvExamState::savepaperinfoVacuumsTheFile()
{
    AppDir dir;
    QVERIFY(createDatabase(QStringLiteral("proxy.db"),
                           {settingsInsert(kTimesTarget, fixtureText("paperinfo.json")),
                            "create table filler(x blob)", "insert into filler values(randomblob(200000))",
                            "drop table filler"}));
    const QString freePages = QStringLiteral("pragma freelist_count");
    QVERIFY(readValue(QStringLiteral("proxy.db"), freePages).toInt() > 10);
    TZVExamState state;
    state.currentmap.insert(QStringLiteral("paperinfo"), fixtureText("paperinfo.json"));
    QCOMPARE(state.Savepaperinfo(QStringLiteral("Word,")), QStringLiteral("ok"));
    QCOMPARE(readValue(QStringLiteral("proxy.db"), freePages), QStringLiteral("0"));
}

void TstTzvExamState::savepaperinfoFailureAnswersEmpty()
{
    AppDir dir;
    const QString json = fixtureText("paperinfo.json");
    QVERIFY(createDatabase(QStringLiteral("proxy.db"), {settingsInsert(kTimesTarget, json), kRefuseUpdate}));
    TZVExamState state;
    state.currentmap.insert(QStringLiteral("paperinfo"), json);
    QCOMPARE(state.Savepaperinfo(QStringLiteral("Word,")), QString());
    QCOMPARE(readValue(QStringLiteral("proxy.db"), QStringLiteral("select paperinfo from Examination_examrtactics")),
             json);
}

ZV_TEST(TstTzvExamState)
#include "tst_tzvexamstate.moc"
