// The stand-in's synchronisation, question, exam-control, log and download
// paths, answered in process from the demo school; the request log and the
// injected replies; document/ files with their ranges and HEAD.
#include "centraldata.h"
#include "centralrequest.h"
#include "centralserver.h"
#include "zvtest.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

CentralRequest post(const QString &path, const QByteArray &body, const QByteArray &query = QByteArray())
{
    CentralRequest request;
    request.method = "POST";
    request.path = path;
    request.body = body;
    request.query = query;
    return request;
}

CentralRequest get(const QString &path, const QByteArray &range = QByteArray(), const QByteArray &method = "GET")
{
    CentralRequest request;
    request.method = method;
    request.path = path;
    if (!range.isEmpty())
        request.headers.insert("range", range);
    return request;
}

// The fields of each record of a "+OK" record-list reply, by position.
QList<QStringList> records(const QByteArray &reply)
{
    QList<QStringList> out;
    QDomDocument doc;
    if (!reply.startsWith("+OK") || !doc.setContent(reply.mid(3)))
        return out;
    for (QDomElement r = doc.documentElement().firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        QStringList fields;
        for (QDomElement f = r.firstChildElement(); !f.isNull(); f = f.nextSiblingElement())
            fields << f.text();
        out << fields;
    }
    return out;
}

QByteArray header(const CentralReply &reply, const QByteArray &name)
{
    for (const auto &h : reply.headers) {
        if (h.first == name)
            return h.second;
    }
    return QByteArray();
}

} // namespace

class TstCentralSync : public QObject
{
    Q_OBJECT

    CentralData data;
    QTemporaryDir folder;
    std::unique_ptr<CentralServer> server;

