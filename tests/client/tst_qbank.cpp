// The client's record base class over a keyed local bank (statement texts,
// bound reads, result texts, transactions) and the drawing of question ids
// by criteria through the question and rule-item records.
#include "zvclienttestenv.h"
#include "zvqbankfixture.h"

#include "tzvquestioninfo.h"
#include "tzvrudmaterial.h"
#include "tzvrudruleitem.h"
#include "zvappclient.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

// A record with a column named with "FK_" inside and a mixed-case one.
class tzvTestRecord : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(QString name READ GETname WRITE SETname)
    Q_PROPERTY(int count READ GETcount WRITE SETcount)
    Q_PROPERTY(QString ownerFK_Id READ GETownerFK_Id WRITE SETownerFK_Id)
    Q_PROPERTY(QString updateTime READ GETupdateTime WRITE SETupdateTime)
public:
    explicit tzvTestRecord(QObject *parent = nullptr) : tzvmodelparent(parent) { tablename = "things"; }
    QString GETname() const { return name; }
    void SETname(const QString &v) { name = v; }
    int GETcount() const { return count; }
    void SETcount(int v) { count = v; }
    QString GETownerFK_Id() const { return owner; }
    void SETownerFK_Id(const QString &v) { owner = v; }
    QString GETupdateTime() const { return updateTime; }
    void SETupdateTime(const QString &v) { updateTime = v; }
    QString name;
    int count = 0;
    QString owner;
    QString updateTime;
};

} // namespace

class tst_Qbank : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString bank;

    void thingsTable(const QStringList &rows = {})
    {
        QStringList statements{"drop table if exists things",
                               "create table things(guid text primary key, name text, count integer, owner text)"};
        statements << rows;
        QVERIFY(ZvQbankFixture::run(bank, statements));
    }

