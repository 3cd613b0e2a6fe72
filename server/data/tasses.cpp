#include "tasses.h"

#include "tcheckbox.h"
#include "zvcrashguard.h"

#include <QAbstractItemView>
#include <QDomElement>
#include <QTableWidget>

namespace {

const char kClass[] = "Tasses";
const QString kEmptyHalf = QStringLiteral("AA");
const QString kLibrary = QStringLiteral("lib");
constexpr int kItemsChild = 4;    // "items" of the element form
constexpr int kLibItemsChild = 6; // "items" of the library form
constexpr int kLibChildren = 7;

QString textOf(const QDomNode &node)
{
    return node.toElement().text(); // empty for a node that is not an element
}

QString attributeOf(const QDomNode &node, const char *name)
{
    return node.toElement().attribute(QLatin1String(name));
}

// Single precision, C locale whatever the process has set (QString's own
// conversion ignores the default locale); a text that is no number is 0.
float numberOf(const QString &text)
{
    bool ok = false;
    const float number = text.toFloat(&ok);
    return ok ? number : 0.0f;
}

// "1" or "0" for an operator word, a null text for a word not in the table.
QString applyOperator(const QString &word, const QString &found, const QString &argument)
{
    const auto verdict = [](bool holds) { return holds ? QStringLiteral("1") : QStringLiteral("0"); };
    if (word == QStringLiteral("大于"))
        return verdict(numberOf(found) > numberOf(argument));
    if (word == QStringLiteral("小于"))
        return verdict(numberOf(found) < numberOf(argument));
    if (word == QStringLiteral("不等于"))
        return verdict(argument != found);
    if (word == QStringLiteral("等于") || word == QStringLiteral("包含"))
        return verdict(argument.contains(found));
    if (word == QStringLiteral("不包含"))
        return verdict(!argument.contains(found));
    const QStringList parts = argument.split(QLatin1Char('?'), Qt::KeepEmptyParts);
    if (word == QStringLiteral("枚举匹配")) {
        for (const QString &part : parts) {
            if (found.contains(part))
                return verdict(true);
        }
        return verdict(false);
    }
    if (word == QStringLiteral("精准扫描")) {
        for (const QString &part : parts) {
            if (!found.contains(part))
                return verdict(false);
        }
        return verdict(true);
    }
    if (word == QStringLiteral("大于且小于")) {
        if (parts.size() != 2)
            return verdict(false);
        const float number = numberOf(found);
        return verdict(numberOf(parts.at(0)) < number && number < numberOf(parts.at(1)));
    }
    return QString();
}

QString packExtend(const QString &extend, const QString &serialid)
{
    return (extend.isEmpty() ? kEmptyHalf : extend) + QLatin1Char('-') + (serialid.isEmpty() ? kEmptyHalf : serialid);
}

QString unpackHalf(const QString &part)
{
    return part == kEmptyHalf ? QString() : part;
}

// Sets the text of a "value" element: its first child's, or a new text node.
void setElementText(QDomDocument &doc, QDomNode element, const QString &text)
{
    if (element.hasChildNodes())
        element.firstChild().setNodeValue(text);
    else
        element.appendChild(doc.createTextNode(text));
}

QDomNode firstValueChild(const QDomNode &item)
{
    for (QDomNode child = item.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.nodeName() == QLatin1String("value"))
            return child;
    }
    return QDomNode();
}

// The "参数" cell: the serial id in library mode, else the bracketed parts.
QString parameterCell(const Tasses &point, bool library)
{
    if (library)
        return point.serialid;
    QString cell;
    for (const QString *part : {&point.extend, &point.serialid, &point.parameter}) {
        if (!part->isEmpty())
            cell += QLatin1Char('(') + *part + QLatin1Char(')');
    }
    return cell;
}

} // namespace

void TassesPoints::clear()
{
    const QList<Tasses *> old = list;
    list.clear();
    qDeleteAll(old);
}

Tasses::Tasses(QObject *parent)
    : QObject(parent)
{
}

Tasses::~Tasses() = default;

