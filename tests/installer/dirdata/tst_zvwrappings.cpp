// The three wrappings of the folder record stream (installer payload, ".da"
// text, update file): a tree with nested and empty folders, Chinese names,
// empty files and a 50 MB file made at run time comes back byte-identical
// through each; the update file's layout and its damaged forms.
#include "tdirectorydata.h"
#include "zvdirdata.h"
#include "zvtest.h"
#include "zvtestfiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtEndian>

#include <zlib.h>

namespace {

const qint64 BigFileBytes = qint64(50) << 20;

// Relative path -> "<folder>" or the MD5 and size of the file.
QMap<QString, QByteArray> fingerprint(const QString &root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir()) {
            tree.insert(path.mid(root.size() + 1), "<folder>");
            continue;
        }
        QFile file(path);
        QCryptographicHash md5(QCryptographicHash::Md5);
        if (file.open(QIODevice::ReadOnly))
            md5.addData(&file);
        tree.insert(path.mid(root.size() + 1), md5.result().toHex() + ' ' + QByteArray::number(file.size()));
    }
    return tree;
}

using ZvTest::writeFile;

// The test tree; the big file is written in pieces of pseudo-random bytes
// with repeats, so that it compresses a little, like a real program folder.
void makeTree(const QString &root)
{
    QDir dir(root);
    QVERIFY(dir.mkpath(QString::fromUtf8("程序/资源/图片")));
    QVERIFY(dir.mkpath("empty/inner empty"));
    QVERIFY(dir.mkpath("cache"));
    QVERIFY(writeFile(root + "/readme.txt", "hello\r\n"));
    QVERIFY(writeFile(root + QString::fromUtf8("/程序/试题说明.txt"), QString::fromUtf8("考试").toUtf8()));
    QVERIFY(writeFile(root + "/cache/zero.bin", QByteArray()));
    QVERIFY(writeFile(root + QString::fromUtf8("/程序/资源/图片/空.dat"), QByteArray()));
    QVERIFY(writeFile(root + "/nul.bin", QByteArray("a\0b\0\xff\xfe", 6)));
    QFile big(root + QString::fromUtf8("/程序/资源/big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QRandomGenerator random(39);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < BigFileBytes; written += piece.size()) {
        for (int i = 0; i < piece.size(); i += 4) {
            const quint32 value = (i / 4) % 3 == 0 ? 0x20202020u : random.generate();
            qToLittleEndian<quint32>(value, piece.data() + i);
        }
        QCOMPARE(big.write(piece), qint64(piece.size()));
    }
}

QByteArray records(const QString &folder)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!ZvDirData::PackDirToStream(folder, &buffer))
        return QByteArray();
    return bytes;
}

QByteArray le(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    return bytes;
}

// A zlib stream of records made piece by piece: files of zeros, so that a
// small text stands for a large tree.
QByteArray zeroFilesStream(int files, qint32 fileBytes)
{
    z_stream zs = {};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        return QByteArray();
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    auto feed = [&](const QByteArray &bytes, int flush) {
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
        zs.avail_in = uInt(bytes.size());
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buffer.data());
            zs.avail_out = uInt(buffer.size());
            deflate(&zs, flush);
            out.append(buffer.constData(), buffer.size() - int(zs.avail_out));
        } while (zs.avail_out == 0);
    };
    const QByteArray root = "D:\\big\\";
    const QByteArray zeros(1 << 20, '\0');
    for (int f = 0; f < files; ++f) {
        const QByteArray name = "f" + QByteArray::number(f) + ".bin";
        feed(le(root.size()) + root + le(name.size()) + name + le(0) + le(fileBytes), Z_NO_FLUSH);
        for (qint32 left = fileBytes; left > 0; left -= zeros.size())
            feed(zeros.left(std::min(left, qint32(zeros.size()))), Z_NO_FLUSH);
    }
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&zs);
    return out;
}

