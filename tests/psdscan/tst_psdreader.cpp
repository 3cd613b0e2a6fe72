// psdscan's readers behind the exports: the bounded reader, channel decoding
// and colours, layer record details, patterns and JPEG thumbnails.
#include "psdbuilder.h"
#include "psddocument.h"
#include "psdtasks.h"
#include "zvtest.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <set>
#include <thread>
#include <vector>
#include <zlib.h>

using namespace PsdBuild;

namespace {

struct Loaded {
    int result = 0;
    PSDDocumentPtr doc;
};

Loaded load(const QByteArray &bytes, int mode = 0)
{
    Loaded l;
    l.result = OpenPSDFromMemory(&l.doc, bytes.constData(), bytes.size(), mode);
    return l;
}

QByteArray readData(const QString &name)
{
    QFile f(ZvTest::dataPath("psdscan/" + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A document whose source is `bytes` in memory, for the reader primitives.
PSDDocumentPtr memorySource(const QByteArray &bytes)
{
    PSDDocumentPtr doc(new PSDDocument);
    doc->buffer.assign(bytes.constData(), bytes.constData() + bytes.size());
    doc->size = bytes.size();
    doc->limits[0] = bytes.size();
    return doc;
}

QByteArray zlibCompressed(const QByteArray &data)
{
    return qCompress(data).mid(4);  // qCompress prefixes the length
}

QByteArray padded4(QByteArray body)
{
    while (body.size() % 4)
        body += '\0';
    return body;
}

Layer layerWithChannels(int w, int h, const QList<Channel> &channels)
{
    Layer l;
    l.right = w;
    l.bottom = h;
    l.channels = channels;
    return l;
}

QByteArray thumbnailResource(const QByteArray &jpeg)
{
    return resource(1036, u32(1) + u32(32) + u32(24) + u32(96) + u32(96 * 24) + u32(jpeg.size()) + u16(24) + u16(1)
                              + jpeg);
}

int channelOf(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

} // namespace

class TestPsdReader : public QObject {
    Q_OBJECT

private slots:
    void integerReadAtTheEndConsumesWhatIsLeft();
    void fileReadsBypassTheBufferWhenLarge();
    void blocksBoundEveryRead();
    void runLengthDecoding_data();
    void runLengthDecoding();
    void colourConversions_data();
    void colourConversions();
    void readColourTakesTheHighByte();
    void layerPixels_data();
    void layerPixels();
    void rleMaskOfTheWrongSizeFails();
    void maskChannelsReadWithTheirOwnRectangles_data();
    void maskChannelsReadWithTheirOwnRectangles();
    void smallPassesStayOnTheCallingThread_data();
    void smallPassesStayOnTheCallingThread();
    void generatedPixelsMatchWhatWasWritten();
    void imageMagickDepthsAndCompressionsAgree();
    void layerRecordDetails();
    void sixteenBitLayersFromLr16();
    void decodedMemoryIsBoundedBySourceSize();
    void patterns();
    void patternModes();
    void thumbnails_data();
    void thumbnails();
    void thumbnailReadInChunksMatchesMemory();
    void loadModeTwoPassesOverTheThumbnail();
};

void TestPsdReader::integerReadAtTheEndConsumesWhatIsLeft()
{
    PSDDocumentPtr doc = memorySource(QByteArray("\x01\x02\x03", 3));
    QCOMPARE(ReadPSDUInt32(doc.get()), 0u);
    QCOMPARE(doc->position, int64_t(3));
    QCOMPARE(ReadPSDUInt8(doc.get()), uint8_t(0));
    char dst[4];
    QCOMPARE(ReadPSDBytes(doc.get(), dst, -1), int64_t(-1));
    QCOMPARE(ReadPSDBytes(doc.get(), nullptr, 2), int64_t(0));
}

void TestPsdReader::fileReadsBypassTheBufferWhenLarge()
{
    QTemporaryDir dir;
    QByteArray bytes(6000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    QFile f(dir.filePath("source"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    PSDDocument doc;
    doc.file = fopen(QFile::encodeName(f.fileName()).constData(), "rb");
    QVERIFY(doc.file);
    doc.size = bytes.size();
    doc.limits[0] = doc.size;
    QByteArray big(5000, '\0');
    QCOMPARE(ReadPSDBytes(&doc, big.data(), 5000), int64_t(5000));
    QCOMPARE(doc.bufferFill, 0);
    QCOMPARE(big, bytes.left(5000));
    QCOMPARE(ReadPSDUInt8(&doc), uint8_t(bytes.at(5000)));
    QCOMPARE(doc.bufferFill, 1000);
    QCOMPARE(doc.bufferPos, 1);
    QCOMPARE(DiscardPSDBytes(&doc, 10), int64_t(10));
    QCOMPARE(ReadPSDUInt16(&doc), uint16_t(uint8_t(bytes.at(5011)) << 8 | uint8_t(bytes.at(5012))));
    QCOMPARE(DiscardPSDBytes(&doc, 5000), int64_t(6000 - 5013));
    QCOMPARE(doc.position, int64_t(6000));
}

void TestPsdReader::blocksBoundEveryRead()
{
    PSDDocumentPtr doc = memorySource(QByteArray(64, '\x01'));
    {
        PSDBlock outer(doc.get(), 10);
        QCOMPARE(outer.remaining(), int64_t(10));
        {
            PSDBlock inner(doc.get(), 1000);  // cannot reach past the outer block
            QCOMPARE(inner.remaining(), int64_t(10));
            QCOMPARE(ReadPSDUInt32(doc.get()), 0x01010101u);
        }
        QCOMPARE(doc->position, int64_t(10));
        QCOMPARE(ReadPSDUInt32(doc.get()), 0u);
    }
    QCOMPARE(ReadPSDUInt16(doc.get()), uint16_t(0x0101));

    // Blocks nest only so deep.
    std::vector<std::unique_ptr<PSDBlock>> blocks;
    for (int i = 0; i < kMaxBlockDepth; ++i) {
        blocks.emplace_back(new PSDBlock(doc.get(), 4));
        QVERIFY(blocks.back()->ok());
    }
    PSDBlock tooDeep(doc.get(), 4);
    QVERIFY(!tooDeep.ok());
}

void TestPsdReader::runLengthDecoding_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("outSize");
    QTest::addColumn<qint64>("produced");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("literal and repeat") << (u16(5) + QByteArray("\x01\x41\x42\xfe\x43", 5)) << 1 << 8 << qint64(5)
                                        << QByteArray("ABCCC\0\0\0", 8);
    QTest::newRow("row of 0 bytes") << (u16(0) + u16(2) + QByteArray("\x00\x44", 2)) << 2 << 4 << qint64(1)
                                    << QByteArray("D\0\0\0", 4);
    QTest::newRow("header 128 is a no-op") << (u16(3) + QByteArray("\x80\x00\x45", 3)) << 1 << 2 << qint64(1)
                                           << QByteArray("E\0", 2);
    QTest::newRow("literal cut at the row end") << (u16(2) + QByteArray("\x05\x46", 2) + u16(0)) << 1 << 4
                                                << qint64(1) << QByteArray("F\0\0\0", 4);
    QTest::newRow("output bounded by the plane") << (u16(2) + QByteArray("\x81\x47", 2)) << 1 << 4 << qint64(128)
                                                 << QByteArray("GGGG", 4);
    QTest::newRow("row counts past the data") << (u16(900) + QByteArray("\x00\x48", 2)) << 1 << 2 << qint64(1)
                                              << QByteArray("H\0", 2);
    QTest::newRow("row table larger than the data") << QByteArray(3, '\0') << 2 << 2 << qint64(-1)
                                                    << QByteArray(2, '\0');
}

void TestPsdReader::runLengthDecoding()
{
    QFETCH(QByteArray, input);
    QFETCH(int, rows);
    QFETCH(int, outSize);
    QFETCH(qint64, produced);
    QFETCH(QByteArray, output);
    // The output sits in a larger block: nothing past outSize may change.
    QByteArray out(outSize + 16, '\0');
    QCOMPARE(qint64(DecodePSDRunLength(reinterpret_cast<const uint8_t *>(input.constData()), input.size(), rows,
                                       reinterpret_cast<uint8_t *>(out.data()), outSize)),
             produced);
    QCOMPARE(out.left(outSize), output);
    QCOMPARE(out.mid(outSize), QByteArray(16, '\0'));
}

void TestPsdReader::colourConversions_data()
{
    QTest::addColumn<int>("space");
    QTest::addColumn<QList<int>>("components");
    QTest::addColumn<uint>("colour");
    QTest::addColumn<int>("result");

    QTest::newRow("RGB low bytes") << 0 << QList<int>{0x112, 0x34, 0x56, 0} << 0xFF123456u << 0;
    QTest::newRow("HSB gray") << 1 << QList<int>{0, 0, 50, 0} << 0xFF7F7F7Fu << 0;
    QTest::newRow("HSB red") << 1 << QList<int>{0, 100, 50, 0} << 0xFFFF0000u << 0;
    QTest::newRow("CMYK white") << 2 << QList<int>{0, 0, 0, 0} << 0xFFFFFFFFu << 0;
    QTest::newRow("CMYK cyan") << 2 << QList<int>{100, 0, 0, 0} << 0xFF00FFFFu << 0;
    QTest::newRow("Lab white") << 7 << QList<int>{100, 0, 0, 0} << 0xFFFFFFFFu << 0;
    QTest::newRow("Lab black") << 7 << QList<int>{0, 0, 0, 0} << 0xFF000000u << 0;
    QTest::newRow("unsupported space") << 3 << QList<int>{1, 2, 3, 4} << 0x00FFFFFFu << -15;
}

void TestPsdReader::colourConversions()
{
    QFETCH(int, space);
    QFETCH(QList<int>, components);
    QFETCH(uint, colour);
    QFETCH(int, result);
    uint16_t c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = uint16_t(components.at(i));
    uint32_t out = 0;
    QCOMPARE(ConvertPSDColor(&out, space, c), result);
    QCOMPARE(out, uint32_t(colour));
}

void TestPsdReader::readColourTakesTheHighByte()
{
    PSDDocumentPtr doc = memorySource(u16(0) + u16(0x1234) + u16(0x8000) + u16(0xFFFF) + u16(0)
                                      + u16(3) + QByteArray(8, '\x11'));
    QCOMPARE(ReadPSDColor(doc.get()), 0xFF1280FFu);
    QCOMPARE(ReadPSDColor(doc.get()), 0x00FFFFFFu);
}

void TestPsdReader::layerPixels_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<uint>>("pixels");

    const QByteArray red("\x10\x20\x30\x40", 4), green("\x50\x60\x70\x80", 4), blue("\x90\xa0\xb0\xc0", 4),
        alpha("\xff\x80\x01\x00", 4);
    const QList<uint> withAlpha = {0xFF105090u, 0x802060A0u, 0x013070B0u, 0x004080C0u};
    const QList<uint> opaque = {0xFF105090u, 0xFF2060A0u, 0xFF3070B0u, 0xFF4080C0u};

    Document d = docWithLayers({});
    d.layers = {layerWithChannels(2, 2, {{-1, rawChannel(alpha)}, {0, rawChannel(red)}, {1, rawChannel(green)},
                                         {2, rawChannel(blue)}})};
    QTest::newRow("raw") << d.bytes() << withAlpha;
    d.layers = {layerWithChannels(2, 2, {{0, rawChannel(red)}, {1, rawChannel(green)}, {2, rawChannel(blue)}})};
    QTest::newRow("no alpha is opaque") << d.bytes() << opaque;
    d.layers = {layerWithChannels(2, 2, {{2, rleChannel({blue.left(2), blue.mid(2)})},
                                         {0, rleChannel({red.left(2), red.mid(2)})},
                                         {1, rleChannel({green.left(2), green.mid(2)})}})};
    QTest::newRow("RLE in any channel order") << d.bytes() << opaque;
    // Rows are one stream: a row's bytes may run into the next one.
    d.layers = {layerWithChannels(2, 2, {{0, rleChannel({red.left(3), red.mid(3)})},
                                         {1, rleChannel({green.left(1), green.mid(1)})},
                                         {2, rleChannel({blue.left(2), blue.mid(2)})}})};
    QTest::newRow("RLE rows running into each other") << d.bytes() << opaque;
    d.layers = {layerWithChannels(2, 2, {{0, rleChannel({red.left(1), red.mid(1, 1)})},
                                         {1, rleChannel({green.left(2), green.mid(2)})},
                                         {2, rleChannel({blue.left(2), blue.mid(2)})}})};
    QTest::newRow("RLE rows short of the plane")
        << d.bytes() << QList<uint>{0xFF105090u, 0xFF2060A0u, 0xFF0070B0u, 0xFF0080C0u};
    // Many bands of rows, PackBits beside zip, a row of runs in each
    // channel; large enough that the bands go to several threads.
    {
        const int w = 700, h = 600;
        QList<QByteArray> rowsOf[4];
        QByteArray zipped;
        QList<uint> pixels;
        for (int y = 0; y < h; ++y) {
            QByteArray r, g, b;
            for (int x = 0; x < w; ++x) {
                r += char((x * 7 + y) & 0xFF);
                g += char(y * 3);
                b += char(x ^ y);
                pixels << (0xFF000000u | uint((x * 7 + y) & 0xFF) << 16 | uint((y * 3) & 0xFF) << 8 | uint((x ^ y) & 0xFF));
            }
            rowsOf[0] << r;
            rowsOf[1] << g;
            zipped += b;
        }
        QList<QByteArray> alphaRows;
        for (int y = 0; y < h; ++y)
            alphaRows << QByteArray(w, char(0xFF));
        d.layers = {layerWithChannels(w, h, {{0, rleChannel(rowsOf[0])}, {-1, rleChannel(alphaRows)},
                                             {1, rleChannel(rowsOf[1])}, {2, u16(2) + zlibCompressed(zipped)}})};
        QTest::newRow("many bands") << d.bytes() << pixels;
    }
    d.layers = {layerWithChannels(2, 2, {{0, u16(2) + zlibCompressed(red)}, {1, u16(2) + zlibCompressed(green)},
                                         {2, u16(2) + zlibCompressed(blue)}})};
    QTest::newRow("zip") << d.bytes() << opaque;
    // Prediction: each row stores its first sample, then differences.
    const QByteArray deltas("\x10\x10\x30\x10", 4);
    d.layers = {layerWithChannels(2, 2, {{0, u16(3) + zlibCompressed(deltas)}, {1, rawChannel(green)},
                                         {2, rawChannel(blue)}})};
    QTest::newRow("zip with prediction") << d.bytes() << opaque;
    d.layers = {layerWithChannels(2, 2, {{0, rawChannel(red.left(2))}, {1, rawChannel(green)}, {2, rawChannel(blue)}})};
    QTest::newRow("short raw channel") << d.bytes()
                                       << QList<uint>{0xFF105090u, 0xFF2060A0u, 0xFF0070B0u, 0xFF0080C0u};
    Document sixteen = d;
    sixteen.depth = 16;
    auto wide = [](const QByteArray &b) {
        QByteArray w;
        for (char c : b)
            w += QByteArray(1, c) + '\x99';
        return w;
    };
    sixteen.layers = {layerWithChannels(2, 2, {{0, rawChannel(wide(red))}, {1, rawChannel(wide(green))},
                                               {2, rawChannel(wide(blue))}, {-1, rawChannel(wide(alpha))}})};
    QTest::newRow("16-bit takes the high byte") << sixteen.bytes() << withAlpha;
}

void TestPsdReader::layerPixels()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<uint>, pixels);
    Loaded l = load(bytes);
    QCOMPARE(l.result, 0);
    const auto &got = l.doc->layers.at(0).pixels;
    QCOMPARE(int(got.size()), pixels.size());
    for (int i = 0; i < pixels.size(); ++i)
        QCOMPARE(QString::number(got[size_t(i)], 16), QString::number(pixels.at(i), 16));

    // The same from a file, on one thread and on several.
    QTemporaryDir dir;
    QFile file(dir.filePath("layer.psd"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    for (int threads : {1, 3}) {
        SetPSDThreadCount(threads);
        PSDDocumentPtr doc;
        const int result = OpenPSDFromFile(&doc, QFile::encodeName(file.fileName()).constData(), 0);
        SetPSDThreadCount(0);
        QCOMPARE(result, 0);
        QVERIFY(doc->layers.at(0).pixels == got);
    }
}

void TestPsdReader::rleMaskOfTheWrongSizeFails()
{
    Layer l = Layer::plain(2, 2);
    l.mask = block(u32(0) + u32(0) + u32(1) + u32(3) + u8(0) + u8(0) + u16(0));
    l.channels.append({-2, rleChannel({QByteArray("\x01\x02\x03", 3)})});
    QCOMPARE(load(docWithLayers({l}).bytes()).result, 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(load(docWithLayers({l}).bytes()).doc->layers[0].maskPixels.data()), 3),
             QByteArray("\x01\x02\x03", 3));
    l.channels.last() = {-2, rleChannel({QByteArray("\x01\x02", 2)})};
    QCOMPARE(load(docWithLayers({l}).bytes()).result, -13);
}

// A layer with a pixel mask and a vector mask stores the user mask (-2) at
// its own rectangle and the real user mask (-3) at the second one; the -2
// plane, its rectangle, colour and flags are the user mask's.
void TestPsdReader::maskChannelsReadWithTheirOwnRectangles_data()
{
    QTest::addColumn<bool>("rle");
    QTest::addColumn<bool>("realFirst");
    QTest::newRow("raw") << false << false;
    QTest::newRow("raw, real mask channel first") << false << true;
    QTest::newRow("rle") << true << false;
    QTest::newRow("rle, real mask channel first") << true << true;
}

void TestPsdReader::maskChannelsReadWithTheirOwnRectangles()
{
    QFETCH(bool, rle);
    QFETCH(bool, realFirst);
    Layer l = Layer::plain(4, 3);
    // User mask 2 x 2 at (1, 1), colour 0, enabled; real mask 4 x 3 at (0, 0), colour 255, disabled.
    l.mask = block(u32(1) + u32(1) + u32(3) + u32(3) + u8(0) + u8(0) + u8(2) + u8(255) + u32(0) + u32(0) + u32(3)
                   + u32(4));
    const QByteArray user("\x0a\x14\x1e\x28", 4);
    const Channel userChannel{-2, rle ? rleChannel({user.left(2), user.mid(2)}) : rawChannel(user)};
    const Channel realChannel{-3, rawChannel(QByteArray(12, 'w'))};
    if (realFirst)
        l.channels.prepend(realChannel);
    else
        l.channels.append(realChannel);
    l.channels.append(userChannel);
    Loaded loaded = load(docWithLayers({l}).bytes());
    QCOMPARE(loaded.result, 0);
    const PSDLayerRecord &r = loaded.doc->layers[0];
    QCOMPARE(r.maskLeft, 1);
    QCOMPARE(r.maskTop, 1);
    QCOMPARE(r.maskRight, 3);
    QCOMPARE(r.maskBottom, 3);
    QCOMPARE(r.maskWidth, 2);
    QCOMPARE(r.maskHeight, 2);
    QCOMPARE(r.maskDefaultColor, uint8_t(0));
    QCOMPARE(r.maskDisabled, uint8_t(0));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.maskPixels.data()), int(r.maskPixels.size())), user);
    QCOMPARE(r.pixels[0], PackARGB(255, 10, 20, 30));  // the colour channels after the masks
}

// A pass takes one worker per kPSDBytesPerWorker of work at most: a small
// layer or document is done on the calling thread, no thread woken.
void TestPsdReader::smallPassesStayOnTheCallingThread_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("tasks");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("workers");
    const qint64 share = kPSDBytesPerWorker;
    QTest::newRow("20 x 20 layer") << 4 << qint64(2) << qint64(20 * 20 * 4) << 1;
    QTest::newRow("just under two shares") << 4 << qint64(64) << 2 * share - 1 << 1;
    QTest::newRow("two shares") << 4 << qint64(64) << 2 * share << 2;
    QTest::newRow("large, fewer tasks") << 4 << qint64(3) << 100 * share << 3;
    QTest::newRow("large, all threads") << 4 << qint64(64) << 100 * share << 4;
    QTest::newRow("large, one thread set") << 1 << qint64(64) << 100 * share << 1;
    QTest::newRow("no bytes") << 4 << qint64(64) << qint64(0) << 1;
}

