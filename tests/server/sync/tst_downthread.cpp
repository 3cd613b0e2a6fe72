// The ranged download worker against the central stand-in's document/
// files: a whole file; a transfer cut off half-way that the next attempt
// completes with a range request to a byte-identical file; a whole-file
// answer to a range request that starts the file over; a cancel that keeps
// what arrived; a range beyond the end that changes nothing; the fixed
// browser headers on every request.
#include "downthread.h"
#include "zvsynctest.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const int kFileBytes = 3 * 1024 * 1024 + 17;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

class TstDownthread : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    QTemporaryDir target;
    ZvCentralProcess central;
    QByteArray original;

    QString targetFile() const { return target.path() + QStringLiteral("/paper.db"); }

    // One attempt as the set-up wizard makes it: size probe, transfer, wait.
    qint64 attempt(downthread &worker, qint64 *progress = nullptr)
    {
        worker.url = QUrl(central.url(QStringLiteral("document/paper.db")));
        worker.filepath = targetFile();
        worker.fromsize = QFileInfo(targetFile()).size();
        worker.getfilesize();
        if (worker.filesize == 0)
            return -1;
        QSignalSpy over(&worker, &downthread::downover);
        qint64 total = 0;
        const QMetaObject::Connection counting =
            connect(&worker, &downthread::readdata2, this, [&total](qint64 step) { total += step; });
        worker.start();
        const bool ended = over.wait(60000);
        disconnect(counting);
        worker.wait(10000);
        if (progress)
            *progress = total;
        return ended ? worker.endsize : -2;
    }

    QJsonObject lastGet()
    {
        const QJsonArray asked = ZvSyncTest::requests(central);
        for (int i = asked.size() - 1; i >= 0; --i) {
            if (asked.at(i).toObject().value("method").toString() == QLatin1String("GET"))
                return asked.at(i).toObject();
        }
        return QJsonObject();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(copyFolder(ZvTest::sourceDir() + QStringLiteral("/tools/central/demo"), data.path()));
        QVERIFY(QDir().mkpath(data.path() + QStringLiteral("/document")));
        original.resize(kFileBytes);
        QRandomGenerator generator(26);
        for (int i = 0; i < original.size(); ++i)
            original[i] = char(generator.bounded(256));
        QFile file(data.path() + QStringLiteral("/document/paper.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(original), qint64(original.size()));
        file.close();
        QVERIFY(central.start({QStringLiteral("--data"), data.path()}));
    }

    void init()
    {
        QVERIFY(ZvSyncTest::resetCentral(central));
        QFile::remove(targetFile());
    }

    void testWholeFileWithTheBrowserHeaders()
    {
        downthread worker;
        qint64 progress = 0;
        QCOMPARE(attempt(worker, &progress), qint64(kFileBytes));
        QCOMPARE(worker.filesize, qint64(kFileBytes));
        QCOMPARE(progress, qint64(kFileBytes));
        QVERIFY(readAll(targetFile()) == original);

        const QJsonArray asked = ZvSyncTest::requests(central);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).toObject().value("method").toString(), QStringLiteral("HEAD"));
        for (const QJsonValue &request : asked) {
            const QJsonObject headers = request.toObject().value("headers").toObject();
            QCOMPARE(headers.value("user-agent").toString(),
                     QStringLiteral("Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1"));
            QCOMPARE(headers.value("accept").toString(),
                     QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
            QCOMPARE(headers.value("accept-language").toString(), QStringLiteral("zh-cn,zh;q=0.5"));
            QCOMPARE(headers.value("accept-charset").toString(), QStringLiteral("utf-8;q=0.7,*;q=0.7"));
            QCOMPARE(headers.value("connection").toString().toLower(), QStringLiteral("keep-alive"));
        }
        QVERIFY(!lastGet().value("headers").toObject().contains("range"));
    }

    void testInterruptedDownloadResumesToTheSameFile()
    {
        QVERIFY(ZvSyncTest::centralPost(central, QStringLiteral("zvtest/download/settings"),
                                        {{QStringLiteral("cut"), QStringLiteral("1000000")}})
                    .startsWith("+OK"));
        downthread worker;
        worker.stallms = 1000; // the stalled transfer ends by itself
        const qint64 first = attempt(worker);
        QVERIFY2(first > 0 && first < kFileBytes, qPrintable(QString::number(first)));
        QCOMPARE(QFileInfo(targetFile()).size(), first);
        QVERIFY(readAll(targetFile()) == original.left(int(first)));

        const qint64 second = attempt(worker);
        QCOMPARE(second, qint64(kFileBytes));
        QCOMPARE(lastGet().value("headers").toObject().value("range").toString(),
                 QStringLiteral("bytes=%1-").arg(first));
        QVERIFY(readAll(targetFile()) == original);
    }

    void testWholeAnswerToARangeStartsTheFileOver()
    {
        QFile junk(targetFile());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(1000, 'j'));
        junk.close();
        QVERIFY(ZvSyncTest::centralPost(central, QStringLiteral("zvtest/download/settings"),
                                        {{QStringLiteral("ignorerange"), QStringLiteral("1")}})
                    .startsWith("+OK"));
        downthread worker;
        QCOMPARE(attempt(worker), qint64(kFileBytes));
        QCOMPARE(lastGet().value("headers").toObject().value("range").toString(), QStringLiteral("bytes=1000-"));
        QVERIFY(readAll(targetFile()) == original);
    }

    void testCancelKeepsWhatArrived()
    {
        QVERIFY(ZvSyncTest::centralPost(central, QStringLiteral("zvtest/download/settings"),
                                        {{QStringLiteral("cut"), QStringLiteral("500000")}})
                    .startsWith("+OK"));
        downthread worker;
        worker.url = QUrl(central.url(QStringLiteral("document/paper.db")));
        worker.filepath = targetFile();
        worker.getfilesize();
        QCOMPARE(worker.filesize, qint64(kFileBytes));
        QSignalSpy over(&worker, &downthread::downover);
        qint64 total = 0;
        connect(&worker, &downthread::readdata2, this, [&total](qint64 step) { total += step; });
        worker.start();
        QTRY_COMPARE_WITH_TIMEOUT(total, qint64(500000), 30000);
        worker.cancledown();
        QVERIFY(over.count() == 1 || over.wait(30000));
        QVERIFY(worker.wait(10000));
        QCOMPARE(worker.endsize, qint64(500000));
        QVERIFY(readAll(targetFile()) == original.left(500000));
    }

    void testRangeBeyondTheEndChangesNothing()
    {
        QFile done(targetFile());
        QVERIFY(done.open(QIODevice::WriteOnly));
        done.write(original);
        done.close();
        downthread worker;
        QCOMPARE(attempt(worker), qint64(kFileBytes));
        QCOMPARE(lastGet().value("headers").toObject().value("range").toString(),
                 QStringLiteral("bytes=%1-").arg(kFileBytes));
        QVERIFY(readAll(targetFile()) == original);
    }

    void testMissingFileIsNotWritten()
    {
        downthread worker;
        worker.url = QUrl(central.url(QStringLiteral("document/none.db")));
        worker.filepath = targetFile();
        worker.getfilesize();
        QSignalSpy over(&worker, &downthread::downover);
        worker.start();
        QVERIFY(over.wait(30000));
        QVERIFY(worker.wait(10000));
        QCOMPARE(worker.endsize, qint64(0));
        QVERIFY(worker.endsize != worker.filesize);
        QVERIFY(!QFile::exists(targetFile()));
    }
};

ZV_TEST(TstDownthread)
#include "tst_downthread.moc"
