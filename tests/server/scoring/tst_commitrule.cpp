// The evaluation worker: its queue, the work-folder check, one candidate
// through a recording component (groups per application, their order,
// documents and the unpacking) and through the scoring stand-in (the values
// of zvip's and the typing library's documents), the failures that leave a
// candidate waiting, the running worker's three tries with its day log, and
// a component that hangs on the GUI thread.
#include "tsoftversion.h"
#include "tzvcommitrule.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "tzvstudent.h"
#include "zvclassids.h"
#include "zvcipher.h"
#include "zvcomobject.h"
#include "zvdirdata.h"
#include "zvdrives.h"
#include "zvpaperfixture.h"
#include "zvscoringworkers.h"
#include "zvsecurity.h"
#include "zvserverhost.h"
#include "zvtest.h"
#include "zvtestfiles.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>

namespace {

const char kTyped[] = "信息技术改变生活";
// The typing library's markers around the file form in 1.txt.
const char kTypingFirst[] = "QjZvTxMkWp";
const char kTypingSecond[] = "RtYpHwNqLzB";

QByteArray cipherOf(const QString &text)
{
    return ZvCipher::encrypt(ZvSecurity::componentKey().toLatin1(), text.toUtf8().toBase64());
}

constexpr auto &writeFile = ZvTest::writeFileAndFolder;

// A candidate's answer folder: zvip's answer.xml and the typing test's
// 1.txt, packed as the client uploads it.
QString answerFolderText()
{
    QTemporaryDir folder;
    const QByteArray ip = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><ipset><Ipaddress>192.168.1.10</Ipaddress>"
                          "<mask>255.255.255.0</mask><gateway>192.168.1.1</gateway><firstdns>8.8.8.8</firstdns>"
                          "<twodns>0.0.0.0</twodns></ipset></data>\n";
    QByteArray typed = kTypingFirst + cipherOf(QString::fromUtf8(kTyped)) + kTypingSecond;
    QByteArray text;
    if (!writeFile(folder.path() + "/answer.xml", ip) || !writeFile(folder.path() + "/1.txt", typed)
        || !ZvDirData::packFolder(folder.path(), &text))
        return QString();
    return QString::fromLatin1(text);
}

// The guid of candidate n, in lower case.
QString guidOf(int n)
{
    return QStringLiteral("c0ffee0%1-5a5a-4b4b-8c8c-00000000000%1").arg(n);
}

struct Rule
{
    const char *guid;
    const char *intertype;
    const char *args;
};

// A candidate of proxy.db (inceptASIRes state) with its answer database:
// one question of the type, answer, documents and rules given, its
// material row holding content.
bool candidate(const QString &code, const QString &guid, int state, int type, const QString &answer,
               const QString &zongheparm, const QString &docname, const QList<Rule> &rules, const QString &content,
               bool database = true)
{
    if (!ZvPaperFixture::exec(QStringLiteral("insert into Examination_Student(Examination_Student_guid,"
                                             "Examination_Student_code,Examination_Student_inceptASIRes) values "
                                             "('%1','%2',%3)")
                                  .arg(guid, code)
                                  .arg(state)))
        return false;
    if (!database)
        return true;
    const QString db = "zvproxydata/db/" + guid.toUpper() + ".db";
    QString sql = QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                                 "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_answer,"
                                 "Zizezizidi_AssessmentItem_commitdocname,Zizezizidi_AssessmentItem_zongheparm) "
                                 "values ('Q-%1',%2,'%3','%4','%5');")
                      .arg(code)
                      .arg(type)
                      .arg(answer, docname, zongheparm);
    for (const Rule &rule : rules)
        sql += QStringLiteral("insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_args,"
                              "Zizezizidi_RUDRuleItem_argv,Zizezizidi_RUDRuleItem_intertype,"
                              "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) values ('%1','%2','','%3','Q-%4');")
                   .arg(QString::fromLatin1(rule.guid), QString::fromLatin1(rule.args), QString::fromLatin1(rule.intertype),
                        code);
    sql += QStringLiteral("insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_guid,Zizezizidi_RUDMaterial_content,"
                          "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values ('M-%1','%2','Q-%1')")
               .arg(code, content);
    return ZvPaperFixture::makeDb(db) && ZvPaperFixture::exec(sql, db);
}

