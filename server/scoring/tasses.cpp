#include "tasses.h"

#include "tzvrudruleitem.h"
#include "zvcrashguard.h"

#include <QDomElement>

namespace {

const char kClass[] = "Tasses";
const QString kEmptyHalf = QStringLiteral("AA");

QString textOf(const QDomNode &node)
{
    return node.toElement().text(); // empty for a node that is not an element
}

QString attributeOf(const QDomNode &node, const char *name)
{
    return node.toElement().attribute(QLatin1String(name));
}

// Number of an operand; a text that is no number reads as 0.
float numberOf(const QString &text)
{
    bool ok = false;
    const float number = text.toFloat(&ok);
    return ok ? number : 0.0f;
}

// "1" when the operator word holds for value against reference, "0" when it
// does not; a null text for a word that is not an operator.
QString applyOperator(const QString &word, const QString &value, const QString &reference)
{
    const auto answer = [](bool holds) { return holds ? QStringLiteral("1") : QStringLiteral("0"); };
    if (word == QStringLiteral("大于"))
        return answer(numberOf(value) > numberOf(reference));
    if (word == QStringLiteral("小于"))
        return answer(numberOf(value) < numberOf(reference));
    if (word == QStringLiteral("不等于"))
        return answer(value != reference);
    if (word == QStringLiteral("等于") || word == QStringLiteral("包含"))
        return answer(reference.contains(value));
    if (word == QStringLiteral("不包含"))
        return answer(!reference.contains(value));
    const QStringList parts = reference.split(QLatin1Char('?'), Qt::KeepEmptyParts);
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
        const float number = numberOf(value);
        return answer(numberOf(parts.at(0)) < number && number < numberOf(parts.at(1)));
    }
    return QString();
}

// The packed pair of an element-form "extend": extend and serialid, "AA" for empty.
QString packExtend(const QString &extend, const QString &serialid)
{
    return (extend.isEmpty() ? kEmptyHalf : extend) + QLatin1Char('-')
           + (serialid.isEmpty() ? kEmptyHalf : serialid);
}

QString unpackHalf(const QString &part)
{
    return part == kEmptyHalf ? QString() : part;
}

} // namespace

Tasses::Tasses(QObject *parent)
    : QObject(parent)
{
}

Tasses::~Tasses()
{
    clearlist();
}

void Tasses::clearlist()
{
    qDeleteAll(asslist);
    asslist.clear();
}

bool Tasses::addasstolist(QDomNode node, QDomNode standard)
{
    return zvGuarded(kClass, "addasstolist", false, [&] {
        auto *point = new Tasses(nullptr);
        point->sectionID = attributeOf(node, "objectid");
        point->sectionDescription = attributeOf(node, "objectname");
        point->itemID = attributeOf(node, "id");
        point->itemDescription = attributeOf(node, "name");
        point->parameter = attributeOf(node, "para");
        point->value = attributeOf(node, "value");
        point->weight = attributeOf(node, "weight");
        point->errorMsg = attributeOf(node, "errorstr");
        point->extend = attributeOf(node, "extend");
        point->serialid = attributeOf(node, "serialid");
        point->intertype = attributeOf(node, "intertype");
        const QString video = attributeOf(standard, "video");
        if (!video.isEmpty())
            point->video = video;
        const QString pseudo = attributeOf(standard, "pseudoevaluation");
        if (!pseudo.isEmpty())
            point->pseudoevaluation = pseudo;
        pseudovaluetostr(point, attributeOf(node, "value"));
        asslist.append(point);
        return true;
    });
}

bool Tasses::checkassfromlist(QDomNode node)
{
    return zvGuarded(kClass, "checkassfromlist", false, [&] {
        for (Tasses *point : qAsConst(asslist)) {
            if (point->parameter != attributeOf(node, "para") || point->sectionID != attributeOf(node, "objectid")
                || point->itemID != attributeOf(node, "id") || point->extend != attributeOf(node, "extend")
                || point->serialid != attributeOf(node, "serialid"))
                continue;
            point->weight = attributeOf(node, "weight");
            point->value = attributeOf(node, "value");
            if (point->delassid > 0) {
                point->asscheck = false;
                point->delassid = 0;
            }
            return true;
        }
        return false;
    });
}

bool Tasses::checkdelassid(int mark)
{
    return zvGuarded(kClass, "checkdelassid", false, [&] {
        for (const Tasses *point : qAsConst(asslist)) {
            if (point->delassid == mark)
                return true;
        }
        return false;
    });
}

bool Tasses::delassfromlist(int mark)
{
    return zvGuarded(kClass, "delassfromlist", false, [&] {
        bool marked = false;
        for (Tasses *point : qAsConst(asslist)) {
            if (!point->asscheck)
                continue;
            point->delassid = mark;
            point->asscheck = false;
            marked = true;
        }
        return marked;
    });
}

