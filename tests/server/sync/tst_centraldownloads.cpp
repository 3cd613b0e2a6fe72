// The nine per-table downloads against the central stand-in: each fills its
// table from the stand-in's demo school, read by position (the stand-in's
// own reply, the same pretty-printed, the same with every element renamed);
// a failure of the envelope, an empty payload or a failing insert leaves
// the old rows; central values reach SQL bound.
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvsynctest.h"
#include "zvwebroom.h"

#include <QDir>
#include <QDomDocument>
#include <QRegularExpression>

namespace {

const char kRoom[] = "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
const char kSchool[] = "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10";
const char kBatch1[] = "B7E1C2D3-2222-4B33-9C44-1D55E66F7A02";
const char kPaper[] = "F0A1B2C3-5555-4E66-8F77-4A88B99C0D01";

struct Download
{
    const char *slot;
    const char *path;     // the central path it asks
    const char *body;     // the body to ask the stand-in with for the variants
    bool post;
    const char *query;    // what it leaves in proxy.db
    const char *expected;
};

// What each download leaves, from the demo school.
const Download kDownloads[] = {
    {"DownSchoolInformation", "appcode/ExportMachineRoom/School", "roomGuid=C4D2A1E0-1111-4A22-8B33-0C44D55E6F01",
     true,
     "select Examination_School_guid,Examination_School_schoolCode,Examination_School_schoolName,"
     "Examination_School_reExam from Examination_School",
     "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10,100001,示范实验中学,1"},
    {"writeMachineRoom", "appcode/ExportMachineRoom", "sign=ROOM-301", true,
     "select Examination_MachineRoom_guid,Examination_MachineRoom_sign,Examination_MachineRoom_standbySign,"
     "Examination_MachineRoom_roomName,Examination_MachineRoom_machineCount,Examination_MachineRoom_createDate,"
     "Examination_MachineRoom_teaMachineGuid from Examination_MachineRoom",
     "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01,ROOM-301,ROOM-301-B,301机房,40,2026-02-20 08:00:00,"
     "D5E3B2F1-4444-4D55-9E66-3F77A88B9C01"},
    {"DownExportExamBatch", "appcode/ExportExamBatch/All", "", true,
     "select Examination_ExamBatch_guid,Examination_ExamBatch_number,Examination_ExamBatch_name,"
     "Examination_ExamBatch_startTime,Examination_ExamBatch_endTime,Examination_ExamBatch_minute,"
     "Examination_ExamBatch_activate,Examination_ExamBatch_sign,Examination_ExamBatch_stucount "
     "from Examination_ExamBatch order by Examination_ExamBatch_number",
     "B7E1C2D3-2222-4B33-9C44-1D55E66F7A02,1,第一场,2026-03-01 09:00:00,2026-03-01 10:30:00,60,0,PC1,3|"
     "B7E1C2D3-2222-4B33-9C44-1D55E66F7A03,2,第二场,2026-03-01 13:00:00,2026-03-01 14:30:00,60,0,PC2,0|"
     "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09,99,重考,2026-03-02 09:00:00,2026-03-02 10:30:00,60,0,PC9,0"},
    {"DownEnvirConfig", "appcode/EnvirConfig", "", true,
     "select Examination_Softcfg_guid,Examination_Softcfg_name,Examination_Softcfg_description,"
     "Examination_Softcfg_dbstate from Examination_EnvirConfig order by Examination_Softcfg_guid",
     "E5C0F1A2-6666-4F77-8A88-5B99C00D1E01,Word 2010,RUDWord2010,1|"
     "E5C0F1A2-6666-4F77-8A88-5B99C00D1E02,Excel 2010,RUDExcel2010,1|"
     "E5C0F1A2-6666-4F77-8A88-5B99C00D1E03,Photoshop,AAMPhotoshop,0"},
    {"DownStudentlist", "appcode/ExportMachineRoom/StudentList",
     "roomGuid=C4D2A1E0-1111-4A22-8B33-0C44D55E6F01&schoolGuid=5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10", true,
     "select RuRA_Message_Message_guid,RuRA_Message_Message_from,RuRA_Message_Message_name,"
     "RuRA_Message_Message_to,RuRA_Message_Message_dbstate from RuRA_Message_Message "
     "where RuRA_Message_Message_to='Examination_Student' order by RuRA_Message_Message_guid",
     "A1000001-3333-4C44-8D55-2E66F77A8B01,network,download,Examination_Student,0|"
     "A1000002-3333-4C44-8D55-2E66F77A8B02,network,download,Examination_Student,0|"
     "A1000003-3333-4C44-8D55-2E66F77A8B03,network,download,Examination_Student,0|"
     "A1000004-3333-4C44-8D55-2E66F77A8B04,network,download,Examination_Student,0|"
     "A1000005-3333-4C44-8D55-2E66F77A8B05,network,download,Examination_Student,0"},
    {"DownMaterialList", "appcode/Material/List", "", false,
     "select RuRA_Message_Message_guid,RuRA_Message_Message_to from RuRA_Message_Message "
     "where RuRA_Message_Message_to='Zizezizidi_RUDMaterial' order by RuRA_Message_Message_guid",
     "C1D2E3F4-7777-4A88-9B99-6C00D11E2F01,Zizezizidi_RUDMaterial|"
     "C1D2E3F4-7777-4A88-9B99-6C00D11E2F02,Zizezizidi_RUDMaterial"},
    {"DownExamCode", "appcode/ExamCode", "", true,
     "select Examination_ExamCode_guid,Examination_ExamCode_createDate,Examination_ExamCode_start,"
     "Examination_ExamCode_end,Examination_ExamCode_dbstate from Examination_ExamCode",
     "KS2026-0301,2026-02-01 08:00:00,1,500,1"},
    {"Downroomdata", "appcode/ExportExamBatch", "guid=B7E1C2D3-2222-4B33-9C44-1D55E66F7A02", true, "", ""},
    {"Downroompaper", "appcode/ExportAssessment",
     "roomGuid=C4D2A1E0-1111-4A22-8B33-0C44D55E6F01&batchGuid=B7E1C2D3-2222-4B33-9C44-1D55E66F7A02", true,
     "select Zizezizidi_Assessment_guid,Zizezizidi_Assessment_title,Zizezizidi_Assessment_score,"
     "Zizezizidi_Assessment_minute,Zizezizidi_Assessment_updateTime,Zizezizidi_Assessment_description,"
     "Zizezizidi_Assessment_dbstate from Zizezizidi_Assessment",
     "F0A1B2C3-5555-4E66-8F77-4A88B99C0D01,信息技术示范试卷,100,60,2026-02-15 10:00:00,4,1"},
};

const Download *downloadOf(const QString &slot)
{
    for (const Download &d : kDownloads) {
        if (slot == QLatin1String(d.slot))
            return &d;
    }
    return nullptr;
}

QString pretty(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    return doc.toString(4);
}

// Every element gets another name; the room must not care.
QString renamed(const QString &xml)
{
    QString out = xml;
    int n = 0;
    QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)"));
    QMap<QString, QString> names;
    QRegularExpressionMatchIterator it = tag.globalMatch(xml);
    while (it.hasNext()) {
        const QString name = it.next().captured(2);
        if (!names.contains(name))
            names.insert(name, QStringLiteral("n") + QString::number(++n));
    }
    for (auto name = names.constBegin(); name != names.constEnd(); ++name) {
        out.replace(QRegularExpression(QStringLiteral("<(/?)") + name.key() + QStringLiteral("([ />])")),
                    QStringLiteral("<\\1") + name.value() + QStringLiteral("\\2"));
    }
    return out;
}

} // namespace

