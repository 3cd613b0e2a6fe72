#include "mysyntaxhighlighter.h"

#include <QTextCharFormat>

MySyntaxHighlighter::MySyntaxHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
}

MySyntaxHighlighter::~MySyntaxHighlighter() = default;

void MySyntaxHighlighter::SetPattern(QString text)
{
    pattern = std::move(text);
}

void MySyntaxHighlighter::highlightBlock(const QString &text)
{
    QTextCharFormat green;
    green.setForeground(QColor(0, 255, 0));
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));

    matchcount = 0;
    const int n = qMin(text.size(), pattern.size());
    for (int i = 0; i < n; ++i) {
        if (text.at(i) == pattern.at(i)) {
            setFormat(i, 1, green);
            ++matchcount;
            emit rightcount(matchcount);
        } else {
            setFormat(i, 1, red);
        }
    }
}
