#include "tzvexamstate.h"
#include "tzvstudent.h"
#include "zvmodelfixture.h"
#include "zvroomreader.h"

#include <QJsonArray>
#include <QJsonObject>

// The JSON of the teacher's student views (overview, list, in exam).
class TstTzvStudentPages : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->load(QStringLiteral("students.sql")));
        settings.reset(new TZVExamState);
        settings->SETstartTime(QStringLiteral("2016-5-7 8:0:0"));
        settings->SETendTime(QStringLiteral("2016-5-9 17:30:0"));
        settings->SETmorningtime(QStringLiteral("08:00-11:30"));
        settings->SETnoontime(QStringLiteral("13:30-17:00"));
        settings->SETretake(1);
        ZvRoomInfo info;
        info.schoolname = QStringLiteral("示范实验中学");
        info.roomname = QStringLiteral("301机房");
        info.studenttotal = 19;
        info.examstate = settings;
        zvUseRoomInfo(info);
    }

    void cleanup() { ZvRoomInfo::setReader(nullptr); }

    void overview()
    {
        settings->setselectmodule(QStringLiteral("1"));
        QVERIFY(writeFile(QStringLiteral("papermodule.xml"),
                          "<modules><m><name>Word</name><id>1</id></m><m><name>Excel</name></m></modules>"));
        QCOMPARE(page(QStringLiteral("1"), {}),
                 QStringLiteral("{\"data\":{\"loadsuccess\":\"2\",\"stucount\":19,\"upload\":\"3\",\"weikao\":\"13\","
                                "\"yikao\":3,\"zaikao\":\"2\"},\"modulename\":\"Word、Excel\",\"result\":true,"
                                "\"schoolinfo\":{\"morningtime\":\"08:00-11:30\",\"noontime\":\"13:30-17:00\","
                                "\"roomname\":\"301机房\",\"schoolname\":\"示范实验中学\","
                                "\"starttime\":\"2016/05/07--2016/05/09\"}}"));
    }

    void overviewOfAnEmptyRoom()
    {
        QVERIFY(ZvModelFixture::copyLayout(fixture->path(QStringLiteral("proxy.db"))));
        ZvRoomInfo::setReader(nullptr);
        QCOMPARE(page(QStringLiteral("1"), {}),
                 QStringLiteral("{\"data\":{\"loadsuccess\":\"0\",\"stucount\":0,\"upload\":\"0\",\"weikao\":\"0\","
                                "\"yikao\":0,\"zaikao\":\"0\"},\"modulename\":\"\",\"result\":true,\"schoolinfo\":{}}"));
    }

    void overviewSettingsThatDoNotRead()
    {
        settings->SETstartTime(QStringLiteral("soon"));
        settings->SETendTime(QString());
        settings->setselectmodule(QStringLiteral("1")); // no papermodule.xml
        const QJsonObject json = QJsonDocument::fromJson(page(QStringLiteral("1"), {}).toUtf8()).object();
        QCOMPARE(json.value("schoolinfo").toObject().value("starttime").toString(), QStringLiteral("--"));
        QCOMPARE(json.value("modulename").toString(), QString());
    }

    void listWithASearchHoldingAQuote()
    {
        QVERIFY(writeFile(QStringLiteral("zvproxydata/pic/P03.jpg"), "jpg"));
        QCOMPARE(page(QStringLiteral("3"), {{"code", "O'Neil"}, {"batchquery", "1"}}),
                 QStringLiteral("{\"ExamBatchlist\":\"null\",\"data\":[{\"code\":\"20260003\",\"name\":\"O'Neil 张\","
                                "\"reExam\":0,\"state\":1,\"userpass\":\"333\",\"userpic\":\"pic/P03.jpg\"}],"
                                "\"result\":true,\"retake\":1,\"totalItems\":1}"));
    }

    void listFilters_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("codes");
        const QString first = QStringLiteral("20260001,20260002,20260003,20260004,20260005,20260006,20260007,"
                                             "20269001,20269002,20269003");
        QTest::newRow("no fields") << QVariantMap() << 19 << first;
        QTest::newRow("page 1") << QVariantMap{{"page", "1"}} << 19 << first;
        QTest::newRow("page 2") << QVariantMap{{"page", "2"}} << 19
                                << "20269004,20269005,20269006,20269007,20269008,20269009,20269010,20269011,20269012";
        QTest::newRow("past the end") << QVariantMap{{"page", "3"}} << 19 << "";
        QTest::newRow("page 0") << QVariantMap{{"page", "0"}} << 19 << first;
        QTest::newRow("page -3") << QVariantMap{{"page", "-3"}} << 19 << first;
        QTest::newRow("page no number") << QVariantMap{{"page", "x"}} << 19 << first;
        QTest::newRow("state 2 and above") << QVariantMap{{"state", "2"}} << 4 << "20260004,20260005,20260006,20260007";
        QTest::newRow("state 3 only") << QVariantMap{{"state", "3"}} << 1 << "20260005";
        QTest::newRow("marked for re-exam") << QVariantMap{{"state", "-1"}} << 1 << "20260006";
        QTest::newRow("state all") << QVariantMap{{"state", "all"}} << 19 << first;
        QTest::newRow("state with SQL") << QVariantMap{{"state", "1 or 1=1"}} << 13 << "20260001,20269001,20269002,"
                                           "20269003,20269004,20269005,20269006,20269007,20269008,20269009";
        QTest::newRow("one batch") << QVariantMap{{"ExamBatch", "BATCH-02"}} << 4 << "20260004,20260005,20260006,20260007";
        QTest::newRow("all batches") << QVariantMap{{"ExamBatch", "all"}} << 19 << first;
        QTest::newRow("batch with a quote") << QVariantMap{{"ExamBatch", "x' or '1'='1"}} << 0 << "";
        QTest::newRow("search percent-encoded") << QVariantMap{{"code", "%E5%BC%A0"}} << 1 << "20260003";
        QTest::newRow("search by code") << QVariantMap{{"code", "202690"}, {"page", "2"}} << 12 << "20269011,20269012";
        QTest::newRow("search malformed") << QVariantMap{{"code", "%ZZ"}} << 0 << "";
        QTest::newRow("search a lone quote") << QVariantMap{{"code", "'"}} << 1 << "20260003";
        QTest::newRow("search and state") << QVariantMap{{"code", "2026000"}, {"state", "1"}} << 2 << "20260002,20260003";
    }

    void listFilters()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(int, total);
        QFETCH(QString, codes);
        QMap<QString, QString> params;
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            params.insert(it.key(), it.value().toString());
        const QJsonObject json = QJsonDocument::fromJson(page(QStringLiteral("3"), params).toUtf8()).object();
        QCOMPARE(json.value("totalItems").toInt(-1), total);
        QCOMPARE(this->codes(json), codes);
    }

    // A candidate's score is listed once the summing thread has summed it
    // (inceptASIRes 3), not while it waits for its evaluation or summing.
    void listScoreOnceSummed_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("listed");
        QTest::newRow("handed in") << 1 << false;
        QTest::newRow("evaluated") << 2 << false;
        QTest::newRow("summed") << 3 << true;
        QTest::newRow("reset") << 0 << false;
    }

    void listScoreOnceSummed()
    {
        QFETCH(int, stage);
        QFETCH(bool, listed);
        QVERIFY(fixture->exec(QStringLiteral("update Examination_Student set Examination_Student_score=87.5,"
                                             "Examination_Student_inceptASIRes=%1 where Examination_Student_code='20260004'")
                                  .arg(stage)));
        const QJsonObject json =
            QJsonDocument::fromJson(page(QStringLiteral("3"), {{"code", "20260004"}}).toUtf8()).object();
        const QJsonObject student = json.value("data").toArray().at(0).toObject();
        QCOMPARE(student.value("code").toString(), QStringLiteral("20260004"));
        QCOMPARE(student.contains("score"), listed);
        if (listed)
            QCOMPARE(student.value("score").toString(), QStringLiteral("87.5"));
    }

    void listPhotosAndBatches()
    {
        QVERIFY(fixture->load(QStringLiteral("batches.sql")));
        QVERIFY(writeFile(QStringLiteral("zvproxydata/pic/P01.jpg"), "jpg"));
        QVERIFY(fixture->exec(QStringLiteral("update Examination_Student set Examination_Student_pictureGuid='../P01' "
                                             "where Examination_Student_code='20260002'")));
        tzvStudent student;
        student.pagekind = QStringLiteral("3");
        student.mainwindow = zvTestWindow();
        QMap<QString, QString> params{{"code", "2026000"}};
        const QJsonObject json = QJsonDocument::fromJson(student.GetPagedata(params).toUtf8()).object();
        const QJsonArray data = json.value("data").toArray();
        QCOMPARE(data.at(0).toObject().value("userpic").toString(), QStringLiteral("pic/P01.jpg"));
        QCOMPARE(data.at(1).toObject().value("userpic").toString(), QString());
        QCOMPARE(data.at(2).toObject().value("userpic").toString(), QString()); // P03 has no file
        QCOMPARE(student.GETpictureGuid(), QString()); // the last listed row's
        QCOMPARE(student.pagetotal, 7);
        const QString batches = json.value("ExamBatchlist").toString();
        QVERIFY2(batches.startsWith(QStringLiteral("BATCH-01,第1场,BATCH-02,第2场,")), qPrintable(batches));
        QVERIFY(batches.endsWith(QStringLiteral("BATCH-23,第23场")));
        QVERIFY(!batches.contains(QStringLiteral("EMPTY")));
    }

    void searchHoldingTheWordNumber()
    {
        QVERIFY(fixture->exec(QStringLiteral("update Examination_Student set Examination_Student_name='number one' "
                                             "where Examination_Student_code='20269012'")));
        const QJsonObject json =
            QJsonDocument::fromJson(page(QStringLiteral("3"), {{"code", "number"}}).toUtf8()).object();
        QCOMPARE(codes(json), QStringLiteral("20269012"));
    }

    void studentsInTheExam()
    {
        QCOMPARE(page(QStringLiteral("4"), {}),
                 QStringLiteral("{\"data\":[{\"code\":\"20260002\",\"loginip\":\"192.168.1.2\",\"name\":\"李华\","
                                "\"starttime\":\"2026-12-13 08:00:00\"}],\"result\":true,\"totalItems\":1}"));
        QCOMPARE(page(QStringLiteral("4"), {{"code", "李"}}), page(QStringLiteral("4"), {}));
        QCOMPARE(page(QStringLiteral("4"), {{"code", "王' or '1'='1"}}),
                 QStringLiteral("{\"data\":[],\"result\":true,\"totalItems\":0}"));
        QCOMPARE(page(QStringLiteral("4"), {{"page", "2"}}),
                 QStringLiteral("{\"data\":[],\"result\":true,\"totalItems\":1}"));
    }

    void otherKindsAnswerOnlyTheResult_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("0") << "0";
        QTest::newRow("5") << "5";
        QTest::newRow("01") << "01";
        QTest::newRow("empty") << "";
    }

    void otherKindsAnswerOnlyTheResult()
    {
        QFETCH(QString, kind);
        QCOMPARE(page(kind, {}), QStringLiteral("{\"result\":true}"));
    }

private:
    QString page(const QString &kind, QMap<QString, QString> params)
    {
        tzvStudent student;
        student.pagekind = kind;
        student.mainwindow = zvTestWindow();
        const QString reply = student.GetPagedata(params);
        if (student.databasename != QLatin1String("proxy.db"))
            return QStringLiteral("database name not set");
        return reply;
    }

    static QString codes(const QJsonObject &json)
    {
        QStringList list;
        for (const QJsonValue &row : json.value("data").toArray())
            list << row.toObject().value("code").toString();
        return list.join(',');
    }

    bool writeFile(const QString &relative, const QByteArray &bytes)
    {
        QFile file(fixture->path(relative));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QScopedPointer<ZvModelFixture> fixture;
    QSharedPointer<TZVExamState> settings;
};

ZV_TEST(TstTzvStudentPages)
#include "tst_tzvstudentpages.moc"
