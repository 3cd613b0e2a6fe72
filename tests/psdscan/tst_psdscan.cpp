// psdscan through its exports: answers on files written by ag-psd and
// ImageMagick against ag-psd's own reader, load results of hand-made broken
// files, layer selection and text conventions, the crashers folder, and the
// export table of libpsdscan.so.
#include "psdbuilder.h"
#include "psdscan.h"
#include "zvtest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextCodec>
#include <dlfcn.h>

using namespace PsdBuild;

namespace {

int loadBytes(const QByteArray &bytes)
{
    return LoadPSDStream(bytes.constData(), bytes.size());
}

// A getter's answer in Unicode; a null answer stays null.
QString text(const char *answer)
{
    if (!answer)
        return QString();
    return QTextCodec::codecForName("GBK")->toUnicode(answer);
}

QString layerText(int layer, int what)
{
    return text(GetPSDLayerInfo(layer, what));
}

QString percentOf(double fraction)
{
    const int byte = qRound(fraction * 255);
    return QString::number(int(byte * 100.0 / 255.0 + 0.5));
}

// ag-psd's blend mode names and the texts psdscan gives for their keys;
// keys outside the table read as normal.
QString blendText(const QString &agName)
{
    static const QHash<QString, QString> names = {
        {"normal", "正常"}, {"dissolve", "溶解"}, {"darken", "变暗"}, {"multiply", "正片叠底"},
        {"color burn", "颜色加深"}, {"linear burn", "线性加深"}, {"lighten", "变亮"}, {"screen", "滤色"},
        {"color dodge", "颜色减淡"}, {"linear dodge", "线性减淡"}, {"overlay", "叠加"}, {"soft light", "柔光"},
        {"hard light", "强光"}, {"vivid light", "亮光"}, {"linear light", "线性光"}, {"pin light", "点光"},
        {"hard mix", "实色混合"}, {"difference", "差值"}, {"exclusion", "排除"}, {"hue", "色相"},
        {"saturation", "饱和度"}, {"color", "颜色"}, {"luminosity", "亮度"},
    };
    return names.value(agName, QStringLiteral("正常"));
}

QString flag(bool set)
{
    return set ? QStringLiteral("是") : QStringLiteral("否");
}

} // namespace

class TestPsdScan : public QObject {
    Q_OBJECT

private slots:
    void generatedFilesAnswerLikeAgPsd_data();
    void generatedFilesAnswerLikeAgPsd();
    void loadResults_data();
    void loadResults();
    void fileLoadResults();
    void failedLoadKeepsTheCurrentDocument();
    void layerSelection();
    void layerTexts_data();
    void layerTexts();
    void blendModesOutsideTheTableAnswerEmpty();
    void crashersFailCleanly_data();
    void crashersFailCleanly();
    void currentPhotoshopFiles_data();
    void currentPhotoshopFiles();
    void effectsAnswerWhatAgPsdWasGiven_data();
    void effectsAnswerWhatAgPsdWasGiven();
};

