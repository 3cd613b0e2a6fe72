#include "tasses.h"

#include "zvcrashguard.h"

#include <QDomElement>

namespace {

const char kClass[] = "Tasses";
const QString kEmptyHalf = QStringLiteral("AA");
constexpr int kItemsIndex = 4;
constexpr int kLibItemsIndex = 6;

QString textOf(const QDomNode &node)
{
    return node.toElement().text();
}

QString attributeOf(const QDomNode &node, const char *name)
{
    return node.toElement().attribute(QLatin1String(name));
}

double numberOf(const QString &text)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? number : 0.0;
}

// "1" or "0" for an operator word, a null text for an unknown word.
QString applyOperator(const QString &word, const QString &value, const QString &operand)
{
    const auto answer = [](bool holds) { return holds ? QStringLiteral("1") : QStringLiteral("0"); };
    if (word == QStringLiteral("大于"))
        return answer(numberOf(value) > numberOf(operand));
    if (word == QStringLiteral("小于"))
        return answer(numberOf(value) < numberOf(operand));
    if (word == QStringLiteral("不等于"))
        return answer(value != operand);
    if (word == QStringLiteral("等于") || word == QStringLiteral("包含"))
        return answer(operand.contains(value));
    if (word == QStringLiteral("不包含"))
        return answer(!operand.contains(value));
    const QStringList parts = operand.split(QLatin1Char('?'));
    if (word == QStringLiteral("枚举匹配")) {
        for (const QString &part : parts) {
            if (value.contains(part))
                return answer(true);
        }
        return answer(false);
    }
    if (word == QStringLiteral("精准扫描")) {
        for (const QString &part : parts) {
            if (!value.contains(part))
                return answer(false);
        }
        return answer(true);
    }
    if (word == QStringLiteral("大于且小于")) {
        if (parts.size() != 2)
            return answer(false);
        const double number = numberOf(value);
        return answer(numberOf(parts.at(0)) < number && number < numberOf(parts.at(1)));
    }
    return QString();
}

QString half(const QString &part)
{
    return part == kEmptyHalf ? QString() : part;
}

QString orEmptyHalf(const QString &part)
{
    return part.isEmpty() ? kEmptyHalf : part;
}

// The text of a point's "value" child (every one), set or created.
void setValueChildren(QDomDocument &doc, const QDomNode &item, const QString &text)
{
    for (QDomNode child = item.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.nodeName() != QLatin1String("value"))
            continue;
        while (child.hasChildNodes())
            child.removeChild(child.firstChild());
        if (!text.isEmpty())
            child.appendChild(doc.createTextNode(text));
    }
}

} // namespace

Tasses::Tasses(QObject *parent) : QObject(parent) {}

Tasses::~Tasses()
{
    clearlist();
}

void Tasses::clearlist()
{
    qDeleteAll(asslist);
    asslist.clear();
}

QString Tasses::elementtoattr(const QString &xml)
{
    return zvGuarded(kClass, "elementtoattr", QString(), [&] {
        QDomDocument source;
        source.setContent(xml);
        const QDomNodeList top = source.documentElement().childNodes();
        if (top.count() < 5)
            return QString();
        QDomDocument target;
        QDomElement assess = target.createElement(QStringLiteral("assess"));
        target.appendChild(assess);
        static const QPair<const char *, const char *> kNames[] = {
            {"id", "guid"},
            {"sectionID", "objectid"},
            {"sectionDescription", "objectname"},
            {"itemID", "id"},
            {"itemDescription", "name"},
            {"parameter", "para"},
            {"value", "value"},
            {"weight", "weight"},
            {"errorMsg", "errorstr"},
            {"intertype", "intertype"},
            {"video", "video"},
            {"pseudoevaluation", "pseudoevaluation"},
        };
        const QDomNode items = top.at(top.count() == 7 ? kLibItemsIndex : kItemsIndex);
        for (QDomNode item = items.firstChild(); !item.isNull(); item = item.nextSibling()) {
            if (!item.isElement())
                continue;
            QDomElement kp = target.createElement(QStringLiteral("kp"));
            for (QDomNode child = item.firstChild(); !child.isNull(); child = child.nextSibling()) {
                const QString field = child.nodeName();
                if (field == QLatin1String("extend")) {
                    const QStringList parts = textOf(child).split(QLatin1Char('-'));
                    kp.setAttribute(QStringLiteral("extend"), half(parts.value(0)));
                    kp.setAttribute(QStringLiteral("serialid"), half(parts.value(1)));
                    continue;
                }
                for (const auto &entry : kNames) {
                    if (field == QLatin1String(entry.first)) {
                        kp.setAttribute(QLatin1String(entry.second), textOf(child));
                        break;
                    }
                }
            }
            assess.appendChild(kp);
        }
        return target.toString(1);
    });
}

