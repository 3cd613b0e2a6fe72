#include "centraldata.h"
#include "centralrequest.h"
#include "centralserver.h"
#include "zvtest.h"
#include "zvcentralprocess.h"

#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

QByteArray demoFolder()
{
    return (ZvTest::sourceDir() + QStringLiteral("/tools/central/demo")).toUtf8();
}

// Sends raw bytes in the given slices to the running stand-in and returns the
// whole reply (the stand-in closes the connection after it).
QByteArray exchange(quint16 port, const QList<QByteArray> &slices)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    for (const QByteArray &slice : slices) {
        socket.write(slice);
        socket.waitForBytesWritten(5000);
        QTest::qWait(20);
    }
    QByteArray reply;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply + socket.readAll();
}

QByteArray bodyOf(const QByteArray &reply)
{
    const int end = reply.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : reply.mid(end + 4);
}

} // namespace

class TstZvCentral : public QObject
{
    Q_OBJECT

private slots:
    void parserResumesOnEverySlicing_data();
    void parserResumesOnEverySlicing();
    void parserRefusesMalformedRequests_data();
    void parserRefusesMalformedRequests();
    void parserHeaderLimitEdge();
    void parserBodyLimitEdge();
    void formKeepsRawBase64_data();
    void formKeepsRawBase64();

    void demoSchoolLoads();
    void brokenDataFolderIsRefused_data();
    void brokenDataFolderIsRefused();

    void programPrintsPortAndAnswers();
    void programReadsBodySentInPieces();
    void programAnswersUnknownPathWith404();
    void programWithoutDataExits();
};

void TstZvCentral::parserResumesOnEverySlicing_data()
{
    QTest::addColumn<int>("slice");
    QTest::newRow("whole") << 0;
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("seven") << 7;
}

void TstZvCentral::parserResumesOnEverySlicing()
{
    QFETCH(int, slice);
    const QByteArray body = "guid=ab+c/d==&name=%E8%80%83";
    const QByteArray raw = "POST /AppCode/ExportStudent?x=1 HTTP/1.1\r\nHost: h\r\nContent-Type: "
                           "application/x-www-form-urlencoded\r\nContent-Length: "
                           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    CentralRequestParser parser;
    CentralRequestParser::State state = CentralRequestParser::NeedMore;
    const int step = slice == 0 ? raw.size() : slice;
    for (int i = 0; i < raw.size(); i += step) {
        QCOMPARE(state, CentralRequestParser::NeedMore);
        state = parser.feed(raw.mid(i, step));
    }
    QCOMPARE(state, CentralRequestParser::Done);
    QCOMPARE(parser.request.method, QByteArray("POST"));
    QCOMPARE(parser.request.path, QStringLiteral("AppCode/ExportStudent"));
    QCOMPARE(parser.request.query, QByteArray("x=1"));
    QCOMPARE(parser.request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(parser.request.body, body);
    QCOMPARE(parser.request.value("guid"), QStringLiteral("ab+c/d=="));
    QCOMPARE(parser.request.value("name"), QStringLiteral("考"));
}

void TstZvCentral::parserRefusesMalformedRequests_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("relative target") << QByteArray("GET x HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nbad\r\n\r\n") << 400;
    QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
    QTest::newRow("text length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n") << 400;
    QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << 501;
}

void TstZvCentral::parserRefusesMalformedRequests()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    CentralRequestParser parser;
    QCOMPARE(parser.feed(raw), CentralRequestParser::Failed);
    QCOMPARE(parser.failStatus, status);
    QCOMPARE(parser.feed("more"), CentralRequestParser::Failed);
}

void TstZvCentral::parserHeaderLimitEdge()
{
    const QByteArray start = "GET / HTTP/1.1\r\nX: ";
    const QByteArray fits = start + QByteArray(CentralRequestParser::kMaxHeaderBytes - start.size(), 'a');
    {
        CentralRequestParser parser; // fed byte by byte: the limit is not hit early
        CentralRequestParser::State state = CentralRequestParser::NeedMore;
        const QByteArray raw = fits + "\r\n\r\n";
        for (char c : raw)
            state = parser.feed(QByteArray(1, c));
        QCOMPARE(state, CentralRequestParser::Done);
    }
    CentralRequestParser over;
    QCOMPARE(over.feed(fits + "a\r\n\r\n"), CentralRequestParser::Failed);
    QCOMPARE(over.failStatus, 431);
    CentralRequestParser endless;
    QCOMPARE(endless.feed(fits + "aaaa"), CentralRequestParser::Failed);
    QCOMPARE(endless.failStatus, 431);
}

