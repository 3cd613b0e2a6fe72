#include "zvanswerdocument.h"

#include "zvcipher.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

namespace {

// zvip's five leaves, by position.
const char *const IpLeaves[] = {"Ipaddress", "mask", "gateway", "firstdns", "twodns"};

// zvie's sections, by position.
const char *const BrowserSections[] = {"zvsetting", "zvcollection", "zvseach", "zvhistory", "zvemail", "zvinbox"};

// The marker words the typing library puts into 1.txt around the file form.
const char *const TypingFirstMarker = "QjZvTxMkWp";
const char *const TypingSecondMarker = "RtYpHwNqLzB";

QByteArray untilNul(QByteArray bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

// Cipher text of the encryption library -> the Base64 it holds -> UTF-8 text.
bool decrypt(const QByteArray &cipher, const QByteArray &key, QString *text)
{
    QByteArray base64;
    if (!ZvCipher::decrypt(key, cipher.trimmed(), &base64))
        return false;
    const QByteArray::FromBase64Result plain =
        QByteArray::fromBase64Encoding(base64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!plain)
        return false;
    *text = QString::fromUtf8(untilNul(plain.decoded));
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QDomElement childNamed(const QDomElement &parent, const QString &name)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (sameName(child.tagName(), name))
            return child;
    }
    return QDomElement();
}

bool attributeNamed(const QDomElement &element, const QString &name, QString *value)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        if (sameName(attribute.name(), name)) {
            *value = attribute.value();
            return true;
        }
    }
    return false;
}

// Depth-first, document order.
QDomElement findElement(const QDomElement &from, const QString &name)
{
    for (QDomElement child = from.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (sameName(child.tagName(), name))
            return child;
        const QDomElement deeper = findElement(child, name);
        if (!deeper.isNull())
            return deeper;
    }
    return QDomElement();
}

bool findAttribute(const QDomElement &from, const QString &name, QString *value)
{
    if (attributeNamed(from, name, value))
        return true;
    for (QDomElement child = from.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (findAttribute(child, name, value))
            return true;
    }
    return false;
}

} // namespace

bool ZvAnswerDocument::load(int appid, const QString &path, const QByteArray &key)
{
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxDocumentBytes)
        return false;
    const QByteArray bytes = file.read(MaxDocumentBytes);
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool read = false;
    switch (appid) {
    case ZvAnswerApp::NetworkSettings:
        read = readNetworkSettings(bytes);
        break;
    case ZvAnswerApp::Typing:
        if (suffix == QLatin1String("da"))
            read = readTypingProgram(bytes, key);
        else if (suffix == QLatin1String("txt"))
            read = readTypingWork(bytes, key);
        else
            read = readTypingAnswer(bytes, key);
        break;
    case ZvAnswerApp::Browser:
        read = readBrowserAnswer(bytes);
        break;
    default:
        // Office documents have no reader here.
        break;
    }
    if (!read)
        clear();
    return read;
}

bool ZvAnswerDocument::readNetworkSettings(const QByteArray &bytes)
{
    QDomDocument doc;
    if (!doc.setContent(bytes))
        return false;
    // zvip uses a file only when its root holds exactly one node, the settings.
    const QDomElement root = doc.documentElement();
    if (root.isNull() || root.childNodes().count() != 1)
        return false;
    const QDomNodeList leaves = root.firstChild().childNodes();
    m_view = QDomDocument();
    QDomElement data = m_view.createElement(QStringLiteral("data"));
    m_view.appendChild(data);
    QDomElement ipset = m_view.createElement(QStringLiteral("ipset"));
    data.appendChild(ipset);
    for (int i = 0; i < int(sizeof IpLeaves / sizeof IpLeaves[0]); ++i) {
        QDomElement leaf = m_view.createElement(QLatin1String(IpLeaves[i]));
        leaf.appendChild(m_view.createTextNode(leaves.at(i).firstChild().nodeValue()));
        ipset.appendChild(leaf);
    }
    return true;
}