void TestPsdReader::smallPassesStayOnTheCallingThread()
{
    QFETCH(int, threads);
    QFETCH(qint64, tasks);
    QFETCH(qint64, bytes);
    QFETCH(int, workers);
    SetPSDThreadCount(threads);
    const int planned = PSDWorkersFor(tasks, bytes);
    std::vector<std::thread::id> ran(static_cast<size_t>(tasks));
    std::vector<int> workerOf(size_t(tasks), -1);
    RunPSDTasks(tasks, bytes, [&](int64_t i, int worker) {
        ran[size_t(i)] = std::this_thread::get_id();
        workerOf[size_t(i)] = worker;
    });
    SetPSDThreadCount(0);
    QCOMPARE(planned, workers);
    std::set<std::thread::id> distinct(ran.begin(), ran.end());
    QVERIFY(int(distinct.size()) <= workers);
    QVERIFY(std::all_of(workerOf.begin(), workerOf.end(), [&](int w) { return w >= 0 && w < workers; }));
    if (workers == 1)
        QVERIFY(distinct == std::set<std::thread::id>{std::this_thread::get_id()});
}

void TestPsdReader::generatedPixelsMatchWhatWasWritten()
{
    Loaded l = load(readData("agpsd-layers.psd"));
    QCOMPARE(l.result, 0);
    QCOMPARE(l.doc->layerGroupCount, 10);
    const PSDLayerRecord &screen = l.doc->layers.at(4);
    QCOMPARE(QByteArray(screen.name), QByteArray("inside screen"));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            QCOMPARE(screen.pixels[size_t(y * 16 + x)], PackARGB((x * 16) & 255, 200, 100, 50));
    }
    const PSDLayerRecord &masked = l.doc->layers.at(5);
    QCOMPARE(masked.maskWidth, 12);
    QCOMPARE(masked.maskHeight, 9);
    QCOMPARE(masked.maskDefaultColor, uint8_t(0));
    for (int x = 0; x < 12; ++x)
        QCOMPARE(int(masked.maskPixels[size_t(8 * 12 + x)]), x * 20);
    QCOMPARE(l.doc->layers.at(6).layerKind, 2);  // the group
    QCOMPARE(l.doc->layers.at(3).layerKind, 1);  // its end
    QVERIFY(l.doc->hasThumbnail);
    QCOMPARE(l.doc->thumbnailPixelWidth, 32);
}

