#include "tzvrudruleitem.h"

#include "tzvexamroomstudent.h"
#include "zvcrashguard.h"
#include "zvpoolrunner_p.h"
#include "zvsqltext.h"

#include <QDomElement>
#include <QMutex>

#include <cmath>

namespace {

const char kClass[] = "tzvRUDRuleItem";
const char kNoItems[] = "ERR内容解析出错。";
const char kWriteFailed[] = "ERR数据库更新错误";
const QByteArray kRuleMarker = "tzvaamrulexml=";

QMutex convertMutex;

tzvRUDRuleItem::ValueConvert &installedConvert()
{
    static tzvRUDRuleItem::ValueConvert convert;
    return convert;
}

QString convertValue(const QDomNode &node)
{
    tzvRUDRuleItem::ValueConvert convert;
    {
        QMutexLocker lock(&convertMutex);
        convert = installedConvert();
    }
    if (convert)
        return convert(node);
    return node.toElement().attribute(QStringLiteral("value"));
}

QString argvStatement(const QString &value, const QString &guid)
{
    return QStringLiteral("update Zizezizidi_RUDRuleItem set Zizezizidi_RUDRuleItem_argv=") + zvSqlQuote(value)
           + QStringLiteral(" where Zizezizidi_RUDRuleItem_guid=") + zvSqlQuote(guid) + QLatin1Char(';');
}

bool isHiddenRule(int section, int item)
{
    return section == 9999 && item == 5;
}

// "AA" stands for an empty part of extend.
QString extendPart(const QString &part)
{
    return part == QLatin1String("AA") ? QString() : part;
}

} // namespace

tzvRUDRuleItem::tzvRUDRuleItem(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Zizezizidi_RUDRuleItem");
}

void tzvRUDRuleItem::setValueConvert(ValueConvert convert)
{
    QMutexLocker lock(&convertMutex);
    installedConvert() = std::move(convert);
}

void tzvRUDRuleItem::valuetonode(QDomNode parent, QString name, QString value)
{
    zvGuardedVoid(kClass, "valuetonode()", [&] {
        QDomElement element = doc.createElement(name);
        element.appendChild(doc.createTextNode(value));
        parent.appendChild(element);
    });
}

QString tzvRUDRuleItem::maptoxml()
{
    return zvGuarded(kClass, "maptoxml", QString(), [&] {
        doc.clear();
        QDomElement rud = doc.createElement(QStringLiteral("rud"));
        rootnode = rud;
        doc.appendChild(rud);
        const QString zero = QStringLiteral("0");
        for (const char *name : {"flag", "msg", "id", "module"})
            valuetonode(rud, QString::fromLatin1(name), zero);
        QDomElement items = doc.createElement(QStringLiteral("items"));
        rud.appendChild(items);
        for (resultit = resultlist.begin(); resultit != resultlist.end(); ++resultit) {
            currentmap = resultit.value();
            maptoobj();
            QDomElement item = doc.createElement(QStringLiteral("item"));
            items.appendChild(item);
            const QPair<const char *, QString> children[] = {
                {"id", GETguid()},
                {"sortId", zero},
                {"dbState", zero},
                {"updateTime", zero},
                {"sectionID", QString::number(rudSectionID)},
                {"sectionDescription", rudSectionDescription},
                {"itemID", QString::number(rudItemID)},
                {"itemDescription", rudItemDescription},
                {"extend", extend},
                {"weight", QString::number(weight)},
                {"intertype", intertype},
                {"parameter", args},
                {"value", QString()},
                {"pseudoevaluation", pseudoevaluation},
                {"FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid", FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid},
            };
            for (const auto &child : children)
                valuetonode(item, QString::fromLatin1(child.first), child.second);
        }
        return QString::fromLatin1(doc.toString(1).toUtf8().toBase64());
    });
}

