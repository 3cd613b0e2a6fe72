// psdscan's layer effects behind and through the exports: descriptor
// passing-over and its limits, colours, gradients, patterns, contour tables
// and preset names, the older effect block read from ag-psd's file, and the
// effect getter on hand-made descriptors.
#include "psdbuilder.h"
#include "psdeffects.h"
#include "psdscan.h"
#include "zvtest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>
#include <QtEndian>
#include <numeric>

using namespace PsdBuild;

namespace {

// Descriptor pieces.
QByteArray key(const char *k)
{
    return u32(0) + QByteArray(k, 4);
}

QByteArray longKey(const QByteArray &name)
{
    return u32(name.size()) + name;
}

QByteArray unicode(const QString &s)
{
    QByteArray b = u32(s.size() + 1);
    for (QChar c : s)
        b += u16(c.unicode());
    return b + u16(0);
}

QByteArray dbl(double v)
{
    QByteArray b(8, '\0');
    qToBigEndian<double>(v, b.data());
    return b;
}

// An item: its key (four letters or a long name), its type and value.
QByteArray item(const QByteArray &id, const char *type, const QByteArray &value)
{
    return id + QByteArray(type, 4) + value;
}

QByteArray unitF(double v, const char *unit = "#Prc")
{
    return QByteArray(unit, 4) + dbl(v);
}

QByteArray enumValue(const char *type, const char *value)
{
    return key(type) + key(value);
}

// A descriptor body: class name, class id, items.
QByteArray object(const char *classId, const QList<QByteArray> &items)
{
    QByteArray b = unicode("") + key(classId) + u32(items.size());
    for (const QByteArray &i : items)
        b += i;
    return b;
}

QByteArray rgb(double r, double g, double b)
{
    return object("RGBC", {item(key("Rd  "), "doub", dbl(r)), item(key("Grn "), "doub", dbl(g)),
                           item(key("Bl  "), "doub", dbl(b))});
}

struct Point {
    double h, v;
    bool corner = false;
};

QByteArray contour(const QList<Point> &points, bool named = true)
{
    QByteArray list = u32(points.size());
    for (const Point &p : points) {
        QList<QByteArray> items = {item(key("Hrzn"), "doub", dbl(p.h)), item(key("Vrtc"), "doub", dbl(p.v))};
        if (p.corner)
            items << item(key("Cnty"), "bool", u8(0));
        list += QByteArray("Objc") + object("CrPt", items);
    }
    QList<QByteArray> items;
    if (named)
        items << item(key("Nm  "), "TEXT", unicode("Custom"));
    items << item(key("Crv "), "VlLs", list);
    return object("ShpC", items);
}

// An lfx2 block with the given top-level items after the scale and the
// visibility flag (Photoshop's order).
QByteArray lfx2(const QList<QByteArray> &items, bool visible = true)
{
    QList<QByteArray> all = {item(key("Scl "), "UntF", unitF(100)),
                             item(longKey("masterFXSwitch"), "bool", u8(visible ? 1 : 0))};
    all += items;
    return info("lfx2", u32(0) + u32(16) + object("null", all));
}

QByteArray layerDocument(const QByteArray &infos)
{
    Layer l = Layer::plain(2, 2);
    l.infos = infos;
    return docWithLayers({l}).bytes();
}

QString text(const char *answer)
{
    if (!answer)
        return QString();
    return QTextCodec::codecForName("GBK")->toUnicode(answer);
}

QString effectText(int effect, int property)
{
    return text(GetPSDLayerEffect(0, effect, property));
}

struct Loaded {
    int result = 0;
    PSDDocumentPtr doc;
    const PSDLayerEffects *fx(PSDItemKind kind = PSD_ITEM_EFFECTS) const
    {
        return doc ? static_cast<const PSDLayerEffects *>(doc->layers.front().item(kind)) : nullptr;
    }
};

Loaded load(const QByteArray &bytes)
{
    Loaded l;
    l.result = OpenPSDFromMemory(&l.doc, bytes.constData(), bytes.size());
    return l;
}

int tableSum(const uint8_t *table)
{
    return std::accumulate(table, table + kContourPoints, 0);
}

// A drop shadow whose contour is `c`, loaded; its table.
QByteArray shadowWithContour(const QByteArray &c)
{
    return layerDocument(lfx2({item(key("DrSh"), "Objc",
                                    object("DrSh", {item(key("enab"), "bool", u8(1)), item(key("TrnS"), "Objc", c)}))}));
}

} // namespace

