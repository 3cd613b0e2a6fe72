#include "zvadmissioncard.h"

#include "tzvgeneraldialog.h"
#include "tzvmodelparent.h"
#include "tzvproxybasenetworkinfo.h"
#include "zvcommon.h"
#include "zvreadonlyquery.h"
#include "zvserverhost.h"
#include "zvsetuphost.h"
#include "zvwebroom.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

const char ZvAdmissionCard::PageBreak[] =
    "<hr align=\"center\" width=\"90%\" size=\"1\" noshade class=\"NOPRINT\" ><div class=\"PageNext\"></div>";

namespace {

const char StudentTable[] = "Examination_Student";

QString fromBase64(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromBase64(text.trimmed().toLatin1()));
}

// The stand-by picture's name for a row's "sex"; empty without the key.
QString standbyName(const QVariantMap &row)
{
    if (!row.contains(QStringLiteral("sex")))
        return QString();
    const QString sex = row.value(QStringLiteral("sex")).toString();
    if (sex == QLatin1String("0"))
        return QStringLiteral("woman.jpg");
    if (sex == QLatin1String("1"))
        return QStringLiteral("man.jpg");
    return QStringLiteral("default.jpg");
}

// A photo name from the database stands for a file only as a plain name.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
           && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}

// The file of a row's photo: its own, else the stand-by picture (*shared
// true); empty without either.
QString photoFile(const QVariantMap &row, const QString &picfolder, bool *shared)
{
    const QString own = row.value(QStringLiteral("pictureGuid")).toString();
    const QString path = picfolder + own + QStringLiteral(".jpg");
    *shared = !isPlainName(own) || !QFileInfo::exists(path);
    if (!*shared)
        return path;
    const QString standby = standbyName(row);
    return standby.isEmpty() ? QString() : picfolder + standby;
}

QByteArray fileBytes(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces every placeholder of values in text in one pass, the longest
// key first where several start at one place.
class Replacer
{
public:
    QString apply(const QString &text, const QMap<QString, QString> &values)
    {
        const QStringList keys = values.keys();
        if (keys != lastKeys) {
            lastKeys = keys;
            QStringList sorted;
            for (const QString &key : keys) {
                if (!key.isEmpty())
                    sorted << key;
            }
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const QString &a, const QString &b) { return a.size() > b.size(); });
            for (QString &key : sorted)
                key = QRegularExpression::escape(key);
            pattern.setPattern(sorted.isEmpty() ? QStringLiteral("(?!)") : sorted.join(QLatin1Char('|')));
        }
        QString out;
        out.reserve(text.size());
        int at = 0;
        QRegularExpressionMatchIterator it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            out += text.midRef(at, match.capturedStart() - at);
            out += values.value(match.captured());
            at = match.capturedEnd();
        }
        out += text.midRef(at);
        return out;
    }

private:
    QStringList lastKeys;
    QRegularExpression pattern;
};

} // namespace

bool ZvAdmissionCard::parsetemplate(const QByteArray &xml, Template *out)
{
    QDomDocument document;
    if (!document.setContent(xml))
        return false;
    const QDomNodeList parts = document.documentElement().childNodes();
    if (parts.size() != 4)
        return false;
    out->page = fromBase64(parts.at(0).toElement().text());
    out->card = fromBase64(parts.at(1).toElement().text());
    out->perpage = parts.at(2).toElement().text().trimmed().toInt(); // 0 when not a number
    out->query = fromBase64(parts.at(3).toElement().text());
    return true;
}

QByteArray ZvAdmissionCard::photo(const QVariantMap &row, const QString &picfolder)
{
    bool shared = false;
    return fileBytes(photoFile(row, picfolder, &shared));
}

QString ZvAdmissionCard::buildpage(const Template &form, const QMap<int, QVariantMap> &rows, const QString &roomname,
                                   const QString &schoolname, const QString &picfolder)
{
    const QString picture = QStringLiteral("pictureGuid");
    Replacer replacer;
    QHash<QString, QString> standby; // stand-by picture file -> Base64, read once
    QByteArray cards;
    for (int n = 1; rows.contains(n); ++n) {
        const QVariantMap &row = rows[n];
        QMap<QString, QString> values;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            if (it.key() != picture)
                values.insert(it.key(), it.value().toString().toHtmlEscaped());
        }
        values.insert(QStringLiteral("machinename"), roomname.toHtmlEscaped());
        values.insert(QStringLiteral("schoolname"), schoolname.toHtmlEscaped());
        if (row.contains(picture)) {
            bool shared = false;
            const QString file = photoFile(row, picfolder, &shared);
            QString base64;
            if (shared && standby.contains(file)) {
                base64 = standby.value(file);
            } else {
                base64 = QString::fromLatin1(fileBytes(file).toBase64());
                if (shared && !file.isEmpty())
                    standby.insert(file, base64);
            }
            if (!base64.isEmpty())
                values.insert(picture, base64);
        }
        cards += replacer.apply(form.card, values).toUtf8();
        if (form.perpage > 0 && n % form.perpage == 0 && rows.contains(n + 1))
            cards += PageBreak;
    }
    QString page = form.page;
    return page.replace(QStringLiteral("学生模版"), QString::fromUtf8(cards));
}

void ZvAdmissionCard::printadmissioncard(ZvSetupHost *host, int standard)
{
    TZVProxyBaseNetWorkInfo *record = host ? host->settingsrecord() : nullptr;
    if (!record)
        return;
    TZVgeneralDialog *box = host->messagedialog();
    const QString database = appdir + QStringLiteral("proxy.db");
    QMap<int, QVariantMap> count;
    if (!ZvReadOnlyQuery::run(database, QStringLiteral("select count(1) as n from Examination_Student"),
                              QString::fromLatin1(StudentTable), &count)
        || count.value(1).value(QStringLiteral("n")).toInt() < 1) {
        box->showcodemessage(27, QString(), false, 0, 0);
        return;
    }
    tzvmodelparent http;
    const QByteArray reply =
        http.httpgetarrdata(record->getserverip()
                                + (standard != 0 ? QStringLiteral("Document/standard.xml") : QStringLiteral("Document/simple.xml")),
                            QString(), 0, 30000);
    Template form;
    QMap<int, QVariantMap> rows;
    QString error;
    // A template whose query is refused (it writes, or holds two
    // statements) is as unusable as a broken one.
    if (!parsetemplate(reply, &form)
        || !ZvReadOnlyQuery::run(database, form.query, QString::fromLatin1(StudentTable), &rows, &error)) {
        if (!error.isEmpty())
            ZvCommon::WriteLog(QStringLiteral("ZvAdmissionCard"), error);
        box->showcodemessage(25, QString(), false, 0, 0);
        return;
    }
    const QString schoolname = ZvWebRoom::room()->schoolname;
    const QString page =
        buildpage(form, rows, record->getroomname(), schoolname, appdir + QStringLiteral("zvproxydata/pic/"));
    rows.clear();
    // The cards may hold passwords: the file is the owner's alone, before
    // and after it is written.
    const QString name = schoolname + QStringLiteral("-考生准考证");
    const QString path = QDir(ZvServerHost::instance()->desktopFolder()).filePath(name + QStringLiteral(".html"));
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::Append))
            file.setPermissions(ownerOnly);
    }
    if (ZvServerHost::instance()->SaveFileandOpen(name, page))
        QFile::setPermissions(path, ownerOnly);
}