QString tzvRUDRuleItem::UpdateTodb(QMap<QString, QString> &params)
{
    return zvGuarded(kClass, "tzvRUDRuleItemUpdateTodb", QStringLiteral("ERRtzvRUDRuleItemUpdateTodb"),
                     [&]() -> QString {
                         if (!student)
                             return QString::fromUtf8(kWriteFailed);
                         databasename = student->dbpath;
                         QString text;
                         FindValuFromVarintMap(QStringLiteral("postlen"), text, params);
                         const double number = text.toDouble();
                         QByteArray encoded;
                         const int marker = requestdata ? requestdata->indexOf(kRuleMarker) : -1;
                         if (marker >= 0 && std::isfinite(number)) {
                             // postlen marks the end of the received request; the pooled
                             // array behind it may be longer.
                             const qint64 size = requestdata->size();
                             const double whole = std::trunc(number);
                             const qint64 end = whole <= 0 ? 0 : whole >= double(size) ? size : qint64(whole);
                             const qint64 start = qint64(marker) + kRuleMarker.size();
                             if (end > start)
                                 encoded = requestdata->mid(int(start), int(end - start));
                         }
                         QByteArray bytes = QByteArray::fromBase64(encoded);
                         const int nul = bytes.indexOf('\0');
                         if (nul >= 0)
                             bytes.truncate(nul);
                         return Updaterulexml(QString::fromUtf8(bytes));
                     });
}

QString tzvRUDRuleItem::Updaterulexml(QString xml)
{
    return zvGuarded(kClass, "Updaterulexml", QStringLiteral("ERRUpdaterulexml"), [&]() -> QString {
        doc.clear();
        if (!doc.setContent(xml))
            doc.clear(); // a document cut short must not leave its first part
        // The fifth child by position: "items" in a client rule document.
        const QDomNode items = doc.documentElement().childNodes().at(4);
        if (!items.hasChildNodes())
            return QString::fromUtf8(kNoItems);
        QString statements;
        for (QDomNode item = items.firstChild(); !item.isNull(); item = item.nextSibling()) {
            QString id, sectionID, itemID, value;
            for (QDomNode child = item.firstChild(); !child.isNull(); child = child.nextSibling()) {
                const QString name = child.nodeName();
                const QString text = child.toElement().text();
                if (name == QLatin1String("id")) {
                    id = text;
                } else if (name == QLatin1String("sectionID")) {
                    sectionID = text;
                } else if (name == QLatin1String("itemID")) {
                    itemID = text;
                } else if (name == QLatin1String("value")) {
                    value = text;
                    const bool hidden = sectionID == QLatin1String("9999") && itemID == QLatin1String("5");
                    if (!hidden || value == QLatin1String("1"))
                        statements += argvStatement(value, id);
                }
            }
        }
        bool done;
        {
            ZvPoolRunner runner(databasename);
            done = runner->commitBigData(statements.toUtf8());
        }
        return done ? QStringLiteral("+OK") : QString::fromUtf8(kWriteFailed);
    });
}

bool tzvRUDRuleItem::Updateargv(QString xml)
{
    doc.clear();
    if (!doc.setContent(xml)) {
        doc.clear();
        return false;
    }
    const QDomElement root = doc.documentElement();
    QString statements;
    for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QString guid = child.toElement().attribute(QStringLiteral("guid"));
        const QString value = convertValue(child);
        if (!value.isEmpty())
            statements += argvStatement(value, guid);
    }
    return commitBigData(statements.toUtf8());
}

void tzvRUDRuleItem::Ruleitemxml()
{
    maptoobj();
    if (isHiddenRule(rudSectionID, rudItemID))
        return;
    QDomElement item = doc.createElement(QStringLiteral("item"));
    rootnode.appendChild(item);
    item.setAttribute(QStringLiteral("guid"), GETguid());
    item.setAttribute(QStringLiteral("objectid"), QString::number(rudSectionID));
    item.setAttribute(QStringLiteral("objectname"), QString());
    item.setAttribute(QStringLiteral("id"), QString::number(rudItemID));
    item.setAttribute(QStringLiteral("name"), QString());
    item.setAttribute(QStringLiteral("para"), args);
    item.setAttribute(QStringLiteral("value"), QString());
    item.setAttribute(QStringLiteral("intertype"), intertype);
    item.setAttribute(QStringLiteral("weight"), QStringLiteral("1"));
    item.setAttribute(QStringLiteral("pseudoevaluation"), pseudoevaluation);
    const QStringList parts = extend.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    const bool pair = parts.size() == 2;
    item.setAttribute(QStringLiteral("extend"), pair ? extendPart(parts.at(0)) : QString());
    item.setAttribute(QStringLiteral("serialid"), pair ? extendPart(parts.at(1)) : QString());
}
