// The assessment-point list: the operator words of the pseudo-evaluation,
// the element form read and written back, deletion marks, the attribute
// form, values written into a document, the value comparison, and the
// converter installed for the rule items.
#include "tasses.h"
#include "tzvrudruleitem.h"
#include "tzvsqlitectrol.h"
#include "zvcommon.h"
#include "zvproxydb.h"
#include "zvtest.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

QDomNode nodeOf(QDomDocument &doc, const QString &xml)
{
    doc.setContent(xml);
    return doc.documentElement();
}

// One element-form item with the given children.
QString item(const QString &children)
{
    return QStringLiteral("<item>") + children + QStringLiteral("</item>");
}

QString elementForm(const QString &items, const QString &extra = QString())
{
    return QStringLiteral("<rud><flag>F</flag><msg>M</msg><id>QID</id><module>Word</module>") + extra
           + QStringLiteral("<items>") + items + QStringLiteral("</items></rud>");
}

// The attributes of every child of the root, in order.
QList<QMap<QString, QString>> attributesOf(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    QList<QMap<QString, QString>> list;
    for (QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        QMap<QString, QString> map;
        const QDomNamedNodeMap attributes = node.attributes();
        for (int i = 0; i < attributes.count(); ++i)
            map.insert(attributes.item(i).nodeName(), attributes.item(i).nodeValue());
        list << map;
    }
    return list;
}

using Attributes = QMap<QString, QString>;

} // namespace

