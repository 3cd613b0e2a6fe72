#include "tzvmodelparent.h"
#include "zvcommon.h"
#include "zvsqljournal.h"
#include "zvsqltext.h"
#include "zvtest.h"
#include "zvtestfiles.h"

#include "../../tools/central/zvcentralprocess.h"

#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

namespace {

// A record of Examination_Student with one property of each kind the
// builders treat differently.
class TstStudentRecord : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int age MEMBER age)
    Q_PROPERTY(float score MEMBER score)
    Q_PROPERTY(QString FK_Examination_School_Student_Guid MEMBER schoolGuid)
    Q_PROPERTY(QVariant note MEMBER note)

public:
    TstStudentRecord() { tablename = QStringLiteral("Examination_Student"); }

    QString name;
    int age = 0;
    float score = 0;
    QString schoolGuid;
    QVariant note;
};

class TstPaperRecord : public tzvmodelparent
{
    Q_OBJECT
    Q_PROPERTY(double total MEMBER total)

public:
    TstPaperRecord() { tablename = QStringLiteral("T"); }
    double total = 0;
};

// Sets appdir to a temp folder for one test and restores the process values.
class AppDirScope
{
public:
    explicit AppDirScope(const QString &dir)
        : savedDir(appdir)
        , savedFlag(backdataflag)
        , savedBack(isbackserver)
        , savedEnv(qgetenv("ZV_APPDIR"))
    {
        appdir = dir + QLatin1Char('/');
        // The keyed-SQLite class finds its files through the program folder.
        qputenv("ZV_APPDIR", dir.toLocal8Bit());
    }
    ~AppDirScope()
    {
        if (savedEnv.isEmpty())
            qunsetenv("ZV_APPDIR");
        else
            qputenv("ZV_APPDIR", savedEnv);
        appdir = savedDir;
        backdataflag = savedFlag;
        isbackserver = savedBack;
    }

private:
    QString savedDir;
    int savedFlag;
    bool savedBack;
    QByteArray savedEnv;
};

QStringList journalFiles(const QString &root)
{
    return QDir(root + QStringLiteral("/back")).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
}

using ZvTest::readFile;

using ZvTest::writeFile;

// Names in the journal's table of writes whose files wait or were just published.
QStringList pendingNames()
{
    tzvmodelparent reader;
    const QString names = reader.Getobjliststr(QStringLiteral("select name from zvjournalpending order by 1"), 1);
    return names.isEmpty() ? QStringList() : names.split(QLatin1Char(','));
}

// Everything in back/ that is not a journal file (files written aside).
QStringList filesAside(const QString &root)
{
    QStringList all = QDir(root + QStringLiteral("/back")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : journalFiles(root))
        all.removeOne(name);
    return all;
}

const char kStudentTable[] =
    "create table Examination_Student(Examination_Student_guid text primary key,"
    "Examination_Student_dbstate int,Examination_Student_name text,Examination_Student_age int,"
    "Examination_Student_score real,FK_Examination_School_Student_Guid text,"
    "Examination_Student_note text)";

// A keyed database file with the student table, under dir (appdir).
bool createKeyedDatabase(const QString &dir, const QString &name)
{
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly)) // an empty file is a new database
        return false;
    file.close();
    TstStudentRecord record;
    record.databasename = name;
    return record.updatesql(QByteArray(kStudentTable));
}

TstStudentRecord *filledRecord(const QString &guid, const QString &name, int age)
{
    auto *record = new TstStudentRecord;
    record->setguid(guid);
    record->name = name;
    record->age = age;
    record->score = 2.5f;
    record->schoolGuid = QStringLiteral("S1");
    record->note = QStringLiteral("n");
    return record;
}

} // namespace

class TstTzvModelParent : public QObject
{
    Q_OBJECT

private slots:
    // properties and statements
    void guidIsReadUpperCase();
    void insertStatementNamesEveryColumn();
    void updateStatementLeavesGuidOut();
    void numbersAreWrittenFromTheirType_data();
    void numbersAreWrittenFromTheirType();
    void doublesKeepTheirDigits();
    void nonFiniteNumbersAreStoredAsNull_data();
    void nonFiniteNumbersAreStoredAsNull();
    void textValuesCannotLeaveTheirLiteral_data();
    void textValuesCannotLeaveTheirLiteral();
    void sqlQuoteDoublesEveryQuote_data();
    void sqlQuoteDoublesEveryQuote();

    // XML, maps, texts
    void xmltoobjTakesFirstMatchWithoutCase();
    void xmltoobjKeepsNumberOnEmptyOrText_data();
    void xmltoobjKeepsNumberOnEmptyOrText();
    void appendstrtoxmlEscapesAndUpperCasesGuid();
    void xmlRoundTripKeepsValues();
    void maptoobjSetsStaleNumbersToZero_data();
    void maptoobjSetsStaleNumbersToZero();
    void maptoobjMissingKeysAndDates();
    void maptoobjMatchesKeysWithoutCase_data();
    void maptoobjMatchesKeysWithoutCase();
    void walksIndexTheResultList();
    void getguidsstrQuotesValues_data();
    void getguidsstrQuotesValues();
    void findValueMissingKeyGivesEmpty();
    void base64RoundTrip_data();
    void base64RoundTrip();
    void createguidHasNoBraces();
    void pooledRecordForgetsLastUser();
    void maplisttosqlBuildsInsertPerRow();

    // journal
    void journalWritesOnlyForMainDatabase_data();
    void journalWritesOnlyForMainDatabase();
    void journalFileHoldsStatementAndSemicolon();
    void journalSwitchSkipsOneWrite();
    void journalNamesSortInWriteOrder();
    void journalFailureIsTracedNotSilent();
    void journalKeepsOnlyDoneStatementsOfAFailedText();
    void journalFileThatCannotBeWrittenFollowsLater();
    void journalSettlesWhatADeadProcessLeft();
    void journalAgreesWithDatabaseAfterKills();

    // keyed SQLite file
    void recordRoundTripsThroughKeyedFile();
    void quoteAndCommentAreStoredUnchanged();
    void listTextForms_data();
    void listTextForms();
    void failedReadsGiveEmptyResults();
    void writesToProxyDbAreJournalled();
    void sqltranRunsKeysUpToFirstGap();
    void commitimmediateIsAllOrNothingAndJournalled();
    void insertmaplistCommitsInBatches();
    void insertmaplistStopsAtFailedBatch();
    void blobKeepsBytesAfterZero();
    void encryptdatabaseKeysPlainFile();
    void pooledRecordReadsProxyDbAfterReset();

    // QtSql connection (the private MariaDB of the test services)
    void qtsqlVariantsRoundTrip_data();
    void qtsqlVariantsRoundTrip();

    // central-service call
    void httpPostSendsUtf8AndReadsPayload();
    void httpGetSendsQuery();
    void httpErrorReplyKeepsItsPrefix();
    void httpFailuresGiveEmpty_data();
    void httpFailuresGiveEmpty();
    void httpTimeoutAbortsStalledCall();
    void httpTextEndsAtZeroByte();
    void httpCallFromJobThreadNeedsNoGuiThread();

private:
    bool startCentral();
    ZvCentralProcess central;
};

// ---- properties and statements -------------------------------------------------

void TstTzvModelParent::guidIsReadUpperCase()
{
    TstStudentRecord record;
    record.setguid(QStringLiteral("ab-12"));
    QCOMPARE(record.guid, QStringLiteral("ab-12"));
    QCOMPARE(record.GETguid(), QStringLiteral("AB-12"));
    QCOMPARE(record.property("guid").toString(), QStringLiteral("AB-12"));
    QVERIFY(record.addsqlgroup().contains(QStringLiteral("('AB-12',")));
}

