#include "tzvexambatch.h"

#include "zvcrashguard.h"
#include "zvsqltext.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::atomic<int> batchrunning{0};

namespace {

const char kClass[] = "tzvExamBatch";
const int kPageSize = 10;
// Keeps index * kPageSize far from overflow.
const qint64 kMaxPageIndex = Q_INT64_C(100000000000);
const char kUnreadable[] = "ERR读取场次信息失败,请稍后刷新页面。";

QString normalisedTime(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-M-d hh:mm:ss"));
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

} // namespace

tzvExamBatch::tzvExamBatch(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Examination_ExamBatch");
}

QString tzvExamBatch::GETstartTime()
{
    startTime.replace(QLatin1Char('T'), QLatin1Char(' '));
    return startTime;
}

void tzvExamBatch::SETstartTime(QString value)
{
    startTime = normalisedTime(value);
}

QString tzvExamBatch::GETendTime()
{
    endTime.replace(QLatin1Char('T'), QLatin1Char(' '));
    return endTime;
}

void tzvExamBatch::SETendTime(QString value)
{
    endTime = normalisedTime(value);
}

QString tzvExamBatch::GETassessmentguid()
{
    return assessmentguid;
}

void tzvExamBatch::SETassessmentguid(QString value)
{
    assessmentguid = value.toUpper();
}

QString tzvExamBatch::EditBatch(QMap<QString, QString> &params)
{
    // A crash must not read as success to the teacher page.
    return zvGuarded(kClass, "EditBatch", QStringLiteral("ERREditBatch"), [&]() -> QString {
        const QString badParameter = QStringLiteral("ERR网络传输异常,参数有错");
        const QString dbFailed = QStringLiteral("ERR执行数据库出错");
        batchtype.clear();
        FindValuFromVarintMap(QStringLiteral("batchtype"), batchtype, params);
        if (batchtype.isEmpty())
            return badParameter;
        const int type = batchtype.toInt();
        if (type < 0 || type > 3)
            return QStringLiteral("ERR网络传输异常,参数值被恶意修改");
        databasename = QStringLiteral("proxy.db");
        QString where;
        if (type == 1) {
            QString batchguid;
            FindValuFromVarintMap(QStringLiteral("BatchGuid"), batchguid, params);
            if (batchguid.isEmpty())
                return badParameter;
            QString sql = QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_activate=1,"
                                         "Examination_ExamBatch_dbstate=1 where Examination_ExamBatch_guid=")
                          + zvSqlQuote(batchguid.toUpper());
            if (!updatesql(sql, where))
                return dbFailed;
            batchrunning = 1;
            return QStringLiteral("+OK");
        }
        if (type == 2) {
            QString sql = QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_activate=0,"
                                         "Examination_ExamBatch_dbstate=2 where Examination_ExamBatch_dbstate=1");
            if (!updatesql(sql, where))
                return dbFailed;
            batchrunning = 0;
            return QStringLiteral("+OK");
        }
        return QStringLiteral("+OK")
               + Getobjliststr(QStringLiteral("select Examination_ExamBatch_guid,Examination_ExamBatch_name "
                                              "from Examination_ExamBatch where Examination_ExamBatch_dbstate=0 "
                                              "and Examination_ExamBatch_stucount>0 order by Examination_ExamBatch_number "),
                               7);
    });
}

QString tzvExamBatch::GetPagedata(QMap<QString, QString> &params)
{
    return zvGuarded(kClass, "GetPagedata", QStringLiteral("ERR"), [&] {
        QString page;
        FindValuFromVarintMap(QStringLiteral("page"), page, params);
        // Page 0, a negative page or no number give a negative offset,
        // which the database reads as 0.
        const qint64 index = page.isEmpty() ? 0 : qBound<qint64>(-1, page.toLongLong() - 1, kMaxPageIndex);
        const QString sql = QStringLiteral("select * from Examination_ExamBatch  where Examination_ExamBatch_stucount>0  "
                                           "order by Examination_ExamBatch_activate desc,Examination_ExamBatch_number "
                                           "limit %1,%2 ")
                                .arg(index * kPageSize)
                                .arg(kPageSize);
        databasename = QStringLiteral("proxy.db");
        readfailed = false;
        totalcount = qRound(Getcount(QStringLiteral(
            "select count(1) from Examination_ExamBatch where Examination_ExamBatch_stucount>0")));
        Getobjectlist(sql);
        // A read that failed (disk full, I/O error) is no empty list.
        if (readfailed)
            return QString::fromUtf8(kUnreadable);
        return Strtojson();
    });
}

QString tzvExamBatch::Strtojson()
{
    return zvGuarded(kClass, "Strtojson", QString(), [&] {
        QJsonArray data;
        QString activestate;
        for (int row = 1; resultlist.contains(row); ++row) {
            currentmap = resultlist.value(row);
            if (row == 1)
                activestate = currentmap.value(QStringLiteral("activate")).toString();
            QJsonObject object;
            object.insert(QStringLiteral("examcount"), currentmap.value(QStringLiteral("stucount")).toString());
            object.insert(QStringLiteral("examstate"), currentmap.value(QStringLiteral("dbstate")).toString().toInt());
            object.insert(QStringLiteral("guid"), currentmap.value(QStringLiteral("guid")).toString());
            object.insert(QStringLiteral("name"), currentmap.value(QStringLiteral("name")).toString());
            object.insert(QStringLiteral("number"), currentmap.value(QStringLiteral("number")).toString());
            object.insert(QStringLiteral("sign"), currentmap.value(QStringLiteral("sign")).toString().toInt());
            data.append(object);
        }
        QJsonObject page;
        page.insert(QStringLiteral("activestate"), activestate);
        page.insert(QStringLiteral("data"), data);
        page.insert(QStringLiteral("result"), true);
        page.insert(QStringLiteral("totalItems"), totalcount);
        return QString::fromUtf8(QJsonDocument(page).toJson(QJsonDocument::Compact));
    });
}

QString tzvExamBatch::Newbatchlist()
{
    return zvGuarded(kClass, "Newbatchlist", QString(), [&] {
        return QStringLiteral("+OK")
               + Getobjliststr(QStringLiteral("select Examination_ExamBatch_number,Examination_ExamBatch_name "
                                              "from Examination_ExamBatch where Examination_ExamBatch_dbstate=0"),
                               2);
    });
}

QString tzvExamBatch::Getbatchguids()
{
    return zvGuarded(kClass, "Getbatchguids", QString(), [&] {
        QString text;
        for (auto it = resultlist.constBegin(); it != resultlist.constEnd(); ++it) {
            currentmap = it.value();
            text += currentmap.value(QStringLiteral("guid")).toString() + QLatin1Char(',');
        }
        text.chop(1);
        return text;
    });
}
