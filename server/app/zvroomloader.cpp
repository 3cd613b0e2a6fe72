#include "zvroomloader.h"

#include "tzvexambatch.h"
#include "tzvexamroomstudent.h"
#include "tzvstudent.h"
#include "zvcommon.h"
#include "zvexamstateslot.h"
#include "zvpagecache.h"
#include "zvtablepool.h"
#include "zvwebroom.h"

#include <QDateTime>
#include <QMutexLocker>

namespace {

// A candidate's answer database: kept when it carries the candidate's mark,
// else written from the template database and marked. Until the paper pool
// exists, a paper is not copied in.
QString makeAnswerDatabase(tzvexamroomstudent *student)
{
    QMutexLocker locker(&commoninstance->papermutex);
    tzvmodelparent *table = ZvTablePool::GetObj(QStringLiteral("0"));
    QString result = QStringLiteral("+OK");
    if (student->checkstuguidfromdb(table) != QLatin1String("OK")) {
        QByteArray bytes;
        ZvCommon::CreateDirIfMissing(appdir + "zvproxydata/db");
        if (!ZvPageCache::lookup(QStringLiteral("proxybasedb"), &bytes)
            || !ZvCommon::WriteStrFromFile(appdir + student->dbpath, bytes)
            || student->addstuguidtodb(table) != QLatin1String("OK"))
            result = QStringLiteral("ERR试卷正在生成请稍后。");
    }
    ZvTablePool::InsertObj(QStringLiteral("0"), table);
    return result;
}

} // namespace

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
    ZvWebRoom::setPaperMaker(makeAnswerDatabase);
    ZvWebRoom::publish(room);
    batchrunning = running ? 1 : 0;
    // Requests that started before the publish keep their snapshot's pointers
    // only while they run; the old objects go at the next turn of the loop.
    for (tzvexamroomstudent *student : earlier)
        student->deleteLater();
    return room.roomstudentmap.size();
}

} // namespace ZvRoomLoader