void TstTzvModelParent::insertStatementNamesEveryColumn()
{
    TstStudentRecord record;
    record.setguid(QStringLiteral("ab"));
    record.name = QStringLiteral("it's");
    record.age = 15;
    record.score = 2.5f;
    record.schoolGuid = QStringLiteral("S1");
    record.note = QStringLiteral("n");
    QCOMPARE(record.addsqlgroup(),
             QStringLiteral("insert into Examination_Student(Examination_Student_guid,Examination_Student_dbstate,"
                            "Examination_Student_name,Examination_Student_age,Examination_Student_score,"
                            "FK_Examination_School_Student_Guid,Examination_Student_note) "
                            "values ('AB',0,'it''s',15,2.5,'S1','n')"));
}

void TstTzvModelParent::updateStatementLeavesGuidOut()
{
    TstStudentRecord record;
    record.setguid(QStringLiteral("ab"));
    record.SETdbstate(3);
    record.name = QStringLiteral("O'Brien");
    record.age = -1;
    record.note = QStringLiteral("x");
    QCOMPARE(record.updategroup(),
             QStringLiteral("update Examination_Student set Examination_Student_dbstate=3,"
                            "Examination_Student_name='O''Brien',Examination_Student_age=-1,"
                            "Examination_Student_score=0,FK_Examination_School_Student_Guid='',"
                            "Examination_Student_note='x'"));
}

void TstTzvModelParent::numbersAreWrittenFromTheirType_data()
{
    QTest::addColumn<float>("score");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 2.5f << "2.5";
    QTest::newRow("whole") << 100.0f << "100";
    QTest::newRow("third") << float(1.0 / 3.0) << "0.333333";
    QTest::newRow("negative") << -0.25f << "-0.25";
}

void TstTzvModelParent::numbersAreWrittenFromTheirType()
{
    QFETCH(float, score);
    QFETCH(QString, text);
    TstStudentRecord record;
    record.score = score;
    QVERIFY2(record.updategroup().contains(QStringLiteral("Examination_Student_score=") + text + ','),
             qPrintable(record.updategroup()));
    QVERIFY(record.addsqlgroup().contains(QLatin1Char(',') + text + QLatin1Char(',')));
}

void TstTzvModelParent::doublesKeepTheirDigits()
{
    TstPaperRecord record;
    record.total = 1234567.25;
    QCOMPARE(record.updategroup(), QStringLiteral("update T set T_dbstate=0,T_total=1234567.25"));
    record.total = 1.0 / 3.0;
    QCOMPARE(record.updategroup(), QStringLiteral("update T set T_dbstate=0,T_total=0.3333333333333333"));
}

void TstTzvModelParent::nonFiniteNumbersAreStoredAsNull_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("nan") << qQNaN();
    QTest::newRow("infinity") << qInf();
    QTest::newRow("minus infinity") << -qInf();
}

void TstTzvModelParent::nonFiniteNumbersAreStoredAsNull()
{
    QFETCH(double, value);
    TstPaperRecord paper;
    paper.setguid(QStringLiteral("p1"));
    paper.total = value;
    QCOMPARE(paper.updategroup(), QStringLiteral("update T set T_dbstate=0,T_total=NULL"));
    QCOMPARE(paper.addsqlgroup(), QStringLiteral("insert into T(T_guid,T_dbstate,T_total) values ('P1',0,NULL)"));
    TstStudentRecord student;
    student.score = float(value);
    QVERIFY(student.updategroup().contains(QStringLiteral("Examination_Student_score=NULL,")));

    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    QVERIFY(paper.updatesql(QByteArray("create table T(T_guid text, T_dbstate int, T_total real)")));
    QString sql;
    QVERIFY(paper.addsql(sql));
    QCOMPARE(paper.Getcount(QStringLiteral("select count(1) from T where T_total is null")), 1.0f);
}

void TstTzvModelParent::textValuesCannotLeaveTheirLiteral_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("literal");
    QTest::newRow("quote") << "O'Brien" << "'O''Brien'";
    QTest::newRow("comment") << "a'--" << "'a''--'";
    QTest::newRow("statement") << "x'); drop table T; --" << "'x''); drop table T; --'";
    QTest::newRow("only quotes") << "''" << "''''''";
}

void TstTzvModelParent::textValuesCannotLeaveTheirLiteral()
{
    QFETCH(QString, value);
    QFETCH(QString, literal);
    TstStudentRecord record;
    record.name = value;
    record.note = value; // a QVariant property is quoted the same way
    QVERIFY(record.addsqlgroup().endsWith(QLatin1Char(',') + literal + ",0,0,''," + literal + ')'));
    QVERIFY(record.updategroup().contains(QStringLiteral("Examination_Student_name=") + literal + ','));
    QVERIFY(record.updategroup().endsWith(QStringLiteral("Examination_Student_note=") + literal));
}

void TstTzvModelParent::sqlQuoteDoublesEveryQuote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("plain") << "abc" << "'abc'";
    QTest::newRow("inner") << "it's" << "'it''s'";
    QTest::newRow("ends") << "'x'" << "'''x'''";
    QTest::newRow("chinese") << "考'试" << "'考''试'";
}

void TstTzvModelParent::sqlQuoteDoublesEveryQuote()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(zvSqlQuote(text), literal);
}

// ---- XML, maps, texts -----------------------------------------------------------

void TstTzvModelParent::xmltoobjTakesFirstMatchWithoutCase()
{
    TstStudentRecord record;
    record.SETdbstate(9);
    record.schoolGuid = QStringLiteral("old");
    record.doc.setContent(QStringLiteral("<root><GUID>ab</GUID><Name>first</Name><name>second</name>"
                                         "<AGE>12</AGE><score>2.5</score></root>"));
    QVERIFY(record.xmltoobj());
    QCOMPARE(record.guid, QStringLiteral("ab"));
    QCOMPARE(record.name, QStringLiteral("first"));
    QCOMPARE(record.age, 12);
    QCOMPARE(record.score, 2.5f);
    QCOMPARE(record.GETdbstate(), 0);        // no element: 0
    QCOMPARE(record.schoolGuid, QString()); // no element: empty
    QCOMPARE(record.rootnode.nodeName(), QStringLiteral("root"));
}

void TstTzvModelParent::xmltoobjKeepsNumberOnEmptyOrText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("age");
    QTest::newRow("empty") << "" << 42;
    QTest::newRow("text") << "x" << 42;
    QTest::newRow("number") << "7" << 7;
}

void TstTzvModelParent::xmltoobjKeepsNumberOnEmptyOrText()
{
    QFETCH(QString, text);
    QFETCH(int, age);
    TstStudentRecord record;
    record.age = 42;
    record.doc.setContent(QStringLiteral("<doc><age>") + text + QStringLiteral("</age></doc>"));
    QVERIFY(record.xmltoobj());
    QCOMPARE(record.age, age);
}

void TstTzvModelParent::appendstrtoxmlEscapesAndUpperCasesGuid()
{
    TstStudentRecord record;
    record.setguid(QStringLiteral("ab"));
    record.name = QStringLiteral("a<b");
    QDomNode root;
    QVERIFY(record.appendstrtoxml(root));
    QCOMPARE(root.nodeName(), QStringLiteral("doc"));
    const QString text = record.doc.toString(-1);
    QVERIFY2(text.startsWith(QStringLiteral("<doc><guid>AB</guid><dbstate>0</dbstate><name>a&lt;b</name>"
                                            "<age>0</age><score>0</score>")),
             qPrintable(text));
}

void TstTzvModelParent::xmlRoundTripKeepsValues()
{
    TstStudentRecord source;
    source.setguid(QStringLiteral("c0ffee"));
    source.SETdbstate(4);
    source.name = QStringLiteral("王小明 & 'x'");
    source.age = 17;
    source.score = 95.5f;
    source.schoolGuid = QStringLiteral("S9");
    source.note = QStringLiteral("n");
    QDomNode root;
    QVERIFY(source.appendstrtoxml(root));

    TstStudentRecord target;
    target.doc.setContent(source.doc.toString());
    QVERIFY(target.xmltoobj());
    QCOMPARE(target.GETguid(), QStringLiteral("C0FFEE"));
    QCOMPARE(target.GETdbstate(), 4);
    QCOMPARE(target.name, source.name);
    QCOMPARE(target.age, 17);
    QCOMPARE(target.score, 95.5f);
    QCOMPARE(target.schoolGuid, QStringLiteral("S9"));
    QCOMPARE(target.note.toString(), QStringLiteral("n"));
}