class TestPsdEffects : public QObject {
    Q_OBJECT

private slots:
    void contourTables_data();
    void contourTables();
    void contourPresetNames();
    void descriptorValuesArePassedOver_data();
    void descriptorValuesArePassedOver();
    void colours_data();
    void colours();
    void gradientsAndPatterns();
    void effectValueConventions();
    void effectsVisibilityInEitherOrder();
    void legacyEffectsFromAgPsd();
    void legacyEffectsMoveOnBySize();
    void unicodeTextByCount();
};

void TestPsdEffects::contourTables_data()
{
    QTest::addColumn<QByteArray>("descriptor");
    QTest::addColumn<int>("sum");
    QTest::addColumn<int>("entry");  // an entry to look at, with its value
    QTest::addColumn<int>("value");

    QTest::newRow("identity") << contour({{0, 0}, {255, 255}}) << 32640 << 77 << 77;
    QTest::newRow("reversed") << contour({{0, 255}, {255, 0}}) << 32640 << 10 << 245;
    QTest::newRow("cone") << contour({{0, 0}, {128, 255}, {255, 0}}) << 38481 << 124 << 255;
    QTest::newRow("cone, entry 131") << contour({{0, 0}, {128, 255}, {255, 0}}) << 38481 << 131 << 255;
    QTest::newRow("cone with a corner") << contour({{0, 0}, {128, 255, true}, {255, 0}}) << 32519 << 128 << 255;
    QTest::newRow("first point at 10") << contour({{10, 40}, {255, 255}}) << -1 << 9 << 40;
    QTest::newRow("without a name item") << contour({{0, 0}, {128, 255}, {255, 0}}, false) << 38481 << 128 << 255;
    // 0 points, or more than 256, leave the identity.
    QTest::newRow("no points") << contour({}) << 32640 << 200 << 200;
    QList<Point> many;
    for (int i = 0; i < 257; ++i)
        many << Point{double(i % 256), 0};
    QTest::newRow("257 points") << contour(many) << 32640 << 3 << 3;
}

void TestPsdEffects::contourTables()
{
    QFETCH(QByteArray, descriptor);
    QFETCH(int, sum);
    QFETCH(int, entry);
    QFETCH(int, value);
    const Loaded l = load(shadowWithContour(descriptor));
    QCOMPARE(l.result, 0);
    const uint8_t *table = l.fx()->dropShadow.contour;
    if (sum >= 0)
        QCOMPARE(tableSum(table), sum);
    QCOMPARE(int(table[entry]), value);
}

void TestPsdEffects::contourPresetNames()
{
    const QList<QPair<int, QString>> presets = {
        {16188, "锯齿1"}, {26808, "锥形－反转"}, {31079, "起伏斜面－下降"}, {31199, "环形－双环"},
        {31653, "环形"}, {32640, "线性"}, {34360, "圆形台阶"}, {34879, "内凹－深"},
        {36259, "高斯分布"}, {38479, "锥形"}, {45885, "半圆"}, {54544, "内凹－浅"},
        {38481, "非默认名称"}, {0, "非默认名称"},
    };
    for (const auto &p : presets)
        QCOMPARE(text(ContourPresetName(p.first).c_str()), p.second);
    QCOMPARE(QByteArray(ContourPresetName(38479).c_str()), QByteArray("\xd7\xb6\xd0\xce"));  // GBK

    // Through the getter: the cone of three smooth points is not the preset "锥形".
    QCOMPARE(LoadPSDStream(shadowWithContour(contour({{0, 0}, {128, 255}, {255, 0}})).constData(),
                           shadowWithContour(contour({{0, 0}, {128, 255}, {255, 0}})).size()),
             0);
    QCOMPARE(effectText(3, 9), QStringLiteral("非默认名称"));
    const QByteArray linear = shadowWithContour(contour({{0, 255}, {255, 0}}));
    QCOMPARE(LoadPSDStream(linear.constData(), linear.size()), 0);
    QCOMPARE(effectText(3, 9), QStringLiteral("线性"));
}