bool Tasses::recoveryassfromlist(int mark)
{
    return zvGuarded(kClass, "recoveryassfromlist", false, [&] {
        for (Tasses *point : qAsConst(asslist)) {
            if (point->delassid != mark)
                continue;
            point->delassid = 0;
            point->asscheck = false;
        }
        return true;
    });
}

bool Tasses::xmltolist(QString xml)
{
    return zvGuarded(kClass, "xmltolist", false, [&] {
        doc.clear();
        doc.setContent(xml);
        const QDomNodeList top = doc.documentElement().childNodes();
        if (top.count() < 5)
            return true;
        clearlist();
        flag = textOf(top.at(0));
        if (top.at(1).isElement())
            msg = textOf(top.at(1));
        questionid = textOf(top.at(2));
        module = textOf(top.at(3));
        QDomNode items = top.at(4);
        if (top.count() == 7) {
            libvalue1 = textOf(top.at(4));
            libvalue2 = textOf(top.at(5));
            formkind = QStringLiteral("lib");
            items = top.at(6);
        }
        for (QDomNode item = items.firstChild(); !item.isNull(); item = item.nextSibling()) {
            auto *point = new Tasses(nullptr);
            for (QDomNode child = item.firstChild(); !child.isNull(); child = child.nextSibling()) {
                const QString name = child.nodeName();
                const QString text = textOf(child);
                if (name == QLatin1String("extend")) {
                    const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
                    if (parts.at(0) != kEmptyHalf)
                        point->extend = parts.at(0);
                    if (parts.size() > 1 && parts.at(1) != kEmptyHalf)
                        point->serialid = parts.at(1);
                    continue;
                }
                QString *field = nullptr;
                if (name == QLatin1String("id"))
                    field = &point->id;
                else if (name == QLatin1String("sectionID"))
                    field = &point->sectionID;
                else if (name == QLatin1String("sectionDescription"))
                    field = &point->sectionDescription;
                else if (name == QLatin1String("itemID"))
                    field = &point->itemID;
                else if (name == QLatin1String("itemDescription"))
                    field = &point->itemDescription;
                else if (name == QLatin1String("parameter"))
                    field = &point->parameter;
                else if (name == QLatin1String("value"))
                    field = &point->value;
                else if (name == QLatin1String("weight"))
                    field = &point->weight;
                else if (name == QLatin1String("video"))
                    field = &point->video;
                else if (name == QLatin1String("intertype"))
                    field = &point->intertype;
                if (field)
                    *field = text;
            }
            asslist.append(point);
        }
        return true;
    });
}

bool Tasses::listtotable(QTableWidget *table)
{
    Q_UNUSED(table) // the server shows no table of points
    return false;
}

QString Tasses::listtoxmlstr()
{
    return zvGuarded(kClass, "listtoxmlstr", QString(), [&] {
        doc.clear();
        QDomElement root = doc.createElement(QStringLiteral("rud"));
        doc.appendChild(root);
        valuetonode(root, QStringLiteral("flag"), flag);
        valuetonode(root, QStringLiteral("msg"), msg);
        valuetonode(root, QStringLiteral("id"), questionid);
        valuetonode(root, QStringLiteral("module"), module);
        QDomElement items = doc.createElement(QStringLiteral("items"));
        root.appendChild(items);
        for (const Tasses *point : qAsConst(asslist)) {
            if (point->delassid > 0)
                continue;
            QDomElement item = doc.createElement(QStringLiteral("item"));
            const QPair<const char *, QString> children[] = {
                {"id", point->id},
                {"sectionID", point->sectionID},
                {"sectionDescription", point->sectionDescription},
                {"itemID", point->itemID},
                {"itemDescription", point->itemDescription},
                {"parameter", point->parameter},
                {"value", point->value},
                {"weight", point->weight},
                {"intertype", point->intertype},
                {"extend", packExtend(point->extend, point->serialid)},
                {"errorMsg", point->errorMsg},
                {"fk__Question__Id", questionid},
                {"video", point->video},
            };
            for (const auto &child : children)
                valuetonode(item, QString::fromLatin1(child.first), child.second);
            items.appendChild(item);
        }
        return doc.toString(1);
    });
}