void TstTzvModelParent::maptoobjSetsStaleNumbersToZero_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("age");
    QTest::addColumn<float>("score");
    QTest::newRow("null") << QVariant(QString()) << 0 << 0.0f;
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << 0 << 0.0f;
    QTest::newRow("text") << QVariant(QStringLiteral("abc")) << 0 << 0.0f;
    QTest::newRow("invalid") << QVariant() << 0 << 0.0f;
    QTest::newRow("number text") << QVariant(QStringLiteral("17")) << 17 << 17.0f;
    QTest::newRow("typed") << QVariant(12) << 12 << 12.0f;
}

void TstTzvModelParent::maptoobjSetsStaleNumbersToZero()
{
    QFETCH(QVariant, value);
    QFETCH(int, age);
    QFETCH(float, score);
    TstStudentRecord record;
    record.age = 42; // the last user's values
    record.score = 9.5f;
    record.currentmap = {{QStringLiteral("age"), value}, {QStringLiteral("score"), value}};
    QVERIFY(record.maptoobj());
    QCOMPARE(record.age, age);
    QCOMPARE(record.score, score);
}

void TstTzvModelParent::maptoobjMissingKeysAndDates()
{
    TstStudentRecord record;
    record.name = QStringLiteral("old");
    record.SETdbstate(5);
    record.currentmap = {{QStringLiteral("guid"), QStringLiteral("ab")},
                         {QStringLiteral("FK_Examination_School_Student_Guid"), QStringLiteral("S1")},
                         {QStringLiteral("note"), QDateTime(QDate(2017, 3, 2), QTime(9, 5, 7))}};
    QVERIFY(record.maptoobj());
    QCOMPARE(record.guid, QStringLiteral("ab"));
    QCOMPARE(record.name, QString());
    QCOMPARE(record.GETdbstate(), 0);
    QCOMPARE(record.schoolGuid, QStringLiteral("S1"));
    QCOMPARE(record.note.toString(), QStringLiteral("2017-03-02 09:05:07"));
}

void TstTzvModelParent::maptoobjMatchesKeysWithoutCase_data()
{
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("age");
    QTest::addColumn<QVariant>("note");
    QTest::newRow("other case") << QVariantMap{{"NAME", "x"}, {"Age", "7"}, {"NOTE", "n"}} << "x" << 7
                                << QVariant(QStringLiteral("n"));
    QTest::newRow("exact key first") << QVariantMap{{"NAME", "upper"}, {"name", "exact"}} << "exact" << 0
                                     << QVariant(QString());
    // A QVariant property without its column gets the empty text, not "0".
    QTest::newRow("absent") << QVariantMap{{"guid", "g"}} << "" << 0 << QVariant(QString());
}

void TstTzvModelParent::maptoobjMatchesKeysWithoutCase()
{
    QFETCH(QVariantMap, row);
    QFETCH(QString, name);
    QFETCH(int, age);
    QFETCH(QVariant, note);
    TstStudentRecord record;
    record.name = QStringLiteral("old");
    record.age = 42;
    record.note = QStringLiteral("old");
    record.currentmap = row;
    QVERIFY(record.maptoobj());
    QCOMPARE(record.name, name);
    QCOMPARE(record.age, age);
    QCOMPARE(record.note, note);
}

void TstTzvModelParent::walksIndexTheResultList()
{
    TstStudentRecord record;
    auto row = [](const QString &guid, const QVariant &code, const QString &state) {
        QVariantMap map{{QStringLiteral("guid"), guid}, {QStringLiteral("dbstate"), state}};
        if (code.isValid())
            map.insert(QStringLiteral("code"), code);
        return map;
    };
    record.resultlist = {{1, row("g1", "7", "0")},
                         {2, row("g2", "", "1")},
                         {3, row("g3", "7", "0")},
                         {4, row("g4", QVariant(), "x")}};

    QMap<QString, QVariantMap> byCode;
    QVERIFY(record.Getkeymap(QStringLiteral("code"), byCode));
    QCOMPARE(byCode.keys(), QStringList({"", "7"}));
    QCOMPARE(byCode.value("7").value("guid").toString(), QStringLiteral("g3"));
    QCOMPARE(byCode.value("").value("guid").toString(), QStringLiteral("g2"));
    QCOMPARE(record.currentmap.value("guid").toString(), QStringLiteral("g4")); // the last row

    QVERIFY(record.Initguidmap());
    QCOMPARE(record.keymap.size(), 4);
    QVERIFY(record.Initkeymap(QStringLiteral("code")));
    QCOMPARE(record.keymap.size(), 2);

    QVERIFY(record.Getguidvaluemap(QStringLiteral("code")));
    QCOMPARE(record.groupmap.value("7").keys(), QStringList({"g1", "g3"}));
    QCOMPARE(record.groupmap.value("").keys(), QStringList({"g2"}));

    QVERIFY(record.Getlistmap(QStringLiteral("dbstate")));
    QCOMPARE(record.listmap.keys(), QList<int>({0, 1})); // "x" counts as 0
    QCOMPARE(record.listmap.value(0).value(1).value("guid").toString(), QStringLiteral("g1"));
    QCOMPARE(record.listmap.value(0).value(2).value("guid").toString(), QStringLiteral("g3"));
    QCOMPARE(record.listmap.value(0).value(3).value("guid").toString(), QStringLiteral("g4"));
    QCOMPARE(record.listmap.value(1).keys(), QList<int>({1}));

    record.resultlist.clear();
    record.currentmap = {{QStringLiteral("guid"), QStringLiteral("kept")}};
    QVERIFY(record.Getguidmap(byCode));
    QVERIFY(byCode.isEmpty());
    QCOMPARE(record.currentmap.value("guid").toString(), QStringLiteral("kept"));
}

void TstTzvModelParent::getguidsstrQuotesValues_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("list");
    QTest::newRow("empty inside") << QStringList{"a", "", "b"} << "'a','b'";
    QTest::newRow("empty last stays") << QStringList{"a", ""} << "'a',''";
    QTest::newRow("empties first") << QStringList{"", "", "a"} << "'a'";
    QTest::newRow("no rows") << QStringList{} << "";
    QTest::newRow("quote in value") << QStringList{"a'", "b"} << "'a''','b'";
    QTest::newRow("quote then empty") << QStringList{"x'", "", "y"} << "'x''','y'";
}

void TstTzvModelParent::getguidsstrQuotesValues()
{
    QFETCH(QStringList, values);
    QFETCH(QString, list);
    TstStudentRecord record;
    int key = 0;
    for (const QString &value : values)
        record.resultlist.insert(++key, {{QStringLiteral("guid"), value}});
    record.resultlist.insert(++key, {{QStringLiteral("other"), QStringLiteral("z")}}); // passed over
    QString column;
    QVERIFY(record.Getguidsstr(column));
    QCOMPARE(column, QStringLiteral("guid"));
    QCOMPARE(record.guidsstr, list);
}

void TstTzvModelParent::findValueMissingKeyGivesEmpty()
{
    TstStudentRecord record;
    QMap<QString, QString> params{{QStringLiteral("htmlid"), QStringLiteral("3")}};
    QString text = QStringLiteral("stale");
    QVERIFY(!record.FindValuFromVarintMap(QStringLiteral("page"), text, params));
    QCOMPARE(text, QString());
    QVERIFY(record.FindValuFromVarintMap(QStringLiteral("htmlid"), text, params));
    QCOMPARE(text, QStringLiteral("3"));

    QVariantMap row{{QStringLiteral("age"), 5}};
    QVariant value = 1;
    QVERIFY(!record.FindValuFromVarintMap(QStringLiteral("Age"), value, row));
    QCOMPARE(value, QVariant(QString()));
    QVERIFY(record.FindValuFromVarintMap(QStringLiteral("age"), value, row));
    QCOMPARE(value.toInt(), 5);
}