bool Tasses::addasstolist(QDomNode result, QDomNode standard)
{
    return zvGuarded(kClass, "addasstolist", false, [&] {
        auto *point = new Tasses(nullptr);
        point->sectionID = attributeOf(result, "objectid");
        point->sectionDescription = attributeOf(result, "objectname");
        point->itemID = attributeOf(result, "id");
        point->itemDescription = attributeOf(result, "name");
        point->parameter = attributeOf(result, "para");
        point->weight = attributeOf(result, "weight");
        point->errorMsg = attributeOf(result, "errorstr");
        point->extend = attributeOf(result, "extend");
        point->serialid = attributeOf(result, "serialid");
        point->intertype = attributeOf(result, "intertype");
        point->value = attributeOf(result, "value").trimmed();
        const QString video = attributeOf(standard, "video");
        if (!video.isEmpty())
            point->video = video;
        const QString expression = attributeOf(standard, "pseudoevaluation");
        if (!expression.isEmpty())
            point->pseudoevaluation = expression;
        changeValueWithpse(point, point->value);
        points.append(point);
        return true;
    });
}

Tasses *Tasses::matchingPoint(const QDomNode &result, const QDomNode *standard) const
{
    for (Tasses *point : points) {
        if (point->parameter == attributeOf(result, "para") && point->sectionID == attributeOf(result, "objectid")
            && point->itemID == attributeOf(result, "id") && point->extend == attributeOf(result, "extend")
            && point->serialid == attributeOf(result, "serialid")
            && (!standard
                || (point->pseudoevaluation == attributeOf(*standard, "pseudoevaluation")
                    && point->intertype == attributeOf(*standard, "intertype"))))
            return point;
    }
    return nullptr;
}

// Takes over weight and value unchanged and restores a deleted point; the
// list's deletion counter stays as it is.
bool Tasses::updateMatch(const QDomNode &result, const QDomNode *standard)
{
    Tasses *point = matchingPoint(result, standard);
    if (!point)
        return false;
    point->weight = attributeOf(result, "weight");
    point->value = attributeOf(result, "value");
    if (point->deletionMark > 0) {
        point->deletionMark = 0;
        point->picked = false;
    }
    return true;
}

bool Tasses::checkassfromlist(QDomNode result, QDomNode standard)
{
    return zvGuarded(kClass, "checkassfromlist", false, [&] { return updateMatch(result, &standard); });
}

bool Tasses::checkassfromlist(QDomNode result)
{
    return zvGuarded(kClass, "checkassfromlist", false, [&] { return updateMatch(result, nullptr); });
}

bool Tasses::checkdelassid(int batch)
{
    return zvGuarded(kClass, "checkdelassid", false, [&] {
        for (const Tasses *point : points) {
            if (point->deletionMark == batch)
                return true;
        }
        return false;
    });
}

bool Tasses::delassfromlist(int batch)
{
    return zvGuarded(kClass, "delassfromlist", false, [&] {
        bool marked = false;
        for (Tasses *point : points) {
            if (!point->picked)
                continue;
            point->deletionMark = batch;
            point->picked = false;
            marked = true;
        }
        return marked;
    });
}

bool Tasses::recoveryassfromlist(int batch)
{
    return zvGuarded(kClass, "recoveryassfromlist", false, [&] {
        for (Tasses *point : points) {
            if (point->deletionMark != batch)
                continue;
            point->deletionMark = 0;
            point->picked = false;
        }
        return true;
    });
}

bool Tasses::xmltolist(QString xml)
{
    return zvGuarded(kClass, "xmltolist", false, [&] {
        document.clear();
        document.setContent(xml);
        const QDomNodeList top = document.documentElement().childNodes();
        if (top.count() <= kItemsChild)
            return true;
        flag = textOf(top.at(0));
        if (top.at(1).isElement())
            msg = textOf(top.at(1));
        questionId = textOf(top.at(2));
        module = textOf(top.at(3));
        QDomNode items = top.at(kItemsChild);
        if (top.count() == kLibChildren) {
            libExtra1 = textOf(top.at(4));
            libExtra2 = textOf(top.at(5));
            items = top.at(kLibItemsChild);
            mode = kLibrary;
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
                const std::pair<const char *, QString *> fields[] = {
                    {"id", &point->id},
                    {"sectionID", &point->sectionID},
                    {"sectionDescription", &point->sectionDescription},
                    {"itemID", &point->itemID},
                    {"itemDescription", &point->itemDescription},
                    {"parameter", &point->parameter},
                    {"value", &point->value},
                    {"weight", &point->weight},
                    {"video", &point->video},
                    {"intertype", &point->intertype},
                    {"pseudoevaluation", &point->pseudoevaluation},
                };
                for (const auto &field : fields) {
                    if (name == QLatin1String(field.first)) {
                        *field.second = text;
                        break;
                    }
                }
            }
            points.append(point);
        }
        return true;
    });
}

