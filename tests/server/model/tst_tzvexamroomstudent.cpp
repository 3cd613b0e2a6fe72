#include "tzvexamroomstudent.h"
#include "tzvrudmaterial.h"
#include "tzvstudent.h"
#include "zvsettingsfixture.h"
#include "zvquestiontypes.h"
#include "zvsqltext.h"
#include "zvtablepool.h"
#include "zvtest.h"

#include <QFile>
#include <QFileInfo>
#include <QReadLocker>

#include <new>

using namespace ZvSettingsFixture;

namespace {

// A candidate's guid as the central service may write it, in lower case,
// and the answer database it names.
const char kGuid[] = "c4d2a1e0-1111-4a22-8b33-0c44d55e6f01";
const char kAnswerDb[] = "zvproxydata/db/C4D2A1E0-1111-4A22-8B33-0C44D55E6F01.db";

// A student record holding one Examination_Student row.
class TstStudentRow : public tzvStudent
{
public:
    TstStudentRow(const QString &guidText, int state, int sexValue)
    {
        setguid(guidText);
        SETdbstate(state);
        sex = sexValue;
        code = QStringLiteral("2015001");
        pass = QStringLiteral("Pw1");
        name = QStringLiteral("张三");
        loginip = QStringLiteral("192.168.1.21");
        electiveid = QStringLiteral("3");
        examBatchGuid = QStringLiteral("B1");
        pictureGuid = QStringLiteral("pic-1");
    }
};

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

QString item(const QString &guid, int type, int sort, const QString &answerSql)
{
    return QStringLiteral("insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,"
                          "Zizezizidi_AssessmentItem_sortID,Zizezizidi_AssessmentItem_interactionType,"
                          "Zizezizidi_AssessmentItem_answer) values('%1',%2,%3,%4)")
        .arg(guid)
        .arg(sort)
        .arg(type)
        .arg(answerSql);
}

} // namespace

class TstTzvExamRoomStudent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setstate_data();
    void setstate();
    void getstupictureFillsFromRecord();
    void getstupictureRemovesOnlyOwnAnswerDbOfNewCandidate_data();
    void getstupictureRemovesOnlyOwnAnswerDbOfNewCandidate();
    void photoChoice_data();
    void photoChoice();
    void stuinfoxmlWritesClientFacts();
    void checkstuguidfromdb_data();
    void checkstuguidfromdb();
    void addstuguidtodbWritesMarkOnce();
    void addstuguidtodbWithoutDatabaseFails();
    void candidateMovesThroughStates();
    void getoptionprocess_data();
    void getoptionprocess();
    void gethistroydoc();
    void borrowedTablesGoBackToTheirPools();
    void reloadedObjectSharesGateAndState_data();
    void reloadedObjectSharesGateAndState();
    void handInIsPutBackUnlessDone_data();
    void handInIsPutBackUnlessDone();
};

void TstTzvExamRoomStudent::initTestCase()
{
    Fillquestiontypemap();
}

void TstTzvExamRoomStudent::setstate_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("loginip");
    QTest::addColumn<QString>("electiveid");
    QTest::newRow("reset unbinds") << 0 << "" << "100";
    QTest::newRow("in exam") << 1 << "10.0.0.7" << "3";
    QTest::newRow("hand-in under way") << 5 << "10.0.0.7" << "3";
}

void TstTzvExamRoomStudent::setstate()
{
    QFETCH(int, value);
    QFETCH(QString, loginip);
    QFETCH(QString, electiveid);
    tzvexamroomstudent student;
    student.state = 2;
    student.loginip = QStringLiteral("10.0.0.7");
    student.electiveid = QStringLiteral("3");
    student.Setstate(value);
    QCOMPARE(student.Getstate(), value);
    QCOMPARE(student.loginip, loginip);
    QCOMPARE(student.electiveid, electiveid);
}

