// Values put into the HTML of exam pages, escaped for their place. Question
// and option content is authored HTML and goes in as it is; everything else
// (guids, ids, answers, names) goes through these.
#pragma once

#include <QString>

namespace ZvHtmlText {

// Text for an element's content or an attribute value in single or double
// quotes: & < > " ' as character references.
QString escaped(const QString &text);

// Text for a string literal in single or double quotes of a script: \ ' "
// and line breaks escaped.
QString scriptText(const QString &text);

// Text for a string literal in single or double quotes of a script inside an
// attribute (onclick="f('...')"): escaped for the script first (\ ' " and
// line breaks), then for the attribute.
QString scriptArgument(const QString &text);

} // namespace ZvHtmlText