bool Tasses::listtotable(QTableWidget *table)
{
    return zvGuarded(kClass, "listtotable", false, [&] {
        if (!table)
            return false;
        int present = 0;
        for (const Tasses *point : points)
            present += point->deletionMark == 0 ? 1 : 0;
        table->setRowCount(0);
        table->setRowCount(present);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        const bool library = mode == kLibrary;
        int row = 0;
        for (Tasses *point : points) {
            if (point->deletionMark != 0)
                continue;
            auto *box = new TCheckBox;
            box->item = point;
            connect(box, &QCheckBox::clicked, box, &TCheckBox::asscheckdata);
            table->setCellWidget(row, 0, box);
            const QString cells[] = {point->itemDescription, parameterCell(*point, library), point->value,
                                     point->pseudoevaluation, point->weight,         point->intertype};
            for (int column = 1; column <= 6; ++column)
                table->setItem(row, column, new QTableWidgetItem(cells[column - 1]));
            ++row;
        }
        return true;
    });
}

QString Tasses::listtoxmlstr()
{
    return zvGuarded(kClass, "listtoxmlstr", QString(), [&] {
        document.clear();
        QDomElement root = document.createElement(QStringLiteral("rud"));
        document.appendChild(root);
        valuetonode(root, QStringLiteral("flag"), flag);
        valuetonode(root, QStringLiteral("msg"), msg);
        valuetonode(root, QStringLiteral("id"), questionId);
        valuetonode(root, QStringLiteral("module"), module);
        QDomElement items = document.createElement(QStringLiteral("items"));
        root.appendChild(items);
        const bool library = mode == kLibrary;
        for (const Tasses *point : points) {
            if (point->deletionMark > 0)
                continue;
            QDomElement item = document.createElement(QStringLiteral("item"));
            const std::pair<const char *, QString> children[] = {
                {"id", point->id},
                {"sectionID", point->sectionID},
                {"sectionDescription", point->sectionDescription},
                {"itemID", point->itemID},
                {"itemDescription", point->itemDescription},
                {"parameter", point->parameter},
                {"value", point->value},
                {"weight", point->weight},
                {"intertype", point->intertype},
                {"pseudoevaluation", point->pseudoevaluation},
                {"extend", packExtend(point->extend, point->serialid)},
                {"errorMsg", point->errorMsg},
                {"fk__Question__Id", questionId},
                {"video", point->video},
            };
            for (const auto &child : children) {
                const QString name = QString::fromLatin1(child.first);
                if (library && (name == QLatin1String("intertype") || name == QLatin1String("pseudoevaluation")))
                    continue;
                valuetonode(item, name, child.second);
            }
            items.appendChild(item);
        }
        return document.toString(1);
    });
}

QString Tasses::asseslisttoxmlstr(QString xml)
{
    return zvGuarded(kClass, "asseslisttoxmlstr", QString(), [&] {
        document.clear();
        document.setContent(xml);
        const QDomNodeList top = document.documentElement().childNodes();
        if (top.count() <= kItemsChild)
            return QString();
        const QDomNodeList items = top.at(mode == kLibrary ? kLibItemsChild : kItemsChild).childNodes();
        // Items beyond the last point have no value of their own: left as they are.
        const int paired = qMin(items.count(), points.size());
        for (int i = 0; i < paired; ++i) {
            const QString text = points.at(i)->value;
            for (QDomNode child = items.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (child.nodeName() == QLatin1String("value"))
                    setElementText(document, child, text);
            }
        }
        return document.toString(1);
    });
}

