// tzvsyndata: the object, its process-wide values, the room summary
// (initdata, LoadStudentToMap) and the exam-control settings (LoadExamstate).
//
// A summary builds a new ZvWebRoom from the published one (so the account
// and the software list stay), fills it step by step from proxy.db and
// publishes it whole at every exit, so what the steps before a failure did
// is published too (the counts, the settings, the room's names). Summaries
// run one at a time process-wide (g_loadLock); the room's candidates are
// replaced by the ones the summary reads, so a former batch's candidates
// leave the room. Candidates are owned by the rooms that hold them.
#include "tzvsyndata.h"

#include "tzvexambatch.h"
#include "tzvexamination_machineroom.h"
#include "tzvexamroomstudent.h"
#include "tzvexamstate.h"
#include "tzvschool.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvlocalreset.h"
#include "zvexamstateslot.h"
#include "zvquestiontypes.h"
#include "zvserverhost.h"
#include "zvsyncworkers.h"
#include "zvwebroom.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>

#include <atomic>

namespace {

const char kClass[] = "tzvsyndata";

std::atomic<tzvsyndata *> g_server{nullptr};

QMutex g_loadLock;          // one summary (or student load) at a time
QMutex g_valuesLock;        // guards the values below
ZvRoomAccount g_account;
QString g_papermodule;
int g_notstarted = 0;       // under commoninstance->datamutex

} // namespace

tzvsyndata::tzvsyndata(QObject *parent)
    : tzvmodelparent(parent)
{
    rootnode = doc.createElement(QStringLiteral("doc"));
    doc.appendChild(rootnode);
    Fillquestiontypemap();
}

tzvsyndata::~tzvsyndata()
{
    stoppaperthread();
    tzvsyndata *self = this;
    g_server.compare_exchange_strong(self, nullptr);
}

tzvsyndata *tzvsyndata::serverinstance()
{
    return g_server.load();
}

void tzvsyndata::setserverinstance(tzvsyndata *instance)
{
    g_server.store(instance);
}

void tzvsyndata::setroomaccount(const ZvRoomAccount &account)
{
    QMutexLocker locker(&g_valuesLock);
    g_account = account;
}

ZvRoomAccount tzvsyndata::roomaccount()
{
    QMutexLocker locker(&g_valuesLock);
    return g_account;
}

int tzvsyndata::stunotstarted()
{
    QMutexLocker locker(&commoninstance->datamutex);
    return g_notstarted;
}

void tzvsyndata::lowerstunotstarted()
{
    QMutexLocker locker(&commoninstance->datamutex);
    --g_notstarted;
}

void tzvsyndata::setstunotstarted(int count)
{
    QMutexLocker locker(&commoninstance->datamutex);
    g_notstarted = count;
}

void tzvsyndata::publishroomguid(const QString &guid)
{
    QMutexLocker serial(&g_loadLock);
    ZvWebRoom room(*ZvWebRoom::room());
    room.roomguid = guid;
    ZvWebRoom::publish(room);
}

QString tzvsyndata::papermoduletext()
{
    QMutexLocker locker(&g_valuesLock);
    return g_papermodule;
}

ZvCurrentBatch tzvsyndata::exambatch() const
{
    QMutexLocker locker(&fieldmutex);
    return fexambatch;
}

QString tzvsyndata::errormsg() const
{
    QMutexLocker locker(&fieldmutex);
    return ferrormsg;
}

QString tzvsyndata::paperguids() const
{
    QMutexLocker locker(&fieldmutex);
    return fpaperguids;
}

QString tzvsyndata::questionsql() const
{
    QMutexLocker locker(&fieldmutex);
    return fquestionsql;
}

void tzvsyndata::seterror(const QString &text)
{
    QMutexLocker locker(&fieldmutex);
    ferrormsg = text;
}

// ---- room summary -----------------------------------------------------------