void TestPsdReader::imageMagickDepthsAndCompressionsAgree()
{
    Loaded rle = load(readData("im-rle.psd"));
    Loaded raw = load(readData("im-raw.psd"));
    Loaded sixteen = load(readData("im-16bit.psd"));
    QCOMPARE(rle.result, 0);
    QCOMPARE(raw.result, 0);
    QCOMPARE(sixteen.result, 0);
    QCOMPARE(sixteen.doc->depth, uint16_t(16));
    QCOMPARE(rle.doc->layers.size(), size_t(3));
    for (size_t i = 0; i < 3; ++i) {
        QVERIFY(!rle.doc->layers[i].pixels.empty());
        QVERIFY(rle.doc->layers[i].pixels == raw.doc->layers[i].pixels);
        // ImageMagick writes a different alpha at 16 bits (0xFF7F for half); the colours agree.
        const auto &eight = rle.doc->layers[i].pixels;
        const auto &deep = sixteen.doc->layers[i].pixels;
        QCOMPARE(deep.size(), eight.size());
        for (size_t k = 0; k < eight.size(); ++k)
            QCOMPARE(deep[k] & 0xFFFFFFu, eight[k] & 0xFFFFFFu);
    }
    // "blue half": rgba(0,128,255,0.5).
    QCOMPARE(rle.doc->layers[1].pixels[0], 0x800080FFu);
}

