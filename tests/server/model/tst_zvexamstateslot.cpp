#include "tzvexamstate.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvsettingsfixture.h"
#include "zvsqltext.h"
#include "zvtest.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace ZvSettingsFixture;

namespace {

QString settingsInsert(const QString &examstate, const QString &paperinfo, const QString &know)
{
    return QStringLiteral("insert into Examination_examrtactics(examstate,paperinfo,examneedsknowtics) values(")
           + zvSqlQuote(examstate) + QLatin1Char(',') + zvSqlQuote(paperinfo) + QLatin1Char(',') + zvSqlQuote(know)
           + QLatin1Char(')');
}

// One generation of settings: every value a reader checks derives from n.
QVariantMap generationRow(int n)
{
    const QString tag = QString::number(n);
    QVariantMap row;
    row.insert(QStringLiteral("examstate"),
               QStringLiteral("<s><examtime>%1</examtime><commitleasttime>%1</commitleasttime>"
                              "<htmltitle>T%1</htmltitle><morningtime>0%1:00-1%1:00</morningtime>"
                              "<StartTime>2015-5-%1T11:00:00</StartTime></s>")
                   .arg(tag));
    row.insert(QStringLiteral("paperinfo"),
               QStringLiteral("{\"pt\":{\"title\":\"P%1\"},\"papermodulegrouplist\":[{\"groupname\":\"G%1\"}]}").arg(tag));
    row.insert(QStringLiteral("examneedsknowtics"), QStringLiteral("K") + tag);
    return row;
}

// True when every field of the record belongs to one generation.
bool isWhole(TZVExamState &state)
{
    const int n = state.GETexamtime();
    if (n < 1 || n > 2)
        return false;
    const QString tag = QString::number(n);
    return state.GETcommitleasttime() == n && state.GEThtmltitle() == QLatin1Char('T') + tag
           && state.morningstart == QStringLiteral("0%1:00").arg(tag) && state.morningend == QStringLiteral("1%1:00").arg(tag)
           && state.startDateTime.date().day() == n && state.papertitle == QLatin1Char('P') + tag
           && state.papermodulegrouplist.size() == 1 && state.examneedsknowtics == QLatin1Char('K') + tag;
}

} // namespace

class TstZvExamStateSlot : public QObject
{
    Q_OBJECT

private slots:
    void loadsExamstateWithCaseRulesAndDefaults();
    void reloadErrorsKeepCurrentSettings_data();
    void reloadErrorsKeepCurrentSettings();
    void reloadKeepsHalvesOfShortDailyWindow();
    void backdataSwitchesJournalOnForGood();
    void readersSeeOnlyWholeSettingsDuringReloads();
};

void TstZvExamStateSlot::loadsExamstateWithCaseRulesAndDefaults()
{
    AppDir dir;
    QVERIFY(createDatabase(QStringLiteral("proxy.db"),
                           {settingsInsert(fixtureText("examstate.xml"), fixtureText("paperinfo.json"), "须知")}));
    ZvExamStateSlot slot;
    const QSharedPointer<TZVExamState> before = slot.current();
    QCOMPARE(slot.reload(), QString());
    const QSharedPointer<TZVExamState> state = slot.current();
    QVERIFY(state != before);

    QCOMPARE(state->GETtimecotrol(), 1);
    QCOMPARE(state->GETexamtime(), 90);
    QCOMPARE(state->GETmaxaddtime(), 20);
    // Element StartTime fills startTime; "T" became a blank.
    QCOMPARE(state->GETstartTime(), QStringLiteral("2015-5-29 11:00:00"));
    QCOMPARE(state->startDateTime, QDateTime(QDate(2015, 5, 29), QTime(11, 0)));
    QCOMPARE(state->endDateTime, QDateTime(QDate(2015, 5, 29), QTime(12, 30)));
    // Not a number: the construction value stays; absent ints become 0.
    QCOMPARE(state->GETcommitleasttime(), 15);
    QCOMPARE(state->GETshowscore(), 0);
    QCOMPARE(state->GETtimeadd(), 0);
    // Empty or absent texts fall back to the defaults.
    QCOMPARE(state->GEThtmltitle(), QStringLiteral("信息技术考试"));
    QCOMPARE(state->GETcheattitle(), QStringLiteral("作弊处理"));
    QCOMPARE(state->morningstart, QStringLiteral("08:00"));
    QCOMPARE(state->noonend, QStringLiteral("16:30"));
    QVERIFY(state->GETresittips().contains(QStringLiteral("value=\"缺考\"")));
    QCOMPARE(state->getselectmodule(), QStringLiteral("1"));
    QCOMPARE(state->getautoupdateitem(), 1);
    QCOMPARE(state->examneedsknowtics, QStringLiteral("须知"));
    QCOMPARE(state->currentmap.value("examneedsknowtics").toString(), QStringLiteral("须知"));
    QCOMPARE(state->papermodulegrouplist.size(), 4);
    QCOMPARE(state->papertitle, QStringLiteral("O'Neil's 信息技术 paper"));
}