void TestPsdScan::generatedFilesAnswerLikeAgPsd_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QJsonObject>("expected");
    QFile file(ZvTest::dataPath("psdscan/expected.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    QVERIFY(!all.isEmpty());
    for (auto it = all.begin(); it != all.end(); ++it)
        QTest::newRow(qPrintable(it.key())) << ZvTest::dataPath("psdscan/" + it.key()) << it.value().toObject();
}

void TestPsdScan::generatedFilesAnswerLikeAgPsd()
{
    QFETCH(QString, file);
    QFETCH(QJsonObject, expected);
    QFile psd(file);
    QVERIFY(psd.open(QIODevice::ReadOnly));
    const QByteArray bytes = psd.readAll();

    // Both loads must give the same answers.
    for (int source = 0; source < 2; ++source) {
        const int r = source == 0 ? LoadPSDFile(QFile::encodeName(file).constData()) : loadBytes(bytes);
        QCOMPARE(r, expected.value("layerGroupCount").toInt());
        QCOMPARE(text(GetPSDImageInfo(1)), QString::number(expected.value("width").toInt()));
        QCOMPARE(text(GetPSDImageInfo(2)), QString::number(expected.value("height").toInt()));
        QCOMPARE(text(GetPSDImageInfo(3)), QString(""));

        const QJsonArray layers = expected.value("layers").toArray();
        for (int i = 0; i < layers.size(); ++i) {
            const QJsonObject l = layers.at(i).toObject();
            const QByteArray where = QByteArray("layer ") + QByteArray::number(i);
            if (l.value("divider").toBool()) {
                QVERIFY2(GetPSDLayerInfo(i, 1), where);
                QCOMPARE(layerText(i, 1), QString("0"));
                continue;
            }
            if (l.value("hidden").toBool()) {
                for (int what = 0; what <= 11; ++what)
                    QVERIFY2(!GetPSDLayerInfo(i, what), where);
                continue;
            }
            QCOMPARE(layerText(i, 1), QString::number(l.value("width").toInt()));
            QCOMPARE(layerText(i, 2), QString::number(l.value("height").toInt()));
            QCOMPARE(layerText(i, 3), l.value("name").toString());
            const QString mode = l.value("blendMode").toString();
            if (l.value("group").toBool() && mode == "pass through") {
                // The record of a pass-through group holds "norm" (ag-psd) or "pass" (Photoshop).
                QVERIFY2(layerText(i, 4) == QStringLiteral("正常") || layerText(i, 4).isEmpty(), where);
            } else {
                QCOMPARE(layerText(i, 4), blendText(mode));
            }
            QCOMPARE(layerText(i, 5), percentOf(l.value("opacity").toDouble(1.0)));
            QCOMPARE(layerText(i, 6), percentOf(l.value("fillOpacity").toDouble(1.0)));
            QCOMPARE(layerText(i, 7), flag(l.value("blendInteriorElements").toBool(false)));
            QCOMPARE(layerText(i, 8), flag(l.value("blendClippendElements").toBool(true)));
            QCOMPARE(layerText(i, 9), flag(l.value("transparencyShapesLayer").toBool(true)));
            if (l.value("knockout").toBool(false))
                QVERIFY2(layerText(i, 10) != QStringLiteral("无"), where);
            else
                QCOMPARE(layerText(i, 10), QStringLiteral("无"));
            QCOMPARE(layerText(i, 11), QString(""));
        }
        QVERIFY(!GetPSDLayerInfo(layers.size(), 1));
        // Pixel layers hold no effect or fill items.
        QVERIFY(!GetPSDLayerEffect(0, 1, 1));
        QVERIFY(!GetPSDLayerFilling(0, 14, 1));
        QVERIFY(!GetPSDLayerTypeTool(0, 1));
    }
}

void TestPsdScan::loadResults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");

    const Document good = docWithLayers({Layer::plain(2, 2)});
    QTest::newRow("valid file without 1026") << good.bytes() << 0;
    QTest::newRow("empty stream") << QByteArray() << -5;
    QTest::newRow("ten bytes") << good.bytes().left(10) << -5;

    Document d = good;
    d.signature = "8BPX";
    QTest::newRow("signature") << d.bytes() << -200;
    d = good;
    d.version = 2;
    QTest::newRow("version 2") << d.bytes() << -201;
    d = good;
    d.rows = 30000;
    QTest::newRow("rows 30000") << d.bytes() << 0;
    d.rows = 30001;
    QTest::newRow("rows 30001") << d.bytes() << -10;
    d = good;
    d.columns = 30001;
    QTest::newRow("columns 30001") << d.bytes() << -10;
    d.columns = 0;
    QTest::newRow("columns 0") << d.bytes() << -10;
    d = good;
    d.channels = 0;
    QTest::newRow("channels 0") << d.bytes() << -10;
    d.channels = 57;
    QTest::newRow("channels 57") << d.bytes() << -10;
    d = good;
    d.depth = 32;
    QTest::newRow("depth 32") << d.bytes() << -18;
    d = good;
    d.mode = 5;
    QTest::newRow("mode 5") << d.bytes() << -19;
    d.mode = 4;
    QTest::newRow("CMYK") << d.bytes() << -11;
    d.mode = 1;
    QTest::newRow("grayscale") << d.bytes() << -11;
    d = good;
    d.colorModeData = QByteArray(768, '\x07');
    QTest::newRow("RGB with colour mode data") << d.bytes() << 0;
    d = good;
    d.colorModeData = QByteArray(7, '\x07');
    QTest::newRow("colour mode data not a multiple of 3") << d.bytes() << 0;
    QTest::newRow("colour mode data past the end") << (good.header() + u32(1000) + QByteArray(20, '\0')) << -11;
    QTest::newRow("resources past the end") << (good.header() + u32(0) + u32(5000) + QByteArray(100, '\0')) << -2;
    QTest::newRow("layer section past the end")
        << (good.header() + u32(0) + u32(0) + u32(5000) + QByteArray(100, '\0')) << -2;

    d = good;
    d.resources = resource(1026, QByteArray(10, '\0'));
    QTest::newRow("1026 of 10 bytes") << d.bytes() << 5;
    d.resources = resource(1005, QByteArray(16, '\x01')) + resource(1026, QByteArray(6, '\0'));
    QTest::newRow("1026 after another resource") << d.bytes() << 3;
    d.resources = resource(1026, QByteArray(4, '\0'), "MeSa");
    QTest::newRow("resource signature") << d.bytes() << -400;
    d.resources = resource(1007, u16(0) + QByteArray(8, '\0') + u16(101) + u8(0) + u8(0));
    QTest::newRow("display opacity 101") << d.bytes() << -12;
    d.resources = resource(1007, u16(0) + QByteArray(8, '\0') + u16(100) + u8(0) + u8(0));
    QTest::newRow("display opacity 100") << d.bytes() << 0;
    d.resources = resource(1032, u32(2) + u32(0) + u32(0) + u32(0));
    QTest::newRow("guides version 2") << d.bytes() << -12;
    d.resources = resource(1032, u32(1) + u32(0) + u32(0) + u32(0x7FFFFFFF));
    QTest::newRow("guide count past the block") << d.bytes() << -12;
    d.resources = resource(1026, QByteArray(400, '\0')).left(30);
    QTest::newRow("resource longer than its section") << d.bytes() << -12;
    d.resources = resource(1036, u32(2) + QByteArray(20, '\0') + u16(24) + u16(1));
    QTest::newRow("thumbnail format 2") << d.bytes() << -12;
    d.resources = resource(1036, u32(0) + QByteArray(20, '\0') + u16(24) + u16(1) + QByteArray(6, '\x55'));
    QTest::newRow("raw thumbnail") << d.bytes() << 0;
    d.resources = resource(1036, u32(1) + QByteArray(16, '\0') + u32(40) + u16(24) + u16(1) + QByteArray(40, '\x55'));
    QTest::newRow("corrupt JPEG thumbnail") << d.bytes() << -401;
    d.resources = resource(1036, u32(1) + QByteArray(16, '\0') + u32(400) + u16(24) + u16(1) + QByteArray(40, '\x55'));
    QTest::newRow("JPEG thumbnail longer than its data") << d.bytes() << -401;
    d.resources = resource(1057, u32(1) + u8(1) + u32(0) + u32(2) + u16('a') + u16('b') + u32(1));
    QTest::newRow("version info without writer") << d.bytes() << -12;
    d.resources = resource(1050, u32(6) + QByteArray(16, '\0') + u32(0) + u32(0));
    QTest::newRow("slices count 0") << d.bytes() << -12;
    d.resources = resource(10000, u16(1) + u8(0) + u8(3) + u32(0) + u16(0));
    QTest::newRow("print flags byte not 0") << d.bytes() << -12;

    d = good;
    d.layerInfoOverride = u16(0);
    QTest::newRow("layer count 0") << d.bytes() << -13;
    d.layerInfoOverride = u16(20000) + QByteArray(64, '\0');
    QTest::newRow("layer count beyond the section") << d.bytes() << -13;

    Layer l = Layer::plain(2, 2);
    l.channels.clear();
    QTest::newRow("channel count 0") << docWithLayers({l}).bytes() << -13;
    l = Layer::plain(2, 2);
    l.blendSignature = "8BIX";
    QTest::newRow("blend signature") << docWithLayers({l}).bytes() << -500;
    l = Layer::plain(2, 2);
    l.filler = 1;
    QTest::newRow("filler byte") << docWithLayers({l}).bytes() << -13;
    l = Layer::plain(2, 2);
    l.extraLength = 0;
    QTest::newRow("extra data length 0") << docWithLayers({l}).bytes() << -13;
    l = Layer::plain(2, 2);
    l.extraLength = 5000;
    QTest::newRow("extra data past the section") << docWithLayers({l}).bytes() << -13;
    l = Layer::plain(2, 2);
    l.mask = block(QByteArray(12, '\0'));
    QTest::newRow("mask length 12") << docWithLayers({l}).bytes() << -13;
    l.mask = block(QByteArray(16, '\0') + u8(7) + u8(0) + u16(0));
    QTest::newRow("mask default colour 7") << docWithLayers({l}).bytes() << -13;
    l.mask = block(u32(0) + u32(0) + u32(40000) + u32(40000) + u8(0) + u8(0) + u16(0));
    QTest::newRow("mask beyond the dimension limit") << docWithLayers({l}).bytes() << -13;
    l = Layer::plain(2, 2);
    l.blending = block(QByteArray(8, '\0'));
    QTest::newRow("blending ranges without a channel") << docWithLayers({l}).bytes() << -56;
    l.blending = u32(0);
    QTest::newRow("blending ranges of length 0") << docWithLayers({l}).bytes() << 0;
    l.blending = u32(12) + QByteArray(12, '\0');
    QTest::newRow("blending ranges of 12 bytes") << docWithLayers({l}).bytes() << -56;
    l = Layer::plain(2, 2);
    l.infos = info("lyid", u32(7), "8BIX");
    QTest::newRow("additional info signature") << docWithLayers({l}).bytes() << -528;
    l.infos = info("lsct", u32(1) + QByteArray("8BIX") + QByteArray("norm"));
    QTest::newRow("12-byte divider without 8BIM") << docWithLayers({l}).bytes() << -529;
    l.infos = info("lyid", u32(7)) + QByteArray(3, '\0');
    QTest::newRow("extra data not ending at its length") << docWithLayers({l}).bytes() << -528;
    l.infos = info("lmfx", QByteArray(60, '\x11')) + info("vmsk", QByteArray(30, '\x22'));
    QTest::newRow("blocks without a reader are passed over") << docWithLayers({l}).bytes() << 0;
    l.infos = info("TySh", QByteArray(30, '\x22'));
    QTest::newRow("text block of version 0x2222") << docWithLayers({l}).bytes() << -40;
    l.infos = info("levl", QByteArray(10, '\x33'));
    QTest::newRow("levels block of version 0x3333") << docWithLayers({l}).bytes() << -503;
    l.infos = info("lfx2", QByteArray(60, '\x11'));
    QTest::newRow("effects descriptor of version 0x11111111") << docWithLayers({l}).bytes() << -516;
    l.infos = info("lfx2", u32(0) + u32(15) + QByteArray(20, '\0'));
    QTest::newRow("effects descriptor version 15") << docWithLayers({l}).bytes() << -516;
    l.infos = info("lrFX", u16(1) + u16(0));
    QTest::newRow("old effects version 1") << docWithLayers({l}).bytes() << -516;
    l.infos = info("lrFX", u16(0) + u16(1) + QByteArray("8BIXcmnS") + u32(7) + u32(0) + u8(1) + u16(0));
    QTest::newRow("old effect without 8BIM") << docWithLayers({l}).bytes() << -517;
    l.infos = info("lrFX", u16(0) + u16(1) + QByteArray("8BIMxxxx") + u32(7) + u32(0) + u8(1) + u16(0));
    QTest::newRow("old effect key xxxx") << docWithLayers({l}).bytes() << -518;
    l.infos = info("lrFX", u16(0) + u16(1) + QByteArray("8BIMcmnS") + u32(7) + u32(1) + u8(1) + u16(0));
    QTest::newRow("common state version 1") << docWithLayers({l}).bytes() << -519;
    l.infos = info("lrFX", u16(0) + u16(1) + QByteArray("8BIMcmnS") + u32(8) + u32(0) + u8(1) + u16(0) + u8(0));
    QTest::newRow("common state size 8") << docWithLayers({l}).bytes() << -13;
    l.infos = info("lrFX", u16(0) + u16(1) + QByteArray("8BIMdsdw") + u32(51) + u32(2) + QByteArray(10, '\0'));
    QTest::newRow("old effect cut short") << docWithLayers({l}).bytes() << -13;
    l = Layer::plain(2, 2);
    l.channels[0].id = -4;
    QTest::newRow("channel id -4") << docWithLayers({l}).bytes() << -13;
    l = Layer::plain(2, 2);
    l.channels[0].id = -3;
    QTest::newRow("real user mask channel -3") << docWithLayers({l}).bytes() << 0;
    l = Layer::plain(2, 2);
    l.channels[1].data = u16(4) + QByteArray(4, '\0');
    QTest::newRow("compression 4") << docWithLayers({l}).bytes() << -20;
    l = Layer::plain(2, 2);
    l.channels.removeLast();
    QTest::newRow("no blue channel") << docWithLayers({l}).bytes() << -13;
    l = Layer::plain(2, 2);
    l.channels.removeFirst();
    QTest::newRow("no alpha channel") << docWithLayers({l}).bytes() << 0;
    l = Layer::plain(2, 2);
    l.channels[3].announced = 4000;
    QTest::newRow("channel data shorter than announced") << docWithLayers({l}).bytes() << -5;
    l = Layer::plain(2, 2);
    l.right = 30001;
    QTest::newRow("layer beyond the dimension limit") << docWithLayers({l}).bytes() << -13;
    l = Layer::plain(2, 2);
    l.left = 5;
    l.right = 3;
    l.top = 4;
    l.bottom = 1;
    QTest::newRow("layer with negative size loads without pixels") << docWithLayers({l}).bytes() << 0;
    l.bottom = -40000;
    QTest::newRow("layer height beyond the dimension limit") << docWithLayers({l}).bytes() << -13;
    d = docWithLayers({Layer::plain(2, 2)});
    d.depth = 1;
    d.layers[0].channels[1].data = rleChannel({QByteArray(1, '\0'), QByteArray(1, '\0')});
    QTest::newRow("RLE at depth 1") << d.bytes() << -20;
    d = good;
    d.globalInfo = QByteArray("8BIMPatt") + block(block(u32(2) + QByteArray(16, '\0')));
    QTest::newRow("pattern version 2") << d.bytes() << -531;
    d.globalInfo = QByteArray("8BIMPatt") + block(block(u32(1) + u32(5) + QByteArray(16, '\0')));
    QTest::newRow("pattern mode 5") << d.bytes() << -19;
}

