// The authoring paths of the stand-in, in process: templates, materials and
// standards as packed folders, the question check and upload, and the
// authoring page files, with refusals of names that leave their folders.
#include "centraldata.h"
#include "centralrequest.h"
#include "centralserver.h"
#include "zvdirdata.h"
#include "zvtest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

class TstCentralAuthoring : public QObject
{
    Q_OBJECT

    CentralData data;

    CentralReply call(const QByteArray &method, const QString &path, const QByteArray &query,
                      const QByteArray &body = QByteArray())
    {
        CentralServer server(data);
        addCentralRoutes(server);
        CentralRequest request;
        request.method = method;
        request.path = path;
        request.query = query;
        request.body = body;
        return server.answer(request);
    }

    QJsonObject received()
    {
        return QJsonDocument::fromJson(call("GET", "zvtest/authoring/received", "").body).object();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(data.load(ZvTest::sourceDir() + QStringLiteral("/tools/central/demo"), &error), qPrintable(error));
    }

    void init()
    {
        QCOMPARE(call("GET", "zvtest/authoring/reset", "").body, QByteArray("+OK"));
    }

    void testFoldersComePacked_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file");
        QTest::newRow("template") << "authoring/template" << "template.xml";
        QTest::newRow("material") << "authoring/material" << "doc/answer.xml";
        QTest::newRow("standard") << "authoring/standard" << "answer.xml";
    }

    void testFoldersComePacked()
    {
        QFETCH(QString, path);
        QFETCH(QString, file);
        const CentralReply reply = call("GET", path, "name=word");
        QCOMPARE(reply.status, 200);
        QTemporaryDir folder;
        QVERIFY(ZvDirData::unpackFolder(reply.body, folder.path()));
        QVERIFY(QFile::exists(folder.path() + "/" + file));
    }

    void testFolderNamesStayInTheirFolder_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("missing") << QByteArray("name=none");
        QTest::newRow("parent") << QByteArray("name=..");
        QTest::newRow("separator") << QByteArray("name=word%2F..%2F..");
        QTest::newRow("empty") << QByteArray();
    }

    void testFolderNamesStayInTheirFolder()
    {
        QFETCH(QByteArray, query);
        QCOMPARE(call("GET", "authoring/template", query).status, 404);
        QCOMPARE(call("GET", "authoring/material", query).status, 404);
    }

    void testTemplateUpload()
    {
        const QByteArray packed = call("GET", "authoring/template", "name=word").body;
        QCOMPARE(call("POST", "authoring/template", "name=word&filename=file.da", packed).body, QByteArray("OK"));
        QVERIFY(call("POST", "authoring/template", "name=word&filename=file.da", "garbage").body.startsWith("ERR"));
        QVERIFY(call("POST", "authoring/template", "name=..&filename=file.da", packed).body.startsWith("ERR"));
        const QJsonArray templates = received().value("templates").toArray();
        QCOMPARE(templates.size(), 1);
        QCOMPARE(templates.at(0).toObject().value("filename").toString(), QString("file.da"));
        QVERIFY(templates.at(0).toObject().value("files").toArray().contains(QString("template.xml")));
    }

    void testQuestionCheckAndUpload()
    {
        const QByteArray file = QString("<root><questionguid>Q-1</questionguid><question>题</question></root>").toUtf8();
        QCOMPARE(call("GET", "processdata.ashx", "action=checkfile&questionguid=Q-1").body, QByteArray("OK"));
        QCOMPARE(call("GET", "processdata.ashx", "action=checkfile").body, QString("ERR缺少试题编号").toUtf8());
        QCOMPARE(call("POST", "processdata.ashx", "action=uploadquestion&userguid=u%261&paperid=p&fun=add", file).body,
                 QString("OK上传成功").toUtf8());
        QCOMPARE(call("GET", "processdata.ashx", "action=checkfile&questionguid=q-1").body, QByteArray("OK1"));
        QCOMPARE(call("POST", "processdata.ashx", "action=uploadquestion&userguid=u&paperid=p&fun=add", file).body,
                 QString("ERR试题已存在").toUtf8());
        QCOMPARE(call("POST", "processdata.ashx", "action=uploadquestion&userguid=u&paperid=p&fun=del", file).body,
                 QString("OK上传成功").toUtf8());
        QCOMPARE(call("POST", "processdata.ashx", "action=uploadquestion&fun=x", file).body,
                 QString("ERR未知操作").toUtf8());
        QCOMPARE(call("POST", "processdata.ashx", "action=uploadquestion&fun=add", "<root>").body,
                 QString("ERR试题文件格式错误").toUtf8());
        const QJsonArray questions = received().value("questions").toArray();
        QCOMPARE(questions.size(), 2);
        QCOMPARE(questions.at(0).toObject().value("userguid").toString(), QString("u&1"));
        QCOMPARE(questions.at(0).toObject().value("text").toString(), QString::fromUtf8(file));
        QCOMPARE(questions.at(1).toObject().value("fun").toString(), QString("del"));
        // A question of the demo school is known from the start.
        const QString known = data.list("questions").at(0).toObject().value("guid").toString();
        QCOMPARE(call("GET", "processdata.ashx", "action=checkfile&questionguid=" + known.toUtf8()).body,
                 QByteArray("OK1"));
    }

    void testAuthoringPageFiles()
    {
        const CentralReply page = call("GET", "authoring/teacher.html", "");
        QCOMPARE(page.status, 200);
        QVERIFY(page.contentType.startsWith("text/html"));
        QCOMPARE(call("GET", "authoring/../school.json", "").status, 404);
        QCOMPARE(call("GET", "authoring/none.html", "").status, 404);
    }
};

ZV_TEST(TstCentralAuthoring)
#include "tst_centralauthoring.moc"