// A field of /proc/self/status in KiB.
qint64 statusKib(const QByteArray &field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class TstZvWrappings : public QObject
{
    Q_OBJECT
private slots:
    void testBigTreeComesBackThroughEveryWrapping()
    {
        QTemporaryDir work;
        const QString source = work.path() + "/source";
        QVERIFY(QDir().mkdir(source));
        makeTree(source);
        const QMap<QString, QByteArray> expected = fingerprint(source);
        QCOMPARE(expected.size(), 12);

        // The payload: one zlib stream at the default level.
        QByteArray payload;
        QVERIFY(ZvDirData::packPayload(source + "/", &payload));
        QCOMPARE(payload.left(2), QByteArray("\x78\x9c"));
        QString why;
        QVERIFY2(ZvDirData::unpackPayload(payload, work.path() + "/payload", &why), qPrintable(why));
        QCOMPARE(fingerprint(work.path() + "/payload"), expected);
        payload.clear();

        // The ".da" text.
        QByteArray text;
        QVERIFY(ZvDirData::packFolder(source, &text));
        QVERIFY(text.contains("\r\n"));
        QVERIFY2(ZvDirData::unpackFolder(text, work.path() + "/da", &why), qPrintable(why));
        QCOMPARE(fingerprint(work.path() + "/da"), expected);
        text.clear();

        // The update file of the record stream.
        const QByteArray stream = records(source);
        QVERIFY(!stream.isEmpty());
        const QByteArray update = ZvDirData::CompressWithSize(stream);
        QCOMPARE(qFromLittleEndian<qint32>(update.constData()), stream.size());
        QCOMPARE(update.mid(4, 2), QByteArray("\x78\x9c"));
        QByteArray back;
        QVERIFY(ZvDirData::DecompressWithSize(update, &back));
        QVERIFY(back == stream);
        QBuffer buffer(&back);
        buffer.open(QIODevice::ReadOnly);
        QVERIFY(ZvDirData::UnpackDirFromStream(work.path() + "/update", &buffer));
        QCOMPARE(fingerprint(work.path() + "/update"), expected);
    }

    void testBackslashesAndGbkNamesBecomeLocalNames()
    {
        QTemporaryDir work;
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        const QByteArray root = "D:\\jq\\zvbrower\\";
        const QByteArray folder = gbk->fromUnicode(QString::fromUtf8("资源"));
        const QByteArray name = gbk->fromUnicode(QString::fromUtf8("说明.txt"));
        const QByteArray stream = le(root.size()) + root + le(folder.size()) + folder + le(1) + le(0)
                                  + le(root.size() + 1 + folder.size()) + root + '\\' + folder + le(name.size())
                                  + name + le(0) + le(3) + "abc";
        QVERIFY(ZvDirData::unpackPayload(ZvDirData::CompressStream(stream), work.path() + "/t"));
        QFile file(work.path() + QString::fromUtf8("/t/资源/说明.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("abc"));
    }

    void testUpdateFileLayout()
    {
        const QByteArray update = ZvDirData::CompressWithSize("abcabcabc");
        // Length 9, then zlib's default-level stream of the bytes.
        QCOMPARE(update.left(4), QByteArray("\x09\0\0\0", 4));
        QCOMPARE(update.mid(4), ZvDirData::CompressStream("abcabcabc"));
        QByteArray back;
        QVERIFY(ZvDirData::DecompressWithSize(update, &back));
        QCOMPARE(back, QByteArray("abcabcabc"));
        QByteArray empty;
        QVERIFY(ZvDirData::DecompressWithSize(ZvDirData::CompressWithSize(QByteArray()), &empty));
        QVERIFY(empty.isEmpty());
    }

    void testDamagedUpdateFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray stream = ZvDirData::CompressStream("abcabcabc");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("short length") << QByteArray("\x09\0", 2);
        QTest::newRow("length too large") << le(10) + stream;
        QTest::newRow("length too small") << le(8) + stream;
        QTest::newRow("negative length") << le(-1) + stream;
        QTest::newRow("beyond the limit") << le(0x7fffffff) + stream;
        QTest::newRow("stream cut") << le(9) + stream.left(stream.size() - 3);
        QTest::newRow("no stream") << le(9) + QByteArray("not zlib");
    }
    void testDamagedUpdateFilesAreRefused()
    {
        QFETCH(QByteArray, file);
        QByteArray bytes = "left over";
        QVERIFY(!ZvDirData::DecompressWithSize(file, &bytes));
        QVERIFY(bytes.isEmpty());
    }

    // 384 MiB of records from a text of under half a megabyte: the unpack
    // inflates them to disk and holds little of them in memory.
    void testUnpackHoldsBoundedMemory_data()
    {
        QTest::addColumn<bool>("asText");
        QTest::newRow("packed folder text") << true;
        QTest::newRow("payload") << false;
    }
    void testUnpackHoldsBoundedMemory()
    {
        QFETCH(bool, asText);
        const qint32 fileBytes = 128 << 20;
        const QByteArray payload = zeroFilesStream(3, fileBytes);
        QVERIFY(!payload.isEmpty());
        const QByteArray text = asText ? ZvDirData::toBase64Lines(payload) : QByteArray();
        QVERIFY(payload.size() < 512 * 1024);
        QTemporaryDir work;
        // The peak resident size is counted from here.
        QFile clear("/proc/self/clear_refs");
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            QSKIP("the peak resident size cannot be reset here");
        clear.close();
        const qint64 before = statusKib("VmHWM");
        QString why;
        const bool unpacked = asText ? ZvDirData::unpackFolder(text, work.path() + "/t", &why)
                                     : ZvDirData::unpackPayload(payload, work.path() + "/t", &why);
        const qint64 peak = statusKib("VmHWM");
        QVERIFY2(unpacked, qPrintable(why));
        for (int f = 0; f < 3; ++f)
            QCOMPARE(QFileInfo(work.path() + "/t/f" + QString::number(f) + ".bin").size(), qint64(fileBytes));
        QVERIFY(before > 0);
        QVERIFY2(peak - before < 64 * 1024, qPrintable(QString("peak grew by %1 KiB").arg(peak - before)));
    }

    void testDamagedPayloadWritesNothing()
    {
        QTemporaryDir work;
        const QByteArray root = "D:\\jq\\";
        const QByteArray stream = le(root.size()) + root + le(5) + "a.txt" + le(0) + le(3) + "abc";
        QByteArray payload = ZvDirData::CompressStream(stream);
        payload.chop(5);
        QString why;
        QVERIFY(!ZvDirData::unpackPayload(payload, work.path() + "/t", &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!QFile::exists(work.path() + "/t/a.txt"));
    }
};

ZV_TEST(TstZvWrappings)
#include "tst_zvwrappings.moc"