// guid=argv of the candidate's rules, in guid order.
QString argvs(const QString &guid)
{
    return ZvPaperFixture::query(QStringLiteral("select Zizezizidi_RUDRuleItem_guid||'='||Zizezizidi_RUDRuleItem_argv "
                                                "from Zizezizidi_RUDRuleItem order by Zizezizidi_RUDRuleItem_guid"),
                                 "zvproxydata/db/" + guid.toUpper() + ".db");
}

QString stateOf(const QString &code)
{
    return ZvPaperFixture::query(QStringLiteral("select Examination_Student_inceptASIRes from Examination_Student "
                                                "where Examination_Student_code='%1'")
                                     .arg(code));
}

const QString kComposite = QStringLiteral("[{\"AAMname\":\"AAMIP\",\"docname\":\"answer.xml\"},"
                                          "{\"AAMname\":\"RUDCharacterInput\",\"docname\":\"x:\\\\doc\\\\1.txt\"}]");
const QList<Rule> kCompositeRules = {{"R1", "AAMIP", "Ipaddress"},
                                     {"R2", "AAMIP", "ipset/mask"},
                                     {"R3", "RUDCharacterInput", "zvtype/@Correct"},
                                     {"R4", "RUDPhotoshop", "layer"}};

// A scoring component double that records what the evaluation gives it
// and answers every rule with "v-" and its guid. The recorder outlives the
// objects (the cache frees them).
struct Record
{
    QStringList calls;  // "getusercode code id", "strtodir target", "opendoc name appid"
    QStringList groups; // the rule guids of each loadcommitxml, joined by ","
    QString opened = QStringLiteral("+OK");
};

class RecordingAssess : public QObject
{
    Q_OBJECT
public:
    RecordingAssess(Record *record, int appid)
        : record(record)
        , appid(appid)
    {
    }
    Q_INVOKABLE QString getusercode(const QString &code, QString &, QString id)
    {
        record->calls << QStringLiteral("getusercode %1 %2").arg(code, id);
        work = ZvDrives::map("c:/myexam/" + code + "/" + id);
        return "+OK";
    }
    Q_INVOKABLE QString strtodir(const QString &target, const QString &)
    {
        record->calls << "strtodir " + target;
        if (target == "doc")
            QDir().mkpath(work + "/doc");
        return "+OK";
    }
    Q_INVOKABLE QString opendoc(const QString &name, const int &id, const int &mode)
    {
        record->calls << QStringLiteral("opendoc %1 %2 %3 %4").arg(name).arg(id).arg(mode).arg(appid);
        return record->opened;
    }
    Q_INVOKABLE QString loadcommitxml(const QString &xml)
    {
        QDomDocument doc;
        doc.setContent(xml);
        QStringList guids;
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            guids << e.attribute("guid");
            e.setAttribute("value", "v-" + e.attribute("guid"));
        }
        record->groups << guids.join(',');
        result = doc.toString(1);
        return "+OK";
    }
    Q_INVOKABLE QString closedoc(const QString &) { return "+OK"; }
    Q_INVOKABLE QString getcommitxmlvalue() { return result; }

private:
    Record *record;
    int appid;
    QString work;
    QString result;
};

// A component whose first opendoc blocks until released; later ones fail at once.
struct Hang
{
    QSemaphore entered;
    QSemaphore release;
    std::atomic<int> opens{0};
};

class HangingAssess : public QObject
{
    Q_OBJECT
public:
    explicit HangingAssess(Hang *hang)
        : hang(hang)
    {
    }
    Q_INVOKABLE QString getusercode(const QString &, QString &, QString) { return "+OK"; }
    Q_INVOKABLE QString strtodir(const QString &, const QString &) { return "+OK"; }
    Q_INVOKABLE QString opendoc(const QString &, const int &, const int &)
    {
        if (hang->opens.fetch_add(1) == 0) {
            hang->entered.release();
            hang->release.acquire();
        }
        return "+ERROR";
    }
    Q_INVOKABLE QString loadcommitxml(const QString &) { return "+OK"; }
    Q_INVOKABLE QString closedoc(const QString &) { return "+OK"; }
    Q_INVOKABLE QString getcommitxmlvalue() { return QString(); }

private:
    Hang *hang;
};

// Runs its function when it goes (clean-up that a failed check must not skip).
struct Finally
{
    std::function<void()> run;
    ~Finally() { run(); }
};

