// The assessment-point list: the pseudo-evaluation table, the element form
// read and written (fixtures under tests/data/tasses), the attribute form,
// a component result merged into the list or into a document, the value
// comparison, and the table with its check boxes and deletion batches.
#include "tasses.h"
#include "tcheckbox.h"
#include "zvpseudoevaluationtable.h"
#include "zvtest.h"

#include <QDomDocument>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QtTest/QtTest>

namespace {

QString fixture(const QString &name)
{
    QFile file(ZvTest::dataPath(QStringLiteral("tasses/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A fixture by file name, or the text itself when it is XML.
QString source(const QString &text)
{
    return text.startsWith(QLatin1Char('<')) ? text : fixture(text);
}

using Attributes = QMap<QString, QString>;

Attributes attributesOf(const QDomNode &node)
{
    Attributes map;
    const QDomNamedNodeMap attributes = node.attributes();
    for (int i = 0; i < attributes.count(); ++i)
        map.insert(attributes.item(i).nodeName(), attributes.item(i).nodeValue());
    return map;
}

// The root's attributes first, then those of every child, in order.
QList<Attributes> attributeForm(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    QList<Attributes> list{attributesOf(doc.documentElement())};
    for (QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling())
        list << attributesOf(node);
    return list;
}

QDomNode childOf(const QDomDocument &doc, int i)
{
    return doc.documentElement().childNodes().at(i);
}

// A point's fields that the fixtures vary, joined by "|".
QString summary(const Tasses *point)
{
    return QStringList{point->id,        point->itemID, point->parameter,        point->value,
                       point->weight,    point->extend, point->serialid,         point->intertype,
                       point->video,     point->errorMsg, point->pseudoevaluation,
                       QString::number(point->deletionMark)}
        .join(QLatin1Char('|'));
}

// The texts of the "value" elements of a document, in order.
QStringList valuesOf(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    QStringList values;
    const QDomNodeList nodes = doc.elementsByTagName(QStringLiteral("value"));
    for (int i = 0; i < nodes.count(); ++i)
        values << nodes.at(i).toElement().text();
    return values;
}

// The teacher's merge of a component result: each result child with the
// request child of the same position.
void mergeResult(Tasses &list, const QDomDocument &result, const QDomDocument &request)
{
    const QDomNodeList children = result.documentElement().childNodes();
    for (int i = 0; i < children.count(); ++i) {
        if (!list.checkassfromlist(children.at(i), childOf(request, i)))
            list.addasstolist(children.at(i), childOf(request, i));
    }
}

QStringList column(const QTableWidget &table, int c)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << (table.item(row, c) ? table.item(row, c)->text() : QStringLiteral("<none>"));
    return texts;
}

TCheckBox *boxAt(const QTableWidget &table, int row)
{
    return qobject_cast<TCheckBox *>(table.cellWidget(row, 0));
}

void clickBox(QTableWidget &table, int row)
{
    TCheckBox *box = boxAt(table, row);
    QVERIFY(box);
    // Placed in its cell once the rebuilt table is laid out.
    QTRY_VERIFY(box->isVisible() && box->geometry() == table.visualRect(table.model()->index(row, 0)));
    // A box without text answers clicks on its indicator only.
    QStyleOptionButton option;
    option.initFrom(box);
    const QPoint indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator);
}

} // namespace

class TestTasses : public QObject
{
    Q_OBJECT

private slots:
    void testPseudoEvaluation_data() { ZvTest::addPseudoEvaluationRows(); }

    void testPseudoEvaluation()
    {
        QFETCH(QString, expression);
        QFETCH(QString, found);
        QFETCH(QString, verdict);
        QFETCH(QString, locale);
        ZvTest::ScopedProcessLocale scoped(locale);
        Tasses list;
        Tasses point;
        point.pseudoevaluation = expression;
        point.value = found;
        list.changeValueWithpse(&point, found);
        QCOMPARE(point.value, verdict);
        QCOMPARE(list.value, QString()); // the list object plays no part
        // The room server's form: the node's own expression and value.
        QDomDocument doc;
        QDomElement node = doc.createElement(QStringLiteral("kp"));
        node.setAttribute(QStringLiteral("pseudoevaluation"), expression);
        node.setAttribute(QStringLiteral("value"), found);
        QCOMPARE(list.pseudoevaluationConvert(node), verdict);
    }

    void testReadElementForm_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("modeBefore");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("head"); // flag, msg, questionId, module, libExtra1, libExtra2
        QTest::addColumn<QStringList>("points");
        const QStringList fixturePoints{
            "1|I1|黑体|1|3|E1|S1|AAMword|v1.mp4||包含;黑体|0",
            "2|I2||16|2|||AAMword||||0",
            "3|I3|P|x|1|E3|S3|AAMword||||0",
            "4|I4||12|1|E4||AAMword|||等于;12|0",
            "5|I2||v5|5|||AAMword||||0",
        };
        QTest::newRow("five children") << "rud5.xml" << "Standard" << "Standard"
                                       << QStringList{"F", "M", "Q1", "AAMword", "", ""} << fixturePoints;
        QTest::newRow("six children: items at the fifth")
            << "rud6.xml" << "" << "" << QStringList{"F", "M", "Q1", "AAMword", "", ""} << fixturePoints;
        QTest::newRow("seven children: the library form")
            << "rud7.xml" << "Standard" << "lib" << QStringList{"F", "M", "Q1", "AAMlib", "L1", "L2"} << fixturePoints;
        QTest::newRow("four children change nothing")
            << "<rud><flag>X</flag><msg>Y</msg><id>Z</id><items><item/></items></rud>" << "Standard" << "Standard"
            << QStringList{"", "", "", "", "", ""} << QStringList();
        QTest::newRow("a second child that is no element keeps msg")
            << "<rud><flag>X</flag><!--m--><id>Z</id><module>W</module><items><item/></items></rud>" << "" << ""
            << QStringList{"X", "", "Z", "W", "", ""} << QStringList{"|||||||||||0"};
        QTest::newRow("a comment among the items is an empty point; AA compared with case")
            << "<rud><!--f--><msg>M</msg><id>Z</id><module>W</module><items><!--c--><item><extend>aa-AA</extend></item>"
               "</items></rud>"
            << "" << "" << QStringList{"", "M", "Z", "W", "", ""}
            << QStringList{"|||||||||||0", "|||||aa||||||0"};
        QTest::newRow("text that does not parse") << "<rud><flag>" << "" << "" << QStringList{"", "", "", "", "", ""}
                                                  << QStringList();
    }

    void testReadElementForm()
    {
        QFETCH(QString, xml);
        QFETCH(QString, modeBefore);
        QFETCH(QString, mode);
        QFETCH(QStringList, head);
        QFETCH(QStringList, points);
        Tasses list;
        list.mode = modeBefore;
        QVERIFY(list.xmltolist(source(xml)));
        QCOMPARE(list.mode, mode);
        QCOMPARE((QStringList{list.flag, list.msg, list.questionId, list.module, list.libExtra1, list.libExtra2}), head);
        QStringList read;
        for (const Tasses *point : list.points)
            read << summary(point);
        QCOMPARE(read, points);
        // A second read appends.
        QVERIFY(list.xmltolist(source(xml)));
        QCOMPARE(list.points.size(), 2 * points.size());
    }

    void testWriteElementForm_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QList<int>>("deleted");
        QTest::addColumn<QString>("written");
        QTest::newRow("a deleted point is left out") << "rud5.xml" << QList<int>{1} << "rud5.written.xml";
        QTest::newRow("library form: five children, no type or expression")
            << "rud7.xml" << QList<int>() << "rud7.written.xml";
    }