void TestPsdReader::layerRecordDetails()
{
    Layer a = Layer::plain(2, 2, "abcde");
    a.mask = block(u32(0) + u32(0) + u32(1) + u32(1) + u8(255) + u8(0) + u16(0));
    a.infos = info("lsct", u32(3) + QByteArray("8BIM") + QByteArray("mul ") + u32(0))
        + info("fxrp", QByteArray(8, '\x7f') + QByteArray(8, '\0')) + info("brst", u32(1))
        + info("luni", u32(3) + u16('a') + u16('b') + u16('c'));
    Layer b = Layer::plain(2, 2, "");
    b.infos = info("lsct", u32(1) + QByteArray("8BIM") + QByteArray("diss"));
    Loaded l = load(docWithLayers({a, b}).bytes());
    QCOMPARE(l.result, 0);
    const PSDLayerRecord &ra = l.doc->layers[0];
    const PSDLayerRecord &rb = l.doc->layers[1];
    QCOMPARE(QByteArray(ra.name), QByteArray("abcde"));
    QCOMPARE(QByteArray(rb.name), QByteArray(""));
    QCOMPARE(ra.maskDisabled, uint8_t(0));  // from the mask flags
    QCOMPARE(ra.maskDefaultColor, uint8_t(255));
    QCOMPARE(rb.maskDisabled, uint8_t(1));  // no mask data: the defaults
    QCOMPARE(ra.sectionType, 3);
    QCOMPARE(ra.layerKind, 1);
    QCOMPARE(ra.sectionBlendMode, kBlendPassThrough);  // a 16-byte divider keeps the default
    QCOMPARE(rb.layerKind, 2);
    QCOMPARE(rb.sectionBlendMode, 1);
    QCOMPARE(ra.referencePointX, INT32_MAX);  // a huge double saturates
    QCOMPARE(ra.referencePointY, 0);
    QCOMPARE(int(ra.channels[2].restricted), 1);  // channel id 1
    QCOMPARE(int(ra.channels[1].restricted), 0);
    QCOMPARE(ra.unicodeNameLength, 3);
    QVERIFY(ra.next == &rb);
    QVERIFY(!rb.next);
}

