// tzvStudent::GetPagedata: the JSON of the teacher's student views, read
// from proxy.db on a pooled record (job threads). Only reads. Values from
// the request reach SQL as quoted literals (search text, batch) or as
// numbers (state, page).
#include "tzvstudent.h"

#include "tzvexamstate.h"
#include "zvcommon.h"
#include "zvmodeltext_p.h"
#include "zvroominfo.h"
#include "zvsqltext.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char kUnreadable[] = "ERR读取考生信息失败,请稍后刷新页面。";
const int kPageSize = 10;
const qint64 kMaxPageIndex = Q_INT64_C(100000000000);

QString text(const QVariantMap &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toString();
}

int number(const QVariantMap &row, const char *key)
{
    return text(row, key).toInt();
}

// " and (code like '%s%' or name like '%s%')" with s as a quoted literal.
QString searchFilter(const QString &search)
{
    const QString like = zvSqlQuote(QLatin1Char('%') + search + QLatin1Char('%'));
    return QStringLiteral(" and (Examination_Student_code like ") + like + QStringLiteral(" or Examination_Student_name like ")
           + like + QLatin1Char(')');
}

QString examDate(const QString &setting)
{
    return QDateTime::fromString(setting, QStringLiteral("yyyy-M-d h:m:s")).toString(QStringLiteral("yyyy/MM/dd"));
}

// A photo name from the database names a file inside the photo folder only.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String("..");
}

} // namespace

QString tzvStudent::GetPagedata(QMap<QString, QString> &params)
{
    // A crash answers "ERRGetPagedata" without a trace record.
    try {
        databasename = QStringLiteral("proxy.db");
        QString search;
        QString page;
        FindValuFromVarintMap(QStringLiteral("code"), search, params);
        FindValuFromVarintMap(QStringLiteral("page"), page, params);
        ZvModelText::decodeStrict(search); // a malformed text is searched as received
        const qint64 index = page.isEmpty() ? 0 : qBound<qint64>(-1, page.toLongLong() - 1, kMaxPageIndex);
        const QString offset = QString::number(index * kPageSize);

        QJsonObject reply;
        readfailed = false;
        if (pagekind == QLatin1String("1"))
            overviewPage(reply);
        else if (pagekind == QLatin1String("3"))
            listPage(reply, search, offset, params);
        else if (pagekind == QLatin1String("4"))
            examPage(reply, search, offset);
        // A read that failed (disk full, I/O error) is no empty list.
        if (readfailed)
            return QString::fromUtf8(kUnreadable);
        reply.insert(QStringLiteral("result"), true);
        return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    } catch (...) {
        return QStringLiteral("ERRGetPagedata");
    }
}

void tzvStudent::overviewPage(QJsonObject &reply)
{
    Getobjectlist(QStringLiteral("select count(1) as shuliang,Examination_Student_dbstate from Examination_Student "
                                 "where Examination_Student_dbstate<>3 group by Examination_Student_dbstate "
                                 " union all  select count(1) as shuliang,5 from RuRA_Message_Message"));
    QJsonObject counts;
    const QString zero = QStringLiteral("0");
    counts.insert(QStringLiteral("weikao"), zero);
    counts.insert(QStringLiteral("zaikao"), zero);
    counts.insert(QStringLiteral("loadsuccess"), zero);
    counts.insert(QStringLiteral("upload"), zero);
    int handedIn = 0;
    for (auto it = resultlist.constBegin(); it != resultlist.constEnd(); ++it) {
        currentmap = it.value();
        const QString count = text(currentmap, "shuliang");
        switch (number(currentmap, "dbstate")) {
        case 0:
            counts.insert(QStringLiteral("weikao"), count);
            break;
        case 1:
            counts.insert(QStringLiteral("zaikao"), count);
            break;
        case 2:
            handedIn += count.toInt();
            break;
        case 4:
            counts.insert(QStringLiteral("loadsuccess"), count);
            handedIn += count.toInt();
            break;
        case 5:
            counts.insert(QStringLiteral("upload"), count);
            break;
        default:
            break;
        }
    }
    const ZvRoomInfo room = ZvRoomInfo::of(mainwindow);
    counts.insert(QStringLiteral("yikao"), handedIn);
    counts.insert(QStringLiteral("stucount"), room.studenttotal);
    reply.insert(QStringLiteral("data"), counts);

    TZVExamState empty;
    TZVExamState *settings = room.examstate ? room.examstate.data() : &empty;
    QJsonObject school;
    if (!room.schoolname.isEmpty()) {
        school.insert(QStringLiteral("morningtime"), settings->GETmorningtime());
        school.insert(QStringLiteral("noontime"), settings->GETnoontime());
        school.insert(QStringLiteral("starttime"), examDate(settings->GETstartTime()) + QStringLiteral("--")
                                                       + examDate(settings->GETendTime()));
        school.insert(QStringLiteral("schoolname"), room.schoolname);
        school.insert(QStringLiteral("roomname"), room.roomname);
    }
    reply.insert(QStringLiteral("schoolinfo"), school);

    QString modules;
    if (settings->getselectmodule() == QLatin1String("1")) {
        QFile file(appdir + QStringLiteral("papermodule.xml"));
        doc.clear();
        if (file.open(QIODevice::ReadOnly))
            doc.setContent(QString::fromUtf8(file.readAll()));
        const QDomElement root = doc.documentElement();
        rootnode = root;
        for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling())
            modules += child.firstChild().toElement().text() + QStringLiteral("、");
        if (root.hasChildNodes())
            modules.chop(1);
    }
    reply.insert(QStringLiteral("modulename"), modules);
}