// The worker on its thread; stopped and joined when it goes, also when a
// check failed.
struct Running
{
    explicit Running(tzvCommitRule *worker)
        : worker(worker)
    {
        thread.commitrule = worker;
        thread.start();
    }
    ~Running()
    {
        worker->requeststop();
        thread.wait();
    }
    tzvCommitRule *worker;
    tzvCommitRulethread thread;
};

// A host whose "GUI thread" is a thread of its own, so a hanging document
// step does not stop the test.
class ThreadHost : public ZvServerHost
{
public:
    ThreadHost()
    {
        receiver.moveToThread(&thread);
        thread.start();
    }
    ~ThreadHost() override
    {
        thread.quit();
        thread.wait();
    }
    bool runOnGuiThread(std::function<void()> work, int timeoutMs) override
    {
        ++posted;
        auto done = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(&receiver, [work, done] {
            work();
            done->release();
        }, Qt::QueuedConnection);
        return done->tryAcquire(1, timeoutMs);
    }
    bool windowVisible() override { return shown; }

    std::atomic<bool> shown{true};
    QThread thread;
    QObject receiver;
    std::atomic<int> posted{0};
};

// The main window as shown, GUI thread and all.
class ShownHost : public ZvServerHost
{
public:
    bool windowVisible() override { return true; }
};

} // namespace