    void testWriteElementForm()
    {
        QFETCH(QString, xml);
        QFETCH(QList<int>, deleted);
        QFETCH(QString, written);
        Tasses list;
        list.xmltolist(fixture(xml));
        for (int i : deleted)
            list.points.at(i)->picked = true;
        QCOMPARE(list.delassfromlist(1), !deleted.isEmpty());
        const QString text = list.listtoxmlstr();
        QCOMPARE(text, fixture(written));
        // Written again after reading back: the same text.
        Tasses again;
        again.mode = list.mode;
        again.xmltolist(text);
        QCOMPARE(again.listtoxmlstr(), text);
    }

    void testNewListWritesEmptyElements()
    {
        Tasses list;
        QCOMPARE(list.listtoxmlstr(), QStringLiteral("<rud>\n <flag></flag>\n <msg></msg>\n <id></id>\n <module></module>\n"
                                                     " <items/>\n</rud>\n"));
    }

    void testElementToAttribute_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QList<Attributes>>("request");
        const Attributes root{{"modelid", "1"}, {"movelname", "word"}, {"qnoguid", ""}, {"qpath", "xx"}};
        const QList<Attributes> fixtureRequest{
            root,
            {{"objectid", "S1"}, {"objectname", "字体"}, {"id", "I1"}, {"name", "标题字体"}, {"para", "黑体"},
             {"intertype", "AAMword"}, {"pseudoevaluation", "包含;黑体"}, {"weight", "3"}, {"extend", "E1"},
             {"serialid", "S1"}, {"value", ""}},
            {{"objectid", "S1"}, {"id", "I2"}, {"name", "标题字号"}, {"para", ""}, {"intertype", "AAMword"},
             {"weight", "2"}, {"extend", ""}, {"serialid", ""}, {"value", ""}},
            {{"objectid", "S2"}, {"id", "I3"}, {"name", "段落"}, {"para", "P"}, {"intertype", "AAMword"},
             {"weight", "1"}, {"extend", ""}, {"serialid", ""}, {"value", ""}},
            {{"objectid", "S2"}, {"id", "I4"}, {"name", "行距"}, {"intertype", "AAMword"},
             {"pseudoevaluation", "等于;12"}, {"weight", "1"}, {"extend", ""}, {"serialid", ""}, {"value", ""}},
            {{"objectid", "S1"}, {"id", "I2"}, {"name", "标题字号 (again)"}, {"para", ""}, {"intertype", "AAMword"},
             {"weight", "5"}, {"value", ""}},
        };
        QTest::newRow("five children") << "rud5.xml" << fixtureRequest;
        QTest::newRow("library form: the fifth child is read")
            << "rud7.xml" << QList<Attributes>{root, {{"value", ""}}};
        QTest::newRow("a rule guid is carried")
            << "<rud><a/><b/><c/><d/><items><item><guid>G1</guid><id>x</id><value>7</value></item></items></rud>"
            << QList<Attributes>{root, {{"guid", "G1"}, {"value", ""}}};
        QTest::newRow("four children") << "<rud><a/><b/><c/><items/></rud>" << QList<Attributes>();
        QTest::newRow("empty text") << "" << QList<Attributes>();
    }

    void testElementToAttribute()
    {
        QFETCH(QString, xml);
        QFETCH(QList<Attributes>, request);
        Tasses list;
        const QString text = list.elementtoattr(source(xml));
        if (request.isEmpty()) {
            QCOMPARE(text, QString());
            return;
        }
        QVERIFY(text.startsWith(QLatin1String("<assess")));
        QCOMPARE(attributeForm(text), request);
    }

    // A component result merged as the teacher dialog does it: point 1 was
    // deleted in batch 1 and the owner's counter stands at 1.
    void testMergeResult_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("point");
        QTest::newRow("a deleted point is restored, its value untrimmed")
            << 0 << "1|I1|黑体|黑体 |4|E1|S1|AAMword|v1.mp4||包含;黑体|0";
        QTest::newRow("the first of two equal keys") << 1 << "2|I2||18|6|||AAMword||||0";
        QTest::newRow("three-part extend matches its two parts") << 2 << "3|I3|P||7|E3|S3|AAMword||||0";
        QTest::newRow("no result for a point") << 3 << "4|I4||12|1|E4||AAMword|||等于;12|0";
        QTest::newRow("the second of two equal keys is left") << 4 << "5|I2||v5|5|||AAMword||||0";
        QTest::newRow("new point: trimmed before the expression")
            << 5 << "|I9|Q|1|8|X||AAMexcel||e4|等于;12|0";
        QTest::newRow("new point without an expression: trimmed") << 6 << "|I10||x|9|||AAMexcel||||0";
    }

    void testMergeResult()
    {
        QFETCH(int, index);
        QFETCH(QString, point);
        Tasses list;
        list.xmltolist(fixture("rud5.xml"));
        list.points.at(0)->picked = true;
        QVERIFY(list.delassfromlist(1));
        list.deletionMark = 1;
        QDomDocument request;
        request.setContent(list.elementtoattr(fixture("rud5.xml")));
        QDomDocument result;
        QVERIFY(result.setContent(fixture("result.xml")));
        mergeResult(list, result, request);
        QCOMPARE(list.points.size(), 7);
        QCOMPARE(summary(list.points.at(index)), point);
        QCOMPARE(list.deletionMark, 1); // a restore leaves the counter
        QVERIFY(!list.checkdelassid(1));
    }

    // Each of the seven keys of the teacher's match; the room server's form
    // compares the five keys of the result only.
    void testMatchKeys_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("withStandard");
        QTest::addColumn<bool>("resultOnly");
        QTest::newRow("all agree") << "" << "" << true << true;
        for (const char *name : {"para", "objectid", "id", "extend", "serialid"})
            QTest::newRow(qPrintable(QStringLiteral("result %1 differs").arg(name))) << "result" << name << false << false;
        for (const char *name : {"pseudoevaluation", "intertype"})
            QTest::newRow(qPrintable(QStringLiteral("standard %1 differs").arg(name)))
                << "standard" << name << false << true;
    }

    void testMatchKeys()
    {
        QFETCH(QString, node);
        QFETCH(QString, attribute);
        QFETCH(bool, withStandard);
        QFETCH(bool, resultOnly);
        Tasses list;
        list.xmltolist(fixture("rud5.xml"));
        QDomDocument request;
        request.setContent(list.elementtoattr(fixture("rud5.xml")));
        QDomDocument result;
        result.setContent(fixture("result.xml"));
        QDomElement resultNode = childOf(result, 0).toElement();
        QDomElement standardNode = childOf(request, 0).toElement();
        if (node == QLatin1String("result"))
            resultNode.setAttribute(attribute, QStringLiteral("other"));
        else if (node == QLatin1String("standard"))
            standardNode.setAttribute(attribute, QStringLiteral("other"));
        QCOMPARE(list.checkassfromlist(resultNode, standardNode), withStandard);
        QCOMPARE(list.points.at(0)->value, QString(withStandard ? "黑体 " : "1"));
        list.points.at(0)->value = QStringLiteral("1");
        QCOMPARE(list.checkassfromlist(resultNode), resultOnly);
        QCOMPARE(list.points.at(0)->value, QString(resultOnly ? "黑体 " : "1"));
    }

    void testAttributesIntoDocument()
    {
        QDomDocument result;
        QVERIFY(result.setContent(fixture("result.xml")));
        Tasses list;
        const QString filled = list.attrTodaxml(fixture("rud5.xml"), result);
        QCOMPARE(valuesOf(filled), (QStringList{"黑体 ", "18", "", "", ""}));
        // Everything else of the document stays.
        QDomDocument expected;
        expected.setContent(fixture("rud5.xml"));
        QDomDocument written;
        written.setContent(filled);
        QCOMPARE(written.elementsByTagName("item").count(), 5);
        QCOMPARE(written.toString(1).count("<extend>"), expected.toString(1).count("<extend>"));
        // An item without a "value" element is left as it is.
        const QString bare = "<rud><a/><b/><c/><d/><items><item><itemID>I2</itemID><sectionID>S1</sectionID></item>"
                             "<item><itemID>I2</itemID><value>old</value></item></items></rud>";
        QCOMPARE(valuesOf(list.attrTodaxml(bare, result)), QStringList{""});
        QVERIFY(!list.attrTodaxml(bare, result).contains("18"));
        QCOMPARE(valuesOf(list.clearxmlStardxml(fixture("rud7.xml"))), (QStringList{"1", "16", "x", "12", "v5"}));
    }

    void testValuesIntoDocument()
    {
        Tasses list;
        list.xmltolist("<rud><a/><b/><c/><d/><items><item><value>A</value></item><item><value>B</value></item>"
                       "</items></rud>");
        // More items than points: the rest stay; an empty element gets a text.
        const QString target = "<rud><a/><b/><c/><d/><items><item><value/></item><item><value>b</value><value/></item>"
                               "<item><value>kept</value></item></items></rud>";
        QCOMPARE(valuesOf(list.asseslisttoxmlstr(target)), (QStringList{"A", "B", "B", "kept"}));
        QCOMPARE(list.asseslisttoxmlstr("<rud><a/><b/><c/><items/></rud>"), QString());
    }

    void testValuesAreTheSame_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("same");
        QTest::newRow("neither parses") << "<" << "<" << true;
        QTest::newRow("an item without value compares nothing")
            << "<rud><a/><b/><c/><d/><items><item><id>1</id></item></items></rud>" << "<a><kp value='9'/></a>" << true;
        QTest::newRow("library form: the fifth child is compared")
            << "rud7.xml" << "<a><kp value='1'/><kp value='16'/><kp value='x'/><kp value='12'/><kp value='v5'/></a>"
            << false;
        QTest::newRow("every value")
            << "rud5.xml" << "<a><kp value='1'/><kp value='16'/><kp value='x'/><kp value='12'/><kp value='v5'/></a>" << true;
        QTest::newRow("one differs")
            << "rud5.xml" << "<a><kp value='1'/><kp value='16'/><kp value='x '/><kp value='12'/><kp value='v5'/></a>" << false;
        QTest::newRow("fewer result children") << "rud5.xml" << "<a><kp value='1'/><kp value='16'/></a>" << false;
        QTest::newRow("more result children")
            << "rud5.xml" << "<a><kp value='1'/><kp value='16'/><kp value='x'/><kp value='12'/><kp value='v5'/><kp/></a>" << false;
    }

    void testValuesAreTheSame()
    {
        QFETCH(QString, xml);
        QFETCH(QString, result);
        QFETCH(bool, same);
        Tasses list;
        QCOMPARE(list.checkvalueissame(source(xml), result), same);
    }

    void testTableColumns_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("parameters");
        QTest::newRow("standard mode") << "Standard" << QStringList{"(E1)(S1)(黑体)", "", "(E3)(S3)(P)", "(E4)", ""};
        QTest::newRow("library mode") << "lib" << QStringList{"S1", "", "S3", "", ""};
    }

    void testTableColumns()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, parameters);
        Tasses list;
        list.xmltolist(fixture("rud5.xml"));
        list.mode = mode;
        QTableWidget table(3, 7);
        table.setItem(0, 1, new QTableWidgetItem("stale"));
        QVERIFY(list.listtotable(&table));
        QCOMPARE(table.rowCount(), 5);
        QCOMPARE(table.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(column(table, 1), (QStringList{"标题字体", "标题字号", "段落", "行距", "标题字号 (again)"}));
        QCOMPARE(column(table, 2), parameters);
        QCOMPARE(column(table, 3), (QStringList{"1", "16", "x", "12", "v5"}));
        QCOMPARE(column(table, 4), (QStringList{"包含;黑体", "", "", "等于;12", ""}));
        QCOMPARE(column(table, 5), (QStringList{"3", "2", "1", "1", "5"}));
        QCOMPARE(column(table, 6), (QStringList{"AAMword", "AAMword", "AAMword", "AAMword", "AAMword"}));
        QVERIFY(boxAt(table, 0) && !boxAt(table, 0)->isChecked());
    }

    // The teacher's delete and undo buttons: the list's counter numbers the
    // batches; undo restores the newest batch first.
    void testDeletionBatches()
    {
        Tasses list;
        list.xmltolist(fixture("rud5.xml"));
        QTableWidget table(0, 7);
        table.resize(800, 400);
        auto rebuild = [&] { list.listtotable(&table); };
        auto remove = [&] {
            if (!list.delassfromlist(list.deletionMark + 1))
                return false;
            ++list.deletionMark;
            rebuild();
            return true;
        };
        auto undo = [&] {
            list.recoveryassfromlist(list.deletionMark);
            rebuild();
            --list.deletionMark;
        };
        rebuild();
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QVERIFY(!remove()); // nothing ticked
        QCOMPARE(list.deletionMark, 0);

        clickBox(table, 0);
        QVERIFY(list.points.at(0)->picked);
        clickBox(table, 0);
        QVERIFY(!list.points.at(0)->picked); // twice: unticked again
        clickBox(table, 0);
        QVERIFY(remove());
        QCOMPARE(column(table, 3), (QStringList{"16", "x", "12", "v5"}));

        clickBox(table, 1);
        clickBox(table, 2);
        QVERIFY(list.points.at(2)->picked && list.points.at(3)->picked);
        rebuild(); // a rebuilt table shows the boxes unticked, the points stay ticked
        QVERIFY(!boxAt(table, 1)->isChecked() && list.points.at(2)->picked);
        QVERIFY(remove());
        QCOMPARE(list.deletionMark, 2);
        QVERIFY(list.checkdelassid(1) && list.checkdelassid(2) && list.checkdelassid(0) && !list.checkdelassid(3));
        QCOMPARE(column(table, 3), (QStringList{"16", "v5"}));
        // Positions in the list are kept for the values written back.
        QCOMPARE(valuesOf(list.asseslisttoxmlstr(fixture("rud5.xml"))), (QStringList{"1", "16", "x", "12", "v5"}));

        undo();
        QCOMPARE(column(table, 3), (QStringList{"16", "x", "12", "v5"}));
        QVERIFY(!list.points.at(2)->picked);
        undo();
        QCOMPARE(list.deletionMark, 0);
        QCOMPARE(column(table, 3), (QStringList{"1", "16", "x", "12", "v5"}));
    }

    void testEmptyingDeletesThePoints()
    {
        Tasses list;
        list.xmltolist(fixture("rud5.xml"));
        QPointer<Tasses> first = list.points.at(0);
        list.points.clear();
        QVERIFY(first.isNull());
        QVERIFY(list.points.isEmpty());
    }
};

ZV_TEST(TestTasses)
#include "tst_tasses.moc"
