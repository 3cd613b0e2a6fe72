// A main and a standby ZVProxy program on this machine, each started from a
// program folder of its own (own ports, own temp folder for the
// single-instance channel), sharing the room's standby secret. The standby
// copies the main one's proxy.db and answer databases, then mirrors its
// writes: a login, an answer and a hand-in made over HTTP as the exam page
// makes them, and a write the main one made just before it stopped. A third
// program with a wrong secret copies nothing.
#include "zvtest.h"
#include "zvapptestenv.h"

#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvdemoroom.h"
#include "zvhttpcall.h"
#include "zvproxydb.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <functional>
#include <memory>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const char kSecret[] = "room-301-standby";
const char kResetTime[] = "2026-06-20 08:00:00";

struct Program
{
    QProcess process;
    QString folder;
    quint16 port = 0;

    bool start(const QString &tmp, quint16 linkPort, const QMap<QString, QString> &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZV_ROOM_CONFIRM", "1");
        env.insert("ZV_APPDIR", folder);
        env.insert("TMPDIR", tmp);
        env.insert("ZV_LINKPORT", QString::number(linkPort));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(ZvTest::built(ZV_PROXY_PROGRAM), QStringList());
        return process.waitForStarted(10000);
    }

    bool stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }

    ~Program()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(15000))
            process.kill();
    }
};

// An onlooker's reads and writes: each closes its connection afterwards
// (no program but the room server keeps its proxy.db open, and the standby
// replaces the file only while nobody else has it open).
QString query(const QString &database, const QString &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Client, nullptr);
    sqlite.databasename = database;
    return sqlite.readquery(sql, ",", "|");
}

bool run(const QString &database, const QByteArray &sql)
{
    TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Client, nullptr);
    sqlite.databasename = database;
    return sqlite.exectran(sql);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray get(quint16 port, const QString &path)
{
    return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(port).arg(path), QString(), false, 20000);
}

QByteArray post(quint16 port, const QString &path, const QString &body)
{
    return zvHttpCall(QString("http://127.0.0.1:%1%2").arg(port).arg(path), body, true, 20000);
}

QJsonObject teacher(quint16 port, const QString &endpoint, const QString &form)
{
    const ZvDemoRoom::Account account = ZvDemoRoom::teacher();
    return QJsonDocument::fromJson(zvHttpCall(QString("http://127.0.0.1:%1/teacher/").arg(port) + endpoint,
                                              "usercode=" + account.code + "&userpasswd=" + account.password + "&"
                                                  + form,
                                              true, 20000))
        .object();
}

// The candidate behind account logs in on the main server and gets a paper
// (once the paper pool has made the batch's papers): the candidate's guid,
// empty when either step failed.
QString candidateInTheExam(quint16 port, const QString &folder, const QString &code, const QString &account)
{
    if (!QTest::qWaitFor([&] { return get(port, "/loginuser.ashx?" + account) == "+OK/student/studentindex.html"; },
                         90000)
        || !QTest::qWaitFor([&] { return !get(port, "/student/createpaper.ashx?" + account).startsWith("ERR"); },
                            60000))
        return QString();
    return query(folder + "/proxy.db",
                 "select Examination_Student_guid from Examination_Student where Examination_Student_code='" + code + "'");
}

// A standby's program folder: the demo room with the given secret, the main
// server's address in client.xml, and no candidates of its own yet.
bool writeStandby(const QString &folder, quint16 port, const QString &package, quint16 mainPort, const QString &secret)
{
    if (!ZvDemoRoom::writeDemoRoom(folder, port, package, nullptr) || !ZvDemoRoom::writeStandbySecret(folder, secret))
        return false;
    QFile xml(folder + "/client.xml");
    if (!xml.open(QIODevice::ReadOnly))
        return false;
    QByteArray settings = xml.readAll();
    xml.close();
    settings.replace("<managerip></managerip>",
                     "<managerip>http://127.0.0.1:" + QByteArray::number(mainPort) + "/</managerip>");
    return writeFile(folder + "/client.xml", settings)
           && run(folder + "/proxy.db", "delete from Examination_Student;");
}

// The file events of a few folders, as the kernel reports them, so that a
// test acts at the moment a program touches a file.
class FolderEvents
{
public:
    FolderEvents()
        : fd(inotify_init1(IN_CLOEXEC))
    {
    }
    ~FolderEvents() { ::close(fd); }

    bool watch(const QString &folder)
    {
        const int wd = inotify_add_watch(fd, QFile::encodeName(folder).constData(),
                                         IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE
                                             | IN_DELETE_SELF);
        folders.insert(wd, QDir(folder).canonicalPath());
        return wd >= 0;
    }