QString Tasses::elementtoattr(QString xml)
{
    return zvGuarded(kClass, "elementtoattr", QString(), [&] {
        QDomDocument source;
        source.setContent(xml);
        const QDomNodeList top = source.documentElement().childNodes();
        if (top.count() <= kItemsChild)
            return QString();
        QDomDocument request;
        QDomElement assess = request.createElement(QStringLiteral("assess"));
        request.appendChild(assess);
        assess.setAttribute(QStringLiteral("modelid"), QStringLiteral("1"));
        assess.setAttribute(QStringLiteral("movelname"), QStringLiteral("word"));
        assess.setAttribute(QStringLiteral("qnoguid"), QString());
        assess.setAttribute(QStringLiteral("qpath"), QStringLiteral("xx"));
        // "guid" names the rule in the room server's rule documents.
        static const std::pair<const char *, const char *> kNames[] = {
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
        for (QDomNode item = top.at(kItemsChild).firstChild(); !item.isNull(); item = item.nextSibling()) {
            QDomElement kp = request.createElement(QStringLiteral("kp"));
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
            kp.setAttribute(QStringLiteral("value"), QString());
            assess.appendChild(kp);
        }
        return request.toString(1);
    });
}

void Tasses::valuetonode(QDomNode parent, QString name, QString text)
{
    zvGuardedVoid(kClass, "valuetonode", [&] {
        QDomElement element = document.createElement(name);
        element.appendChild(document.createTextNode(text));
        parent.appendChild(element);
    });
}

bool Tasses::checkvalueissame(QString xml, QString result)
{
    return zvGuarded(kClass, "checkvalueissame", false, [&] {
        QDomDocument expected;
        expected.setContent(xml);
        const QDomNodeList items = expected.documentElement().childNodes().at(kItemsChild).childNodes();
        QDomDocument found;
        found.setContent(result);
        const QDomNodeList children = found.documentElement().childNodes();
        if (items.count() != children.count())
            return false;
        for (int i = 0; i < items.count(); ++i) {
            const QString measured = attributeOf(children.at(i), "value");
            for (QDomNode child = items.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
                if (child.nodeName() == QLatin1String("value") && textOf(child) != measured)
                    return false;
            }
        }
        return true;
    });
}

QString Tasses::clearpara(QString text)
{
    Q_UNUSED(text) // the slot answers empty by design
    return QString();
}

void Tasses::changeValueWithpse(Tasses *point, QString found)
{
    zvGuardedVoid(kClass, "changeValueWithpse", [&] {
        if (!point)
            return;
        const QString &expression = point->pseudoevaluation;
        if (expression == QStringLiteral("非空")) {
            if (!found.isEmpty() && found != QStringLiteral("自动"))
                point->value = QStringLiteral("1");
            return;
        }
        if (expression.isEmpty() || found.isEmpty() || found == QLatin1String("undefined"))
            return;
        const QStringList parts = expression.split(QLatin1Char(';'), Qt::KeepEmptyParts);
        if (parts.size() != 2)
            return;
        const QString verdict = applyOperator(parts.at(0), found, parts.at(1));
        if (!verdict.isNull())
            point->value = verdict;
    });
}

QString Tasses::attrTodaxml(QString xml, QDomDocument result)
{
    return zvGuarded(kClass, "attrTodaxml", QString(), [&] {
        QDomDocument target;
        target.setContent(clearxmlStardxml(xml));
        const QDomNodeList items = target.documentElement().childNodes().at(kItemsChild).childNodes();
        for (QDomNode node = result.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
            const QString found = attributeOf(node, "value");
            if (found.isEmpty())
                continue;
            const QString key = packExtend(attributeOf(node, "extend"), attributeOf(node, "serialid"));
            const std::pair<const char *, QString> wanted[] = {
                {"itemID", attributeOf(node, "id")},
                {"sectionID", attributeOf(node, "objectid")},
                {"intertype", attributeOf(node, "intertype")},
                {"parameter", attributeOf(node, "para")},
                {"extend", key},
            };
            for (int i = 0; i < items.count(); ++i) {
                bool agrees = true;
                for (QDomNode child = items.at(i).firstChild(); agrees && !child.isNull(); child = child.nextSibling()) {
                    for (const auto &entry : wanted) {
                        if (child.nodeName() == QLatin1String(entry.first) && textOf(child) != entry.second)
                            agrees = false;
                    }
                }
                if (!agrees)
                    continue;
                // An item without a "value" element is left as it is.
                const QDomNode valueChild = firstValueChild(items.at(i));
                if (!valueChild.isNull())
                    setElementText(target, valueChild, found);
                break;
            }
        }
        return target.toString(1);
    });
}

QString Tasses::clearxmlStardxml(QString xml)
{
    return zvGuarded(kClass, "clearxmlStardxml", QString(), [&] {
        QDomDocument target;
        target.setContent(xml);
        const QDomNodeList items = target.documentElement().childNodes().at(kItemsChild).childNodes();
        for (int i = 0; i < items.count(); ++i) {
            const QDomNode valueChild = firstValueChild(items.at(i));
            if (!valueChild.isNull())
                setElementText(target, valueChild, QString());
        }
        return target.toString(1);
    });
}

QString Tasses::pseudoevaluationConvert(QDomNode node)
{
    return zvGuarded(kClass, "pseudoevaluationConvert", QString(), [&] {
        pseudoevaluation = attributeOf(node, "pseudoevaluation");
        value = attributeOf(node, "value");
        changeValueWithpse(this, value);
        return value;
    });
}
