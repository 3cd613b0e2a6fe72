// The knowledge-point list of the teacher's tools: read from its XML, shown
// in the category combo and, per category, in a point table whose check
// boxes set the points' picked flags.
#include "tcheckbox.h"
#include "tknowledge.h"
#include "zvtest.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QtTest/QtTest>

namespace {

QString knowledgeXml()
{
    QFile file(ZvTest::dataPath(QStringLiteral("teacher/knowledge.xml")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList cells(const QTableWidget &table)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << table.item(row, 1)->text();
    return texts;
}

} // namespace

class TestKnowledge : public QObject
{
    Q_OBJECT

private slots:
    void testCombo_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("rootName");
        QTest::newRow("categories in order") << knowledgeXml() << 1 << QStringList{"字体", "空类别", "段落"} << "Word 知识点";
        QTest::newRow("a second read without emptying doubles them")
            << knowledgeXml() << 2 << QStringList{"字体", "空类别", "段落", "字体", "空类别", "段落"} << "Word 知识点";
        QTest::newRow("text that does not parse") << "<knowledge name='x'" << 1 << QStringList() << "";
        QTest::newRow("categories before a parse error")
            << "<knowledge id='K' name='x'><categories><category id='1' name='字体'><point id='p' name='a'/></category>"
               "<category id='2' name='段落'><point"
            << 1 << QStringList() << "";
        QTest::newRow("a root without children") << "<knowledge id='K' name='x'/>" << 1 << QStringList() << "x";
    }

    void testCombo()
    {
        QFETCH(QString, xml);
        QFETCH(int, reads);
        QFETCH(QStringList, names);
        QFETCH(QString, rootName);
        Tknowledge root;
        for (int i = 0; i < reads; ++i)
            root.xmltolist(xml);
        QComboBox combo;
        combo.addItem(QStringLiteral("stale"));
        root.listtocombox(&combo);
        QStringList shown;
        for (int i = 0; i < combo.count(); ++i)
            shown << combo.itemText(i);
        QCOMPARE(shown, names);
        QCOMPARE(root.name, rootName);
        // Every category and point belongs to the root.
        for (const Tknowledge *category : qAsConst(root.children)) {
            QCOMPARE(category->parent(), &root);
            for (const Tknowledge *point : category->children)
                QCOMPARE(point->parent(), &root);
        }
    }

    void testPointTable_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("selectFirst");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("selected");
        QTest::newRow("names trimmed in the cell") << 0 << true << QStringList{"标题字体", "标题字号"} << 0;
        QTest::newRow("without selecting") << 2 << false << QStringList{"行距"} << -1;
        QTest::newRow("empty category") << 1 << true << QStringList() << -1;
        QTest::newRow("index past the end") << 3 << true << QStringList() << -1;
        QTest::newRow("negative index") << -1 << true << QStringList() << -1;
    }

    void testPointTable()
    {
        QFETCH(int, category);
        QFETCH(bool, selectFirst);
        QFETCH(QStringList, names);
        QFETCH(int, selected);
        Tknowledge root;
        root.xmltolist(knowledgeXml());
        QTableWidget table(4, 2);
        QVERIFY(table.selectionModel());
        root.listtotable(&table, category, selectFirst);
        QCOMPARE(cells(table), names);
        QCOMPARE(table.editTriggers(), QAbstractItemView::NoEditTriggers);
        const QModelIndexList rows = table.selectionModel()->selectedRows();
        QCOMPARE(rows.isEmpty() ? -1 : rows.first().row(), selected);
        for (int row = 0; row < table.rowCount(); ++row) {
            auto *box = qobject_cast<TCheckBox *>(table.cellWidget(row, 0));
            QVERIFY(box && !box->isChecked());
            QCOMPARE(box->item, static_cast<void *>(root.children.at(category)->children.at(row)));
        }
        if (category == 0) {
            // The field keeps the blanks the teacher dialog sends on.
            QCOMPARE(root.children.at(0)->children.at(0)->name, QStringLiteral("  标题字体  "));
            QCOMPARE(root.children.at(0)->children.at(0)->video, QStringLiteral("font.mp4"));
            QCOMPARE(root.children.at(0)->help, QStringLiteral("选中标题后设置字体"));
        }
    }

    void testClickingSetsPicked()
    {
        Tknowledge root;
        root.xmltolist(knowledgeXml());
        QTableWidget table(0, 2);
        table.resize(600, 300);
        root.listtotable(&table, 0, true);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        auto click = [&](int row) {
            auto *box = qobject_cast<TCheckBox *>(table.cellWidget(row, 0));
            QVERIFY(box);
            QTRY_VERIFY(box->isVisible() && box->geometry() == table.visualRect(table.model()->index(row, 0)));
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
        };
        Tknowledge *second = root.children.at(0)->children.at(1);
        click(1);
        QVERIFY(second->picked);
        QVERIFY(!root.children.at(0)->children.at(0)->picked);
        click(1);
        QVERIFY(!second->picked);
        click(1);
        // A rebuilt table shows every box unticked; the flag stays.
        root.listtotable(&table, 0, true);
        QVERIFY(!qobject_cast<TCheckBox *>(table.cellWidget(1, 0))->isChecked());
        QVERIFY(second->picked);
    }
};

ZV_TEST(TestKnowledge)
#include "tst_tknowledge.moc"
