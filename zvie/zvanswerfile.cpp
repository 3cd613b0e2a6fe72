#include "zvanswerfile.h"

#include <QSaveFile>
#include <QTextCodec>

#include <algorithm>

namespace {

QTextCodec *answerCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GB2312");
    return codec;
}

QString escaped(const QString &text, bool inAttribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"':
            out += inAttribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        case '\n':
            out += inAttribute ? QLatin1String("&#xa;") : QLatin1String("\n");
            break;
        case '\r': out += QLatin1String("&#xd;"); break;
        case '\t':
            out += inAttribute ? QLatin1String("&#x9;") : QLatin1String("\t");
            break;
        default: out += c;
        }
    }
    return out;
}

void writeNode(QString &out, const QDomNode &node, int depth)
{
    const QString indent(depth * 4, QLatin1Char(' '));
    const bool afterText = node.previousSibling().isText();
    const bool beforeText = node.nextSibling().isText();
    if (node.isText() && !node.isCDATASection()) {
        out += escaped(node.nodeValue(), false);
        return;
    }
    if (!afterText)
        out += indent;
    if (node.isCDATASection()) {
        out += QLatin1String("<![CDATA[") + node.nodeValue() + QLatin1String("]]>");
    } else if (node.isComment()) {
        out += QLatin1String("<!--") + node.nodeValue() + QLatin1String("-->");
    } else if (node.isProcessingInstruction()) {
        out += QLatin1String("<?") + node.nodeName() + QLatin1Char(' ') + node.nodeValue() + QLatin1String("?>");
    } else if (node.isElement()) {
        const QDomElement element = node.toElement();
        out += QLatin1Char('<') + element.tagName();
        const QDomNamedNodeMap map = element.attributes();
        QStringList names;
        for (int i = 0; i < map.count(); ++i)
            names << map.item(i).nodeName();
        std::sort(names.begin(), names.end());
        for (const QString &name : names)
            out += QLatin1Char(' ') + name + QLatin1String("=\"") + escaped(element.attribute(name), true) + QLatin1Char('"');
        if (element.hasChildNodes()) {
            out += QLatin1Char('>');
            if (!element.firstChild().isText())
                out += QLatin1Char('\n');
            for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
                writeNode(out, child, depth + 1);
            if (!element.lastChild().isText())
                out += indent;
            out += QLatin1String("</") + element.tagName() + QLatin1Char('>');
        } else {
            out += QLatin1String("/>");
        }
    } else {
        return;
    }
    if (!beforeText)
        out += QLatin1Char('\n');
}

} // namespace

namespace ZvAnswerFile {

QString toText(const QDomDocument &doc)
{
    QString out;
    for (QDomNode node = doc.firstChild(); !node.isNull(); node = node.nextSibling())
        writeNode(out, node, 0);
    return out;
}

QByteArray toBytes(const QDomDocument &doc)
{
    return answerCodec()->fromUnicode(toText(doc));
}

bool write(const QDomDocument &doc, const QString &localPath)
{
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = toBytes(doc);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void read(QDomDocument *doc, const QByteArray &bytes)
{
    doc->setContent(answerCodec()->toUnicode(bytes));
}

void buildBlank(QDomDocument *doc)
{
    QDomElement data = doc->createElement(QStringLiteral("data"));
    doc->appendChild(data);
    QDomElement setting = doc->createElement(QStringLiteral("zvsetting"));
    data.appendChild(setting);
    QDomElement homepage = doc->createElement(QStringLiteral("homepage"));
    homepage.setAttribute(QStringLiteral("homepage"), QString());
    setting.appendChild(homepage);
    for (const char *name : {"zvcollection", "zvseach", "zvhistory", "zvemail"})
        data.appendChild(doc->createElement(QLatin1String(name)));
    QDomElement email = doc->createElement(QStringLiteral("email"));
    for (const char *name : {"captionemail", "souemail", "fileemail", "textemail", "theremail"})
        email.setAttribute(QLatin1String(name), QString());
    data.childNodes().at(Email).appendChild(email);
    data.appendChild(doc->createElement(QStringLiteral("zvinbox")));
}

QDomElement section(const QDomDocument &doc, int position)
{
    return doc.documentElement().childNodes().at(position).toElement();
}

QString attribute(const QDomNode &node, const QString &name)
{
    return node.toElement().attribute(name);
}

} // namespace ZvAnswerFile
