#include "tzvassessmentitem.h"

#include "tasses.h"
#include "tzvoption.h"
#include "zvcommon.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace {

constexpr int kMaterialTimeoutMs = 40000;
constexpr int kFileGuidLength = 50;
const char kImagePath[] = "/appcode/AssessmentItemImage/";
const char kDownloadFailed[] = "网络下载异常";

QString zeroGuid()
{
    return QStringLiteral("00000000-0000-0000-0000-000000000000");
}

// A text value of a statement: between single quotes, each quote doubled.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QString statement(const QString &table, const QStringList &values)
{
    return QStringLiteral("insert into ") + table + QStringLiteral(" values (") + values.join(QLatin1Char(','))
           + QLatin1Char(')');
}

QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// A number of the page as a statement value: empty gives 0, anything else
// that is not a number gives "" (the caller fails the export).
QString numberValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("0");
    bool ok = false;
    const qlonglong whole = t.toLongLong(&ok);
    if (ok)
        return QString::number(whole);
    const double real = t.toDouble(&ok);
    if (ok && qIsFinite(real))
        return QString::number(real, 'g', 15);
    return QString();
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

// address with the dot segments of its path resolved (after decoding its
// percent-encodings), as it is requested; "" when it is no image of the
// object store: a path that leaves the store's, a backslash, user info.
// address begins with store's text, so it names store's server.
QString storeAddress(const QString &address, const QString &store)
{
    const QString base = QUrl(store).path();
    QUrl url(address);
    if (!url.isValid() || !url.userInfo().isEmpty())
        return QString();
    const QString decoded = url.path(QUrl::FullyDecoded);
    if (decoded.contains(QLatin1Char('\\')))
        return QString();
    const QString path = QDir::cleanPath(decoded);
    if (!path.startsWith(base) || path.size() <= base.size())
        return QString();
    url.setPath(path, QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}

TzvAssessmentItem *makeItem()
{
    return new TzvAssessmentItem(nullptr);
}

} // namespace

