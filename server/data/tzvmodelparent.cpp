// tzvmodelparent: properties, statement builders, the journal switch, walks
// over the result list and the XML / map / text conversions. The keyed SQLite
// and QtSql operations are in tzvmodelparent_db.cpp, the HTTP call in
// zvhttpcall.cpp.
#include "tzvmodelparent.h"
#include "tzvmodelparent_p.h"

#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvhttpcall.h"
#include "zvjournalentry.h"
#include "zvsqljournal.h"
#include "zvsqltext.h"

#include <QDateTime>
#include <QDomElement>
#include <QLocale>
#include <QMetaObject>
#include <QUuid>

#include <cmath>

namespace {
const char kClass[] = "tzvmodelparent";
}

// ---- property rules -------------------------------------------------------

void ZvRecordProperties::forEach(const QObject *object,
                                 const std::function<void(const QMetaProperty &)> &visit)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 1; i < meta->propertyCount(); ++i)
        visit(meta->property(i));
}

QString ZvRecordProperties::columnName(const QString &table, const QMetaProperty &property)
{
    const QString name = QString::fromLatin1(property.name());
    if (name.contains(QLatin1String("FK_")))
        return name;
    return table + QLatin1Char('_') + name;
}

QString ZvRecordProperties::utf8UpToZero(QByteArray bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QString ZvRecordProperties::valueText(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Float:
        return QString::number(double(value.toFloat()), 'g', 6);
    case QMetaType::Double: // all digits that read back to the same double
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

bool ZvRecordProperties::isNumber(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString ZvRecordProperties::sqlValue(const QMetaProperty &property, const QVariant &value)
{
    // Only a property declared as a number is written bare; a QVariant
    // property may hold any text, so it is quoted like a QString.
    const int type = property.userType();
    if (isNumber(type)) {
        // SQL has no literal for NaN or infinity ("nan" would name a column).
        if ((type == QMetaType::Double || type == QMetaType::Float) && !std::isfinite(value.toDouble()))
            return QStringLiteral("NULL");
        return valueText(value);
    }
    return zvSqlQuote(valueText(value));
}

using namespace ZvRecordProperties;

namespace {

// What a property gets when its element or column is not there: the empty
// text for a text or QVariant property (a QVariant one holds text, and 0
// would become the text "0"), else 0.
QVariant absentValue(const QMetaProperty &p)
{
    const int type = p.userType();
    return type == QMetaType::QString || type == QMetaType::QVariant ? QVariant(QString()) : QVariant(0);
}

// The row's key for a property: the exact name, else the first key that
// differs only in case (column names compare without case: a row read
// with select * carries "to" for the property TO).
QVariantMap::const_iterator findKey(const QVariantMap &row, const QString &name)
{
    auto it = row.constFind(name);
    if (it != row.constEnd())
        return it;
    for (it = row.constBegin(); it != row.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it;
    }
    return row.constEnd();
}

} // namespace

// ---- object ---------------------------------------------------------------

tzvmodelparent::tzvmodelparent(QObject *parent)
    : QObject(parent)
    , datapath(appdir + QStringLiteral("zvproxydata/"))
    , resultit(resultlist.end())
    , valueit(currentmap.constEnd())
{
}

QString tzvmodelparent::GETguid()
{
    return guid.toUpper();
}

void tzvmodelparent::setguid(QString value)
{
    guid = value;
}

int tzvmodelparent::GETdbstate()
{
    return dbstate;
}

void tzvmodelparent::SETdbstate(int value)
{
    dbstate = value;
}

QString tzvmodelparent::GetPagedata(QMap<QString, QString> &)
{
    return QStringLiteral("ERR");
}

QString tzvmodelparent::UpdateTodb(QMap<QString, QString> &)
{
    return QStringLiteral("ERR");
}

QString tzvmodelparent::Createguid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void tzvmodelparent::resetforpool()
{
    currentmap.clear();
    resultlist.clear();
    keymap.clear();
    groupmap.clear();
    listmap.clear();
    sqlmap.clear();
    guidsstr.clear();
    liststr1.clear();
    liststr2.clear();
    resultit = resultlist.end();
    valueit = currentmap.constEnd();
    databasename.clear();
    pagekind.clear();
    statustext.clear();
    requestdata = nullptr;
    mainwindow = nullptr;
    student = nullptr;
    journalon = true;
    readfailed = false;
}

// ---- walks over the result list --------------------------------------------

void tzvmodelparent::walkRows(const std::function<void()> &onRow)
{
    for (resultit = resultlist.begin(); resultit != resultlist.end(); ++resultit) {
        currentmap = resultit.value();
        onRow();
    }
}

bool tzvmodelparent::Getkeymap(QString column, QMap<QString, QVariantMap> &out)
{
    return zvGuarded(kClass, "Getkeymap", true, [&] {
        out.clear();
        walkRows([&] {
            valueit = currentmap.constFind(column);
            if (valueit != currentmap.constEnd())
                out.insert(valueit.value().toString(), currentmap);
        });
        return true;
    });
}

bool tzvmodelparent::Getguidmap(QMap<QString, QVariantMap> &out)
{
    return Getkeymap(QStringLiteral("guid"), out);
}

bool tzvmodelparent::Initkeymap(QString column)
{
    return Getkeymap(column, keymap);
}

bool tzvmodelparent::Initguidmap()
{
    keymap.clear();
    return Getkeymap(QStringLiteral("guid"), keymap);
}

bool tzvmodelparent::Getguidvaluemap(QString column)
{
    return zvGuarded(kClass, "Getguidvaluemap", true, [&] {
        groupmap.clear();
        walkRows([&] {
            const auto guidIt = currentmap.constFind(QStringLiteral("guid"));
            valueit = currentmap.constFind(column);
            if (guidIt == currentmap.constEnd() || valueit == currentmap.constEnd())
                return;
            groupmap[valueit.value().toString()].insert(guidIt.value().toString(), currentmap);
        });
        return true;
    });
}

bool tzvmodelparent::Getlistmap(QString column)
{
    return zvGuarded(kClass, "Getlistmap", true, [&] {
        listmap.clear();
        walkRows([&] {
            valueit = currentmap.constFind(column);
            if (valueit == currentmap.constEnd())
                return;
            QMap<int, QVariantMap> &group = listmap[valueit.value().toInt()];
            group.insert(group.size() + 1, currentmap);
        });
        return true;
    });
}

// ---- statement builders ----------------------------------------------------

QString tzvmodelparent::addsqlgroup()
{
    return zvGuarded(kClass, "addsqlgroup", QString(), [&] {
        QString columns;
        QString values;
        forEach(this, [&](const QMetaProperty &p) {
            columns += columnName(tablename, p) + QLatin1Char(',');
            values += sqlValue(p, p.read(this)) + QLatin1Char(',');
        });
        columns.chop(1);
        values.chop(1);
        return QStringLiteral("insert into ") + tablename + QLatin1Char('(') + columns
               + QStringLiteral(") values (") + values + QLatin1Char(')');
    });
}

QString tzvmodelparent::updategroup()
{
    return zvGuarded(kClass, "updategroup", QString(), [&] {
        QString assignments;
        forEach(this, [&](const QMetaProperty &p) {
            if (qstrcmp(p.name(), "guid") == 0)
                return;
            assignments += columnName(tablename, p) + QLatin1Char('=') + sqlValue(p, p.read(this))
                           + QLatin1Char(',');
        });
        assignments.chop(1);
        return QStringLiteral("update ") + tablename + QStringLiteral(" set ") + assignments;
    });
}

bool tzvmodelparent::Maplisttosql()
{
    return zvGuarded(kClass, "Maplisttosql", true, [&] {
        sqlmap.clear();
        int key = 0;
        walkRows([&] {
            maptoobj();
            sqlmap.insert(++key, addsqlgroup());
        });
        return true;
    });
}

// ---- journal -----------------------------------------------------------------

bool tzvmodelparent::journalApplies() const
{
    const bool mainDatabase = databasename.isEmpty() || databasename == QLatin1String("proxy.db");
    return !isbackserver && journalon && backdataflag == 1 && mainDatabase;
}

QString tzvmodelparent::WriteBackdatatoMessage(QString sql)
{
    return zvGuarded(kClass, "WriteBackdatatoMessage", QString(), [&] {
        QString answer = QStringLiteral("OK");
        // A bare picture or answer-database name is a file entry: the standby
        // copies the file instead of running the text.
        const QString file = ZvJournalEntry::fileOf(sql.trimmed());
        const QString entry = file.isEmpty() ? sql : ZvJournalEntry::fileText(file);
        if (journalApplies() && !ZvSqlJournal::write(appdir + QStringLiteral("back/"), entry))
            answer = QStringLiteral("ERR同步数据写入失败");
        journalon = true;
        return answer;
    });
}

// ---- XML, map and text conversions ------------------------------------------

bool tzvmodelparent::appendstrtoxml(QDomNode &root)
{
    return zvGuarded(kClass, "appendstrtoxml", false, [&] {
        doc.clear();
        doc.setContent(QStringLiteral("<doc></doc>"));
        root = doc.documentElement();
        forEach(this, [&](const QMetaProperty &p) {
            appendstrtoxml(root, QString::fromLatin1(p.name()), valueText(p.read(this)));
        });
        return true;
    });
}

void tzvmodelparent::appendstrtoxml(QDomNode parent, QString name, QString text)
{
    QDomElement element = doc.createElement(name);
    element.appendChild(doc.createTextNode(text));
    parent.appendChild(element);
}

bool tzvmodelparent::xmltoobj()
{
    return zvGuarded(kClass, "xmltoobj", false, [&] {
        rootnode = doc.documentElement();
        forEach(this, [&](const QMetaProperty &p) {
            const QString name = QString::fromLatin1(p.name()).toLower();
            for (QDomNode child = rootnode.firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (child.nodeName().toLower() == name) {
                    // A text that does not fit the property's type leaves it as it was.
                    p.write(this, QVariant(child.toElement().text()));
                    return;
                }
            }
            p.write(this, absentValue(p));
        });
        return true;
    });
}

bool tzvmodelparent::maptoobj()
{
    return zvGuarded(kClass, "maptoobj", false, [&] {
        forEach(this, [&](const QMetaProperty &p) {
            const auto it = findKey(currentmap, QString::fromLatin1(p.name()));
            const int type = p.userType();
            if (it == currentmap.constEnd()) {
                p.write(this, absentValue(p));
                return;
            }
            QVariant value = it.value();
            if (value.userType() == QMetaType::QDateTime)
                value = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            // A NULL or non-numeric value must not leave the last user's number.
            if (isNumber(type) && (value.isNull() || !value.convert(type)))
                value = QVariant(0);
            p.write(this, value);
        });
        return true;
    });
}

namespace {
// Both forms of FindValuFromVarintMap: empty text first, then the stored value.
template <typename Value, typename Map>
bool findValue(const QString &key, Value &value, const Map &map)
{
    return zvGuarded(kClass, "FindValuFromVarintMap", false, [&] {
        value = QString();
        const auto it = map.constFind(key);
        if (it == map.constEnd())
            return false;
        value = it.value();
        return true;
    });
}

} // namespace

bool tzvmodelparent::FindValuFromVarintMap(QString key, QVariant &value, QVariantMap &map)
{
    return findValue(key, value, map);
}

bool tzvmodelparent::FindValuFromVarintMap(QString key, QString &value, QMap<QString, QString> &map)
{
    return findValue(key, value, map);
}

void tzvmodelparent::Strtobase64(QString &text)
{
    zvGuardedVoid(kClass, "Strtobase64", [&] { text = QString::fromLatin1(text.toUtf8().toBase64()); });
}

void tzvmodelparent::GetdataFrombase64(QString &text)
{
    zvGuardedVoid(kClass, "GetdataFrombase64",
                  [&] { text = utf8UpToZero(QByteArray::fromBase64(text.toLatin1())); });
}

bool tzvmodelparent::Getguidsstr(QString &column)
{
    return zvGuarded(kClass, "Getguidsstr", true, [&] {
        guidsstr.clear();
        if (column.isEmpty())
            column = QStringLiteral("guid");
        QStringList entries;
        walkRows([&] {
            valueit = currentmap.constFind(column);
            if (valueit != currentmap.constEnd())
                entries << zvSqlQuote(valueit.value().toString());
        });
        // Empty values are dropped, except a last one (it has no comma after it).
        const QString empty = QStringLiteral("''");
        for (int i = entries.size() - 2; i >= 0; --i) {
            if (entries.at(i) == empty)
                entries.removeAt(i);
        }
        guidsstr = entries.join(QLatin1Char(','));
        return true;
    });
}

// ---- central-service call -----------------------------------------------------

QByteArray tzvmodelparent::httpgetarrdata(QString url, QString data, int post, int timeout)
{
    return zvGuarded(kClass, "httpgetarrdata", QByteArray(),
                     [&] { return zvHttpCall(url, data, post == 1, timeout); });
}

QString tzvmodelparent::httpgetdata(QString url, QString data, int post, int timeout)
{
    return zvGuarded(kClass, "httpgetdata", QStringLiteral("ERR"),
                     [&] { return utf8UpToZero(httpgetarrdata(url, data, post, timeout)); });
}