    QByteArray answer(const CentralRequest &request) { return server->answer(request).body; }

private slots:
    void initTestCase()
    {
        const QString demo = ZvTest::sourceDir() + QStringLiteral("/tools/central/demo");
        QVERIFY(QDir().mkpath(folder.path() + QStringLiteral("/document")));
        QVERIFY(QDir().mkpath(folder.path() + QStringLiteral("/examcontrol")));
        for (const char *name : {"school.json", "examcontrol/examstate.xml"})
            QVERIFY(QFile::copy(demo + QLatin1Char('/') + QLatin1String(name),
                                folder.path() + QLatin1Char('/') + QLatin1String(name)));
        QFile file(folder.path() + QStringLiteral("/document/data.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
        file.close();
        QString error;
        QVERIFY2(data.load(folder.path(), &error), qPrintable(error));
        server.reset(new CentralServer(data));
        addCentralRoutes(*server);
    }

    void init()
    {
        for (const char *path : {"zvtest/requests/reset", "zvtest/inject/reset", "zvtest/reexam/reset",
                                 "zvtest/log/reset", "zvtest/download/reset"})
            QVERIFY(answer(post(QLatin1String(path), QByteArray())).startsWith("+OK"));
    }

    void testRecordLists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first"); // the first record's fields joined by "|"
        QTest::newRow("room of a sign") << "appcode/ExportMachineRoom" << QByteArray("sign=room-301") << QByteArray() << 1
                                        << "C4D2A1E0-1111-4A22-8B33-0C44D55E6F01|ROOM-301|ROOM-301-B|301机房|40|"
                                           "2026-02-20 08:00:00||D5E3B2F1-4444-4D55-9E66-3F77A88B9C01|"
                                           "D5E3B2F1-4444-4D55-9E66-3F77A88B9C02";
        QTest::newRow("school of the room") << "appcode/ExportMachineRoom/School"
                                            << QByteArray("roomGuid=C4D2A1E0-1111-4A22-8B33-0C44D55E6F01") << QByteArray()
                                            << 1 << "5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10|100001|示范实验中学|1|";
        QTest::newRow("all batches") << "appcode/ExportExamBatch/All" << QByteArray() << QByteArray() << 3
                                     << "B7E1C2D3-2222-4B33-9C44-1D55E66F7A02|1|第一场|2026-3-1 09:00:00|"
                                        "2026-3-1 10:30:00|60|C4D2A1E0-1111-4A22-8B33-0C44D55E6F01|PC1";
        QTest::newRow("one batch") << "appcode/ExportExamBatch" << QByteArray("guid=b7e1c2d3-2222-4b33-9c44-1d55e66f7a09")
                                   << QByteArray() << 1
                                   << "B7E1C2D3-2222-4B33-9C44-1D55E66F7A09|99|重考|2026-3-2 09:00:00|"
                                      "2026-3-2 10:30:00|60|C4D2A1E0-1111-4A22-8B33-0C44D55E6F01|PC9";
        QTest::newRow("software") << "appcode/EnvirConfig" << QByteArray() << QByteArray() << 3
                                  << "E5C0F1A2-6666-4F77-8A88-5B99C00D1E01|Word 2010|RUDWord2010|1";
        QTest::newRow("exam codes") << "appcode/ExamCode" << QByteArray() << QByteArray() << 1
                                    << "KS2026-0301|2026-02-01 08:00:00|1|500|1";
        QTest::newRow("paper of the batch")
            << "appcode/ExportAssessment"
            << QByteArray("roomGuid=C4D2A1E0-1111-4A22-8B33-0C44D55E6F01&batchGuid=B7E1C2D3-2222-4B33-9C44-1D55E66F7A03")
            << QByteArray() << 1 << "F0A1B2C3-5555-4E66-8F77-4A88B99C0D01|信息技术示范试卷|100|60|2026-02-15 10:00:00|4|1";
    }

    void testRecordLists()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, query);
        QFETCH(int, count);
        QFETCH(QString, first);
        const QList<QStringList> found = records(answer(post(path, body, query)));
        QCOMPARE(found.size(), count);
        QCOMPARE(found.first().join(QLatin1Char('|')), first);
    }

    void testRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("unknown sign") << "appcode/ExportMachineRoom" << QByteArray("sign=x") << QByteArray()
                                      << QByteArray("-ERR考场不存在");
        QTest::newRow("students of another school")
            << "appcode/ExportMachineRoom/StudentList"
            << QByteArray("roomGuid=C4D2A1E0-1111-4A22-8B33-0C44D55E6F01&schoolGuid=x") << QByteArray()
            << QByteArray("-ERR学校不存在");
        QTest::newRow("activation of an unknown sign") << "appcode/ExportExamBatch/Activate" << QByteArray()
                                                       << QByteArray("sign=x") << QByteArray("-ERR考场不存在");
        QTest::newRow("paper of a batch of another room")
            << "appcode/ExportAssessment" << QByteArray("roomGuid=x&batchGuid=B7E1C2D3-2222-4B33-9C44-1D55E66F7A03")
            << QByteArray() << QByteArray("-ERR场次不存在");
        QTest::newRow("unknown question") << "appcode/ExportAssessmentItem" << QByteArray("Guid=x") << QByteArray()
                                          << QByteArray("-ERR试题不存在");
        QTest::newRow("exam-control file of another folder") << "appcode/EnvirConfig/DownFile"
                                                             << QByteArray("filename=x\\examstate.xml") << QByteArray()
                                                             << QByteArray("-ERR文件夹不存在");
        QTest::newRow("tactics name with a path") << "appcode/EnvirConfig/DownXml"
                                                  << QByteArray("filename=../school.json") << QByteArray()
                                                  << QByteArray("-ERR文件不存在");
        QTest::newRow("log of another school") << "processdata.ashx"
                                               << QByteArray("action=uploadlog&schoolcode=9&content=20260101000000")
                                               << QByteArray() << QByteArray("ERR学校不存在");
        QTest::newRow("log without stamp") << "processdata.ashx"
                                           << QByteArray("action=uploadlog&schoolcode=100001&content=abc")
                                           << QByteArray() << QByteArray("ERR内容格式错误");
    }

    void testRefusals()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, reply);
        QCOMPARE(answer(post(path, body, query)), reply);
    }

    void testListsAndActivation()
    {
        QCOMPARE(answer(post(QStringLiteral("appcode/ExportMachineRoom/StudentList"),
                             "roomGuid=C4D2A1E0-1111-4A22-8B33-0C44D55E6F01&schoolGuid=5e0b6a52-3c1d-4f7a-9b21-6c0d2e4f8a10")),
                 QByteArray("+OKA1000001-3333-4C44-8D55-2E66F77A8B01,A1000002-3333-4C44-8D55-2E66F77A8B02,"
                            "A1000003-3333-4C44-8D55-2E66F77A8B03,A1000004-3333-4C44-8D55-2E66F77A8B04,"
                            "A1000005-3333-4C44-8D55-2E66F77A8B05"));
        QCOMPARE(answer(get(QStringLiteral("appcode/Material/List"))),
                 QByteArray("+OKC1D2E3F4-7777-4A88-9B99-6C00D11E2F01|C1D2E3F4-7777-4A88-9B99-6C00D11E2F02"));
        QCOMPARE(answer(post(QStringLiteral("appcode/ExportExamBatch/Activate"), QByteArray(), "sign=ROOM-301")),
                 QByteArray("+OKB7E1C2D3-2222-4B33-9C44-1D55E66F7A02"));
        QCOMPARE(answer(post(QStringLiteral("appcode/Monitor/Success"), "roomGuid=x&type=0")), QByteArray("+OK"));
    }

    void testQuestionGraph()
    {
        const QByteArray reply =
            answer(post(QStringLiteral("appcode/ExportAssessmentItem"), "Guid=A0B1C2D3-8888-4B99-8C00-7D11E22F3A01"));
        QVERIFY(reply.startsWith("+OK\n<?xml"));
        QDomDocument doc;
        QVERIFY(doc.setContent(reply.mid(4)));
        const QDomNodeList fields = doc.documentElement().firstChild().childNodes();
        QCOMPARE(fields.count(), 24);
        QCOMPARE(fields.at(4).toElement().text(), QStringLiteral("1"));
        QCOMPARE(fields.at(21).toElement().attribute("TypeName"), QStringLiteral("Zizezizidi.Assessment"));
        QCOMPARE(fields.at(22).toElement().attribute("TargetType"), QStringLiteral("CMS.Image"));
        QCOMPARE(fields.at(23).childNodes().count(), 4);
        // The image files are not in this data folder: their content is empty.
        QCOMPARE(fields.at(22).firstChild().childNodes().at(3).toElement().text(), QString());
    }

    void testRequestLogAndInjectedReplies()
    {
        QVERIFY(answer(post(QStringLiteral("zvtest/inject"),
                            "path=appcode/ExamCode&reply=%2BOK%20first&times=1")).startsWith("+OK"));
        QVERIFY(answer(post(QStringLiteral("zvtest/inject"), "path=appcode/examcode&reply=second&status=500&times=2"))
                    .startsWith("+OK"));
        QCOMPARE(answer(post(QStringLiteral("appcode/ExamCode"), "a=1")), QByteArray("+OK first"));
        QCOMPARE(server->answer(post(QStringLiteral("appcode/ExamCode"), "a=2")).status, 500);
        QCOMPARE(answer(post(QStringLiteral("appcode/ExamCode"), "a=3")), QByteArray("second"));
        QVERIFY(answer(post(QStringLiteral("appcode/ExamCode"), "a=4")).startsWith("+OK<?xml"));
        const QJsonArray log = QJsonDocument::fromJson(answer(get(QStringLiteral("zvtest/requests")))).array();
        QCOMPARE(log.size(), 4);
        QCOMPARE(log.at(3).toObject().value("body").toString(), QStringLiteral("a=4"));
        QCOMPARE(log.at(3).toObject().value("path").toString(), QStringLiteral("appcode/ExamCode"));
    }

    void testReexamApprovalsAndAcknowledgements()
    {
        const QByteArray room = "sid=5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10&mid=C4D2A1E0-1111-4A22-8B33-0C44D55E6F01";
        QCOMPARE(answer(post(QStringLiteral("appcode/DownSchoolDate/GetReexamineState"), room)), QByteArray("+OK"));
        QCOMPARE(answer(post(QStringLiteral("AppCode/DownSchoolDate/SavaReexamine"),
                             "sid=5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10&stucodes=20260001,20260002&"
                             "mid=C4D2A1E0-1111-4A22-8B33-0C44D55E6F01")),
                 QByteArray("+OK"));
        QCOMPARE(answer(post(QStringLiteral("appcode/DownSchoolDate/GetReexamineState"), room)),
                 QByteArray("+OK20260001,20260002"));
        QCOMPARE(answer(post(QStringLiteral("appcode/DownSchoolDate/GetReexamineStateBack"), "stucodes=20260002")),
                 QByteArray("+OK"));
        QCOMPARE(answer(post(QStringLiteral("appcode/DownSchoolDate/GetReexamineState"), room)),
                 QByteArray("+OK20260001"));
        QCOMPARE(answer(post(QStringLiteral("appcode/DownSchoolDate/GetReexamineState"), "sid=x&mid=y")),
                 QByteArray("-ERR学校不存在"));
    }

    void testLogUpload()
    {
        const QByteArray content = "20260301093000" + QByteArray("日志 a+b").toBase64();
        QCOMPARE(answer(post(QStringLiteral("processdata.ashx"), "action=uploadlog&schoolcode=100001&content=" + content)),
                 QByteArray("OK"));
        const QJsonArray logs = QJsonDocument::fromJson(answer(get(QStringLiteral("zvtest/log/received")))).array();
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.at(0).toObject().value("stamp").toString(), QStringLiteral("20260301093000"));
        QCOMPARE(logs.at(0).toObject().value("text").toString(), QStringLiteral("日志 a+b"));
    }

    void testDocumentRanges_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::newRow("whole") << "document/data.bin" << QByteArray("GET") << QByteArray() << 200
                               << QByteArray("0123456789") << QByteArray();
        QTest::newRow("the rest") << "document/data.bin" << QByteArray("GET") << QByteArray("bytes=4-") << 206
                                  << QByteArray("456789") << QByteArray("bytes 4-9/10");
        QTest::newRow("closed range past the end") << "document/data.bin" << QByteArray("GET")
                                                    << QByteArray("bytes=8-20") << 206 << QByteArray("89")
                                                    << QByteArray("bytes 8-9/10");
        QTest::newRow("from the end") << "document/data.bin" << QByteArray("GET") << QByteArray("bytes=10-") << 416
                                      << QByteArray() << QByteArray("bytes */10");
        QTest::newRow("head") << "document/data.bin" << QByteArray("HEAD") << QByteArray() << 200
                              << QByteArray("0123456789") << QByteArray();
        QTest::newRow("outside the folder") << "document/../school.json" << QByteArray("GET") << QByteArray() << 404
                                            << QByteArray("no such file") << QByteArray();
        QTest::newRow("missing") << "document/none" << QByteArray("GET") << QByteArray() << 404
                                 << QByteArray("no such file") << QByteArray();
    }

    void testDocumentRanges()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentRange);
        const CentralReply reply = server->answer(get(path, range, method));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QCOMPARE(header(reply, "Content-Range"), contentRange);
        QCOMPARE(reply.headOnly, method == "HEAD");
    }
};

ZV_TEST(TstCentralSync)
#include "tst_centralsync.moc"
