#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvdirdata.h"
#include "zvdrives.h"
#include "zvtest.h"
#include "zvtestfiles.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

namespace {

const char *const GetUserCode = "getusercode(const QString&,QString&,QString,)";
const char *const StrToDir = "strtodir(const QString&,const QString&)";
const char *const OpenDoc = "opendoc(const QString&,const int&,const int&)";
const char *const AssessDoc = "assessdoc(const QString&)";
const char *const CloseDoc = "closedoc(const QString&)";
const QString Folder = "{6f1c2a7e-0d4b-4c1e-9a0f-2b3c4d5e6f70}";

constexpr auto &writeFile = ZvTest::writeFileAndFolder;

// zvip's answer file.
const QByteArray IpAnswer = "<data><ipset><Ipaddress>10.0.0.5</Ipaddress><mask>255.0.0.0</mask>"
                            "<gateway>10.0.0.1</gateway><firstdns>1.1.1.1</firstdns><twodns>1.0.0.1</twodns></ipset></data>";

QString request(const QStringList &parameters)
{
    QString xml = "<assess modelid=\"1\">";
    for (const QString &parameter : parameters)
        xml += "<kp guid=\"G\" para=\"" + parameter + "\"/>";
    return xml + "</assess>";
}

QStringList valuesOf(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    QStringList values;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        values << e.attribute("value");
    return values;
}

// The drive folders under a temporary folder while the object lives.
class Drives
{
public:
    Drives() : saved(qgetenv("ZV_DRIVES")) { qputenv("ZV_DRIVES", dir.path().toLocal8Bit()); }
    ~Drives()
    {
        if (saved.isNull())
            qunsetenv("ZV_DRIVES");
        else
            qputenv("ZV_DRIVES", saved);
    }
    QTemporaryDir dir;

private:
    QByteArray saved;
};

} // namespace