void TstTzvModelParent::base64RoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("back");
    QTest::newRow("ascii") << "hello" << "hello";
    QTest::newRow("chinese") << "考试 ok" << "考试 ok";
    QTest::newRow("zero byte") << QString("ab") + QChar(0) + "cd" << "ab";
}

void TstTzvModelParent::base64RoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, back);
    TstStudentRecord record;
    QString value = text;
    record.Strtobase64(value);
    QCOMPARE(value, QString::fromLatin1(text.toUtf8().toBase64()));
    value.insert(4, QStringLiteral("\r\n")); // line breaks are passed over
    record.GetdataFrombase64(value);
    QCOMPARE(value, back);
}

void TstTzvModelParent::createguidHasNoBraces()
{
    TstStudentRecord record;
    const QString guid = record.Createguid();
    QCOMPARE(guid.size(), 36);
    QVERIFY(!guid.contains('{') && !guid.contains('}'));
    QCOMPARE(guid, guid.toLower());
    QVERIFY(record.Createguid() != guid);
}

void TstTzvModelParent::pooledRecordForgetsLastUser()
{
    TstStudentRecord record;
    QByteArray request("GET / HTTP/1.1\r\n\r\n");
    record.requestdata = &request;
    record.mainwindow = reinterpret_cast<MainWindow *>(&record);
    record.student = reinterpret_cast<tzvexamroomstudent *>(&record);
    record.databasename = QStringLiteral("zvproxydata/db/ABC.db");
    record.pagekind = QStringLiteral("2");
    record.currentmap = {{QStringLiteral("guid"), QStringLiteral("x")}};
    record.resultlist = {{1, record.currentmap}};
    record.Initguidmap();
    record.Getguidvaluemap(QStringLiteral("guid"));
    record.Getlistmap(QStringLiteral("guid"));
    record.sqlmap = {{1, QStringLiteral("delete from T")}};
    record.journalon = false;

    record.resetforpool();
    QVERIFY(!record.requestdata && !record.mainwindow && !record.student);
    QVERIFY(record.databasename.isEmpty());
    QVERIFY(record.pagekind.isEmpty());
    QVERIFY(record.currentmap.isEmpty() && record.resultlist.isEmpty());
    QVERIFY(record.keymap.isEmpty() && record.groupmap.isEmpty() && record.listmap.isEmpty());
    QVERIFY(record.sqlmap.isEmpty());
    QVERIFY(record.journalon);
}

void TstTzvModelParent::maplisttosqlBuildsInsertPerRow()
{
    TstStudentRecord record;
    record.resultlist = {{1, {{QStringLiteral("guid"), QStringLiteral("a")}, {QStringLiteral("name"), QStringLiteral("x'y")}}},
                         {2, {{QStringLiteral("guid"), QStringLiteral("b")}}}};
    QVERIFY(record.Maplisttosql());
    QCOMPARE(record.sqlmap.keys(), QList<int>({1, 2}));
    QVERIFY(record.sqlmap.value(1).contains(QStringLiteral("('A',0,'x''y',")));
    QVERIFY(record.sqlmap.value(2).contains(QStringLiteral("('B',0,'',")));
}

// ---- journal ------------------------------------------------------------------------

void TstTzvModelParent::journalWritesOnlyForMainDatabase_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("standby");
    QTest::addColumn<int>("files");
    QTest::newRow("unnamed") << "" << 1 << false << 1;
    QTest::newRow("proxy.db") << "proxy.db" << 1 << false << 1;
    QTest::newRow("answer database") << "zvproxydata/db/AB.db" << 1 << false << 0;
    QTest::newRow("other case") << "Proxy.db" << 1 << false << 0;
    QTest::newRow("backdata off") << "" << 0 << false << 0;
    QTest::newRow("standby server") << "proxy.db" << 1 << true << 0;
}

void TstTzvModelParent::journalWritesOnlyForMainDatabase()
{
    QFETCH(QString, database);
    QFETCH(int, flag);
    QFETCH(bool, standby);
    QFETCH(int, files);
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    backdataflag = flag;
    isbackserver = standby;
    TstStudentRecord record;
    record.databasename = database;
    QCOMPARE(record.WriteBackdatatoMessage(QStringLiteral("delete from T")), QStringLiteral("OK"));
    QCOMPARE(journalFiles(dir.path()).size(), files);
}

void TstTzvModelParent::journalFileHoldsStatementAndSemicolon()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    backdataflag = 1;
    TstStudentRecord record;
    const QString sql = QStringLiteral("update T set T_name='王''s' where T_guid='X'");
    QCOMPARE(record.WriteBackdatatoMessage(sql), QStringLiteral("OK"));
    const QStringList files = journalFiles(dir.path());
    QCOMPARE(files.size(), 1);
    QCOMPARE(readFile(dir.path() + "/back/" + files.first()), (sql + ';').toUtf8());
    // Time first, then the order within the second, then a braced UUID.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{14}\\d{3}\\d{6}\\{[0-9a-f-]{36}\\}\\.db$"))
                 .match(files.first()).hasMatch(),
             qPrintable(files.first()));
    const QDateTime written = QDateTime::fromString(files.first().left(14), QStringLiteral("yyyyMMddhhmmss"));
    QVERIFY(qAbs(written.secsTo(QDateTime::currentDateTime())) < 60);
}

void TstTzvModelParent::journalSwitchSkipsOneWrite()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    backdataflag = 1;
    TstStudentRecord record;
    record.journalon = false;
    record.WriteBackdatatoMessage(QStringLiteral("delete from A"));
    QVERIFY(record.journalon);
    QCOMPARE(journalFiles(dir.path()).size(), 0);
    record.WriteBackdatatoMessage(QStringLiteral("delete from B"));
    QCOMPARE(journalFiles(dir.path()).size(), 1);
}

void TstTzvModelParent::journalNamesSortInWriteOrder()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    backdataflag = 1;
    TstStudentRecord record;
    for (int i = 1; i <= 100; ++i)
        record.WriteBackdatatoMessage(QStringLiteral("delete from T where n=%1").arg(i));
    const QStringList files = journalFiles(dir.path());
    QCOMPARE(files.size(), 100);
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(readFile(dir.path() + "/back/" + files.at(i)),
                 QStringLiteral("delete from T where n=%1;").arg(i + 1).toUtf8());

    // Within one second, and even on one clock reading, names keep increasing.
    const QDateTime now = QDateTime::currentDateTime();
    QString previous = ZvSqlJournal::nextFileName(now);
    for (int i = 0; i < 100; ++i) {
        const QString next = ZvSqlJournal::nextFileName(now);
        QVERIFY2(previous < next, qPrintable(previous + " " + next));
        previous = next;
    }
}

void TstTzvModelParent::journalFailureIsTracedNotSilent()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    backdataflag = 1;
    QVERIFY(QDir(dir.path()).mkdir("log"));
    QFile blocker(dir.path() + "/back"); // a file where the folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TstStudentRecord record;
    QVERIFY(record.WriteBackdatatoMessage(QStringLiteral("delete from T")).startsWith(QStringLiteral("ERR")));
    QVERIFY(record.journalon);
    const QStringList traces = QDir(dir.path() + "/log").entryList(QDir::Files);
    QCOMPARE(traces.size(), 1);
    QVERIFY(readFile(dir.path() + "/log/" + traces.first()).contains("ZvSqlJournal"));
}

