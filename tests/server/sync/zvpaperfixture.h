// A room with a paper for the paper tests: a temporary program folder
// (appdir and ZV_APPDIR) whose proxy.db holds the fixture paper of
// tests/data/papers/paper.sql, published exam-control settings with a
// chosen paper method and module groups, a published room with exam code
// EXAM1, candidates, and ready pool files in zvproxydata/dbback/; on
// request the room summary of a synchronisation object, which takes the
// active batch (paper P1) and the module selection text. Restores the
// folder, the room, the account, the settings, the question store and the
// pool when it goes.
#pragma once

#include "tzvexamroomstudent.h"
#include "tzvsqlitectrol.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvguid.h"
#include "zvpaperpool.h"
#include "zvproxydb.h"
#include "zvquestionstore.h"
#include "zvtest.h"
#include "zvsqlcipher.h"
#include "zvwebroom.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

class ZvPaperFixture
{
public:
    static constexpr const char *kExamCode = "EXAM1";

    ZvPaperFixture()
        : savedDir(appdir)
        , savedEnv(qgetenv("ZV_APPDIR"))
    {
        clearShared();
    }

    ~ZvPaperFixture()
    {
        clearShared();
        tzvsyndata::setroomaccount(ZvRoomAccount());
        ZvWebRoom::publish(ZvWebRoom());
        ZvWebRoom::examslot().load(settingsRow(0));
        appdir = savedDir;
        if (savedEnv.isNull())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
    }

    // The folder, proxy.db with the fixture paper, the settings and the room.
    bool init(int papermethod = 0)
    {
        if (!dir.isValid())
            return false;
        appdir = dir.path() + QLatin1Char('/');
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
        QDir().mkpath(appdir + QStringLiteral("zvproxydata/db"));
        QDir().mkpath(appdir + QStringLiteral("zvproxydata/dbback"));
        if (!makeDb(QStringLiteral("proxy.db")) || !exec(paperSql()))
            return false;
        setPapermethod(papermethod);
        room.examcode = QString::fromLatin1(kExamCode);
        room.overridefile = 1;
        ZvWebRoom::publish(room);
        return true;
    }

    // The room summary on syndata: school, machine room and the active batch
    // of paper P1 in proxy.db, papermodule.xml holding modules. Run it before
    // candidate(): the summary publishes the candidates of proxy.db.
    bool summary(tzvsyndata &syndata, const QString &modules = QString())
    {
        const QString rows = QStringLiteral(
            "insert into Examination_School(Examination_School_guid,Examination_School_schoolCode,"
            "Examination_School_schoolName) values ('K1','T1','第一中学');"
            "insert into Examination_MachineRoom(Examination_MachineRoom_guid,Examination_MachineRoom_roomName,"
            "Examination_MachineRoom_machineCount) values ('R1','301机房',40);"
            "insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_number,"
            "Examination_ExamBatch_activate,Examination_ExamBatch_assessmentguid) values ('B1',1,1,'P1');");
        if (!summarised && !exec(rows))
            return false;
        summarised = true;
        if (!ZvCommon::WriteStrFromFile(appdir + QStringLiteral("papermodule.xml"), modules.toUtf8()))
            return false;
        ZvRoomAccount account;
        account.username = QStringLiteral("T1");
        account.examcode = QString::fromLatin1(kExamCode);
        account.overridefile = room.overridefile;
        tzvsyndata::setroomaccount(account);
        return syndata.initdata();
    }

    static QVariantMap settingsRow(int papermethod)
    {
        QVariantMap row;
        row.insert(QStringLiteral("examstate"),
                   QStringLiteral("<examstate><examtime>60</examtime><commitleasttime>15</commitleasttime>"
                                  "<htmltitle>期末考试</htmltitle><papermethod>%1</papermethod></examstate>")
                       .arg(papermethod));
        row.insert(QStringLiteral("paperinfo"),
                   QStringLiteral("{\"pt\":{\"title\":\"期末\"},"
                                  "\"papermodulegrouplist\":[{\"groupname\":\"Word\",\"guid\":\"G-WORD\"},"
                                  "{\"groupname\":\"Excel\",\"guid\":\"G-EXCEL\"},{\"groupname\":\"Flash\",\"guid\":\"G-FLASH\"}],"
                                  "\"paperrulelist\":[{\"papergroupid\":\"G-WORD\",\"interactiontype\":1},"
                                  "{\"papergroupid\":\"G-WORD\",\"interactiontype\":5},"
                                  "{\"papergroupid\":\"G-EXCEL\",\"interactiontype\":7}]}"));
        row.insert(QStringLiteral("examneedsknowtics"), QString());
        return row;
    }