void TestPsdReader::sixteenBitLayersFromLr16()
{
    Layer l;
    l.right = 1;
    l.bottom = 1;
    l.name = "deep";
    l.channels = {{0, rawChannel(QByteArray("\x12\x34", 2))}, {1, rawChannel(QByteArray("\x56\x78", 2))},
                  {2, rawChannel(QByteArray("\x9a\xbc", 2))}};
    Document d;
    d.depth = 16;
    d.layerSectionOverride = true;
    d.layerSection = u32(0) + u32(0) + QByteArray("8BIMLr16") + block(layerInfo({l}));
    Loaded loaded = load(d.bytes());
    QCOMPARE(loaded.result, 0);
    QCOMPARE(loaded.doc->layers.size(), size_t(1));
    QCOMPARE(QByteArray(loaded.doc->layers[0].name), QByteArray("deep"));
    QCOMPARE(loaded.doc->layers[0].pixels[0], 0xFF12569Au);
}

void TestPsdReader::decodedMemoryIsBoundedBySourceSize()
{
    // A 30000 x 30000 layer whose zip channels hold a few bytes would need
    // gigabytes of pixels for a file of a few hundred bytes.
    Layer l;
    l.right = 30000;
    l.bottom = 30000;
    l.channels = {{0, u16(2) + zlibCompressed("x")}, {1, u16(2) + zlibCompressed("y")},
                  {2, u16(2) + zlibCompressed("z")}};
    QCOMPARE(load(docWithLayers({l}).bytes()).result, -4);
    // A modest layer of the same kind loads.
    l.right = 300;
    l.bottom = 200;
    QCOMPARE(load(docWithLayers({l}).bytes()).result, 0);
}