class TstCentralDownloads : public QObject
{
    Q_OBJECT

    ZvCentralProcess central;
    std::unique_ptr<ZvModelFixture> fixture;
    std::unique_ptr<tzvsyndata> syndata;
    ZvRecordingHost host;

    QString invoke(const char *slot, const QString &argument = QString())
    {
        QString answer;
        const bool called = argument.isNull()
                                ? QMetaObject::invokeMethod(syndata.get(), slot, Q_RETURN_ARG(QString, answer))
                                : QMetaObject::invokeMethod(syndata.get(), slot, Q_RETURN_ARG(QString, answer),
                                                            Q_ARG(QString, argument));
        return called ? answer : QStringLiteral("not invoked");
    }

    QString run(const QString &slot)
    {
        return slot == QLatin1String("writeMachineRoom") ? invoke("writeMachineRoom", QStringLiteral("ROOM-301"))
                                                         : invoke(qPrintable(slot));
    }

private slots:
    void initTestCase() { QVERIFY(central.start()); }

    void init()
    {
        QVERIFY(ZvSyncTest::resetCentral(central));
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->exec(ZvSyncTest::fixtureText(QStringLiteral("central_room.sql"))));
        ZvServerHost::install(&host);
        ZvRoomAccount account;
        account.username = QStringLiteral("100001");
        tzvsyndata::setroomaccount(account);
        ZvWebRoom::publish(ZvWebRoom());
        tzvsyndata::publishroomguid(QString::fromLatin1(kRoom));
        syndata.reset(new tzvsyndata);
        syndata->setserverurl(central.url(QString()));
        syndata->fschoolguid = QString::fromLatin1(kSchool);
        // The current batch as the batch list leaves it.
        QCOMPARE(syndata->DownExportExamBatch(), QStringLiteral("+OK"));
        QVERIFY(ZvSyncTest::resetCentral(central));
    }

    void cleanup()
    {
        backdataflag = 0;
        syndata.reset();
        ZvServerHost::install(nullptr);
        tzvsyndata::setroomaccount(ZvRoomAccount());
        ZvWebRoom::publish(ZvWebRoom());
        fixture.reset();
    }

    // 同步数据 without a school download first: the room's own school is
    // sent; with none known the stand-in refuses the list.
    void testStudentListTakesTheRoomsSchool_data()
    {
        QTest::addColumn<QString>("roomSchool");
        QTest::addColumn<bool>("listed");
        QTest::newRow("the room's school") << QString::fromLatin1(kSchool) << true;
        QTest::newRow("no school known") << QString() << false;
    }

    void testStudentListTakesTheRoomsSchool()
    {
        QFETCH(QString, roomSchool);
        QFETCH(bool, listed);
        syndata->fschoolguid.clear();
        ZvWebRoom room(*ZvWebRoom::room());
        room.schoolguid = roomSchool;
        ZvWebRoom::publish(room);
        QCOMPARE(syndata->DownStudentlist() == QLatin1String("+OK"), listed);
    }

    void testDownloadFillsItsTable_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("variant");
        for (const Download &d : kDownloads) {
            // A list payload has no elements to print or rename.
            const bool list = !qstrcmp(d.slot, "DownStudentlist") || !qstrcmp(d.slot, "DownMaterialList");
            for (const char *variant : {"as sent", "pretty-printed", "renamed"})
                if (!list || !qstrcmp(variant, "as sent"))
                    QTest::newRow(qPrintable(QString::fromLatin1(d.slot) + QLatin1Char(' ') + QLatin1String(variant)))
                    << QString::fromLatin1(d.slot) << QString::fromLatin1(variant);
        }
    }

    void testDownloadFillsItsTable()
    {
        QFETCH(QString, slot);
        QFETCH(QString, variant);
        const Download &d = *downloadOf(slot);
        if (variant != QLatin1String("as sent")) {
            const QString payload = ZvSyncTest::centralPayload(central, QString::fromLatin1(d.path),
                                                               QString::fromUtf8(d.body), d.post);
            const QString changed = variant == QLatin1String("renamed") ? renamed(payload) : pretty(payload);
            QVERIFY(changed != payload);
            QVERIFY(ZvSyncTest::inject(central, QString::fromLatin1(d.path), QStringLiteral("+OK") + changed));
        }
        QCOMPARE(run(slot), QStringLiteral("+OK"));
        if (*d.query)
            QCOMPARE(fixture->query(QString::fromUtf8(d.query)), QString::fromUtf8(d.expected));
        const QJsonArray asked = ZvSyncTest::requests(central);
        QCOMPARE(asked.last().toObject().value(QStringLiteral("path")).toString(), QString::fromLatin1(d.path));
        QCOMPARE(asked.last().toObject().value(QStringLiteral("method")).toString(),
                 QString::fromLatin1(d.post ? "POST" : "GET"));
        QCOMPARE(asked.last().toObject().value(QStringLiteral("body")).toString(),
                 QString::fromUtf8(d.post ? d.body : ""));

        if (slot == QLatin1String("Downroomdata")) {
            const ZvCurrentBatch batch = syndata->exambatch();
            QCOMPARE(batch.guid, QString::fromLatin1(kBatch1));
            QCOMPARE(batch.startTime, QStringLiteral("2026-03-01 09:00:00"));
            QCOMPARE(batch.endTime, QStringLiteral("2026-03-01 10:30:00"));
            QCOMPARE(batch.minute, 60);
            // Only the object's batch: the row keeps what the list left.
            QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_ExamBatch")), QStringLiteral("3"));
        }
        if (slot == QLatin1String("writeMachineRoom"))
            QCOMPARE(ZvWebRoom::room()->roomguid, QString::fromLatin1(kRoom));
        if (slot == QLatin1String("DownSchoolInformation"))
            QCOMPARE(syndata->fschoolguid, QString::fromLatin1(kSchool));
        if (slot == QLatin1String("DownExportExamBatch"))
            QCOMPARE(syndata->exambatch().guid, QString::fromLatin1(kBatch1));
        if (slot == QLatin1String("Downroompaper"))
            QCOMPARE(syndata->fpaperguid, QString::fromLatin1(kPaper));
    }

    void testFailuresLeaveTheOldRows_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("reply");   // injected; empty: the stand-in's own
        QTest::addColumn<QString>("trigger"); // a statement that makes the write fail
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("table");
        // The second insert of a list fails; or every insert.
        const QString failSecond = QStringLiteral(
            "create trigger zvfail before insert on %1 when (select count(1) from %1)>=1 "
            "begin select raise(abort,'refused'); end");
        const QString failInsert = QStringLiteral(
            "create trigger zvfail before insert on %1 begin select raise(abort,'refused'); end");
        const QString failDelete = QStringLiteral(
            "create trigger zvfail before delete on %1 begin select raise(abort,'refused'); end");
        QTest::newRow("batches: refused") << "DownExportExamBatch" << "-ERR没有权限" << ""
                                          << "ERR网络异常场次信息下载失败请重试。" << "Examination_ExamBatch";
        QTest::newRow("batches: no record") << "DownExportExamBatch" << "+OK" << ""
                                            << "ERR网络异常场次信息下载失败请重试。" << "Examination_ExamBatch";
        QTest::newRow("batches: second insert fails")
            << "DownExportExamBatch" << "" << failSecond.arg(QStringLiteral("Examination_ExamBatch"))
            << "场次数据库添加操作失败请重试。" << "Examination_ExamBatch";
        QTest::newRow("batches: delete fails")
            << "DownExportExamBatch" << "" << failDelete.arg(QStringLiteral("Examination_ExamBatch"))
            << "场次数据库删除操作失败请重试。" << "Examination_ExamBatch";
        QTest::newRow("schools: not XML") << "DownSchoolInformation" << "+OK<html" << ""
                                          << "网络异常学校信息下载失败请重试。" << "Examination_School";
        QTest::newRow("schools: insert fails")
            << "DownSchoolInformation" << "" << failInsert.arg(QStringLiteral("Examination_School"))
            << "学校数据库添加操作失败请重试。" << "Examination_School";
        QTest::newRow("software: no record") << "DownEnvirConfig" << "+OK<a></a>" << ""
                                             << "网络异常环境检测文件下载失败请重试x。" << "Examination_Softcfg";
        QTest::newRow("software: network") << "DownEnvirConfig" << "<html>500</html>" << ""
                                           << "网络异常环境检测文件下载失败请重试1。" << "Examination_Softcfg";
        QTest::newRow("exam codes: no record") << "DownExamCode" << "+OK" << ""
                                               << "网络异常试卷编号下载失败请重试。" << "Examination_ExamCode";
        QTest::newRow("students: empty list") << "DownStudentlist" << "+OK , ,," << ""
                                              << "该考场没有学生不允许同步基础数据。" << "RuRA_Message_Message";
        QTest::newRow("materials: empty list") << "DownMaterialList" << "+OK" << ""
                                               << "网络异常试题列表为空请重试。" << "RuRA_Message_Message";
        QTest::newRow("room: short record") << "writeMachineRoom" << "+OK<r><m><a>1</a><b/><c/><d/><e/><f/><g/><h/></m></r>"
                                            << "" << "ERR网络异常" << "Examination_MachineRoom";
        QTest::newRow("room: not started") << "writeMachineRoom" << "-ERR同步数据未启动" << ""
                                           << "ERR同步数据未启动" << "Examination_MachineRoom";
        QTest::newRow("room: refused") << "writeMachineRoom" << "-ERR考场停用" << "" << "ERR考场停用"
                                       << "Examination_MachineRoom";
        QTest::newRow("room: error page") << "writeMachineRoom" << "<h1>appcode/ExportMachineRoom</h1>" << ""
                                          << "ERR网络异常请重新同步" << "Examination_MachineRoom";
        QTest::newRow("room: write fails") << "writeMachineRoom" << ""
                                           << failInsert.arg(QStringLiteral("Examination_MachineRoom"))
                                           << "ERR删除数据操作失败" << "Examination_MachineRoom";
        QTest::newRow("paper: no paper record") << "Downroompaper" << "+OK<list/>" << ""
                                                << "ERR写入数据库操作失败" << "Zizezizidi_Assessment";
        QTest::newRow("paper: record without guid") << "Downroompaper" << "+OK<l><p><g/><t>x</t><s>1</s><m>1</m><u/><d/><b>1</b></p></l>"
                                                    << "" << "ERR写入数据库操作失败" << "Zizezizidi_Assessment";
        QTest::newRow("paper: network") << "Downroompaper" << "<html/>" << "" << "网络异常试卷下载失败"
                                        << "Zizezizidi_Assessment";
        QTest::newRow("software: insert fails")
            << "DownEnvirConfig" << "" << failInsert.arg(QStringLiteral("Examination_Softcfg"))
            << "环境数据库添加数据操作失败请重试。" << "Examination_Softcfg";
        QTest::newRow("exam codes: delete fails")
            << "DownExamCode" << "" << failDelete.arg(QStringLiteral("Examination_ExamCode"))
            << "试卷编号数据库删除操作失败请重试。" << "Examination_ExamCode";
        QTest::newRow("students: insert fails")
            << "DownStudentlist" << "" << failInsert.arg(QStringLiteral("RuRA_Message_Message"))
            << "学生消息数据库添加操作失败请重试。" << "RuRA_Message_Message";
        QTest::newRow("materials: insert fails")
            << "DownMaterialList" << "" << failInsert.arg(QStringLiteral("RuRA_Message_Message"))
            << "消息素材数据库添加操作失败请重试。" << "RuRA_Message_Message";    }

    void testFailuresLeaveTheOldRows()
    {
        QFETCH(QString, slot);
        QFETCH(QString, reply);
        QFETCH(QString, trigger);
        QFETCH(QString, answer);
        QFETCH(QString, table);
        // Rows that must survive: one of each table, and the active paper.
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into Examination_Softcfg(Examination_Softcfg_guid,Examination_Softcfg_name) values ('old','旧软件');"
            "insert into Examination_ExamCode(Examination_ExamCode_guid) values ('OLDCODE');"
            "insert into Zizezizidi_Assessment(Zizezizidi_Assessment_guid,Zizezizidi_Assessment_dbstate) values ('OLDPAPER',1);"
            "insert into RuRA_Message_Message(RuRA_Message_Message_guid,RuRA_Message_Message_to) values "
            "('g1','Examination_Student'),('g2','Zizezizidi_RUDMaterial'),('g3','uploadscore')")));
        const QString before = fixture->query(QStringLiteral("select * from ") + table);
        if (!reply.isEmpty())
            QVERIFY(ZvSyncTest::inject(central, QString::fromLatin1(downloadOf(slot)->path), reply));
        if (!trigger.isEmpty())
            QVERIFY(fixture->exec(trigger));
        const QString roomguid = ZvWebRoom::room()->roomguid;
        QCOMPARE(run(slot), answer);
        QCOMPARE(fixture->query(QStringLiteral("select * from ") + table), before);
        if (slot == QLatin1String("Downroompaper"))
            QCOMPARE(fixture->query(QStringLiteral("select Zizezizidi_Assessment_guid from Zizezizidi_Assessment "
                                                   "where Zizezizidi_Assessment_dbstate=1")),
                     QStringLiteral("OLDPAPER"));
        if (slot == QLatin1String("DownExportExamBatch"))
            QCOMPARE(syndata->exambatch().guid, QString::fromLatin1(kBatch1));
        if (slot == QLatin1String("writeMachineRoom") && trigger.isEmpty())
            QCOMPARE(ZvWebRoom::room()->roomguid, roomguid);
    }

    void testJournalReplaysTheSameRows()
    {
        // A main server with backup on: the write goes to the standby journal
        // as text, one file per write, and replays to the same rows.
        QDir(appdir + QStringLiteral("back")).removeRecursively();
        backdataflag = 1;
        const QString hostile = QStringLiteral("第'一'场 ; drop table Examination_Student; --");
        QVERIFY(ZvSyncTest::inject(central, QStringLiteral("appcode/ExportExamBatch/All"),
                                   QStringLiteral("+OK<l><b><g>g1</g><n>1</n><m>") + hostile.toHtmlEscaped()
                                       + QStringLiteral("</m><s>2026-3-1 09:00:00</s><e>x</e><i>45</i><x/><z/></b></l>")));
        QVERIFY(fixture->exec(QStringLiteral("create trigger zvfail before insert on Examination_ExamCode "
                                             "begin select raise(abort,'refused'); end")));
        const QString failed = syndata->DownExamCode();
        QCOMPARE(syndata->DownExportExamBatch(), QStringLiteral("+OK"));
        backdataflag = 0;
        QCOMPARE(failed, QStringLiteral("试卷编号数据库添加操作失败请重试。"));
        const QStringList journal = QDir(appdir + QStringLiteral("back")).entryList({QStringLiteral("*.db")}, QDir::Files);
        QCOMPARE(journal.size(), 1);
        QFile file(appdir + QStringLiteral("back/") + journal.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());

        const QString rows = QStringLiteral("select * from Examination_ExamBatch");
        const QString downloaded = fixture->query(rows);
        QVERIFY(downloaded.contains(hostile));
        QVERIFY(fixture->makeDb(QStringLiteral("standby.db")));
        QVERIFY(fixture->exec(ZvSyncTest::fixtureText(QStringLiteral("central_room.sql")), QStringLiteral("standby.db")));
        QVERIFY(fixture->exec(text, QStringLiteral("standby.db")));
        QCOMPARE(fixture->query(rows, QStringLiteral("standby.db")), downloaded);
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_Student"), QStringLiteral("standby.db")),
                 QStringLiteral("3"));
    }

    void testEmptyListItemsAreSkipped()
    {
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into RuRA_Message_Message(RuRA_Message_Message_guid,RuRA_Message_Message_to) values "
            "('old','Examination_Student'),('S9','uploadscore')")));
        QVERIFY(ZvSyncTest::inject(central, QStringLiteral("appcode/ExportMachineRoom/StudentList"),
                                   QStringLiteral("+OKa1,,b2,")));
        QCOMPARE(syndata->DownStudentlist(), QStringLiteral("+OK"));
        QCOMPARE(fixture->query(QStringLiteral("select RuRA_Message_Message_guid,RuRA_Message_Message_to from "
                                               "RuRA_Message_Message order by RuRA_Message_Message_guid")),
                 QStringLiteral("A1,Examination_Student|B2,Examination_Student|S9,uploadscore"));
        QVERIFY(ZvSyncTest::inject(central, QStringLiteral("appcode/Material/List"), QStringLiteral("+OK|x|")));
        QCOMPARE(syndata->DownMaterialList(), QStringLiteral("+OK"));
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from RuRA_Message_Message where "
                                               "RuRA_Message_Message_to='Zizezizidi_RUDMaterial'")),
                 QStringLiteral("1"));
    }

    void testCentralValuesReachSqlBound()
    {
        const QString hostile = QStringLiteral("O'Neil'); delete from Examination_Student; --");
        QVERIFY(ZvSyncTest::inject(
            central, QStringLiteral("appcode/ExportMachineRoom/School"),
            QStringLiteral("+OK<l><s><g>x'1</g><c>100001</c><n>") + hostile.toHtmlEscaped()
                + QStringLiteral("</n><r>1</r><d>0</d></s></l>")));
        QCOMPARE(syndata->DownSchoolInformation(), QStringLiteral("+OK"));
        QCOMPARE(fixture->query(QStringLiteral("select Examination_School_guid,Examination_School_schoolName from "
                                               "Examination_School")),
                 QStringLiteral("X'1,") + hostile);
        QCOMPARE(fixture->query(QStringLiteral("select count(1) from Examination_Student")), QStringLiteral("3"));
        QCOMPARE(syndata->fschoolguid, QStringLiteral("X'1"));
    }

    void testCurrentBatchIsTheLowestNumber_data()
    {
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("current");
        QTest::newRow("3, 1, 1, 10000") << "3,1,1,10000" << "G2";
        QTest::newRow("only 10000 and above") << "10000,12000" << "";
        QTest::newRow("not a number reads 0") << "5,12a" << "G2";
    }

    void testCurrentBatchIsTheLowestNumber()
    {
        QFETCH(QString, numbers);
        QFETCH(QString, current);
        QString records;
        int n = 0;
        for (const QString &number : numbers.split(QLatin1Char(','))) {
            records += QStringLiteral("<b><g>g%1</g><n>%2</n><m>第%1场</m><s>2015-3-7 08:00:00</s>"
                                      "<e>2015/03/07 09:00</e><i>45</i><x/><z>s</z></b>")
                           .arg(++n)
                           .arg(number);
        }
        QVERIFY(ZvSyncTest::inject(central, QStringLiteral("appcode/ExportExamBatch/All"),
                                   QStringLiteral("+OK<l>") + records + QStringLiteral("</l>")));
        QCOMPARE(syndata->DownExportExamBatch(), QStringLiteral("+OK"));
        QCOMPARE(syndata->exambatch().guid, current);
        QCOMPARE(fixture->query(QStringLiteral("select Examination_ExamBatch_startTime,Examination_ExamBatch_endTime,"
                                               "Examination_ExamBatch_activate,Examination_ExamBatch_dbstate from "
                                               "Examination_ExamBatch limit 1")),
                 QStringLiteral("2015-03-07 08:00:00,,0,0"));
    }

    void testRoomDataWithShortRecordAnswersThePayload()
    {
        const QString payload = QStringLiteral("<l><b><g>x</g><n>1</n><m>a</m><s/><e/></b></l>");
        QVERIFY(ZvSyncTest::inject(central, QStringLiteral("appcode/ExportExamBatch"), QStringLiteral("+OK ") + payload));
        const ZvCurrentBatch before = syndata->exambatch();
        QCOMPARE(syndata->Downroomdata(), payload);
        QCOMPARE(syndata->exambatch().startTime, before.startTime);
        QVERIFY(ZvSyncTest::inject(central, QStringLiteral("appcode/ExportExamBatch"), QStringLiteral("-ERRx")));
        QCOMPARE(syndata->Downroomdata(), QStringLiteral("网络异常场次下载失败"));
    }

    void testPaperAlreadyStoredBecomesTheOnlyActiveOne()
    {
        QVERIFY(fixture->exec(QStringLiteral(
            "insert into Zizezizidi_Assessment(Zizezizidi_Assessment_guid,Zizezizidi_Assessment_dbstate) values "
            "('f0a1b2c3-5555-4e66-8f77-4a88b99c0d01',0),('OTHER',1)")));
        QCOMPARE(syndata->Downroompaper(), QStringLiteral("+OK"));
        QCOMPARE(fixture->query(QStringLiteral("select Zizezizidi_Assessment_guid,Zizezizidi_Assessment_dbstate from "
                                               "Zizezizidi_Assessment order by Zizezizidi_Assessment_guid")),
                 QStringLiteral("OTHER,0|f0a1b2c3-5555-4e66-8f77-4a88b99c0d01,1"));
    }
};

ZV_TEST(TstCentralDownloads)
#include "tst_centraldownloads.moc"
