#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

namespace {

// Stands in for the assessment component: records what it was handed.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QString key;
    QString text;
    QString answer;
    Q_INVOKABLE QString Encrydata(const QString &k, const QString &t)
    {
        key = k;
        text = t;
        return answer;
    }
    Q_INVOKABLE QString Decrydata(const QString &k, const QString &t)
    {
        key = k;
        text = t;
        return answer;
    }
};

} // namespace

class TstZvCommonEncrypt : public QObject
{
    Q_OBJECT
private:
    ZvAxObject *saved = nullptr;

private slots:
    void init()
    {
        saved = commoninstance->comobject;
        commoninstance->comobject = nullptr;
    }
    void cleanup()
    {
        delete commoninstance->comobject;
        commoninstance->comobject = saved;
        qunsetenv("ZV_FAKE_ENCRYPT");
        appdir = "/";
    }

    void testWithoutComponentObject()
    {
        QCOMPARE(ZvCommon::Encrydata("a"), QString("NULL"));
        QCOMPARE(ZvCommon::Decrydata("a"), QString("NULL"));
    }

    void testEncryptPassesKeyAndBase64()
    {
        auto *recorder = new Recorder;
        recorder->answer = "cipher";
        commoninstance->comobject = new ZvAxObject(recorder);
        QCOMPARE(ZvCommon::Encrydata(QString::fromUtf8("考")), QString("cipher"));
        QCOMPARE(recorder->key, QString("PLUMBA#7394.xr"));
        QCOMPARE(recorder->text, QString("6ICD"));
        ZvCommon::Encrydata("");
        QCOMPARE(recorder->text, QString(""));
    }

    void testDecryptReadsBase64UpToZero_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("plain");
        QTest::newRow("utf-8") << "6ICD" << QString::fromUtf8("考");
        QTest::newRow("zero byte cuts") << QString::fromLatin1(QByteArray("ab\0cd", 5).toBase64()) << "ab";
        QTest::newRow("not base64") << "!!ab" << QString::fromLatin1(QByteArray::fromBase64("!!ab"));
        QTest::newRow("empty answer") << "" << "";
    }
    void testDecryptReadsBase64UpToZero()
    {
        QFETCH(QString, answer);
        QFETCH(QString, plain);
        auto *recorder = new Recorder;
        recorder->answer = answer;
        commoninstance->comobject = new ZvAxObject(recorder);
        QCOMPARE(ZvCommon::Decrydata("sent"), plain);
        QCOMPARE(recorder->text, QString("sent"));
    }

    void testLibraryWrappers_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("firewall");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("unpack");
        QTest::addColumn<QString>("pack");
        QTest::addColumn<int>("releases");
        QTest::newRow("no library") << "" << QByteArray() << "ERR" << "127.0.0.1" << "ERR" << "ERR" << 0;
        QTest::newRow("exports missing") << ZvTest::built(ZV_BARE_ENCRYPT) << QByteArray() << "ERR" << "127.0.0.1" << "ERR" << "ERR" << 0;
        QTest::newRow("exports answer 0") << ZvTest::built(ZV_FAKE_ENCRYPT) << QByteArray("zero") << "ERR" << "127.0.0.1" << "ERR"
                                          << "ERR" << 0;
        QTest::newRow("exports succeed") << ZvTest::built(ZV_FAKE_ENCRYPT) << QByteArray("ok") << "OK" << "10.1.2.3" << "+OK"
                                         << "cGFja2Vk" << 2;
    }
    void testLibraryWrappers()
    {
        QFETCH(QString, library);
        QFETCH(QByteArray, mode);
        QTemporaryDir dir;
        appdir = dir.path() + "/";
        if (!library.isEmpty())
            QVERIFY(QFile::copy(library, appdir + "libencrypt.so"));
        qputenv("ZV_FAKE_ENCRYPT", mode);
        QTEST(ZvCommon::addapptofirwal("/opt/zv/ZVProxy", "ZVProxy", 80), "firewall");
        QTEST(ZvCommon::Getip("x"), "ip");
        QTEST(ZvCommon::strtodir("a", "b"), "unpack");
        QTEST(ZvCommon::dirtostr(dir.path()), "pack");
        if (library == ZvTest::built(ZV_FAKE_ENCRYPT)) {
            auto count = reinterpret_cast<int (*)()>(QLibrary::resolve(appdir + "libencrypt.so", "fakeReleases"));
            QVERIFY(count);
            QTEST(count(), "releases");
        }
    }

    void testRealLibrary()
    {
        QTemporaryDir dir;
        appdir = dir.path() + "/";
        QVERIFY(QFile::copy(ZvTest::built(ZV_ENCRYPT_LIBRARY), appdir + "libencrypt.so"));
        QCOMPARE(ZvCommon::addapptofirwal("/opt/zv/ZVProxy", QString::fromUtf8("考试代理"), 80), QString("OK"));
        const QString ip = ZvCommon::Getip("");
        QVERIFY(!ip.isEmpty());
        QVERIFY(ip.count('.') == 3);
    }

    void testRealLibraryPacksFolders()
    {
        QTemporaryDir dir;
        appdir = dir.path() + "/";
        QVERIFY(QFile::copy(ZvTest::built(ZV_ENCRYPT_LIBRARY), appdir + "libencrypt.so"));
        const QString source = dir.path() + QString::fromUtf8("/考试/doc");
        QVERIFY(QDir().mkpath(source));
        QFile file(source + QString::fromUtf8("/答案.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<data/>");
        file.close();

        const QString text = ZvCommon::dirtostr(dir.path() + QString::fromUtf8("/考试"));
        QVERIFY(text != "ERR");
        QVERIFY(text.contains("\r\n")); // Base64 lines
        const QString target = dir.path() + QString::fromUtf8("/目标");
        QCOMPARE(ZvCommon::strtodir(text, target), QString("+OK"));
        QFile copy(target + QString::fromUtf8("/doc/答案.xml"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("<data/>"));
        QCOMPARE(ZvCommon::strtodir("not packed", target), QString("ERR"));
        QCOMPARE(ZvCommon::dirtostr(dir.path() + "/missing").isEmpty(), false); // an empty tree
    }
};

ZV_TEST(TstZvCommonEncrypt)
#include "tst_zvcommonencrypt.moc"
