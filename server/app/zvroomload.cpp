#include "zvroomload.h"

#include "tzvsyndata.h"
#include "zvsqltext.h"

const char ZvRoomLoad::kWaiting[] = "启动时读取proxy.db失败(磁盘读取出错或文件损坏),考场数据尚未载入,每2秒重试一次。";
const char ZvRoomLoad::kRead[] = "proxy.db已能读取,启动继续。";

ZvRoomLoad::Result ZvRoomLoad::run(tzvsyndata *sync, const QString &examcode, const QString &schoolcode,
                                   QString *schoolguid)
{
    bool failing = false;
    const auto failed = [&] {
        if (!failing && say)
            say(QString::fromUtf8(kWaiting));
        failing = true;
    };
    for (;;) {
        if (failing && (!pause || !pause(kPauseMs)))
            return Stopped;
        tzvmodelparent reader;
        reader.databasename = QStringLiteral("proxy.db");
        const int count = int(reader.Getcount(QStringLiteral("select count(1) from Examination_Student")));
        const QString stored =
            reader.Getobjliststr(QStringLiteral("select Examination_ExamCode_guid from Examination_ExamCode"), 1);
        const QString school = reader.Getobjliststr(QStringLiteral("select Examination_School_guid from "
                                                                   "Examination_School where Examination_School_schoolCode=")
                                                        + zvSqlQuote(schoolcode),
                                                    1);
        if (tzvsyndata::failedread(reader)) {
            failed();
            continue;
        }
        *schoolguid = school;
        const bool foreign = count >= 1 && examcode.compare(stored, Qt::CaseInsensitive) != 0;
        if (!foreign) {
            // A room read only in part is not served: both are read again.
            if (!sync->initdata() && sync->lastloadunread()) {
                failed();
                continue;
            }
            // The active paper into the question store, then the paper pool;
            // its other failures are not shown here.
            if (!sync->LoadQuestionToMap() && sync->lastloadunread()) {
                failed();
                continue;
            }
        }
        if (failing && say)
            say(QString::fromUtf8(kRead));
        return foreign ? Foreign : Loaded;
    }
}