    void setPapermethod(int papermethod) { ZvWebRoom::examslot().load(settingsRow(papermethod)); }

    static QString paperSql()
    {
        QFile file(ZvTest::dataPath(QStringLiteral("papers/paper.sql")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A fresh keyed database with every table at relative (a copy of one
    // template made once: fixtures skip the pauses of the production writes).
    static bool makeDb(const QString &relative)
    {
        static const QByteArray bytes = ZvProxyDb::templateBytes();
        QFile file(appdir + relative);
        return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Runs statements in one transaction on a keyed file (relative to the folder).
    static bool exec(const QString &sql, const QString &db = QStringLiteral("proxy.db"))
    {
        ZvSqlCipher::initLibrary();
        sqlite3 *connection = nullptr;
        const QByteArray path = QFile::encodeName(appdir + db);
        bool done = QFile::exists(appdir + db) && sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                    && ZvSqlCipher::keyConnection(connection, ZvSqlCipher::configuredKey()) == SQLITE_OK;
        // A pool thread of the room may be reading the file.
        if (connection)
            sqlite3_busy_timeout(connection, 10000);
        const QByteArray text = "begin;" + sql.toUtf8() + ";commit;";
        char *error = nullptr;
        done = done && sqlite3_exec(connection, text.constData(), nullptr, nullptr, &error) == SQLITE_OK;
        if (error)
            qWarning("%s", error);
        sqlite3_free(error);
        sqlite3_close(connection);
        return done;
    }

    // Cells joined by ",", rows by "|".
    static QString query(const QString &sql, const QString &db = QStringLiteral("proxy.db"))
    {
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = db;
        return sqlite.readquery(sql, QStringLiteral(","), QStringLiteral("|"));
    }

    // The guid of candidate n, in lower case as the central service may write it.
    static QString guid(int n)
    {
        return QStringLiteral("c0ffee00-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    }

    // A candidate of the room (also a row of Examination_Student), password "secret".
    ZvRoomStudent candidate(const QString &code, const QString &guid, int state = 1)
    {
        ZvRoomStudent student(new tzvexamroomstudent(nullptr));
        student->setguid(guid);
        student->usercode = code;
        student->name = QStringLiteral("考生") + code;
        student->passwd = QStringLiteral("secret");
        student->dbpath = zvAnswerDbPath(guid);
        student->electiveid = QStringLiteral("100");
        student->state = state;
        exec(QStringLiteral("insert into Examination_Student(Examination_Student_guid,Examination_Student_code,"
                            "Examination_Student_electiveid) values ('%1','%2','100')")
                 .arg(guid, code));
        room.roomstudentmap.insert(code, student);
        room.stupasswdmap.insert(code, student->passwd);
        ZvWebRoom::publish(room);
        return student;
    }

    // A ready paper database of the fixture paper in the pool folder, with
    // the exam code row (its createDate carries the label), entered into
    // Paperpoolmap when pooled.
    bool poolPaper(const QString &name, const QString &label, bool pooled = true,
                   const QString &examcode = QString::fromLatin1(kExamCode))
    {
        const QString relative = ZvPaperPool::folder() + name;
        if (!makeDb(relative))
            return false;
        const QString code = QStringLiteral("insert into Examination_ExamCode(Examination_ExamCode_guid,"
                                            "Examination_ExamCode_createDate) values ('%1','%2');")
                                 .arg(examcode, label);
        // The pool paper holds the active paper only.
        const QString active = QStringLiteral("delete from Zizezizidi_AssessmentItem where "
                                              "FK_Zizezizidi_Assessment_AssessmentItem_Guid<>'P1';");
        if (!exec(paperSql() + active + code, relative))
            return false;
        if (pooled)
            ZvPaperPool::add(name);
        return true;
    }

    // The label of the paper copied into a candidate's answer database.
    static QString labelOf(const ZvRoomStudent &student)
    {
        return query(QStringLiteral("select Examination_ExamCode_createDate from Examination_ExamCode"), student->dbpath);
    }

    static QStringList poolKeys()
    {
        QMutexLocker lock(&commoninstance->papermutex);
        return Paperpoolmap.keys();
    }

    static QStringList poolFiles()
    {
        return QDir(appdir + ZvPaperPool::folder()).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    ZvWebRoom room;

private:
    static void clearShared()
    {
        {
            QMutexLocker lock(&commoninstance->papermutex);
            Paperpoolmap.clear();
        }
        ZvQuestionStore::publish(QSharedPointer<const ZvQuestionStore>(new ZvQuestionStore));
    }

    QString savedDir;
    QByteArray savedEnv;
    bool summarised = false;
};
