// The application list: the built-in resource, lookups by module name (case
// ignored, "RUD" and "AAM" alike), description and application id, and
// loading odd documents.
#include "tsoftversion.h"
#include "tzvsyndata.h"
#include "zvtest.h"

#include <QTextCodec>
#include <QtTest/QtTest>

class TestSoftversion : public QObject
{
    Q_OBJECT

    TSoftversion builtin;

private slots:
    void initTestCase() { builtin.loadxmltolist(TSoftversion::builtinxml()); }

    void testBuiltinRecords_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("appid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("modulename");
        QTest::addColumn<QString>("windowclass");
        QTest::newRow("windows") << 0 << 6 << "windows" << "RUDWindows" << "CabinetWClass";
        QTest::newRow("word") << 1 << 7 << "word2003" << "AAMword" << "OpusApp";
        QTest::newRow("frontpage") << 4 << 10 << "frontpage2003" << "RUDFrontpage" << "FrontPageExplorerWindow40";
        QTest::newRow("flash 8") << 9 << 14 << "flash8" << "RUDFlash8" << "SmartSketchMDIFrame";
        QTest::newRow("dreamweaver") << 13 << 17 << "dreamweaver8.0" << "RUDDreamweaver" << "macr dreamweaver frame window";
        QTest::newRow("network settings") << 15 << 26 << "AAMIP" << "AAMIP"
                                          << QString::fromLatin1(QTextCodec::codecForName("gb2312")
                                                                     ->fromUnicode(QStringLiteral("本地连接 状态"))
                                                                     .toBase64());
        QTest::newRow("word 2010") << 16 << 7 << "word2010" << "RUDWord2010" << "OpusApp";
        QTest::newRow("access 2010") << 19 << 11 << "access2010" << "RUDAccess2010" << "OMain";
    }

    void testBuiltinRecords()
    {
        QFETCH(int, index);
        QFETCH(int, appid);
        QFETCH(QString, name);
        QFETCH(QString, modulename);
        QFETCH(QString, windowclass);
        QCOMPARE(builtin.softlist.size(), 20);
        const TSoftversion *record = builtin.softlist.at(index);
        QCOMPARE(record->appid, appid);
        QCOMPARE(record->name, name);
        QCOMPARE(record->modulename, modulename);
        QCOMPARE(record->windowclass, windowclass);
    }

    void testTitlesAndKeysAsShipped()
    {
        QCOMPARE(builtin.softlist.at(10)->regcommand,
                 QStringLiteral(" HKEY_LOCAL_MACHINE\\SOFTWARE\\classes\\Photoshop.AXTAdjColFile\\shell\\open\\command"));
        QCOMPARE(builtin.softlist.at(13)->wintitle, QStringLiteral("Macromedia Dreamweaver 8 - [X:\\doc\\试题.htm]"));
        QCOMPARE(builtin.softlist.at(14)->comstr, QStringLiteral("n"));
        QCOMPARE(builtin.softlist.at(6)->softtitle, QStringLiteral("诺维JQ"));
    }

    void testIndexOfName_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("index");
        QTest::newRow("RUDWord finds the AAM record") << "RUDWord" << 1;
        QTest::newRow("case ignored") << "rudword" << 1;
        QTest::newRow("the record's own name") << "AAMword" << 1;
        QTest::newRow("AAM for a RUD record") << "AAMExcel" << 2;
        QTest::newRow("RUD for an AAM record") << "RUDIE" << 6;
        QTest::newRow("flash 8 is its own") << "RUDFlash8" << 9;
        QTest::newRow("Excel 2010") << "RUDExcel2010" << 17;
        QTest::newRow("PowerPoint 2010") << "RUDPowerpoint2010" << 18;
        QTest::newRow("unknown") << "RUDVisio" << -1;
        QTest::newRow("prefix only in the middle") << "xAAMword" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void testIndexOfName()
    {
        QFETCH(QString, module);
        QFETCH(int, index);
        QCOMPARE(builtin.indexofname(module), index);
    }

    // Every operation type names a module that the list has.
    void testEveryOperationModuleIsListed()
    {
        tzvsyndata syndata;
        for (int type = 4; type <= 30; ++type) {
            const QString module = syndata.GetTypename(type);
            if (module == QStringLiteral("题目"))
                continue;
            QVERIFY2(builtin.indexofname(module) >= 0, qPrintable(QString::number(type) + ' ' + module));
        }
    }

    void testOtherLookups()
    {
        QCOMPARE(builtin.indexofappid(14), 8);
        QCOMPARE(builtin.indexofappid(99), -1);
        QCOMPARE(builtin.indexofnetworkname(QStringLiteral("ms office word 2003简体中文版")), 1);
        QCOMPARE(builtin.indexofnetworkname(QStringLiteral("网络设置")), 15);
        QCOMPARE(builtin.indexofnetworkname(QStringLiteral("none")), -1);
    }

    void testLoading_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("wordIndex");
        QTest::newRow("a comment between records is an empty record")
            << "<applist><app appid='1' modulename='RUDX'/><!-- note --><app appid='7' modulename='AAMword'/></applist>"
            << 3 << 2;
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFF<applist><app modulename='RUDWord'/></applist>") << 1 << 0;
        QTest::newRow("any element names") << "<x><y modulename='rudword'/></x>" << 1 << 0;
        QTest::newRow("not XML") << "<applist><app" << 0 << -1;
        QTest::newRow("empty") << "" << 0 << -1;
    }

    void testLoading()
    {
        QFETCH(QString, xml);
        QFETCH(int, count);
        QFETCH(int, wordIndex);
        TSoftversion list;
        list.loadxmltolist(builtin.softlist.isEmpty() ? QString() : TSoftversion::builtinxml());
        list.loadxmltolist(xml); // replaces the first load
        QCOMPARE(list.softlist.size(), count);
        QCOMPARE(list.indexofname(QStringLiteral("RUDWord")), wordIndex);
    }

    void testEmptyRecordKeepsEmptyWindowClass()
    {
        TSoftversion list;
        list.loadxmltolist(QStringLiteral("<applist><app name='x' appid='z'/><!-- c --></applist>"));
        QCOMPARE(list.softlist.size(), 2);
        QCOMPARE(list.softlist.at(0)->windowclass, QString());
        QCOMPARE(list.softlist.at(0)->appid, 0);
        QCOMPARE(list.softlist.at(1)->name, QString());
    }
};

ZV_TEST(TestSoftversion)
#include "tst_tsoftversion.moc"
