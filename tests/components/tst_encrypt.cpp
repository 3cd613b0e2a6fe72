#include "encrypt.h"
#include "zvdirdata.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLibrary>
#include <QNetworkInterface>
#include <QTemporaryDir>

namespace {

struct Exports {
    decltype(&zvencrypt) encrypt = nullptr;
    decltype(&zvdecrypt) decrypt = nullptr;
    decltype(&release) free = nullptr;
    decltype(&Getip) getip = nullptr;
    decltype(&addapptofirwal) firewall = nullptr;
    decltype(&strtodir) unpack = nullptr;
    decltype(&dirtostr) pack = nullptr;
};

const char Key[] = "PLUMBA#7394.xr";

} // namespace

class TstEncrypt : public QObject
{
    Q_OBJECT
private:
    Exports e;

    // Calls an export that fills a text; answers the text, or a null array.
    template <typename F>
    QByteArray take(F &&call)
    {
        char *out = nullptr;
        const int handle = call(&out);
        if (handle <= 0)
            return QByteArray();
        const QByteArray text(out);
        e.free(handle);
        return text;
    }

private slots:
    void initTestCase()
    {
        QLibrary library(ZvTest::built(ZV_ENCRYPT_LIBRARY));
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        e.encrypt = reinterpret_cast<decltype(e.encrypt)>(library.resolve("zvencrypt"));
        e.decrypt = reinterpret_cast<decltype(e.decrypt)>(library.resolve("zvdecrypt"));
        e.free = reinterpret_cast<decltype(e.free)>(library.resolve("release"));
        e.getip = reinterpret_cast<decltype(e.getip)>(library.resolve("Getip"));
        e.firewall = reinterpret_cast<decltype(e.firewall)>(library.resolve("addapptofirwal"));
        e.unpack = reinterpret_cast<decltype(e.unpack)>(library.resolve("strtodir"));
        e.pack = reinterpret_cast<decltype(e.pack)>(library.resolve("dirtostr"));
        QVERIFY(e.encrypt && e.decrypt && e.free && e.getip && e.firewall && e.unpack && e.pack);
    }

    void testRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("base64 of chinese") << QString::fromUtf8("打字测试：春眠不觉晓").toUtf8().toBase64();
        QTest::newRow("long") << QByteArray(20000, 'A');
    }
    void testRoundTrip()
    {
        QFETCH(QByteArray, input);
        const QByteArray cipher = take([&](char **out) { return e.encrypt(Key, input.constData(), out); });
        QVERIFY(!cipher.isEmpty());
        for (char c : cipher)
            QVERIFY2(c > 0 && uchar(c) < 0x80, "encrypted text must be ASCII");
        const QByteArray plain = take([&](char **out) { return e.decrypt(Key, cipher.constData(), out); });
        QCOMPARE(plain, input);
    }

    void testDecryptFailures_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("wrong key") << QByteArray("PLUMBA#7394.xs") << QByteArray();
        QTest::newRow("garbage") << QByteArray(Key) << QByteArray("not a cipher text");
        QTest::newRow("empty") << QByteArray(Key) << QByteArray("");
    }
    void testDecryptFailures()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, input);
        if (input.isNull())
            input = take([&](char **out) { return e.encrypt(Key, "c2VjcmV0", out); });
        char *out = nullptr;
        QCOMPARE(e.decrypt(key.constData(), input.constData(), &out), 0);
        QVERIFY(out == nullptr);
    }

    void testNullArgumentsFail()
    {
        char *out = nullptr;
        QCOMPARE(e.encrypt(nullptr, "a", &out), 0);
        QCOMPARE(e.encrypt(Key, nullptr, &out), 0);
        QCOMPARE(e.encrypt(Key, "a", nullptr), 0);
        QCOMPARE(e.decrypt(Key, nullptr, &out), 0);
        QCOMPARE(e.getip(Key, nullptr), 0);
        QCOMPARE(e.firewall(nullptr, "bmFtZQ==", 80), 0);
        QVERIFY(out == nullptr);
    }

    void testHandlesAreDistinctAndReleasedOnce()
    {
        char *a = nullptr;
        char *b = nullptr;
        const int ha = e.encrypt(Key, "YQ==", &a);
        const int hb = e.encrypt(Key, "YQ==", &b);
        QVERIFY(ha > 0 && hb > 0 && ha != hb);
        QVERIFY(a != b);
        e.free(ha);
        e.free(ha); // a second release of the same handle is ignored
        e.free(-5);
        QVERIFY(QByteArray(b).size() > 0);
        e.free(hb);
    }

    void testGetipAnswersFirstNonLoopbackIpv4()
    {
        QString expected;
        for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
            if (!(iface.flags() & QNetworkInterface::IsUp) || !(iface.flags() & QNetworkInterface::IsRunning)
                || (iface.flags() & QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry &entry : iface.addressEntries())
                if (expected.isEmpty() && entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                    expected = entry.ip().toString();
        }
        const QByteArray ip = take([&](char **out) { return e.getip(Key, out); });
        QCOMPARE(QString::fromLatin1(ip), expected);
        if (!ip.isEmpty())
            QVERIFY(!QHostAddress(QString::fromLatin1(ip)).isLoopback());
    }

    void testFirewallSucceedsWithoutAction()
    {
        QVERIFY(e.firewall("L29wdC96di9aVlByb3h5", "WlZQcm94eQ==", 80) > 0);
        QCOMPARE(e.firewall("YQ==", "YQ==", 70000), 0);
    }

    void testFoldersPackAndUnpackAsPackedText()
    {
        QTemporaryDir work;
        const QString source = work.path() + QString::fromUtf8("/试题");
        QVERIFY(QDir().mkpath(source + "/doc/empty"));
        QFile file(source + QString::fromUtf8("/doc/答案.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("answer");
        file.close();

        const QByteArray name = QFile::encodeName(source);
        const QByteArray text = take([&](char **out) { return e.pack(name.constData(), Key, out); });
        QByteArray expected;
        QVERIFY(ZvDirData::packFolder(source, &expected));
        QCOMPARE(text, expected); // the one packed folder format

        const QString target = work.path() + QString::fromUtf8("/目标");
        QCOMPARE(e.unpack(text.constData(), QFile::encodeName(target).constData(), Key), 1);
        QVERIFY(QFileInfo(target + "/doc/empty").isDir());
        QFile copy(target + QString::fromUtf8("/doc/答案.txt"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("answer"));
    }

    void testPackingFailures()
    {
        QTemporaryDir work;
        const QByteArray folder = QFile::encodeName(work.path() + "/target");
        QByteArray good;
        QVERIFY(ZvDirData::packFolder(work.path(), &good));
        QCOMPARE(e.unpack("not a packed folder", folder.constData(), Key), 0);
        QCOMPARE(e.unpack(good.constData(), QFile::encodeName(work.path() + "/a/b").constData(), Key), 0);
        QCOMPARE(e.unpack(good.constData(), "", Key), 0);
        QCOMPARE(e.unpack(nullptr, folder.constData(), Key), 0);
        QCOMPARE(e.unpack(good.constData(), nullptr, Key), 0);
        char *out = nullptr;
        QCOMPARE(e.pack(nullptr, Key, &out), 0);
        QCOMPARE(e.pack(folder.constData(), Key, nullptr), 0);
        QVERIFY(out == nullptr);
        QCOMPARE(e.unpack(good.constData(), folder.constData(), Key), 1);
    }
};

ZV_TEST(TstEncrypt)
#include "tst_encrypt.moc"