void TestPsdEffects::descriptorValuesArePassedOver_data()
{
    QTest::addColumn<QByteArray>("unknown");  // items placed before the drop shadow's Opct
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("opacity");     // effect 3, property 3

    const QByteArray opct = item(key("Opct"), "UntF", unitF(50));
    QByteArray nested = QByteArray("Objc") + object("deep", {item(key("long"), "long", u32(1))});
    for (int i = 0; i < 2; ++i)
        nested = QByteArray("Objc") + object("wrap", {QByteArray(key("inner")) + nested});
    QTest::newRow("objects three deep in a list")
        << item(key("xxxx"), "VlLs", u32(2) + nested + QByteArray("doub") + dbl(1)) << 0 << "50";
    const QByteArray reference = u32(3) + QByteArray("rele") + unicode("r") + key("Lyr ") + u32(9)
        + QByteArray("Idnt") + u32(4) + QByteArray("zzzz");
    QTest::newRow("reference parts") << item(key("ref "), "obj ", reference) << 0 << "50";
    const QList<QByteArray> everyType = {
        item(key("a   "), "doub", dbl(1)), item(key("b   "), "UntF", unitF(2)), item(key("c   "), "TEXT", unicode("x")),
        item(key("d   "), "enum", enumValue("Type", "Vl  ")), item(key("e   "), "long", u32(5)),
        item(key("f   "), "bool", u8(1)), item(key("g   "), "type", unicode("c") + key("Clss")),
        item(key("h   "), "alis", u32(3) + "abc"), item(key("i   "), "GlbC", unicode("") + longKey("cls")),
        item(key("j   "), "tdta", u32(2) + "zz"), item(key("k   "), "comp", QByteArray(8, '\x01')),
        item(key("l   "), "UnFl", QByteArray("#Pxl") + u32(2) + dbl(1) + dbl(2)),
        item(key("m   "), "GlbO", object("glob", {item(key("n   "), "bool", u8(0))}))};
    for (const QByteArray &one : everyType)
        QTest::newRow(qPrintable("type " + one.mid(8, 4))) << one << 0 << "50";
    QTest::newRow("four-letter key as a long name") << item(longKey("Opct"), "UntF", unitF(10)) << 0 << "50";
    QTest::newRow("name of 300 bytes cut at the buffer")
        << item(longKey(QByteArray(300, 'n')), "long", u32(1)) << 0 << "50";
    // A type of unknown length ends the reading: the drop shadow keeps what it had.
    QTest::newRow("unknown type") << item(key("what"), "ZZZZ", u32(1)) << 0 << "75";

    QByteArray deep = QByteArray("long") + u32(1);
    for (int i = 0; i < 40; ++i)
        deep = QByteArray("VlLs") + u32(1) + deep;
    QTest::newRow("lists 40 deep") << item(key("deep"), deep.left(4), deep.mid(4)) << -13 << "";
    QTest::newRow("list count beyond the block") << item(key("many"), "VlLs", u32(0x10000000)) << -13 << "";
    QTest::newRow("text count beyond the block") << item(key("text"), "TEXT", u32(0x7FFFFFFF)) << -13 << "";
}

void TestPsdEffects::descriptorValuesArePassedOver()
{
    QFETCH(QByteArray, unknown);
    QFETCH(int, result);
    QFETCH(QString, opacity);
    const QByteArray shadow = object("DrSh", {item(key("enab"), "bool", u8(1)), unknown,
                                              item(key("Opct"), "UntF", unitF(50))});
    // One item more than written would let the count run past the block;
    // the count is that of the items written.
    const QByteArray bytes = layerDocument(lfx2({item(key("DrSh"), "Objc", shadow)}));
    QCOMPARE(LoadPSDStream(bytes.constData(), bytes.size()), result);
    if (result == 0)
        QCOMPARE(effectText(3, 3), opacity);
}