void TestPsdScan::loadResults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QCOMPARE(loadBytes(bytes), result);
}

void TestPsdScan::fileLoadResults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(LoadPSDFile(nullptr), -2);
    QCOMPARE(LoadPSDFile(QFile::encodeName(dir.filePath("missing.psd")).constData()), -2);
    QFile empty(dir.filePath("empty.psd"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(LoadPSDFile(QFile::encodeName(empty.fileName()).constData()), -5);
    QCOMPARE(LoadPSDStream("8BPS", 0), -5);
    QCOMPARE(LoadPSDStream("8BPS", -1), -5);
    QCOMPARE(LoadPSDStream(nullptr, 100), -5);

    // A file larger than the read buffer, with big channels, loads from file and memory alike.
    Document d = docWithLayers({Layer::plain(90, 70, "big"), Layer::plain(3, 2, "small")});
    d.resources = resource(1026, QByteArray(4, '\0'));
    QFile big(dir.filePath("big.psd"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(d.bytes());
    big.close();
    QCOMPARE(LoadPSDFile(QFile::encodeName(big.fileName()).constData()), 2);
    QCOMPARE(layerText(1, 3), QString("small"));
    QCOMPARE(loadBytes(d.bytes()), 2);
    QCOMPARE(layerText(1, 3), QString("small"));
}

void TestPsdScan::failedLoadKeepsTheCurrentDocument()
{
    Document d = docWithLayers({Layer::plain(3, 2, "kept")});
    QCOMPARE(loadBytes(d.bytes()), 0);
    Document gray = d;
    gray.mode = 1;
    gray.columns = 99;
    QCOMPARE(loadBytes(gray.bytes()), -11);
    QCOMPARE(text(GetPSDImageInfo(1)), QString("6"));
    QCOMPARE(layerText(0, 3), QString("kept"));
}

void TestPsdScan::layerSelection()
{
    Layer hidden = Layer::plain(4, 2, "hidden");
    hidden.flags = 2;
    Document d = docWithLayers({Layer::plain(3, 2, "first"), hidden, Layer::plain(5, 2, "third")});
    QCOMPARE(loadBytes(d.bytes()), 0);
    QCOMPARE(layerText(-3, 3), QString("first"));
    QCOMPARE(layerText(0, 1), QString("3"));
    for (int what = 0; what <= 11; ++what)
        QVERIFY(!GetPSDLayerInfo(1, what));
    QCOMPARE(layerText(2, 3), QString("third"));
    QVERIFY(!GetPSDLayerInfo(3, 1));
    QVERIFY(!GetPSDLayerInfo(INT_MAX, 1));
    QCOMPARE(text(GetPSDLayerInfo(0, 11)), QString(""));
    QCOMPARE(text(GetPSDLayerInfo(0, 0)), QString(""));

    // A negative layer count reads the same records.
    Document negative = d;
    negative.layerInfoOverride = layerInfo(d.layers, -3);
    QCOMPARE(loadBytes(negative.bytes()), 0);
    QCOMPARE(layerText(2, 3), QString("third"));
}

void TestPsdScan::layerTexts_data()
{
    QTest::addColumn<QByteArray>("infos");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<QByteArray>("blendKey");
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("answer");

    const QByteArray none;
    QTest::newRow("opacity 128") << none << 128 << QByteArray("norm") << 5 << "50";
    QTest::newRow("opacity 2") << none << 2 << QByteArray("norm") << 5 << "1";
    QTest::newRow("opacity 1") << none << 1 << QByteArray("norm") << 5 << "0";
    QTest::newRow("fill opacity default") << none << 255 << QByteArray("norm") << 6 << "100";
    QTest::newRow("fill opacity 64") << info("iOpa", u8(64) + QByteArray(3, '\0')) << 255 << QByteArray("norm") << 6
                                     << "25";
    QTest::newRow("dissolve") << none << 255 << QByteArray("diss") << 4 << QStringLiteral("溶解");
    QTest::newRow("luminosity") << none << 255 << QByteArray("lum ") << 4 << QStringLiteral("亮度");
    QTest::newRow("unknown key") << none << 255 << QByteArray("xyzw") << 4 << QStringLiteral("正常");
    QTest::newRow("interior default") << none << 255 << QByteArray("norm") << 7 << QStringLiteral("否");
    QTest::newRow("interior set") << info("infx", u8(1) + QByteArray(3, '\0')) << 255 << QByteArray("norm") << 7
                                  << QStringLiteral("是");
    QTest::newRow("clipped default") << none << 255 << QByteArray("norm") << 8 << QStringLiteral("是");
    QTest::newRow("clipped clear") << info("clbl", QByteArray(4, '\0')) << 255 << QByteArray("norm") << 8
                                   << QStringLiteral("否");
    QTest::newRow("shapes clear") << info("tsly", QByteArray(4, '\0')) << 255 << QByteArray("norm") << 9
                                  << QStringLiteral("否");
    QTest::newRow("knockout default") << none << 255 << QByteArray("norm") << 10 << QStringLiteral("无");
    QTest::newRow("knockout 1") << info("knko", u8(1) + QByteArray(3, '\0')) << 255 << QByteArray("norm") << 10
                                << QStringLiteral("浅");
    QTest::newRow("knockout 2") << info("knko", u8(2) + QByteArray(3, '\0')) << 255 << QByteArray("norm") << 10
                                << QStringLiteral("深");
    QTest::newRow("knockout 200") << info("knko", u8(200) + QByteArray(3, '\0')) << 255 << QByteArray("norm") << 10
                                  << QStringLiteral("深");
    QTest::newRow("odd block padded") << info("lnsr", QByteArray(5, '\0')) + QByteArray(1, '\0')
                                             + info("iOpa", u8(0) + QByteArray(3, '\0'))
                                      << 255 << QByteArray("norm") << 6 << "0";
}

void TestPsdScan::layerTexts()
{
    QFETCH(QByteArray, infos);
    QFETCH(int, opacity);
    QFETCH(QByteArray, blendKey);
    QFETCH(int, what);
    QFETCH(QString, answer);
    Layer l = Layer::plain(2, 2);
    l.infos = infos;
    l.opacity = opacity;
    l.blendKey = blendKey;
    QCOMPARE(loadBytes(docWithLayers({l}).bytes()), 0);
    QCOMPARE(layerText(0, what), answer);
}

void TestPsdScan::blendModesOutsideTheTableAnswerEmpty()
{
    Layer group = Layer::plain(0, 0, "group");
    group.blendKey = "pass";
    QCOMPARE(loadBytes(docWithLayers({group}).bytes()), 0);
    QVERIFY(GetPSDLayerInfo(0, 4));
    QCOMPARE(text(GetPSDLayerInfo(0, 4)), QString(""));
}

void TestPsdScan::crashersFailCleanly_data()
{
    QTest::addColumn<QString>("file");
    const QDir dir(ZvTest::dataPath("psdscan/crashers"));
    const QStringList files = dir.entryList({"*.psd"}, QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QString &name : files)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void TestPsdScan::crashersFailCleanly()
{
    QFETCH(QString, file);
    QCOMPARE(loadBytes(docWithLayers({Layer::plain(3, 2, "before")}).bytes()), 0);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY2(loadBytes(bytes) < 0, "a crasher must fail");
    QVERIFY(LoadPSDFile(QFile::encodeName(file).constData()) < 0);
    QCOMPARE(layerText(0, 3), QString("before"));
}

void TestPsdScan::currentPhotoshopFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("widths");   // GetPSDLayerInfo(i, 1) of each layer
    QTest::addColumn<QStringList>("heights");  // GetPSDLayerInfo(i, 2)

    auto file = [](const QString &name) {
        QFile f(ZvTest::dataPath("psdscan/" + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // ag-psd: resource 1064 in version 2, masks of 28, 40, 48 and 56 bytes.
    QTest::newRow("ag-psd current file") << file("agpsd-current.psd") << 4 << QStringList{"4", "4", "4", "4"}
                                         << QStringList{"4", "4", "4", "4"};
    QTest::newRow("ag-psd effects file") << file("agpsd-effects.psd") << 9 << QStringList{"4", "4"}
                                         << QStringList{"4", "4"};

    const Document good = docWithLayers({Layer::plain(3, 2)});
    Document d = good;
    d.resources = resource(1064, u32(2) + QByteArray("\x3f\xf0\0\0\0\0\0\0", 8)) + resource(1026, u16(1) + u16(2));
    QTest::newRow("1064 version 2") << d.bytes() << 2 << QStringList{"3"} << QStringList{"2"};
    d.resources = resource(1064, u32(3) + QByteArray(8, '\0'));
    QTest::newRow("1064 version 3") << d.bytes() << -12 << QStringList() << QStringList();

    // Slices 7 and 8: descriptor version 16 and a descriptor, passed over.
    const QByteArray sliceDescriptor = u32(16) + u32(1) + u16(0) + u32(0) + QByteArray("null") + u32(2) + u32(0)
        + QByteArray("bsNm") + QByteArray("TEXT") + u32(3) + u16('a') + u16('b') + u16(0) + u32(6)
        + QByteArray("slices") + QByteArray("VlLs") + u32(1) + QByteArray("Objc") + u32(1) + u16(0) + u32(0)
        + QByteArray("slce") + u32(1) + u32(7) + QByteArray("sliceID") + QByteArray("long") + u32(4);
    d.resources = resource(1050, u32(7) + sliceDescriptor) + resource(1026, u16(1));
    QTest::newRow("1050 version 7") << d.bytes() << 1 << QStringList{"3"} << QStringList{"2"};
    d.resources = resource(1050, u32(8) + sliceDescriptor);
    QTest::newRow("1050 version 8") << d.bytes() << 0 << QStringList{"3"} << QStringList{"2"};
    d.resources = resource(1050, u32(9) + sliceDescriptor);
    QTest::newRow("1050 version 9") << d.bytes() << -12 << QStringList() << QStringList();

    // A fill layer stored with an empty rectangle whose bottom is above its top.
    Layer fill;
    fill.top = 0;
    fill.left = 0;
    fill.bottom = -1;
    fill.right = 0;
    fill.name = "Color Fill 1";
    for (int id : {-1, 0, 1, 2})
        fill.channels.append({id, u16(1)});
    // A solid colour descriptor of one colour item without components: black.
    fill.infos = info("SoCo", u32(16) + u32(1) + u16(0) + u32(0) + QByteArray("null") + u32(1) + u32(0)
                                  + QByteArray("Clr Objc") + u32(1) + u16(0) + u32(0) + QByteArray("RGBC") + u32(0));
    QTest::newRow("fill layer 0,0,-1,0") << docWithLayers({fill, Layer::plain(3, 2)}).bytes() << 0
                                         << QStringList{"0", "3"} << QStringList{"-1", "2"};
    QTest::newRow("rectangle of negative width and height") << file("current/layer-of-negative-width-and-height.psd")
                                                            << 0 << QStringList{"-100"} << QStringList{"-100"};
}

void TestPsdScan::currentPhotoshopFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(QStringList, widths);
    QFETCH(QStringList, heights);
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(loadBytes(bytes), result);
    for (int i = 0; i < widths.size(); ++i) {
        QCOMPARE(layerText(i, 1), widths.at(i));
        QCOMPARE(layerText(i, 2), heights.at(i));
    }
}

void TestPsdScan::effectsAnswerWhatAgPsdWasGiven_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("effect");
    QTest::addColumn<QStringList>("answers");
    QFile file(ZvTest::dataPath("psdscan/effects-expected.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray layers = QJsonDocument::fromJson(file.readAll()).array();
    QVERIFY(layers.size() >= 9);
    for (int i = 0; i < layers.size(); ++i) {
        const QJsonObject l = layers.at(i).toObject();
        const QJsonObject answers = l.value("answers").toObject();
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            QStringList texts;
            for (const QJsonValue &v : it.value().toArray())
                texts << v.toString();
            QTest::newRow(qPrintable(l.value("name").toString() + " effect " + it.key())) << i << it.key().toInt()
                                                                                          << texts;
        }
    }
}

void TestPsdScan::effectsAnswerWhatAgPsdWasGiven()
{
    QFETCH(int, layer);
    QFETCH(int, effect);
    QFETCH(QStringList, answers);
    const QString path = ZvTest::dataPath("psdscan/agpsd-effects.psd");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (int source = 0; source < 2; ++source) {
        QCOMPARE(source == 0 ? LoadPSDFile(QFile::encodeName(path).constData()) : loadBytes(bytes), 9);
        QVERIFY(GetPSDLayerEffect(layer, effect, 1));
        for (int property = 1; property <= answers.size(); ++property) {
            const QByteArray where = "property " + QByteArray::number(property);
            QVERIFY2(text(GetPSDLayerEffect(layer, effect, property)) == answers.at(property - 1),
                     where + ": " + text(GetPSDLayerEffect(layer, effect, property)).toUtf8());
        }
        QCOMPARE(text(GetPSDLayerEffect(layer, effect, 0)), QString(""));
        QCOMPARE(text(GetPSDLayerEffect(layer, effect, 99)), QString(""));
        // Effect numbers outside 3..12 answer "" on a layer with effects.
        QCOMPARE(text(GetPSDLayerEffect(layer, 2, 1)), QString(""));
        QCOMPARE(text(GetPSDLayerEffect(layer, 13, 1)), QString(""));
    }
}

ZV_TEST(TestPsdScan)

// The library as outside components load it.
class TestPsdScanLibrary : public QObject {
    Q_OBJECT

private slots:
    void exportsAnswerBeforeAndAfterALoad();
};

void TestPsdScanLibrary::exportsAnswerBeforeAndAfterALoad()
{
    const QString path = ZvTest::built(ZV_PSDSCAN_LIBRARY);
    void *lib = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(lib, dlerror());
    const char *names[] = {"LoadPSDFile", "LoadPSDStream", "GetPSDImageInfo", "GetPSDLayerInfo",
                           "GetPSDLayerEffect", "GetPSDLayerTypeTool", "GetPSDLayerFilling", "GetPSDLayerAdjustment"};
    for (const char *name : names)
        QVERIFY2(dlsym(lib, name), name);
    QVERIFY(!dlsym(lib, "ReadPSDUInt32"));  // internals stay hidden

    using Load = int (*)(const void *, int);
    using Info = const char *(*)(int);
    using LayerInfo = const char *(*)(int, int);
    auto load = reinterpret_cast<Load>(dlsym(lib, "LoadPSDStream"));
    auto image = reinterpret_cast<Info>(dlsym(lib, "GetPSDImageInfo"));
    auto layer = reinterpret_cast<LayerInfo>(dlsym(lib, "GetPSDLayerInfo"));

    QVERIFY(!image(1));
    QVERIFY(!layer(0, 3));
    const QByteArray bytes = docWithLayers({Layer::plain(3, 2, "loaded")}).bytes();
    QCOMPARE(load(bytes.constData(), 0), -5);
    QVERIFY(!image(1));
    QCOMPARE(load(bytes.constData(), bytes.size()), 0);
    QCOMPARE(QByteArray(image(1)), QByteArray("6"));
    QCOMPARE(QByteArray(layer(0, 3)), QByteArray("loaded"));
    QCOMPARE(QByteArray(layer(0, 8)), QByteArray("\xca\xc7"));  // GBK bytes

    // The effect getter of the library answers from ag-psd's effects file.
    using Effect = const char *(*)(int, int, int);
    auto effect = reinterpret_cast<Effect>(dlsym(lib, "GetPSDLayerEffect"));
    QVERIFY(!effect(0, 3, 1));  // the plain layer has no effects
    QFile file(ZvTest::dataPath("psdscan/agpsd-effects.psd"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray effects = file.readAll();
    QCOMPARE(load(effects.constData(), effects.size()), 9);
    QCOMPARE(QTextCodec::codecForName("GBK")->toUnicode(effect(0, 3, 1)), QStringLiteral("正片叠底"));
    QCOMPARE(QByteArray(effect(0, 3, 2)), QByteArray("R:12,G:34,B:56"));

    // The text, fill and adjustment getters answer from ag-psd's items file.
    using Text = const char *(*)(int, int);
    using Typed = const char *(*)(int, int, int);
    auto typeTool = reinterpret_cast<Text>(dlsym(lib, "GetPSDLayerTypeTool"));
    auto filling = reinterpret_cast<Typed>(dlsym(lib, "GetPSDLayerFilling"));
    auto adjustment = reinterpret_cast<Typed>(dlsym(lib, "GetPSDLayerAdjustment"));
    QVERIFY(!typeTool(0, 1));
    QFile itemsFile(ZvTest::dataPath("psdscan/agpsd-items.psd"));
    QVERIFY(itemsFile.open(QIODevice::ReadOnly));
    const QByteArray items = itemsFile.readAll();
    QCOMPARE(load(items.constData(), items.size()), 20);
    QCOMPARE(QByteArray(typeTool(0, 2)), QByteArray("ArialMT"));
    QCOMPARE(QByteArray(typeTool(0, 3)), QByteArray("36.000000"));
    QCOMPARE(QByteArray(filling(2, 14, 1)), QByteArray("R:255,G:128,B:0"));
    QCOMPARE(QByteArray(filling(3, 15, 3)), QByteArray("-44.000000"));
    QCOMPARE(QByteArray(adjustment(6, 17, 3)), QByteArray("1.200000"));
    QCOMPARE(QByteArray(adjustment(9, 20, 1)), QByteArray("-20"));
    QVERIFY(!adjustment(0, 17, 1));
    dlclose(lib);
}

ZV_TEST(TestPsdScanLibrary)

#include "tst_psdscan.moc"
