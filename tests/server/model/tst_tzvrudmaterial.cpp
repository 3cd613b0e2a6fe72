#include "tzvexamroomstudent.h"
#include "tzvrudmaterial.h"
#include "zvmodelfixture.h"
#include "zvtablepool.h"

namespace {

const char kDb[] = "zvproxydata/db/STU1.db";

QByteArray requestOf(const QByteArray &body)
{
    return "POST /student/update.ashx?htmlid=100&questionguid=Q1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

int headerLength(const QByteArray &request)
{
    return request.indexOf("\r\n\r\n") + 4;
}

} // namespace

// Storing, measuring and clearing operation answers in an answer database.
class TstTzvRUDMaterial : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->makeDb(QString::fromLatin1(kDb)));
        QVERIFY(fixture->load(QStringLiteral("answerdb.sql"), QString::fromLatin1(kDb)));
        student.dbpath = QString::fromLatin1(kDb);
        taken = given = 0;
        // Counts the pool traffic; the records come and go through the built-in pool.
        ZvTablePool::install(nullptr, nullptr);
    }

    void uploadStoresThePackedAnswer()
    {
        const QByteArray packed(1000, 'x');
        QByteArray request = requestOf("norvelcontent=" + packed + "&tzvaamrulexml=<rules/>");
        QCOMPARE(upload(request, QStringLiteral("Q1")), QStringLiteral("+OK"));
        QCOMPARE(stored(), QStringLiteral("1000,1014,1014"));
        QCOMPARE(fixture->query(QStringLiteral("select hex(Zizezizidi_RUDMaterial_content) from Zizezizidi_RUDMaterial"),
                                QString::fromLatin1(kDb)),
                 QString::fromLatin1(packed.toHex().toUpper()));
        tzvRUDMaterial size;
        size.databasename = QString::fromLatin1(kDb);
        QCOMPARE(size.getFilesize(QStringLiteral("Q1")), QStringLiteral("1014"));
        QCOMPARE(size.getFilesize(QStringLiteral("Q9")), QStringLiteral("0"));
    }

    void uploadWithoutItsMarkersStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no rule marker") << QByteArray("norvelcontent=abc");
        QTest::newRow("no content marker") << QByteArray("abc&tzvaamrulexml=<rules/>");
        QTest::newRow("markers reversed") << QByteArray("&tzvaamrulexml=<rules/>norvelcontent=abc");
        QTest::newRow("empty body") << QByteArray();
    }

    void uploadWithoutItsMarkersStoresNothing()
    {
        QFETCH(QByteArray, body);
        QByteArray request = requestOf(body);
        QCOMPARE(upload(request, QStringLiteral("Q1")), QStringLiteral("ERR参数出错"));
        QCOMPARE(stored(), QStringLiteral("3,777,777"));
    }

    void uploadStopsAtAZeroByte()
    {
        QByteArray request = requestOf(QByteArray("norvelcontent=ab\0cd&tzvaamrulexml=", 34));
        QCOMPARE(upload(request, QStringLiteral("Q1")), QStringLiteral("+OK"));
        QCOMPARE(stored(), QStringLiteral("2,19,19"));
    }

    void uploadForAnUnknownQuestionTouchesNothing()
    {
        QByteArray request = requestOf("norvelcontent=abc&tzvaamrulexml=");
        QCOMPARE(upload(request, QStringLiteral("Q9")), QStringLiteral("+OK"));
        QCOMPARE(stored(), QStringLiteral("3,777,777"));
    }

    void uploadWithAQuoteInTheGuidIsHarmless()
    {
        QByteArray request = requestOf("norvelcontent=abc&tzvaamrulexml=");
        QCOMPARE(upload(request, QStringLiteral("Q1' or '1'='1")), QStringLiteral("+OK"));
        QCOMPARE(stored(), QStringLiteral("3,777,777"));
        QCOMPARE(fixture->query(QStringLiteral("select Zizezizidi_AssessmentItem_answer from Zizezizidi_AssessmentItem "
                                               "where Zizezizidi_AssessmentItem_guid='Q2'"),
                                QString::fromLatin1(kDb)),
                 QStringLiteral("A"));
    }

    void uploadToAMissingAnswerDatabaseFails()
    {
        student.dbpath = QStringLiteral("zvproxydata/db/NONE.db");
        QByteArray request = requestOf("norvelcontent=abc&tzvaamrulexml=");
        QCOMPARE(upload(request, QStringLiteral("Q1")), QStringLiteral("ERR数据库执行失败"));
        QVERIFY(!QFileInfo::exists(fixture->path(student.dbpath)));
    }

    void clearEmptiesTheQuestionAndLogsIt()
    {
        QMap<QString, QString> params{{"questionguid", "q1"}};
        QCOMPARE(clear(params), QStringLiteral("+OK"));
        QCOMPARE(stored(), QStringLiteral("0,0,0"));
        QCOMPARE(fixture->query(QStringLiteral("select Zizezizidi_RUDRuleItem_argv from Zizezizidi_RUDRuleItem"),
                                QString::fromLatin1(kDb)),
                 QStringLiteral("|"));
        QFile log(fixture->path(QStringLiteral("log.txt")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString record = QString::fromUtf8(log.readAll());
        QVERIFY2(QRegularExpression(QStringLiteral("^#13#10-------\\d{14}zvproxydata/db/STU1\\.dbQ1#13#10-------$"))
                     .match(record)
                     .hasMatch(),
                 qPrintable(record));
        // A second clear appends a second record.
        QCOMPARE(clear(params), QStringLiteral("+OK"));
        log.seek(0);
        QCOMPARE(log.readAll().count("#13#10-------"), 4);
    }

    void clearIsAllOrNothing()
    {
        QVERIFY(fixture->exec(QStringLiteral("create trigger refuse before update on Zizezizidi_RUDRuleItem "
                                             "begin select raise(abort,'refused'); end"),
                              QString::fromLatin1(kDb)));
        QMap<QString, QString> params{{"questionguid", "Q1"}};
        QCOMPARE(clear(params), QStringLiteral("ERR"));
        QCOMPARE(stored(), QStringLiteral("3,777,777"));
        QVERIFY(!QFileInfo::exists(fixture->path(QStringLiteral("log.txt"))));
    }

    void clearWithoutQuestionTouchesNothing()
    {
        QMap<QString, QString> params;
        QCOMPARE(clear(params), QStringLiteral("ERR参数出错"));
        QCOMPARE(stored(), QStringLiteral("3,777,777"));
    }

    void runnerGoesBackToThePool()
    {
        ZvTablePool::install(
            [this](const QString &kind) -> tzvmodelparent * {
                ++taken;
                lastKind = kind;
                return new tzvmodelparent;
            },
            [this](const QString &, tzvmodelparent *record) {
                ++given;
                delete record;
            });
        QByteArray request = requestOf("norvelcontent=abc&tzvaamrulexml=");
        QCOMPARE(upload(request, QStringLiteral("Q1")), QStringLiteral("+OK"));
        student.dbpath = QStringLiteral("zvproxydata/db/NONE.db");
        QCOMPARE(upload(request, QStringLiteral("Q1")), QStringLiteral("ERR数据库执行失败"));
        QMap<QString, QString> params{{"questionguid", "Q1"}};
        QCOMPARE(clear(params), QStringLiteral("ERR"));
        ZvTablePool::install(nullptr, nullptr);
        QCOMPARE(taken, 3);
        QCOMPARE(lastKind, QStringLiteral("0"));
        QCOMPARE(given, 3);
    }

private:
    QString upload(QByteArray &request, const QString &question)
    {
        tzvRUDMaterial material;
        material.requestdata = &request;
        material.student = &student;
        QMap<QString, QString> params{{"questionguid", question},
                                      {"headerlen", QString::number(headerLength(request))}};
        return material.UpdateTodb(params);
    }

    QString clear(QMap<QString, QString> &params)
    {
        tzvRUDMaterial material;
        material.student = &student;
        return material.clearquestion(params);
    }

    // Blob length, size column and answer column of question Q1.
    QString stored()
    {
        return fixture->query(QStringLiteral("select length(Zizezizidi_RUDMaterial_content),Zizezizidi_RUDMaterial_size,"
                                             "Zizezizidi_AssessmentItem_answer from Zizezizidi_RUDMaterial,"
                                             "Zizezizidi_AssessmentItem where Zizezizidi_AssessmentItem_guid='Q1'"),
                              QStringLiteral("zvproxydata/db/STU1.db"));
    }

    QScopedPointer<ZvModelFixture> fixture;
    tzvexamroomstudent student;
    int taken = 0;
    int given = 0;
    QString lastKind;
};

ZV_TEST(TstTzvRUDMaterial)
#include "tst_tzvrudmaterial.moc"