void TstTzvExamRoomStudent::getstupictureFillsFromRecord()
{
    AppDir dir;
    TstStudentRow row(QString::fromLatin1(kGuid), 4, 1);
    tzvexamroomstudent student;
    student.Getstupicture(&row);
    QCOMPARE(student.GETguid(), QStringLiteral("C4D2A1E0-1111-4A22-8B33-0C44D55E6F01"));
    QCOMPARE(student.dbpath, QString::fromLatin1(kAnswerDb));
    QCOMPARE(student.usercode, QStringLiteral("2015001"));
    QCOMPARE(student.passwd, QStringLiteral("Pw1"));
    QCOMPARE(student.name, QStringLiteral("张三"));
    QCOMPARE(student.loginip, QStringLiteral("192.168.1.21"));
    QCOMPARE(student.electiveid, QStringLiteral("3"));
    QCOMPARE(student.examBatchGuid, QStringLiteral("B1"));
    QCOMPARE(student.Getstate(), 4);
    QCOMPARE(student.sextext, QStringLiteral("女"));
    row.sex = 0;
    student.Getstupicture(&row);
    QCOMPARE(student.sextext, QStringLiteral("男"));
    row.sex = 2;
    student.Getstupicture(&row);
    QVERIFY(student.sextext.isEmpty());
    QVERIFY(student.namesanswerdb());
    // A guid that is no guid names no answer database.
    for (const QString &guid : {QStringLiteral("AB-12"), QStringLiteral("../../proxy")}) {
        TstStudentRow other(guid, 4, 1);
        student.Getstupicture(&other);
        QVERIFY(student.dbpath.isEmpty());
        QVERIFY(!student.namesanswerdb());
    }
}

void TstTzvExamRoomStudent::getstupictureRemovesOnlyOwnAnswerDbOfNewCandidate_data()
{
    QTest::addColumn<QString>("guid");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("removed");
    QTest::newRow("new candidate") << kGuid << 0 << kAnswerDb << true;
    QTest::newRow("in exam keeps") << kGuid << 1 << kAnswerDb << false;
    QTest::newRow("other candidate's file") << "c4d2a1e0-1111-4a22-8b33-0c44d55e6f02" << 0 << kAnswerDb << false;
    QTest::newRow("guid of no guid's shape") << "ab-12" << 0 << "zvproxydata/db/AB-12.db" << false;
    QTest::newRow("guid climbing out") << "../../proxy" << 0 << "PROXY.db" << false;
    QTest::newRow("guid naming a sub-folder") << "sub/X" << 0 << "zvproxydata/db/SUB/X.db" << false;
}

void TstTzvExamRoomStudent::getstupictureRemovesOnlyOwnAnswerDbOfNewCandidate()
{
    QFETCH(QString, guid);
    QFETCH(int, state);
    QFETCH(QString, file);
    QFETCH(bool, removed);
    AppDir dir;
    QVERIFY(QDir().mkpath(dir.path("zvproxydata/db/SUB")));
    QVERIFY(touch(dir.path(file)));
    QVERIFY(touch(dir.path(file + "-journal")));
    TstStudentRow row(guid, state, 0);
    tzvexamroomstudent student;
    student.Getstupicture(&row);
    QCOMPARE(!QFileInfo::exists(dir.path(file)), removed);
    // Its journal goes with it: none is left for the next file of that name.
    QCOMPARE(!QFileInfo::exists(dir.path(file + "-journal")), removed);
}

void TstTzvExamRoomStudent::photoChoice_data()
{
    QTest::addColumn<bool>("photo");
    QTest::addColumn<int>("sex");
    QTest::addColumn<QString>("picstr");
    QTest::newRow("photo present") << true << 2 << "pic/pic-1.jpg";
    QTest::newRow("female") << false << 1 << "pic/woman.jpg";
    QTest::newRow("male") << false << 0 << "pic/man.jpg";
    QTest::newRow("negative sex") << false << -1 << "pic/man.jpg";
    QTest::newRow("sex 2") << false << 2 << "pic/default.jpg";
}

void TstTzvExamRoomStudent::photoChoice()
{
    QFETCH(bool, photo);
    QFETCH(int, sex);
    QFETCH(QString, picstr);
    AppDir dir;
    if (photo) {
        QVERIFY(QDir().mkpath(dir.path("zvproxydata/pic")));
        QVERIFY(touch(dir.path("zvproxydata/pic/pic-1.jpg")));
    }
    TstStudentRow row(QString::fromLatin1(kGuid), 1, sex);
    tzvexamroomstudent student;
    student.Getstupicture(&row);
    QCOMPARE(student.picstr, picstr);
}

