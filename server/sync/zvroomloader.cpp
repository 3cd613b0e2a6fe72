#include "zvroomloader.h"

#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvpaperpool.h"
#include "zvproxydb.h"
#include "zvquestionstore.h"
#include "zvserverhost.h"
#include "zvwebroom.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_loadLock; // one load at a time

QString firstValue(tzvmodelparent &reader, const QString &sql)
{
    return reader.Getobjliststr(sql, 1);
}

} // namespace

namespace ZvRoomLoader {

int load(const Account &account)
{
    QMutexLocker serial(&g_loadLock);
    ZvWebRoom room;
    room.teachercode = account.code;
    room.teacherpasswd = account.passwd;
    room.clientport = account.linkport;
    room.clientversion = account.clientversion;
    room.serverip = account.serverip;
    room.roomguid = account.roomguid;
    room.roomname = account.roomname;
    room.examcode = account.examcode.toUpper();
    room.overridefile = account.overridefile;
    ZvWebRoom::examslot().reload();

    tzvmodelparent reader;
    room.schoolname = firstValue(reader, QStringLiteral("select Examination_School_schoolName from Examination_School limit 0,1"));
    room.schoolguid = firstValue(reader, QStringLiteral("select Examination_School_guid from Examination_School limit 0,1"));
    reader.Getobj(QStringLiteral("select Examination_MachineRoom_guid,Examination_MachineRoom_roomName,"
                                 "Examination_MachineRoom_machineCount from Examination_MachineRoom limit 0,1"));
    if (!reader.currentmap.isEmpty()) {
        const QVariantMap &row = reader.currentmap;
        const QString guid = row.value(QStringLiteral("Examination_MachineRoom_guid")).toString();
        const QString name = row.value(QStringLiteral("Examination_MachineRoom_roomName")).toString();
        if (!guid.isEmpty())
            room.roomguid = guid;
        if (!name.isEmpty())
            room.roomname = name;
        room.machinecount = row.value(QStringLiteral("Examination_MachineRoom_machineCount")).toInt();
    }
    reader.Getobj(QStringLiteral("select Examination_ExamBatch_startTime,Examination_ExamBatch_assessmentguid "
                                 "from Examination_ExamBatch where Examination_ExamBatch_activate=1 limit 0,1"));
    const bool running = !reader.currentmap.isEmpty();
    if (running) {
        room.batchstart = reader.currentmap.value(QStringLiteral("Examination_ExamBatch_startTime"))
                              .toString()
                              .replace(QLatin1Char('T'), QLatin1Char(' '));
        room.assessmentguid = reader.currentmap.value(QStringLiteral("Examination_ExamBatch_assessmentguid")).toString();
    }

    tzvStudent record(nullptr);
    record.Getobjectlist(QStringLiteral("select * from Examination_Student"));
    for (const QVariantMap &row : qAsConst(record.resultlist)) {
        record.currentmap = row;
        record.maptoobj();
        ZvRoomStudent student(new tzvexamroomstudent(nullptr));
        student->Getstupicture(&record);
        room.roomstudentmap.insert(record.GETcode(), student);
        room.stupasswdmap.insert(record.GETcode(), record.GETpass().toLower());
    }
    room.studenttotal = record.resultlist.size();
    int waiting = 0;
    for (const ZvRoomStudent &student : qAsConst(room.roomstudentmap))
        waiting += student->state == 0 ? 1 : 0;
    const int published = room.roomstudentmap.size();
    const QString schoolname = room.schoolname;
    const QString roomname = room.roomname;
    const int machines = room.machinecount;
    ZvWebRoom::setServerTime(QDateTime::currentDateTime());
    ZvPaperModule::load();
    ZvWebRoom::publish(room);
    nostartstudentcount = waiting;
    batchrunning = running ? 1 : 0;
    ZvServerHost::instance()->roomloaded(schoolname, roomname, machines);
    return published;
}

int reload()
{
    const QSharedPointer<const ZvWebRoom> current = ZvWebRoom::room();
    Account account;
    account.code = current->teachercode;
    account.passwd = current->teacherpasswd;
    account.linkport = current->clientport;
    account.clientversion = current->clientversion;
    account.serverip = current->serverip;
    account.roomguid = current->roomguid;
    account.roomname = current->roomname;
    account.examcode = current->examcode;
    account.overridefile = current->overridefile;
    return load(account);
}

} // namespace ZvRoomLoader
