// The scoring component, loaded by path through the component loader and
// called with the signatures the evaluation makes. Its documents are written
// by the task programs' own code: zvip's dialog clicked in this process, the
// typing library loaded with dlopen and hosted here with the encryption
// library's cipher, zvwrite run as a program, zvie's answer files as zvie's
// own tests check them byte for byte. The answer folders travel as
// packed folder texts, as the client uploads them.
#include "ipv4dialog.h"
#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvdirdata.h"
#include "zvipentry.h"
#include "zvtest.h"
#include "zvtestfiles.h"
#include "zvtypinghost.h"
#include "zvwindowlink.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QLibrary>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstring>
#include <dlfcn.h>

namespace {

const char *const Init = "init(const int&,const QString&,const QString&,const QString&,const QString&,const QString&)";
const char *const GetUserCode = "getusercode(const QString&,QString&,QString,)";
const char *const StrToDir = "strtodir(const QString&,const QString&)";
const char *const OpenDoc = "opendoc(const QString&,const int&,const int&)";
const char *const LoadCommitXml = "loadcommitxml(const QString&)";
const char *const CloseDoc = "closedoc(const QString&)";
const char *const GetCommitXmlValue = "getcommitxmlvalue()";
const char *const FreeModel = "freemodel(const QString&)";
const char *const FreeObj = "freeobj()";

// A key other than the built-in one, set in config/security.ini beside the
// "program": the component and the task programs must both use it.
const char *const ConfiguredKey = "TESTKEY#0023.zv";

using CryptFunc = int (*)(const char *, const char *, char **);
using ReleaseFunc = void (*)(int);

QByteArray crypt(const char *name, const QByteArray &key, const QByteArray &input)
{
    QLibrary library(ZvTest::built(ZV_ENCRYPT_LIBRARY));
    const auto function = reinterpret_cast<CryptFunc>(library.resolve(name));
    const auto release = reinterpret_cast<ReleaseFunc>(library.resolve("release"));
    char *out = nullptr;
    const int handle = function && release ? function(key.constData(), input.constData(), &out) : 0;
    if (handle <= 0)
        return QByteArray();
    const QByteArray result(out);
    release(handle);
    return result;
}

// The typing library's host callbacks: the file form is the encryption
// library's cipher text of the Base64 of the text.
using ZvTypingHost::put;
int hostEncode(const char *input, char *output)
{
    return put(crypt("zvencrypt", ConfiguredKey, QByteArray(input).toBase64()), output);
}
int hostDecode(const char *input, char *output)
{
    return put(crypt("zvdecrypt", ConfiguredKey, QByteArray(input)), output);
}

using ZvTest::readFile;

using ZvTest::writeFile;

QByteArray packed(const QString &folder)
{
    QByteArray text;
    return ZvDirData::packFolder(folder, &text) ? text : QByteArray();
}

// The rule XML of a group as the evaluation builds it: one item per rule.
QString rules(const QStringList &parameters, const QString &pseudo = QString::fromUtf8("等于;x"))
{
    QDomDocument doc;
    QDomElement root = doc.createElement("root");
    doc.appendChild(root);
    for (int i = 0; i < parameters.size(); ++i) {
        QDomElement item = doc.createElement("item");
        item.setAttribute("guid", QStringLiteral("G%1").arg(i));
        item.setAttribute("objectid", 1);
        item.setAttribute("id", i);
        item.setAttribute("para", parameters.at(i));
        item.setAttribute("value", "");
        item.setAttribute("intertype", "AAMIP");
        item.setAttribute("weight", "1");
        item.setAttribute("pseudoevaluation", pseudo);
        root.appendChild(item);
    }
    return doc.toString(1);
}

// guid -> value of a result XML; every element must keep its guid and
// pseudo-evaluation, which the rule writer reads.
QMap<QString, QString> values(const QString &xml, const QString &pseudo = QString::fromUtf8("等于;x"))
{
    QMap<QString, QString> result;
    QDomDocument doc;
    if (!doc.setContent(xml))
        return result;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!e.hasAttribute("value") || e.attribute("pseudoevaluation") != pseudo)
            return {};
        result.insert(e.attribute("guid"), e.attribute("value"));
    }
    return result;
}

} // namespace