void TstTzvModelParent::journalKeepsOnlyDoneStatementsOfAFailedText()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    backdataflag = 1;
    TstStudentRecord record;
    const QString done = QStringLiteral("insert into Examination_Student(Examination_Student_guid) values ('A')");
    QString sql = done + QStringLiteral("; insert into NoSuchTable values (1);"
                                        "insert into Examination_Student(Examination_Student_guid) values ('B')");
    QString unused;
    QVERIFY(!record.updatesql(sql, unused));
    // The statement before the failure stays done, and the standby gets exactly it.
    QCOMPARE(record.Getobjliststr(QStringLiteral("select Examination_Student_guid from Examination_Student"), 1),
             QStringLiteral("A"));
    const QStringList files = journalFiles(dir.path());
    QCOMPARE(files.size(), 1);
    QCOMPARE(readFile(dir.path() + "/back/" + files.first()), (done + ';').toUtf8());

    // Undone writes leave nothing, not even a file aside.
    QMap<int, QString> failing{{1, QStringLiteral("delete from Examination_Student")},
                               {2, QStringLiteral("insert into NoSuchTable values (1)")}};
    QVERIFY(!record.Sqltran(failing));
    QVERIFY(!record.updatearrsql(QByteArray("x"), QStringLiteral("insert into NoSuchTable values (?)")));
    QString bad = QStringLiteral("insert into NoSuchTable values (1)");
    QVERIFY(!record.addsql(bad));
    QCOMPARE(journalFiles(dir.path()), files);
    QCOMPARE(filesAside(dir.path()), QStringList());
    for (const QString &name : pendingNames())
        QVERIFY2(files.contains(name), qPrintable(name));
}

void TstTzvModelParent::journalFileThatCannotBeWrittenFollowsLater()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    QVERIFY(QDir(dir.path()).mkdir("log"));
    backdataflag = 1;
    QVERIFY(writeFile(dir.path() + "/back", "a file where the folder should be"));

    QScopedPointer<TstStudentRecord> first(filledRecord(QStringLiteral("f1"), QStringLiteral("n"), 1));
    QString firstSql;
    QVERIFY(first->addsql(firstSql)); // the write itself counts
    QCOMPARE(first->Getcount(QStringLiteral("select count(1) from Examination_Student")), 1.0f);
    const QStringList traces = QDir(dir.path() + "/log").entryList(QDir::Files);
    QVERIFY(!traces.isEmpty());
    QVERIFY(readFile(dir.path() + "/log/" + traces.first()).contains("ZvSqlJournal"));

    QVERIFY(QFile::remove(dir.path() + "/back"));
    QScopedPointer<TstStudentRecord> second(filledRecord(QStringLiteral("f2"), QStringLiteral("n"), 2));
    QString secondSql;
    QVERIFY(second->addsql(secondSql));
    const QStringList files = journalFiles(dir.path());
    QCOMPARE(files.size(), 2);
    QCOMPARE(readFile(dir.path() + "/back/" + files.at(0)), (firstSql + ';').toUtf8());
    QCOMPARE(readFile(dir.path() + "/back/" + files.at(1)), (secondSql + ';').toUtf8());
}

void TstTzvModelParent::journalSettlesWhatADeadProcessLeft()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    QVERIFY(QDir(dir.path()).mkdir("back"));
    const QString back = dir.path() + "/back/";
    auto name = [](int n) {
        return QStringLiteral("20000101000000000%1{00000000-0000-0000-0000-00000000000%2}.db").arg(n, 6, 10, QLatin1Char('0')).arg(n);
    };
    // What a process killed at different moments leaves behind.
    TstStudentRecord setup;
    QVERIFY(setup.updatesql(QByteArray("create table zvjournalpending(name text, sql text)")));
    // 1: committed, its file written aside but not yet published
    QVERIFY(setup.updatesql(("insert into zvjournalpending values('" + name(1) + "', null)").toUtf8()));
    QVERIFY(writeFile(back + name(1) + ".tmp", "update A;"));
    // 2: published before (the standby may have taken the file already)
    QVERIFY(setup.updatesql(("insert into zvjournalpending values('" + name(2) + "', null)").toUtf8()));
    // 3: committed while its file could not be written
    QVERIFY(setup.updatesql(("insert into zvjournalpending values('" + name(3) + "', 'update C;')").toUtf8()));
    // 4: written aside, but its write was undone
    QVERIFY(writeFile(back + name(4) + ".tmp", "update D;"));

    backdataflag = 1;
    QScopedPointer<TstStudentRecord> record(filledRecord(QStringLiteral("s1"), QStringLiteral("n"), 1));
    QString sql;
    QVERIFY(record->addsql(sql));
    const QStringList files = journalFiles(dir.path());
    QCOMPARE(files.size(), 3);
    QCOMPARE(files.at(0), name(1));
    QCOMPARE(readFile(back + name(1)), QByteArray("update A;"));
    QCOMPARE(files.at(1), name(3));
    QCOMPARE(readFile(back + name(3)), QByteArray("update C;"));
    QCOMPARE(readFile(back + files.at(2)), (sql + ';').toUtf8());
    QCOMPARE(filesAside(dir.path()), QStringList());
    QCOMPARE(pendingNames(), QStringList{files.at(2)}); // dropped by the next write
}

void TstTzvModelParent::journalAgreesWithDatabaseAfterKills()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    TstStudentRecord reader;
    QVERIFY(reader.updatesql(QByteArray("create table J(guid text, data blob)")));

    // Every guid in J appears in exactly one journal file, and no file
    // names a guid that is not in J.
    const QRegularExpression guid(QStringLiteral("'(\\d+-\\d+-[a-d])'"));
    auto agree = [&](const QString &when) {
        QStringList journalled;
        for (const QString &file : journalFiles(dir.path())) {
            auto it = guid.globalMatch(QString::fromUtf8(readFile(dir.path() + "/back/" + file)));
            while (it.hasNext())
                journalled << it.next().captured(1);
        }
        journalled.sort();
        const QString rows = reader.Getobjliststr(QStringLiteral("select guid from J order by guid"), 1);
        QStringList stored = rows.isEmpty() ? QStringList() : rows.split(QLatin1Char(','));
        stored.sort();
        if (journalled != stored || !filesAside(dir.path()).isEmpty()) {
            qWarning("%s: %d journalled, %d stored, %d aside", qPrintable(when), int(journalled.size()),
                     int(stored.size()), int(filesAside(dir.path()).size()));
            return false;
        }
        return true;
    };
    auto run = [&](int writes, qint64 killAfterUs, qint64 *tookUs) {
        QProcess peer;
        peer.start(ZvTest::built(ZV_SQLITE_PEER), {"journal", dir.path(), QString::number(writes)});
        if (!peer.waitForReadyRead(30000) || peer.readLine().trimmed() != "ready")
            return false;
        QElapsedTimer running;
        running.start();
        if (killAfterUs < 0) {
            const bool ok = peer.waitForFinished(60000) && peer.exitCode() == 0;
            if (tookUs)
                *tookUs = running.nsecsElapsed() / 1000;
            return ok;
        }
        QThread::usleep(killAfterUs);
        peer.kill();
        return peer.waitForFinished(30000);
    };

    qint64 tookUs = 0;
    QVERIFY(run(30, -1, &tookUs)); // how long writes take here
    QVERIFY(agree(QStringLiteral("after a whole run")));
    QRandomGenerator random(20260319);
    const int trials = 24;
    for (int trial = 0; trial < trials; ++trial) {
        // Killed somewhere within its first ten writes.
        QVERIFY(run(1000, random.bounded(quint32(tookUs * 10 / 30 + 1)), nullptr));
        QVERIFY(run(1, -1, nullptr)); // the next start, with its first journalled write
        QVERIFY2(agree(QString("trial %1").arg(trial)), qPrintable(QString("trial %1").arg(trial)));
    }
    // The trials ran on the room server's write-ahead log.
    QCOMPARE(reader.Getobjliststr(QStringLiteral("pragma journal_mode"), 1), QStringLiteral("wal"));
    qInfo("30 journalled writes take %lld ms", tookUs / 1000);
}

// ---- keyed SQLite file ------------------------------------------------------------------

