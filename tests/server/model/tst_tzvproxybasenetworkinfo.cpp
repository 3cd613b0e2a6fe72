#include "tzvproxybasenetworkinfo.h"
#include "zvsettingsfixture.h"
#include "zvtest.h"

#include <QFile>
#include <QFileInfo>

using namespace ZvModelFixture;

namespace {

// A record holding a complete central answer.
void fillAnswer(TZVProxyBaseNetWorkInfo &info)
{
    info.setServerTime(QStringLiteral("2015-5-29 8:00:00"));
    info.setexamcode(QStringLiteral("{ab-cd}"));
    info.setAgentUrl(QStringLiteral("http://agent/"));
    info.setschoolstucountstr(QStringLiteral("{12}"));
    info.setmachineinfo(QStringLiteral("1,R1,一号机房||2,R2,二号机房"));
}

} // namespace

class TstTzvProxyBaseNetWorkInfo : public QObject
{
    Q_OBJECT

private slots:
    void constructionValues();
    void bracesAndCase();
    void papermoduleIsDecoded_data();
    void papermoduleIsDecoded();
    void checkbaseinfo_data();
    void checkbaseinfo();
    void clientXmlRoundTrips();
    void clientXmlIsOwnerOnly();
    void shortClientXmlIsReported();
    void missingClientXmlIsReported();
};

void TstTzvProxyBaseNetWorkInfo::constructionValues()
{
    TZVProxyBaseNetWorkInfo info;
    QVERIFY(info.getusername().isEmpty());
    QCOMPARE(info.getreadsign(), 0);
    QCOMPARE(info.getoverridefile(), 0);
    QVERIFY(info.backip.isEmpty());
    QCOMPARE(info.serverstate, QStringLiteral("1"));
    QCOMPARE(info.prosystate, QStringLiteral("0"));
    QVERIFY(qAbs(info.backtime.secsTo(QDateTime::currentDateTime())) < 60);
}

void TstTzvProxyBaseNetWorkInfo::bracesAndCase()
{
    TZVProxyBaseNetWorkInfo info;
    info.setexamcode(QStringLiteral("{ab-Cd}"));
    info.setschoolstucountstr(QStringLiteral("{AB}"));
    QCOMPARE(info.examcode, QStringLiteral("ab-Cd"));
    QCOMPARE(info.getexamcode(), QStringLiteral("AB-CD"));
    QCOMPARE(info.schoolstucount, QStringLiteral("AB"));
    QCOMPARE(info.getschoolstucountstr(), QStringLiteral("ab"));
    // Through the meta-object, as the XML conversions reach them.
    QCOMPARE(info.property("examcode").toString(), QStringLiteral("AB-CD"));
    QCOMPARE(info.property("schoolstucount").toString(), QStringLiteral("ab"));
}

void TstTzvProxyBaseNetWorkInfo::papermoduleIsDecoded_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    const QString xml = QStringLiteral("<modules><m>Word</m><m>图像</m></modules>");
    QTest::newRow("base64 of UTF-8") << QString::fromLatin1(xml.toUtf8().toBase64()) << xml;
    QTest::newRow("empty") << "" << "";
    QTest::newRow("cut at zero byte") << QString::fromLatin1(QByteArray("ab\0cd", 5).toBase64()) << "ab";
}

void TstTzvProxyBaseNetWorkInfo::papermoduleIsDecoded()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    TZVProxyBaseNetWorkInfo info;
    info.setpapermodule(value);
    QCOMPARE(info.getpapermodule(), stored);
}

void TstTzvProxyBaseNetWorkInfo::checkbaseinfo_data()
{
    QTest::addColumn<QString>("clear");
    QTest::addColumn<QString>("result");
    QTest::newRow("complete") << "" << "+OK";
    QTest::newRow("refusal before all") << "refused" << "学校未授权";
    QTest::newRow("no time, nothing else either") << "all" << "网络时间格式不正确,请联系管理员。";
    QTest::newRow("no time") << "servertime" << "网络时间格式不正确,请联系管理员。";
    QTest::newRow("no exam code") << "examcode" << "试卷编号为空。";
    QTest::newRow("no agent") << "agenturl" << "代理服务器地址为空。";
    QTest::newRow("no student figures") << "schoolstucount" << "缺少学生数据，请联系县级及以上管理员。";
    QTest::newRow("no rooms") << "machineinfo" << "请在考务系统中完善机房数据。";
}