void TestPsdEffects::colours_data()
{
    QTest::addColumn<QByteArray>("colour");
    QTest::addColumn<QString>("answer");
    QTest::newRow("rounded components") << rgb(254.6, 0.4, 128.5) << "R:255,G:0,B:129";
    QTest::newRow("255.5 wraps") << rgb(255.5, 1, 2) << "R:0,G:1,B:2";
    QTest::newRow("missing green")
        << object("RGBC", {item(key("Rd  "), "doub", dbl(7)), item(key("Bl  "), "doub", dbl(9))}) << "R:7,G:0,B:9";
    QTest::newRow("book colour keys passed over")
        << object("RGBC", {item(key("Bk  "), "TEXT", unicode("book")), item(key("Rd  "), "doub", dbl(1)),
                           item(longKey("bookID"), "long", u32(3)), item(longKey("bookKey"), "tdta", u32(2) + "ab"),
                           item(key("Grn "), "doub", dbl(2)), item(key("Bl  "), "doub", dbl(3))})
        << "R:1,G:2,B:3";
    QTest::newRow("HSB red") << object("HSBC", {item(key("H   "), "UntF", unitF(0, "#Ang")),
                                                item(key("Strt"), "doub", dbl(100)), item(key("Brgh"), "doub", dbl(100))})
                             << "R:255,G:0,B:0";
    QTest::newRow("grey 100 %") << object("Grsc", {item(key("Gry "), "doub", dbl(100))}) << "R:0,G:0,B:0";
}

void TestPsdEffects::colours()
{
    QFETCH(QByteArray, colour);
    QFETCH(QString, answer);
    const QByteArray bytes = layerDocument(lfx2({item(key("SoFi"), "Objc",
                                                      object("SoFi", {item(key("enab"), "bool", u8(1)),
                                                                      item(key("Clr "), "Objc", colour),
                                                                      item(key("Opct"), "UntF", unitF(100))}))}));
    QCOMPARE(LoadPSDStream(bytes.constData(), bytes.size()), 0);
    QCOMPARE(effectText(9, 2), answer);
    QCOMPARE(effectText(9, 3), QString("100"));
}

