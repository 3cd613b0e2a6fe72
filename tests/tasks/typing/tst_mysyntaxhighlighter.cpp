#include "mysyntaxhighlighter.h"
#include "zvtest.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// One letter per character of the block: g green, r red, - no format.
QString coloursOf(const QTextBlock &block)
{
    QString result(block.length() - 1, QLatin1Char('-'));
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        const QColor colour = range.format.foreground().color();
        const QChar mark = colour == QColor(0, 255, 0) ? 'g' : colour == QColor(255, 0, 0) ? 'r' : '?';
        for (int i = range.start; i < range.start + range.length; ++i)
            result[i] = mark;
    }
    return result;
}

} // namespace

class TestMySyntaxHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void testColoursAndCounts_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("colours"); // per block
        QTest::addColumn<QList<int>>("emitted");
        QTest::newRow("prefix typed") << "abcdef" << "abc" << QStringList{"ggg---"} << QList<int>{1, 2, 3};
        QTest::newRow("one wrong") << "abcdef" << "abXd" << QStringList{"ggrg--"} << QList<int>{1, 2, 3};
        QTest::newRow("one left out shifts the rest") << "abcdef" << "acdef" << QStringList{"grrrr-"} << QList<int>{1};
        QTest::newRow("typed past the model") << "ab" << "abcd" << QStringList{"gg"} << QList<int>{1, 2};
        QTest::newRow("two paragraphs") << "abc\ndef" << "abc" << QStringList{"ggg", "rrr"} << QList<int>{1, 2, 3};
        QTest::newRow("second paragraph matches") << "xy\nab" << "ab" << QStringList{"rr", "gg"}
                                                  << QList<int>{1, 2};
        QTest::newRow("chinese counts one") << QStringLiteral("考试打字") << QStringLiteral("考试打")
                                            << QStringList{"ggg-"} << QList<int>{1, 2, 3};
        QTest::newRow("outside the plane counts two") << QStringLiteral("a\U0001F600b") << QStringLiteral("a\U0001F600c")
                                                      << QStringList{"gggr"} << QList<int>{1, 2, 3};
        QTest::newRow("nothing typed") << "abc" << "" << QStringList{"---"} << QList<int>{};
    }

    void testColoursAndCounts()
    {
        QFETCH(QString, model);
        QFETCH(QString, typed);
        QFETCH(QStringList, colours);
        QFETCH(QList<int>, emitted);
        QTextDocument document;
        document.documentLayout(); // changes are signalled once the document has a layout, as in a text edit
        auto *highlighter = new MySyntaxHighlighter(&document);
        QCoreApplication::processEvents(); // the first full pass runs from the event loop
        QSignalSpy counts(highlighter, &MySyntaxHighlighter::rightcount);
        highlighter->SetPattern(typed);
        QVERIFY(counts.isEmpty()); // a new pattern alone starts no pass
        document.setPlainText(model);
        QStringList shown;
        for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
            shown << coloursOf(block);
        QCOMPARE(shown, colours);
        QList<int> values;
        for (const QList<QVariant> &signal : counts)
            values << signal.at(0).toInt();
        QCOMPARE(values, emitted);
    }
};

ZV_TEST(TestMySyntaxHighlighter)
#include "tst_mysyntaxhighlighter.moc"