void TestPsdReader::patterns()
{
    // Two RGB 8 x 8 patterns, four written channels each (alpha first).
    auto channel = [](int value, bool written = true) {
        return u32(written ? 1 : 0) + u32(23 + 64) + u32(8) + QByteArray(16, '\0') + u16(8) + u8(0)
            + QByteArray(64, char(value));
    };
    auto pattern = [&](const QByteArray &id, int base) {
        QByteArray body = u32(1) + u32(3) + u16(8) + u16(8) + u32(2) + u16('p') + u16('1') + u8(id.size()) + id;
        body += u32(3) + u32(0) + u32(0) + u32(0) + u32(8) + u32(8) + u32(24);
        for (int c = 0; c < 4; ++c)
            body += channel(base + c);
        body += channel(99, false);
        return block(padded4(body));
    };
    Document d = docWithLayers({Layer::plain(2, 2)});
    d.globalInfo = QByteArray("8BIMPatt") + block(pattern("first", 0x40) + pattern("second", 0x80));
    Loaded l = load(d.bytes());
    QCOMPARE(l.result, 0);
    QCOMPARE(l.doc->patterns.size(), size_t(2));
    QCOMPARE(QByteArray(l.doc->patterns[1].patternId), QByteArray("second"));
    QCOMPARE(l.doc->patterns[0].planeCount, 4);
    QCOMPARE(l.doc->patterns[0].pixels[63], 0x40414243u);
    QCOMPARE(l.doc->patterns[1].pixels[0], 0x80818283u);

    // A length of 30 is read as 32: the next pattern starts after the padding.
    QByteArray shortBody = u32(1) + u32(3) + u16(0) + u16(0) + u32(0) + u8(0) + QByteArray(13, '\0');
    QCOMPARE(shortBody.size(), 30);
    d.globalInfo = QByteArray("8BIMPatt") + block(u32(30) + shortBody + QByteArray(2, '\0') + pattern("after", 0x10));
    l = load(d.bytes());
    QCOMPARE(l.result, 0);
    QCOMPARE(l.doc->patterns.size(), size_t(2));
    QCOMPARE(QByteArray(l.doc->patterns[1].patternId), QByteArray("after"));
}