bool tzvsyndata::initdata()
{
    return zvGuarded(kClass, "initdata", false, [&] {
        QMutexLocker serial(&g_loadLock);
        ZvWebRoom room(*ZvWebRoom::room());
        const ZvRoomAccount account = roomaccount();
        room.teachercode = account.username;
        room.teacherpasswd = account.passwd;
        room.clientport = account.linkport;
        room.clientversion = account.clientversion;
        room.serverip = account.serverip;
        room.adminguid = account.adminguid;
        room.examcode = account.examcode.toUpper();
        room.overridefile = account.overridefile;
        const bool done = summarise(room);
        room.starting = false; // the candidates are loaded, or the room has none
        studentcount = room.studenttotal;
        if (!ZvWebRoom::serverTime().isValid())
            ZvWebRoom::setServerTime(QDateTime::currentDateTime());
        ZvWebRoom::publish(room);
        ZvServerHost::instance()->roomloaded(room.schoolname, room.roomname, room.machinecount);
        return done;
    });
}

bool tzvsyndata::summarise(ZvWebRoom &room)
{
    // The last level only: nothing is made when zvproxydata is missing.
    if (QDir(appdir + QStringLiteral("zvproxydata")).exists())
        ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("zvproxydata/db"));

    tzvmodelparent counter;
    counter.databasename = QStringLiteral("proxy.db");
    const int total = int(counter.Getcount(QStringLiteral("select count(1) from Examination_Student")));
    const int notstarted = int(counter.Getcount(
        QStringLiteral("select count(1) from Examination_Student where Examination_Student_dbstate=0")));
    {
        QMutexLocker locker(&commoninstance->datamutex);
        g_notstarted = notstarted;
    }
    room.studenttotal = total;

    LoadExamstate(); // a failure leaves its text in ferrormsg; the summary goes on

    tzvExamination_MachineRoom machineroom;
    machineroom.tablename = QStringLiteral("Examination_MachineRoom");
    machineroom.Getobj(QStringLiteral("select * from Examination_MachineRoom limit 1"));
    if (machineroom.currentmap.size() < 2) {
        seterror(QStringLiteral("考场为空"));
        return false;
    }

    QString module;
    if (QFile::exists(appdir + QStringLiteral("papermodule.xml"))
        && ZvCommon::getStrFromFile(appdir + QStringLiteral("papermodule.xml"), module)) {
        QMutexLocker locker(&g_valuesLock);
        g_papermodule = module;
    }

    const QVariantMap &row = machineroom.currentmap;
    room.roomguid = row.value(QStringLiteral("guid")).toString();
    room.roomname = row.value(QStringLiteral("roomName")).toString();
    room.machinecount = row.value(QStringLiteral("machineCount")).toInt();

    const QString schoolcode = room.teachercode;
    tzvSchool school;
    room.schoolguid = school.Getobjliststr(tzvSchool::guidsql(schoolcode), 1);
    const QString schoolname = school.Getobjliststr(tzvSchool::namesql(schoolcode), 1);
    if (schoolname.isEmpty()) {
        seterror(QStringLiteral("学校名称为空"));
        return false;
    }
    room.schoolname = schoolname;

    tzvExamBatch batch;
    batch.Getobj(QStringLiteral("select * from Examination_ExamBatch where Examination_ExamBatch_activate=1 "
                                "order by Examination_ExamBatch_number limit 1"));
    ZvCurrentBatch current = exambatch();
    if (!batch.currentmap.isEmpty()) {
        batch.maptoobj();
        current.guid = batch.GETguid();
        current.minute = batch.GETminute();
        current.startTime = batch.GETstartTime();
        current.endTime = batch.GETendTime();
        current.assessmentguid = batch.GETassessmentguid();
        {
            QMutexLocker locker(&fieldmutex);
            fexambatch = current;
        }
        batchrunning = 1;
        // As stored: the record keeps only times it can read.
        room.batchstart = batch.currentmap.value(QStringLiteral("startTime")).toString();
        room.batchstart.replace(QLatin1Char('T'), QLatin1Char(' '));
    }
    if (current.guid.isEmpty()) {
        seterror(QStringLiteral("场次为空"));
        return false;
    }

    // What the room holds now, looked at before the rows are read.
    const ZvRoomCarry carried = carry(room);
    tzvStudent students;
    students.Getobjectlist(QStringLiteral(
        "select * from Examination_Student where Examination_Student_dbstate=1 or "
        "Examination_Student_examBatchGuid in (select Examination_ExamBatch_guid from  "
        "Examination_ExamBatch where Examination_ExamBatch_activate=1)"));
    room.roomstudentmap.clear();
    room.stupasswdmap.clear();
    adduserstoroom(room, &students, carried);
    {
        QMutexLocker locker(&fieldmutex);
        fquestionsql.clear();
    }
    return true;
}

