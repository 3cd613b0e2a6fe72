// Re-scoring of stored answers through the dialog's 测评试卷 menu on the
// fixture's central databases (test MariaDB behind the ODBC driver name),
// with the exam site's files served by the central stand-in and the
// assessment component from the server's program folder: choice answers,
// zvip documents assessed by the component, written back per answer, per
// sheet and per candidate; a second run finds nothing; an unreachable
// answer store changes nothing; a candidate that fails ends the run with its
// name and reason and the next run goes on from the candidates left; a bank
// that does not answer scores nobody; the running room server's job threads
// serve rule documents whole while a run merges the bank into its question
// store.
#include "zvtest.h"
#include "zvapptestenv.h"
#include "zvproxytest.h"

#include "mainwindow.h"

#include "tzvcustomservicedialog.h"
#include "tzvcustomservicedialogform.h"
#include "zvcentralprocess.h"
#include "zvcentralsite.h"
#include "zvquestionstore.h"

#include <QAction>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("zvtest_r%1_").arg(QCoreApplication::applicationPid());

using ZvCentralSite::odbc;

using ZvCentralSite::select;

// The fixture's answers of candidate number k among the answered (every
// fifth): the score list and the total.
QPair<QString, QString> expected(int k)
{
    const QString list = QStringLiteral("%1,2,2,%2,1,%3")
                             .arg(k % 2 == 0 ? "2" : "0", k % 3 == 2 ? "0" : "3", k % 3 == 0 ? "10" : "2.5");
    float total = 0;
    for (const QString &part : list.split(','))
        total += part.toFloat();
    return {list, QString::number(double(total), 'f', 1)};
}

// The body of a GET on 127.0.0.1 over a plain socket (any thread); empty
// when the exchange fails.
QByteArray rawGet(quint16 port, const QByteArray &target)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return QByteArray();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray reply;
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[8192];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, int(n));
    }
    ::close(fd);
    const int body = reply.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : reply.mid(body + 4);
}

} // namespace