class TestAsses : public QObject
{
    Q_OBJECT

private slots:
    void testOperators_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("result");
        QTest::newRow("非空 with a value") << "非空" << "abc" << "1";
        QTest::newRow("非空 with undefined") << "非空" << "undefined" << "1";
        QTest::newRow("非空 with 自动 stays") << "非空" << "自动" << "自动";
        QTest::newRow("非空 with nothing stays") << "非空" << "" << "";
        QTest::newRow("no rule") << "" << "abc" << "abc";
        QTest::newRow("undefined stays") << "大于;1" << "undefined" << "undefined";
        QTest::newRow("empty value stays") << "不包含;x" << "" << "";
        QTest::newRow("大于 holds") << "大于;3" << "5" << "1";
        QTest::newRow("大于 equal") << "大于;5" << "5" << "0";
        QTest::newRow("大于 a reference that is no number is 0") << "大于;abc" << "0.5" << "1";
        QTest::newRow("大于 a value that is no number is 0") << "大于;-1" << "abc" << "1";
        QTest::newRow("小于 holds") << "小于;3.5" << "3.25" << "1";
        QTest::newRow("小于 equal") << "小于;2" << "2" << "0";
        QTest::newRow("不等于 differs") << "不等于;Arial" << "arial" << "1";
        QTest::newRow("不等于 same") << "不等于;Arial" << "Arial" << "0";
        QTest::newRow("等于 the whole reference") << "等于;12" << "12" << "1";
        QTest::newRow("等于 a part of the reference") << "等于;123" << "2" << "1";
        QTest::newRow("等于 not in it") << "等于;123" << "4" << "0";
        QTest::newRow("包含 holds") << "包含;宋体,黑体" << "黑体" << "1";
        QTest::newRow("包含 case counts") << "包含;ABC" << "b" << "0";
        QTest::newRow("不包含 holds") << "不包含;ABC" << "d" << "1";
        QTest::newRow("不包含 fails") << "不包含;ABC" << "B" << "0";
        QTest::newRow("枚举匹配 one part found") << "枚举匹配;红?绿?蓝" << "深绿色" << "1";
        QTest::newRow("枚举匹配 none found") << "枚举匹配;红?绿" << "黄" << "0";
        QTest::newRow("枚举匹配 ending in ? finds everything") << "枚举匹配;红?" << "黄" << "1";
        QTest::newRow("精准扫描 every part") << "精准扫描;a?b" << "xbxa" << "1";
        QTest::newRow("精准扫描 a part missing") << "精准扫描;a?b" << "xa" << "0";
        QTest::newRow("精准扫描 an empty part is found") << "精准扫描;a?" << "a" << "1";
        QTest::newRow("大于且小于 inside") << "大于且小于;1?3" << "2" << "1";
        QTest::newRow("大于且小于 at the lower bound") << "大于且小于;1?3" << "1" << "0";
        QTest::newRow("大于且小于 at the upper bound") << "大于且小于;1?3" << "3" << "0";
        QTest::newRow("大于且小于 one part") << "大于且小于;1" << "2" << "0";
        QTest::newRow("大于且小于 three parts") << "大于且小于;1?3?5" << "2" << "0";
        QTest::newRow("大于且小于 empty bounds are 0") << "大于且小于;?" << "2" << "0";
        QTest::newRow("word without ;") << "大于" << "5" << "5";
        QTest::newRow("two ;") << "大于;1;2" << "5" << "5";
        QTest::newRow("unknown word") << "约等于;5" << "5" << "5";
        QTest::newRow("word compared exactly") << " 大于;1" << "5" << "5";
    }

    void testOperators()
    {
        QFETCH(QString, rule);
        QFETCH(QString, value);
        QFETCH(QString, result);
        QDomDocument doc;
        QDomElement node = nodeOf(doc, QStringLiteral("<kp/>")).toElement();
        node.setAttribute(QStringLiteral("pseudoevaluation"), rule);
        node.setAttribute(QStringLiteral("value"), value);
        Tasses scratch;
        QCOMPARE(scratch.pseudoevaluationConvert(node), result);
        QCOMPARE(scratch.value, result);
        QCOMPARE(scratch.pseudoevaluation, rule);
        // One object serves any number of conversions.
        QCOMPARE(scratch.pseudoevaluationConvert(node), result);
    }

    void testConvertWithoutAttributes()
    {
        QDomDocument doc;
        Tasses scratch;
        QCOMPARE(scratch.pseudoevaluationConvert(nodeOf(doc, "<kp value='7'/>")), QStringLiteral("7"));
        QCOMPARE(scratch.pseudoevaluationConvert(nodeOf(doc, "<kp pseudoevaluation='非空'/>")), QString());
    }

    void testElementFormRoundTrip()
    {
        const QString items =
            item("<id>I1</id><sectionID>1</sectionID><sectionDescription>字体</sectionDescription><itemID>2</itemID>"
                 "<itemDescription>标题 &amp; 正文</itemDescription><parameter>黑体</parameter><value>1</value>"
                 "<weight>3</weight><intertype>t</intertype><extend>E-S</extend><errorMsg>x</errorMsg>"
                 "<fk__Question__Id>other</fk__Question__Id><video>v.mp4</video>")
            + item("<id>I2</id><extend>AA-AA</extend><weight>1</weight>");
        Tasses list;
        QVERIFY(list.xmltolist(elementForm(items)));
        QCOMPARE(list.asslist.size(), 2);
        QCOMPARE(list.flag, QStringLiteral("F"));
        QCOMPARE(list.questionid, QStringLiteral("QID"));
        QCOMPARE(list.asslist.at(0)->itemDescription, QStringLiteral("标题 & 正文"));
        QCOMPARE(list.asslist.at(0)->extend, QStringLiteral("E"));
        QCOMPARE(list.asslist.at(0)->serialid, QStringLiteral("S"));
        QCOMPARE(list.asslist.at(1)->extend, QString());

        const QString written = list.listtoxmlstr();
        Tasses again;
        QVERIFY(again.xmltolist(written));
        QCOMPARE(again.asslist.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const Tasses *a = list.asslist.at(i);
            const Tasses *b = again.asslist.at(i);
            QCOMPARE(b->id, a->id);
            QCOMPARE(b->sectionID, a->sectionID);
            QCOMPARE(b->sectionDescription, a->sectionDescription);
            QCOMPARE(b->itemID, a->itemID);
            QCOMPARE(b->itemDescription, a->itemDescription);
            QCOMPARE(b->parameter, a->parameter);
            QCOMPARE(b->value, a->value);
            QCOMPARE(b->weight, a->weight);
            QCOMPARE(b->intertype, a->intertype);
            QCOMPARE(b->extend, a->extend);
            QCOMPARE(b->serialid, a->serialid);
            QCOMPARE(b->video, a->video);
        }
        // Written again, the text is the same; errorMsg is not read back and
        // every item carries the list's id.
        QCOMPARE(again.listtoxmlstr(), written);
        QVERIFY(written.contains(QStringLiteral("<extend>AA-AA</extend>")));
        QVERIFY(written.contains(QStringLiteral("<errorMsg></errorMsg>")));
        QCOMPARE(written.count(QStringLiteral("<fk__Question__Id>QID</fk__Question__Id>")), 2);
    }

    void testNewListWritesEmptyElements()
    {
        Tasses list;
        QCOMPARE(list.listtoxmlstr(), QStringLiteral("<rud>\n <flag></flag>\n <msg></msg>\n <id></id>\n <module></module>\n"
                                                     " <items/>\n</rud>\n"));
    }

    void testExtendParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("extend");
        QTest::addColumn<QString>("serialid");
        QTest::newRow("two parts") << "E-S" << "E" << "S";
        QTest::newRow("no -") << "E" << "E" << "";
        QTest::newRow("three parts") << "E-S-X" << "E" << "S";
        QTest::newRow("AA halves") << "AA-S" << "" << "S";
        QTest::newRow("AA compared with case") << "aa-AA" << "aa" << "";
    }

    void testExtendParts()
    {
        QFETCH(QString, text);
        QFETCH(QString, extend);
        QFETCH(QString, serialid);
        Tasses list;
        list.xmltolist(elementForm(item("<extend>" + text + "</extend>")));
        QCOMPARE(list.asslist.at(0)->extend, extend);
        QCOMPARE(list.asslist.at(0)->serialid, serialid);
    }

    void testRootShapes()
    {
        Tasses list;
        QVERIFY(list.xmltolist(elementForm(item("<id>A</id>"))));
        // Four children: nothing changes.
        QVERIFY(list.xmltolist(QStringLiteral("<rud><flag>X</flag><msg/><id/><items/></rud>")));
        QCOMPARE(list.flag, QStringLiteral("F"));
        QCOMPARE(list.asslist.size(), 1);
        // Six children read like five: the items at the fifth.
        QVERIFY(list.xmltolist(elementForm(item("<id>B</id>")) .replace("</items>", "</items><more/>")));
        QCOMPARE(list.asslist.at(0)->id, QStringLiteral("B"));
        QCOMPARE(list.formkind, QString());
        // Seven children are the lib form, whatever their names.
        QVERIFY(list.xmltolist(QStringLiteral("<rud><a>1</a><b>2</b><c>3</c><d>4</d><e>L1</e><f>L2</f>"
                                              "<g><item><id>C</id></item><!-- c --></g></rud>")));
        QCOMPARE(list.formkind, QStringLiteral("lib"));
        QCOMPARE(list.libvalue1, QStringLiteral("L1"));
        QCOMPARE(list.libvalue2, QStringLiteral("L2"));
        QCOMPARE(list.asslist.size(), 2); // the comment is an empty point
        QCOMPARE(list.asslist.at(1)->id, QString());
        // A second child that is no element keeps msg; other non-elements empty their field.
        QVERIFY(list.xmltolist(QStringLiteral("<rud><!--f--><!--m--><id>Q</id><module>W</module><items/></rud>")));
        QCOMPARE(list.flag, QString());
        QCOMPARE(list.msg, QStringLiteral("2"));
        QCOMPARE(list.formkind, QStringLiteral("lib")); // never reset
    }

    void testDeletionMarks()
    {
        Tasses list;
        list.xmltolist(elementForm(item("<id>A</id>") + item("<id>B</id>") + item("<id>C</id>")));
        QVERIFY(!list.delassfromlist(3));
        QVERIFY(list.recoveryassfromlist(3));
        list.asslist.at(1)->asscheck = true;
        list.asslist.at(2)->asscheck = true;
        QVERIFY(list.delassfromlist(3));
        QVERIFY(list.checkdelassid(3));
        QVERIFY(!list.asslist.at(1)->asscheck);
        const QString written = list.listtoxmlstr();
        QVERIFY(written.contains(QStringLiteral("<id>A</id>")));
        QVERIFY(!written.contains(QStringLiteral("<id>B</id>")));
        QVERIFY(list.checkdelassid(0)); // A is present with mark 0
        QVERIFY(list.recoveryassfromlist(3));
        QVERIFY(!list.checkdelassid(3));
        QVERIFY(list.listtoxmlstr().contains(QStringLiteral("<id>C</id>")));
    }

    void testCheckRestoresADeletedPoint()
    {
        QDomDocument doc;
        Tasses list;
        list.addasstolist(nodeOf(doc, "<kp objectid='1' id='2' para='P' extend='E' serialid='S' value='v' weight='1'/>"),
                          QDomNode());
        list.asslist.at(0)->asscheck = true;
        list.delassfromlist(5);
        QVERIFY(!list.checkassfromlist(nodeOf(doc, "<kp objectid='1' id='2' para='P' extend='E'/>")));
        QVERIFY(list.checkassfromlist(nodeOf(doc, "<kp objectid='1' id='2' para='P' extend='E' serialid='S' "
                                                  "value='new' weight='4'/>")));
        QCOMPARE(list.asslist.at(0)->delassid, 0);
        QCOMPARE(list.asslist.at(0)->value, QStringLiteral("new"));
        QCOMPARE(list.asslist.at(0)->weight, QStringLiteral("4"));
    }

    void testAddFromAttributeForm()
    {
        QDomDocument doc;
        QDomDocument standard;
        Tasses list;
        QVERIFY(list.addasstolist(nodeOf(doc, "<kp objectid='1' objectname='字体' id='2' name='标题' para='黑体' "
                                              "value='5' weight='2' errorstr='e' extend='E' serialid='S' intertype='t'/>"),
                                  nodeOf(standard, "<kp pseudoevaluation='大于;3' video='v.mp4'/>")));
        const Tasses *point = list.asslist.at(0);
        QCOMPARE(point->value, QStringLiteral("1"));
        QCOMPARE(point->pseudoevaluation, QStringLiteral("大于;3"));
        QCOMPARE(point->video, QStringLiteral("v.mp4"));
        QCOMPARE(point->itemDescription, QStringLiteral("标题"));
        QCOMPARE(point->errorMsg, QStringLiteral("e"));
        QCOMPARE(point->id, QString());
    }

    void testElementToAttribute_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QList<Attributes>>("points");
        const Attributes fixed;
        QTest::newRow("empty text") << QString() << QList<Attributes>();
        QTest::newRow("four children") << "<rud><a/><b/><c/><items/></rud>" << QList<Attributes>();
        QTest::newRow("no items") << elementForm(QString()) << QList<Attributes>();
        QTest::newRow("every field")
            << elementForm(item("<guid>G</guid><id>I</id><sectionID>1</sectionID><sectionDescription>字体</sectionDescription>"
                                "<itemID>2</itemID><itemDescription>标题</itemDescription><parameter>黑体</parameter>"
                                "<value>v</value><intertype>t</intertype><pseudoevaluation>非空</pseudoevaluation>"
                                "<weight>3</weight><extend>E-S</extend><video>x</video>"))
            << QList<Attributes>{{{"guid", "G"}, {"objectid", "1"}, {"objectname", "字体"}, {"id", "2"}, {"name", "标题"},
                                  {"para", "黑体"}, {"intertype", "t"}, {"pseudoevaluation", "非空"}, {"weight", "3"},
                                  {"extend", "E"}, {"serialid", "S"}}};
        QTest::newRow("an item without known children keeps its place")
            << elementForm(item("<value>1</value>") + item("<weight></weight>"))
            << QList<Attributes>{{}, {{"weight", ""}}};
        QTest::newRow("extend halves") << elementForm(item("<extend>AA-S</extend>") + item("<extend>-S</extend>")
                                                      + item("<extend>E</extend>") + item("<extend>a-b-c</extend>")
                                                      + item("<extend>aa-x</extend>"))
                                       << QList<Attributes>{{{"extend", ""}, {"serialid", "S"}},
                                                            {{"extend", ""}, {"serialid", "S"}},
                                                            {{"extend", ""}, {"serialid", ""}},
                                                            {{"extend", ""}, {"serialid", ""}},
                                                            {{"extend", "aa"}, {"serialid", "x"}}};
        QTest::newRow("lib form: the fifth child is read") << elementForm(item("<id>A</id>"), "<lib1>L</lib1><lib2/>")
                                                           << QList<Attributes>{{}};
    }

    void testElementToAttribute()
    {
        QFETCH(QString, xml);
        QFETCH(QList<Attributes>, points);
        Tasses list;
        const QString text = list.elementtoattr(xml);
        if (xml.isEmpty() || xml.startsWith(QLatin1String("<rud><a/>"))) {
            QCOMPARE(text, QString());
            return;
        }
        QDomDocument doc;
        QVERIFY(doc.setContent(text));
        const QDomElement root = doc.documentElement();
        QCOMPARE(root.tagName(), QStringLiteral("assess"));
        QCOMPARE(root.attribute("modelid"), QStringLiteral("1"));
        QCOMPARE(root.attribute("movelname"), QStringLiteral("word"));
        QCOMPARE(root.attribute("qnoguid"), QStringLiteral("guid"));
        QCOMPARE(root.attribute("qpath"), QStringLiteral("xxxxxx"));
        QCOMPARE(attributesOf(text), points);
    }

    void testWrittenListGivesAttributes()
    {
        Tasses list;
        list.xmltolist(elementForm(item("<id>I</id><sectionID>1</sectionID><itemID>2</itemID><weight>3</weight>")));
        const QList<Attributes> points = attributesOf(list.elementtoattr(list.listtoxmlstr()));
        QCOMPARE(points.size(), 1);
        QCOMPARE(points.at(0).keys(), (QStringList{"extend", "id", "intertype", "name", "objectid", "objectname", "para",
                                                   "serialid", "weight"}));
        QCOMPARE(points.at(0).value("id"), QStringLiteral("2"));
    }

    void testValuesWrittenIntoADocument()
    {
        Tasses list;
        list.xmltolist(elementForm(item("<id>A</id>") + item("<id>B</id>") + item("<id>C</id>")));
        list.asslist.at(0)->value = QStringLiteral("1");
        list.asslist.at(1)->value = QStringLiteral("0");
        list.asslist.at(2)->value = QStringLiteral("9");
        const QString target = elementForm(item("<value>old</value>") + item("<value/><x/><value>b</value>")
                                           + item("<id>no value</id>") + item("<value>surplus</value>"));
        const QString written = list.asseslisttoxmlstr(target);
        QDomDocument doc;
        QVERIFY(doc.setContent(written));
        const QDomNodeList values = doc.elementsByTagName(QStringLiteral("value"));
        QCOMPARE(values.count(), 4);
        QCOMPARE(values.at(0).toElement().text(), QStringLiteral("1"));
        QCOMPARE(values.at(1).toElement().text(), QStringLiteral("0"));
        QCOMPARE(values.at(2).toElement().text(), QStringLiteral("0"));
        QCOMPARE(values.at(3).toElement().text(), QStringLiteral("surplus")); // no point of its own
        QCOMPARE(list.asseslisttoxmlstr(QString()), QString());
    }

    void testValuesOfTheLibForm()
    {
        Tasses list;
        list.xmltolist(elementForm(item("<id>A</id>"), "<l1>a</l1><l2>b</l2>"));
        QCOMPARE(list.formkind, QStringLiteral("lib"));
        list.asslist.at(0)->value = QStringLiteral("1");
        QVERIFY(list.asseslisttoxmlstr(elementForm(item("<value>x</value>"), "<l1/><l2/>"))
                    .contains(QStringLiteral("<value>1</value>")));
        // A five-child document while the list is the lib form comes back unchanged.
        QVERIFY(list.asseslisttoxmlstr(elementForm(item("<value>x</value>"))).contains(QStringLiteral("<value>x</value>")));
    }

    void testCheckValueIsSame_data()
    {
        QTest::addColumn<QString>("elements");
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("same");
        QTest::newRow("agree") << elementForm(item("<value>1</value>") + item("<value></value>"))
                               << "<a><kp value='1'/><kp/></a>" << true;
        QTest::newRow("differ") << elementForm(item("<value>1</value>")) << "<a><kp value='0'/></a>" << false;
        QTest::newRow("counts differ") << elementForm(item("<value>1</value>")) << "<a><kp value='1'/><kp/></a>" << false;
        QTest::newRow("neither parses") << "<" << "<" << true;
        QTest::newRow("lib form compares the fifth child")
            << elementForm(item("<value>1</value>"), "<l1>x</l1><l2/>") << "<a><kp value='1'/></a>" << true;
    }

    void testCheckValueIsSame()
    {
        QFETCH(QString, elements);
        QFETCH(QString, attributes);
        QFETCH(bool, same);
        Tasses list;
        QCOMPARE(list.checkvalueissame(elements, attributes), same);
    }

    void testListToTableLeavesTheTable()
    {
        Tasses list;
        QVERIFY(!list.listtotable(nullptr));
    }

    // The installed converter decides what the evaluation stores as argv.
    void testRuleItemsStoreConvertedValues()
    {
        QTemporaryDir dir;
        const QString savedDir = appdir;
        const QByteArray savedEnv = qgetenv("ZV_APPDIR");
        appdir = dir.path() + QLatin1Char('/');
        qputenv("ZV_APPDIR", dir.path().toLocal8Bit());
        QVERIFY(ZvProxyDb::create(appdir + QStringLiteral("answers.db")));
        TzvSqlitectrol sqlite(TzvSqlitectrol::Form::Server, nullptr);
        sqlite.databasename = QStringLiteral("answers.db");
        QVERIFY(sqlite.execsql(QStringLiteral("insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,"
                                              "Zizezizidi_RUDRuleItem_argv) values ('R1','old'),('R2','old'),('R3','old')")));
        zvInstallRuleValueConvert();
        tzvRUDRuleItem rules;
        rules.databasename = QStringLiteral("answers.db");
        const bool stored = rules.Updateargv(QStringLiteral(
            "<assess><kp guid='R1' value='7' pseudoevaluation='大于;5'/><kp guid='R2' value='' pseudoevaluation='非空'/>"
            "<kp guid='R3' value='abc'/></assess>"));
        const QString argv = sqlite.readquery(QStringLiteral("select Zizezizidi_RUDRuleItem_argv from Zizezizidi_RUDRuleItem "
                                                             "order by Zizezizidi_RUDRuleItem_guid"),
                                              QStringLiteral(","), QStringLiteral("|"));
        tzvRUDRuleItem::setValueConvert(nullptr);
        appdir = savedDir;
        if (savedEnv.isNull())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
        QVERIFY(stored);
        QCOMPARE(argv, QStringLiteral("1|old|abc")); // an empty result leaves the rule
    }
};

ZV_TEST(TestAsses)
#include "tst_tasses.moc"