void TstTzvProxyBaseNetWorkInfo::checkbaseinfo()
{
    QFETCH(QString, clear);
    QFETCH(QString, result);
    TZVProxyBaseNetWorkInfo info;
    fillAnswer(info);
    if (clear == QLatin1String("refused")) {
        info.setERRDATA(QStringLiteral("学校未授权"));
        info.setServerTime(QString());
        info.setmachineinfo(QString());
    } else if (clear == QLatin1String("all")) {
        info.setServerTime(QString());
        info.setexamcode(QString());
        info.setAgentUrl(QString());
        info.setschoolstucountstr(QString());
        info.setmachineinfo(QString());
    } else if (!clear.isEmpty()) {
        QVERIFY(info.setProperty(clear.toLatin1().constData(), QString()));
    }
    QCOMPARE(info.Checkbaseinfo(), result);
}

void TstTzvProxyBaseNetWorkInfo::clientXmlRoundTrips()
{
    AppDir dir;
    TZVProxyBaseNetWorkInfo info;
    fillAnswer(info);
    info.setguid(QStringLiteral("g"));
    info.SETdbstate(2);
    info.setusername(QStringLiteral("school01"));
    info.setpasswd(QStringLiteral("p'w<&>"));
    info.setlocalip(QStringLiteral("http://192.168.1.10:8080/"));
    info.setroomname(QStringLiteral("一号机房"));
    info.setroomguid(QStringLiteral("R1"));
    info.setoverridefile(1);
    info.setpapermodule(QString::fromLatin1(QByteArray("<modules><m>Word</m></modules>").toBase64()));
    const QString path = dir.path(QStringLiteral("client.xml"));
    QVERIFY(info.Writeclientxml(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QStringLiteral("<doc>\n <guid>G</guid>\n <dbstate>2</dbstate>\n <username>")));
    QVERIFY(text.contains(QStringLiteral(" <examcode>AB-CD</examcode>")));

    TZVProxyBaseNetWorkInfo read;
    QCOMPARE(read.Readclientxml(path), QStringLiteral("+OK"));
    const QMetaObject *meta = info.metaObject();
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const char *name = meta->property(i).name();
        QCOMPARE(read.property(name), info.property(name));
    }
}

void TstTzvProxyBaseNetWorkInfo::clientXmlIsOwnerOnly()
{
    AppDir dir;
    const QString path = dir.path(QStringLiteral("client.xml"));
    QFile wide(path);
    QVERIFY(wide.open(QIODevice::WriteOnly));
    wide.close();
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther));
    TZVProxyBaseNetWorkInfo info;
    info.setpasswd(QStringLiteral("secret"));
    QVERIFY(info.Writeclientxml(path));
    const QFileDevice::Permissions mode = QFileInfo(path).permissions();
    QVERIFY(mode.testFlag(QFileDevice::ReadOwner) && mode.testFlag(QFileDevice::WriteOwner));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(int(mode & others), 0);
}

void TstTzvProxyBaseNetWorkInfo::shortClientXmlIsReported()
{
    TZVProxyBaseNetWorkInfo info;
    info.setusername(QStringLiteral("before"));
    QCOMPARE(info.Readclientxml(ZvTest::dataPath(QStringLiteral("model/client.xml"))), QStringLiteral("ERR配置文件不完整"));
    QCOMPARE(info.getusername(), QStringLiteral("before"));
}

void TstTzvProxyBaseNetWorkInfo::missingClientXmlIsReported()
{
    AppDir dir;
    TZVProxyBaseNetWorkInfo info;
    QCOMPARE(info.Readclientxml(dir.path(QStringLiteral("client.xml"))), QStringLiteral("ERR配置文件不存在"));
}

ZV_TEST(TstTzvProxyBaseNetWorkInfo)
#include "tst_tzvproxybasenetworkinfo.moc"