void TstTzvExamRoomStudent::stuinfoxmlWritesClientFacts()
{
    AppDir dir;
    TstStudentRow row(QString::fromLatin1(kGuid), 2, 1);
    tzvexamroomstudent student;
    student.Getstupicture(&row);
    student.infomap.insert(QStringLiteral("examtime"), QStringLiteral("90"));
    student.infomap.insert(QStringLiteral("title"), QStringLiteral("old"));
    student.Stuinfoxml();
    QCOMPARE(student.infomap.value("usercode").toString(), QStringLiteral("2015001"));
    QCOMPARE(student.infomap.value("passwd").toString(), QStringLiteral("Pw1"));
    QCOMPARE(student.infomap.value("name").toString(), QStringLiteral("张三"));
    QCOMPARE(student.infomap.value("guid").toString(), QStringLiteral("C4D2A1E0-1111-4A22-8B33-0C44D55E6F01"));
    QCOMPARE(student.infomap.value("picstr").toString(), QStringLiteral("pic/woman.jpg"));
    QCOMPARE(student.infomap.value("title"), QVariant(QString()));
    QCOMPARE(student.infomap.value("dbstate"), QVariant(2));
    QCOMPARE(student.infomap.value("examtime").toString(), QStringLiteral("90"));
}

void TstTzvExamRoomStudent::checkstuguidfromdb_data()
{
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<bool>("database");
    QTest::addColumn<QString>("result");
    QTest::newRow("own mark") << QStringList{"2015001"} << true << "OK";
    QTest::newRow("mark twice") << QStringList{"2015001", "2015001"} << true << "验证数据库不合法";
    QTest::newRow("other code") << QStringList{"2015002"} << true << "验证数据库不合法";
    QTest::newRow("no mark") << QStringList() << true << "验证数据库不合法";
    QTest::newRow("no database") << QStringList() << false << "验证数据库不合法";
}

void TstTzvExamRoomStudent::checkstuguidfromdb()
{
    QFETCH(QStringList, marks);
    QFETCH(bool, database);
    QFETCH(QString, result);
    AppDir dir;
    tzvexamroomstudent student;
    student.usercode = QStringLiteral("2015001");
    student.dbpath = QStringLiteral("zvproxydata/db/G1.db");
    QStringList inserts;
    for (const QString &mark : marks)
        inserts << QStringLiteral("insert into Examination_Student(Examination_Student_guid) values('%1')").arg(mark);
    if (database)
        QVERIFY(createDatabase(student.dbpath, inserts));
    tzvmodelparent table;
    QCOMPARE(student.checkstuguidfromdb(&table), result);
    QCOMPARE(table.databasename, student.dbpath);
    QCOMPARE(student.checkstuguidfromdb(nullptr), QStringLiteral("ERR"));
}

void TstTzvExamRoomStudent::addstuguidtodbWritesMarkOnce()
{
    AppDir dir;
    tzvexamroomstudent student;
    // A code with an apostrophe is stored as it is, not run as SQL.
    student.usercode = QStringLiteral("O'2015");
    student.dbpath = QStringLiteral("zvproxydata/db/G1.db");
    QVERIFY(createDatabase(student.dbpath));
    tzvmodelparent table;
    QCOMPARE(student.addstuguidtodb(&table), QStringLiteral("OK"));
    QCOMPARE(student.addstuguidtodb(&table), QStringLiteral("OK"));
    QCOMPARE(readValue(student.dbpath, QStringLiteral("select count(1) from Examination_Student")), QStringLiteral("1"));
    QCOMPARE(student.checkstuguidfromdb(&table), QStringLiteral("OK"));
}

void TstTzvExamRoomStudent::addstuguidtodbWithoutDatabaseFails()
{
    AppDir dir;
    tzvexamroomstudent student;
    student.usercode = QStringLiteral("2015001");
    student.dbpath = QStringLiteral("zvproxydata/db/NONE.db");
    tzvmodelparent table;
    QCOMPARE(student.addstuguidtodb(&table), QStringLiteral("添加数据库标识失败"));
    QVERIFY(!QFileInfo::exists(dir.path(student.dbpath)));
}

