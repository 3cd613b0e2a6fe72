// tzvStudent: the printed pages built from central templates, the admission
// tickets (html/ folder) and the score confirmation sheet (desktop). The
// templates carry their own select; it runs only when it is one read-only
// statement, on a read-only connection (ZvReadOnlyQuery). Caller's thread.
#include "tzvstudent.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvreadonlyquery.h"
#include "zvroominfo.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const char kClass[] = "tzvStudent";
const char kTicketBreak[] = "<div style=\"page-break-after: always;\"></div>";
const char kSheetBreak[] =
    "<div align=\"center\" width=\"90%\" size=\"1\" noshade class=\"NOPRINT\" ></div><div class=\"PageNext\"></div>";

QString nodeText(const QDomNode &node)
{
    return node.isElement() ? node.toElement().text() : node.nodeValue();
}

QString decoded(const QDomNode &node)
{
    QString text = nodeText(node);
    ZvCommon::FromBase64Str(text);
    return text;
}

// A file name within one folder: path separators, control and reserved
// characters become "_", and so do leading dots.
QString cleanFileName(const QString &name)
{
    QString clean;
    for (const QChar c : name)
        clean += c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c) ? QChar('_') : c;
    for (int i = 0; i < clean.size() && clean.at(i) == QLatin1Char('.'); ++i)
        clean[i] = QLatin1Char('_');
    return clean;
}

QString databasePath(const QString &databasename)
{
    return appdir + (databasename.isEmpty() ? QStringLiteral("proxy.db") : databasename);
}

} // namespace

QString tzvStudent::photoNameOf(const QString &code)
{
    QString name;
    for (const QChar c : code) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                           || u == '-' || u == '.';
        name += plain ? c : QChar('_');
    }
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name + QStringLiteral(".jpg");
}

void tzvStudent::openFolder(const QString &folder)
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool headless = (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
                          || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (headless || opener.isEmpty())
        return;
    QProcess::startDetached(opener, {folder});
}

bool tzvStudent::savecontenttohtml(QString page, QString name)
{
    return zvGuarded(kClass, "savecontenttohtml", false, [&] {
        const QString folder = appdir + QStringLiteral("html/");
        if (!QDir().mkpath(folder))
            return false;
        const QString fileName = cleanFileName(name);
        if (fileName.isEmpty())
            return false;
        QSaveFile file(folder + fileName);
        return file.open(QIODevice::WriteOnly) && file.write(page.toUtf8()) >= 0 && file.commit();
    });
}

QString tzvStudent::Printadmissiontickets(QString templatexml, QString prefix)
{
    return zvGuarded(kClass, "Printadmissiontickets", QStringLiteral("ERRPrintadmissiontickets"), [&]() -> QString {
        const QString badTemplate = QStringLiteral("ERR模版文件不正确");
        doc.clear();
        if (!doc.setContent(templatexml))
            return badTemplate;
        const QDomNodeList parts = doc.documentElement().childNodes();
        if (parts.count() != 5)
            return badTemplate;
        const QString head = nodeText(parts.at(0));
        const QString ticket = nodeText(parts.at(1));
        const QString query = decoded(parts.at(2));
        const QStringList fields = nodeText(parts.at(3)).split(QLatin1Char(','));
        bool isNumber = false;
        const int perPage = nodeText(parts.at(4)).trimmed().toInt(&isNumber);
        if (!isNumber || perPage < 1)
            return badTemplate;

        resultlist.clear();
        if (!ZvReadOnlyQuery::run(databasePath(databasename), query, tablename, &resultlist))
            return badTemplate;
        if (resultlist.isEmpty())
            return QStringLiteral("ERR没有符合的学生");

        QString page = head;
        const int count = resultlist.size();
        int number = 0;
        for (auto row = resultlist.cbegin(); row != resultlist.cend(); ++row) {
            ++number;
            currentmap = row.value();
            QString card = ticket;
            for (const QString &field : fields) {
                if (field.isEmpty() || !currentmap.contains(field))
                    return QStringLiteral("ERR数据为空");
                const QString value = currentmap.value(field).toString();
                if (field == QLatin1String("code"))
                    card.replace(field + QStringLiteral("相片"), photoNameOf(value));
                card.replace(field + QStringLiteral("替换"), value);
            }
            page += card;
            if (number % perPage == 0 && number < count)
                page += QLatin1String(kTicketBreak);
        }
        page += QStringLiteral("</body></html>");

        const QString name = cleanFileName(prefix + QStringLiteral("准考证.html"));
        if (!savecontenttohtml(page, name))
            return QStringLiteral("ERR保存准考证失败请重试。");
        ticketpath = appdir + QStringLiteral("html/") + name;
        openFolder(appdir + QStringLiteral("html/"));
        return QStringLiteral("+OK");
    });
}

