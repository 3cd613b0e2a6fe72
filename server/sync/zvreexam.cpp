// tzvreExam: the re-exam pass, on the worker's thread.
//
// Order of one pass: the approved codes from the central service; then,
// under the room-load lock, the approved marked candidates read, their
// reset into the batch "重考" and that batch's student count, in one transaction,
// their answer databases deleted, their published entries put back to
// state 0, the count of students not started refreshed and the candidates
// published afresh; last the acknowledgement. The codes reach SQL bound.
#include "zvsyncworkers.h"

#include "tzvexamroomstudent.h"
#include "tzvsqlitectrol.h"
#include "tzvstudent.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvguid.h"
#include "zvsqlcipher.h"
#include "zvsyncsql.h"
#include "zvwebroom.h"

namespace {

const char kClass[] = "tzvreExam";

const char kResetColumns[] =
    "update Examination_Student set Examination_Student_dbstate=0,Examination_Student_identity='',"
    " Examination_Student_examType=0,Examination_Student_reExam=0,"
    " Examination_Student_inceptASIRes=0,Examination_Student_startTime='',Examination_Student_submitTime='',"
    " Examination_Student_addTime=0,Examination_Student_switcher=0,Examination_Student_switcherTime='',"
    " Examination_Student_asiresponseURL='',Examination_Student_score=0,Examination_Student_isCheated=0,"
    " Examination_Student_force=0, Examination_Student_loginip='',Examination_Student_remainstime=0,"
    " Examination_Student_electiveid='100',Examination_Student_examBatchGuid=?";

// "?,?,?" for n values.
QString marks(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("?");
    return list.join(QLatin1Char(','));
}

QVariantList variants(const QStringList &texts)
{
    QVariantList out;
    for (const QString &text : texts)
        out << text;
    return out;
}

} // namespace

tzvreExam::tzvreExam(QObject *parent)
    : ZvWorkerThread(parent)
{
}

void tzvreExam::run()
{
    runcycles(cyclems);
}

void tzvreExam::cycle()
{
    synreExam();
}

void tzvreExam::synreExam()
{
    const QSharedPointer<const ZvWebRoom> room = ZvWebRoom::room();
    if (room->roomguid.isEmpty() || busy.exchange(true))
        return;
    zvGuardedVoid(kClass, "synreExam", [&] {
        ZvSyncSql proxy;
        // Looked up at every pass: a room synchronised again may bring a new one.
        const QList<QVariantMap> batches = proxy.rows(
            {QStringLiteral("select Examination_ExamBatch_guid from Examination_ExamBatch where "
                            "Examination_ExamBatch_name='重考' limit 1"),
             {}},
            QStringLiteral("Examination_ExamBatch"), "synreExam");
        if (batches.isEmpty())
            return;
        const QString batch = batches.first().value(QStringLiteral("guid")).toString();
        if (proxy.count({QStringLiteral("select count(1) from Examination_Student where Examination_Student_reExam=1"),
                         {}},
                        "synreExam")
            <= 0)
            return;

        tzvmodelparent central;
        QString reply = central.httpgetdata(room->serverip + QStringLiteral("appcode/DownSchoolDate/GetReexamineState"),
                                            QStringLiteral("sid=") + room->schoolguid + QStringLiteral("&mid=")
                                                + room->roomguid,
                                            1, kRequestMs);
        if (!ZvCommon::CheckOkReply(reply) || reply.isEmpty())
            return;
        const QString codelist = reply;
        const QStringList codes = codelist.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (codes.isEmpty())
            return;

        // The candidates to move, the move, the removal of their old answer
        // databases and their load under the room-load lock: no other load
        // or reset changes them in between, and their state counts are taken
        // before their rows are read.
        QVariantList resetvalues{batch};
        resetvalues += variants(codes);
        bool moved = false;
        const auto move = [&] {
            TzvSqlitectrol reader(nullptr);
            reader.databasename = QStringLiteral("proxy.db");
            reader.tablename = QStringLiteral("Examination_Student");
            QMap<int, QVariantMap> listed;
            if (!reader.queryobjlist(
                    QStringLiteral("select Examination_Student_guid,Examination_Student_code from Examination_Student "
                                   "where Examination_Student_reExam=1 and Examination_Student_code in (")
                        + marks(codes.size()) + QLatin1Char(')'),
                    variants(codes), listed))
                return false; // a read that failed moves nothing: the next pass looks again
            moved = proxy.run(
                {{QString::fromUtf8(kResetColumns) + QStringLiteral(" where Examination_Student_code in (")
                      + marks(codes.size()) + QStringLiteral(") and Examination_Student_reExam=1"),
                  resetvalues, false},
                 {QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_stucount=(select count(1) from "
                                 "Examination_Student where Examination_Student_examBatchGuid=?) where "
                                 "Examination_ExamBatch_guid=?"),
                  {batch, batch}, false}},
                "synreExam");
            if (!moved)
                return false; // nothing changed here; the central service lists them again
            const QSharedPointer<const ZvWebRoom> now = ZvWebRoom::room();
            for (const QVariantMap &row : listed) {
                const QString answers = zvAnswerDbPath(row.value(QStringLiteral("guid")).toString());
                if (!answers.isEmpty())
                    ZvSqlCipher::removeDatabase(appdir + answers);
                const ZvRoomStudent student = now->roomstudentmap.value(row.value(QStringLiteral("code")).toString());
                if (student)
                    student->Setstate(0);
            }
            tzvsyndata::setstunotstarted(int(proxy.count(
                {QStringLiteral("select count(1) from Examination_Student where Examination_Student_dbstate=0"), {}},
                "synreExam")));
            return true;
        };
        QVariantList loadvalues = variants(codes);
        loadvalues << batch;
        const auto read = [&](tzvStudent *students) {
            int n = 0;
            for (const QVariantMap &row :
                 proxy.rows({QStringLiteral("select * from Examination_Student where Examination_Student_code in (")
                                 + marks(codes.size())
                                 + QStringLiteral(") and Examination_Student_dbstate=0 and "
                                                  "Examination_Student_examBatchGuid=?"),
                             loadvalues},
                            students->tablename, "synreExam"))
                students->resultlist.insert(++n, row);
        };
        if (tzvsyndata *syndata = tzvsyndata::serverinstance()) {
            syndata->LoadStudentToMap(read, move);
        } else {
            tzvsyndata own;
            own.LoadStudentToMap(read, move);
        }
        if (!moved)
            return;

        central.httpgetdata(room->serverip + QStringLiteral("appcode/DownSchoolDate/GetReexamineStateBack"),
                            QStringLiteral("stucodes=") + codelist, 1, kRequestMs);
    });
    busy = false;
}