void tzvsyndata::LoadStudentToMap(const std::function<void(tzvStudent *)> &read, const std::function<bool()> &change)
{
    zvGuardedVoid(kClass, "LoadStudentToMap", [&] {
        QMutexLocker serial(&g_loadLock);
        if (change && !change())
            return;
        ZvWebRoom room(*ZvWebRoom::room());
        // What the room holds now, looked at before the rows are read.
        const ZvRoomCarry carried = carry(room);
        tzvStudent students;
        read(&students);
        adduserstoroom(room, &students, carried);
        ZvWebRoom::publish(room);
    });
}

void tzvsyndata::underloadlock(const std::function<void()> &work)
{
    QMutexLocker serial(&g_loadLock);
    work();
}

tzvsyndata::ZvRoomCarry tzvsyndata::carry(const ZvWebRoom &room)
{
    ZvRoomCarry carried;
    for (auto it = room.roomstudentmap.constBegin(); it != room.roomstudentmap.constEnd(); ++it)
        if (it.value())
            carried.insert(it.key(), qMakePair(it.value(), it.value()->statechanges()));
    return carried;
}

// A candidate the room had already (same code and guid) keeps its answer
// gate and state in the new object: a hand-in or save running on the old
// one is seen by every later request.
void tzvsyndata::adduserstoroom(ZvWebRoom &room, tzvStudent *record, const ZvRoomCarry &carried)
{
    if (!record || record->resultlist.isEmpty()) {
        seterror(QStringLiteral("没有学生"));
        return;
    }
    const QSharedPointer<TZVExamState> settings = ZvWebRoom::examslot().current();
    for (auto it = record->resultlist.constBegin(); it != record->resultlist.constEnd(); ++it) {
        record->currentmap = it.value();
        record->maptoobj();
        const QString code = record->GETcode();
        room.stupasswdmap.insert(code, record->GETpass().toLower());
        // Owned by the rooms that hold it; none of them edits it.
        const auto before = carried.constFind(code);
        const bool same = before != carried.constEnd()
                          && before->first->GETguid().compare(record->GETguid(), Qt::CaseInsensitive) == 0;
        ZvRoomStudent student(same ? new tzvexamroomstudent(*before->first) : new tzvexamroomstudent(nullptr));
        if (same)
            student->Getstupicture(record, before->second);
        else
            student->Getstupicture(record);
        student->infomap.insert(QStringLiteral("examtime"), QString::number(settings->GETexamtime()));
        student->infomap.insert(QStringLiteral("leasttime"), QString::number(settings->GETcommitleasttime()));
        student->infomap.insert(QStringLiteral("htmltitle"), settings->GEThtmltitle());
        student->Stuinfoxml();
        room.roomstudentmap.insert(code, student);
    }
}

// ---- exam-control settings --------------------------------------------------

bool tzvsyndata::LoadExamstate()
{
    return zvGuarded(kClass, "LoadExamstate", false, [&] {
        const QString failure = ZvWebRoom::examslot().reload(QStringLiteral("proxy.db"));
        if (!failure.isEmpty()) {
            seterror(failure);
            return false;
        }
        if (ZvWebRoom::examslot().current()->GETbackdata() == 1 && fileback)
            fileback->inidata();
        return true;
    });
}
