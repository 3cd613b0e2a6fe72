#include "zvroomloader.h"

#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvstudent.h"
#include "zvexamstateslot.h"
#include "zvwebroom.h"

#include <QDateTime>

namespace ZvRoomLoader {

int load(const Account &account, QObject *owner, ZvExamStateSlot *slot)
{
    const QList<tzvexamroomstudent *> earlier = owner->findChildren<tzvexamroomstudent *>(QString(), Qt::FindDirectChildrenOnly);
    ZvWebRoom room;
    room.teachercode = account.code;
    room.teacherpasswd = account.passwd;
    room.clientport = account.linkport;
    room.examstate = slot;
    slot->reload();

    tzvmodelparent reader;
    room.schoolname = reader.Getobjliststr(
        QStringLiteral("select Examination_School_schoolName from Examination_School limit 0,1"), 1);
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
        auto *student = new tzvexamroomstudent(owner);
        student->Getstupicture(&record);
        room.roomstudentmap.insert(record.GETcode(), student);
        room.stupasswdmap.insert(record.GETcode(), record.GETpass().toLower());
    }
    ZvWebRoom::setServerTime(QDateTime::currentDateTime());
    ZvWebRoom::publish(room);
    batchrunning = running ? 1 : 0;
    // Requests that started before the publish keep their snapshot's pointers
    // only while they run; the old objects go at the next turn of the loop.
    for (tzvexamroomstudent *student : earlier)
        student->deleteLater();
    return room.roomstudentmap.size();
}

} // namespace ZvRoomLoader
