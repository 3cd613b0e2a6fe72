#include "tzvexamstate.h"

#include "zvcrashguard.h"
#include "zvjson.h"
#include "zvsqltext.h"

#include <QDomElement>

namespace {

const char kClass[] = "TZVExamState";
const char kSettingsQuery[] = "select examstate from Examination_examrtactics limit 0,1";

QDateTime parseExamTime(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-M-d h:m:s"));
}

// Daily window "hh:mm-hh:mm": split only when longer than 10 characters.
void splitWindow(const QString &text, QString &start, QString &end)
{
    if (text.size() <= 10)
        return;
    const int dash = text.indexOf(QLatin1Char('-'));
    start = dash < 0 ? text : text.left(dash);
    end = dash < 0 ? text : text.mid(dash + 1);
}

// Keeps the entries whose `key` text is not empty and occurs in `allowed`;
// walks from the last entry to the first, as the kept text is built.
QVariantList keepOccurring(QVariantList list, const QString &key, const QString &allowed,
                           QString *keptGuids)
{
    for (int i = list.size() - 1; i >= 0; --i) {
        const QVariantMap entry = list.at(i).toMap();
        const QString name = entry.value(key).toString();
        if (name.isEmpty() || !allowed.contains(name))
            list.removeAt(i);
        else if (keptGuids)
            *keptGuids += entry.value(QStringLiteral("guid")).toString() + QLatin1Char(',');
    }
    return list;
}

} // namespace

TZVExamState::TZVExamState(QObject *parent)
    : tzvmodelparent(parent)
    , commitleasttime(15)
    , showscore(1)
    , htmltitle(QStringLiteral("信息技术考试"))
{
    tablename = QStringLiteral("ExamState");
}

QString TZVExamState::GETstartTime()
{
    return startTime;
}

void TZVExamState::SETstartTime(QString value)
{
    startTime = value.replace(QLatin1Char('T'), QLatin1Char(' '));
    startDateTime = parseExamTime(startTime);
}

QString TZVExamState::GETendTime()
{
    return endTime;
}

void TZVExamState::SETendTime(QString value)
{
    endTime = value.replace(QLatin1Char('T'), QLatin1Char(' '));
    endDateTime = parseExamTime(endTime);
}

QString TZVExamState::GETmorningtime()
{
    return morningtime;
}

void TZVExamState::SETmorningtime(QString value)
{
    morningtime = value;
    splitWindow(value, morningstart, morningend);
}

QString TZVExamState::GETnoontime()
{
    return noontime;
}

void TZVExamState::SETnoontime(QString value)
{
    noontime = value;
    splitWindow(value, noonstart, noonend);
}

QString TZVExamState::GETresittips()
{
    return resittips;
}

void TZVExamState::SETresittips(QString value)
{
    resittips.clear();
    const QStringList parts = value.split(QLatin1Char('|'));
    for (const QString &part : parts)
        resittips += QStringLiteral(" <li><input type=\"checkbox\" name=\"resitexamtitle\" value=\"") + part
                     + QStringLiteral("\">") + part + QStringLiteral("</li> ");
}

QString TZVExamState::GETcheattitle()
{
    return cheattitle;
}

void TZVExamState::SETcheattitle(QString value)
{
    cheattitle = value.isEmpty() ? QStringLiteral("作弊处理") : value;
}

QString TZVExamState::GEThtmltitle()
{
    return htmltitle.isEmpty() ? QStringLiteral("信息技术考试") : htmltitle;
}

void TZVExamState::SEThtmltitle(QString value)
{
    htmltitle = value;
}

QString TZVExamState::Updateexamtimes(QString dbfile, QString target)
{
    return zvGuarded(kClass, "Updateexamtimes", QString(), [&]() -> QString {
        databasename = dbfile;
        const QString source = Getobjliststr(QLatin1String(kSettingsQuery), 1);
        if (source.isEmpty())
            return QStringLiteral("OK");
        databasename = target;
        const QString targetxml = Getobjliststr(QLatin1String(kSettingsQuery), 1);

        QDomDocument sourceDoc;
        sourceDoc.setContent(source);
        doc.clear();
        doc.setContent(targetxml);
        rootnode = doc.documentElement();

        static const struct {
            const char *name;
            const char *error;
        } kTimes[] = {{"starttime", "ERRstarttime1"},
                      {"endtime", "ERRendtime"},
                      {"morningtime", "ERRmorningtime"},
                      {"noontime", "ERRnoontime"}};
        for (const auto &time : kTimes) {
            const QString name = QLatin1String(time.name);
            if (sourceDoc.elementsByTagName(name).isEmpty() || doc.elementsByTagName(name).isEmpty())
                return QString::fromLatin1(time.error);
        }
        for (const auto &time : kTimes) {
            const QString name = QLatin1String(time.name);
            const QString value = sourceDoc.elementsByTagName(name).at(0).toElement().text();
            // An empty target element has no text node to take the value.
            doc.elementsByTagName(name).at(0).firstChild().setNodeValue(value);
        }

        QString sql = QStringLiteral("update Examination_examrtactics set examstate=") + zvSqlQuote(doc.toString(1));
        QString where;
        if (!updatesql(sql, where))
            return QStringLiteral("更新数据库失败");
        return QStringLiteral("OK");
    });
}

void TZVExamState::Parsepaperinfo()
{
    zvGuardedVoid(kClass, "Parsepaperinfo", [&] {
        const QByteArray json = currentmap.value(QStringLiteral("paperinfo")).toString().toUtf8();
        bool ok = false;
        paperinfo = QJson().parse(json, &ok).toMap();
        paperrulelist = paperinfo.value(QStringLiteral("paperrulelist")).toList();
        papermodulegrouplist = paperinfo.value(QStringLiteral("papermodulegrouplist")).toList();
        papertitle = paperinfo.value(QStringLiteral("pt")).toMap().value(QStringLiteral("title")).toString();
    });
}

QString TZVExamState::Savepaperinfo(QString modules)
{
    return zvGuarded(kClass, "Savepaperinfo", QString(), [&]() -> QString {
        Parsepaperinfo();
        QString kept;
        papermodulegrouplist =
            keepOccurring(papermodulegrouplist, QStringLiteral("groupname"), modules, &kept);
        paperrulelist = keepOccurring(paperrulelist, QStringLiteral("papergroupid"), kept, nullptr);
        paperinfo.insert(QStringLiteral("paperrulelist"), paperrulelist);
        paperinfo.insert(QStringLiteral("papermodulegrouplist"), papermodulegrouplist);

        const QString json = QString::fromUtf8(Serializer().serialize(paperinfo));
        databasename = QStringLiteral("proxy.db");
        QString sql = QStringLiteral("update Examination_examrtactics set paperinfo=") + zvSqlQuote(json);
        QString where;
        if (!updatesql(sql, where))
            return QString();
        updatesql(QByteArray("VACUUM"));
        return QStringLiteral("ok");
    });
}

void TZVExamState::Afterload()
{
}
