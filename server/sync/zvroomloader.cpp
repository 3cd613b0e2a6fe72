#include "zvroomloader.h"

#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvproxydb.h"
#include "zvserverhost.h"
#include "zvtablepool.h"
#include "zvwebroom.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_loadLock; // one load at a time

// A candidate's answer database: kept when it carries the candidate's mark,
// else written from the template database and marked. Until the paper pool
// exists, a paper is not copied in.
QString makeAnswerDatabase(tzvexamroomstudent *student)
{
    static const QByteArray templateDb = ZvProxyDb::templateBytes();
    QMutexLocker locker(&commoninstance->papermutex);
    tzvmodelparent *table = ZvTablePool::GetObj(QStringLiteral("0"));
    QString result = QStringLiteral("+OK");
    if (student->checkstuguidfromdb(table) != QLatin1String("OK")) {
        QDir().mkpath(appdir + "zvproxydata/db");
        if (templateDb.isEmpty() || !ZvCommon::WriteStrFromFile(appdir + student->dbpath, templateDb)
            || student->addstuguidtodb(table) != QLatin1String("OK"))
            result = QStringLiteral("ERR试卷正在生成请稍后。");
    }
    ZvTablePool::InsertObj(QStringLiteral("0"), table);
    return result;
}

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
    reader.Getobj(QStringLiteral("select Examination_ExamBatch_startTime from Examination_ExamBatch "
                                 "where Examination_ExamBatch_activate=1 limit 0,1"));
    const bool running = !reader.currentmap.isEmpty();
    if (running)
        room.batchstart = reader.currentmap.first().toString().replace(QLatin1Char('T'), QLatin1Char(' '));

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
    const int published = room.roomstudentmap.size();
    const QString schoolname = room.schoolname;
    const QString roomname = room.roomname;
    const int machines = room.machinecount;
    ZvWebRoom::setServerTime(QDateTime::currentDateTime());
    ZvWebRoom::setPaperMaker(makeAnswerDatabase);
    ZvWebRoom::publish(room);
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
    return load(account);
}

} // namespace ZvRoomLoader
