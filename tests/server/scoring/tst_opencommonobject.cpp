// The assessment component wrapper: one stored answer re-scored against the
// assessment component stand-in (loaded by path, as the maintenance tool
// makes it) with its report stored in Base64; the calls, their order and
// the reply tests against a scripted component; a component that could not
// be created.
#include "tsoftversion.h"
#include "tzvasiresponseitem.h"
#include "tzvopencommonobject.h"
#include "tzvsyndata.h"
#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvdirdata.h"
#include "zvdrives.h"
#include "zvproxydb.h"
#include "zvtest.h"
#include "zvtestfiles.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

using ZvTest::writeFile;

// The drive folders under a folder of the test while the object lives.
class DrivesAt
{
public:
    explicit DrivesAt(const QString &folder)
        : saved(qgetenv("ZV_DRIVES"))
    {
        qputenv("ZV_DRIVES", folder.toLocal8Bit());
    }
    ~DrivesAt()
    {
        if (saved.isNull())
            qunsetenv("ZV_DRIVES");
        else
            qputenv("ZV_DRIVES", saved);
    }

private:
    QByteArray saved;
};

// Points to assess in the attribute form, one "kp" per parameter.
QString request(const QStringList &parameters)
{
    QDomDocument doc;
    QDomElement root = doc.createElement("assess");
    root.setAttribute("modelid", "1");
    doc.appendChild(root);
    for (int i = 0; i < parameters.size(); ++i) {
        QDomElement point = doc.createElement("kp");
        point.setAttribute("guid", QStringLiteral("R%1").arg(i + 1));
        point.setAttribute("para", parameters.at(i));
        root.appendChild(point);
    }
    return doc.toString(1);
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

// A component that records its calls and answers as told.
class ScriptedComponent : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    QVariantMap replies; // by method, opendoc by "opendoc" + mode

    Q_INVOKABLE QString init(const int &appid, const QString &name, const QString &comstr, const QString &windowclass,
                             const QString &regcommand)
    {
        calls << QStringLiteral("init:%1,%2,%3,%4,%5").arg(appid).arg(name, comstr, windowclass, regcommand);
        return replies.value("init").toString();
    }
    Q_INVOKABLE QString getusercode(const QString &code, QString &key, QString folder)
    {
        const bool uuid = QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                              .match(folder)
                              .hasMatch();
        calls << QStringLiteral("getusercode:%1,%2,%3").arg(code, key, uuid ? "uuid" : folder);
        return replies.value("getusercode").toString();
    }
    Q_INVOKABLE QString strtodir(const QString &target, const QString &text)
    {
        calls << QStringLiteral("strtodir:%1,%2").arg(target, text);
        return replies.value("strtodir").toString();
    }
    Q_INVOKABLE QString opendoc(const QString &path, const int &appid, const int &mode)
    {
        calls << QStringLiteral("opendoc:%1,%2,%3").arg(path).arg(appid).arg(mode);
        return replies.value(QStringLiteral("opendoc%1").arg(mode)).toString();
    }
    Q_INVOKABLE QString closedoc(const QString &mode)
    {
        calls << QStringLiteral("closedoc:%1").arg(mode);
        return replies.value("closedoc").toString();
    }
    Q_INVOKABLE QString assessdoc(const QString &text)
    {
        calls << QStringLiteral("assessdoc:%1").arg(text);
        return replies.value("assessdoc").toString();
    }
    Q_INVOKABLE QString freemodel(const QString &mode)
    {
        calls << QStringLiteral("freemodel:%1").arg(mode);
        return replies.value("freemodel").toString();
    }
};

void fill(TZVOpenCommonObject &wrapper)
{
    wrapper.appid = 7;
    wrapper.name = "word2003";
    wrapper.windowclass = "OpusApp";
    wrapper.comstr = "word.application";
    wrapper.regcommand = "REG";
    wrapper.usercode = "STU";
    wrapper.itemguid = "ITEM";
    wrapper.docpath = "c:/myexam/STU/a.doc";
    wrapper.assessxml = "<assess/>";
}

} // namespace