void TestPsdEffects::gradientsAndPatterns()
{
    auto colourStop = [](const QByteArray &colour, const char *type, int location, int midpoint) {
        return QByteArray("Objc") + object("Clrt", {item(key("Clr "), "Objc", colour),
                                                    item(key("Type"), "enum", enumValue("Clry", type)),
                                                    item(key("Lctn"), "long", u32(location)),
                                                    item(key("Mdpn"), "long", u32(midpoint))});
    };
    auto opacityStop = [](double opacity, int location, int midpoint) {
        return QByteArray("Objc") + object("TrnS", {item(key("Opct"), "UntF", unitF(opacity)),
                                                    item(key("Lctn"), "long", u32(location)),
                                                    item(key("Mdpn"), "long", u32(midpoint))});
    };
    const QByteArray gradient = object(
        "Grdn", {item(key("Nm  "), "TEXT", unicode("G")), item(key("GrdF"), "enum", enumValue("GrdF", "CstS")),
                 item(key("Intr"), "doub", dbl(4096)),
                 item(key("Clrs"), "VlLs", u32(2) + colourStop(rgb(0, 0, 0), "FrgC", 0, 50) + colourStop(rgb(1, 2, 3), "UsrS", 2048, 25)),
                 item(key("Trns"), "VlLs", u32(1) + opacityStop(100, 4096, 50))});
    QString id(36, 'i');
    const QByteArray pattern = object("Ptrn", {item(key("Nm  "), "TEXT", unicode(QStringLiteral("图案 1"))),
                                               item(key("Idnt"), "TEXT", unicode(id))});
    const QByteArray bytes = layerDocument(lfx2(
        {item(key("GrFl"), "Objc",
              object("GrFl", {item(key("enab"), "bool", u8(1)), item(key("Grad"), "Objc", gradient),
                              item(key("Type"), "enum", enumValue("GrdT", "Dmnd")), item(key("Angl"), "UntF", unitF(-45.9, "#Ang"))})),
         item(longKey("patternFill"), "Objc",
              object("patternFill", {item(key("enab"), "bool", u8(1)), item(key("Ptrn"), "Objc", pattern),
                                     item(longKey("phase"), "Objc", object("Pnt ", {item(key("Hrzn"), "doub", dbl(3))}))})),
         item(key("FrFX"), "Objc",
              object("FrFX", {item(key("enab"), "bool", u8(1)), item(key("Scl "), "UntF", unitF(50)),
                              item(key("PntT"), "enum", enumValue("FrFl", "Ptrn")), item(key("Ptrn"), "Objc", pattern)}))}));
    Loaded l = load(bytes);
    QCOMPARE(l.result, 0);
    const PSDLayerEffects *fx = l.fx();
    QCOMPARE(int(fx->effectCount), 3);
    QCOMPARE(int(fx->gradientOverlay.gradient.colorStopCount), 2);
    QCOMPARE(int(fx->gradientOverlay.gradient.colorStops[1].colorType), 2);
    QCOMPARE(fx->gradientOverlay.gradient.colorStops[1].location, 2048);
    QCOMPARE(int(fx->gradientOverlay.gradient.opacityStops[0].opacity), 100);
    QCOMPARE(QByteArray(fx->patternOverlay.pattern.id), QByteArray(36, 'i'));
    QCOMPARE(fx->patternOverlay.phaseX, 0);  // read and dropped
    // The stroke's scale came before its paint type: dropped.
    QCOMPARE(fx->stroke.patternScale, 100);
    QCOMPARE(fx->stroke.gradientScale, 100);

    QCOMPARE(LoadPSDStream(bytes.constData(), bytes.size()), 0);
    QCOMPARE(effectText(10, 3), QStringLiteral("【平滑度：100】【颜色信息1：位置:0 中点:50 颜色:R:0,G:0,B:0 颜色类型:0】"
                                               "【颜色信息2：位置:50 中点:25 颜色:R:1,G:2,B:3 颜色类型:2】"
                                               "【透明度信息1：位置:100 中点:50 不透明度:100】"));
    QCOMPARE(effectText(10, 5), QStringLiteral("菱形"));
    QCOMPARE(effectText(10, 7), QString("-45"));
    QCOMPARE(effectText(11, 3), QStringLiteral("图案 1"));
    QCOMPARE(effectText(12, 13), QStringLiteral("图案 1"));

    // An id longer than its buffer is cut at 255 bytes.
    const QByteArray longId = object("Ptrn", {item(key("Idnt"), "TEXT", unicode(QString(400, 'x')))});
    const Loaded cut = load(layerDocument(lfx2({item(longKey("patternFill"), "Objc",
                                                     object("patternFill", {item(key("Ptrn"), "Objc", longId)}))})));
    QCOMPARE(cut.result, 0);
    QCOMPARE(QByteArray(cut.fx()->patternOverlay.pattern.id), QByteArray(255, 'x'));
}

