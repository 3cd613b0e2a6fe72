// The operation-question worker against the assessment component stand-in
// and a local HTTP server: the command words and their end signals, the
// single-document assessment's branches and stages, the multi-document
// assessment, the environment check, and the no-progress limit of a
// transfer. The worker runs on the test's thread here.
#include "zvclienttestenv.h"

#include "tasses.h"
#include "tsoftversion.h"
#include "tzvoperationworker.h"
#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvdrives.h"
#include "zvwebpage.h"

#include <QDomDocument>
#include <QSignalSpy>

using ZvClientTest::HttpServer;

namespace {

const QString kOpenedPoint = "<item><sectionID>9999</sectionID><itemID>5</itemID><parameter>opened</parameter>"
                             "<value/><intertype>AAMIP</intertype></item>";
const QString kMaskPoint = "<item><sectionID>1</sectionID><itemID>2</itemID><parameter>ipset/mask</parameter>"
                           "<value/><intertype>AAMIP</intertype></item>";

QString ruleOf(const QString &points)
{
    return "<rud><flag/><msg/><id/><module/><items>" + points + "</items></rud>";
}

QStringList valuesOf(const QString &rule)
{
    QDomDocument doc;
    doc.setContent(rule);
    QStringList values;
    const QDomNodeList items = doc.documentElement().childNodes().at(4).childNodes();
    for (int i = 0; i < items.count(); ++i)
        values << items.at(i).firstChildElement("value").text();
    return values;
}

const char kIpAnswer[] = "<data><ipset><Ipaddress>10.0.0.2</Ipaddress><mask>255.0.0.0</mask><gateway/>"
                         "<firstdns/><twodns/></ipset></data>";

} // namespace

class tst_OperationWorker : public QObject
{
    Q_OBJECT

    QTemporaryDir folder; // a client folder: component, zvip, img/
    QTemporaryDir drives;
    QByteArray savedDrives;
    HttpServer http;
    std::unique_ptr<ZvAxObject> component;

    void freshDrives()
    {
        QDir(drives.path()).removeRecursively();
        QDir().mkpath(drives.path());
        QVERIFY(QDir().mkpath(ZvDrives::map("x:/doc")));
    }

    void prepare(TZVOperationWorker &worker)
    {
        worker.axobject = component.get();
        worker.appid = 26;
        worker.appname = "AAMIP";
        worker.commitdocname = "answer.xml";
        worker.questionkey = "Q1";
        worker.stage = 1;
        worker.uploadurl = http.url("up");
        worker.directupload = true;
        worker.rulexml = ruleOf(kMaskPoint);
        worker.ruleattrxml = Tasses().elementtoattr(worker.rulexml);
    }

private slots:
    void initTestCase()
    {
        ZvClientTest::programFolder();
        savedDrives = qgetenv("ZV_DRIVES");
        qputenv("ZV_DRIVES", drives.path().toLocal8Bit());
        QVERIFY(ZvClientTest::copyClientFiles(folder.path()));
        const QString jqFolder = QFileInfo(ZvTest::built(ZV_JQ_PROGRAM)).absolutePath();
        QVERIFY(QFile::copy(jqFolder + "/libProjectzvass.so", folder.path() + "/libProjectzvass.so"));
        QVERIFY(QFile::copy(ZvTest::built(ZV_ZVIP_PROGRAM), folder.path() + "/zvip"));
        QFile(folder.path() + "/zvip").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        component.reset(new ZvAxObject(
            ZvComObject::CreateComObjectFromDll(folder.path() + "/Projectzvass.dll", ZvClassIds::Projectzvass)));
        QVERIFY(!component->isNull());
        ZvClientTest::useFolder(folder.path() + "/");
        http.answers["up"].body = "+OK";
    }

    void cleanupTestCase()
    {
        component.reset();
        ZvClientTest::useFolder(ZvClientTest::programFolder());
        ZvClientTest::restoreEnv("ZV_DRIVES", savedDrives);
    }

    void init() { freshDrives(); }

