#include "tzvassessmentitem.h"

#include "zvcommon.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace {

TzvAssessmentItem::Factory itemFactory = nullptr;

QString sqlText(const QString &text)
{
    return QString(text).replace(QLatin1Char('\''), QLatin1String("''"));
}

QString base64(const QString &statement)
{
    return QString::fromLatin1(statement.toUtf8().toBase64());
}

// A file name of the page's data: one plain name, nothing that leaves xml/.
bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString zeroGuid()
{
    return QStringLiteral("00000000-0000-0000-0000-000000000000");
}

} // namespace

TzvAssessmentItem::TzvAssessmentItem(QObject *parent)
    : QObject(parent)
{
    m_types = QStringList{QStringLiteral("singleChoice"),         QStringLiteral("multipleChoice"),
                          QStringLiteral("judgment"),             QStringLiteral("operationWindows"),
                          QStringLiteral("operationWord"),        QStringLiteral("operationWord2010"),
                          QStringLiteral("operationExcel"),       QStringLiteral("operationExcel2010"),
                          QStringLiteral("operationPowerpoint"),  QStringLiteral("operationPowerpoint2010"),
                          QStringLiteral("operationFrontpage"),   QStringLiteral("operationdDreamweaver"),
                          QStringLiteral("operationAccess"),      QStringLiteral("operationAccess2010"),
                          QStringLiteral("operationIE"),          QStringLiteral("operationEmail"),
                          QStringLiteral("operationFlash"),       QStringLiteral("operationPhotoshop"),
                          QStringLiteral("operationFoxpro"),      QStringLiteral("operationCPlusPlus"),
                          QStringLiteral("operationC"),           QStringLiteral("operationJava"),
                          QStringLiteral("operationCSharp"),      QStringLiteral("operationVB"),
                          QStringLiteral("operationCharacterInput"), QStringLiteral("operationIP")};
}

void TzvAssessmentItem::setFactory(Factory factory)
{
    itemFactory = factory;
}

TzvAssessmentItem *TzvAssessmentItem::create()
{
    return itemFactory ? itemFactory() : new TzvAssessmentItem;
}

void TzvAssessmentItem::valuetonode(QDomNode parent, const QString &name, const QString &value)
{
    QDomElement element = m_document.createElement(name);
    element.appendChild(m_document.createTextNode(value));
    parent.appendChild(element);
}

QString TzvAssessmentItem::itemtosql(const QDomNode &question)
{
    int sortId = 0;
    QString content, answer, createTime, updateTime;
    double score = 0;
    double difficulty = 0;
    for (QDomElement field = question.firstChildElement(); !field.isNull(); field = field.nextSiblingElement()) {
        const QString t = sqlText(field.text());
        const QString name = field.tagName();
        if (name == QLatin1String("id"))
            guid = t;
        else if (name == QLatin1String("sortId"))
            sortId = t.toInt();
        else if (name == QLatin1String("createTime"))
            createTime = QString(t).remove(QStringLiteral(".0 UTC"));
        else if (name == QLatin1String("updateTime"))
            updateTime = QString(t).remove(QStringLiteral(".0 UTC"));
        else if (name == QLatin1String("content"))
            content = t;
        else if (name == QLatin1String("score"))
            score = t.toDouble();
        else if (name == QLatin1String("interactionType"))
            questiontype = m_types.indexOf(t) + 1;
        else if (name == QLatin1String("answer"))
            answer = t;
        else if (name == QLatin1String("code"))
            code = t;
        else if (name == QLatin1String("difficulty"))
            difficulty = t.toDouble();
    }
    auto quoted = [](const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); };
    const QStringList values{quoted(guid),
                             QString::number(sortId),
                             QString::number(sortId),
                             quoted(code),
                             QString::number(questiontype),
                             quoted(QString()),
                             quoted(content),
                             quoted(answer),
                             quoted(QString()),
                             QString::number(score, 'g', 6),
                             QStringLiteral("0"),
                             quoted(QString()),
                             QStringLiteral("1"),
                             quoted(QString()),
                             QString::number(difficulty, 'g', 6),
                             QStringLiteral("0"),
                             quoted(updateTime),
                             quoted(createTime),
                             quoted(QString()),
                             QStringLiteral("0"),
                             quoted(zeroGuid()),
                             quoted(QStringLiteral("用户GUID")),
                             quoted(zeroGuid()),
                             quoted(QStringLiteral("试卷GUID")),
                             quoted(zeroGuid()),
                             quoted(zeroGuid()),
                             quoted(QString())};
    return base64(QStringLiteral("insert into Zizezizidi_AssessmentItem values (") + values.join(QLatin1Char(','))
                  + QLatin1Char(')'));
}