TzvAssessmentItem::TzvAssessmentItem(QObject *parent)
    : QObject(parent)
{
    typeList = QStringList{QStringLiteral("singleChoice"),         QStringLiteral("multipleChoice"),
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

void TzvAssessmentItem::install()
{
    setFactory([]() -> ZvQuestionExporter * { return makeItem(); });
}

QString TzvAssessmentItem::objectStoreUrl()
{
    QDomDocument config;
    QFile file(appPath + QStringLiteral("config/config.xml"));
    if (!file.open(QIODevice::ReadOnly) || !config.setContent(&file))
        return QString();
    const QDomElement top = config.documentElement();
    const QString setting = top.attribute(QStringLiteral("objectstoreurl"));
    if (setting.startsWith(QLatin1String("http://")) && setting.endsWith(QLatin1String("/quvoma/")))
        return setting;
    QString central = top.attribute(QStringLiteral("centralurl"));
    if (!central.startsWith(QLatin1String("http://")))
        return QString();
    if (!central.endsWith(QLatin1Char('/')))
        central += QLatin1Char('/');
    return central + QStringLiteral("quvoma/");
}

void TzvAssessmentItem::valuetonode(QDomNode parent, const QString &name, const QString &value)
{
    QDomElement element = document.createElement(name);
    element.appendChild(document.createTextNode(value));
    parent.appendChild(element);
}

QString TzvAssessmentItem::imagestosql(const QString &html, const QString &kind, const QString &owner)
{
    QString text = html;
    if (m_storeUrl.isEmpty())
        return text;
    for (;;) {
        const int at = text.indexOf(m_storeUrl);
        if (at < 0)
            return text;
        const int quote = text.indexOf(QLatin1Char('"'), at + m_storeUrl.size());
        const QString address = text.mid(at, quote < 0 ? -1 : quote - at);
        const QString request = storeAddress(address, m_storeUrl);
        if (request.isEmpty()) {
            m_failure = QStringLiteral("ERR图片地址不在对象存储内: ") + address;
            return QString();
        }
        const QByteArray bytes = commonInstance->synchronizationgetbytes(request);
        if (bytes.isEmpty()) {
            m_failure = QString::fromUtf8(kDownloadFailed) + address;
            return QString();
        }
        const QString name = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString imageGuid = dot < 0 ? name : name.left(dot);
        text.remove(QStringLiteral("data-cke-saved-src=\"") + address + QLatin1Char('"'));
        text.replace(address, QString::fromLatin1(kImagePath) + imageGuid);
        const bool question = kind == QLatin1String("question");
        const QString sql = statement(QStringLiteral("CMS_Image"),
                                      {quoted(imageGuid), quoted(name), QString::number(bytes.size()),
                                       QStringLiteral("@content"), QStringLiteral("getdate()"), QStringLiteral("1"),
                                       quoted(zeroGuid()), quoted(zeroGuid()), quoted(question ? owner : zeroGuid()),
                                       quoted(question ? zeroGuid() : owner)});
        QDomElement img = document.createElement(QStringLiteral("img"));
        img.setAttribute(QStringLiteral("guid"), imageGuid);
        valuetonode(img, QStringLiteral("sql"), base64(sql));
        valuetonode(img, QStringLiteral("imgnode"), QString::fromLatin1(bytes.toBase64()));
        root.appendChild(img);
    }
}

QString TzvAssessmentItem::itemtosql(const QDomNode &question)
{
    for (QDomElement field = question.firstChildElement(); !field.isNull(); field = field.nextSiblingElement()) {
        const QString t = field.text();
        const QString name = field.tagName();
        if (name == QLatin1String("id")) {
            guid = t;
        } else if (name == QLatin1String("sortId")) {
            sortId = t.toInt();
        } else if (name == QLatin1String("createTime")) {
            createTime = QString(t).remove(QStringLiteral(".0 UTC"));
        } else if (name == QLatin1String("updateTime")) {
            updateTime = QString(t).remove(QStringLiteral(".0 UTC"));
        } else if (name == QLatin1String("content")) {
            content = imagestosql(t, QStringLiteral("question"), guid);
            if (!m_failure.isEmpty())
                return m_failure;
        } else if (name == QLatin1String("score")) {
            score = t.toFloat();
        } else if (name == QLatin1String("interactionType")) {
            questiontype = typeList.indexOf(t) + 1;
        } else if (name == QLatin1String("answer")) {
            answer = t;
        } else if (name == QLatin1String("code")) {
            code = t;
        } else if (name == QLatin1String("difficulty")) {
            difficulty = t.toFloat();
        }
    }
    const QString empty = quoted(QString());
    const QString zero = quoted(zeroGuid());
    return base64(statement(
        QStringLiteral("Zizezizidi_AssessmentItem"),
        {quoted(guid), QString::number(sortId), QString::number(sortId), quoted(code), QString::number(questiontype),
         empty, quoted(content), quoted(answer), empty, QString::number(double(score), 'g', 6), QStringLiteral("0"),
         empty, QStringLiteral("1"), empty, QString::number(double(difficulty), 'g', 6), QStringLiteral("0"),
         quoted(updateTime), quoted(createTime), empty, QStringLiteral("0"), zero, quoted(QStringLiteral("用户GUID")),
         zero, quoted(QStringLiteral("试卷GUID")), zero, zero, empty}));
}

QString TzvAssessmentItem::optiontosql(const QDomNode &option)
{
    tzvOption record(nullptr);
    for (QDomElement field = option.firstChildElement(); !field.isNull(); field = field.nextSiblingElement()) {
        const QString t = field.text();
        const QString name = field.tagName();
        if (name == QLatin1String("id")) {
            record.guid = t;
        } else if (name == QLatin1String("sortId")) {
            record.sortId = t;
        } else if (name == QLatin1String("dbState")) {
            record.state = t;
        } else if (name == QLatin1String("content")) {
            record.content = imagestosql(t, QStringLiteral("option"), record.guid);
            if (!m_failure.isEmpty())
                return m_failure;
        } else if (name == QLatin1String("fk__Question__Id")) {
            record.questionGuid = t;
        }
    }
    const QString sort = numberValue(record.sortId);
    if (sort.isEmpty()) {
        m_failure = QStringLiteral("ERR选项排序号不是数字: ") + record.guid + QLatin1Char(' ') + record.sortId;
        return m_failure;
    }
    return base64(statement(QStringLiteral("Zizezizidi_Option"),
                            {quoted(record.guid), sort, quoted(record.content), QStringLiteral("1"),
                             quoted(record.questionGuid)}));
}

QString TzvAssessmentItem::questiontoxml(QString xml)
{
    m_failure.clear();
    m_path.clear();
    m_storeUrl = objectStoreUrl();
    document = QDomDocument();
    root = document.createElement(QStringLiteral("root"));
    document.appendChild(root);
    valuetonode(root, QStringLiteral("questionguid"), QStringLiteral("0"));
    valuetonode(root, QStringLiteral("questiontype"), QStringLiteral("0"));
    QDomDocument input;
    if (!input.setContent(xml))
        return QStringLiteral("ERR试题内容无法解析");
    if (input.documentElement().firstChildElement(QStringLiteral("question")).isNull())
        return QStringLiteral("ERR试题内容没有题目");
    for (QDomElement child = input.documentElement().firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("question")) {
            const QString r = itemtosql(child);
            if (!m_failure.isEmpty())
                return m_failure;
            valuetonode(root, QStringLiteral("question"), r);
        } else if (child.tagName() == QLatin1String("options")) {
            for (QDomElement option = child.firstChildElement(); !option.isNull();
                 option = option.nextSiblingElement()) {
                const QString r = optiontosql(option);
                if (!m_failure.isEmpty())
                    return m_failure;
                valuetonode(root, QStringLiteral("option"), r);
            }
        }
    }
    root.firstChild().firstChild().setNodeValue(guid);
    root.childNodes().at(1).firstChild().setNodeValue(QString::number(questiontype));
    // The name comes from the page: it must stay one file in xml/.
    const QString name = code + guid + QStringLiteral(".xml");
    if (!isPlainFileName(code + guid) || !isPlainFileName(name))
        return QStringLiteral("ERR试题编号无效");
    QDir().mkpath(appPath + QStringLiteral("xml"));
    m_path = appPath + QStringLiteral("xml/") + name;
    if (!writePackage()) {
        m_path.clear();
        return QStringLiteral("ERR试题文件写入失败");
    }
    return QStringLiteral("OK");
}

bool TzvAssessmentItem::writePackage()
{
    QSaveFile file(m_path);
    const QByteArray bytes = document.toString(1).toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString TzvAssessmentItem::materialtosql()
{
    if (m_path.isEmpty())
        return QStringLiteral("ERR试题文件不存在");
    auto lastSegment = [](const QString &address) {
        return address.mid(address.lastIndexOf(QLatin1Char('/')) + 1).left(kFileGuidLength);
    };
    const QString materialGuid = lastSegment(materialDownloadInfo);
    const QString standardGuid = lastSegment(standardDocDownloadInfo);
    auto download = [](const QString &address) {
        return address.isEmpty() ? QString() : commonInstance->synchronizationget(address, kMaterialTimeoutMs);
    };
    materialDownloadInfo = download(materialDownloadInfo);
    if (materialDownloadInfo.isEmpty())
        return QStringLiteral("素材下载失败");
    standardDocDownloadInfo = download(standardDocDownloadInfo);
    if (standardDocDownloadInfo.isEmpty())
        return QStringLiteral("标准文件下载失败");
    auto addFile = [this](const QString &element, const QString &table, const QString &fileGuid,
                          const QString &text) {
        QDomElement node = document.createElement(element);
        valuetonode(node, QStringLiteral("sql"),
                    statement(table, {quoted(fileGuid), quoted(QString()), QStringLiteral("@content"),
                                      QString::number(text.size()), QStringLiteral("1"), quoted(guid)}));
        valuetonode(node, QStringLiteral("file"), text);
        node.setAttribute(QStringLiteral("guid"), fileGuid);
        return node;
    };
    // A point that fails below leaves the file as questiontoxml wrote it.
    const QDomElement material =
        addFile(QStringLiteral("RUDMaterial"), QStringLiteral("Zizezizidi_RUDMaterial"), materialGuid, materialDownloadInfo);
    const QDomElement rule =
        addFile(QStringLiteral("RUDRule"), QStringLiteral("Zizezizidi_RUDRule"), standardGuid, standardDocDownloadInfo);
    root.appendChild(material);
    root.appendChild(rule);
    return ruleitemtosql();
}

QString TzvAssessmentItem::ruleitemtosql()
{
    Tasses list(nullptr);
    list.xmltolist(ZvCommon::getStrFromByteArray(QByteArray::fromBase64(rudFile.toLatin1())));
    QStringList statements;
    for (int i = 0; i < list.points.size(); ++i) {
        const Tasses *point = list.points.at(i);
        QStringList numbers;
        for (const auto &field : {std::make_pair("sectionID", point->sectionID),
                                  std::make_pair("itemID", point->itemID), std::make_pair("weight", point->weight)}) {
            const QString number = numberValue(field.second);
            if (number.isEmpty())
                return QStringLiteral("ERR考核点的") + QString::fromLatin1(field.first) + QStringLiteral("不是数字: ")
                       + point->id + QLatin1Char(' ') + field.second;
            numbers << number;
        }
        statements << base64(statement(
            QStringLiteral("Zizezizidi_RUDRuleItem"),
            {quoted(point->id), numbers.at(0), quoted(point->sectionDescription), numbers.at(1),
             quoted(point->itemDescription), numbers.at(2), quoted(point->extend), quoted(point->parameter),
             quoted(point->value), QStringLiteral("1"), quoted(guid), quoted(point->pseudoevaluation)}));
    }
    for (const QString &text : statements)
        valuetonode(root, QStringLiteral("RUDRuleItem"), text);
    return writePackage() ? QStringLiteral("OK") : QStringLiteral("ERR试题文件写入失败");
}