// Load as new, get a marked answer database, sit, hand in, reset.
void TstTzvExamRoomStudent::candidateMovesThroughStates()
{
    AppDir dir;
    QVERIFY(QDir().mkpath(dir.path("zvproxydata/db")));
    QVERIFY(touch(dir.path(kAnswerDb))); // left from an earlier sitting
    TstStudentRow row(QString::fromLatin1(kGuid), 0, 0);
    tzvexamroomstudent student;
    student.Getstupicture(&row);
    QCOMPARE(student.Getstate(), 0);
    QVERIFY(!QFileInfo::exists(dir.path(student.dbpath)));

    // A pool paper copied into place carries no mark until it is written.
    QVERIFY(createDatabase(student.dbpath, {item("S1", 1, 1, "'A'")}));
    tzvmodelparent table;
    QCOMPARE(student.checkstuguidfromdb(&table), QStringLiteral("验证数据库不合法"));
    QCOMPARE(student.addstuguidtodb(&table), QStringLiteral("OK"));
    QCOMPARE(student.checkstuguidfromdb(&table), QStringLiteral("OK"));

    for (int value : {1, 5, 2, 3, 4}) {
        student.Setstate(value);
        QCOMPARE(student.Getstate(), value);
        QCOMPARE(student.loginip, QStringLiteral("192.168.1.21"));
    }
    student.Setstate(0);
    QCOMPARE(student.Getstate(), 0);
    QVERIFY(student.loginip.isEmpty());
    QCOMPARE(student.electiveid, QStringLiteral("100"));

    // Reloaded later in state 1, the marked database stays.
    TstStudentRow inExam(QString::fromLatin1(kGuid), 1, 0);
    tzvexamroomstudent again;
    again.Getstupicture(&inExam);
    QCOMPARE(again.checkstuguidfromdb(&table), QStringLiteral("OK"));
}

void TstTzvExamRoomStudent::getoptionprocess_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("reply");
    QTest::newRow("choice then operation, by type and sort")
        << QStringList{item("W1", 5, 1, "'doc'"), item("S2", 1, 2, "'AB'"), item("S1", 1, 1, "'A'"),
                       item("J1", 3, 1, "NULL")}
        << "+OK单选题,S1,1,单选题,S2,2,判断题,J1, ,Word操作题,W1,doc";
    QTest::newRow("comma in a stored answer")
        << QStringList{item("S1", 1, 1, "'A'"), item("W1", 5, 1, "'a,b||c'"), item("E1", 7, 2, "'x'")}
        << "+OK单选题,S1,1,Word操作题,W1,a,b||c,Excel操作题,E1,x";
    QTest::newRow("operation questions only")
        << QStringList{item("W1", 5, 1, "'d1'"), item("E1", 7, 2, "'d2'")}
        << "+OKWord操作题,W1,d1,Excel操作题,E1,d2";
    QTest::newRow("no questions") << QStringList() << "ERR题目类型查询出错";
    QTest::newRow("unknown type") << QStringList{item("S1", 1, 1, "'A'"), item("X1", 6, 1, "'?'")}
                                  << "ERR题目类型查询出错6";
}

void TstTzvExamRoomStudent::getoptionprocess()
{
    QFETCH(QStringList, items);
    QFETCH(QString, reply);
    AppDir dir;
    tzvexamroomstudent student;
    student.dbpath = QStringLiteral("zvproxydata/db/G1.db");
    QVERIFY(createDatabase(student.dbpath, items));
    QCOMPARE(student.Getoptionprocess(), reply);
}

void TstTzvExamRoomStudent::gethistroydoc()
{
    AppDir dir;
    tzvexamroomstudent student;
    student.dbpath = QStringLiteral("zvproxydata/db/G1.db");
    QVERIFY(createDatabase(student.dbpath,
                           {"insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_content,"
                            "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values('<doc>saved</doc>','Q1')",
                            "insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_content,"
                            "FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values('other','Q2')"}));
    QCOMPARE(student.Gethistroydoc(QStringLiteral("Q1")), QStringLiteral("<doc>saved</doc>"));
    QCOMPARE(student.Gethistroydoc(QStringLiteral("Q3")), QString());
    // A guid from the request stays a literal.
    QCOMPARE(student.Gethistroydoc(QStringLiteral("Q3' or '1'='1")), QString());
}