void tzvStudent::listPage(QJsonObject &reply, const QString &search, const QString &offset,
                          QMap<QString, QString> &params)
{
    QString batch;
    QString state;
    QString batchquery;
    FindValuFromVarintMap(QStringLiteral("ExamBatch"), batch, params);
    FindValuFromVarintMap(QStringLiteral("state"), state, params);
    FindValuFromVarintMap(QStringLiteral("batchquery"), batchquery, params);

    QString filters;
    if (!search.isEmpty())
        filters += searchFilter(search);
    if (!batch.isEmpty() && batch != QLatin1String("all"))
        filters += QStringLiteral(" and  Examination_Student_examBatchGuid=") + zvSqlQuote(batch);
    if (!state.isEmpty() && state != QLatin1String("all")) {
        const int wanted = state.trimmed().toInt(); // a text that is no number reads as 0
        if (state == QLatin1String("-1"))
            filters += QStringLiteral(" and Examination_Student_reExam=1");
        else if (wanted == 2)
            filters += QStringLiteral(" and Examination_Student_dbstate>=2");
        else
            filters += QStringLiteral(" and Examination_Student_dbstate=") + QString::number(wanted);
    }
    pagetotal = int(Getcount(QStringLiteral("select count(1) from Examination_Student where 1=1 ") + filters));

    QString batches = QStringLiteral("null");
    if (batchquery.isEmpty())
        batches = Getobjliststr(QStringLiteral("select Examination_ExamBatch_guid,Examination_ExamBatch_name from "
                                               "Examination_ExamBatch where Examination_ExamBatch_stucount>0 "
                                               "order by Examination_ExamBatch_number"),
                                1);

    QJsonArray data;
    if (pagetotal > 0) {
        Getobjectlist(QStringLiteral("select * from Examination_Student where 1=1  ") + filters
                      + QStringLiteral(" order by Examination_Student_code limit ") + offset
                      + QStringLiteral(",10"));
        for (auto it = resultlist.constBegin(); it != resultlist.constEnd(); ++it) {
            currentmap = it.value();
            SETpictureGuid(text(currentmap, "pictureGuid"));
            QString photo;
            if (isPlainName(pictureGuid)
                && QFileInfo::exists(appdir + QStringLiteral("zvproxydata/pic/") + pictureGuid + QStringLiteral(".jpg")))
                photo = QStringLiteral("pic/") + pictureGuid + QStringLiteral(".jpg");
            QJsonObject student;
            student.insert(QStringLiteral("code"), text(currentmap, "code"));
            student.insert(QStringLiteral("name"), text(currentmap, "name"));
            student.insert(QStringLiteral("userpass"), text(currentmap, "pass"));
            student.insert(QStringLiteral("state"), number(currentmap, "dbstate"));
            student.insert(QStringLiteral("reExam"), number(currentmap, "reExam"));
            student.insert(QStringLiteral("userpic"), photo);
            // The score once the summing thread has summed it; none before.
            if (number(currentmap, "inceptASIRes") == 3)
                student.insert(QStringLiteral("score"), text(currentmap, "score"));
            data.append(student);
        }
    }
    const ZvRoomInfo room = ZvRoomInfo::of(mainwindow);
    reply.insert(QStringLiteral("data"), data);
    reply.insert(QStringLiteral("ExamBatchlist"), batches);
    reply.insert(QStringLiteral("totalItems"), pagetotal);
    reply.insert(QStringLiteral("retake"), room.examstate ? room.examstate->GETretake() : 0);
}

void tzvStudent::examPage(QJsonObject &reply, const QString &search, const QString &offset)
{
    const QString inExam = QStringLiteral(" Examination_Student_dbstate=1 and Examination_Student_startTime<>''");
    QString list;
    QString count = QStringLiteral("select count(1) from Examination_Student where") + inExam;
    if (search.isEmpty()) {
        list = QStringLiteral("select Examination_Student_code,Examination_Student_name,Examination_Student_loginip,"
                              "Examination_Student_startTime from Examination_Student where")
               + inExam;
    } else {
        const QString filter = searchFilter(search);
        // The list statement starts with the search: drop its leading " and ".
        list = QStringLiteral("select * from Examination_Student where ") + filter.mid(5) + QStringLiteral(" and")
               + inExam;
        count += filter;
    }
    list += QStringLiteral(" order by Examination_Student_code limit ") + offset + QStringLiteral(",10");
    pagetotal = int(Getcount(count));

    QJsonArray data;
    if (pagetotal > 0) {
        Getobjectlist(list);
        for (auto it = resultlist.constBegin(); it != resultlist.constEnd(); ++it) {
            currentmap = it.value();
            QJsonObject student;
            student.insert(QStringLiteral("code"), text(currentmap, "code"));
            student.insert(QStringLiteral("name"), text(currentmap, "name"));
            student.insert(QStringLiteral("starttime"), text(currentmap, "startTime"));
            student.insert(QStringLiteral("loginip"), text(currentmap, "loginip"));
            data.append(student);
        }
    }
    reply.insert(QStringLiteral("data"), data);
    reply.insert(QStringLiteral("totalItems"), pagetotal);
}