    // Waits for the first event that match takes (its folder, the file's
    // name, the event's mask), at most ms; true when one came.
    bool waitFor(const std::function<bool(const QString &, const QString &, quint32)> &match, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        alignas(inotify_event) char buffer[64 * 1024];
        while (clock.elapsed() < ms) {
            pollfd ready = {fd, POLLIN, 0};
            if (::poll(&ready, 1, int(ms - clock.elapsed())) <= 0)
                continue;
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                if (match(folders.value(event->wd), name, event->mask))
                    return true;
            }
        }
        return false;
    }

private:
    int fd;
    QHash<int, QString> folders;
};

} // namespace

class TestStandbyRoom : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;

    // The demo room as the main server's folder: the standby secret, backup
    // on, and the time of the room's last import.
    void prepareMain(Program &main)
    {
        QVERIFY(env->prepareServerFolder(true));
        main.folder = env->programDir.path();
        main.port = env->httpPort;
        QVERIFY(ZvDemoRoom::writeStandbySecret(main.folder, kSecret));
        QVERIFY(run(main.folder + "/proxy.db", "update Examination_examrtactics set examstate="
                                               "replace(examstate,'</examstate>','<backdata>1</backdata></examstate>');"));
        QVERIFY(writeFile(main.folder + "/config/clearrecordtime.da", kResetTime));
    }

    // A standby of main in folder, under the folder's canonical path.
    bool prepareStandby(Program &standby, const QString &folder, const Program &main)
    {
        standby.folder = QDir(folder).canonicalPath();
        standby.port = ZvAppTestEnv::freePort();
        return writeStandby(standby.folder, standby.port, env->socketDir.path() + "/content.db", main.port, kSecret);
    }

