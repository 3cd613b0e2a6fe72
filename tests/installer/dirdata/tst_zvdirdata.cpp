// The folder record stream and the packed folder text: round trips through
// real folders, a stream written by an independent writer (Python, see
// tests/data/dirdata/make_fixture.py), the Base64 line layout and hostile
// streams, each refused with nothing written outside the target.
#include "tdirectorydata.h"
#include "zvdirdata.h"
#include "zvdirrecords.h"
#include "zvtest.h"
#include "zvtestfiles.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtEndian>

#include <unistd.h>

namespace {

using Tree = QMap<QString, QByteArray>;
const QByteArray FolderMark = "<folder>";

// Every entry under root (hidden ones too): relative path -> content, or
// FolderMark for a folder.
Tree snapshot(const QString &root)
{
    Tree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            tree.insert(relative, FolderMark);
        } else {
            QFile file(path);
            tree.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
}

// Builds tree under root.
void make(const QString &root, const Tree &tree)
{
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const QString path = root + "/" + it.key();
        if (it.value() == FolderMark) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(it.value()), qint64(it.value().size()));
        }
    }
}

QByteArray gbk(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

using ZvTest::fileRecord;
using ZvTest::le;
using ZvTest::packRecords;
using ZvTest::record;
using ZvTest::readFile;

} // namespace

class TstZvDirData : public QObject
{
    Q_OBJECT
private slots:
    void testRoundTripKeepsTheTree()
    {
        QByteArray large(300 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(23);
        for (char &c : large)
            c = char(generator.bounded(256));
        const Tree tree{
            {"a.txt", "first"},
            {"empty.bin", ""},
            {".hidden", "dot file"},
            {"nested", FolderMark},
            {"nested/deeper", FolderMark},
            {"nested/deeper/bytes.bin", QByteArray("\0\1\2\r\n\xff", 6)},
            {"nested/deeper/large.bin", large},
            {"nested/empty folder", FolderMark},
            {QString::fromUtf8("试题"), FolderMark},
            {QString::fromUtf8("试题/答案.doc"), QString::fromUtf8("考试").toUtf8()},
            {QString::fromUtf8("模.txt"), "name whose GBK bytes are valid UTF-8"},
        };
        QTemporaryDir source;
        QTemporaryDir work;
        make(source.path(), tree);

        QByteArray text;
        QVERIFY(ZvDirData::packFolder(source.path(), &text));
        const QString target = work.path() + "/target"; // created by the unpack
        QString why;
        QVERIFY2(ZvDirData::unpackFolder(text, target, &why), qPrintable(why));
        QCOMPARE(snapshot(target), tree);
    }

    void testEmptyFolderPacksToShortText_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("empty folder") << true;
        QTest::newRow("missing folder") << false;
    }
    void testEmptyFolderPacksToShortText()
    {
        QFETCH(bool, exists);
        QTemporaryDir work;
        const QString folder = work.path() + (exists ? "/empty" : "/missing");
        if (exists)
            QVERIFY(QDir().mkdir(folder));
        QByteArray text;
        QVERIFY(ZvDirData::packFolder(folder, &text));
        QVERIFY(!text.isEmpty());
        QVERIFY(text.size() < 76);
        QByteArray compressed;
        QVERIFY(ZvDirData::fromBase64Lines(text, &compressed));
        QVERIFY(compressed.startsWith("\x78\x9c"));
        QVERIFY(ZvDirData::unpackFolder(text, work.path() + "/target"));
        QVERIFY(QFileInfo(work.path() + "/target").isDir());
        QVERIFY(snapshot(work.path() + "/target").isEmpty());
    }

    void testPackedTextFromAnIndependentWriter()
    {
        const QByteArray text = readFile(ZvTest::dataPath("dirdata/python-tree.da"));
        QVERIFY(text.contains("\r\n"));
        QTemporaryDir work;
        QString why;
        QVERIFY2(ZvDirData::unpackFolder(text, work.path(), &why), qPrintable(why));
        QByteArray blob;
        for (int i = 0; i < 256; ++i)
            blob.append(char(i));
        const Tree expected{
            {"empty.dat", ""},
            {"readme.txt", "hello\r\n"},
            {"cache", FolderMark},
            {"cache/data7", FolderMark},
            {"cache/data7/blob.bin", blob},
            {QString::fromUtf8("cache/空文件夹"), FolderMark},
            {QString::fromUtf8("试题"), FolderMark},
            {QString::fromUtf8("试题/答案.txt"), QString::fromUtf8("模拟答案\r\n").toUtf8()},
            {QString::fromUtf8("模.txt"), "x"},
        };
        QCOMPARE(snapshot(work.path()), expected);
    }

