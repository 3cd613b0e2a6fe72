// The upload paths of the stand-in, in process: raw bodies ("+", "/", "="
// and "&" inside the paper arrive as sent) and what is recorded of them.
#include "centraldata.h"
#include "centralrequest.h"
#include "centralserver.h"
#include "zvtest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

class TstCentralUpload : public QObject
{
    Q_OBJECT

    CentralData data;

    CentralReply call(CentralServer &server, const QString &path, const QByteArray &body,
                      const QByteArray &query = QByteArray())
    {
        CentralRequest request;
        request.method = body.isNull() ? "GET" : "POST";
        request.path = path;
        request.query = query;
        request.body = body;
        return server.answer(request);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(data.load(ZvTest::sourceDir() + QStringLiteral("/tools/central/demo"), &error), qPrintable(error));
    }

    void init()
    {
        CentralServer server(data);
        addCentralRoutes(server);
        QCOMPARE(call(server, "zvtest/upload/reset", "").body, QByteArray("+OK"));
    }

    void testExamCodeOfTheSchool_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("the school's admin guid") << QByteArray("adminguid=7A3F0C11-2B44-4E55-8D66-9E7788AA0B01")
                                               << QByteArray("+OKKS2026-0301");
        QTest::newRow("lower case") << QByteArray("adminguid=7a3f0c11-2b44-4e55-8d66-9e7788aa0b01")
                                    << QByteArray("+OKKS2026-0301");
        QTest::newRow("other") << QByteArray("adminguid=X") << QByteArray("-ERR没有找到考点");
        QTest::newRow("none") << QByteArray() << QByteArray("-ERR没有找到考点");
    }

    void testExamCodeOfTheSchool()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, reply);
        CentralServer server(data);
        addCentralRoutes(server);
        QCOMPARE(QString::fromUtf8(call(server, "AppCode/UploadData/Getexamcode", QByteArray(), query).body),
                 QString::fromUtf8(reply));
    }

    void testBodiesAreReadRaw()
    {
        CentralServer server(data);
        addCentralRoutes(server);
        // "'~~~','???'" has "+", "/" and "=" in its Base64.
        const QByteArray states = QByteArray("'~~~','???'").toBase64();
        QVERIFY(states.contains('+') && states.contains('/') && states.contains('='));
        QCOMPARE(QString::fromUtf8(call(server, "appcode/uploaddata/UploadstuState", "key=k1&content=" + states).body),
                 QStringLiteral("+OK~~~,???"));
        QCOMPARE(QString::fromUtf8(call(server, "AppCode/UploadData/Uploadscore",
                                        "key=k1&score=" + QByteArray("G1,80|G2, ").toBase64()).body),
                 QStringLiteral("+OK允许上传|G1,2|G2,2"));
        const QByteArray paper = "<doc>\n <a>x&amp;y+z/w=%2B</a>\n</doc>\n";
        QCOMPARE(call(server, "AppCode/UploadData/UploadPaper", "key=k1&content=" + paper, "stuguid=g1").body,
                 QByteArray("+OK"));
        QCOMPARE(call(server, "zvtest/upload/paper", QByteArray(), "stuguid=G1").body, paper);
        QCOMPARE(call(server, "AppCode/UploadData/UploadstuState", "key=k1&content=not base64!").body.left(4),
                 QByteArray("-ERR"));

        const QJsonObject got =
            QJsonDocument::fromJson(call(server, "zvtest/upload/received", QByteArray()).body).object();
        QCOMPARE(got.value("states").toArray().size(), 2);
        QCOMPARE(got.value("states").toArray().at(0).toObject().value("content").toString(),
                 QStringLiteral("'~~~','???'"));
        QCOMPARE(got.value("scores").toArray().at(0).toObject().value("score").toString(), QStringLiteral("G1,80|G2, "));
        QCOMPARE(got.value("papers").toArray().at(0).toObject().value("size").toInt(), paper.size());
    }

    void testSettingsShapeTheReplies()
    {
        CentralServer server(data);
        addCentralRoutes(server);
        QCOMPARE(call(server, "zvtest/upload/settings",
                      "refusestate=g2&refusescore=G1&lowercase=1&scoreword=%E7%A6%81%E6%AD%A2%E4%B8%8A%E4%BC%A0"
                      "&getpaperstatereply=%E7%A6%81%E6%AD%A2%E4%B8%8A%E4%BC%A0")
                     .body,
                 QByteArray("+OK"));
        QCOMPARE(call(server, "AppCode/UploadData/UploadstuState", "key=&content=" + QByteArray("'G1','G2'").toBase64()).body,
                 QByteArray("+OKg1"));
        QCOMPARE(QString::fromUtf8(call(server, "AppCode/UploadData/Uploadscore",
                                        "key=&score=" + QByteArray("G1,1|G2,2").toBase64()).body),
                 QStringLiteral("+OK禁止上传|g1,3|g2,2"));
        QCOMPARE(QString::fromUtf8(call(server, "AppCode/UploadData/GetPaperState", "").body), QStringLiteral("禁止上传"));
        QCOMPARE(call(server, "zvtest/upload/settings", "colour=red").body.left(4), QByteArray("-ERR"));
        QCOMPARE(call(server, "zvtest/upload/settings", "stall=uploadpaper").body, QByteArray("+OK"));
        QCOMPARE(call(server, "AppCode/UploadData/UploadPaper", "key=&content=x", "stuguid=g").delayMs, -1);
    }
};

ZV_TEST(TstCentralUpload)
#include "tst_centralupload.moc"