private slots:
    void init() { env.reset(new ZvAppTestEnv); }
    void cleanup() { env.reset(); }

    void testStandbyMirrorsTheMainServer()
    {
        Program main;
        prepareMain(main);
        if (QTest::currentTestFailed())
            return;
        const QString package = env->socketDir.path() + "/content.db";
        const quint16 mainLink = quint16(qgetenv("ZV_LINKPORT").toUInt());

        QTemporaryDir standbyDir, standbyTmp, strangerDir, strangerTmp;
        Program standby;
        standby.folder = standbyDir.path();
        standby.port = ZvAppTestEnv::freePort();
        QVERIFY(writeStandby(standby.folder, standby.port, package, main.port, kSecret));
        Program stranger;
        stranger.folder = strangerDir.path();
        stranger.port = ZvAppTestEnv::freePort();
        QVERIFY(writeStandby(stranger.folder, stranger.port, package, main.port, "not-the-room-secret"));
        const QString standbyDb = standby.folder + "/proxy.db";

        QVERIFY(main.start(env->socketDir.path(), mainLink));
        QTRY_VERIFY_WITH_TIMEOUT(teacher(main.port, "stateindex.ashx", "").value("result").toBool(), 30000);
        QVERIFY(standby.start(standbyTmp.path(), ZvAppTestEnv::freePort()));
        QVERIFY(stranger.start(strangerTmp.path(), ZvAppTestEnv::freePort()));

        // The whole copy.
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyDb, "select count(1) from Examination_Student"), QString("3"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(standby.folder + "/config/back.da"), 30000);
        QString copied;
        QVERIFY(ZvCommon::getStrFromFile(standby.folder + "/config/back.da", copied));
        QCOMPARE(copied, QString(kResetTime));

        // A login: the candidate's state and answer database.
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString account = "usercode=" + candidate.code + "&userpasswd=" + candidate.password;
        const QString guid = candidateInTheExam(main.port, main.folder, candidate.code, account);
        QVERIFY(!guid.isEmpty());
        const QString mainAnswers = main.folder + "/zvproxydata/db/" + guid + ".db";
        const QString standbyAnswers = standby.folder + "/zvproxydata/db/" + guid + ".db";
        QVERIFY(QFile::exists(mainAnswers));
        const QString state = "select Examination_Student_dbstate||'/'||Examination_Student_loginip from "
                              "Examination_Student where Examination_Student_code='" + candidate.code + "'";
        QCOMPARE(query(main.folder + "/proxy.db", state), QString("1/127.0.0.1"));
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyDb, state), QString("1/127.0.0.1"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(ZvCommon::GetFileMd5(standbyAnswers), ZvCommon::GetFileMd5(mainAnswers), 30000);

        // An answer, saved by the exam page (update.ashx) into the candidate's answer database.
        const QString answers = "select group_concat(Zizezizidi_AssessmentItem_answer) from Zizezizidi_AssessmentItem";
        const QString unanswered = query(mainAnswers, answers);
        QVERIFY(!get(main.port, "/student/createpaper.ashx?" + account).startsWith("ERR"));
        const QJsonObject paper = QJsonDocument::fromJson(get(main.port, "/student/getpaperdata.ashx?" + account)).object();
        QString choice;
        for (const QJsonValue &question : paper.value("data").toObject().value("questionlist").toArray()) {
            if (question.toObject().value("interactionType").toString() == "1")
                choice = question.toObject().value("guid").toString();
        }
        QVERIFY(!choice.isEmpty());
        QVERIFY(QJsonDocument::fromJson(post(main.port, "/student/update.ashx?" + account,
                                             "htmlid=102&action=save&questionguid=" + choice + "&answer=B"))
                    .object()
                    .value("result")
                    .toBool());
        QVERIFY(query(mainAnswers, answers) != unanswered);
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyAnswers, answers), query(mainAnswers, answers), 30000);

        // The candidate hands in (commitpaper.ashx).
        QVERIFY(QJsonDocument::fromJson(get(main.port, "/student/commitpaper.ashx?" + account))
                    .object()
                    .value("result")
                    .toBool());
        const QString handedIn = "select Examination_Student_dbstate||'/'||Examination_Student_submitTime from "
                                 "Examination_Student where Examination_Student_code='" + candidate.code + "'";
        const QString mainHandedIn = query(main.folder + "/proxy.db", handedIn);
        QVERIFY2(mainHandedIn.startsWith("2/") && mainHandedIn.size() > 2, qPrintable(mainHandedIn));
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyDb, handedIn), mainHandedIn, 30000);
        // Every column of the candidate's row, the hand-in's scores and times included.
        const QString row = "select * from Examination_Student where Examination_Student_code='" + candidate.code + "'";
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyDb, row), query(main.folder + "/proxy.db", row), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(ZvCommon::GetFileMd5(standbyAnswers), ZvCommon::GetFileMd5(mainAnswers), 30000);

        // A write, and the main server stops at once; after its restart the
        // standby catches up.
        const ZvDemoRoom::Candidate other = ZvDemoRoom::candidates().at(1);
        const QString cheated = "select Examination_Student_isCheated from Examination_Student where "
                                "Examination_Student_code='" + other.code + "'";
        teacher(main.port, "changestustate.ashx", "ftype=3&stucodeid=" + other.code);
        QVERIFY(main.stop());
        QCOMPARE(query(main.folder + "/proxy.db", cheated), QString("1"));
        QVERIFY(main.start(env->socketDir.path(), mainLink));
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyDb, cheated), QString("1"), 60000);
        QCOMPARE(query(standbyDb, "select count(1) from Examination_Student"), QString("3"));
        // And it goes on mirroring the restarted one.
        const ZvDemoRoom::Candidate third = ZvDemoRoom::candidates().at(2);
        QTRY_VERIFY_WITH_TIMEOUT(teacher(main.port, "stateindex.ashx", "").value("result").toBool(), 30000);
        teacher(main.port, "changestustate.ashx", "ftype=3&stucodeid=" + third.code);
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyDb, "select Examination_Student_isCheated from Examination_Student "
                                                   "where Examination_Student_code='" + third.code + "'"),
                                  QString("1"), 60000);

        // The wrong secret: nothing copied.
        QCOMPARE(query(stranger.folder + "/proxy.db", "select count(1) from Examination_Student"), QString("0"));
        QVERIFY(!QFile::exists(stranger.folder + "/config/back.da"));
        QCOMPARE(QDir(stranger.folder + "/zvproxydata/db").entryList(QDir::Files), QStringList());
        QVERIFY(standby.stop());
        QVERIFY(stranger.stop());
    }

    // A standby that took over (its client.xml names no main server any
    // more) starts on the last copy of the main one's proxy.db, made before a
    // candidate's start reached it: state 0 there, yet the mirrored answer
    // database holds a saved answer. The load keeps it, set aside in a folder
    // under resetback/ that log.txt names.
    void testTakenOverStandbyKeepsAnswersOfACandidateAtStateZero()
    {
        QVERIFY(env->prepareServerFolder(true));
        Program room;
        room.folder = env->programDir.path();
        room.port = env->httpPort;
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString guid = candidate.guid.toUpper();
        const QString answers = room.folder + "/zvproxydata/db/" + guid + ".db";
        QVERIFY(QDir().mkpath(room.folder + "/zvproxydata/db"));
        QVERIFY(ZvProxyDb::create(answers));
        QVERIFY(run(answers, "insert into Examination_Student(Examination_Student_guid) values('" + guid.toUtf8()
                                 + "');insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                                   "Zizezizidi_AssessmentItem_interactionType,Zizezizidi_AssessmentItem_answer) "
                                   "values('Q1',1,'B');"));
        const QString state = "select Examination_Student_dbstate from Examination_Student where "
                              "Examination_Student_code='" + candidate.code + "'";
        QCOMPARE(query(room.folder + "/proxy.db", state), QString("0"));

        QVERIFY(room.start(env->socketDir.path(), quint16(qgetenv("ZV_LINKPORT").toUInt())));
        const QString named = "考生" + candidate.code + "未开考,其答题数据库已移至";
        QString log;
        QTRY_VERIFY_WITH_TIMEOUT(ZvCommon::getStrFromFile(room.folder + "/log.txt", log) && log.contains(named), 30000);
        QVERIFY(room.stop());

        const int at = log.indexOf(named) + named.size();
        const QString aside = log.mid(at, log.indexOf('\n', at) - at);
        QVERIFY2(aside.startsWith(QDir(room.folder).canonicalPath() + "/resetback/")
                     || aside.startsWith(room.folder + "/resetback/"),
                 qPrintable(aside));
        QVERIFY(aside.endsWith("/db/" + guid + ".db"));
        QCOMPARE(query(aside, "select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem"), QString("B"));
        QCOMPARE(query(aside, "select Examination_Student_guid from Examination_Student"), guid);
        QVERIFY(!QFile::exists(answers));
    }

    // The teacher ends the batch on the main server with a candidate in the
    // exam. The standby, which mirrors the candidate in the exam for a good
    // while, leaves the end to the main server (which runs no batch of its
    // own, it would otherwise hand in at once): the main server hands in, the
    // standby mirrors its row as it is.
    void testStandbyLeavesTheEndToTheMainServer()
    {
        Program main;
        prepareMain(main);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir standbyDir, standbyTmp;
        Program standby;
        QVERIFY(prepareStandby(standby, standbyDir.path(), main));
        QVERIFY(main.start(env->socketDir.path(), quint16(qgetenv("ZV_LINKPORT").toUInt()),
                           {{"ZV_END_GRACE_MS", "20000"}}));
        QTRY_VERIFY_WITH_TIMEOUT(teacher(main.port, "stateindex.ashx", "").value("result").toBool(), 30000);
        QVERIFY(standby.start(standbyTmp.path(), ZvAppTestEnv::freePort(), {{"ZV_END_GRACE_MS", "1"}}));
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString account = "usercode=" + candidate.code + "&userpasswd=" + candidate.password;
        QVERIFY(!candidateInTheExam(main.port, main.folder, candidate.code, account).isEmpty());
        const QString row = "select * from Examination_Student where Examination_Student_code='" + candidate.code + "'";
        const QString state = "select Examination_Student_dbstate from Examination_Student where "
                              "Examination_Student_code='" + candidate.code + "'";
        const QString standbyDb = standby.folder + "/proxy.db";
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyDb, state), QString("1"), 60000);

        QVERIFY(teacher(main.port, "editbatch.ashx", "batchtype=2").value("result").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(query(main.folder + "/proxy.db", state), QString("2"), 90000);
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyDb, row), query(main.folder + "/proxy.db", row), 30000);
        const QString handedIn = "考生" + candidate.code + "考试已结束(场次已结束)";
        QString log;
        // Its line is written after the hand-in is stored.
        QTRY_VERIFY_WITH_TIMEOUT(ZvCommon::getStrFromFile(main.folder + "/log.txt", log) && log.contains(handedIn), 10000);
        log.clear();
        ZvCommon::getStrFromFile(standby.folder + "/log.txt", log);
        QVERIFY2(!log.contains("考试已结束"), qPrintable(log));
        QVERIFY(standby.stop());
        QVERIFY(main.stop());
    }

    // The standby holds the room when the main server's data are reset
    // (a new import time) and it copies them whole again; killed (SIGKILL)
    // at a chosen moment of that copy, it still holds its students and the
    // candidate's answer database, and once started again it completes the
    // copy with nothing left beside its files.
    void testStandbyKilledInItsWholeCopyKeepsItsRoom_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("the copy being written") << "copy";
        QTest::newRow("proxy.db just replaced") << "swap";
        QTest::newRow("an answer database removed") << "answers";
    }

    void testStandbyKilledInItsWholeCopyKeepsItsRoom()
    {
        QFETCH(QString, moment);
        Program main;
        prepareMain(main);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir standbyDir, standbyTmp;
        Program standby;
        QVERIFY(prepareStandby(standby, standbyDir.path(), main));
        QVERIFY(main.start(env->socketDir.path(), quint16(qgetenv("ZV_LINKPORT").toUInt())));
        QTRY_VERIFY_WITH_TIMEOUT(teacher(main.port, "stateindex.ashx", "").value("result").toBool(), 30000);
        // A candidate in the exam: an answer database on the main server.
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QString account = "usercode=" + candidate.code + "&userpasswd=" + candidate.password;
        const QString guid = candidateInTheExam(main.port, main.folder, candidate.code, account);
        QVERIFY(!guid.isEmpty());
        const QString mainAnswers = main.folder + "/zvproxydata/db/" + guid + ".db";
        const QString standbyAnswers = standby.folder + "/zvproxydata/db/" + guid + ".db";
        const QString answerMd5 = ZvCommon::GetFileMd5(mainAnswers);
        QVERIFY(!answerMd5.isEmpty());

        // The standby's first copy: the room and the answer database.
        const QString standbyDb = standby.folder + "/proxy.db";
        const QString students = "select count(1) from Examination_Student";
        QVERIFY(standby.start(standbyTmp.path(), ZvAppTestEnv::freePort()));
        QTRY_COMPARE_WITH_TIMEOUT(ZvCommon::GetFileMd5(standbyAnswers), answerMd5, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(query(standbyDb, students), QString("3"), 30000);
        QString copied;
        QVERIFY(ZvCommon::getStrFromFile(standby.folder + "/config/back.da", copied));
        QCOMPARE(copied, QString(kResetTime));

        // The main server's data reset: the next pass copies them whole;
        // the standby dies at the moment.
        FolderEvents events;
        const QString answerFolder = standby.folder + "/zvproxydata/db";
        QVERIFY(events.watch(standby.folder) && events.watch(answerFolder) && events.watch(standby.folder + "/config"));
        const char later[] = "2026-06-21 08:00:00";
        QVERIFY(writeFile(main.folder + "/config/clearrecordtime.da", later));
        const bool atTheMoment = events.waitFor(
            [&](const QString &folder, const QString &name, quint32 mask) {
                const bool done = folder.endsWith("/config") && name == "back.da" && (mask & IN_CLOSE_WRITE);
                if (moment == "copy")
                    return done || (folder == standby.folder && name == "proxy.db.copy" && (mask & IN_CREATE));
                if (moment == "swap")
                    return done || (folder == standby.folder && name == "proxy.db" && (mask & IN_MOVED_TO));
                return done || (folder == answerFolder
                                && (((mask & (IN_DELETE | IN_MOVED_FROM)) && name.endsWith(".db")) || (mask & IN_DELETE_SELF)));
            },
            60000);
        ::kill(pid_t(standby.process.processId()), SIGKILL);
        QVERIFY(standby.process.waitForFinished(10000));
        QVERIFY(atTheMoment);
        QCOMPARE(query(standbyDb, students), QString("3"));
        QCOMPARE(ZvCommon::GetFileMd5(standbyAnswers), answerMd5);

        // Started again, it copies whole again (a later reset than any it
        // saw); nothing is left beside.
        const char again[] = "2026-06-22 08:00:00";
        QVERIFY(writeFile(main.folder + "/config/clearrecordtime.da", again));
        QVERIFY(standby.start(standbyTmp.path(), ZvAppTestEnv::freePort()));
        // A loaded machine: the restart's room load and the whole copy take their time.
        QTRY_VERIFY_WITH_TIMEOUT(ZvCommon::getStrFromFile(standby.folder + "/config/back.da", copied)
                                     && copied == QString(again),
                                 150000);
        QCOMPARE(query(standbyDb, students), QString("3"));
        QCOMPARE(ZvCommon::GetFileMd5(standbyAnswers), answerMd5);
        QVERIFY(standby.stop());
        QCOMPARE(QDir(standby.folder).entryList({"proxy.db.*"}, QDir::Files), QStringList());
        QCOMPARE(QDir(answerFolder).entryList({"*.copy*"}, QDir::Files), QStringList());
        QVERIFY(main.stop());
    }
};

ZV_TEST(TestStandbyRoom)
#include "tst_standbyroom.moc"
