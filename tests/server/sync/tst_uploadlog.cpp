// The log upload against the central stand-in: the .txt files of log/ in
// name order, one request each, moved to log/back/ when answered "OK"; the
// first refusal ends the pass; files that are too large, of another
// suffix or in a subfolder stay where they are; the timer on
// the uploader's own thread runs the passes.
#include "zvcommon.h"
#include "zvsynctest.h"
#include "zvsyncworkers.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>

namespace {

const char kPath[] = "processdata.ashx";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TstUploadLog : public QObject
{
    Q_OBJECT

    ZvCentralProcess central;
    std::unique_ptr<ZvModelFixture> fixture;

    QString logdir() const { return appdir + QStringLiteral("log/"); }
    QStringList files(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QJsonArray sent()
    {
        return QJsonDocument::fromJson(
                   zvHttpCall(central.url(QStringLiteral("zvtest/log/received")), QString(), false, 10000))
            .array();
    }

    QStringList sentTexts()
    {
        QStringList texts;
        for (const QJsonValue &file : sent())
            texts << file.toObject().value("text").toString();
        return texts;
    }

private slots:
    void initTestCase() { QVERIFY(central.start()); }

    void init()
    {
        QVERIFY(ZvSyncTest::resetCentral(central));
        fixture.reset(new ZvModelFixture);
        QVERIFY(fixture->init());
        QVERIFY(QDir().mkpath(logdir() + QStringLiteral("sub")));
        QVERIFY(writeFile(logdir() + "b.txt", "second"));
        QVERIFY(writeFile(logdir() + "a.txt", "第一"));
        QVERIFY(writeFile(logdir() + ".hidden.txt", "hidden"));
        QVERIFY(writeFile(logdir() + "empty.txt", ""));
        QVERIFY(writeFile(logdir() + "exact.txt", QByteArray(TzvUploadlog::kMaxFileBytes, 'x')));
        QVERIFY(writeFile(logdir() + "large.txt", QByteArray(TzvUploadlog::kMaxFileBytes + 1, 'x')));
        QVERIFY(writeFile(logdir() + "upper.TXT", "upper"));
        QVERIFY(writeFile(logdir() + "sub/deep.txt", "deep"));
    }

    void cleanup()
    {
        fixture.reset();
    }

    void testAcceptedFilesMoveToBack()
    {
        QVERIFY(QDir().mkpath(logdir() + QStringLiteral("back")));
        QVERIFY(writeFile(logdir() + "back/a.txt", "older a"));
        TzvUploadlog uploader;
        uploader.setupload(central.url(kPath), QStringLiteral("100001"));
        uploader.Uploaddosomething();

        const QStringList sentTexts = this->sentTexts();
        QCOMPARE(sentTexts.size(), 5);
        QCOMPARE(sentTexts.mid(0, 4), QStringList({"hidden", "第一", "second", ""}));
        QCOMPARE(sentTexts.at(4).size(), int(TzvUploadlog::kMaxFileBytes));
        for (const QJsonValue &file : sent()) {
            QCOMPARE(file.toObject().value("schoolcode").toString(), QStringLiteral("100001"));
            QVERIFY(QRegularExpression(QStringLiteral("^20\\d{12}$"))
                        .match(file.toObject().value("stamp").toString())
                        .hasMatch());
        }
        // The body as the central service reads it: nothing percent-encoded.
        QCOMPARE(ZvSyncTest::requests(central).at(1).toObject().value("body").toString().section('&', 0, 1),
                 QStringLiteral("action=uploadlog&schoolcode=100001"));

        QCOMPARE(files(logdir()), QStringList({"large.txt", "upper.TXT"}));
        QCOMPARE(files(logdir() + "back"),
                 QStringList({".hidden.txt", "a.txt", "b.txt", "empty.txt", "exact.txt"}));
        QFile moved(logdir() + "back/a.txt");
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(moved.readAll()), QStringLiteral("第一"));
        QVERIFY(QFile::exists(logdir() + "sub/deep.txt"));
        QCOMPARE(uploader.runstate(), QStringLiteral("STOP"));
    }

    void testFirstRefusalEndsThePass_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("refused") << "ERR学校不存在";
        QTest::newRow("OK with a line end") << "OK\r\n";
        QTest::newRow("+OK") << "+OK";
        QTest::newRow("no reply") << "";
    }

    void testFirstRefusalEndsThePass()
    {
        QFETCH(QString, reply);
        // The first file goes through, the second is refused.
        QVERIFY(ZvSyncTest::inject(central, kPath, QStringLiteral("OK")));
        QVERIFY(ZvSyncTest::inject(central, kPath, reply));
        TzvUploadlog uploader;
        uploader.setupload(central.url(kPath), QStringLiteral("100001"));
        uploader.Uploaddosomething();
        QCOMPARE(ZvSyncTest::requests(central).size(), 2);
        QCOMPARE(files(logdir() + "back"), QStringList{".hidden.txt"});
        QVERIFY(QFile::exists(logdir() + "a.txt"));
        QVERIFY(QFile::exists(logdir() + "b.txt"));
    }

    void testWithoutAddressNothingIsSent()
    {
        TzvUploadlog uploader;
        uploader.Uploaddosomething();
        uploader.setupload(QStringLiteral("https://127.0.0.1/processdata.ashx"), QStringLiteral("100001"));
        uploader.Uploaddosomething();
        QVERIFY(ZvSyncTest::requests(central).isEmpty());
        QVERIFY(QFile::exists(logdir() + "a.txt"));
    }

    void testTimerRunsOnTheUploadersThread()
    {
        auto *uploader = new TzvUploadlog;
        uploader->uploadms = 200;
        uploader->Startuploadlog();
        QCOMPARE(uploader->runstate(), QStringLiteral("STOP"));
        uploader->setupload(central.url(kPath), QStringLiteral("100001"));
        TzvUploadlogthread thread;
        uploader->moveToThread(&thread);
        thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(files(logdir() + "back").size(), 5, 30000);
        QMetaObject::invokeMethod(uploader, [uploader] { delete uploader; }, Qt::BlockingQueuedConnection);
        thread.quit();
        QVERIFY(thread.wait(10000));
        QCOMPARE(sent().size(), 5);
    }
};

ZV_TEST(TstUploadLog)
#include "tst_uploadlog.moc"