    // Each word ends with its own signal, or none; "failed" starts false.
    void commandWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("signal"); // the one end signal, or ""
        QTest::addColumn<QString>("retstr");
        QTest::addColumn<bool>("failed");
        QTest::newRow("unknown word") << "Openfile" << "" << "before" << false;
        QTest::newRow("quitthread without an exam folder") << "quitthread" << "" << "+OK" << false;
        QTest::newRow("quitapp") << "quitapp" << "quitwebapp" << "+OK" << false;
        QTest::newRow("abandon") << "CancleAndCloseFile" << "closesignalfile" << "+OK" << false;
        QTest::newRow("application gone") << "appisvisible" << "showviewdocbtn" << "+ERROR" << false;
        QTest::newRow("standard test that opens") << "testStandard" << "" << "before" << false;
        QTest::newRow("standard test without its document")
            << "testStandard" << "fovercontrol"
            << QString::fromUtf8("打开文档失败,请确认x:\\doc\\none.xml文档存在,且AAMIP软件安装正确!") << true;
    }

    void commandWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, signal);
        QFETCH(QString, retstr);
        QFETCH(bool, failed);
        QDir(ZvDrives::map("c:/myexam")).removeRecursively();
        TZVOperationWorker worker;
        prepare(worker);
        worker.appid = 7; // no task program: the document must be there
        QVERIFY(ZvCommon::WriteStrFromFile(ZvDrives::map("x:/doc/answer.xml"), QString(kIpAnswer)));
        if (QTest::currentDataTag() == QByteArray("standard test without its document"))
            worker.commitdocname = "none.xml";
        worker.failed = true;
        worker.retstr = "before";
        QSignalSpy fover(&worker, &TZVOpenCommonObject::fovercontrol);
        QSignalSpy closed(&worker, &TZVOpenCommonObject::closesignalfile);
        QSignalSpy assessed(&worker, &TZVOpenCommonObject::closeAndAssessignalfile);
        QSignalSpy checked(&worker, &TZVOpenCommonObject::checkappret);
        QSignalSpy shown(&worker, &TZVOpenCommonObject::showviewdocbtn);
        QSignalSpy quit(&worker, &TZVOpenCommonObject::quitwebapp);
        worker.Controlcommand(word);
        const QMap<QString, int> counts{{"fovercontrol", fover.count()},   {"closesignalfile", closed.count()},
                                        {"closeAndAssessignalfile", assessed.count()},
                                        {"checkappret", checked.count()}, {"showviewdocbtn", shown.count()},
                                        {"quitwebapp", quit.count()}};
        for (auto it = counts.begin(); it != counts.end(); ++it)
            QCOMPARE(it.value(), it.key() == signal ? 1 : 0);
        QCOMPARE(worker.retstr, retstr);
        QCOMPARE(worker.failed, failed);
    }

    // Opening a question: a material or earlier answer the server does not
    // have is named as missing; only a reply that never came is a time-out.
    void openingNamesWhatIsMissing_data()
    {
        QTest::addColumn<QByteArray>("materialStatus");
        QTest::addColumn<QByteArray>("material");
        QTest::addColumn<QByteArray>("history"); // null: no earlier answer
        QTest::addColumn<QString>("retstr");
        const QString noMaterial = QString::fromUtf8("服务器上没有本题的素材,请联系监考老师。");
        QTest::newRow("empty material") << QByteArray("200 OK") << QByteArray() << QByteArray() << noMaterial;
        QTest::newRow("material not found") << QByteArray("200 OK") << QByteArray("ERR文件没有找到") << QByteArray()
                                            << noMaterial;
        QTest::newRow("server error") << QByteArray("500 Internal Server Error") << QByteArray("x") << QByteArray()
                                      << QString::fromUtf8("网络异常下载数据超时,请重试。");
        QTest::newRow("empty earlier answer")
            << QByteArray("200 OK") << QByteArray("packed") << QByteArray("")
            << QString::fromUtf8("服务器上没有本题已保存的答案文档,请联系监考老师。");
    }

    void openingNamesWhatIsMissing()
    {
        QFETCH(QByteArray, materialStatus);
        QFETCH(QByteArray, material);
        QFETCH(QByteArray, history);
        QFETCH(QString, retstr);
        QByteArray packed;
        QVERIFY(ZvCommon::WriteStrFromFile(ZvDrives::map("x:/doc/answer.xml"), QString(kIpAnswer)));
        packed = component->dynamicCall("dirtostr(const QString&)", {QString()}).toString().toLatin1();
        QVERIFY(!packed.isEmpty());
        http.answers["material"] = {materialStatus, material == "packed" ? packed : material, false};
        http.answers["history"] = {"200 OK", history, false};
        TZVOperationWorker worker;
        prepare(worker);
        worker.username = "demo01";
        worker.materialurl = http.url("material");
        worker.historyurl = history.isNull() ? QString() : http.url("history");
        QSignalSpy fover(&worker, &TZVOpenCommonObject::fovercontrol);
        worker.Controlcommand("StudentOpenFile");
        QCOMPARE(fover.count(), 1);
        QVERIFY(worker.failed);
        QCOMPARE(worker.retstr, retstr);
    }

    // The single-document assessment: where it stops, what it hands in.
    void singleDocumentAssessment_data()
    {
        QTest::addColumn<int>("assestype");
        QTest::addColumn<int>("appid");
        QTest::addColumn<QString>("saved");     // file written under x:/doc, or ""
        QTest::addColumn<bool>("directupload");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("retstr");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QStringList>("values"); // of the result rule
        QTest::addColumn<int>("posts");
        QTest::newRow("assessed here and handed in")
            << 0 << 26 << "answer.xml" << true << false << "+OK" << 5 << QStringList{"1", "255.0.0.0"} << 1;
        QTest::newRow("not saved where asked")
            << 0 << 26 << "" << true << true
            << QString::fromUtf8("请根据题目要求保存文档,文档正确存放路径为x:\\doc\\answer.xml") << 1 << QStringList{"", ""}
            << 0;
        QTest::newRow("saved under the default name only")
            << 0 << 26 << QString::fromUtf8("试题.xml") << true << true
            << QString::fromUtf8("打开文档失败,请确认x:\\doc\\answer.xml文档存在,且软件安装正确!") << 3
            << QStringList{"", ""} << 0;
        QTest::newRow("packed only for the page")
            << 0 << 26 << "answer.xml" << false << false << "" << 5 << QStringList{"1", "255.0.0.0"} << 0;
        QTest::newRow("server assesses Word: rule travels unchanged")
            << 1 << 7 << "answer.xml" << true << false << "+OK" << 5 << QStringList{"", ""} << 1;
        QTest::newRow("server assessment keeps network settings here")
            << 1 << 26 << "answer.xml" << true << false << "+OK" << 5 << QStringList{"1", "255.0.0.0"} << 1;
    }

    void singleDocumentAssessment()
    {
        QFETCH(int, assestype);
        QFETCH(int, appid);
        QFETCH(QString, saved);
        QFETCH(bool, directupload);
        QFETCH(bool, failed);
        QFETCH(QString, retstr);
        QFETCH(int, stage);
        QFETCH(QStringList, values);
        QFETCH(int, posts);
        TZVOperationWorker worker;
        prepare(worker);
        worker.assestype = assestype;
        worker.appid = appid;
        worker.directupload = directupload;
        worker.rulexml = ruleOf(kOpenedPoint + kMaskPoint);
        worker.ruleattrxml = Tasses().elementtoattr(worker.rulexml);
        worker.openedmap["Q1"] = "1"; // the panel saw the document in use
        if (!saved.isEmpty())
            QVERIFY(ZvCommon::WriteStrFromFile(ZvDrives::map("x:/doc/" + saved), QString(kIpAnswer)));
        const int before = http.requests.size();
        QSignalSpy ended(&worker, &TZVOpenCommonObject::closeAndAssessignalfile);
        worker.Controlcommand("CloseAndAssesfile");
        QCOMPARE(ended.count(), 1);
        QCOMPARE(worker.failed, failed);
        QCOMPARE(worker.retstr, retstr);
        QCOMPARE(worker.stage, stage);
        QCOMPARE(valuesOf(worker.rulexml), values);
        QCOMPARE(http.requests.size(), before + posts);
        if (!failed)
            QVERIFY(!worker.docstr.isEmpty());
        if (posts) {
            const QByteArray body = http.requests.last().mid(http.requests.last().indexOf("\r\n\r\n") + 4);
            QCOMPARE(body, ("norvelcontent=" + worker.docstr + "&tzvaamrulexml=").toLatin1()
                               + worker.rulexml.toUtf8().toBase64());
        }
        // A failed hand-in is repeated from the packing on.
        if (!failed && posts) {
            http.answers["up"].body = "ERR数据库执行失败";
            worker.Controlcommand("CloseAndAssesfile");
            QCOMPARE(worker.stage, 5);
            QVERIFY(worker.failed);
            QCOMPARE(worker.retstr, QString::fromUtf8("数据库执行失败"));
            http.answers["up"].body = "+OK";
        }
    }

    // A refused upload of the answer document: the student panel shows the
    // worker's message, the server's text without its "ERR" mark.
    void uploadRefusalIsShownAsItsText_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("room loading") << QByteArray("ERR试卷正在生成请稍后。") << QString::fromUtf8("试卷正在生成请稍后。");
        QTest::newRow("handed in") << QByteArray("ERR你已经交卷") << QString::fromUtf8("你已经交卷");
        QTest::newRow("no reply") << QByteArray() << QString::fromUtf8("与服务器断开,请检查网络是否正常");
    }

    void uploadRefusalIsShownAsItsText()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        TZVOperationWorker worker;
        prepare(worker);
        worker.assestype = 0;
        QVERIFY(ZvCommon::WriteStrFromFile(ZvDrives::map("x:/doc/answer.xml"), QString(kIpAnswer)));
        const int before = http.requests.size();
        http.answers["up"].body = reply;
        worker.Controlcommand("CloseAndAssesfile");
        http.answers["up"].body = "+OK";
        QCOMPARE(http.requests.size(), before + 1);
        QVERIFY(worker.failed);
        QCOMPARE(worker.message, shown);
    }

    // Several documents: each assessed with its application's points, merged.
    void multiDocumentAssessment_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("retstr");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("network settings") << "AAMIP" << false << "+OK" << QStringList{"1", "255.0.0.0"};
        QTest::newRow("unknown module") << "RUDNothing" << true << QString::fromUtf8("无效的题型")
                                        << QStringList{"", ""};
    }

    void multiDocumentAssessment()
    {
        QFETCH(QString, module);
        QFETCH(bool, failed);
        QFETCH(QString, retstr);
        QFETCH(QStringList, values);
        ZvWebPage page;
        TSoftversion list;
        QFile environment(":/new/prefix1/img/environment.xml");
        QVERIFY(environment.open(QIODevice::ReadOnly));
        list.loadxmltolist(QString::fromUtf8(environment.readAll()));
        page.softList1 = &list;
        TZVOperationWorker worker;
        prepare(worker);
        worker.pageobject = &page;
        worker.appid = 21;
        worker.rulexml = ruleOf(kOpenedPoint + kMaskPoint);
        worker.ruleattrxml = Tasses().elementtoattr(worker.rulexml);
        worker.zonghelist = {QVariantMap{{"AAMname", module}, {"docname", "answer.xml"}}};
        worker.openedmap["Q1" + module] = "1";
        QVERIFY(ZvCommon::WriteStrFromFile(ZvDrives::map("x:/doc/answer.xml"), QString(kIpAnswer)));
        QSignalSpy ended(&worker, &TZVOpenCommonObject::closeAndAssessignalfile);
        worker.Controlcommand("CloseAndAssesfile");
        QCOMPARE(ended.count(), 1);
        QCOMPARE(worker.failed, failed);
        QCOMPARE(worker.retstr, retstr);
        QCOMPARE(valuesOf(worker.rulexml), values);
        page.softList1 = nullptr;
    }

    // The environment check: task programs by the component, office
    // applications against the standard document.
    void environmentCheck_data()
    {
        QTest::addColumn<int>("appid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("data");
        QTest::addColumn<QString>("retstr");
        QTest::newRow("zvip installed") << 26 << "AAMIP" << true << "OK";
        QTest::newRow("typing program missing")
            << 25 << "CharacterInput" << true << QString::fromUtf8("未检测到CharacterInput版本的软件,请正确安装!");
        QTest::newRow("Word without its application")
            << 7 << "word2003" << true << QString::fromUtf8("打开文档失败,请确认x:\\doc\\文档存在,且word2003软件安装正确!");
        QTest::newRow("test data missing") << 26 << "AAMIP" << false
                                           << QString::fromUtf8("环境检测数据不存在,请重新安装JQ。");
    }

    void environmentCheck()
    {
        QFETCH(int, appid);
        QFETCH(QString, name);
        QFETCH(bool, data);
        QFETCH(QString, retstr);
        const QString file = folder.path() + "/img/AAMdata.da";
        if (!data)
            QVERIFY(QFile::rename(file, file + ".away"));
        TZVOperationWorker worker;
        worker.axobject = component.get();
        worker.appid = appid;
        worker.appname = name;
        QSignalSpy ended(&worker, &TZVOpenCommonObject::checkappret);
        worker.Controlcommand("checkapp");
        if (!data)
            QVERIFY(QFile::rename(file + ".away", file));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(worker.retstr, retstr);
        QVERIFY(!worker.failed);
    }

    // A transfer that shows no progress between two ticks ends empty; a
    // complete answer is read whole.
    void transferWithoutProgressEnds()
    {
        http.answers["silent"].silent = true;
        http.answers["data"].body = QByteArray("material\0rest", 13);
        TZVOperationWorker worker;
        QCOMPARE(worker.Gethttpservervalue(http.url("data"), QString()), QString("material"));
        QSignalSpy stalled(&worker, &TZVOpenCommonObject::stopdown);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(worker.Gethttpservervalue(http.url("silent"), "a=1"), QString());
        QCOMPARE(stalled.count(), 1);
        QVERIFY(clock.elapsed() >= TZVOperationWorker::StallMs);
    }
};

ZV_TEST(tst_OperationWorker)
#include "tst_operationworker.moc"