void TstTzvModelParent::recordRoundTripsThroughKeyedFile()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    // The file is keyed: no plain SQLite header.
    QVERIFY(!readFile(dir.path() + "/proxy.db").startsWith("SQLite format 3"));

    QScopedPointer<TstStudentRecord> first(filledRecord(QStringLiteral("ab-1"), QStringLiteral("王小明"), 15));
    QString sql;
    QVERIFY(first->addsql(sql));
    QCOMPARE(sql, first->addsqlgroup());
    QCOMPARE(first->statustext, QStringLiteral("OK"));
    QScopedPointer<TstStudentRecord> second(filledRecord(QStringLiteral("ab-2"), QStringLiteral("李华"), 16));
    sql.clear();
    QVERIFY(second->addsql(sql));

    // update from the properties, with the caller's condition
    first->age = 17;
    first->SETdbstate(2);
    sql.clear();
    QString where = QStringLiteral("where Examination_Student_guid='AB-1'");
    QVERIFY(first->updatesql(sql, where));
    QCOMPARE(where, QStringLiteral(" where Examination_Student_guid='AB-1'"));
    QCOMPARE(sql, first->updategroup() + where);

    TstStudentRecord reader;
    reader.Getobj(QStringLiteral("select * from Examination_Student where Examination_Student_guid='AB-1'"));
    QCOMPARE(reader.currentmap.value("guid").toString(), QStringLiteral("AB-1"));
    QCOMPARE(reader.currentmap.value("FK_Examination_School_Student_Guid").toString(), QStringLiteral("S1"));
    QVERIFY(reader.maptoobj());
    QCOMPARE(reader.guid, QStringLiteral("AB-1"));
    QCOMPARE(reader.GETdbstate(), 2);
    QCOMPARE(reader.name, QStringLiteral("王小明"));
    QCOMPARE(reader.age, 17);
    QCOMPARE(reader.score, 2.5f);
    QCOMPARE(reader.schoolGuid, QStringLiteral("S1"));
    QCOMPARE(reader.note.toString(), QStringLiteral("n"));

    reader.Getobjectlist(QStringLiteral("select * from Examination_Student order by Examination_Student_guid"));
    QCOMPARE(reader.resultlist.keys(), QList<int>({1, 2}));
    QCOMPARE(reader.resultlist.value(2).value("name").toString(), QStringLiteral("李华"));
    QCOMPARE(reader.Getcount(QStringLiteral("select count(1) from Examination_Student")), 2.0f);

    // XML of a row read back, onto a fresh record, and back into the file
    reader.currentmap = reader.resultlist.value(2);
    QVERIFY(reader.maptoobj());
    QDomNode root;
    QVERIFY(reader.appendstrtoxml(root));
    TstStudentRecord copy;
    copy.doc.setContent(reader.doc.toString());
    QVERIFY(copy.xmltoobj());
    copy.setguid(QStringLiteral("ab-3"));
    sql.clear();
    QVERIFY(copy.addsql(sql));
    copy.Getobj(QStringLiteral("select * from Examination_Student where Examination_Student_guid='AB-3'"));
    QCOMPARE(copy.currentmap.value("name").toString(), QStringLiteral("李华"));
    QCOMPARE(copy.currentmap.value("age").toInt(), 16);
}

void TstTzvModelParent::quoteAndCommentAreStoredUnchanged()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    const QString hostile = QStringLiteral("O'Brien -- x'); delete from Examination_Student; --");
    QScopedPointer<TstStudentRecord> record(filledRecord(QStringLiteral("q1"), hostile, 1));
    record->note = hostile;
    QString sql;
    QVERIFY(record->addsql(sql));
    record->name = hostile + QStringLiteral("'");
    sql.clear();
    QString where = QStringLiteral("where Examination_Student_guid='Q1'");
    QVERIFY(record->updatesql(sql, where));

    TstStudentRecord reader;
    reader.Getobj(QStringLiteral("select * from Examination_Student"));
    QCOMPARE(reader.currentmap.value("name").toString(), hostile + QStringLiteral("'"));
    QCOMPARE(reader.currentmap.value("note").toString(), hostile);
    QCOMPARE(reader.Getcount(QStringLiteral("select count(1) from Examination_Student")), 1.0f);
}

void TstTzvModelParent::listTextForms_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("text");
    QTest::newRow("2") << 2 << "a,b||c,d";
    QTest::newRow("3") << 3 << "a,b|c,d";
    QTest::newRow("98") << 98 << "a/b/c/d";
    QTest::newRow("99") << 99 << "a#b|c#d";
    QTest::newRow("1") << 1 << "a,b,c,d";
    QTest::newRow("0") << 0 << "a,b,c,d";
}

void TstTzvModelParent::listTextForms()
{
    QFETCH(int, form);
    QFETCH(QString, text);
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    QMap<int, QString> statements{
        {1, QStringLiteral("insert into Examination_Student(Examination_Student_guid,Examination_Student_name) values ('a','b')")},
        {2, QStringLiteral("insert into Examination_Student(Examination_Student_guid,Examination_Student_name) values ('c','d')")}};
    TstStudentRecord record;
    QVERIFY(record.Sqltran(statements));
    QCOMPARE(record.Getobjliststr(QStringLiteral("select Examination_Student_guid,Examination_Student_name "
                                                 "from Examination_Student order by 1"), form),
             text);
}

void TstTzvModelParent::failedReadsGiveEmptyResults()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(QDir(dir.path()).mkdir("log"));
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    TstStudentRecord record;
    record.currentmap = {{QStringLiteral("guid"), QStringLiteral("stale")}};
    record.Getobj(QStringLiteral("select * from NoSuchTable"));
    QVERIFY(record.currentmap.isEmpty());
    QCOMPARE(record.Getcount(QStringLiteral("select count(1) from NoSuchTable")), 0.0f);
    QCOMPARE(record.Getobjliststr(QStringLiteral("select * from NoSuchTable"), 2), QString());
    record.databasename = QStringLiteral("missing.db");
    record.Getobjectlist(QStringLiteral("select * from Examination_Student"));
    QVERIFY(record.resultlist.isEmpty());
    QVERIFY(record.statustext != QLatin1String("OK"));
    QString sql;
    QVERIFY(!record.addsql(sql));
}

void TstTzvModelParent::writesToProxyDbAreJournalled()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    QVERIFY(QDir(dir.path()).mkpath("zvproxydata/db"));
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("zvproxydata/db/AB.db")));
    backdataflag = 1;

    QScopedPointer<TstStudentRecord> record(filledRecord(QStringLiteral("j1"), QStringLiteral("n"), 1));
    QString sql;
    QVERIFY(record->addsql(sql));
    QString update = QStringLiteral("update Examination_Student set Examination_Student_age=2");
    QString unused;
    QVERIFY(record->updatesql(update, unused));
    QStringList files = journalFiles(dir.path());
    QCOMPARE(files.size(), 2);
    QCOMPARE(readFile(dir.path() + "/back/" + files.at(0)), (sql + ';').toUtf8());
    QCOMPARE(readFile(dir.path() + "/back/" + files.at(1)), (update + ';').toUtf8());

    // Another file, a failed write and an unjournalled write leave nothing.
    record->databasename = QStringLiteral("zvproxydata/db/AB.db");
    sql.clear();
    QVERIFY(record->addsql(sql));
    record->databasename.clear();
    QString bad = QStringLiteral("update NoSuchTable set x=1");
    QVERIFY(!record->updatesql(bad, unused));
    QVERIFY(record->updatesql(QByteArray("update Examination_Student set Examination_Student_age=3")));
    QCOMPARE(journalFiles(dir.path()).size(), 2);

    backdataflag = 0;
    QVERIFY(record->updatesql(update, unused));
    QCOMPARE(journalFiles(dir.path()).size(), 2);
}