bool Tasses::addasstolist(const QDomNode &commitPoint, const QDomNode &rulePoint)
{
    return zvGuarded(kClass, "addasstolist", false, [&] {
        auto *point = new Tasses;
        point->objectid = attributeOf(commitPoint, "objectid");
        point->objectname = attributeOf(commitPoint, "objectname");
        point->id = attributeOf(commitPoint, "id");
        point->name = attributeOf(commitPoint, "name");
        point->para = attributeOf(commitPoint, "para");
        point->value = attributeOf(commitPoint, "value").trimmed();
        point->weight = attributeOf(commitPoint, "weight");
        point->errorstr = attributeOf(commitPoint, "errorstr");
        point->extend = attributeOf(commitPoint, "extend");
        point->serialid = attributeOf(commitPoint, "serialid");
        point->intertype = attributeOf(commitPoint, "intertype");
        const QDomElement rule = rulePoint.toElement();
        if (rule.hasAttribute(QStringLiteral("video")))
            point->video = rule.attribute(QStringLiteral("video"));
        if (rule.hasAttribute(QStringLiteral("pseudoevaluation")))
            point->pseudoevaluation = rule.attribute(QStringLiteral("pseudoevaluation"));
        changeValueWithpse(point, point->value);
        asslist.append(point);
        return true;
    });
}

void Tasses::changeValueWithpse(Tasses *point, const QString &text)
{
    zvGuardedVoid(kClass, "changeValueWithpse", [&] {
        const QString &rule = point->pseudoevaluation;
        if (rule == QStringLiteral("非空")) {
            if (!text.isEmpty() && text != QStringLiteral("自动"))
                point->value = QStringLiteral("1");
            return;
        }
        if (rule.isEmpty() || text.isEmpty() || text == QLatin1String("undefined"))
            return;
        const QStringList parts = rule.split(QLatin1Char(';'));
        if (parts.size() != 2)
            return;
        const QString converted = applyOperator(parts.at(0), text, parts.at(1));
        if (!converted.isNull())
            point->value = converted;
    });
}

QString Tasses::asseslisttoxmlstr(const QString &xml)
{
    return zvGuarded(kClass, "asseslisttoxmlstr", QString(), [&] {
        doc.clear();
        doc.setContent(xml);
        const QDomNodeList top = doc.documentElement().childNodes();
        if (top.count() < 5)
            return QString();
        const bool lib = formkind == QLatin1String("lib");
        if (lib && top.count() < 7)
            return QString();
        const QDomNodeList items = top.at(lib ? kLibItemsIndex : kItemsIndex).childNodes();
        const int count = qMin(items.count(), asslist.size());
        for (int i = 0; i < count; ++i)
            setValueChildren(doc, items.at(i), asslist.at(i)->value);
        return doc.toString(1);
    });
}

QString Tasses::attrTodaxml(const QString &xml, const QDomDocument &points)
{
    return zvGuarded(kClass, "attrTodaxml", QString(), [&] {
        QDomDocument rule;
        rule.setContent(xml);
        const QDomNodeList top = rule.documentElement().childNodes();
        if (top.count() < 5)
            return QString();
        const QDomNodeList items = top.at(kItemsIndex).childNodes();
        for (int i = 0; i < items.count(); ++i)
            setValueChildren(rule, items.at(i), QString());
        auto field = [](const QDomNode &item, const char *name) {
            return item.firstChildElement(QLatin1String(name)).text();
        };
        for (QDomElement point = points.documentElement().firstChildElement(); !point.isNull();
             point = point.nextSiblingElement()) {
            const QString value = point.attribute(QStringLiteral("value"));
            if (value.isEmpty())
                continue;
            const QString extend = orEmptyHalf(point.attribute(QStringLiteral("extend"))) + QLatin1Char('-')
                                   + orEmptyHalf(point.attribute(QStringLiteral("serialid")));
            for (int i = 0; i < items.count(); ++i) {
                const QDomNode item = items.at(i);
                const QString itemExtend = field(item, "extend");
                if (field(item, "itemID") == point.attribute(QStringLiteral("id"))
                    && field(item, "sectionID") == point.attribute(QStringLiteral("objectid"))
                    && field(item, "intertype") == point.attribute(QStringLiteral("intertype"))
                    && field(item, "parameter") == point.attribute(QStringLiteral("para"))
                    && (itemExtend.isEmpty() ? QStringLiteral("AA-AA") : itemExtend) == extend) {
                    setValueChildren(rule, item, value);
                    break;
                }
            }
        }
        return rule.toString(1);
    });
}

bool Tasses::checkvalueissame(const QString &elementxml, const QString &attrxml)
{
    return zvGuarded(kClass, "checkvalueissame", false, [&] {
        QDomDocument elements;
        elements.setContent(elementxml);
        const QDomNodeList top = elements.documentElement().childNodes();
        if (top.count() < 5)
            return false;
        const QDomNodeList items = top.at(kItemsIndex).childNodes();
        QDomDocument attributes;
        attributes.setContent(attrxml);
        const QDomNodeList points = attributes.documentElement().childNodes();
        if (items.count() != points.count())
            return false;
        for (int i = 0; i < items.count(); ++i) {
            const QString measured = attributeOf(points.at(i), "value");
            for (QDomNode child = items.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (child.nodeName() == QLatin1String("value") && textOf(child) != measured)
                    return false;
            }
        }
        return true;
    });
}

void Tasses::loadxml(const QString &xml)
{
    pointlist.clear();
    QDomDocument document;
    if (!document.setContent(xml))
        return;
    const QDomNodeList top = document.documentElement().childNodes();
    if (top.size() < 5)
        return;
    const QDomNodeList points = top.at(4).childNodes();
    for (int i = 0; i < points.size(); ++i) {
        QMap<QString, QString> point;
        for (QDomElement field = points.at(i).firstChildElement(); !field.isNull();
             field = field.nextSiblingElement())
            point.insert(field.tagName(), field.text());
        pointlist << point;
    }
}