    void testBase64LineLayout_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("empty") << 0;
        QTest::newRow("short line") << 10;
        QTest::newRow("one full line") << 57; // 76 characters
        QTest::newRow("one line and a bit") << 58;
        QTest::newRow("two full lines") << 114;
        QTest::newRow("many lines") << 1000;
    }
    void testBase64LineLayout()
    {
        QFETCH(int, bytes);
        QByteArray data(bytes, Qt::Uninitialized);
        for (int i = 0; i < bytes; ++i)
            data[i] = char(i * 7);
        const QByteArray text = ZvDirData::toBase64Lines(data);
        const QByteArray plain = data.toBase64();
        QCOMPARE(QByteArray(text).replace("\r\n", ""), plain);
        // CR LF after every 76 characters, the last one included.
        QCOMPARE(text.count("\r\n"), plain.size() / 76);
        const QList<QByteArray> lines = text.split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i)
            QCOMPARE(lines.at(i), plain.mid(i * 76, 76) + "\r");
        QCOMPARE(text.endsWith("\r\n"), !plain.isEmpty() && plain.size() % 76 == 0);
        QVERIFY(!text.contains('\r') || text.count('\r') == text.count('\n'));

        // Any line breaks, or none, read the same.
        QByteArray decoded;
        for (const QByteArray &variant : {text, QByteArray(text).replace("\r\n", "\n"), plain,
                                          QByteArray(text).replace("\r\n", " \r\r\n\t")}) {
            QVERIFY(ZvDirData::fromBase64Lines(variant, &decoded));
            QCOMPARE(decoded, data);
        }
    }

    void testCompressedStreamIsZlibAtTheDefaultLevel()
    {
        const QByteArray source = QByteArray("record stream ").repeated(100);
        const QByteArray compressed = ZvDirData::CompressStream(source);
        QVERIFY(compressed.startsWith("\x78\x9c"));
        QByteArray back;
        QVERIFY(ZvDirData::DecompressStream(compressed, &back));
        QCOMPARE(back, source);
        QVERIFY(ZvDirData::DecompressStream(ZvDirData::CompressStream(QByteArray()), &back));
        QVERIFY(back.isEmpty());
    }

    void testInflatingStopsAtItsLimit()
    {
        const QByteArray bomb = ZvDirData::CompressStream(QByteArray(8 << 20, '\0'));
        QVERIFY(bomb.size() < 64 * 1024);
        QByteArray out;
        QVERIFY(!ZvDirData::DecompressStream(bomb, &out, 1 << 20));
        QVERIFY(out.isEmpty());
        QVERIFY(ZvDirData::DecompressStream(bomb, &out, 8 << 20));
        QCOMPARE(out.size(), 8 << 20);
    }

    void testHostileStreamsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray root = "D:\\exam\\doc";
        const QByteArray first = fileRecord(root, "ok.txt", "fine");
        auto packed = [&](const QByteArray &records) { return packRecords(first + records); };
        QTest::newRow("dot-dot in path") << packed(fileRecord(root + "\\..", "evil.txt", "x"));
        QTest::newRow("dot-dot deeper in path") << packed(fileRecord(root + "\\sub\\..\\..\\..", "evil.txt", "x"));
        QTest::newRow("dot-dot as folder name") << packed(record(root, "..", 1, 0));
        QTest::newRow("dot-dot name with separator") << packed(fileRecord(root, "..\\evil.txt", "x"));
        QTest::newRow("name with slash") << packed(fileRecord(root, "../evil.txt", "x"));
        QTest::newRow("absolute path elsewhere") << packed(fileRecord("C:\\Windows", "evil.txt", "x"));
        QTest::newRow("linux absolute path") << packed(fileRecord("/tmp", "evil.txt", "x"));
        QTest::newRow("sibling of the root") << packed(fileRecord(root + "2", "evil.txt", "x"));
        QTest::newRow("drive inside the path") << packed(fileRecord(root + "\\C:\\x", "evil.txt", "x"));
        QTest::newRow("folder name with question mark") << packed(record(root, "a?b", 1, 0));
        QTest::newRow("folder name with star") << packed(record(root, "a*", 1, 0));
        QTest::newRow("empty folder name") << packed(record(root, "", 1, 0));
        QTest::newRow("file name with colon") << packed(fileRecord(root, "a:b", "x"));
        QTest::newRow("huge size") << packed(record(root, "big.bin", 0, 0x7fffffff, "abc"));
        QTest::newRow("negative size") << packed(record(root, "neg.bin", 0, -1));
        QTest::newRow("huge path length") << packed(le(0x7fffffff) + "abc");
        QTest::newRow("negative name length") << packed(le(4) + "D:\\x" + le(-2) + "ab");
        QTest::newRow("truncated head") << packed(le(11) + root + le(3) + "abc" + QByteArray(2, '\0'));
        QTest::newRow("truncated text") << packed(le(40) + root);
        QTest::newRow("truncated data") << packed(record(root, "cut.bin", 0, 10, "12345"));
        QTest::newRow("name not GBK") << packed(fileRecord(root, "\x81\x20", "x"));
        QTest::newRow("cut GBK character") << packed(fileRecord(root, "a\xc4", "x"));
        QTest::newRow("too many records")
            << packed(record(root, "x", 7, 0).repeated(ZvDirLimits::MaxRecords));

        const QByteArray good = packed(QByteArray());
        QByteArray compressed;
        QVERIFY(ZvDirData::fromBase64Lines(good, &compressed));
        QTest::newRow("bad zlib") << ZvDirData::toBase64Lines("not a zlib stream at all");
        QTest::newRow("truncated zlib") << ZvDirData::toBase64Lines(compressed.left(compressed.size() - 6));
        QByteArray flipped = compressed;
        flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x55);
        QTest::newRow("damaged zlib") << ZvDirData::toBase64Lines(flipped);
        QByteArray cut = good.trimmed().replace("=", "");
        cut.chop(cut.size() % 4 == 0 ? 1 : 0);
        QTest::newRow("bad base64 length") << cut;
        QTest::newRow("padding inside") << QByteArray("eJ=z") + good;
        QTest::newRow("empty text") << QByteArray();
    }
    void testHostileStreamsAreRefused()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir work;
        const QString target = work.path() + "/in/target";
        QVERIFY(QDir().mkpath(target));
        QString why;
        QVERIFY(!ZvDirData::unpackFolder(text, target, &why));
        QVERIFY(!why.isEmpty());
        // Nothing beside the target, and in it at most the good first record.
        Tree around = snapshot(work.path());
        around.remove("in");
        around.remove("in/target");
        around.remove("in/target/ok.txt");
        QCOMPARE(around, Tree());
    }

    void testRecordLimitHoldsAtTheEdge()
    {
        QTemporaryDir work;
        const QByteArray records = record("D:\\r", "x", 7, 0).repeated(ZvDirLimits::MaxRecords);
        QVERIFY(ZvDirData::unpackFolder(packRecords(records), work.path()));
        QVERIFY(!ZvDirData::unpackFolder(packRecords(records + record("D:\\r", "x", 7, 0)), work.path()));
    }

    void testLinkInTheTargetIsNotFollowed()
    {
        QTemporaryDir work;
        const QString target = work.path() + "/target";
        const QString outside = work.path() + "/outside";
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QFile::link(outside, target + "/doc"));
        QVERIFY(QFile::link(outside + "/victim.txt", target + "/victim.txt"));
        const QByteArray root = "D:\\r";
        for (const QByteArray &records :
             {record(root, "doc", 1, 0) + fileRecord(root + "\\doc", "evil.txt", "x"),
              fileRecord(root, "victim.txt", "x")}) {
            QVERIFY(!ZvDirData::unpackFolder(packRecords(records), target));
            QCOMPARE(snapshot(outside), Tree());
        }
    }

    void testUnpackOverAnExistingTree()
    {
        QTemporaryDir work;
        make(work.path(), {{"keep.txt", "kept"}, {"same.txt", "old content, longer"}, {"sub", FolderMark},
                           {"sub/other.txt", "other"}});
        const QByteArray root = "D:\\R\\";
        const QByteArray records = fileRecord(root, "same.txt", "new") + record(root, "sub", 1, 3)
                                   + fileRecord(root + "\\sub", "more.txt", "more");
        QVERIFY(ZvDirData::unpackFolder(packRecords(records), work.path()));
        const Tree expected{{"keep.txt", "kept"},      {"same.txt", "new"},          {"sub", FolderMark},
                            {"sub/other.txt", "other"}, {"sub/more.txt", "more"}};
        QCOMPARE(snapshot(work.path()), expected);
    }

    void testUnpackCreatesOneLevelOnly()
    {
        QTemporaryDir work;
        QByteArray text;
        QVERIFY(ZvDirData::packFolder(work.path(), &text));
        QVERIFY(!ZvDirData::unpackFolder(text, work.path() + "/missing/target"));
        QVERIFY(!QFileInfo::exists(work.path() + "/missing"));
        QVERIFY(ZvDirData::unpackFolder(text, work.path() + "/target/")); // a trailing "/" is accepted
    }

    void testPackingLeavesLinksOut()
    {
        QTemporaryDir work;
        const QString source = work.path() + "/source";
        make(work.path(), {{"secret/key.txt", "secret"}, {"source/mine.txt", "mine"}});
        QVERIFY(QFile::link(work.path() + "/secret", source + "/folder-link"));
        QVERIFY(QFile::link(work.path() + "/secret/key.txt", source + "/file-link"));
        QByteArray text;
        QVERIFY(ZvDirData::packFolder(source, &text));
        QVERIFY(ZvDirData::unpackFolder(text, work.path() + "/copy"));
        QCOMPARE(snapshot(work.path() + "/copy"), Tree({{"mine.txt", "mine"}}));
    }

    void testNamesTheFormatCannotCarryFailThePack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("backslash") << QString("a\\b.txt");
        QTest::newRow("question mark") << QString("what?.txt");
        QTest::newRow("no GBK form") << QString::fromUtf8("😀.txt");
    }
    void testNamesTheFormatCannotCarryFailThePack()
    {
        QFETCH(QString, name);
        QTemporaryDir work;
        make(work.path(), {{name, "x"}});
        QByteArray text = "old";
        QVERIFY(!ZvDirData::packFolder(work.path(), &text));
        QVERIFY(text.isEmpty());
    }

    void testUnreadableFileFailsThePack()
    {
        if (geteuid() == 0)
            QSKIP("root reads every file");
        QTemporaryDir work;
        make(work.path(), {{"locked.txt", "x"}});
        QVERIFY(QFile::setPermissions(work.path() + "/locked.txt", QFileDevice::WriteOwner));
        QByteArray text;
        QVERIFY(!ZvDirData::packFolder(work.path(), &text));
    }

    void testRecordHeadLayout()
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TDirDataHead head;
        head.Path = QString::fromUtf8("D:\\试题");
        head.Name = "a.txt";
        head.IsDir = 1;
        head.Size = 258;
        QVERIFY(head.WriteTo(&buffer));
        const QByteArray path = gbk(head.Path);
        QCOMPARE(bytes, le(path.size()) + path + le(5) + "a.txt" + QByteArray("\1\0\0\0\x02\x01\0\0", 8));
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        TDirDataHead back;
        QVERIFY(back.ReadFrom(&buffer));
        QCOMPARE(back.Path, head.Path);
        QCOMPARE(back.Name, head.Name);
        QCOMPARE(back.IsDir, 1);
        QCOMPARE(back.Size, 258);
    }

    void testPackedRootAndSubFolderPaths()
    {
        QTemporaryDir work;
        make(work.path(), {{"f.txt", "1"}, {"sub", FolderMark}, {"sub/g.txt", "2"}});
        QByteArray records;
        QBuffer buffer(&records);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(ZvDirData::PackDirToStream(work.path() + "/", &buffer));
        buffer.close();
        const QByteArray root = QString(work.path() + "/").replace('/', '\\').toLatin1();
        QCOMPARE(records, fileRecord(root, "f.txt", "1") + record(root, "sub", 1, 0)
                              + fileRecord(root + "\\sub", "g.txt", "2"));
    }
};

ZV_TEST(TstZvDirData)
#include "tst_zvdirdata.moc"