class TstAssessment : public QObject
{
    Q_OBJECT
private slots:
    void testLoadedByDllNameFromProgramFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(ZvTest::built(ZV_ASSESSMENT_LIBRARY), dir.path() + "/libProjectzvass.so"));
        const QString path = dir.path() + "/Projectzvass.dll";
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(path, ZvClassIds::Projectzvass));
        QVERIFY(!object.isNull());
        const QString version = object.dynamicCall("getdllversion(const QString&)", {path}).toString();
        QVERIFY(!version.isEmpty());
        QVERIFY(version.contains('.'));
    }

    void testEncryptedTextDecrypts()
    {
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        const QString base64 = QString::fromLatin1(QString::fromUtf8("时间").toUtf8().toBase64());
        const QString cipher =
            object.dynamicCall("Encrydata(const QString&,const QString&)", {"PLUMBA#7394.xr", base64}).toString();
        QVERIFY(!cipher.isEmpty());
        QVERIFY(cipher != base64);
        QCOMPARE(object.dynamicCall("Decrydata(const QString&,const QString&)", {"PLUMBA#7394.xr", cipher})
                     .toString(),
                 base64);
        QCOMPARE(object.dynamicCall("Decrydata(const QString&,const QString&)", {"other", cipher}).toString(),
                 QString());
    }

    void testModelStartAndEnd()
    {
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        const QVariant ready = object.dynamicCall(
            "init(const int&,const QString&,const QString&,const QString&,const QString&,const QString&)",
            {3, "Word", "Word.Application", "OpusApp", "", ""});
        QVERIFY(ready.toString().contains("OK"));
        QVERIFY(object.dynamicCall("freemodel(const QString&)", {""}).isValid());
    }

    void testServerInitWithoutWindowTitle()
    {
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        QCOMPARE(object.dynamicCall("init(const int&,const QString&,const QString&,const QString&,const QString&)",
                                    {26, "AAMIP", "n", "", "n"})
                     .toString(),
                 QStringLiteral("OK"));
    }

    void testAssessesADocumentOfTheWorkFolder()
    {
        Drives drives;
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        QTemporaryDir answer;
        QVERIFY(writeFile(answer.path() + "/answer.xml", IpAnswer));
        QByteArray packed;
        QVERIFY(ZvDirData::packFolder(answer.path(), &packed));

        // Nothing of its own to unpack; the packed answer goes into the work folder's doc.
        QCOMPARE(object.dynamicCall(GetUserCode, {"stu", "ITEM", Folder}).toString(), QString());
        QCOMPARE(object.dynamicCall(StrToDir, {"doc", QString::fromLatin1(packed)}).toString(), QStringLiteral("+OK"));
        const QString document = "c:/myexam/stu/" + Folder + "/doc/answer.xml";
        QVERIFY(QFile::exists(ZvDrives::map(document)));
        QCOMPARE(object.dynamicCall(OpenDoc, {document, 26, 3}).toString(), QStringLiteral("+OK"));
        QCOMPARE(object.dynamicCall(CloseDoc, {""}).toString(), QStringLiteral("+OK"));
        QCOMPARE(object.dynamicCall(OpenDoc, {"C:\\myexam\\stu\\" + Folder + "\\doc\\answer.xml", 26, 4}).toString(),
                 QStringLiteral("+OK"));
        const QString assessed = object.dynamicCall(AssessDoc, {request({"ipset/mask", "gateway", "none"})}).toString();
        QCOMPARE(valuesOf(assessed), (QStringList{"255.0.0.0", "10.0.0.1", ""}));

        // Closed, or a document without a reader here: every value empty.
        object.dynamicCall(CloseDoc, {""});
        QCOMPARE(valuesOf(object.dynamicCall(AssessDoc, {request({"mask"})}).toString()), QStringList{""});
        QVERIFY(writeFile(ZvDrives::map("c:/myexam/stu/a.doc"), "not a document of ours"));
        QCOMPARE(object.dynamicCall(OpenDoc, {"c:/myexam/stu/a.doc", 7, 3}).toString(), QStringLiteral("+OK"));
        QCOMPARE(valuesOf(object.dynamicCall(AssessDoc, {request({"mask"})}).toString()), QStringList{""});
        QCOMPARE(object.dynamicCall(OpenDoc, {"c:/myexam/stu/a.doc", 7, 6}).toString(), QStringLiteral("+OK"));
        QCOMPARE(object.dynamicCall("freemodel(const QString&)", {""}).toString(), QStringLiteral("+OK"));
    }

    // The author's folder packs into one text that unpacks to the same files;
    // a relative document name opens in the work folder.
    void testPacksTheAuthorFolderAndOpensRelativeNames()
    {
        Drives drives;
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        QVERIFY(writeFile(ZvDrives::map("c:/myexam/zvauthor/doc/answer.xml"), IpAnswer));
        QVERIFY(writeFile(ZvDrives::map("c:/myexam/zvauthor/模板.txt"), "模板"));
        const QString packed = object.dynamicCall("dirtostr(const QString&)", {"c:\\myexam\\zvauthor"}).toString();
        QVERIFY(!packed.isEmpty() && packed != "+ERROR");
        QTemporaryDir copy;
        QVERIFY(ZvDirData::unpackFolder(packed.toLatin1(), copy.path()));
        QCOMPARE(ZvTest::readFile(copy.path() + "/doc/answer.xml"), IpAnswer);
        QCOMPARE(ZvTest::readFile(copy.path() + "/模板.txt"), QByteArray("模板"));

        object.dynamicCall(GetUserCode, {"zvauthor", "KEY", Folder});
        QCOMPARE(object.dynamicCall(StrToDir, {"", packed}).toString(), QStringLiteral("+OK"));
        QCOMPARE(object.dynamicCall(OpenDoc, {"doc\\answer.xml", 26, 2}).toString(), QStringLiteral("+OK"));
        QCOMPARE(valuesOf(object.dynamicCall(AssessDoc, {request({"gateway"})}).toString()), QStringList{"10.0.0.1"});
        QCOMPARE(object.dynamicCall(OpenDoc, {"doc/none.xml", 26, 2}).toString(), QStringLiteral("+ERROR"));
    }

    // The teacher's fields: 参数 alone, nothing selected; the standard save
    // packs the folder of the author's opened document, even after closedoc,
    // and fails once that folder has gone.
    void testTeacherViewAndStandardPacking()
    {
        Drives drives;
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        QDomDocument view;
        QVERIFY(view.setContent(object.dynamicCall("setobj(const int&)", {"18"}).toString()));
        QMap<QString, QString> shown;
        for (QDomElement e = view.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            shown.insert(e.attribute("name"), e.attribute("visible") + ":" + e.attribute("value"));
        QCOMPARE(shown, (QMap<QString, QString>{{"biglb", "false:节    号"}, {"bigedit", "false:"},
                                                 {"orderlb", "false:正文序号"}, {"orderedit", "false:"},
                                                 {"paralb", "True:参数"}, {"paraedit", "True:"}}));
        QDomDocument selection;
        QVERIFY(selection.setContent(object.dynamicCall("getpara(const int&)", {"18"}).toString()));
        const QDomElement node = selection.firstChild().toElement();
        for (const char *name : {"bigobj", "obj", "para"}) {
            QVERIFY(node.hasAttribute(name));
            QVERIFY(node.attribute(name).isEmpty());
        }

        object.dynamicCall(GetUserCode, {"zvauthor", "KEY", Folder});
        const QString doc = ZvDrives::map("c:/myexam/zvauthor/" + Folder + "/doc");
        QVERIFY(writeFile(doc + "/answer.xml", IpAnswer));
        QVERIFY(writeFile(ZvDrives::map("x:/doc/other.xml"), "x"));
        QCOMPARE(object.dynamicCall(OpenDoc, {"doc\\answer.xml", 26, 2}).toString(), QStringLiteral("+OK"));
        object.dynamicCall(CloseDoc, {""});
        const QString packed = object.dynamicCall("dirtostr(const QString&)", {""}).toString();
        QTemporaryDir copy;
        QVERIFY(ZvDirData::unpackFolder(packed.toLatin1(), copy.path()));
        QCOMPARE(QDir(copy.path()).entryList(QDir::Files), QStringList{"answer.xml"});
        QCOMPARE(ZvTest::readFile(copy.path() + "/answer.xml"), IpAnswer);
        QVERIFY(QDir(doc).removeRecursively());
        QCOMPARE(object.dynamicCall("dirtostr(const QString&)", {""}).toString(), QStringLiteral("+ERROR"));
        // A freed model packs the exam drive's doc again.
        object.dynamicCall("freemodel(const QString&)", {""});
        QTemporaryDir drive;
        QVERIFY(ZvDirData::unpackFolder(object.dynamicCall("dirtostr(const QString&)", {""}).toString().toLatin1(),
                                        drive.path()));
        QCOMPARE(QDir(drive.path()).entryList(QDir::Files), QStringList{"other.xml"});
    }

    // x:/doc at an opening of a question: the work folder's doc (the
    // material, or the earlier answer) laid out, except when x:/doc holds
    // the same candidate's work on the same question and that question was
    // never ended (handed in, given up, freed) because its client ended.
    void testOpeningKeepsUnfinishedWork_data()
    {
        QTest::addColumn<QString>("ending"); // of the first opening: "" (its client ended), or the call
        QTest::addColumn<QString>("code");   // the second opening's candidate
        QTest::addColumn<QString>("question");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("client ended: the work stays") << "" << "stu" << "Q1" << QByteArray("work");
        QTest::newRow("another question") << "" << "stu" << "Q2" << QByteArray("material");
        QTest::newRow("another candidate") << "" << "stu2" << "Q1" << QByteArray("material");
        QTest::newRow("handed in") << "closedoc" << "stu" << "Q1" << QByteArray("material");
        QTest::newRow("given up") << "abandon" << "stu" << "Q1" << QByteArray("material");
        QTest::newRow("model freed") << "freemodel" << "stu" << "Q1" << QByteArray("material");
    }

    void testOpeningKeepsUnfinishedWork()
    {
        QFETCH(QString, ending);
        QFETCH(QString, code);
        QFETCH(QString, question);
        QFETCH(QByteArray, shown);
        Drives drives;
        QTemporaryDir material;
        QVERIFY(writeFile(material.path() + "/answer.xml", "material"));
        QByteArray packed;
        QVERIFY(ZvDirData::packFolder(material.path(), &packed));
        const QString answer = ZvDrives::map("x:/doc/answer.xml");
        // Word (7): no task program of ours starts.
        {
            ZvAxObject first(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
            first.dynamicCall(GetUserCode, {"stu", "Q1", Folder});
            QCOMPARE(first.dynamicCall(StrToDir, {"doc", QString::fromLatin1(packed)}).toString(), QStringLiteral("+OK"));
            QCOMPARE(first.dynamicCall(OpenDoc, {"answer.xml", 7, 3}).toString(), QStringLiteral("+OK"));
            QCOMPARE(ZvTest::readFile(answer), QByteArray("material"));
            QVERIFY(writeFile(answer, "work"));
            if (ending == "closedoc")
                first.dynamicCall(CloseDoc, {"2"});
            else if (ending == "abandon")
                first.dynamicCall(OpenDoc, {"answer.xml", 7, 6});
            else if (ending == "freemodel")
                first.dynamicCall("freemodel(const QString&)", {""});
        }
        ZvAxObject second(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        second.dynamicCall(GetUserCode, {code, question, "{6f1c2a7e-0d4b-4c1e-9a0f-2b3c4d5e6f71}"});
        QCOMPARE(second.dynamicCall(StrToDir, {"doc", QString::fromLatin1(packed)}).toString(), QStringLiteral("+OK"));
        QCOMPARE(second.dynamicCall(OpenDoc, {"answer.xml", 7, 3}).toString(), QStringLiteral("+OK"));
        QCOMPARE(ZvTest::readFile(answer), shown);
    }

    void testRefusals_data()
    {
        QTest::addColumn<QString>("code");    // getusercode's first argument
        QTest::addColumn<QString>("call");    // "open", "unpack" or "assess"
        QTest::addColumn<QString>("argument");
        QTest::newRow("document outside the work root") << "stu" << "open" << "c:/other/answer.xml";
        QTest::newRow("document that is not there") << "stu" << "open" << "c:/myexam/stu/none.xml";
        QTest::newRow("climbing out of the work root") << "stu" << "open" << "c:/myexam/../other/answer.xml";
        QTest::newRow("relative document climbing out") << "stu" << "open" << "../../../other/answer.xml";
        QTest::newRow("packing outside the work root") << "stu" << "pack" << "c:/other";
        QTest::newRow("packing a missing folder") << "stu" << "pack" << "c:/myexam/none";
        QTest::newRow("packing a folder that is no drive path") << "stu" << "pack" << "/tmp";
        QTest::newRow("document climbing out of the exam drive's doc") << "stu" << "open" << "../other/answer.xml";
        QTest::newRow("document on a drive of its own") << "stu" << "open" << "x:other/answer.xml";
        QTest::newRow("unpacking above the work folder") << "stu" << "unpack" << "../..";
        QTest::newRow("unpacking into another drive") << "stu" << "unpack" << "d:/elsewhere";
        QTest::newRow("no work folder for a code with a separator") << "a/b" << "unpack" << "";
        QTest::newRow("request that does not parse") << "stu" << "assess" << "<assess";
    }

    void testRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, call);
        QFETCH(QString, argument);
        Drives drives;
        QVERIFY(writeFile(ZvDrives::map("c:/other/answer.xml"), IpAnswer));
        QVERIFY(QDir().mkpath(ZvDrives::map("c:/myexam")));
        ZvAxObject object(ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        object.dynamicCall(GetUserCode, {code, "ITEM", Folder});
        QTemporaryDir answer;
        QVERIFY(writeFile(answer.path() + "/answer.xml", IpAnswer));
        QByteArray packed;
        QVERIFY(ZvDirData::packFolder(answer.path(), &packed));
        QString reply;
        if (call == "open")
            reply = object.dynamicCall(OpenDoc, {argument, 26, 3}).toString();
        else if (call == "pack")
            reply = object.dynamicCall("dirtostr(const QString&)", {argument}).toString();
        else if (call == "unpack")
            reply = object.dynamicCall(StrToDir, {argument, QString::fromLatin1(packed)}).toString();
        else
            reply = object.dynamicCall(AssessDoc, {argument}).toString();
        QCOMPARE(reply, QStringLiteral("+ERROR"));
        // Nothing was written beside the drives' own folders.
        QCOMPARE(QDir(drives.dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"c"});
        QCOMPARE(QDir(ZvDrives::map("c:/")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"myexam", "other"}));
    }

    void testOtherClassIdGivesNothing()
    {
        QVERIFY(!ZvComObject::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), "{00000000-0000-0000-0000-000000000000}"));
    }
};

ZV_TEST(TstAssessment)
#include "tst_assessment.moc"