void TstZvCentral::parserBodyLimitEdge()
{
    CentralRequestParser fits;
    QCOMPARE(fits.feed("POST / HTTP/1.1\r\nContent-Length: "
                       + QByteArray::number(CentralRequestParser::kMaxBodyBytes) + "\r\n\r\n"),
             CentralRequestParser::NeedMore);
    CentralRequestParser over;
    QCOMPARE(over.feed("POST / HTTP/1.1\r\nContent-Length: "
                       + QByteArray::number(CentralRequestParser::kMaxBodyBytes + 1) + "\r\n\r\n"),
             CentralRequestParser::Failed);
    QCOMPARE(over.failStatus, 413);
}

void TstZvCentral::formKeepsRawBase64_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("base64") << QByteArray("d=AB+/cd==") << "d" << "AB+/cd==";
    QTest::newRow("percent") << QByteArray("d=%E8%80%83%20x") << "d" << "考 x";
    QTest::newRow("lone percent") << QByteArray("d=5%&e=1") << "d" << "5%";
    QTest::newRow("bad percent") << QByteArray("d=%G1") << "d" << "%G1";
    QTest::newRow("no value") << QByteArray("a&d") << "d" << "";
    QTest::newRow("empty pieces") << QByteArray("&&d=1&") << "d" << "1";
}

void TstZvCentral::formKeepsRawBase64()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const QMap<QString, QString> form = centralParseForm(text);
    QVERIFY(form.contains(name));
    QCOMPARE(form.value(name), value);
}

void TstZvCentral::demoSchoolLoads()
{
    CentralData data;
    QString error;
    QVERIFY2(data.load(QString::fromUtf8(demoFolder()), &error), qPrintable(error));
    QCOMPARE(data.school().value("code").toString(), QStringLiteral("100001"));
    QVERIFY(!data.list("rooms").isEmpty());
    QVERIFY(data.list("students").size() >= 3);
    const QJsonObject student = data.find("students", "guid", "a1000002-3333-4c44-8d55-2e66f77a8b02");
    QCOMPARE(student.value("name").toString(), QStringLiteral("李华"));
    QVERIFY(data.find("students", "guid", "nobody").isEmpty());
}

void TstZvCentral::brokenDataFolderIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not json") << QByteArray("{school");
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("no school guid") << QByteArray(R"({"school":{"code":"1","name":"n"}})");
}

void TstZvCentral::brokenDataFolderIsRefused()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    if (!content.isEmpty()) {
        QFile file(dir.filePath("school.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    CentralData data;
    QString error;
    QVERIFY(!data.load(dir.path(), &error));
    QVERIFY(!error.isEmpty());
}

void TstZvCentral::programPrintsPortAndAnswers()
{
    ZvCentralProcess central;
    QVERIFY2(central.start(), qPrintable(ZvCentralProcess::program()));
    const QByteArray body = "data=AB+/cd==";
    const QByteArray reply = exchange(central.port, {"POST /ZVTEST/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                                     + QByteArray::number(body.size()) + "\r\n\r\n" + body});
    QVERIFY2(reply.startsWith("HTTP/1.1 200 "), reply.constData());
    QCOMPARE(bodyOf(reply), "+OK" + body);
}

void TstZvCentral::programReadsBodySentInPieces()
{
    ZvCentralProcess central;
    QVERIFY(central.start());
    const QByteArray reply = exchange(central.port, {"POST /zvtest/echo HTTP/1.1\r\nContent-Le",
                                                     "ngth: 10\r\n\r\n12345", "67890"});
    QCOMPARE(bodyOf(reply), QByteArray("+OK1234567890"));
}

void TstZvCentral::programAnswersUnknownPathWith404()
{
    ZvCentralProcess central;
    QVERIFY(central.start());
    QVERIFY(exchange(central.port, {"GET /appcode/Nothing HTTP/1.1\r\n\r\n"}).startsWith("HTTP/1.1 404 "));
    QVERIFY(exchange(central.port, {"GET nothing\r\n\r\n"}).startsWith("HTTP/1.1 400 "));
}

void TstZvCentral::programWithoutDataExits()
{
    QTemporaryDir empty;
    QProcess process;
    process.start(ZvCentralProcess::program(), {"0", "--data", empty.path()});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("school.json"));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

ZV_TEST(TstZvCentral)

#include "tst_zvcentral.moc"