void TestPsdReader::patternModes()
{
    // Indexed: byte 5 maps to palette entry 5.
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette += u8(i) + u8(255 - i) + u8(i / 2);
    QByteArray indexed = u32(1) + u32(2) + u16(1) + u16(2) + u32(0) + u8(0) + palette;
    indexed += u32(3) + u32(0) + u32(0) + u32(0) + u32(1) + u32(2) + u32(1);
    indexed += u32(1) + u32(23 + 2) + u32(8) + QByteArray(16, '\0') + u16(8) + u8(0) + QByteArray("\x05\x06", 2);
    // Bitmap 10 pixels wide: rows of 2 bytes.
    QByteArray bitmap = u32(1) + u32(0) + u16(2) + u16(10) + u32(0) + u8(0);
    bitmap += u32(3) + u32(0) + u32(0) + u32(0) + u32(2) + u32(10) + u32(1);
    bitmap += u32(1) + u32(23 + 4) + u32(1) + QByteArray(16, '\0') + u16(1) + u8(0) + QByteArray("\x80\x40\x00\xc0", 4);
    Document d = docWithLayers({Layer::plain(2, 2)});
    d.globalInfo = QByteArray("8BIMPat2") + block(block(padded4(indexed)) + block(padded4(bitmap)));
    Loaded l = load(d.bytes());
    QCOMPARE(l.result, 0);
    QCOMPARE(l.doc->patterns.size(), size_t(2));
    QCOMPARE(l.doc->patterns[0].pixels[0], PackOpaqueRGB(5, 250, 2));
    const auto &bits = l.doc->patterns[1].pixels;
    QCOMPARE(bits[0], 0xFF000000u);
    QCOMPARE(bits[1], 0xFFFFFFFFu);
    QCOMPARE(bits[9], 0xFF000000u);   // second byte, first bit
    QCOMPARE(bits[10], 0xFFFFFFFFu);  // second row
    QCOMPARE(bits[19], 0xFF000000u);
}