void TstZvExamStateSlot::reloadErrorsKeepCurrentSettings_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("result");
    QTest::newRow("no row") << QStringList() << "没有参数";
    QTest::newRow("no examstate column")
        << QStringList{"drop table Examination_examrtactics",
                       "create table Examination_examrtactics(paperinfo text,examneedsknowtics text)",
                       "insert into Examination_examrtactics values('{}','k')"}
        << "考试控制为空";
    // A read that fails is no missing row.
    QTest::newRow("table cannot be read") << QStringList{"drop table Examination_examrtactics"}
                                          << QString::fromUtf8(ZvExamStateSlot::kUnread);
}

void TstZvExamStateSlot::reloadErrorsKeepCurrentSettings()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, result);
    AppDir dir;
    ZvExamStateSlot slot;
    QCOMPARE(slot.load(generationRow(1)), QString());
    const QSharedPointer<TZVExamState> loaded = slot.current();
    QVERIFY(createDatabase(QStringLiteral("proxy.db"), statements));
    QCOMPARE(slot.reload(), result);
    QCOMPARE(slot.current(), loaded);
    QVERIFY(isWhole(*slot.current()));
}

void TstZvExamStateSlot::reloadKeepsHalvesOfShortDailyWindow()
{
    ZvExamStateSlot slot;
    QVariantMap row;
    row.insert(QStringLiteral("examstate"), QStringLiteral("<s><morningtime>08:00-11:30</morningtime></s>"));
    QCOMPARE(slot.load(row), QString());
    row.insert(QStringLiteral("examstate"), QStringLiteral("<s><morningtime>9:00-11:30</morningtime></s>"));
    QCOMPARE(slot.load(row), QString());
    QCOMPARE(slot.current()->GETmorningtime(), QStringLiteral("9:00-11:30"));
    QCOMPARE(slot.current()->morningstart, QStringLiteral("08:00"));
    QCOMPARE(slot.current()->morningend, QStringLiteral("11:30"));
}

void TstZvExamStateSlot::backdataSwitchesJournalOnForGood()
{
    AppDir dir;
    backdataflag = 0;
    ZvExamStateSlot slot;
    QVariantMap row;
    row.insert(QStringLiteral("examstate"), QStringLiteral("<s><backdata>0</backdata></s>"));
    QCOMPARE(slot.load(row), QString());
    QCOMPARE(backdataflag.load(), 0);
    row.insert(QStringLiteral("examstate"), QStringLiteral("<s><backdata>1</backdata></s>"));
    QCOMPARE(slot.load(row), QString());
    QCOMPARE(backdataflag.load(), 1);
    row.insert(QStringLiteral("examstate"), QStringLiteral("<s><backdata>0</backdata></s>"));
    QCOMPARE(slot.load(row), QString());
    QCOMPARE(backdataflag.load(), 1);
}

void TstZvExamStateSlot::readersSeeOnlyWholeSettingsDuringReloads()
{
    ZvExamStateSlot slot;
    const QVariantMap rows[] = {generationRow(1), generationRow(2)};
    QCOMPARE(slot.load(rows[0]), QString());

    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::atomic<long> reads{0};
    // std::thread, so that ThreadSanitizer sees every start and join.
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const QSharedPointer<TZVExamState> state = slot.current();
                if (!isWhole(*state))
                    ++broken;
                ++reads;
            }
        });
    }
    std::thread reloader([&] {
        for (int i = 0; i < 1000; ++i) {
            if (!slot.load(rows[i % 2 == 0 ? 1 : 0]).isEmpty())
                ++broken;
        }
        done = true;
    });
    reloader.join();
    for (std::thread &reader : readers)
        reader.join();
    QCOMPARE(broken.load(), 0);
    QVERIFY(reads.load() > 0);
    QVERIFY(isWhole(*slot.current()));
    QCOMPARE(slot.current()->GETexamtime(), 1);
}

ZV_TEST(TstZvExamStateSlot)
#include "tst_zvexamstateslot.moc"
