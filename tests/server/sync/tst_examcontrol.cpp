// The exam-control downloads against the central stand-in: the three files
// of the administrator folder replace the settings row of the given
// database only when all three arrived (quotes kept as they are), a paper
// tactics file is relayed, the admission-card template is fetched.
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvsynctest.h"
#include "zvroomreader.h"
#include "zvwebroom.h"

#include <QDir>

namespace {

const char kAdmin[] = "7A3F0C11-2B44-4E55-8D66-9E7788AA0B01";
const char kDownFile[] = "appcode/EnvirConfig/DownFile";

QString demoText(const QString &relative)
{
    QFile file(ZvTest::sourceDir() + QStringLiteral("/tools/central/demo/") + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

class TstExamControl : public QObject
{
    Q_OBJECT

    ZvCentralProcess central;
    std::unique_ptr<ZvModelFixture> fixture;
    std::unique_ptr<tzvsyndata> syndata;

    QString settingsRow(const QString &db = QStringLiteral("proxy.db"))
    {
        return fixture->query(QStringLiteral("select examstate||'#'||paperinfo||'#'||examneedsknowtics from "
                                             "Examination_examrtactics"),
                              db);
    }

private slots:
    void initTestCase() { QVERIFY(central.start()); }

    void init()
    {
        QVERIFY(ZvSyncTest::resetCentral(central));
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->exec(QStringLiteral("insert into Examination_examrtactics values ('old','old','old')")));
        syndata.reset(new tzvsyndata);
        syndata->setserverurl(central.url(QString()));
    }

    void cleanup()
    {
        syndata.reset();
        fixture.reset();
    }

    void testThreeFilesReplaceTheSettingsRow()
    {
        QVERIFY(fixture->makeDb(QStringLiteral("proxybase.db")));
        QVERIFY(fixture->exec(QStringLiteral("insert into Examination_examrtactics values ('a','b','c')"),
                              QStringLiteral("proxybase.db")));
        QString answer;
        QVERIFY(QMetaObject::invokeMethod(syndata.get(), "Getexamstate", Q_RETURN_ARG(QString, answer),
                                          Q_ARG(QString, QStringLiteral("proxybase.db")),
                                          Q_ARG(QString, QString::fromLatin1(kAdmin))));
        QCOMPARE(answer, QStringLiteral("+OK"));
        const QString row = settingsRow(QStringLiteral("proxybase.db"));
        QCOMPARE(row, demoText(QStringLiteral("examcontrol/examstate.xml")) + QLatin1Char('#')
                          + demoText(QStringLiteral("examcontrol/paperinfo.xml")) + QLatin1Char('#')
                          + demoText(QStringLiteral("examcontrol/Examknow.txt")));
        QVERIFY(row.contains(QStringLiteral("O'Neil's module")));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_examrtactics"),
                                QStringLiteral("proxybase.db")),
                 QStringLiteral("1"));
        QCOMPARE(settingsRow(), QStringLiteral("old#old#old"));
        QStringList bodies;
        for (const QJsonValue &request : ZvSyncTest::requests(central))
            bodies << request.toObject().value("body").toString();
        QCOMPARE(bodies, QStringList({QStringLiteral("filename=%1\\examstate.xml").arg(kAdmin),
                                      QStringLiteral("filename=%1\\paperinfo.xml").arg(kAdmin),
                                      QStringLiteral("filename=%1\\Examknow.txt").arg(kAdmin)}));
    }

    void testAnyFailureKeepsTheOldRow_data()
    {
        QTest::addColumn<int>("request"); // the one that fails, from 1
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("asked");
        const QString ninetyNine = QStringLiteral("+OK") + QString(99, QChar(0x8003));
        const QString hundred = QStringLiteral("+OK") + QString(100, QChar(0x8003));
        QTest::newRow("first refused") << 1 << "-ERR无此文件" << "网络异常" << 1;
        QTest::newRow("second refused") << 2 << "-ERR无此文件" << "网络异常" << 2;
        QTest::newRow("third without reply") << 3 << "" << "网络异常" << 3;
        QTest::newRow("examstate of 99 characters") << 1 << ninetyNine << "网络异常下载examstate.xml失败" << 1;
        QTest::newRow("paperinfo of 99 characters") << 2 << ninetyNine << "网络异常下载paperinfo.xml失败" << 2;
        QTest::newRow("notice of 99 characters") << 3 << ninetyNine << "网络异常下载Examknow.txt失败" << 3;
        QTest::newRow("notice of 100 characters") << 3 << hundred << "+OK" << 3;
    }