class TestOpenCommonObject : public QObject
{
    Q_OBJECT

private slots:
    void testReassessesAStoredAnswerAndStoresItsReport()
    {
        QTemporaryDir drives;
        DrivesAt drivesAt(drives.path());

        // The stored answer: zvip's answer folder as the client uploads it packed,
        // in the candidate's answer item.
        QTemporaryDir work;
        QVERIFY(writeFile(work.path() + "/answer.xml",
                          "<data><ipset><Ipaddress>192.168.1.10</Ipaddress><mask>255.255.255.0</mask>"
                          "<gateway>192.168.1.1</gateway><firstdns>8.8.8.8</firstdns><twodns>8.8.4.4</twodns>"
                          "</ipset></data>"));
        QByteArray packed;
        QVERIFY(ZvDirData::packFolder(work.path(), &packed));
        QTemporaryDir data;
        const QString sheet = data.path() + "/sheet.db";
        QVERIFY(ZvProxyDb::create(sheet));
        TZVASIResponseItem item;
        item.databasename = sheet;
        item.setguid("ITEM-1");
        item.SETcontent(QString::fromLatin1(packed));
        item.SETassessmentItemGuid("Q26");
        QString insert;
        QVERIFY(item.addsql(insert));

        // The maintenance tool's steps: the documents under c:/myexam/<candidate>/,
        // the application of the question's type, the wrapper's three steps.
        TZVASIResponseItem stored;
        stored.databasename = sheet;
        stored.Getobj("select * from Zizezizidi_ASIResponseItem where Zizezizidi_ASIResponseItem_guid='ITEM-1'");
        stored.maptoobj();
        QVERIFY(QDir().mkpath(ZvDrives::map("c:/myexam/stu-1")));
        QVERIFY(ZvDirData::unpackFolder(stored.GETacontent().toLatin1(), ZvDrives::map("c:/myexam/stu-1")));
        TSoftversion applications;
        applications.loadxmltolist(TSoftversion::builtinxml());
        tzvsyndata names;
        const int index = applications.indexofname(names.GetTypename(26));
        QVERIFY(index >= 0);
        const TSoftversion *application = applications.softlist.at(index);

        ZvAxObject component(
            ZvCommon::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), ZvClassIds::Projectzvass));
        QVERIFY(!component.isNull());
        TZVOpenCommonObject wrapper;
        wrapper.component = &component;
        wrapper.appid = application->appid;
        wrapper.name = application->name;
        wrapper.windowclass = application->windowclass;
        wrapper.comstr = application->comstr;
        wrapper.regcommand = application->regcommand;
        wrapper.usercode = "stu-1";
        wrapper.itemguid = stored.GETguid();
        wrapper.docpath = "c:/myexam/stu-1/answer.xml";
        wrapper.assessxml = request({"ipset/mask", "gateway", "Ipaddress", "nothere"});
        wrapper.result.clear();
        QVERIFY2(wrapper.StudentOpenFile(), qPrintable(wrapper.message));
        QCOMPARE(wrapper.message, QStringLiteral("+OK"));
        QVERIFY2(wrapper.CloseAndAssesfile(), qPrintable(wrapper.message));
        QVERIFY(wrapper.Controlfreemodel());
        QCOMPARE(valuesOf(wrapper.result), (QStringList{"255.255.255.0", "192.168.1.1", "192.168.1.10", ""}));

        // The report, UTF-8 then Base64, in the answer item.
        stored.SETaAMReport(QString::fromLatin1(wrapper.result.toUtf8().toBase64()));
        QString update;
        QString where = "where Zizezizidi_ASIResponseItem_guid='ITEM-1'";
        QVERIFY(stored.updatesql(update, where));
        TZVASIResponseItem reread;
        reread.databasename = sheet;
        reread.Getobj("select * from Zizezizidi_ASIResponseItem");
        reread.maptoobj();
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(reread.GETaAMReport().toLatin1())), wrapper.result);
    }

    void testCallsAndReplies_data()
    {
        QTest::addColumn<QVariantMap>("replies");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("assessed"); // -1: not tried
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("calls");
        const QString init = "init:7,word2003,word.application,OpusApp,REG";
        const QString user = "getusercode:STU,ITEM,uuid";
        const QString open3 = "opendoc:c:/myexam/STU/a.doc,7,3";
        const QString open4 = "opendoc:c:/myexam/STU/a.doc,7,4";
        const QVariantMap good{{"opendoc3", "+OK"}, {"opendoc4", "+OK"}, {"assessdoc", "<r/>"}};
        QTest::newRow("nothing to unpack")
            << good << true << 1 << "+OK" << "<r/>"
            << QStringList{init, user, open3, "closedoc:", open4, "assessdoc:<assess/>", "closedoc:", "freemodel:"};
        QVariantMap unpack = good;
        unpack.insert("getusercode", "PACKED");
        unpack.insert("strtodir", "+OK");
        QTest::newRow("material unpacked into doc")
            << unpack << true << 1 << "+OK" << "<r/>"
            << QStringList{init, user, "strtodir:doc,PACKED", open3, "closedoc:", open4, "assessdoc:<assess/>",
                           "closedoc:", "freemodel:"};
        QVariantMap broken = unpack;
        broken.insert("strtodir", "+ERROR");
        QTest::newRow("unpacking fails") << broken << false << -1 << utf8("网络异常解压数据失败,请重试。") << ""
                                         << QStringList{init, user, "strtodir:doc,PACKED"};
        QVariantMap missing = good;
        missing.insert("opendoc3", "+ERROR");
        QTest::newRow("application missing") << missing << false << -1 << utf8("未检测到word2003版本的软件,请正确安装!")
                                             << "" << QStringList{init, user, open3};
        QVariantMap emptyOpen = good;
        emptyOpen.insert("opendoc3", "");
        QTest::newRow("any other open reply is success")
            << emptyOpen << true << 1 << "" << "<r/>"
            << QStringList{init, user, open3, "closedoc:", open4, "assessdoc:<assess/>", "closedoc:", "freemodel:"};
        QVariantMap reopen = good;
        reopen.insert("opendoc4", "+OK ");
        QTest::newRow("reopen must answer exactly +OK") << reopen << true << 0 << utf8("打开文档失败请重试") << ""
                                                        << QStringList{init, user, open3, "closedoc:", open4};
        QVariantMap refused = good;
        refused.insert("assessdoc", "+ERROR");
        QTest::newRow("assessment refused") << refused << true << 0 << utf8("测评文档失败请重试。") << "+ERROR"
                                            << QStringList{init, user, open3, "closedoc:", open4, "assessdoc:<assess/>"};
    }

    void testCallsAndReplies()
    {
        QFETCH(QVariantMap, replies);
        QFETCH(bool, opened);
        QFETCH(int, assessed);
        QFETCH(QString, message);
        QFETCH(QString, result);
        QFETCH(QStringList, calls);
        auto *scripted = new ScriptedComponent;
        scripted->replies = replies;
        ZvAxObject component(scripted);
        TZVOpenCommonObject wrapper;
        wrapper.component = &component;
        fill(wrapper);
        QCOMPARE(wrapper.StudentOpenFile(), opened);
        if (assessed >= 0)
            QCOMPARE(wrapper.CloseAndAssesfile(), assessed == 1);
        if (assessed == 1)
            QVERIFY(wrapper.Controlfreemodel());
        QCOMPARE(wrapper.message, message);
        QCOMPARE(wrapper.result, result);
        QCOMPARE(scripted->calls, calls);
    }

    void testFailedComponentCreationFailsTheOpen()
    {
        ZvAxObject none(ZvCommon::CreateComObjectFromDll(ZvTest::built(ZV_ASSESSMENT_LIBRARY), "{00000000-0000-0000-0000-000000000000}"));
        QVERIFY(none.isNull());
        for (ZvAxObject *component : {&none, static_cast<ZvAxObject *>(nullptr)}) {
            TZVOpenCommonObject wrapper;
            wrapper.component = component;
            fill(wrapper);
            QVERIFY(!wrapper.StudentOpenFile());
            QCOMPARE(wrapper.message, utf8("未能创建测评组件,请正确安装!"));
            QVERIFY(!wrapper.CloseAndAssesfile());
            QCOMPARE(wrapper.message, utf8("打开文档失败请重试"));
            QVERIFY(wrapper.Controlfreemodel());
        }
    }
};

ZV_TEST(TestOpenCommonObject)
#include "tst_opencommonobject.moc"
