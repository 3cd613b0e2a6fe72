// Per-character typing highlighter of type and zvwrite: every block of the
// model document is compared position by position with the typed pattern
// (green = same UTF-16 unit, red = different); each match emits the running
// count of the block.
#pragma once

#include <QString>
#include <QSyntaxHighlighter>

class MySyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit MySyntaxHighlighter(QTextDocument *document);
    ~MySyntaxHighlighter() override;

signals:
    void rightcount(int n);

public slots:
    // Stores the pattern; the next colouring pass uses it.
    void SetPattern(QString text);

protected:
    void highlightBlock(const QString &text) override;

private:
    int matchcount = 0;
    QString pattern;
};