void TstTzvExamRoomStudent::borrowedTablesGoBackToTheirPools()
{
    AppDir dir;
    tzvexamroomstudent student;
    student.dbpath = QStringLiteral("zvproxydata/db/G1.db");
    QVERIFY(createDatabase(student.dbpath, {item("S1", 1, 1, "'A'")}));
    QStringList taken;
    QStringList given;
    ZvTablePool::install(
        [&](const QString &kind) -> tzvmodelparent * {
            taken << kind;
            return kind == QLatin1String("100") ? static_cast<tzvmodelparent *>(new tzvRUDMaterial)
                                                : new tzvStudent;
        },
        [&](const QString &kind, tzvmodelparent *record) {
            given << kind;
            delete record;
        });
    QCOMPARE(student.Getoptionprocess(), QStringLiteral("+OK单选题,S1,1"));
    QCOMPARE(student.Gethistroydoc(QStringLiteral("none")), QString());
    student.dbpath = QStringLiteral("zvproxydata/db/MISSING.db");
    QCOMPARE(student.Getoptionprocess(), QStringLiteral("ERR题目类型查询出错"));
    ZvTablePool::install({}, {});
    QCOMPARE(taken, (QStringList{"0", "100", "0"}));
    QCOMPARE(given, taken);
}

void TstTzvExamRoomStudent::reloadedObjectSharesGateAndState_data()
{
    QTest::addColumn<int>("before");   // the state the running object has when the load looked
    QTest::addColumn<bool>("changed"); // a request changes it after the load looked
    QTest::addColumn<int>("stored");   // what the load read from proxy.db
    QTest::addColumn<int>("after");
    QTest::newRow("nothing meanwhile: the row") << 2 << false << 3 << 3;
    QTest::newRow("a hand-in running") << 5 << false << 1 << 5;
    QTest::newRow("a hand-in ended after the read") << 1 << true << 1 << 2;
    QTest::newRow("a start after the read") << 0 << true << 0 << 1;
}

// A room load builds a new object for a candidate it had: the state and the
// answer gate are the old object's, and a change after the load looked wins
// over the row it read.
void TstTzvExamRoomStudent::reloadedObjectSharesGateAndState()
{
    QFETCH(int, before);
    QFETCH(bool, changed);
    QFETCH(int, stored);
    QFETCH(int, after);
    AppDir dir;
    tzvexamroomstudent running;
    running.Setstate(before);
    const quint64 seen = running.statechanges();
    if (changed)
        running.Setstate(after);
    tzvexamroomstudent reloaded(running);
    TstStudentRow row(QString::fromLatin1(kGuid), stored, 0);
    reloaded.Getstupicture(&row, seen);
    QCOMPARE(reloaded.Getstate(), after);
    QCOMPARE(running.Getstate(), after);
    // One gate: a writer on one object holds off the other.
    QReadLocker writing(&running.answergate);
    QVERIFY(!reloaded.answergate.tryLockForWrite());
    writing.unlock();
    running.Setstate(4);
    QCOMPARE(reloaded.Getstate(), 4);
}

void TstTzvExamRoomStudent::handInIsPutBackUnlessDone_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("end"); // "done", "failed" or "thrown"
    QTest::addColumn<int>("after");
    QTest::newRow("done") << 1 << "done" << 5;
    QTest::newRow("failed") << 1 << "failed" << 1;
    QTest::newRow("an exception") << 1 << "thrown" << 1;
    QTest::newRow("an exception before the start") << 0 << "thrown" << 0;
    QTest::newRow("another hand-in runs") << 5 << "thrown" << 5;
    QTest::newRow("handed in already") << 2 << "failed" << 2;
}

void TstTzvExamRoomStudent::handInIsPutBackUnlessDone()
{
    QFETCH(int, before);
    QFETCH(QString, end);
    QFETCH(int, after);
    tzvexamroomstudent student;
    student.Setstate(before);
    try {
        ZvHandIn handin(&student);
        QCOMPARE(handin.begun(), before < 2);
        QCOMPARE(student.Getstate(), before < 2 ? 5 : before);
        if (end == QLatin1String("done"))
            handin.done();
        else if (end == QLatin1String("thrown"))
            throw std::bad_alloc();
    } catch (const std::bad_alloc &) {
    }
    QCOMPARE(student.Getstate(), after);
}

ZV_TEST(TstTzvExamRoomStudent)
#include "tst_tzvexamroomstudent.moc"