class tst_ZvRescore : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZvAppTestEnv> env;
    std::unique_ptr<TZVCustomServiceDialog> tool;
    std::unique_ptr<ZvCentralProcess> central;
    QTemporaryDir site;

    void trigger(const QString &text)
    {
        for (QAction *action : tool->findChildren<QAction *>())
            if (action->text() == text)
                action->trigger();
    }
    QStringList log() const { return tool->ui->textEdit->toPlainText().split('\n'); }
    // code → dbstate, score, resultScore of every answered candidate.
    QMap<QString, QStringList> candidates()
    {
        QMap<QString, QStringList> found;
        for (const QStringList &row :
             select("select Examination_Student_RuRA_WEB_Security_User_code, Examination_Student_guid,"
                    " Examination_Student_RuRA_WEB_Security_User_dbstate, Examination_Student_score from "
                    + kPrefix + "dc.Examination_Student where Examination_Student_inceptASIRes=1")) {
            const QList<QStringList> sheet =
                select("select Zizezizidi_ASIResponse_resultScore from " + kPrefix
                       + "as.Zizezizidi_ASIResponse where FK_Examination_Student_ASIResponse_Guid='" + row.at(1)
                       + "' order by Zizezizidi_ASIResponse_createdTime desc");
            found.insert(row.at(0), {row.at(2), row.at(3), sheet.value(0).value(0), sheet.value(1).value(0)});
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            QSKIP("no test database server");
        QVERIFY(ZvCentralSite::copyDemo(site.path()));
    }
    void init()
    {
        QProcess fixture;
        fixture.start(ZvTest::built(ZV_CENTRALDB_PROGRAM),
                      {"--prefix", kPrefix, "--students", "60", "--photo-bytes", "0", "--site", site.path()});
        QVERIFY(fixture.waitForFinished(120000));
        QVERIFY2(fixture.exitCode() == 0, fixture.readAllStandardError().constData());
        central.reset(new ZvCentralProcess);
        QVERIFY(central->start({"--data", site.path()}));
        env.reset(new ZvAppTestEnv);
        const QString program = QFileInfo(ZvTest::built(ZV_PROXY_PROGRAM)).absolutePath();
        for (const QString &library : QDir(program).entryList({"lib*.so"}, QDir::Files))
            QVERIFY(QFile::copy(program + "/" + library, appdir + library));
        qputenv("ZV_DRIVES", (env->programDir.path() + "/drives").toLocal8Bit());
        QVERIFY(QDir().mkpath(env->programDir.path() + "/drives/c/myexam"));
        tool.reset(new TZVCustomServiceDialog);
        tool->initmenu();
        tool->ui->sqllineEdit->setText(" " + odbc(kPrefix + "jc") + " ");
        tool->ui->dclineEdit->setText(odbc(kPrefix + "dc"));
        tool->ui->tikulineEdit->setText(odbc(kPrefix + "tk"));
        tool->ui->kaowu_lineEdit->setText(central->url(QString()));
    }
    void cleanup()
    {
        tool.reset();
        env.reset();
        central.reset();
        qunsetenv("ZV_DRIVES");
    }
    void cleanupTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ZV_MYSQL_PORT"))
            return;
        ZvCentralSite::dropDatabases(kPrefix);
    }

    void testRunsScoreTheWaitingCandidatesOfTheirScope_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("scored"); // account codes
        QTest::addColumn<int>("schools");
        // Candidate i (code i + 1) answered when i % 5 == 0; its school is i % 12,
        // schools 0-2 in county 0101, 0-5 in city 01.
        QTest::newRow("school") << "按学校测评" << " 0101000001 " << QStringList({"0000000001"}) << 1;
        QTest::newRow("county") << "按区县测评" << "0101"
                                << QStringList({"0000000001", "0000000026", "0000000051"}) << 3;
        QTest::newRow("city") << "按地市测评" << "01"
                              << QStringList({"0000000001", "0000000006", "0000000016", "0000000026",
                                              "0000000041", "0000000051"})
                              << 6;
        QTest::newRow("candidate") << "按学生测评" << "0000000016" << QStringList({"0000000016"}) << 0;
    }
    void testRunsScoreTheWaitingCandidatesOfTheirScope()
    {
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(QStringList, scored);
        QFETCH(int, schools);
        const QMap<QString, QStringList> before = candidates();
        QCOMPARE(before.size(), 12);
        // The room's own rule entries stay beside the bank's.
        auto own = QSharedPointer<ZvQuestionStore>::create();
        own->Rulexmlmap.insert("room", "own");
        ZvQuestionStore::publish(own);
        tool->ui->xuehaolineEdit->setText(code);
        trigger(action);
        const QStringList lines = log();
        if (schools > 0) {
            QCOMPARE(lines.first(), QStringLiteral("学校数量为:%1").arg(schools));
            QVERIFY(lines.contains("当前测评第1个学校"));
            QVERIFY(lines.contains("学生总数:1,正在测评第1个学生"));
            QCOMPARE(lines.count("测评成功"), scored.size());
            QCOMPARE(lines.last(), QString("恭喜你测评结束"));
        }
        const QMap<QString, QStringList> after = candidates();
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            const int k = (it.key().toInt() - 1) / 5;
            if (!scored.contains(it.key())) {
                QCOMPARE(it.value(), before.value(it.key()));
                continue;
            }
            const auto want = expected(k);
            QCOMPARE(it.value(), QStringList({"4", want.second, want.first, "NULL"}));
            QVERIFY2(lines.contains(want.first + ","), qPrintable(lines.join('\n')));
        }
        // Each scored candidate's zvip answer: its score and the component's report.
        const QList<QStringList> answers =
            select("select Zizezizidi_ASIResponseItem_score, Zizezizidi_ASIResponseItem_rUDReport from " + kPrefix
                   + "as.Zizezizidi_ASIResponseItem where Zizezizidi_ASIResponseItem_score is not null");
        QCOMPARE(answers.size(), scored.size());
        for (const QStringList &answer : answers) {
            QVERIFY(answer.at(0) == "10" || answer.at(0) == "2.5");
            QVERIFY2(QByteArray::fromBase64(answer.at(1).toLatin1()).contains("192.168.1."), qPrintable(answer.at(1)));
        }
        // The bank's rules are in the room's question store now.
        QCOMPARE(ZvQuestionStore::current()->Rulexmlmap.size(), 5);
        QCOMPARE(ZvQuestionStore::current()->Rulexmlmap.value("room"), QString("own"));
        QCOMPARE(ZvQuestionStore::current()->Ruleitemmap.size(), 8);

        // A second run finds no waiting candidate and writes nothing.
        trigger(action);
        if (schools > 0) {
            QVERIFY(log().last() == QString("恭喜你测评结束"));
            QVERIFY(log().filter("学生已经测评完毕").size() == schools);
        } else {
            QCOMPARE(log(), QStringList({"学生已经测评"}));
        }
        QCOMPARE(candidates(), after);
    }

    void testScoreButtonReadsTheCurrentExamDatabaseAndLocalFiles()
    {
        // The sheets lie in the current-exam database here.
        for (const char *table : {"Zizezizidi_ASIResponse", "Zizezizidi_ASIResponseItem", "CMS_File"}) {
            select("create table " + kPrefix + "dc." + table + " like " + kPrefix + "as." + table);
            select("insert into " + kPrefix + "dc." + table + " select * from " + kPrefix + "as." + table);
        }
        select("update " + kPrefix + "as.Zizezizidi_ASIResponse set Zizezizidi_ASIResponse_assessmentItemGuid=''");
        const QString drive = env->programDir.path() + "/drives/c/";
        for (const char *name : {"environment.xml", "papertactics.xml"})
            QVERIFY(QFile::copy(site.path() + "/AgentList/" + name, drive + name));
        QMap<QString, QString> guids;
        for (const QStringList &row : select("select Examination_Student_RuRA_WEB_Security_User_code, "
                                             "Examination_Student_guid from " + kPrefix + "dc.Examination_Student"))
            guids.insert(row.at(0), row.at(1));
        tool->ui->dclineEdit->setText(" " + odbc(kPrefix + "dc") + " ");
        tool->ui->xuehaolineEdit->setText(guids.value("0000000001") + ",../x," + guids.value("0000000026"));
        QMap<QString, QStringList> before = candidates();
        tool->ui->pushButton_14->click();
        const QStringList lines = log();
        QVERIFY2(lines.contains("../x有问题,请检查"), qPrintable(lines.join('\n')));
        QVERIFY(!QFileInfo::exists(drive + "x") && !QFileInfo::exists(drive + "myexam/../x"));
        const QMap<QString, QStringList> after = candidates();
        for (const QString &code : before.keys()) {
            if (code != "0000000001" && code != "0000000026") {
                QCOMPARE(after.value(code), before.value(code));
                continue;
            }
            const auto want = expected((code.toInt() - 1) / 5);
            QCOMPARE(after.value(code).mid(0, 2), QStringList({"4", want.second}));
            QCOMPARE(QDir(drive + "myexam/" + guids.value(code)).entryList(QDir::Files).size(), 1);
        }
        // The press released its component; a run afterwards makes its own.
        QVERIFY(!tool->assessobject);
        tool->ui->xuehaolineEdit->setText("0102");
        trigger("按区县测评");
        QCOMPARE(log().count("测评成功"), 3);
        QCOMPARE(log().last(), QString("恭喜你测评结束"));
    }

    // Candidates of the room ask for rule documents over HTTP while a run
    // loads the bank and publishes the merged store: each answer is a whole
    // document of one published store, and a bank question, once served,
    // stays served.
    void testRoomServesRuleDocumentsWholeDuringARun()
    {
        QVERIFY(env->prepareServerFolder(true));
        ZvQuestionStore::publish(QSharedPointer<ZvQuestionStore>::create()); // the room loads its own
        qputenv("ZV_ROOM_CONFIRM", "1");
        auto room = std::make_unique<MainWindow>();
        const bool started = room->initui() && room->initdata();
        qunsetenv("ZV_ROOM_CONFIRM");
        QVERIFY(started);
        const ZvDemoRoom::Candidate candidate = ZvDemoRoom::candidates().at(0);
        const QByteArray account = ("usercode=" + candidate.code + "&userpasswd=" + candidate.password).toUtf8();
        QTRY_COMPARE_WITH_TIMEOUT(ZvTest::httpGet(env->httpPort, "/loginuser.ashx?" + account),
                                  QByteArray("+OK/student/studentindex.html"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!ZvQuestionStore::current()->Rulexmlmap.isEmpty(), 20000);
        const QSharedPointer<const ZvQuestionStore> before = ZvQuestionStore::current();
        const QString own = before->Rulexmlmap.firstKey();
        const QByteArray ownReply = "OK+" + before->Rulexmlmap.first().toUtf8();
        const QList<QStringList> bankRows =
            select("select m.FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid from " + kPrefix
                   + "tk.Zizezizidi_RUDMaterial m join " + kPrefix + "tk.Zizezizidi_RUDRuleItem r on "
                   "r.FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid=m.FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid");
        QVERIFY(!bankRows.isEmpty());
        const QString bank = bankRows.first().first().toUpper();
        for (const QString &key : before->Rulexmlmap.keys())
            QVERIFY(key.compare(bank, Qt::CaseInsensitive) != 0);

        // Each thread asks for the room's question and the bank's in turn.
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        const int threads = 4;
        std::vector<QList<QByteArray>> seen(threads);
        std::vector<std::thread> askers;
        for (int t = 0; t < threads; ++t)
            askers.emplace_back([&, t] {
                const QByteArray path = "/student/getdata.ashx?" + account + "&action=aammaterialxml&questionguid=";
                while (!stop) {
                    seen[size_t(t)] << rawGet(env->httpPort, path + own.toUtf8())
                                    << rawGet(env->httpPort, path + bank.toUtf8());
                    ++answered;
                }
            });
        QTRY_VERIFY_WITH_TIMEOUT(answered >= threads, 30000);
        tool->ui->xuehaolineEdit->setText("0101000001");
        trigger("按学校测评");
        const int during = answered;
        QTRY_VERIFY_WITH_TIMEOUT(answered >= during + threads, 30000); // answers after the publish
        stop = true;
        for (std::thread &asker : askers)
            asker.join();
        room.reset();
        QCOMPARE(log().last(), QString("恭喜你测评结束"));

        const QSharedPointer<const ZvQuestionStore> after = ZvQuestionStore::current();
        QCOMPARE(after->Rulexmlmap.value(own), before->Rulexmlmap.value(own));
        QString bankDocument;
        for (auto it = after->Rulexmlmap.constBegin(); it != after->Rulexmlmap.constEnd(); ++it)
            if (it.key().compare(bank, Qt::CaseInsensitive) == 0)
                bankDocument = it.value();
        const QByteArray bankReply = "OK+" + bankDocument.toUtf8();
        QVERIFY(bankReply.size() > 3);
        int unserved = 0; // answers from before the publish
        for (const QList<QByteArray> &answers : seen) {
            bool served = false;
            for (int i = 0; i < answers.size(); i += 2) {
                QCOMPARE(answers.at(i), ownReply);
                const QByteArray &answer = answers.at(i + 1);
                if (answer == bankReply) {
                    served = true;
                    continue;
                }
                QCOMPARE(QString::fromUtf8(answer), served ? QString::fromUtf8(bankReply) : QString("ERR文件没有找到"));
                ++unserved;
            }
            QVERIFY(served);
        }
        QVERIFY(unserved > 0);
    }

    // The second school's candidate fails (its answer store is not in the
    // IoC file): the run ends there naming it; once mended, the next run
    // scores the candidates left and leaves the first one as it was.
    void testFailingCandidateIsNamedAndTheNextRunGoesOn()
    {
        const QString table = kPrefix + "dc.Examination_Student";
        const QString waiting = " where Examination_Student_inceptASIRes=1 and "
                                "Examination_Student_RuRA_WEB_Security_User_dbstate=10";
        const QList<QStringList> stores = select("select Examination_Student_guid, Examination_Student_asiresponseURL from "
                                                 + table + waiting);
        QVERIFY(!stores.isEmpty());
        QString failing;
        QTextEdit *text = tool->ui->textEdit;
        connect(text, &QTextEdit::textChanged, text, [&] {
            if (failing.isEmpty() && text->document()->lastBlock().text() == "当前测评第2个学校") {
                failing = "unset";
                select("update " + table + " set Examination_Student_asiresponseURL='nostore'" + waiting);
            }
        });
        const QMap<QString, QStringList> before = candidates();
        tool->ui->xuehaolineEdit->setText("0101");
        trigger("按区县测评");
        for (const QStringList &store : stores)
            select("update " + table + " set Examination_Student_asiresponseURL=? where Examination_Student_guid=?",
                   {store.at(1), store.at(0)});
        QStringList lines = log();
        QCOMPARE(lines.last(), QString("测评失败"));
        QCOMPARE(lines.count("测评成功"), 1);
        const QStringList named = lines.filter("测评出错:");
        QCOMPARE(named.size(), 1);
        QVERIFY2(QRegularExpression("^学生[0-9A-Fa-f-]{36}测评出错:数据库连接没有找到$").match(named.first()).hasMatch(),
                 qPrintable(named.first()));
        const QString guid = named.first().mid(2, 36);
        const QMap<QString, QStringList> first = candidates();
        QStringList scored;
        for (auto it = first.constBegin(); it != first.constEnd(); ++it)
            if (it.value() != before.value(it.key()))
                scored << it.key();
        QCOMPARE(scored.size(), 1);
        QVERIFY(select("select Examination_Student_guid from " + table + " where "
                       "Examination_Student_RuRA_WEB_Security_User_code=?", {scored.first()}).value(0).value(0) != guid);

        trigger("按区县测评");
        lines = log();
        QCOMPARE(lines.last(), QString("恭喜你测评结束"));
        QCOMPARE(lines.count("测评成功"), 2);
        QCOMPARE(lines.filter("学生已经测评完毕").size(), 1);
        const QMap<QString, QStringList> second = candidates();
        QCOMPARE(second.value(scored.first()), first.value(scored.first()));
        for (const QString &code : {"0000000001", "0000000026", "0000000051"}) {
            const auto want = expected((QString(code).toInt() - 1) / 5);
            QCOMPARE(second.value(code).mid(0, 3), QStringList({"4", want.second, want.first}));
        }
    }

    // Without the question bank no choice answer can be scored: no run
    // writes a score.
    void testBankThatDoesNotAnswerScoresNobody_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("按学校测评") << false;
        QTest::newRow("测评学生") << true;
    }
    void testBankThatDoesNotAnswerScoresNobody()
    {
        QFETCH(bool, button);
        const QString drive = env->programDir.path() + "/drives/c/";
        for (const char *name : {"environment.xml", "papertactics.xml"})
            QVERIFY(QFile::copy(site.path() + "/AgentList/" + name, drive + name));
        // The button reads the sheets in the current-exam database.
        for (const char *table : {"Zizezizidi_ASIResponse", "Zizezizidi_ASIResponseItem", "CMS_File"}) {
            select("create table " + kPrefix + "dc." + table + " like " + kPrefix + "as." + table);
            select("insert into " + kPrefix + "dc." + table + " select * from " + kPrefix + "as." + table);
        }
        const QString guid = select("select Examination_Student_guid from " + kPrefix + "dc.Examination_Student where "
                                    "Examination_Student_RuRA_WEB_Security_User_code='0000000001'")
                                 .value(0)
                                 .value(0);
        QVERIFY(!guid.isEmpty());
        tool->ui->tikulineEdit->setText(odbc(kPrefix + "nosuch"));
        const QMap<QString, QStringList> before = candidates();
        if (button) {
            tool->ui->xuehaolineEdit->setText(guid);
            tool->ui->pushButton_14->click();
        } else {
            tool->ui->xuehaolineEdit->setText("0101000001");
            trigger("按学校测评");
            QCOMPARE(log().last(), QString("初始化测评环境失败"));
        }
        QVERIFY2(log().filter("中心数据库查询失败:").value(0).contains("----select * from Zizezizidi_RUDRuleItem"),
                 qPrintable(log().join('\n')));
        QCOMPARE(candidates(), before);
        const QList<QStringList> sheets = select("select count(*) from " + kPrefix + "dc.Zizezizidi_ASIResponse where "
                                                 "Zizezizidi_ASIResponse_resultScore is not null");
        QCOMPARE(sheets.value(0).value(0), QString("0"));
    }

    void testAnUnreachableStoreChangesNothing()
    {
        QFile ioc(site.path() + "/AgentList/IoC.xml");
        QVERIFY(ioc.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(ioc.readAll());
        ioc.close();
        text.replace("name=\"store1\"", "name=\"STORE1\"")
            .replace("port=" + qEnvironmentVariable("ZV_MYSQL_PORT"), "port=1");
        QVERIFY(ioc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ioc.write(text.toUtf8());
        ioc.close();
        const QMap<QString, QStringList> before = candidates();
        tool->ui->xuehaolineEdit->setText("0101");
        trigger("按区县测评");
        QCOMPARE(log().last(), QString("测评失败"));
        QCOMPARE(log().count("测评成功"), 0);
        QVERIFY2(QRegularExpression("^学生[0-9A-Fa-f-]{36}测评出错:中心数据库查询失败:打开数据库失败$")
                     .match(log().value(log().size() - 2))
                     .hasMatch(),
                 qPrintable(log().join('\n')));
        QCOMPARE(candidates(), before);
    }
};

ZV_TEST(tst_ZvRescore)
#include "tst_zvrescore.moc"