void TestPsdReader::thumbnails_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<uint>("topLeft");
    QTest::addColumn<uint>("bottomLeft");
    QTest::newRow("baseline") << "thumb.jpg" << 0xFFFF0000u << 0xFF0000FFu;
    QTest::newRow("progressive") << "thumb-progressive.jpg" << 0xFFFFFF00u << 0xFF008000u;
    QTest::newRow("grayscale") << "thumb-gray.jpg" << 0xFFFFFFFFu << 0xFF000000u;
    QTest::newRow("Adobe CMYK") << "thumb-cmyk.jpg" << 0xFFC8280Au << 0xFFC8280Au;
}

void TestPsdReader::thumbnails()
{
    QFETCH(QString, file);
    QFETCH(uint, topLeft);
    QFETCH(uint, bottomLeft);
    Document d = docWithLayers({Layer::plain(2, 2)});
    d.resources = thumbnailResource(readData(file));
    Loaded l = load(d.bytes());
    QCOMPARE(l.result, 0);
    QCOMPARE(l.doc->thumbnailPixelWidth, 32);
    QCOMPARE(l.doc->thumbnailPixelHeight, 24);
    const uint32_t got[2] = {l.doc->thumbnailPixels.front(), l.doc->thumbnailPixels[size_t(23 * 32)]};
    const uint32_t want[2] = {topLeft, bottomLeft};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(channelOf(got[i], 24), 255);
        for (int shift = 0; shift < 24; shift += 8)
            QVERIFY2(qAbs(channelOf(got[i], shift) - channelOf(want[i], shift)) <= 24,
                     qPrintable(QString::number(got[i], 16)));
    }
    if (file.contains("gray")) {
        for (uint32_t p : l.doc->thumbnailPixels)
            QVERIFY(channelOf(p, 16) == channelOf(p, 8) && channelOf(p, 8) == channelOf(p, 0));
    }
}

void TestPsdReader::thumbnailReadInChunksMatchesMemory()
{
    QImage noise(120, 90, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(noise.save(&buffer, "JPG", 95));
    QVERIFY(jpeg.size() > 3 * kReadBufferSize);
    Document d = docWithLayers({Layer::plain(2, 2)});
    d.resources = thumbnailResource(jpeg);

    QTemporaryDir dir;
    QFile f(dir.filePath("thumb.psd"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(d.bytes());
    f.close();
    PSDDocumentPtr fromFile;
    QCOMPARE(OpenPSDFromFile(&fromFile, QFile::encodeName(f.fileName()).constData(), 0), 0);
    Loaded fromMemory = load(d.bytes());
    QCOMPARE(fromMemory.result, 0);
    QCOMPARE(fromFile->thumbnailPixelWidth, 120);
    QVERIFY(fromFile->thumbnailPixels == fromMemory.doc->thumbnailPixels);
}

void TestPsdReader::loadModeTwoPassesOverTheThumbnail()
{
    Document d = docWithLayers({Layer::plain(2, 2)});
    const QByteArray broken(64, '\x33');  // not a JPEG stream
    d.resources = thumbnailResource(broken);
    QCOMPARE(load(d.bytes(), 2).result, 0);
    QCOMPARE(load(d.bytes(), 0).result, -401);
}

ZV_TEST(TestPsdReader)

#include "tst_psdreader.moc"