void TestPsdEffects::effectValueConventions()
{
    auto shadow = [](double opacity, double angle) {
        return layerDocument(lfx2({item(key("DrSh"), "Objc",
                                        object("DrSh", {item(key("enab"), "bool", u8(1)),
                                                        item(key("Opct"), "UntF", unitF(opacity)),
                                                        item(key("lagl"), "UntF", unitF(angle, "#Ang"))}))}));
    };
    const QList<QPair<double, int>> opacities = {{75, 191}, {100, 255}, {0, 0}};
    for (const auto &o : opacities) {
        const Loaded l = load(shadow(o.first, -45.9));
        QCOMPARE(l.result, 0);
        QCOMPARE(int(l.fx()->dropShadow.opacity), o.second);
        QCOMPARE(l.fx()->dropShadow.angle, -45);
    }
    QByteArray bytes = shadow(75, 30);
    QCOMPARE(LoadPSDStream(bytes.constData(), bytes.size()), 0);
    QCOMPARE(effectText(3, 3), QString("75"));
    QCOMPARE(effectText(3, 2), QString("R:0,G:0,B:0"));  // default colour
    QCOMPARE(effectText(4, 1), QString(""));             // no inner shadow: not enabled

    // An outer glow with a gradient and no colour; a bevel named strokeEmboss; a bevel style xxxx.
    bytes = layerDocument(lfx2(
        {item(key("OrGl"), "Objc",
              object("OrGl", {item(key("enab"), "bool", u8(1)),
                              item(key("Grad"), "Objc", object("Grdn", {item(key("Intr"), "doub", dbl(2048))}))})),
         item(key("ebbl"), "Objc",
              object("ebbl", {item(key("enab"), "bool", u8(1)),
                              item(key("bvlS"), "enum", key("BESl") + longKey("strokeEmboss"))}))}));
    Loaded l = load(bytes);
    QCOMPARE(l.result, 0);
    QCOMPARE(l.fx()->outerGlow.fillKind, 1);
    QCOMPARE(l.fx()->outerGlow.color, 0xFFFFFFBEu);
    QCOMPARE(LoadPSDStream(bytes.constData(), bytes.size()), 0);
    QCOMPARE(effectText(5, 4), QStringLiteral("当前为渐变填充，取不到颜色值"));
    QCOMPARE(effectText(5, 5), QStringLiteral("【平滑度：50】"));
    QCOMPARE(effectText(7, 1), QStringLiteral("描边浮雕"));
    QCOMPARE(effectText(7, 22), QStringLiteral("纹理没有选择，取不到纹理缩放值"));
    bytes = layerDocument(lfx2({item(key("ebbl"), "Objc",
                                     object("ebbl", {item(key("enab"), "bool", u8(1)),
                                                     item(key("bvlS"), "enum", enumValue("BESl", "xxxx"))}))}));
    QCOMPARE(LoadPSDStream(bytes.constData(), bytes.size()), 0);
    QCOMPARE(effectText(7, 1), QStringLiteral("内斜面"));

    // A long key name that would end past the block: the rest is passed over
    // and the reading stops, keeping what was read.
    bytes = layerDocument(lfx2({item(key("DrSh"), "Objc",
                                     object("DrSh", {item(key("enab"), "bool", u8(1)), u32(1000) + "lay",
                                                     item(key("Opct"), "UntF", unitF(10))}))}));
    l = load(bytes);
    QCOMPARE(l.result, 0);
    QCOMPARE(int(l.fx()->dropShadow.enabled), 1);
    QCOMPARE(int(l.fx()->dropShadow.opacity), 191);
    QCOMPARE(int(l.fx()->effectPresent[PSD_FX_DROP_SHADOW]), 1);
}

void TestPsdEffects::effectsVisibilityInEitherOrder()
{
    const QByteArray fill = item(key("SoFi"), "Objc", object("SoFi", {item(key("enab"), "bool", u8(1))}));
    // Photoshop: the scale, then the visibility under any key.
    QByteArray bytes = layerDocument(info(
        "lfx2", u32(0) + u32(16)
                    + object("null", {item(key("Scl "), "UntF", unitF(100)), item(key("xxxx"), "bool", u8(1)), fill})));
    Loaded l = load(bytes);
    QCOMPARE(l.result, 0);
    QCOMPARE(int(l.fx()->effectsVisible), 1);
    QCOMPARE(int(l.fx()->effectCount), 1);
    // The visibility first, then the scale and the effects right after it.
    bytes = layerDocument(info(
        "lfx2", u32(0) + u32(16)
                    + object("null", {item(longKey("masterFXSwitch"), "bool", u8(1)),
                                      item(key("Scl "), "UntF", unitF(100)), fill})));
    l = load(bytes);
    QCOMPARE(l.result, 0);
    QCOMPARE(int(l.fx()->effectsVisible), 1);
    QCOMPARE(int(l.fx()->effectCount), 1);
    QCOMPARE(int(l.fx()->effectPresent[PSD_FX_COLOR_OVERLAY]), 1);
    QCOMPARE(int(l.fx()->effectDirty[PSD_FX_COLOR_OVERLAY]), 1);
    // A layer with only the older block answers null.
    bytes = layerDocument(info("lrFX", u16(0) + u16(1) + QByteArray("8BIMcmnS") + u32(7) + u32(0) + u8(1) + u16(0)));
    QCOMPARE(LoadPSDStream(bytes.constData(), bytes.size()), 0);
    QVERIFY(!GetPSDLayerEffect(0, 3, 1));
}