QString tzvStudent::Printscoresheet(QString batchguid,
                                    const std::function<bool(const QString &, const QString &, QString *)> &save)
{
    const QString notSaved = QStringLiteral("ERR保存成绩确认表失败,");
    return zvGuarded(kClass, "Printscoresheet", notSaved + QStringLiteral("请稍后重试。"), [&]() -> QString {
        const QString failed = QStringLiteral("ERR下载成绩确认表模版失败");
        const ZvRoomInfo room = ZvRoomInfo::of(mainwindow);
        const QString reply = httpgetdata(room.serverip + QStringLiteral("/document/config/") + room.adminguid
                                              + QStringLiteral("/stuscore.xml"),
                                          QString(), 0, 0);
        doc.clear();
        doc.setContent(reply);
        const QDomNodeList parts = doc.documentElement().childNodes();
        if (parts.count() <= 3)
            return failed;
        QString page = decoded(parts.at(0));
        const QString rowTemplate = decoded(parts.at(1));
        bool isNumber = false;
        const int perPage = nodeText(parts.at(2)).trimmed().toInt(&isNumber);
        QString query = decoded(parts.at(3));
        if (!isNumber || perPage < 1)
            return failed;

        databasename = QStringLiteral("proxy.db");
        QMap<int, QVariantMap> batchRows;
        // A read that fails is no sheet: nothing is written.
        if (!ZvReadOnlyQuery::run(databasePath(databasename),
                                  QStringLiteral("select Examination_ExamBatch_name,Examination_ExamBatch_startTime "
                                                 "from Examination_ExamBatch where Examination_ExamBatch_guid=?1"),
                                  QString(), &batchRows, nullptr, {batchguid}))
            return QStringLiteral("ERR读取场次信息失败,请稍后重试。");
        // The batch as "name,start" text, split as it was joined.
        QString batchInfo;
        if (batchRows.isEmpty())
            return QStringLiteral("ERR场次不存在"); // an unknown batch: no sheet is written
        {
            const QVariantMap batch = batchRows.first();
            batchInfo = batch.value(QStringLiteral("Examination_ExamBatch_name")).toString() + QLatin1Char(',')
                        + batch.value(QStringLiteral("Examination_ExamBatch_startTime")).toString();
        }
        const QStringList batchParts = batchInfo.split(QLatin1Char(','));

        // The guid stands inside the template's quotes: quotes in it are doubled.
        QString literal = batchguid;
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        query.replace(QStringLiteral("场次GUID"), literal);
        resultlist.clear();
        if (!ZvReadOnlyQuery::run(databasePath(databasename), query, tablename, &resultlist))
            return QStringLiteral("ERR读取考生成绩失败,请稍后重试。");

        page.replace(QStringLiteral("诺维学校"), room.schoolname);
        page.replace(QStringLiteral("诺维考场名称"), room.roomname);
        const bool twoParts = batchParts.size() == 2;
        page.replace(QStringLiteral("诺维场次名称"), twoParts ? batchParts.at(0) : QString());
        page.replace(QStringLiteral("诺维场次时间"), twoParts ? batchParts.at(1) : QString());

        QString rows;
        int onPage = 1;
        for (auto it = resultlist.begin(); it != resultlist.end(); ++it) {
            QVariantMap &row = it.value();
            if (!row.contains(QStringLiteral("dbstate")))
                row.insert(QStringLiteral("dbstate"), QString());
            const int state = row.value(QStringLiteral("dbstate")).toString().toInt();
            QString text = rowTemplate;
            for (auto cell = row.cbegin(); cell != row.cend(); ++cell) {
                if (cell.key() == QLatin1String("score") && state <= 1)
                    text.replace(cell.key(), QStringLiteral("未交卷"));
                else
                    text.replace(cell.key(), cell.value().toString());
            }
            rows += text;
            if (onPage % perPage == 0) {
                rows += QLatin1String(kSheetBreak);
                onPage = 1;
            } else {
                ++onPage;
            }
        }
        page.replace(QStringLiteral("学生模版"), rows);
        const QString name = room.roomname + QLatin1Char('-') + batchInfo.section(QLatin1Char(','), 0, 0)
                             + QStringLiteral("-考生成绩确认表");
        QString why;
        if (!save || !save(name, page, &why))
            return notSaved + (why.isEmpty() ? QStringLiteral("请稍后重试。") : why);
        return QStringLiteral("+OK");
    });
}