QString TzvAssessmentItem::optiontosql(const QDomNode &option)
{
    QString id, sortId = QStringLiteral("0"), content, questionGuid;
    for (QDomElement field = option.firstChildElement(); !field.isNull(); field = field.nextSiblingElement()) {
        const QString t = sqlText(field.text());
        const QString name = field.tagName();
        if (name == QLatin1String("id"))
            id = t;
        else if (name == QLatin1String("sortId"))
            sortId = QString::number(t.trimmed().toInt()); // a number; empty or not one gives 0
        else if (name == QLatin1String("content"))
            content = t;
        else if (name == QLatin1String("fk__Question__Id"))
            questionGuid = t;
    }
    return base64(QStringLiteral("insert into Zizezizidi_Option values ('") + id + QStringLiteral("',") + sortId
                  + QStringLiteral(",'") + content + QStringLiteral("',1,'") + questionGuid + QStringLiteral("')"));
}

QString TzvAssessmentItem::questiontoxml(QString xml)
{
    m_document = QDomDocument();
    m_root = m_document.createElement(QStringLiteral("root"));
    m_document.appendChild(m_root);
    valuetonode(m_root, QStringLiteral("questionguid"), QStringLiteral("0"));
    valuetonode(m_root, QStringLiteral("questiontype"), QStringLiteral("0"));
    QDomDocument input;
    input.setContent(xml);
    for (QDomElement child = input.documentElement().firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("question")) {
            valuetonode(m_root, QStringLiteral("question"), itemtosql(child));
        } else if (child.tagName() == QLatin1String("options")) {
            for (QDomElement option = child.firstChildElement(); !option.isNull();
                 option = option.nextSiblingElement())
                valuetonode(m_root, QStringLiteral("option"), optiontosql(option));
        }
    }
    m_root.firstChild().firstChild().setNodeValue(guid);
    m_root.childNodes().at(1).firstChild().setNodeValue(QString::number(questiontype));
    // The name comes from the page: it must stay one file in xml/.
    const QString name = code + guid + QStringLiteral(".xml");
    if (!isPlainFileName(code + guid) || !isPlainFileName(name))
        return QStringLiteral("ERR试题编号无效");
    QDir().mkpath(appPath + QStringLiteral("xml"));
    m_path = appPath + QStringLiteral("xml/") + name;
    if (!writeFile())
        return QStringLiteral("ERR试题文件写入失败");
    return QStringLiteral("OK");
}

bool TzvAssessmentItem::writeFile()
{
    QSaveFile file(m_path);
    const QByteArray bytes = m_document.toString(1).toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString TzvAssessmentItem::materialtosql()
{
    if (m_path.isEmpty())
        return QStringLiteral("ERR试题文件不存在");
    materialDownloadInfo = materialDownloadInfo.isEmpty() ? QString()
                                                          : commonInstance->synchronizationget(materialDownloadInfo);
    if (materialDownloadInfo.isEmpty())
        return QStringLiteral("素材下载失败");
    standardDocDownloadInfo = standardDocDownloadInfo.isEmpty()
                                  ? QString()
                                  : commonInstance->synchronizationget(standardDocDownloadInfo);
    if (standardDocDownloadInfo.isEmpty())
        return QStringLiteral("标准文件下载失败");
    auto addFile = [this](const QString &name, const QString &table, const QString &content) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDomElement element = m_document.createElement(name);
        valuetonode(element, QStringLiteral("sql"),
                    base64(QStringLiteral("insert into ") + table + QStringLiteral(" values ('") + id
                           + QStringLiteral("','") + sqlText(guid) + QStringLiteral("',@content,getdate())")));
        valuetonode(element, QStringLiteral("content"), content);
        valuetonode(element, QStringLiteral("guid"), id);
        m_root.appendChild(element);
    };
    addFile(QStringLiteral("RUDMaterial"), QStringLiteral("Zizezizidi_RUDMaterial"), materialDownloadInfo);
    addFile(QStringLiteral("RUDRule"), QStringLiteral("Zizezizidi_RUDRule"), standardDocDownloadInfo);
    // The scoring points: the list form of the assessment XML.
    QByteArray rules = QByteArray::fromBase64(rudFile.toLatin1());
    if (rules.indexOf('\0') >= 0)
        rules.truncate(rules.indexOf('\0'));
    QDomDocument points;
    points.setContent(QString::fromUtf8(rules));
    const QDomNode list = points.documentElement().childNodes().at(4);
    for (QDomElement point = list.firstChildElement(); !point.isNull(); point = point.nextSiblingElement()) {
        QStringList values;
        for (QDomElement field = point.firstChildElement(); !field.isNull(); field = field.nextSiblingElement())
            values << QLatin1Char('\'') + sqlText(field.text()) + QLatin1Char('\'');
        valuetonode(m_root, QStringLiteral("RUDRuleItem"),
                    base64(QStringLiteral("insert into Zizezizidi_RUDRuleItem values ('") + sqlText(guid)
                           + QStringLiteral("',") + values.join(QLatin1Char(',')) + QLatin1Char(')')));
    }
    return writeFile() ? QStringLiteral("OK") : QStringLiteral("ERR试题文件写入失败");
}