class TestCommitRule : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvPaperFixture> room;
    std::unique_ptr<QTemporaryDir> drives;
    QByteArray savedDrives;

    QString workRoot() const { return drives->path() + "/c/myexam"; }

    // One stand-in object for each application of the worker's list.
    void cacheStandIn(tzvCommitRule &worker)
    {
        for (TSoftversion *app : qAsConst(worker.softversion->softlist)) {
            auto *object = new ZvAxObject(
                ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_SCORING_LIBRARY), ZvClassIds::Projectserverzvass));
            QVERIFY(!object->isNull());
            tzvCommitRule::insertCommitComobj(app->appid, object);
        }
    }

    void cacheRecorder(tzvCommitRule &worker, Record *record)
    {
        for (TSoftversion *app : qAsConst(worker.softversion->softlist))
            tzvCommitRule::insertCommitComobj(app->appid, new ZvAxObject(new RecordingAssess(record, app->appid)));
    }

    bool evaluate(tzvCommitRule &worker, const QString &code, QString *message)
    {
        tzvStudent student;
        tzvRUDRuleItem rules;
        tzvRUDMaterial material;
        return worker.CommitStudent(code, &student, &rules, &material, *message);
    }

    static QString readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void init()
    {
        room.reset(new ZvPaperFixture);
        QVERIFY(room->init(0));
        drives.reset(new QTemporaryDir);
        savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives->path().toLocal8Bit());
    }

    void cleanup()
    {
        qDeleteAll(tzvCommitRule::takeCommitComobjs());
        qputenv("ZV_DRIVES", savedDrives);
        drives.reset();
        room.reset();
    }

    void testQueue()
    {
        tzvCommitRule worker;
        QCOMPARE(worker.takecommitcode(), QString());
        worker.addcommitcode("20260012");
        worker.addcommitcode("2026001"); // part of a queued code: a candidate of its own
        worker.addcommitcode("20260012");
        QCOMPARE(worker.queuedcodes(), (QStringList{"20260012", "2026001"}));
        QCOMPARE(worker.takecommitcode(), QString("20260012"));
        QCOMPARE(worker.takecommitcode(), QString("2026001"));
        QCOMPARE(worker.takecommitcode(), QString());
    }

    void testWorkFolderStaysUnderTheWorkRoot_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain") << "20260001" << true;
        QTest::newRow("chinese") << "考生01" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("parent") << "../etc" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\..\\b" << false;
        QTest::newRow("drive") << "c:" << false;
        QTest::newRow("wildcard") << "a*" << false;
        QTest::newRow("control") << QString("a\nb") << false;
        QTest::newRow("too long") << QString(200, 'a') << false;
        QTest::newRow("link out") << "linked" << false;
    }

    void testWorkFolderStaysUnderTheWorkRoot()
    {
        QFETCH(QString, code);
        QFETCH(bool, taken);
        QVERIFY(QDir().mkpath(workRoot()));
        QTemporaryDir outside;
        QVERIFY(QFile::link(outside.path(), workRoot() + "/linked"));
        QString folder;
        QCOMPARE(tzvCommitRule::workfolder(code, &folder), taken);
        if (taken)
            QCOMPARE(folder, workRoot() + "/" + code);
    }

    // A composite question goes in one call per application: the group of
    // the last rule first, each with its own rules and its own document of
    // the composite parameters; the image-editing group is left out; the
    // answer is unpacked once for the question.
    void testCompositeIsSplitPerApplication()
    {
        QVERIFY(candidate("S1", guidOf(1), 1, 21, "1024", kComposite, "none.doc", kCompositeRules, answerFolderText()));
        Record record;
        tzvCommitRule worker;
        cacheRecorder(worker, &record);
        tzvSumScoreThread summing;
        worker.sumscore = &summing;
        QString message;
        QVERIFY2(evaluate(worker, "S1", &message), qPrintable(message));
        QCOMPARE(message, QString("+OK"));
        QCOMPARE(record.groups, (QStringList{"R3", "R2,R1"}));
        // The question's material is not in the question store: only the answer is unpacked.
        const QString id = record.calls.value(0).section(' ', 2);
        QVERIFY(!QUuid(id).isNull() && id.startsWith('{'));
        QCOMPARE(record.calls, (QStringList{"getusercode S1 " + id, "strtodir createdoc", "strtodir doc",
                                            "opendoc x:\\doc\\1.txt 25 3 25", "getusercode S1 " + id,
                                            "opendoc answer.xml 26 3 26"}));
        QCOMPARE(argvs(guidOf(1)), QString("R1=v-R1|R2=v-R2|R3=v-R3|R4="));
        QCOMPARE(stateOf("S1"), QString("2"));
        QCOMPARE(summing.takescoreguid(), guidOf(1));
    }

    // The values of zvip's settings and of the typed text, read by the
    // scoring stand-in from the candidate's packed answer folder.
    void testStandInReadsZvipAndTypingDocuments()
    {
        const QString answer = answerFolderText();
        QVERIFY(!answer.isEmpty());
        QVERIFY(candidate("S2", guidOf(2), 1, 21, "2048", kComposite, "", kCompositeRules, answer));
        tzvCommitRule worker;
        cacheStandIn(worker);
        QString message;
        QVERIFY2(evaluate(worker, "S2", &message), qPrintable(message));
        QCOMPARE(argvs(guidOf(2)), QString("R1=192.168.1.10|R2=255.255.255.0|R3=") + QString::fromUtf8(kTyped) + "|R4=");
        QCOMPARE(stateOf("S2"), QString("2"));
        // The answer went into the question's work folder.
        QCOMPARE(QDir(workRoot() + "/S2").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    // Questions the component never scores, unanswered ones and those whose
    // rules all have values are passed over; the candidate is done all the same.
    void testPassedOverQuestions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("content");
        QTest::newRow("web mail") << 16 << "100" << "PACKED";
        QTest::newRow("image editing") << 18 << "100" << "PACKED";
        QTest::newRow("typing test typed on the paper page (scored when summed)") << 25 << "100" << "PACKED";
        QTest::newRow("unanswered") << 5 << "0" << "PACKED";
        // No stored answer file: its rules score nothing, the candidate is not held.
        QTest::newRow("no answer uploaded") << 5 << "100" << "";
    }

    void testPassedOverQuestions()
    {
        QFETCH(int, type);
        QFETCH(QString, answer);
        QFETCH(QString, content);
        QVERIFY(candidate("S3", guidOf(3), 1, type, answer, "", "answer.xml", {{"R1", "", "x"}}, content));
        Record record;
        tzvCommitRule worker;
        cacheRecorder(worker, &record);
        QString message;
        QVERIFY2(evaluate(worker, "S3", &message), qPrintable(message));
        QVERIFY(record.calls.isEmpty());
        QCOMPARE(argvs(guidOf(3)), QString("R1="));
        QCOMPARE(stateOf("S3"), QString("2"));
    }

    void testEvaluatedCandidateIsDoneAtOnce_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("evaluated") << 2;
        QTest::newRow("summed") << 3;
    }

    void testEvaluatedCandidateIsDoneAtOnce()
    {
        QFETCH(int, state);
        QVERIFY(candidate("S4", guidOf(4), state, 5, "100", "", "a.doc", {{"R1", "", "x"}}, answerFolderText()));
        Record record;
        tzvCommitRule worker;
        cacheRecorder(worker, &record);
        tzvSumScoreThread summing;
        worker.sumscore = &summing;
        QString message;
        QVERIFY(evaluate(worker, "S4", &message));
        QVERIFY(record.calls.isEmpty());
        QCOMPARE(stateOf("S4"), QString::number(state));
        QCOMPARE(summing.takescoreguid(), QString());
    }

    // Failures leave the candidate handed in (1) and its rules as they were.
    void testFailureLeavesTheCandidateWaiting_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("guid");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("zongheparm");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("database");
        QTest::addColumn<QString>("expected"); // the message begins so
        QTest::newRow("no answer database")
            << "S5" << guidOf(5) << 5 << "" << answerFolderText() << "+OK" << false << "学生答卷不存在";
        QTest::newRow("document does not open") << "S5" << guidOf(5) << 5 << "" << answerFolderText() << "+ERROR"
                                                << true << "未检测到word2003版本的软件,请正确安装!";
        QTest::newRow("application without record")
            << "S5" << guidOf(5) << 21 << "" << answerFolderText() << "+OK" << true << "没有应用程序RUDNothing的记录";
        QTest::newRow("code leaving the work root")
            << "../S5" << guidOf(5) << 5 << "" << answerFolderText() << "+OK" << true << "考号不能用作目录名";
        // Its answer database lies where the guid would point; it is not evaluated.
        QTest::newRow("guid of no guid's shape") << "S5" << "ab12-cd" << 5 << "" << answerFolderText() << "+OK" << true
                                                 << "学生答卷不存在";
    }

    void testFailureLeavesTheCandidateWaiting()
    {
        QFETCH(QString, code);
        QFETCH(QString, guid);
        QFETCH(int, type);
        QFETCH(QString, zongheparm);
        QFETCH(QString, content);
        QFETCH(QString, opened);
        QFETCH(bool, database);
        QFETCH(QString, expected);
        const QList<Rule> rules = type == 21 ? QList<Rule>{{"R1", "RUDNothing", "x"}} : QList<Rule>{{"R1", "", "x"}};
        QVERIFY(candidate(code, guid, 1, type, "100", zongheparm, "a.doc", rules, content, database));
        Record record;
        record.opened = opened;
        tzvCommitRule worker;
        cacheRecorder(worker, &record);
        tzvSumScoreThread summing;
        worker.sumscore = &summing;
        QString message;
        QVERIFY(!evaluate(worker, code, &message));
        QVERIFY2(message.startsWith(expected), qPrintable(message));
        QCOMPARE(stateOf(code), QString("1"));
        if (database)
            QCOMPARE(argvs(guid), QString("R1="));
        QCOMPARE(summing.takescoreguid(), QString());
        if (code.contains('/'))
            QVERIFY(record.calls.isEmpty());
    }

    // The running worker: a good candidate is evaluated and its work folder
    // removed; a failing one is tried three times in all, its work folder
    // removed after each try, then a day-log line names it and its document
    // and it waits for a new hand-in.
    void testWorkerTriesThreeTimesThenLogs()
    {
        QVERIFY(candidate("S6", guidOf(6), 1, 21, "2048", kComposite, "", kCompositeRules, answerFolderText()));
        QVERIFY(candidate("S7", guidOf(7), 1, 5, "100", "", "missing.doc", {{"R1", "", "x"}}, answerFolderText()));
        ShownHost host;
        ZvServerHost::install(&host);
        const Finally undo{[] { ZvServerHost::install(nullptr); }};
        tzvCommitRule worker;
        cacheStandIn(worker);
        worker.addcommitcode("S6");
        Running running(&worker);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("S6"), QString("2"), 30000);
        // Removed right after the state is written.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(workRoot() + "/S6"), 10000);
        // S7 comes from proxy.db by itself and fails three times.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(worker.daylog).contains("测评失败3次"), 60000);
        QTest::qWait(3 * tzvCommitRule::kPollMs);
        const QString log = readAll(worker.daylog);
        QCOMPARE(log.count("开始测评S7"), 3);
        QVERIFY2(log.contains(QRegularExpression("\\d{14}:测评失败3次,不再测评S7,missing\\.doc#13#10------$")),
                 qPrintable(log));
        QVERIFY2(log.contains(QRegularExpression("^\\d{14}:开始测评S6#13#10---[^:]*\\d{14}:测评结束S6#13#10------")),
                 qPrintable(log));
        QVERIFY(log.contains("测评结束S7未检测到"));
        QCOMPARE(stateOf("S7"), QString("1"));
        QVERIFY(!QFileInfo::exists(workRoot() + "/S7"));
        // A new hand-in queues it again with a full set of tries.
        worker.addcommitcode("S7");
        QTRY_COMPARE_WITH_TIMEOUT(readAll(worker.daylog).count("开始测评S7"), 4, 30000);
    }

    // Before the main window was first shown nothing is evaluated; once it
    // was, hiding it again changes nothing.
    void testNothingBeforeTheWindowWasShown()
    {
        QVERIFY(candidate("S6", guidOf(6), 1, 21, "2048", kComposite, "", kCompositeRules, answerFolderText()));
        QVERIFY(candidate("S9", guidOf(9), 1, 21, "2048", kComposite, "", kCompositeRules, answerFolderText()));
        ThreadHost host;
        host.shown = false;
        ZvServerHost::install(&host);
        const Finally undo{[] { ZvServerHost::install(nullptr); }};
        tzvCommitRule worker;
        cacheStandIn(worker);
        worker.addcommitcode("S6");
        Running running(&worker);
        QTest::qWait(tzvCommitRule::kWindowPollMs + tzvCommitRule::kPollMs);
        QCOMPARE(stateOf("S6"), QString("1"));
        QCOMPARE(host.posted.load(), 0);
        QVERIFY(!readAll(worker.daylog).contains("开始测评"));
        host.shown = true;
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("S6"), QString("2"), 30000);
        host.shown = false;
        worker.addcommitcode("S9");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("S9"), QString("2"), 30000);
    }

    // A component that does not come back from the GUI thread: the worker
    // gives up after its time-out (the candidate stays at 1), takes no other
    // candidate and posts nothing more while the step still runs, and goes
    // on once it has ended.
    void testHangingComponentCostsOneTry()
    {
        QVERIFY(candidate("S8", guidOf(8), 1, 4, "100", "", "answer.xml", {{"R1", "", "x"}}, answerFolderText()));
        QVERIFY(candidate("S9", guidOf(9), 1, 21, "2048", kComposite, "", kCompositeRules, answerFolderText()));
        Hang hang;
        ThreadHost host;
        ZvServerHost::install(&host);
        // Before the host joins its thread: the step must come back.
        const Finally undo{[&] {
            ZvServerHost::install(nullptr);
            hang.release.release(2);
        }};
        tzvCommitRule worker;
        cacheStandIn(worker);
        // Windows (type 4 -> appid 6) answers through the hanging double.
        tzvCommitRule::insertCommitComobj(6, new ZvAxObject(new HangingAssess(&hang)));
        worker.documenttimeoutms = 300;
        worker.addcommitcode("S8");
        Running running(&worker);
        QVERIFY(hang.entered.tryAcquire(1, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(worker.daylog).contains("测评结束S8等待测评组件超时"), 30000);
        QCOMPARE(stateOf("S8"), QString("1"));
        worker.addcommitcode("S9");
        QTest::qWait(3 * tzvCommitRule::kPollMs);
        QCOMPARE(worker.queuedcodes(), QStringList{"S9"});
        QCOMPARE(host.posted.load(), 1);
        QVERIFY(!readAll(worker.daylog).contains("开始测评S9"));

        hang.release.release();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("S9"), QString("2"), 30000);
        // S8 is tried again and its document now fails at once.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(worker.daylog).count("开始测评S8") >= 2, 30000);
        QCOMPARE(stateOf("S8"), QString("1"));
    }

    // A stop ends the loop at once, also while a document step hangs.
    void testStopWhileAStepHangs()
    {
        QVERIFY(candidate("S8", guidOf(8), 1, 4, "100", "", "answer.xml", {{"R1", "", "x"}}, answerFolderText()));
        Hang hang;
        ThreadHost host;
        ZvServerHost::install(&host);
        // Before the host joins its thread: the step must come back.
        const Finally undo{[&] {
            ZvServerHost::install(nullptr);
            hang.release.release(2);
        }};
        tzvCommitRule worker;
        tzvCommitRule::insertCommitComobj(6, new ZvAxObject(new HangingAssess(&hang)));
        worker.documenttimeoutms = 200;
        worker.addcommitcode("S8");
        Running running(&worker);
        QVERIFY(hang.entered.tryAcquire(1, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(worker.daylog).contains("测评结束S8"), 30000);
        QElapsedTimer stopping;
        stopping.start();
        worker.requeststop();
        QVERIFY(running.thread.wait(30000));
        QVERIFY(stopping.elapsed() < 10000);
    }
};

ZV_TEST(TestCommitRule)
#include "tst_commitrule.moc"