class TstScoring : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir *appDir = nullptr;
    QTemporaryDir *drives = nullptr;
    QByteArray savedAppDir;
    QByteArray savedDrives;
    ZvAxObject *component = nullptr;

    QString call(const char *signature, const QVariantList &args = {})
    {
        return component->dynamicCall(signature, args).toString();
    }
    QString workRoot() const { return drives->path() + "/c/myexam"; }
    QString examDoc() const { return drives->path() + "/x/doc"; }

    // The evaluation's steps up to the opened document: work folder, answer
    // folder unpacked into "doc", then the document opened.
    QString openAnswer(const QByteArray &answerText, const QString &name, int appid)
    {
        call(GetUserCode, {"S001", QStringLiteral("{u}"), QStringLiteral("{e1}")});
        call(StrToDir, {"createdoc", ""});
        if (call(StrToDir, {"doc", QString::fromLatin1(answerText)}) != "+OK")
            return "unpack failed";
        return call(OpenDoc, {name, appid, 3});
    }

    QMap<QString, QString> score(const QStringList &parameters)
    {
        call(LoadCommitXml, {rules(parameters)});
        call(CloseDoc, {"2flash"});
        return values(call(GetCommitXmlValue));
    }

private slots:
    void initTestCase()
    {
        savedAppDir = qgetenv("ZV_APPDIR");
        savedDrives = qgetenv("ZV_DRIVES");
    }

    void init()
    {
        appDir = new QTemporaryDir;
        drives = new QTemporaryDir;
        QVERIFY(QDir().mkpath(appDir->path() + "/config"));
        QVERIFY(writeFile(appDir->path() + "/config/security.ini",
                          QByteArray("[components]\nkey=") + ConfiguredKey + "\n"));
        QVERIFY(QFile::copy(ZvTest::built(ZV_ENCRYPT_LIBRARY), appDir->path() + "/libencrypt.so"));
        QVERIFY(QFile::copy(ZvTest::built(ZV_SCORING_LIBRARY), appDir->path() + "/libProjectserverzvass.so"));
        QVERIFY(QDir().mkpath(examDoc()));
        qputenv("ZV_APPDIR", appDir->path().toLocal8Bit());
        qputenv("ZV_DRIVES", drives->path().toLocal8Bit());
        // Loaded by its Windows name from the program folder, as the server does.
        component = new ZvAxObject(ZvComObject::CreateComObjectFromDll(appDir->path() + "/Projectserverzvass.dll",
                                                                       ZvClassIds::Projectserverzvass));
        QVERIFY(!component->isNull());
        QCOMPARE(call(Init, {26, "AAMIP", "n", "", "n", QString::fromUtf8("本地连接 状态")}), QString("+OK"));
    }

    void cleanup()
    {
        delete component;
        component = nullptr;
        delete drives;
        delete appDir;
        qputenv("ZV_APPDIR", savedAppDir);
        qputenv("ZV_DRIVES", savedDrives);
    }

    void testOtherClassIdGivesNothing()
    {
        QVERIFY(!ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_SCORING_LIBRARY), ZvClassIds::Projectzvass));
    }

    void testNetworkSettingsWrittenByZvip()
    {
        QVERIFY(ZvZvipEntry::typeNetworkSettings<IPv4Dialog>());
        QCOMPARE(openAnswer(packed(examDoc()), "answer.xml", 26), QString("+OK"));
        const QMap<QString, QString> got =
            score({"Ipaddress", "ipset/mask", "data/ipset/gateway", "FIRSTDNS", "twodns", "nothing", ""});
        const QMap<QString, QString> expected{{"G0", "192.168.1.10"}, {"G1", "255.255.255.0"},
                                              {"G2", "192.168.1.1"},  {"G3", "8.8.8.8"},
                                              {"G4", ""},             {"G5", ""},
                                              {"G6", ""}};
        QCOMPARE(got, expected);

        // A second group of the same question finds "doc" unpacked and reads again.
        QCOMPARE(call(GetUserCode, {"S001", QStringLiteral("{u2}"), QStringLiteral("{e1}")}), QString("+OK"));
        QCOMPARE(call(OpenDoc, {"x:\\doc\\ANSWER.XML", 26, 3}), QString("+OK"));
        QCOMPARE(score({"mask"}), (QMap<QString, QString>{{"G0", "255.255.255.0"}}));
    }

    void testTypingWorkWrittenByTheTypingLibrary()
    {
        ZvTypingHost::Library library;
        QVERIFY2(library.load(ZvTest::built(ZV_TYPE_LIBRARY)), qPrintable(library.error()));

        QTemporaryDir task;
        QVERIFY(QDir().mkpath(task.path() + "/doc"));
        const QString model = QString::fromUtf8("春眠不觉晓 spring");
        QVERIFY(writeFile(task.path() + "/doc/2.txt", crypt("zvencrypt", ConfiguredKey, model.toUtf8().toBase64())));
        QTextEdit *typing = library.open(task.path(), hostEncode, hostDecode);
        QVERIFY(typing);
        const QString typed = QString::fromUtf8("春眠不觉 spr");
        typing->insertPlainText(QString::fromUtf8("春眠不觉"));
        QTest::keyClicks(typing, " spr");
        QCOMPARE(typing->toPlainText(), typed);
        QVERIFY(library.close());
        // Stored in file form only (cipher text in Base64, which may hold any short run of letters).
        QVERIFY(!readFile(task.path() + "/doc/answer.xml").contains(typed.toUtf8()));

        const QByteArray answer = packed(task.path() + "/doc");
        QCOMPARE(openAnswer(answer, "answer.xml", 25), QString("+OK"));
        QCOMPARE(score({"Correct", "zvtype/@Correct", "zvtype"}),
                 (QMap<QString, QString>{{"G0", typed}, {"G1", typed}, {"G2", ""}}));
        QCOMPARE(call(OpenDoc, {"1.txt", 25, 3}), QString("+OK"));
        QCOMPARE(score({"Correct"}), (QMap<QString, QString>{{"G0", typed}}));
    }

    void testTypingTestWrittenByZvwrite()
    {
        QDomDocument exercise;
        QDomElement data = exercise.createElement("data");
        exercise.appendChild(data);
        const QStringList names{"resource", "answer", "minute", "correct"};
        const QStringList texts{QString::fromUtf8("模型文本"), QString::fromUtf8("模型"), "05:00", "55"};
        for (int i = 0; i < 4; ++i) {
            QDomElement node = exercise.createElement(names.at(i));
            node.appendChild(exercise.createTextNode(texts.at(i)));
            data.appendChild(node);
        }
        QVERIFY(writeFile(examDoc() + "/answer.da",
                          crypt("zvencrypt", ConfiguredKey, exercise.toString(1).toUtf8().toBase64())));

        // zvwrite loads the exercise, runs and saves it again when closed by
        // its title. Its title's socket lives in a folder of this test only.
        QTemporaryDir sockets;
        const QByteArray savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", sockets.path().toLocal8Bit());
        QProcess program; // inherits ZV_APPDIR, ZV_DRIVES and TMPDIR
        const QByteArray before = readFile(examDoc() + "/answer.da");
        program.start(ZvTest::built(ZV_ZVWRITE_PROGRAM), {"x"});
        bool sent = false;
        QElapsedTimer clock;
        clock.start();
        while (program.waitForStarted() && !sent && clock.elapsed() < 30000) {
            sent = ZvWindowLink::send(QStringLiteral("打字测验"), "close");
            if (!sent)
                QTest::qWait(50);
        }
        qputenv("TMPDIR", savedTmp);
        QVERIFY(sent);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(readFile(examDoc() + "/answer.da") != before); // written again, freshly encrypted

        QCOMPARE(openAnswer(packed(examDoc()), "answer.da", 25), QString("+OK"));
        const QMap<QString, QString> got = score({"resource", "answer", "correct", "data/minute"});
        QCOMPARE(got.value("G0"), QString::fromUtf8("模型文本"));
        QCOMPARE(got.value("G1"), QString::fromUtf8("模型"));
        QCOMPARE(got.value("G2"), QString("55"));
        QVERIFY2(got.value("G3").startsWith("0"), qPrintable(got.value("G3")));
    }

    // zvie's answer files as zvie's own tests leave them (tests/data/zvie).
    void testBrowserAnswerWrittenByZvie_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("value");
        QTest::newRow("home page") << "homepage-loaded.xml" << "zvsetting/homepage/@homepage" << "WWW.ZvSearch.com";
        QTest::newRow("typed address") << "homepage-loaded.xml" << "data/zvhistory/url/@url" << "http://www.zvportal.com/";
        QTest::newRow("favourite name") << "favourites-deleted.xml" << "zvcollection/page/@name" << QString::fromUtf8("门户");
        QTest::newRow("favourite url") << "favourites-deleted.xml" << "zvcollection/page/@url" << "mail.zvmail.com/index.htm";
        QTest::newRow("search words") << "search.xml" << "zvseach/seach/@name" << QString::fromUtf8("考试");
        QTest::newRow("search engine") << "search.xml" << "zvseach/seach/@url" << "http://www.zvsearch.com";
        QTest::newRow("mail subject") << "mail.xml" << "zvemail/email/@captionemail" << QString::fromUtf8("会议通知");
        QTest::newRow("mail to") << "mail.xml" << "@theremail" << "teacher@zvmail.com";
        QTest::newRow("mail attachment") << "mail.xml" << "zvemail/email/@fileemail" << "a=b&c.doc";
        QTest::newRow("inbox read") << "mail.xml" << "zvinbox/email/@inbox" << "Yes";
        QTest::newRow("inbox unread") << "portal.xml" << "zvinbox/email/@inbox" << "";
        QTest::newRow("sections by position") << "anynames.xml" << "zvsetting/homepage/@homepage" << QString::fromUtf8("http://旧主页/");
    }

    void testBrowserAnswerWrittenByZvie()
    {
        QFETCH(QString, answer);
        QFETCH(QString, parameter);
        QFETCH(QString, value);
        QVERIFY(QFile::copy(ZvTest::dataPath("zvie/" + answer), examDoc() + "/answer.xml"));
        QCOMPARE(openAnswer(packed(examDoc()), "answer.xml", 12), QString("+OK"));
        QCOMPARE(score({parameter, "nothing"}), (QMap<QString, QString>{{"G0", value}, {"G1", ""}}));
    }

    // A rule on a section with several entries holds when any entry does:
    // the entry that satisfies it is answered, else the first.
    void testBrowserRuleIsJudgedOnEveryEntry_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("pseudo");
        QTest::addColumn<QString>("value");
        const QString equals = QString::fromUtf8("等于;");
        QTest::newRow("page visited second") << "homepage-loaded.xml" << "zvhistory/url/@url"
                                             << equals + "http://www.zvsearch.com/" << "http://www.zvsearch.com/";
        QTest::newRow("page visited first") << "homepage-loaded.xml" << "zvhistory/url/@url"
                                            << equals + "http://www.zvportal.com/" << "http://www.zvportal.com/";
        QTest::newRow("page never visited") << "homepage-loaded.xml" << "zvhistory/url/@url"
                                            << equals + "http://elsewhere/" << "http://www.zvportal.com/";
        QTest::newRow("contains, second entry") << "homepage-loaded.xml" << "data/zvhistory/url/@url"
                                                << QString::fromUtf8("精准扫描;") + "zvsearch" << "http://www.zvsearch.com/";
        QTest::newRow("not empty") << "homepage-loaded.xml" << "zvhistory/url/@url" << QString::fromUtf8("非空")
                                   << "http://www.zvportal.com/";
        QTest::newRow("single entry") << "homepage-loaded.xml" << "zvsetting/homepage/@homepage"
                                      << equals + "x" << "WWW.ZvSearch.com";
    }
    void testBrowserRuleIsJudgedOnEveryEntry()
    {
        QFETCH(QString, answer);
        QFETCH(QString, parameter);
        QFETCH(QString, pseudo);
        QFETCH(QString, value);
        QVERIFY(QFile::copy(ZvTest::dataPath("zvie/" + answer), examDoc() + "/answer.xml"));
        QCOMPARE(openAnswer(packed(examDoc()), "answer.xml", 12), QString("+OK"));
        call(LoadCommitXml, {rules({parameter}, pseudo)});
        call(CloseDoc, {"2flash"});
        QCOMPARE(values(call(GetCommitXmlValue), pseudo), (QMap<QString, QString>{{"G0", value}}));
    }

    void testUnreadableDocumentsGiveEmptyValues_data()
    {
        QTest::addColumn<int>("appid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        const QByteArray zvip = "<data><ipset><Ipaddress>1.2.3.4</Ipaddress></ipset></data>";
        const QByteArray form = crypt("zvencrypt", ConfiguredKey, QByteArray("typed").toBase64());
        const QString xml = "answer.xml";
        QTest::newRow("zvip garbage") << 26 << xml << xml << QByteArray("\x01\x02 not xml");
        QTest::newRow("zvip empty file") << 26 << xml << xml << QByteArray();
        QTest::newRow("zvip two settings") << 26 << xml << xml << QByteArray("<data><ipset/><ipset/></data>");
        QTest::newRow("typing answer in clear")
            << 25 << xml << xml << QByteArray("<data><zvtype Correct=\"typed\"/></data>");
        QTest::newRow("typing answer without zvtype") << 25 << xml << xml << QByteArray("<data><other/></data>");
        QTest::newRow("typing work without markers") << 25 << "1.txt" << "1.txt" << form;
        QTest::newRow("zvwrite garbage") << 25 << "answer.da" << "answer.da" << QByteArray("garbage text");
        QTest::newRow("zvwrite other key") << 25 << "answer.da" << "answer.da"
                                           << crypt("zvencrypt", "PLUMBA#7394.xr", QByteArray("<data/>").toBase64());
        QTest::newRow("zvie answer without six sections") << 12 << xml << xml << zvip;
        QTest::newRow("zvie garbage") << 12 << xml << xml << QByteArray("<data><a/><b/>");
        QTest::newRow("word document") << 7 << QString::fromUtf8("试题.doc") << QString::fromUtf8("试题.doc")
                                       << QByteArray("\xd0\xcf\x11\xe0");
        QTest::newRow("unknown application") << 99 << xml << xml << zvip;
        QTest::newRow("document missing") << 26 << "other.xml" << xml << zvip;
        QTest::newRow("name dot-dot") << 26 << ".." << xml << zvip;
        QTest::newRow("empty name") << 26 << "" << xml << zvip;
    }
    void testUnreadableDocumentsGiveEmptyValues()
    {
        QFETCH(int, appid);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(examDoc() + "/" + file, content));
        QCOMPARE(openAnswer(packed(examDoc()), name, appid), QString("+ERROR"));
        QCOMPARE(score({"Ipaddress", "Correct", "answer"}),
                 (QMap<QString, QString>{{"G0", ""}, {"G1", ""}, {"G2", ""}}));
    }

    void testWorkFolderStaysUnderTheWorkRoot_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("evaluation");
        QTest::addColumn<QString>("target");
        QTest::newRow("code with dot-dot") << "../../x" << "{e}" << "doc";
        QTest::newRow("code dot-dot") << ".." << "{e}" << "doc";
        QTest::newRow("code with backslash") << "a\\..\\.." << "{e}" << "doc";
        QTest::newRow("drive code") << "x:" << "{e}" << "doc";
        QTest::newRow("empty code") << "" << "{e}" << "doc";
        QTest::newRow("evaluation id dot-dot") << "S1" << ".." << "doc";
        QTest::newRow("target dot-dot") << "S1" << "{e}" << "../../..";
        QTest::newRow("target absolute drive") << "S1" << "{e}" << "c:/x";
    }
    void testWorkFolderStaysUnderTheWorkRoot()
    {
        QFETCH(QString, code);
        QFETCH(QString, evaluation);
        QFETCH(QString, target);
        QVERIFY(writeFile(examDoc() + "/answer.xml", "<data/>"));
        const QByteArray answer = packed(examDoc());
        call(GetUserCode, {code, QStringLiteral("{u}"), evaluation});
        QCOMPARE(call(StrToDir, {target, QString::fromLatin1(answer)}), QString("+ERROR"));
        QCOMPARE(call(OpenDoc, {"answer.xml", 26, 3}), QString("+ERROR"));
        // Only the exam drive's own folder is there.
        QCOMPARE(QDir(drives->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"x"});
    }

    void testWorkFolderBehindALinkIsRefused()
    {
        QTemporaryDir elsewhere;
        QVERIFY(QDir().mkpath(workRoot()));
        QVERIFY(QFile::link(elsewhere.path(), workRoot() + "/S001"));
        QVERIFY(writeFile(examDoc() + "/answer.xml", "<data/>"));
        call(GetUserCode, {"S001", QStringLiteral("{u}"), QStringLiteral("{e}")});
        QCOMPARE(call(StrToDir, {"createdoc", ""}), QString("+ERROR"));
        QCOMPARE(call(StrToDir, {"doc", QString::fromLatin1(packed(examDoc()))}), QString("+ERROR"));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void testMaterialAndAnswerUnpackIntoTheWorkFolder()
    {
        QTemporaryDir material;
        QVERIFY(writeFile(material.path() + "/2.txt", "model"));
        QVERIFY(writeFile(examDoc() + QString::fromUtf8("/答案.xml"), "<data/>"));
        // No work folder before getusercode.
        QCOMPARE(call(StrToDir, {"", QString::fromLatin1(packed(material.path()))}), QString("+ERROR"));
        QCOMPARE(call(GetUserCode, {"S001", QStringLiteral("{u}"), QStringLiteral("{e}")}), QString("+OK"));
        QCOMPARE(call(StrToDir, {"", QString::fromLatin1(packed(material.path()))}), QString("+OK"));
        QCOMPARE(call(StrToDir, {"createdoc", ""}), QString("+OK"));
        QCOMPARE(call(StrToDir, {"doc", QString::fromLatin1(packed(examDoc()))}), QString("+OK"));
        const QString work = workRoot() + "/S001/{e}";
        QCOMPARE(readFile(work + "/2.txt"), QByteArray("model"));
        QCOMPARE(readFile(work + QString::fromUtf8("/doc/答案.xml")), QByteArray("<data/>"));
        QCOMPARE(call(StrToDir, {"doc", "not a packed folder"}), QString("+ERROR"));
        QCOMPARE(call(StrToDir, {"doc", ""}), QString("+ERROR"));
    }

    void testRulesThatDoNotParseGiveNoResult()
    {
        QCOMPARE(call(LoadCommitXml, {"<root><item"}), QString("+ERROR"));
        QCOMPARE(call(GetCommitXmlValue), QString());
        QCOMPARE(call(LoadCommitXml, {rules({"Ipaddress"})}), QString("+OK"));
        QVERIFY(!call(GetCommitXmlValue).isEmpty());
        QCOMPARE(call(FreeModel, {""}), QString("+OK"));
        QCOMPARE(call(GetCommitXmlValue), QString());
        QCOMPARE(call(FreeObj), QString("+OK"));
    }
};

ZV_TEST(TstScoring)
#include "tst_scoring.moc"