private slots:
    void initTestCase()
    {
        bank = dir.path() + "/monitoring.db";
        QVERIFY(ZvQbankFixture::writeBank(bank));
        thingsTable({"insert into things values('g1','a','1','o')", "insert into things values('g2','c',NULL,'o')",
                     "insert into things values('g3','x''y',3,'p')"});
    }

    // ---- statement texts ----

    void insertAndUpdateTexts()
    {
        tzvRUDMaterial material;
        material.setguid("ab'c-d");
        material.doctype = "d'oc";
        material.size = 5;
        material.fk_Question_Id = "q1";
        material.updateTime = "2024";
        material.groupName = "not a column";
        QCOMPARE(material.GETguid(), QString("AB'C-D"));
        QCOMPARE(material.addsqlgroup(),
                 QString("insert into RUDMaterial(guid,doctype,size,fk_Question_Id,updateTime) values "
                         "('AB''C-D','d''oc',5,'q1','2024')"));
        QCOMPARE(material.updategroup(),
                 QString("update RUDMaterial set RUDMaterial_doctype='d''oc',RUDMaterial_size=5,"
                         "RUDMaterial_fk_Question_Id='q1',RUDMaterial_updateTime='2024'"));
        tzvTestRecord record;
        record.name = "n";
        QCOMPARE(record.updategroup(),
                 QString("update things set things_name='n',things_count=0,ownerFK_Id='',things_updateTime=''"));
        QCOMPARE(material.GetPagedata(), QString("ERRGetPagedata"));
        QCOMPARE(material.UpdateTodb(), QString("ERRUpdateTodb"));
    }

    void newRecordsStartEmpty()
    {
        tzvQuestionInfo question;
        QCOMPARE(question.property("difficultypoint").toFloat(), 0.0f);
        QCOMPARE(question.property("sensitometry").toLongLong(), 0LL);
        QCOMPARE(question.property("interactionType").toInt(), 0);
        question.SETerrornumber(7);
        question.SETcorrectnumber(9);
        QCOMPARE(question.GETerrornumber(), 7LL);
        QCOMPARE(question.GETcorrectnumber(), 9LL);
        QVERIFY(!question.addsqlgroup().contains("7"));
        QVERIFY(!question.addsqlgroup().contains("errornumber"));
        tzvRUDRuleItem rule;
        QCOMPARE(rule.GETSectionID() + rule.GETItemID() + rule.GETweight(), 0);
    }

    void propertyLoaders()
    {
        tzvTestRecord record;
        record.doc.setContent(QString("<r><NAME>x</NAME><count>4</count></r>"));
        QVERIFY(record.xmltoobj());
        QCOMPARE(record.name, QString("x"));
        QCOMPARE(record.count, 4);
        // Rows from the database come with lower-case keys: the mixed-case
        // property stays empty.
        record.objmap = QVariantMap{{"name", "m"}, {"count", "2"}, {"updatetime", "t"}};
        QVERIFY(record.maptoobj());
        QCOMPARE(record.name, QString("m"));
        QCOMPARE(record.count, 2);
        QCOMPARE(record.updateTime, QString());
    }

    // ---- reads ----

    void whereFormSelectsAndNumbersRows()
    {
        tzvTestRecord record;
        record.dbname = bank;
        record.selectfields = "name,count";
        QString where = "where owner='o' order by guid";
        record.Getobjectlist(where);
        QCOMPARE(where, QString("select name,count from things where owner='o' order by guid"));
        QCOMPARE(record.objlist.keys(), (QList<int>{1, 2}));
        QCOMPARE(record.objlist.value(1).value("name").toString(), QString("a"));
        QCOMPARE(record.objlist.value(2).value("count").toString(), QString());
        QVERIFY(record.selectfields.isEmpty());
        QString next = "where guid='g3'";
        record.Getobjectlist(next);
        QVERIFY(next.startsWith("select * from things"));
        QCOMPARE(record.objlist.value(1).value("guid").toString(), QString("g3"));
    }

    void boundValuesNeverBecomeSql_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("names");
        QTest::newRow("plain") << QVariant("o") << "a,c";
        QTest::newRow("quote in value") << QVariant("x'y") << "";
        QTest::newRow("always true") << QVariant("o' or '1'='1") << "";
        QTest::newRow("second statement") << QVariant("o'; drop table things; --") << "";
    }

    void boundValuesNeverBecomeSql()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, names);
        tzvTestRecord record;
        record.dbname = bank;
        QCOMPARE(record.Getobjliststr("select name from things where owner=? order by guid", 1, {value}), names);
        QString where = "where owner=? order by guid";
        record.Getobjectlist(where, {value});
        QCOMPARE(record.objlist.size(), names.isEmpty() ? 0 : 2);
        QCOMPARE(record.Getcount(QString()), 3.0f); // the table is whole
    }

    void resultTexts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        const QString two = "select name,count from things where guid in ('g1','g2') order by guid";
        QTest::newRow("mode 2, NULL as blank") << two << 2 << "a,1||c, ";
        QTest::newRow("mode 3") << two << 3 << "a,1|c, ";
        QTest::newRow("mode 98") << two << 98 << "a/1/c/ ";
        QTest::newRow("mode 99") << two << 99 << "a#1|c# ";
        QTest::newRow("mode 1 one column") << "select guid from things order by guid" << 1 << "g1,g2,g3";
        QTest::newRow("mode 0 as 1") << two << 0 << "a,1,c, ";
        QTest::newRow("mode 100 as 1") << two << 100 << "a,1,c, ";
        QTest::newRow("empty result") << "select guid from things where 1=0" << 2 << "";
        QTest::newRow("failing statement") << "select nothing from nowhere" << 1 << "";
    }

    void resultTexts()
    {
        QFETCH(QString, sql);
        QFETCH(int, mode);
        QFETCH(QString, text);
        tzvTestRecord record;
        record.dbname = bank;
        record.selectfields = "name";
        QCOMPARE(record.Getobjliststr(sql, mode), text);
        QCOMPARE(record.selectfields, QString("name")); // left for the next select
    }

    void missingBankGivesNothingAndMakesNoFile()
    {
        tzvTestRecord record;
        record.dbname = dir.path() + "/none/monitoring.db";
        QString where;
        record.Getobjectlist(where, {});
        QVERIFY(record.objlist.isEmpty());
        QCOMPARE(record.Getobjliststr("select 1", 1), QString());
        QVERIFY(!QFile::exists(record.dbname));
    }

    // ---- writes and transactions ----

    void transactionIsAllOrNothing()
    {
        thingsTable();
        tzvTestRecord record;
        record.dbname = bank;
        record.sqlmap = {{1, "insert into things values('t1','a',1,'o')"},
                         {2, "insert into things values('t1','dup',1,'o')"}};
        QVERIFY(!record.Sqltran(record.sqlmap));
        QVERIFY(record.sqlmap.isEmpty());
        QCOMPARE(record.statetext.contains(QString("提交事务失败")), true);
        QCOMPARE(record.Getcount(QString()), 0.0f);
        QVERIFY(record.Sqltran({{1, "insert into things values('t1','a',1,'o')"},
                                {2, "insert into things values('t2','b',2,'o')"}}));
        QCOMPARE(record.Getcount("where owner='o'"), 2.0f);
    }

    void insertmaplistCommitsInBatches()
    {
        thingsTable();
        tzvTestRecord record;
        record.dbname = bank;
        for (int i = 1; i <= 5; ++i)
            record.objlist.insert(i, QVariantMap{{"guid", QString("m%1").arg(i)}, {"name", "it's"}, {"count", i}});
        // The table has no updateTime column: the statements of the record
        // name it, so use a record without it.
        QVERIFY(ZvQbankFixture::run(bank, {"alter table things add column ownerFK_Id text",
                                           "alter table things add column updateTime text"}));
        QVERIFY(record.Insertmaplist(2));
        QCOMPARE(record.Getcount(QString()), 5.0f);
        // The guid property reads upper-cased.
        QCOMPARE(record.Getobjliststr("select name from things where guid='M5'", 1), QString("it's"));
        // A batch that fails stops the run: rows 1-2 stay, 3-4 and 5 do not.
        thingsTable();
        QVERIFY(ZvQbankFixture::run(bank, {"alter table things add column ownerFK_Id text",
                                           "alter table things add column updateTime text",
                                           "insert into things(guid) values('M4')"}));
        QVERIFY(!record.Insertmaplist(2));
        QCOMPARE(record.Getobjliststr("select guid from things order by guid", 1), QString("M1,M2,M4"));
        thingsTable({"insert into things values('g1','a','1','o')", "insert into things values('g2','c',NULL,'o')",
                     "insert into things values('g3','x''y',3,'p')"});
    }

    void writesAndDeletes()
    {
        tzvTestRecord record;
        record.dbname = bank;
        QString insert = "insert into things(guid,name) values('w1','w')";
        QVERIFY(record.addsql(insert));
        record.setguid("w1");
        QVERIFY(!record.deletesql(QString())); // things_guid is no column here
        QVERIFY(record.deletesql("guid='w1'"));
        QCOMPARE(record.Getcount("where guid='w1'"), 0.0f);
    }

    // A plain file of the client's folder gets the database key.
    void encryptdatabaseKeysAPlainFile()
    {
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        const QString path = appPath + "plain.db";
        QFile::remove(path);
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "create table t(v); insert into t values('x');", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        QVERIFY(ZvCommon::getByteArrayFromFile(path).startsWith("SQLite format 3"));
        tzvTestRecord record;
        record.dbname = "plain.db";
        QVERIFY(record.Encryptdatabase());
        QVERIFY(!ZvCommon::getByteArrayFromFile(path).startsWith("SQLite format 3"));
        QCOMPARE(record.Getobjliststr("select v from t", 1), QString("x"));
        QFile::remove(path);
    }

    // ---- drawing ----

    void drawing_data()
    {
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<QString>("result");
        const QString range = "\"begintime\":\"2024-05-01\",\"endtime\":\"2024-05-31\"";
        QTest::newRow("no criteria") << "{\"data\":[]}" << "{\"data\":{}}";
        QTest::newRow("not JSON") << "{data:" << "{\"data\":{}}";
        QTest::newRow("type 3 by difficulty, knowledge and day")
            << "{\"data\":[{\"interactiontype\":3,\"difficulty\":5,\"sensitometry\":1,\"knowledgeguid\":\"K1\"," + range
                   + "}]}"
            << "{\"data\":{\"3\":\"Q1,Q5\"}}";
        QTest::newRow("difficulty 3.0 keeps fewer")
            << "{\"data\":[{\"interactiontype\":3,\"difficulty\":6,\"knowledgeguid\":\"K2\"," + range + "}]}"
            << "{\"data\":{\"3\":\"Q3\"}}";
        QTest::newRow("sensitometry above all")
            << "{\"data\":[{\"interactiontype\":3,\"difficulty\":5,\"sensitometry\":11,\"knowledgeguid\":\"K1\"," + range
                   + "}]}"
            << "{\"data\":{\"3\":\"\"}}";
        QTest::newRow("type 28 without rules")
            << "{\"data\":[{\"interactiontype\":28,\"difficulty\":1,\"precision\":1,\"CommitList\":[{\"sectionid\":9,"
               "\"itemid\":9}]," + range + "}]}"
            << "{\"data\":{\"28\":\"N1\"}}";
        QTest::newRow("every pair")
            << "{\"data\":[{\"interactiontype\":7,\"difficulty\":1,\"precision\":1,\"knowledgeguid\":\"X\","
               "\"CommitList\":[{\"sectionid\":1,\"itemid\":2},{\"sectionid\":\"3\",\"itemid\":\"4\"}]," + range + "}]}"
            << "{\"data\":{\"7\":\"O1\"}}";
        QTest::newRow("any pair")
            << "{\"data\":[{\"interactiontype\":7,\"difficulty\":1,\"precision\":0,"
               "\"CommitList\":[{\"sectionid\":1,\"itemid\":2},{\"sectionid\":3,\"itemid\":4}]," + range + "}]}"
            << "{\"data\":{\"7\":\"I1,O1,O2\"}}";
        QTest::newRow("no pairs: every question with points")
            << "{\"data\":[{\"interactiontype\":7,\"difficulty\":1,\"precision\":1,\"CommitList\":[]," + range + "}]}"
            << "{\"data\":{\"7\":\"I1,O1,O2\"}}";
        QTest::newRow("later element of a type wins")
            << "{\"data\":[{\"interactiontype\":28,\"difficulty\":1," + range
                   + "},{\"interactiontype\":28,\"difficulty\":9," + range + "}]}"
            << "{\"data\":{\"28\":\"\"}}";
        QTest::newRow("two types")
            << "{\"data\":[{\"interactiontype\":28,\"difficulty\":1," + range
                   + "},{\"interactiontype\":7,\"difficulty\":6,\"CommitList\":[]," + range + "}]}"
            << "{\"data\":{\"28\":\"N1\",\"7\":\"I1,O2\"}}";
        QTest::newRow("quote in knowledge point")
            << "{\"data\":[{\"interactiontype\":3,\"knowledgeguid\":\"K1' or '1'='1\"," + range + "}]}"
            << "{\"data\":{\"3\":\"\"}}";
        QTest::newRow("quote in a date")
            << "{\"data\":[{\"interactiontype\":28,\"begintime\":\"2025' or '1'='1\",\"endtime\":\"2024-05-31\"}]}"
            << "{\"data\":{\"28\":\"\"}}";
        QTest::newRow("text in a pair")
            << "{\"data\":[{\"interactiontype\":7,\"precision\":0,\"CommitList\":[{\"sectionid\":\"1 or 1=1\","
               "\"itemid\":2}]," + range + "}]}"
            << "{\"data\":{\"7\":\"\"}}";
    }

    void drawing()
    {
        QFETCH(QString, criteria);
        QFETCH(QString, result);
        ZvAppClient client;
        client.questioninfo = new tzvQuestionInfo(&client);
        client.ruleitem = new tzvRUDRuleItem(&client);
        client.questioninfo->dbname = bank;
        client.ruleitem->dbname = bank;
        QCOMPARE(client.getqguid(criteria), result);
        QVERIFY(client.ruleitem->objlist.isEmpty());
    }

    void whereTextHoldsNoValue()
    {
        tzvQuestionInfo question;
        question.difficultypoint = 0.5f;
        question.sensitometry = 12;
        question.interactionType = 3;
        question.knowledgeguid = "K'";
        question.begintime = "2024-01-01";
        question.endtime = "2024-12-31";
        const QString sql = question.Getwheresql();
        QVERIFY(!sql.contains("K'"));
        QVERIFY(!sql.contains("2024"));
        QCOMPARE(sql.count('?'), 6);
        QCOMPARE(question.wherebinds,
                 (QVariantList{0.5, qint64(12), 3, "2024-01-01", "2024-12-31 23", "K'"}));
        question.interactionType = 4;
        QCOMPARE(question.Getwheresql().count('?'), 5);
    }

    void groupingDocument()
    {
        tzvRUDRuleItem rule;
        rule.objlist = {{1, {{"fk_question_id", ""}, {"guid", "x"}, {"sectionid", "0"}, {"itemid", "0"}}},
                        {2, {{"fk_question_id", "A"}, {"guid", "r1"}, {"sectionid", "1"}, {"itemid", "2"}}},
                        {3, {{"fk_question_id", "A"}, {"guid", "r2"}, {"sectionid", "3"}, {"itemid", "4"}}},
                        {4, {{"fk_question_id", "B"}, {"guid", "r3"}, {"sectionid", "1"}, {"itemid", "2"}}}};
        rule.xmltolist();
        QStringList shape;
        const QDomElement root = rule.doc.documentElement();
        QCOMPARE(root.tagName(), QString("root"));
        for (QDomElement node = root.firstChildElement(); !node.isNull(); node = node.nextSiblingElement()) {
            shape << node.tagName() + ":" + node.attribute("questionid");
            for (QDomElement item = node.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
                shape << item.tagName() + ":" + item.attribute("guid") + "," + item.attribute("sectionid") + ","
                             + item.attribute("itemid");
        }
        QCOMPARE(shape, (QStringList{"node:A", "item:r1,1,2", "item:r2,3,4", "node:B", "item:r3,1,2"}));
    }
};

ZV_TEST(tst_Qbank)
#include "tst_qbank.moc"