void TstTzvModelParent::sqltranRunsKeysUpToFirstGap()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    backdataflag = 1;
    const QString one = QStringLiteral("insert into Examination_Student(Examination_Student_guid) values ('1')");
    const QString two = QStringLiteral("insert into Examination_Student(Examination_Student_guid) values ('2')");
    const QString four = QStringLiteral("insert into Examination_Student(Examination_Student_guid) values ('4')");
    TstStudentRecord record;
    record.sqlmap = {{1, one}, {2, two}, {4, four}};
    QVERIFY(record.Sqltran(record.sqlmap));
    QVERIFY(record.sqlmap.isEmpty());
    QCOMPARE(record.Getobjliststr(QStringLiteral("select Examination_Student_guid from Examination_Student "
                                                 "order by 1"), 1),
             QStringLiteral("1,2"));
    const QStringList files = journalFiles(dir.path());
    QCOMPARE(files.size(), 1);
    QCOMPARE(readFile(dir.path() + "/back/" + files.first()), (one + ';' + two + ";;").toUtf8());

    // A failing statement rolls the whole list back; nothing is journalled.
    QMap<int, QString> failing{{1, QStringLiteral("delete from Examination_Student")},
                               {2, QStringLiteral("insert into NoSuchTable values (1)")}};
    QVERIFY(!record.Sqltran(failing));
    QVERIFY(failing.isEmpty());
    QCOMPARE(record.Getcount(QStringLiteral("select count(1) from Examination_Student")), 2.0f);
    QCOMPARE(journalFiles(dir.path()).size(), 1);
}

// One immediate transaction: every statement or none, journalled whole on
// proxy.db; another file is written the same way without a journal.
void TstTzvModelParent::commitimmediateIsAllOrNothingAndJournalled()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("other.db")));
    backdataflag = 1;
    TstStudentRecord record;
    const QByteArray two = "insert into Examination_Student(Examination_Student_guid) values ('1');"
                           "insert into Examination_Student(Examination_Student_guid) values ('2');";
    QVERIFY(record.commitimmediate(two));
    QCOMPARE(record.Getobjliststr(QStringLiteral("select Examination_Student_guid from Examination_Student order by 1"), 1),
             QStringLiteral("1,2"));
    const QStringList files = journalFiles(dir.path());
    QCOMPARE(files.size(), 1);
    QCOMPARE(readFile(dir.path() + "/back/" + files.first()), two + ';');

    // The last statement fails: the first is undone too, nothing is journalled.
    QVERIFY(!record.commitimmediate("delete from Examination_Student;insert into NoSuchTable values (1);"));
    QCOMPARE(record.Getcount(QStringLiteral("select count(1) from Examination_Student")), 2.0f);
    QCOMPARE(journalFiles(dir.path()), files);
    QCOMPARE(filesAside(dir.path()), QStringList());

    record.databasename = QStringLiteral("other.db");
    QVERIFY(record.commitimmediate("insert into Examination_Student(Examination_Student_guid) values ('3');"));
    QCOMPARE(record.Getcount(QStringLiteral("select count(1) from Examination_Student")), 1.0f);
    QCOMPARE(journalFiles(dir.path()), files);
}

void TstTzvModelParent::insertmaplistCommitsInBatches()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    backdataflag = 1;
    TstStudentRecord record;
    for (int n = 1; n <= 25; ++n)
        record.resultlist.insert(n, {{QStringLiteral("guid"), QStringLiteral("g%1").arg(n)},
                                     {QStringLiteral("age"), QString::number(n)}});
    QVERIFY(record.Insertmaplist(10));
    QCOMPARE(record.Getcount(QStringLiteral("select count(1) from Examination_Student")), 25.0f);
    QCOMPARE(record.Getcount(QStringLiteral("select sum(Examination_Student_age) from Examination_Student")),
             325.0f);
    QCOMPARE(record.age, 25); // the last row stays on the properties
    QCOMPARE(journalFiles(dir.path()).size(), 0);
}

void TstTzvModelParent::insertmaplistStopsAtFailedBatch()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    TstStudentRecord record;
    for (int n = 1; n <= 25; ++n) // row 15 repeats a guid of the first batch
        record.resultlist.insert(n, {{QStringLiteral("guid"), QStringLiteral("g%1").arg(n == 15 ? 3 : n)}});
    QVERIFY(!record.Insertmaplist(10));
    QCOMPARE(record.Getcount(QStringLiteral("select count(1) from Examination_Student")), 10.0f);
}

void TstTzvModelParent::blobKeepsBytesAfterZero()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    backdataflag = 1;
    TstStudentRecord record;
    QVERIFY(record.updatesql(QByteArray("create table CMS_Image(CMS_Image_guid text,CMS_Image_content blob)")));
    const QByteArray blob("\xff\xd8\x00\x01jpeg\x00tail", 12);
    const QString sql = QStringLiteral("insert into CMS_Image(CMS_Image_guid,CMS_Image_content) values ('p',?)");
    QVERIFY(record.updatearrsql(blob, sql));
    QCOMPARE(record.Getcount(QStringLiteral("select length(CMS_Image_content) from CMS_Image")), 12.0f);
    const QStringList files = journalFiles(dir.path());
    QCOMPARE(files.size(), 1);
    QCOMPARE(readFile(dir.path() + "/back/" + files.first()), (sql + ';').toUtf8());
}

void TstTzvModelParent::encryptdatabaseKeysPlainFile()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    {
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plainfile"));
        plain.setDatabaseName(dir.path() + "/plain.db");
        QVERIFY(plain.open());
        QVERIFY(plain.exec(QString::fromLatin1(kStudentTable)).lastError().type() == QSqlError::NoError);
        QVERIFY(plain.exec("insert into Examination_Student(Examination_Student_guid) values ('P1')")
                    .lastError().type() == QSqlError::NoError);
        plain.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plainfile"));
    QVERIFY(readFile(dir.path() + "/plain.db").startsWith("SQLite format 3"));

    TstStudentRecord record;
    record.databasename = QStringLiteral("plain.db");
    QVERIFY(record.Encryptdatabase());
    QVERIFY(!readFile(dir.path() + "/plain.db").startsWith("SQLite format 3"));
    QCOMPARE(record.Getobjliststr(QStringLiteral("select Examination_Student_guid from Examination_Student"), 1),
             QStringLiteral("P1"));
}

void TstTzvModelParent::pooledRecordReadsProxyDbAfterReset()
{
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("proxy.db")));
    QVERIFY(QDir(dir.path()).mkpath("zvproxydata/db"));
    QVERIFY(createKeyedDatabase(dir.path(), QStringLiteral("zvproxydata/db/AB.db")));
    TstStudentRecord record;
    record.databasename = QStringLiteral("zvproxydata/db/AB.db");
    QVERIFY(record.updatesql(QByteArray("insert into Examination_Student(Examination_Student_guid) values ('other')")));
    record.Getobj(QStringLiteral("select * from Examination_Student"));
    QCOMPARE(record.currentmap.value("guid").toString(), QStringLiteral("other"));

    record.resetforpool();
    record.Getobj(QStringLiteral("select * from Examination_Student"));
    QVERIFY(record.currentmap.isEmpty()); // proxy.db has no rows
}


// ---- QtSql connection ---------------------------------------------------------------

void TstTzvModelParent::qtsqlVariantsRoundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("odbc") << "MSSQL";
    QTest::newRow("mysql") << "MYSQL";
}