QString Tasses::asseslisttoxmlstr(QString xml)
{
    return zvGuarded(kClass, "asseslisttoxmlstr", QString(), [&] {
        doc.clear();
        doc.setContent(xml);
        const QDomNodeList top = doc.documentElement().childNodes();
        if (top.count() < 5)
            return QString();
        const QDomNodeList items = top.at(formkind == QLatin1String("lib") ? 6 : 4).childNodes();
        // An item without a point of its own (more items than points) stays as it is.
        const int count = qMin(items.count(), asslist.size());
        for (int i = 0; i < count; ++i) {
            const QString text = asslist.at(i)->value;
            for (QDomNode child = items.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (child.nodeName() != QLatin1String("value"))
                    continue;
                if (child.hasChildNodes())
                    child.firstChild().setNodeValue(text);
                else
                    child.appendChild(doc.createTextNode(text));
            }
        }
        return doc.toString(1);
    });
}

QString Tasses::elementtoattr(QString xml)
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
        assess.setAttribute(QStringLiteral("modelid"), QStringLiteral("1"));
        assess.setAttribute(QStringLiteral("movelname"), QStringLiteral("word"));
        assess.setAttribute(QStringLiteral("qnoguid"), QStringLiteral("guid"));
        assess.setAttribute(QStringLiteral("qpath"), QStringLiteral("xxxxxx"));
        static const QPair<const char *, const char *> kNames[] = {
            {"guid", "guid"},
            {"sectionID", "objectid"},
            {"sectionDescription", "objectname"},
            {"itemID", "id"},
            {"itemDescription", "name"},
            {"parameter", "para"},
            {"intertype", "intertype"},
            {"pseudoevaluation", "pseudoevaluation"},
            {"weight", "weight"},
        };
        for (QDomNode item = top.at(4).firstChild(); !item.isNull(); item = item.nextSibling()) {
            QDomElement kp = target.createElement(QStringLiteral("kp"));
            for (QDomNode child = item.firstChild(); !child.isNull(); child = child.nextSibling()) {
                const QString name = child.nodeName();
                const QString text = textOf(child);
                if (name == QLatin1String("extend")) {
                    const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
                    const bool pair = parts.size() == 2;
                    kp.setAttribute(QStringLiteral("extend"), pair ? unpackHalf(parts.at(0)) : QString());
                    kp.setAttribute(QStringLiteral("serialid"), pair ? unpackHalf(parts.at(1)) : QString());
                    continue;
                }
                for (const auto &entry : kNames) {
                    if (name == QLatin1String(entry.first)) {
                        kp.setAttribute(QLatin1String(entry.second), text);
                        break;
                    }
                }
            }
            assess.appendChild(kp);
        }
        return target.toString(1);
    });
}

QString Tasses::pseudoevaluationConvert(QDomNode node)
{
    return zvGuarded(kClass, "pseudoevaluationConvert", QString(), [&] {
        pseudoevaluation = attributeOf(node, "pseudoevaluation");
        value = attributeOf(node, "value");
        pseudovaluetostr(this, value);
        return value;
    });
}

void Tasses::valuetonode(QDomNode parent, QString name, QString text)
{
    zvGuardedVoid(kClass, "valuetonode", [&] {
        QDomElement element = doc.createElement(name);
        element.appendChild(doc.createTextNode(text));
        parent.appendChild(element);
    });
}

bool Tasses::checkvalueissame(QString elementxml, QString attrxml)
{
    return zvGuarded(kClass, "checkvalueissame", false, [&] {
        QDomDocument elements;
        elements.setContent(elementxml);
        const QDomNodeList items = elements.documentElement().childNodes().at(4).childNodes();
        QDomDocument attributes;
        attributes.setContent(attrxml);
        const QDomNodeList points = attributes.documentElement().childNodes();
        if (items.count() != points.count())
            return false;
        for (int i = 0; i < items.count(); ++i) {
            const QString expected = attributeOf(points.at(i), "value");
            for (QDomNode child = items.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (child.nodeName() == QLatin1String("value") && textOf(child) != expected)
                    return false;
            }
        }
        return true;
    });
}

void Tasses::pseudovaluetostr(Tasses *point, const QString &text)
{
    zvGuardedVoid(kClass, "pseudovaluetostr", [&] {
        const QString &rule = point->pseudoevaluation;
        if (rule == QStringLiteral("非空")) {
            if (!text.isEmpty() && text != QStringLiteral("自动"))
                point->value = QStringLiteral("1");
            return;
        }
        if (rule.isEmpty() || text.isEmpty() || text == QLatin1String("undefined"))
            return;
        const QStringList parts = rule.split(QLatin1Char(';'), Qt::KeepEmptyParts);
        if (parts.size() != 2)
            return;
        const QString converted = applyOperator(parts.at(0), text, parts.at(1));
        if (!converted.isNull())
            point->value = converted;
    });
}

void zvInstallRuleValueConvert()
{
    tzvRUDRuleItem::setValueConvert([](const QDomNode &node) {
        Tasses scratch; // one conversion; freed on this thread
        return scratch.pseudoevaluationConvert(node);
    });
}