    void testAnyFailureKeepsTheOldRow()
    {
        QFETCH(int, request);
        QFETCH(QString, reply);
        QFETCH(QString, answer);
        QFETCH(int, asked);
        // The same path serves all three: the replies queue up.
        for (int i = 1; i < request; ++i)
            QVERIFY(ZvSyncTest::inject(central, kDownFile, QStringLiteral("+OK") + QString(120, QLatin1Char('x'))));
        QVERIFY(ZvSyncTest::inject(central, kDownFile, reply));
        const QString before = settingsRow();
        QCOMPARE(syndata->Getexamstate(QStringLiteral("proxy.db"), QString::fromLatin1(kAdmin)), answer);
        QCOMPARE(ZvSyncTest::requests(central).size(), asked);
        if (answer == QLatin1String("+OK"))
            QCOMPARE(settingsRow(), QString(120, QLatin1Char('x')) + QLatin1Char('#') + QString(120, QLatin1Char('x'))
                                        + QLatin1Char('#') + reply.mid(3));
        else
            QCOMPARE(settingsRow(), before);
    }

    void testPaperTactics_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("answer");
        QTest::newRow("demo file") << "standard.xml" << "+OK" + demoText(QStringLiteral("tactics/standard.xml"));
        QTest::newRow("unknown") << "none.xml" << "网络异常获取none.xml策略失败";
        QTest::newRow("empty name") << "" << "网络异常获取策略失败";
    }

    void testPaperTactics()
    {
        QFETCH(QString, name);
        QFETCH(QString, answer);
        QCOMPARE(syndata->Getpapertactics(name), answer);
        QCOMPARE(ZvSyncTest::requests(central).at(0).toObject().value("body").toString(), "filename=" + name);
    }

    void testAdmissionCardTemplate()
    {
        QCOMPARE(syndata->PrintStuCard(central.url(QString())), QStringLiteral("ERR代理发生异常"));
        const QJsonObject asked = ZvSyncTest::requests(central).at(0).toObject();
        QCOMPARE(asked.value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(asked.value("path").toString(), QStringLiteral("PrintCard"));
        QVERIFY(ZvSyncTest::inject(central, QStringLiteral("PrintCard"), QStringLiteral("-ERR")));
        QCOMPARE(syndata->PrintStuCard(central.url(QString())), QStringLiteral("ERR网络异常"));
    }

    void testAdmissionTicketsFromTheDemoTemplate()
    {
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_name,"
            "Examination_Student_identity) values ('A','20260001','王小明','1101'),('B','20260002','李华','1102'),"
            "('C','20260003','张三','1103'),('D','20260004','赵四','1104')")));
        ZvWebRoom::setServerTime(QDateTime(QDate(2026, 12, 13), QTime(8, 30, 5)));
        syndata->mainwindow = zvTestWindow();
        QCOMPARE(syndata->PrintStuCard(central.url(QString())), QStringLiteral("+OK"));
        QString page;
        QVERIFY(ZvCommon::getStrFromFile(fixture->path(QStringLiteral("html/20261213083005准考证.html")), page));
        QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(page.contains(QStringLiteral("src=\"../zvproxydata/pic/20260001.jpg\"")));
        QVERIFY(page.contains(QStringLiteral("<p>姓名：赵四</p><p>准考证号：20260004</p><p>身份证号：1104</p>")));
        QVERIFY(!page.contains(QStringLiteral("替换")) && !page.contains(QStringLiteral("相片")));
        // Three tickets a page: one break, after the third.
        QCOMPARE(page.count(QStringLiteral("page-break-after")), 1);
        QVERIFY(page.indexOf(QStringLiteral("page-break-after")) > page.indexOf(QStringLiteral("20260003")));
        QVERIFY(page.indexOf(QStringLiteral("page-break-after")) < page.indexOf(QStringLiteral("20260004")));
        QVERIFY(page.endsWith(QStringLiteral("</body></html>")));
    }

    void testCandidatesOfTheOutboxAreDownloaded()
    {
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into RuRA_Message_Message(RuRA_Message_Message_guid,RuRA_Message_Message_to) values "
            "('A1000001-3333-4C44-8D55-2E66F77A8B01','Examination_Student'),"
            "('A1000002-3333-4C44-8D55-2E66F77A8B02','Examination_Student'),('X','uploadscore')")));
        QCOMPARE(syndata->Downstudentsfromoutbox(), QStringLiteral("+OK"));
        QCOMPARE(fixture->query(QStringLiteral("select group_concat(Examination_Student_code) from "
                                               "(select Examination_Student_code from Examination_Student order by 1)")),
                 QStringLiteral("20260001,20260002"));
        QCOMPARE(fixture->query(QStringLiteral("select group_concat(RuRA_Message_Message_guid) from RuRA_Message_Message")),
                 QStringLiteral("X"));
        QVERIFY(QFile::exists(fixture->path(QStringLiteral("zvproxydata/pic/20260001.jpg"))));
        // Without a photo no file is written.
        QVERIFY(!QFile::exists(fixture->path(QStringLiteral("zvproxydata/pic/20260002.jpg"))));
    }
};

ZV_TEST(TstExamControl)
#include "tst_examcontrol.moc"
