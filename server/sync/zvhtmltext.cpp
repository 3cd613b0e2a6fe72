#include "zvhtmltext.h"

namespace ZvHtmlText {

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString scriptText(const QString &text)
{
    QString script;
    script.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            script += QLatin1String("\\\\");
            break;
        case '\'':
            script += QLatin1String("\\'");
            break;
        case '"':
            script += QLatin1String("\\\"");
            break;
        case '\n':
            script += QLatin1String("\\n");
            break;
        case '\r':
            script += QLatin1String("\\r");
            break;
        case 0x2028:
            script += QLatin1String("\\u2028");
            break;
        case 0x2029:
            script += QLatin1String("\\u2029");
            break;
        default:
            script += c;
        }
    }
    return script;
}

QString scriptArgument(const QString &text)
{
    return escaped(scriptText(text));
}

} // namespace ZvHtmlText