bool ZvAnswerDocument::readBrowserAnswer(const QByteArray &bytes)
{
    QTextCodec *codec = QTextCodec::codecForName("GB2312");
    QDomDocument doc;
    if (!codec || !doc.setContent(codec->toUnicode(bytes)))
        return false;
    // zvie uses a file only when its root holds exactly six nodes, the sections.
    const QDomNodeList sections = doc.documentElement().childNodes();
    if (sections.count() != int(sizeof BrowserSections / sizeof BrowserSections[0]))
        return false;
    m_view = QDomDocument();
    QDomElement data = m_view.createElement(QStringLiteral("data"));
    m_view.appendChild(data);
    for (int i = 0; i < sections.count(); ++i) {
        QDomElement section = m_view.createElement(QLatin1String(BrowserSections[i]));
        for (QDomNode child = sections.at(i).firstChild(); !child.isNull(); child = child.nextSibling())
            section.appendChild(m_view.importNode(child, true));
        data.appendChild(section);
    }
    return true;
}

void ZvAnswerDocument::setTypedText(const QString &text)
{
    m_view = QDomDocument();
    QDomElement data = m_view.createElement(QStringLiteral("data"));
    m_view.appendChild(data);
    QDomElement zvtype = m_view.createElement(QStringLiteral("zvtype"));
    zvtype.setAttribute(QStringLiteral("Correct"), text);
    data.appendChild(zvtype);
}

bool ZvAnswerDocument::readTypingAnswer(const QByteArray &bytes, const QByteArray &key)
{
    QDomDocument doc;
    if (!doc.setContent(bytes))
        return false;
    QString form;
    const QDomElement zvtype = childNamed(doc.documentElement(), QStringLiteral("zvtype"));
    QString text;
    if (zvtype.isNull() || !attributeNamed(zvtype, QStringLiteral("Correct"), &form)
        || !decrypt(form.toLatin1(), key, &text))
        return false;
    setTypedText(text);
    return true;
}

bool ZvAnswerDocument::readTypingWork(const QByteArray &bytes, const QByteArray &key)
{
    QString marked = QString::fromUtf8(untilNul(bytes));
    const QString first = QLatin1String(TypingFirstMarker);
    const QString second = QLatin1String(TypingSecondMarker);
    if (!marked.contains(first) || !marked.contains(second))
        return false;
    marked.remove(first);
    marked.remove(second);
    QString text;
    if (!decrypt(marked.toLatin1(), key, &text))
        return false;
    setTypedText(text);
    return true;
}

bool ZvAnswerDocument::readTypingProgram(const QByteArray &bytes, const QByteArray &key)
{
    QString xml;
    if (!decrypt(untilNul(bytes), key, &xml))
        return false;
    QDomDocument doc;
    if (!doc.setContent(xml) || doc.documentElement().isNull())
        return false;
    m_view = doc;
    return true;
}

QString ZvAnswerDocument::value(const QString &parameter) const
{
    return values(parameter).value(0);
}

QStringList ZvAnswerDocument::values(const QString &parameter) const
{
    const QDomElement root = m_view.documentElement();
    if (root.isNull())
        return {};
    QStringList segments = parameter.trimmed().split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    QString attribute;
    if (!segments.isEmpty() && segments.last().startsWith(QLatin1Char('@')))
        attribute = segments.takeLast().mid(1);
    QString found;
    if (segments.size() == 1 && attribute.isEmpty()) {
        const QDomElement element = findElement(root, segments.first());
        if (!element.isNull())
            return {element.text()};
        return findAttribute(root, segments.first(), &found) ? QStringList{found} : QStringList();
    }
    if (segments.isEmpty())
        return !attribute.isEmpty() && findAttribute(root, attribute, &found) ? QStringList{found} : QStringList();

    // Every element on the path: a section may hold several entries of a name.
    QList<QDomElement> elements{root};
    int i = 0;
    // The root's own name may lead the path.
    if (sameName(segments.first(), root.tagName()) && childNamed(root, segments.first()).isNull())
        i = 1;
    for (; i < segments.size() && !elements.isEmpty(); ++i) {
        QList<QDomElement> next;
        for (const QDomElement &element : qAsConst(elements)) {
            for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
                if (sameName(child.tagName(), segments.at(i)))
                    next << child;
            }
        }
        elements = next;
    }
    QStringList result;
    for (const QDomElement &element : qAsConst(elements)) {
        if (attribute.isEmpty())
            result << element.text();
        else if (attributeNamed(element, attribute, &found))
            result << found;
    }
    return result;
}