void TestPsdEffects::legacyEffectsFromAgPsd()
{
    QFile json(ZvTest::dataPath("psdscan/effects-expected.json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QJsonArray layers = QJsonDocument::fromJson(json.readAll()).array();
    QFile psd(ZvTest::dataPath("psdscan/agpsd-effects.psd"));
    QVERIFY(psd.open(QIODevice::ReadOnly));
    Loaded l = load(psd.readAll());
    QVERIFY(l.result >= 0);
    QCOMPARE(int(l.doc->layers.size()), layers.size());
    int checked = 0;
    for (int i = 0; i < layers.size(); ++i) {
        const PSDLayerRecord &record = l.doc->layers[size_t(i)];
        const auto *old = static_cast<const PSDLayerEffects *>(record.item(PSD_ITEM_OLD_EFFECTS));
        QVERIFY(old);
        QVERIFY(record.item(PSD_ITEM_EFFECTS));  // both blocks, two records
        const QJsonObject legacy = layers.at(i).toObject().value("legacy").toObject();
        for (auto e = legacy.begin(); e != legacy.end(); ++e) {
            const QJsonObject want = e.value().toObject();
            auto check = [&](const char *field, int64_t got) {
                if (!want.contains(field))
                    return;
                const QByteArray where = e.key().toUtf8() + "." + field + " of layer " + QByteArray::number(i);
                QVERIFY2(got == int64_t(want.value(field).toDouble()),
                         where + ": " + QByteArray::number(qlonglong(got)));
                ++checked;
            };
            auto colour = [&](const char *field, uint32_t c) {
                if (!want.contains(field))
                    return;
                const QJsonArray a = want.value(field).toArray();
                QCOMPARE(c, PackOpaqueRGB(uint32_t(a[0].toInt()), uint32_t(a[1].toInt()), uint32_t(a[2].toInt())));
                ++checked;
            };
            if (e.key() == "dropShadow" || e.key() == "innerShadow") {
                const PSDDropShadow &s = e.key() == "dropShadow" ? old->dropShadow : old->innerShadow;
                check("enabled", s.enabled);
                check("blendMode", s.blendMode);
                colour("color", s.color);
                check("opacity", s.opacity);
                check("angle", s.angle);
                check("useGlobalLight", s.useGlobalLight);
                check("distance", s.distance);
                check("size", s.size);
                QCOMPARE(s.nativeColor, s.color);
            } else if (e.key() == "outerGlow" || e.key() == "innerGlow") {
                const PSDOuterGlow &g = e.key() == "outerGlow" ? old->outerGlow : old->innerGlow;
                check("enabled", g.enabled);
                check("blendMode", g.blendMode);
                colour("color", g.color);
                check("opacity", g.opacity);
                check("size", g.size);
            } else if (e.key() == "bevelEmboss") {
                const PSDBevelEmboss &b = old->bevelEmboss;
                for (const char *f : {"enabled", "style", "highlightMode", "shadowMode", "highlightOpacity",
                                      "shadowOpacity", "useGlobalLight", "direction", "angle", "size", "soften"}) {
                    const int64_t values[] = {b.enabled, b.style, b.highlightMode, b.shadowMode, b.highlightOpacity,
                                              b.shadowOpacity, b.useGlobalLight, b.direction, b.angle, b.size, b.soften};
                    static const char *const names[] = {"enabled", "style", "highlightMode", "shadowMode",
                                                        "highlightOpacity", "shadowOpacity", "useGlobalLight",
                                                        "direction", "angle", "size", "soften"};
                    for (int k = 0; k < 11; ++k) {
                        if (qstrcmp(names[k], f) == 0)
                            check(f, values[k]);
                    }
                }
                colour("highlightColor", b.highlightColor);
                colour("shadowColor", b.shadowColor);
                QCOMPARE(b.highlightNativeColor, b.highlightColor);
            } else if (e.key() == "colorOverlay") {
                check("enabled", old->colorOverlay.enabled);
                check("blendMode", old->colorOverlay.blendMode);
                colour("color", old->colorOverlay.color);
                check("opacity", old->colorOverlay.opacity);
            }
        }
        // Every effect ag-psd writes in the older block is flagged.
        QCOMPARE(int(old->effectPresent[PSD_FX_DROP_SHADOW]), legacy.contains("dropShadow") ? 1 : 0);
        QCOMPARE(int(old->effectPresent[PSD_FX_COLOR_OVERLAY]), legacy.contains("colorOverlay") ? 1 : 0);
    }
    QVERIFY(checked >= 40);
}

void TestPsdEffects::legacyEffectsMoveOnBySize()
{
    // A sofi of version 0 is read no further than its version; the next
    // effect is found by the size.
    const QByteArray sofi = QByteArray("8BIMsofi") + u32(34) + u32(0) + QByteArray(30, '\x44');
    const QByteArray shadow = QByteArray("8BIMdsdw") + u32(41) + u32(0) + u16(5) + u16(0) + u32(75 << 16)
        + u32(120 << 16) + u16(5) + u16(0) + u16(0) + u16(0x1200) + u16(0x3400) + u16(0x5600) + u16(0)
        + QByteArray("8BIMmul ") + u8(1) + u8(1) + u8(191);
    const Loaded l = load(layerDocument(info("lrFX", u16(0) + u16(2) + sofi + shadow)));
    QCOMPARE(l.result, 0);
    const PSDLayerEffects *fx = l.fx(PSD_ITEM_OLD_EFFECTS);
    QCOMPARE(int(fx->effectCount), 2);
    QCOMPARE(int(fx->colorOverlay.enabled), 0);
    QCOMPARE(fx->colorOverlay.color, 0xFFFF0000u);
    QCOMPARE(int(fx->effectPresent[PSD_FX_COLOR_OVERLAY]), 1);
    QCOMPARE(fx->dropShadow.size, 5);
    QCOMPARE(fx->dropShadow.spread, 75);
    QCOMPARE(fx->dropShadow.angle, 120);
    QCOMPARE(fx->dropShadow.distance, 5);
    QCOMPARE(fx->dropShadow.color, 0xFF123456u);
    QCOMPARE(fx->dropShadow.blendMode, 3);
    QCOMPARE(int(fx->dropShadow.opacity), 191);
}

void TestPsdEffects::unicodeTextByCount()
{
    const uint16_t withTerminator[] = {qToBigEndian<uint16_t>('a'), qToBigEndian<uint16_t>('b'), 0};
    QCOMPARE(QByteArray(UnicodeToOEMText(3, withTerminator).c_str()), QByteArray("ab"));
    // No terminator: the count ends the text.
    const uint16_t without[] = {qToBigEndian<uint16_t>('x'), qToBigEndian<uint16_t>('y'), qToBigEndian<uint16_t>('z')};
    QCOMPARE(QByteArray(UnicodeToOEMText(2, without).c_str()), QByteArray("xy"));
    QCOMPARE(QByteArray(UnicodeToOEMText(0, without).c_str()), QByteArray(""));
    QCOMPARE(QByteArray(UnicodeToOEMText(2, nullptr).c_str()), QByteArray(""));
    const uint16_t chinese[] = {qToBigEndian<uint16_t>(0x56FE), qToBigEndian<uint16_t>(0x6848), 0};
    QCOMPARE(QByteArray(UnicodeToOEMText(3, chinese).c_str()), QByteArray("\xcd\xbc\xb0\xb8"));
}

ZV_TEST(TestPsdEffects)

#include "tst_psdeffects.moc"
