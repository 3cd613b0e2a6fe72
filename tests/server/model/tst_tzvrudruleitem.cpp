#include "tzvexamroomstudent.h"
#include "tzvrudruleitem.h"
#include "zvmodelfixture.h"
#include "zvtablepool.h"

#include <QDomElement>

namespace {

const char kDb[] = "zvproxydata/db/STU5.db";
const char kRulesOfQA[] = "select * from Zizezizidi_RUDRuleItem where FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid='QA'";
const char kArgv[] = "select Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_argv from Zizezizidi_RUDRuleItem "
                     "order by Zizezizidi_RUDRuleItem_guid";
const char kUntouched[] = "R1,|R2,|R3,old|R4,";

QByteArray clientDocument()
{
    QFile file(ZvTest::dataPath(QStringLiteral("model/rud_client.xml")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The client's document with its empty values filled in, in item order.
QString filledDocument(const QStringList &values)
{
    QString text = QString::fromUtf8(clientDocument());
    const QString empty = QStringLiteral("<value></value>");
    for (const QString &value : values) {
        QString escaped = value.toHtmlEscaped();
        text.replace(text.indexOf(empty), empty.size(),
                     QStringLiteral("<value>") + escaped + QStringLiteral("</value>"));
    }
    return text;
}

// A received update.ashx request carrying the document, in a pooled array
// that is longer than the request (filled with '0').
QByteArray requestOf(const QString &xml, bool withMarker = true)
{
    const QByteArray body = QByteArray("questionguid=QA&") + (withMarker ? "tzvaamrulexml=" : "rules=")
                            + xml.toUtf8().toBase64();
    return "POST /student/update.ashx?htmlid=101 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Scoring rules: the client rule document, stored client values, the
// scoring document and stored scoring results.
class TstTzvRUDRuleItem : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->load(QStringLiteral("rules.sql")));
        QVERIFY(fixture->makeDb(QString::fromLatin1(kDb)));
        QVERIFY(fixture->load(QStringLiteral("rules.sql"), QString::fromLatin1(kDb)));
        student.dbpath = QString::fromLatin1(kDb);
    }

    void cleanup() { tzvRUDRuleItem::setValueConvert(nullptr); }

    void clientDocumentMatchesByteForByte()
    {
        const QByteArray expected = clientDocument();
        QVERIFY(!expected.isEmpty());
        tzvRUDRuleItem rules;
        rules.Getobjectlist(QString::fromUtf8(kRulesOfQA));
        QCOMPARE(rules.resultlist.size(), 3);
        const QString encoded = rules.maptoxml();
        QCOMPARE(QByteArray::fromBase64(encoded.toLatin1()), expected);
        QCOMPARE(encoded, QString::fromLatin1(expected.toBase64()));
    }

    void clientDocumentWithoutRules()
    {
        tzvRUDRuleItem rules;
        rules.Getobjectlist(QStringLiteral("select * from Zizezizidi_RUDRuleItem where "
                                           "FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid='NONE'"));
        QCOMPARE(QByteArray::fromBase64(rules.maptoxml().toLatin1()),
                 QByteArray("<rud>\n <flag>0</flag>\n <msg>0</msg>\n <id>0</id>\n <module>0</module>\n"
                            " <items/>\n</rud>\n"));
    }

    void postedValuesAreStored_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("stored");
        QTest::newRow("all, special 1") << QStringList{"宋体", "1", "x'y"} << "R1,宋体|R2,1|R3,x'y|R4,";
        QTest::newRow("special 0 kept out") << QStringList{"a", "0", "b"} << "R1,a|R2,|R3,b|R4,";
        QTest::newRow("special empty kept out") << QStringList{"a", "", ""} << "R1,a|R2,|R3,|R4,";
        QTest::newRow("markup in a value") << QStringList{"<b>&", "1", "'"} << "R1,<b>&|R2,1|R3,'|R4,";
    }

    void postedValuesAreStored()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, stored);
        QCOMPARE(post(requestOf(filledDocument(values))), QStringLiteral("+OK"));
        QCOMPARE(argv(), stored);
    }

    void postedDocumentsWithoutItemsAreRefused_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<bool>("withMarker");
        const QString head = QStringLiteral("<rud><flag>0</flag><msg>0</msg><id>0</id><module>0</module>");
        const QString item = QStringLiteral("<item><id>R1</id><value>z</value></item>");
        QTest::newRow("empty items") << head + "<items/></rud>" << true;
        QTest::newRow("four children") << head + "</rud>" << true;
        QTest::newRow("fifth child another empty element")
            << head + "<other/><items>" + item + "</items></rud>" << true;
        QTest::newRow("not XML") << "<rud><items>" + item << true;
        QTest::newRow("no marker in the request") << filledDocument({"a", "1", "b"}) << false;
    }

    void postedDocumentsWithoutItemsAreRefused()
    {
        QFETCH(QString, xml);
        QFETCH(bool, withMarker);
        QCOMPARE(post(requestOf(xml, withMarker)), QStringLiteral("ERR内容解析出错。"));
        QCOMPARE(argv(), QString::fromUtf8(kUntouched));
    }

    void postedDocumentsThatChangeNoRule_data()
    {
        QTest::addColumn<QString>("items");
        QTest::newRow("no value children") << "<item><id>R1</id><sectionID>1</sectionID></item>";
        QTest::newRow("value before id") << "<item><value>z</value><id>R1</id></item>";
        QTest::newRow("special rule with 0")
            << "<item><id>R2</id><sectionID>9999</sectionID><itemID>5</itemID><value>0</value></item>";
        QTest::newRow("unknown rule") << "<item><id>R9</id><value>z</value></item>";
        QTest::newRow("quotes in the id") << "<item><id>R1' or '1'='1</id><value>z</value></item>";
    }

    void postedDocumentsThatChangeNoRule()
    {
        QFETCH(QString, items);
        const QString xml = QStringLiteral("<rud><flag>0</flag><msg>0</msg><id>0</id><module>0</module><items>")
                            + items + QStringLiteral("</items></rud>");
        QCOMPARE(post(requestOf(xml)), QStringLiteral("+OK"));
        QCOMPARE(argv(), QString::fromUtf8(kUntouched));
    }

    // postlen ends the document; the pooled array's tail is never read.
    void requestLength_data()
    {
        QTest::addColumn<QString>("postlen");
        QTest::addColumn<QString>("reply");
        QTest::newRow("exact") << "" << "+OK";
        QTest::newRow("fraction dropped") << ".75" << "+OK";
        QTest::newRow("cut short") << "-40" << "ERR内容解析出错。";
        QTest::newRow("not a number") << "x" << "ERR内容解析出错。";
        QTest::newRow("negative") << "neg" << "ERR内容解析出错。";
    }

    void requestLength()
    {
        QFETCH(QString, postlen);
        QFETCH(QString, reply);
        QByteArray request = requestOf(filledDocument({"a", "1", "b"}));
        QString length = QString::number(request.size());
        if (postlen.startsWith(QLatin1Char('.')))
            length += postlen;
        else if (postlen.startsWith(QLatin1Char('-')))
            length = QString::number(request.size() + postlen.toInt());
        else if (postlen == QLatin1String("neg"))
            length = QStringLiteral("-5");
        else if (!postlen.isEmpty())
            length = postlen;
        request.append(QByteArray(4096, '0'));
        QCOMPARE(post(request, length), reply);
        QCOMPARE(argv(), reply == QLatin1String("+OK") ? QStringLiteral("R1,a|R2,1|R3,b|R4,")
                                                       : QString::fromUtf8(kUntouched));
    }

    void missingAnswerDatabaseFails()
    {
        student.dbpath = QStringLiteral("zvproxydata/db/NOBODY.db");
        QCOMPARE(post(requestOf(filledDocument({"a", "1", "b"}))), QStringLiteral("ERR数据库更新错误"));
        QVERIFY(!QFile::exists(fixture->path(student.dbpath)));
    }

    void scoringResultIsStored()
    {
        QVERIFY(storeResult(QStringLiteral("<root><item guid=\"R1\" value=\"v1\" pseudoevaluation=\"\"/>"
                                           "<item guid=\"R3\" value=\"o'k\"/><item value=\"nobody\"/>"
                                           "<item guid=\"R2\" value=\"\"/></root>")));
        QCOMPARE(argv(), QStringLiteral("R1,v1|R2,|R3,o'k|R4,"));
    }

    void scoringResultGoesThroughTheInstalledConversion()
    {
        tzvRUDRuleItem::setValueConvert([](const QDomNode &node) {
            const QDomElement element = node.toElement();
            if (element.attribute(QStringLiteral("pseudoevaluation")) == QStringLiteral("非空"))
                return element.attribute(QStringLiteral("value")).isEmpty() ? QString() : QStringLiteral("1");
            return element.attribute(QStringLiteral("value"));
        });
        QVERIFY(storeResult(QStringLiteral("<root><item guid=\"R1\" value=\"v1\"/>"
                                           "<item guid=\"R3\" value=\"thin\" pseudoevaluation=\"非空\"/>"
                                           "<item guid=\"R4\" value=\"\" pseudoevaluation=\"非空\"/></root>")));
        QCOMPARE(argv(), QStringLiteral("R1,v1|R2,|R3,1|R4,"));
    }

    void unusableScoringResultStoresNothing_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("db");
        QTest::newRow("does not parse") << "<root><item guid=\"R1\" value=\"v\">" << kDb;
        QTest::newRow("missing database") << "<root><item guid=\"R1\" value=\"v\"/></root>"
                                          << "zvproxydata/db/NOBODY.db";
    }

    void unusableScoringResultStoresNothing()
    {
        QFETCH(QString, xml);
        QFETCH(QString, db);
        QVERIFY(!storeResult(xml, db));
        QCOMPARE(argv(), QString::fromUtf8(kUntouched));
    }

    void scoringDocumentLeavesOutTheSpecialRule()
    {
        tzvRUDRuleItem rules;
        rules.Getobjectlist(QString::fromUtf8(kRulesOfQA));
        rules.doc.setContent(QStringLiteral("<root/>"));
        rules.rootnode = rules.doc.documentElement();
        for (auto it = rules.resultlist.cbegin(); it != rules.resultlist.cend(); ++it) {
            rules.currentmap = it.value();
            rules.Ruleitemxml();
        }
        const QDomNodeList items = rules.doc.documentElement().childNodes();
        QCOMPARE(items.size(), 2);
        const QDomElement first = items.at(0).toElement();
        QCOMPARE(first.tagName(), QStringLiteral("item"));
        const QList<QPair<QString, QString>> expected = {
            {"guid", "R1"}, {"objectid", "1"},   {"objectname", ""}, {"id", "2"},
            {"name", ""},   {"extend", ""},      {"serialid", "3"},  {"para", "宋体"},
            {"value", ""},  {"intertype", "5"},  {"weight", "1"},    {"pseudoevaluation", "等于;宋体"}};
        QCOMPARE(first.attributes().size(), expected.size());
        for (const auto &attribute : expected)
            QCOMPARE(first.attribute(attribute.first, QStringLiteral("absent")), attribute.second);
        QCOMPARE(items.at(1).toElement().attribute(QStringLiteral("guid")), QStringLiteral("R3"));
        QCOMPARE(items.at(1).toElement().attribute(QStringLiteral("para")), QStringLiteral("a<b&c"));
    }

    void scoringDocumentSplitsExtend_data()
    {
        QTest::addColumn<QString>("extend");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("serial");
        QTest::newRow("AA and serial") << "AA-12" << "" << "12";
        QTest::newRow("word and AA") << "bold-AA" << "bold" << "";
        QTest::newRow("word and serial") << "bold-7" << "bold" << "7";
        QTest::newRow("three parts") << "a-b-c" << "" << "";
        QTest::newRow("no dash") << "bold" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("dash only") << "-" << "" << "";
    }

    void scoringDocumentSplitsExtend()
    {
        QFETCH(QString, extend);
        QFETCH(QString, first);
        QFETCH(QString, serial);
        tzvRUDRuleItem rule;
        rule.doc.setContent(QStringLiteral("<root/>"));
        rule.rootnode = rule.doc.documentElement();
        rule.currentmap = {{"guid", "r7"}, {"rudSectionID", "3"}, {"rudItemID", "4"}, {"extend", extend}};
        rule.Ruleitemxml();
        const QDomElement item = rule.doc.documentElement().firstChildElement(QStringLiteral("item"));
        QCOMPARE(item.attribute(QStringLiteral("guid")), QStringLiteral("R7"));
        QCOMPARE(item.attribute(QStringLiteral("extend"), QStringLiteral("absent")), first);
        QCOMPARE(item.attribute(QStringLiteral("serialid"), QStringLiteral("absent")), serial);
    }

    void poolKindGivesRuleRecords()
    {
        tzvmodelparent *record = ZvTablePool::GetObj(QStringLiteral("101"));
        QVERIFY(qobject_cast<tzvRUDRuleItem *>(record));
        ZvTablePool::InsertObj(QStringLiteral("101"), record);
    }

private:
    QString post(QByteArray request, QString postlen = QString())
    {
        if (postlen.isNull())
            postlen = QString::number(request.size());
        tzvRUDRuleItem rules;
        rules.student = &student;
        rules.requestdata = &request;
        QMap<QString, QString> params{{"postlen", postlen}, {"questionguid", "QA"}};
        return rules.UpdateTodb(params);
    }

    bool storeResult(const QString &xml, const QString &db = QString::fromLatin1(kDb))
    {
        tzvRUDRuleItem rules;
        rules.databasename = db;
        return rules.Updateargv(xml);
    }

    QString argv() { return fixture->query(QString::fromLatin1(kArgv), QString::fromLatin1(kDb)); }

    QScopedPointer<ZvModelFixture> fixture;
    tzvexamroomstudent student;
};

ZV_TEST(TstTzvRUDRuleItem)
#include "tst_tzvrudruleitem.moc"
