#include "zvadmissionexport.h"

#include "zvcentralquery.h"
#include "zvcentralstatements.h"
#include "zvcommon.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kPageBreak = QStringLiteral("<div style=\"page-break-after: always;\"></div>");
const QString kSpacer = QStringLiteral("<div style=\"min-height:50px\"></div>");

QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

QString sexword(const QVariant &value)
{
    const QString code = text(value);
    if (code == QLatin1String("0"))
        return QStringLiteral("男");
    if (code == QLatin1String("1"))
        return QStringLiteral("女");
    return QStringLiteral("暂无");
}

// A start time as date, blank, time; whole seconds without ".000".
QString timetext(const QVariant &value)
{
    if (value.userType() == QMetaType::QDateTime) {
        const QDateTime time = value.toDateTime();
        return time.toString(time.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                                : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    static const QRegularExpression zeros(QStringLiteral("\\.0+$"));
    return text(value).replace('T', ' ').remove(zeros);
}

// The card of one row: each column's placeholder replaced by its value,
// escaped for the page.
QString card(QString templ, const QVariantMap &row)
{
    static const QMap<QString, QString> placeholders = {
        {"batchname", "诺维场次"}, {"pass", "诺维密码"},    {"schoolname", "诺维单位"}, {"sex", "诺维性别"},
        {"starttime", "诺维时间"}, {"usercode", "诺维考号"}, {"username", "诺维姓名"}};
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString column = it.key().toLower();
        if (!placeholders.contains(column))
            continue;
        QString value;
        if (column == QLatin1String("sex"))
            value = sexword(it.value());
        else if (column == QLatin1String("starttime"))
            value = timetext(it.value());
        else
            value = text(it.value());
        templ.replace(placeholders.value(column), value.toHtmlEscaped());
    }
    return templ;
}

} // namespace

ZvAdmissionExport::ZvAdmissionExport(ZvCentralQuery &central, const QString &folder, const QString &names,
                                     std::function<void(const QString &)> log)
    : m_central(central)
    , m_folder(folder)
    , m_names(names)
    , m_log(std::move(log))
{
}

QString ZvAdmissionExport::safename(const QString &name)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1f/\\\\:*?\"<>|]"));
    QString safe = name;
    safe.replace(unsafe, QStringLiteral("_"));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QStringLiteral("_");
    return safe;
}

bool ZvAdmissionExport::makepage(const QString &schoolguid, const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    const QStringList names = m_names.split(',');
    if (names.size() != 2) {
        m_log(QStringLiteral("基础库和单次库数量不正确"));
        return false;
    }
    // Database names stand in the statement itself: plain names only.
    if (!ZvSqlDialect::isDatabaseName(names.at(0)) || !ZvSqlDialect::isDatabaseName(names.at(1))) {
        m_log(QStringLiteral("数据库名称只能由字母、数字和下划线组成"));
        return false;
    }
    const QString sql = ZvCentralStatements::admissionCards(m_central.dialect(), names.at(0), names.at(1));
    m_log(sql);
    m_central.methodname = QStringLiteral("makeadmissionhtml");
    const QMap<int, QVariantMap> rows = m_central.rows(sql, {schoolguid});
    // No page for a query that failed: the next run makes it.
    if (m_central.failed()) {
        m_log(ZvCentralStatements::failure(m_central, sql));
        return false;
    }
    // The two templates are read once for all the pages of a run.
    if (m_page.isEmpty())
        ZvCommon::getStrFromFile(m_folder + "web/准考证模版.da", m_page);
    if (m_card.isEmpty())
        ZvCommon::getStrFromFile(m_folder + "web/单人模版.da", m_card);
    QString page = m_page;
    const QString &cardtemplate = m_card;
    if (page.isEmpty()) {
        m_log(QStringLiteral("准考证模版未找到"));
        return false;
    }
    if (cardtemplate.isEmpty()) {
        m_log(QStringLiteral("单人模版未找到"));
        return false;
    }
    for (int k = 1; rows.contains(k); ++k)
        page += card(cardtemplate, rows.value(k)) + (k % 3 == 0 ? kPageBreak : kSpacer);
    page += QStringLiteral("</body></html>");
    // The page takes its name only when written whole.
    return ZvCommon::WriteWholeFile(path, page.toUtf8());
}

QString ZvAdmissionExport::pagepath(const QString &dir, const QString &name, const QString &code)
{
    QString path = dir + safename(name) + ".html";
    // Two schools of one name in one run: the second page carries its code.
    if (m_used.contains(path))
        path = dir + safename(name + "_" + code) + ".html";
    m_used.insert(path);
    return path;
}

void ZvAdmissionExport::run(Scope scope, const QString &code)
{
    const ZvSqlDialect d = m_central.dialect();
    m_central.methodname = QStringLiteral("Exporthtml");
    if (scope == School) {
        const QVariantMap school = m_central.row(ZvCentralStatements::schoolByCode(d), {code});
        if (m_central.failed()) {
            m_log(ZvCentralStatements::failure(m_central, ZvCentralStatements::schoolByCode(d)));
            return;
        }
        const QString schoolcode = text(school.value("Examination_School_schoolCode"));
        if (schoolcode.isEmpty()) {
            m_log(QStringLiteral("请输入正确的学校代码"));
            return;
        }
        const QString name = text(school.value("Examination_School_schoolName"));
        const QString guid = text(school.value("Examination_School_guid")).toUpper();
        if (!makepage(guid, pagepath(m_folder, name, schoolcode)))
            m_log(name + "生成出现错误");
        m_log(QStringLiteral("生成结束"));
        return;
    }
    const QString sql = scope == County ? ZvCentralStatements::schoolsOfCounty(d) : ZvCentralStatements::schoolsOfCity(d);
    if (scope == County)
        m_log(sql);
    const QMap<int, QVariantMap> rows = m_central.rows(sql, {code});
    if (m_central.failed()) {
        m_log(ZvCentralStatements::failure(m_central, sql));
        return;
    }
    if (rows.isEmpty()) {
        m_log(scope == County ? QStringLiteral("请输入正确的区县代码") : QStringLiteral("请输入正确的地市代码"));
        return;
    }
    for (int k = 1; rows.contains(k); ++k) {
        const QVariantMap row = rows.value(k);
        if (!row.contains("Examination_County_countyName")) {
            m_log(QStringLiteral("县区对象未找到"));
            return;
        }
        QString dir = m_folder;
        if (scope == City) {
            if (!row.contains("Examination_City_cityName")) {
                m_log(QStringLiteral("地市对象未找到"));
                return;
            }
            dir += safename(text(row.value("Examination_City_cityName"))) + "/";
            QDir().mkdir(dir);
        }
        dir += safename(text(row.value("Examination_County_countyName"))) + "/";
        QDir().mkdir(dir);
        if (!row.contains("Examination_School_guid")) {
            m_log(QStringLiteral("学校GUID对象未找到"));
            return;
        }
        const QString guid = text(row.value("Examination_School_guid")).toUpper();
        if (!row.contains("Examination_School_schoolName")) {
            m_log(QStringLiteral("学校名称对象未找到"));
            return;
        }
        const QString name = text(row.value("Examination_School_schoolName"));
        const QString path = pagepath(dir, name, text(row.value("Examination_School_schoolCode")));
        if (scope == County)
            m_log(guid);
        if (!makepage(guid, path))
            m_log(name + "生成出现错误");
    }
    m_log(QStringLiteral("生成结束"));
}
