// tzvsyndata: the object, its process-wide values, the room summary
// (initdata, LoadStudentToMap) and the exam-control settings (LoadExamstate).
//
// A summary builds a new ZvWebRoom from the published one (so the account
// and the software list stay), fills it step by step from proxy.db and
// publishes it whole at every exit, so what the steps before a failure did
// is published too (the counts, the settings, the room's names); a read of
// proxy.db that fails is no such exit: nothing is published then, and the
// room as it was (the candidates of a served room, or the start's waiting
// room) stays until a summary reads. Summaries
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
#include <QFile>
#include <QMutexLocker>

#include <atomic>
#include <cerrno>

#include <sys/stat.h>

namespace {

const char kClass[] = "tzvsyndata";

std::atomic<tzvsyndata *> g_server{nullptr};

QMutex g_loadLock;          // one summary (or student load) at a time
QMutex g_valuesLock;        // guards the values below
ZvRoomAccount g_account;
QString g_papermodule;
int g_notstarted = 0;       // under commoninstance->datamutex

// Only a proxy.db that is not there: a stat that fails otherwise (EIO) is
// the disk failing.
bool proxydbabsent()
{
    struct stat status = {};
    return ::stat(QFile::encodeName(appdir + QStringLiteral("proxy.db")).constData(), &status) != 0 && errno == ENOENT;
}

} // namespace

const char tzvsyndata::kUnread[] = "读取proxy.db失败";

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

bool tzvsyndata::lastloadunread() const
{
    QMutexLocker locker(&fieldmutex);
    return funread;
}

bool tzvsyndata::failedread(const tzvmodelparent &reader)
{
    return reader.readfailed && !proxydbabsent();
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
        const Summary done = summarise(room);
        {
            QMutexLocker locker(&fieldmutex);
            funread = done == Summary::Unread;
        }
        if (done == Summary::Unread) {
            // Not an empty room: the room as it was is kept. The start says
            // so itself while it tries again.
            seterror(QString::fromUtf8(kUnread));
            if (!room.starting)
                ZvCommon::AppendLogLine(QStringLiteral("重新载入考场时读取proxy.db失败,考场数据保持不变(考生")
                                        + QString::number(room.roomstudentmap.size()) + QStringLiteral("人)。"));
            return false;
        }
        room.starting = false; // the candidates are loaded, or the room has none
        studentcount = room.studenttotal;
        if (!ZvWebRoom::serverTime().isValid())
            ZvWebRoom::setServerTime(QDateTime::currentDateTime());
        ZvWebRoom::publish(room);
        ZvServerHost::instance()->roomloaded(room.schoolname, room.roomname, room.machinecount);
        return done == Summary::Loaded;
    });
}

tzvsyndata::Summary tzvsyndata::summarise(ZvWebRoom &room)
{
    // The last level only: nothing is made when zvproxydata is missing.
    if (QDir(appdir + QStringLiteral("zvproxydata")).exists())
        ZvCommon::CreateDirIfMissing(appdir + QStringLiteral("zvproxydata/db"));

    tzvmodelparent counter;
    counter.databasename = QStringLiteral("proxy.db");
    const int total = int(counter.Getcount(QStringLiteral("select count(1) from Examination_Student")));
    const int notstarted = int(counter.Getcount(
        QStringLiteral("select count(1) from Examination_Student where Examination_Student_dbstate=0")));
    if (failedread(counter))
        return Summary::Unread;
    {
        QMutexLocker locker(&commoninstance->datamutex);
        g_notstarted = notstarted;
    }
    room.studenttotal = total;

    // Missing settings are reported and the summary goes on; settings that
    // could not be read are not served by their defaults (the exam's length).
    if (reloadexamstate() == QString::fromUtf8(ZvExamStateSlot::kUnread) && !proxydbabsent())
        return Summary::Unread;

    tzvExamination_MachineRoom machineroom;
    machineroom.tablename = QStringLiteral("Examination_MachineRoom");
    machineroom.Getobj(QStringLiteral("select * from Examination_MachineRoom limit 1"));
    if (failedread(machineroom))
        return Summary::Unread;
    if (machineroom.currentmap.size() < 2) {
        seterror(QStringLiteral("考场为空"));
        return Summary::Stopped;
    }

    const QVariantMap &row = machineroom.currentmap;
    const QString schoolcode = room.teachercode;
    tzvSchool school;
    const QString schoolguid = school.Getobjliststr(tzvSchool::guidsql(schoolcode), 1);
    const QString schoolname = school.Getobjliststr(tzvSchool::namesql(schoolcode), 1);
    if (failedread(school))
        return Summary::Unread;

    QString module;
    if (QFile::exists(appdir + QStringLiteral("papermodule.xml"))
        && ZvCommon::getStrFromFile(appdir + QStringLiteral("papermodule.xml"), module)) {
        QMutexLocker locker(&g_valuesLock);
        g_papermodule = module;
    }

    room.roomguid = row.value(QStringLiteral("guid")).toString();
    room.roomname = row.value(QStringLiteral("roomName")).toString();
    room.machinecount = row.value(QStringLiteral("machineCount")).toInt();
    room.schoolguid = schoolguid;
    if (schoolname.isEmpty()) {
        seterror(QStringLiteral("学校名称为空"));
        return Summary::Stopped;
    }
    room.schoolname = schoolname;

    tzvExamBatch batch;
    batch.Getobj(QStringLiteral("select * from Examination_ExamBatch where Examination_ExamBatch_activate=1 "
                                "order by Examination_ExamBatch_number limit 1"));
    if (failedread(batch))
        return Summary::Unread;
    // What the room holds now, looked at before the rows are read; they are
    // read before anything of the batch is taken, so that a room kept for a
    // failed read keeps its batch too.
    const ZvRoomCarry carried = carry(room);
    tzvStudent students;
    students.Getobjectlist(QStringLiteral(
        "select * from Examination_Student where Examination_Student_dbstate=1 or "
        "Examination_Student_examBatchGuid in (select Examination_ExamBatch_guid from  "
        "Examination_ExamBatch where Examination_ExamBatch_activate=1)"));
    if (failedread(students))
        return Summary::Unread;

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
        return Summary::Stopped;
    }

    room.roomstudentmap.clear();
    room.stupasswdmap.clear();
    adduserstoroom(room, &students, carried);
    {
        QMutexLocker locker(&fieldmutex);
        fquestionsql.clear();
    }
    return Summary::Loaded;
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
    return zvGuarded(kClass, "LoadExamstate", false, [&] { return reloadexamstate().isEmpty(); });
}

QString tzvsyndata::reloadexamstate()
{
    const QString failure = ZvWebRoom::examslot().reload(QStringLiteral("proxy.db"));
    if (!failure.isEmpty()) {
        seterror(failure);
        return failure;
    }
    if (ZvWebRoom::examslot().current()->GETbackdata() == 1 && fileback)
        fileback->inidata();
    return QString();
}
