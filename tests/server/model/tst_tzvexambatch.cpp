#include "tzvexambatch.h"
#include "zvmodelfixture.h"

#include <QJsonArray>
#include <QJsonObject>

// The teacher's batch page, batch start and batch end.
class TstTzvExamBatch : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(fixture->load(QStringLiteral("batches.sql")));
    }

    void lastPageHoldsTheRest()
    {
        QCOMPARE(page(QStringLiteral("3")),
                 QStringLiteral("{\"activestate\":\"0\",\"data\":["
                                "{\"examcount\":\"41\",\"examstate\":0,\"guid\":\"BATCH-21\",\"name\":\"第21场\",\"number\":\"21\",\"sign\":21},"
                                "{\"examcount\":\"42\",\"examstate\":0,\"guid\":\"BATCH-22\",\"name\":\"第22场\",\"number\":\"22\",\"sign\":22},"
                                "{\"examcount\":\"43\",\"examstate\":0,\"guid\":\"BATCH-23\",\"name\":\"第23场\",\"number\":\"23\",\"sign\":23}],"
                                "\"result\":true,\"totalItems\":23}"));
    }

    void firstPageStartsWithTheStartedBatch()
    {
        const QJsonObject json = QJsonDocument::fromJson(page(QStringLiteral("1")).toUtf8()).object();
        QCOMPARE(json.value("activestate").toString(), QStringLiteral("1"));
        QCOMPARE(json.value("totalItems").toInt(), 23);
        const QJsonArray data = json.value("data").toArray();
        QStringList guids;
        for (const QJsonValue &row : data)
            guids << row.toObject().value("guid").toString();
        QCOMPARE(guids.join(','), QStringLiteral("BATCH-07,BATCH-01,BATCH-02,BATCH-03,BATCH-04,BATCH-05,BATCH-06,"
                                                 "BATCH-08,BATCH-09,BATCH-10"));
        QCOMPARE(data.at(0).toObject().value("examstate").toInt(), 1);
        const QJsonObject signedA1 = data.at(5).toObject();
        QCOMPARE(signedA1.value("sign").toInt(-1), 0);
        QCOMPARE(signedA1.value("examcount").toString(), QStringLiteral("30"));
    }

    void pageNumbers_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("firstGuid");
        QTest::newRow("absent") << QString() << "BATCH-07";
        QTest::newRow("zero") << "0" << "BATCH-07";
        QTest::newRow("negative") << "-3" << "BATCH-07";
        QTest::newRow("no number") << "x" << "BATCH-07";
        QTest::newRow("second") << "2" << "BATCH-11";
        QTest::newRow("huge") << "99999999999999999" << "";
    }

    void pageNumbers()
    {
        QFETCH(QString, page);
        QFETCH(QString, firstGuid);
        const QJsonObject json = QJsonDocument::fromJson(this->page(page).toUtf8()).object();
        const QJsonArray data = json.value("data").toArray();
        QCOMPARE(data.isEmpty() ? QString() : data.at(0).toObject().value("guid").toString(), firstGuid);
    }

    void pagePastTheEnd()
    {
        QCOMPARE(page(QStringLiteral("4")),
                 QStringLiteral("{\"activestate\":\"\",\"data\":[],\"result\":true,\"totalItems\":23}"));
    }

    void editBatchRefusesBadTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("reply");
        QTest::newRow("absent") << QString() << "ERR网络传输异常,参数有错";
        QTest::newRow("five") << "5" << "ERR网络传输异常,参数值被恶意修改";
        QTest::newRow("minus one") << "-1" << "ERR网络传输异常,参数值被恶意修改";
        QTest::newRow("start without batch") << "1" << "ERR网络传输异常,参数有错";
    }

    void editBatchRefusesBadTypes()
    {
        QFETCH(QString, type);
        QFETCH(QString, reply);
        batchrunning = 7;
        QMap<QString, QString> params;
        if (!type.isNull())
            params.insert(QStringLiteral("batchtype"), type);
        tzvExamBatch batch;
        QCOMPARE(batch.EditBatch(params), reply);
        QCOMPARE(int(batchrunning), 7);
        QCOMPARE(startedBatches(), QStringLiteral("BATCH-07"));
    }

    void editBatchListsStartableBatches_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("0") << "0";
        QTest::newRow("3") << "3";
        QTest::newRow("no number reads as 0") << "x";
    }

    void editBatchListsStartableBatches()
    {
        QFETCH(QString, type);
        QMap<QString, QString> params{{"batchtype", type}};
        tzvExamBatch batch;
        const QString reply = batch.EditBatch(params);
        QVERIFY2(reply.startsWith(QStringLiteral("+OKBATCH-01,第1场,BATCH-02,第2场,BATCH-03,")), qPrintable(reply));
        QVERIFY(!reply.contains(QStringLiteral("BATCH-07")) && !reply.contains(QStringLiteral("EMPTY")));
        QVERIFY(reply.endsWith(QStringLiteral("BATCH-23,第23场")));
        QCOMPARE(reply.count(','), 43);
        QCOMPARE(batch.batchtype, type);
    }

    void startAndEndMoveTheBatchesAndTheFlag()
    {
        QVERIFY(fixture->exec(QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_dbstate=3,"
                                             "Examination_ExamBatch_activate=1 where Examination_ExamBatch_guid='BATCH-09'")));
        batchrunning = 0;
        QMap<QString, QString> start{{"batchtype", "1"}, {"BatchGuid", "batch-01"}};
        tzvExamBatch starter;
        QCOMPARE(starter.EditBatch(start), QStringLiteral("+OK"));
        QCOMPARE(int(batchrunning), 1);
        QCOMPARE(startedBatches(), QStringLiteral("BATCH-01|BATCH-07|BATCH-09"));

        QMap<QString, QString> end{{"batchtype", "2"}};
        tzvExamBatch ender;
        QCOMPARE(ender.EditBatch(end), QStringLiteral("+OK"));
        QCOMPARE(int(batchrunning), 0);
        QCOMPARE(fixture->query(QStringLiteral("select Examination_ExamBatch_guid||':'||Examination_ExamBatch_dbstate "
                                               "from Examination_ExamBatch where Examination_ExamBatch_dbstate>0 "
                                               "order by Examination_ExamBatch_guid")),
                 QStringLiteral("BATCH-01:2|BATCH-07:2|BATCH-09:3"));
        QCOMPARE(startedBatches(), QStringLiteral("BATCH-09"));
        // Nothing left to end: still "+OK".
        batchrunning = 1;
        QCOMPARE(ender.EditBatch(end), QStringLiteral("+OK"));
        QCOMPARE(int(batchrunning), 0);
    }

    void startWithAQuoteInTheGuidChangesNothing()
    {
        batchrunning = 0;
        QMap<QString, QString> start{{"batchtype", "1"}, {"BatchGuid", "x' or '1'='1"}};
        tzvExamBatch batch;
        QCOMPARE(batch.EditBatch(start), QStringLiteral("+OK"));
        QCOMPARE(startedBatches(), QStringLiteral("BATCH-07"));
    }

    void failedWriteAnswersAnError_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("start") << "1";
        QTest::newRow("end") << "2";
    }

    void failedWriteAnswersAnError()
    {
        QFETCH(QString, type);
        QVERIFY(fixture->exec(QStringLiteral("create trigger refuse before update on Examination_ExamBatch "
                                             "begin select raise(abort,'refused'); end")));
        batchrunning = 5;
        QMap<QString, QString> params{{"batchtype", type}, {"BatchGuid", "BATCH-01"}};
        tzvExamBatch batch;
        QCOMPARE(batch.EditBatch(params), QStringLiteral("ERR执行数据库出错"));
        QCOMPARE(int(batchrunning), 5);
    }

    void newBatchListAndGuids()
    {
        QVERIFY(fixture->exec(QStringLiteral("update Examination_ExamBatch set Examination_ExamBatch_dbstate=2 "
                                             "where Examination_ExamBatch_number>2")));
        tzvExamBatch batch;
        QCOMPARE(batch.Newbatchlist(), QStringLiteral("+OK1,第1场||2,第2场||0,空场一"));
        batch.Getobjectlist(QStringLiteral("select * from Examination_ExamBatch where Examination_ExamBatch_number<3 "
                                           "order by Examination_ExamBatch_number"));
        QCOMPARE(batch.Getbatchguids(), QStringLiteral("EMPTY-1,BATCH-01,BATCH-02"));
        batch.resultlist.clear();
        QCOMPARE(batch.Getbatchguids(), QString());
    }

private:
    QString page(const QString &number)
    {
        tzvExamBatch batch;
        batch.pagekind = QStringLiteral("2");
        QMap<QString, QString> params;
        if (!number.isNull())
            params.insert(QStringLiteral("page"), number);
        return batch.GetPagedata(params);
    }

    QString startedBatches()
    {
        return fixture->query(QStringLiteral("select Examination_ExamBatch_guid from Examination_ExamBatch "
                                             "where Examination_ExamBatch_activate=1 order by Examination_ExamBatch_guid"));
    }

    QScopedPointer<ZvModelFixture> fixture;
};

ZV_TEST(TstTzvExamBatch)
#include "tst_tzvexambatch.moc"