void TstTzvModelParent::qtsqlVariantsRoundTrip()
{
    QFETCH(QString, kind);
    auto env = [](const char *name) { return qEnvironmentVariable(name); };
    if (env("ZV_MYSQL_PORT").isEmpty())
        QSKIP("MariaDB test service not running (scripts/test-services.sh)");
    QTemporaryDir dir;
    AppDirScope scope(dir.path());
    backdataflag = 1; // QtSql writes are never journalled
    QString text = "server=" + env("ZV_MYSQL_HOST") + ";port=" + env("ZV_MYSQL_PORT") + ";database="
                   + env("ZV_MYSQL_DB");
    text += kind == "MYSQL" ? ";user=" + env("ZV_MYSQL_USER") + ";password=" + env("ZV_MYSQL_PASSWORD")
                            : ";uid=" + env("ZV_MYSQL_USER") + ";pwd=" + env("ZV_MYSQL_PASSWORD");

    const QString hostile = QStringLiteral("O'Brien -- x'); delete from Zvrecord_Student; --");
    QScopedPointer<TstStudentRecord> record(filledRecord(QStringLiteral("ab-1"), hostile, 15));
    record->tablename = QStringLiteral("Zvrecord_Student");
    record->dbtype = kind;
    record->databasename = text;
    QVERIFY(record->Sqltrandb(
        {{1, QStringLiteral("drop table if exists Zvrecord_Student")},
         {2, QStringLiteral("create table Zvrecord_Student(Zvrecord_Student_guid varchar(40),"
                            "Zvrecord_Student_dbstate int,Zvrecord_Student_name varchar(200),"
                            "Zvrecord_Student_age int,Zvrecord_Student_score float,"
                            "FK_Examination_School_Student_Guid varchar(40),Zvrecord_Student_note varchar(200))")}}));
    QString sql;
    QVERIFY(record->addsqldb(sql));
    QCOMPARE(sql, record->addsqlgroup());
    record->setguid(QStringLiteral("ab-2"));
    record->name = QStringLiteral("李华");
    sql.clear();
    QVERIFY(record->addsqldb(sql));
    record->age = 20;
    sql.clear();
    QString where = QStringLiteral("where Zvrecord_Student_guid='AB-2'");
    QVERIFY(record->updatesqldb(sql, where));
    QCOMPARE(where, QStringLiteral(" where Zvrecord_Student_guid='AB-2'"));

    TstStudentRecord reader;
    reader.tablename = record->tablename;
    reader.dbtype = kind;
    reader.databasename = text;
    reader.Getobjdb(QStringLiteral("select * from Zvrecord_Student where Zvrecord_Student_guid='AB-1'"));
    QCOMPARE(reader.currentmap.value("name").toString(), hostile);
    QVERIFY(reader.maptoobj());
    QCOMPARE(reader.GETguid(), QStringLiteral("AB-1"));
    QCOMPARE(reader.age, 15);
    QCOMPARE(reader.score, 2.5f);
    QCOMPARE(reader.schoolGuid, QStringLiteral("S1"));

    reader.Getobjectlistdb(QStringLiteral("select * from Zvrecord_Student order by Zvrecord_Student_guid"));
    QCOMPARE(reader.resultlist.keys(), QList<int>({1, 2}));
    QCOMPARE(reader.resultlist.value(2).value("age").toInt(), 20);
    reader.GetobjectALLlistdb(QStringLiteral("select * from Zvrecord_Student order by Zvrecord_Student_guid"));
    QCOMPARE(reader.resultlist.value(2).value("Zvrecord_Student_name").toString(), QStringLiteral("李华"));
    QCOMPARE(reader.Getobjliststrdb(QStringLiteral("select Zvrecord_Student_guid,Zvrecord_Student_age "
                                                   "from Zvrecord_Student order by 1"), 2),
             QStringLiteral("AB-1,15||AB-2,20"));
    QCOMPARE(reader.Getobjliststrdb(QStringLiteral("select Zvrecord_Student_guid from Zvrecord_Student order by 1"), 0),
             QStringLiteral("AB-1,AB-2"));
    QCOMPARE(reader.Getcountdb(QStringLiteral("select count(1) from Zvrecord_Student")), 2.0);
    QCOMPARE(reader.Getcountdb(QStringLiteral("select count(1) from NoSuchTable")), -1.0);
    QCOMPARE(journalFiles(dir.path()).size(), 0);
    QVERIFY(record->Sqltrandb({{1, QStringLiteral("drop table Zvrecord_Student")}}));
}

// ---- central-service call -----------------------------------------------------------

bool TstTzvModelParent::startCentral()
{
    return central.port != 0 || central.start();
}

void TstTzvModelParent::httpPostSendsUtf8AndReadsPayload()
{
    QVERIFY2(startCentral(), qPrintable(ZvCentralProcess::program()));
    TstStudentRecord record;
    // Base64 characters stay as they are; Chinese goes out as UTF-8.
    const QString body = QStringLiteral("name=考试&data=ab+c/d==");
    QCOMPARE(record.httpgetdata(central.url("zvtest/echo"), body, 1, 5000), "+OK" + body);
    QCOMPARE(record.httpgetarrdata(central.url("zvtest/echo"), body, 1, 5000), "+OK" + body.toUtf8());
}

void TstTzvModelParent::httpGetSendsQuery()
{
    QVERIFY2(startCentral(), qPrintable(ZvCentralProcess::program()));
    TstStudentRecord record;
    // Any value other than 1 sends a GET; the body is not sent.
    QCOMPARE(record.httpgetdata(central.url("zvtest/echo?a=1&b=2"), QStringLiteral("x=y"), 0, 5000),
             QStringLiteral("+OKa=1&b=2"));
    QCOMPARE(record.httpgetdata(central.url("zvtest/echo?a=1"), QStringLiteral("x=y"), 2, 5000),
             QStringLiteral("+OKa=1"));
}

void TstTzvModelParent::httpErrorReplyKeepsItsPrefix()
{
    QVERIFY2(startCentral(), qPrintable(ZvCentralProcess::program()));
    TstStudentRecord record;
    QCOMPARE(record.httpgetdata(central.url("zvtest/error"), QStringLiteral("text=考场不存在"), 1, 5000),
             QStringLiteral("-ERR考场不存在"));
}

void TstTzvModelParent::httpFailuresGiveEmpty_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("404 with body") << "zvtest/status?code=404";
    QTest::newRow("500 with body") << "zvtest/status?code=500";
    QTest::newRow("200 empty body") << "zvtest/status?code=200&body=";
    QTest::newRow("no such path") << "appcode/NoSuchThing";
    QTest::newRow("refused") << "";
}

void TstTzvModelParent::httpFailuresGiveEmpty()
{
    QFETCH(QString, path);
    QVERIFY2(startCentral(), qPrintable(ZvCentralProcess::program()));
    QString url = central.url(path);
    if (path.isEmpty()) {
        QTcpServer closed; // a port nobody listens on any more
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
        closed.close();
    }
    TstStudentRecord record;
    QCOMPARE(record.httpgetarrdata(url, QString(), 0, 5000), QByteArray());
    QCOMPARE(record.httpgetdata(url, QStringLiteral("a=1"), 1, 5000), QString());
}

void TstTzvModelParent::httpTimeoutAbortsStalledCall()
{
    QVERIFY2(startCentral(), qPrintable(ZvCentralProcess::program()));
    TstStudentRecord record;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(record.httpgetdata(central.url("zvtest/stall"), QString(), 0, 300), QString());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // A reply that comes after the time-out is lost.
    timer.restart();
    QCOMPARE(record.httpgetdata(central.url("zvtest/stall?ms=3000"), QString(), 0, 200), QString());
    QVERIFY(timer.elapsed() < 3000);
    // Part of a body is no reply: "+OK" and a cut payload must not pass.
    QCOMPARE(record.httpgetarrdata(central.url("zvtest/partial?bytes=5&pad=xxxxxxxx"), QString(), 0, 300),
             QByteArray());
    // Within the time-out the stalled path answers.
    QCOMPARE(record.httpgetdata(central.url("zvtest/stall?ms=100"), QString(), 0, 5000),
             QStringLiteral("+OKms=100"));
}

void TstTzvModelParent::httpTextEndsAtZeroByte()
{
    QVERIFY2(startCentral(), qPrintable(ZvCentralProcess::program()));
    TstStudentRecord record;
    const QString body = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    QCOMPARE(record.httpgetarrdata(central.url("zvtest/echo"), body, 1, 5000), QByteArray("+OKab\0cd", 8));
    QCOMPARE(record.httpgetdata(central.url("zvtest/echo"), body, 1, 5000), QStringLiteral("+OKab"));
}

void TstTzvModelParent::httpCallFromJobThreadNeedsNoGuiThread()
{
    QVERIFY2(startCentral(), qPrintable(ZvCentralProcess::program()));
    const QString url = central.url("zvtest/echo");
    QString answer;
    // The main thread blocks in wait() and runs no events while the call runs.
    QThread *job = QThread::create([&] {
        TstStudentRecord record;
        answer = record.httpgetdata(url, QStringLiteral("k=线程"), 1, 5000);
    });
    job->start();
    QVERIFY(job->wait(20000));
    delete job;
    QCOMPARE(answer, QStringLiteral("+OKk=线程"));
}

ZV_TEST(TstTzvModelParent)

#include "tst_tzvmodelparent.moc"
