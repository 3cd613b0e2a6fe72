// psdscan's fill, text and adjustment layers: ag-psd's file answered field by
// field, hand-made text blocks (key order, fonts, hostile blocks), the
// adjustment blocks' checks and the newer forms current writers use, number
// texts in a comma locale, and the older text block.
#include "psdbuilder.h"
#include "psditems.h"
#include "psdscan.h"
#include "zvtest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtEndian>
#include <clocale>
#include <cmath>

using namespace PsdBuild;

namespace {

QByteArray key(const char *k)
{
    return u32(0) + QByteArray(k, 4);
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

QByteArray item(const QByteArray &id, const char *type, const QByteArray &value)
{
    return id + QByteArray(type, 4) + value;
}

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

QByteArray fill(const char *blockKey, const QList<QByteArray> &items)
{
    return info(blockKey, u32(16) + object("null", items));
}

QByteArray solidFill(double r, double g, double b)
{
    return fill("SoCo", {item(key("Clr "), "Objc", rgb(r, g, b))});
}

QString text(const char *answer)
{
    if (!answer)
        return QString();
    return QTextCodec::codecForName("GBK")->toUnicode(answer);
}

int loadBytes(const QByteArray &bytes)
{
    return LoadPSDStream(bytes.constData(), bytes.size());
}

QByteArray layerDocument(const QByteArray &infos, int flags = 0)
{
    Layer l = Layer::plain(2, 2);
    l.infos = infos;
    l.flags = flags;
    return docWithLayers({l}).bytes();
}

// A text block: header, a text descriptor holding `engine` as its engine
// data, and a warp descriptor.
QByteArray textDescriptor(const QString &content, const QByteArray &engine, const QByteArray &antiAlias = key("AnCr"))
{
    return object("TxLr", {item(key("Txt "), "TEXT", unicode(content)),
                           item(key("Ornt"), "enum", key("Ornt") + key("Hrzn")),
                           item(key("AntA"), "enum", key("Annt") + antiAlias),
                           item(u32(10) + "EngineData", "tdta", u32(engine.size()) + engine)});
}

QByteArray warpDescriptor()
{
    return object("warp", {item(u32(9) + "warpStyle", "enum", u32(9) + "warpStyle" + u32(8) + "warpWave"),
                           item(u32(9) + "warpValue", "doub", dbl(12.5)),
                           item(u32(15) + "warpPerspective", "doub", dbl(-3)),
                           item(u32(20) + "warpPerspectiveOther", "doub", dbl(7)),
                           item(u32(10) + "warpRotate", "enum", key("Ornt") + key("Vrtc"))});
}

QByteArray textBlockBody(const QByteArray &descriptor, const QByteArray &warp = warpDescriptor())
{
    QByteArray b = u16(1);
    for (double v : {1.0, 0.0, 0.0, 1.0, 3.0, 4.0})
        b += dbl(v);
    return b + u16(50) + u32(16) + descriptor + u16(1) + u32(16) + warp + QByteArray(32, '\0');
}

QByteArray utf16Name(const QByteArray &ascii)
{
    QByteArray b("\xfe\xff", 2);
    for (char c : ascii)
        b += QByteArray(1, '\0') + c;
    return b;
}

struct Engine {
    QByteArray justification = "0";
    QByteArray autoLeading = "false";
    bool leading = true;
    QByteArray fontSize = "35.5";
    QByteArray values = "1.0 1.0 .5 0.0";
    QList<QByteArray> fonts = {"AdobeInvisFont", "Arial"};
    QByteArray fontList;  // used instead of `fonts` when not empty
    QByteArray drop;      // a key to leave out

    QByteArray bytes() const
    {
        QByteArray e = "<< /EngineDict << /ParagraphRun << /RunArray [ << /ParagraphSheet << /Properties <<\n"
                       "/Justification " + justification + "\n/FirstLineIndent -2.5\n/StartIndent 4.0\n"
                       "/EndIndent 5.0\n/SpaceBefore 6.0\n/SpaceAfter 7.0\n>> >> >> ] >>\n"
                       "/StyleRun << /RunArray [ << /StyleSheet << /StyleSheetData <<\n"
                       "/Font 1\n/FontSize " + fontSize + "\n/FauxBold true\n/FauxItalic false\n/AutoLeading "
            + autoLeading + "\n" + (leading ? "/Leading 40.0\n" : "")
            + "/HorizontalScale 1\n/VerticalScale .9\n/Tracking -20\n/BaselineShift 2.0\n/Underline false\n"
              "/Strikethrough true\n/Tsume .25\n/FillColor << /Type 1 /Values [ " + values + " ] >>\n"
              ">> >> >> ] >> >>\n/ResourceDict << /FontSet [ ";
        if (!fontList.isEmpty()) {
            e += fontList;
        } else {
            for (const QByteArray &f : fonts)
                e += "<< /Name (" + utf16Name(f) + ") /Script 0 >> ";
        }
        e += "] >> >>";
        if (!drop.isEmpty())
            e.replace(drop, "/Gone ");
        return e;
    }
};

QByteArray textLayer(const Engine &engine, const QByteArray &antiAlias = key("AnCr"))
{
    return layerDocument(info("TySh", textBlockBody(textDescriptor("Hi", engine.bytes(), antiAlias))));
}

QString typeText(int what, int layer = 0)
{
    return text(GetPSDLayerTypeTool(layer, what));
}

QByteArray levelsRecord(int inFloor, int inCeil, int outFloor, int outCeil, int gamma)
{
    return u16(inFloor) + u16(inCeil) + u16(outFloor) + u16(outCeil) + u16(gamma);
}

QByteArray levelsBody(int records = 29, const QByteArray &first = levelsRecord(0, 255, 0, 255, 100))
{
    QByteArray b = u16(2) + first;
    for (int i = 1; i < records; ++i)
        b += levelsRecord(i, 255 - i, 0, 255, 100);
    return b;
}

struct Loaded {
    int result = 0;
    PSDDocumentPtr doc;
    template <typename T>
    const T *get(PSDItemKind kind, int layer = 0) const
    {
        return doc ? static_cast<const T *>(doc->layers.at(size_t(layer)).item(kind)) : nullptr;
    }
};

Loaded open(const QByteArray &bytes)
{
    Loaded l;
    l.result = OpenPSDFromMemory(&l.doc, bytes.constData(), bytes.size());
    return l;
}

QByteArray fixture(const QString &name)
{
    QFile f(ZvTest::dataPath("psdscan/" + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString utf16Text(const std::vector<uint16_t> &units)
{
    QString s;
    for (uint16_t u : units) {
        const uint16_t c = qFromBigEndian(u);
        if (c == 0)
            break;
        s += QChar(c);
    }
    return s;
}

} // namespace

class TestPsdItems : public QObject {
    Q_OBJECT

private slots:
    void agPsdAnswers_data();
    void agPsdAnswers();
    void agPsdAdjustmentRecords();
    void textBlocks_data();
    void textBlocks();
    void missingEngineKeyFailsOnlyThatLayer();
    void hostileTextBlocks_data();
    void hostileTextBlocks();
    void fillAnswers_data();
    void fillAnswers();
    void fillBlockResults_data();
    void fillBlockResults();
    void adjustmentBlockResults_data();
    void adjustmentBlockResults();
    void adjustmentAnswers();
    void currentAdjustmentForms();
    void numbersAsAtofReadsThem_data();
    void numbersAsAtofReadsThem();
    void numbersInACommaLocale();
    void legacyTextBlock();
};

void TestPsdItems::agPsdAnswers_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QJsonValue>("answers");
    const QJsonArray layers = QJsonDocument::fromJson(fixture("items-expected.json")).array();
    QVERIFY(layers.size() >= 20);
    for (int i = 0; i < layers.size(); ++i) {
        const QJsonObject l = layers.at(i).toObject();
        const QJsonObject answers = l.value("answers").toObject();
        for (auto it = answers.begin(); it != answers.end(); ++it)
            QTest::newRow(qPrintable(l.value("name").toString() + " " + it.key())) << i << it.key() << it.value();
    }
}

// Every answer ag-psd's values call for, from the file and from memory; a
// getter that the layer has no item for answers null.
void TestPsdItems::agPsdAnswers()
{
    QFETCH(int, layer);
    QFETCH(QString, getter);
    QFETCH(QJsonValue, answers);
    const QString path = ZvTest::dataPath("psdscan/agpsd-items.psd");
    const QByteArray bytes = fixture("agpsd-items.psd");
    for (int source = 0; source < 2; ++source) {
        QCOMPARE(source == 0 ? LoadPSDFile(QFile::encodeName(path).constData()) : loadBytes(bytes), 20);
        auto ask = [&](int what) {
            if (getter == "text")
                return GetPSDLayerTypeTool(layer, what);
            const int type = getter.toInt();
            return type <= 16 ? GetPSDLayerFilling(layer, type, what) : GetPSDLayerAdjustment(layer, type, what);
        };
        if (answers.isNull()) {
            QVERIFY(!ask(1));
            continue;
        }
        const QJsonArray list = answers.toArray();
        for (int what = 1; what <= list.size(); ++what) {
            const QString got = text(ask(what));
            QVERIFY2(got == list.at(what - 1).toString(),
                     qPrintable(QString("what %1: %2, ag-psd was given %3").arg(what).arg(got, list.at(what - 1).toString())));
        }
        QVERIFY(ask(0));
        QCOMPARE(text(ask(0)), QString(""));
    }
    // A text layer is no fill and no adjustment, and the other way round.
    if (getter == "text") {
        QVERIFY(!GetPSDLayerFilling(layer, 14, 1));
        QVERIFY(!GetPSDLayerAdjustment(layer, 17, 1));
    } else {
        QVERIFY(!GetPSDLayerTypeTool(layer, 1));
    }
}

void TestPsdItems::agPsdAdjustmentRecords()
{
    const QJsonArray layers = QJsonDocument::fromJson(fixture("items-expected.json")).array();
    const Loaded l = open(fixture("agpsd-items.psd"));
    QCOMPARE(l.result, 0);
    int checked = 0;
    for (int i = 0; i < layers.size(); ++i) {
        const QJsonObject want = layers.at(i).toObject().value("record").toObject();
        if (want.isEmpty())
            continue;
        const PSDLayerRecord &layer = l.doc->layers.at(size_t(i));
        const QString name = layers.at(i).toObject().value("name").toString();
        const int kind = want.value("kind").toInt();
        QVERIFY2(layer.adjustmentPending == (kind == PSD_ITEM_CURVES ? 0 : 1), qPrintable(name));
        QVERIFY2(layer.itemKinds[0] == kind || layer.itemKinds[1] == kind, qPrintable(name));
        ++checked;
        switch (kind) {
        case PSD_ITEM_CURVES:
            // Drawn curves: maps, no curve records, the tables left unbuilt.
            QCOMPARE(int(l.get<CurvesItem>(PSD_ITEM_CURVES, i)->curveCount), 0);
            QCOMPARE(int(layer.adjustmentPending), 0);
            break;
        case PSD_ITEM_HUE_SATURATION: {
            const auto *r = l.get<HueSaturationItem>(PSD_ITEM_HUE_SATURATION, i);
            QVERIFY(r);
            QCOMPARE(int(r->colorize), 1);
            QCOMPARE(int(r->colorizeHue), -160);  // ag-psd stores 200 degrees as -160
            QCOMPARE(int(r->colorizeSaturation), 25);
            QCOMPARE(int(r->masterHue), 15);
            QCOMPARE(int(r->masterSaturation), -20);
            QCOMPARE(int(r->masterLightness), 5);
            const QJsonArray ranges = want.value("ranges").toArray();
            for (int k = 0; k < 6; ++k) {
                const QJsonArray v = ranges.at(k).toArray();
                for (int j = 0; j < 4; ++j)
                    QCOMPARE(int(r->ranges[k][j]), v.at(j).toInt());
                for (int j = 0; j < 3; ++j)
                    QCOMPARE(int(r->settings[k][j]), v.at(4 + j).toInt());
            }
            break;
        }
        case PSD_ITEM_SELECTIVE_COLOR: {
            const auto *r = l.get<SelectiveColorItem>(PSD_ITEM_SELECTIVE_COLOR, i);
            QVERIFY(r);
            QCOMPARE(int(r->method), 1);
            const QJsonArray plates = want.value("plates").toArray();
            for (int p = 0; p < 10; ++p) {
                const QJsonArray v = plates.at(p).toArray();
                QCOMPARE(int(r->cyan[p]), v.at(0).toInt());
                QCOMPARE(int(r->magenta[p]), v.at(1).toInt());
                QCOMPARE(int(r->yellow[p]), v.at(2).toInt());
                QCOMPARE(int(r->black[p]), v.at(3).toInt());
            }
            break;
        }
        case PSD_ITEM_THRESHOLD:
            QCOMPARE(int(l.get<ThresholdItem>(PSD_ITEM_THRESHOLD, i)->level), want.value("level").toInt());
            break;
        case PSD_ITEM_INVERT:
            QCOMPARE(layer.layerKind, 13);
            QVERIFY(!layer.item(PSD_ITEM_INVERT));
            break;
        case PSD_ITEM_POSTERIZE:
            QCOMPARE(int(l.get<PosterizeItem>(PSD_ITEM_POSTERIZE, i)->levels), want.value("levels").toInt());
            break;
        case PSD_ITEM_CHANNEL_MIXER: {
            const auto *r = l.get<ChannelMixerItem>(PSD_ITEM_CHANNEL_MIXER, i);
            QCOMPARE(int(r->monochrome), 0);
            const QJsonArray channels = want.value("channels").toArray();
            for (int c = 0; c < 4; ++c) {
                for (int k = 0; k < 5; ++k)
                    QCOMPARE(int(r->values[k][c]), channels.at(c).toArray().at(k).toInt());
            }
            break;
        }
        case PSD_ITEM_GRADIENT_MAP: {
            const auto *r = l.get<GradientMapItem>(PSD_ITEM_GRADIENT_MAP, i);
            QVERIFY(r);
            QCOMPARE(int(r->reverse), want.value("reverse").toInt());
            QCOMPARE(int(r->dither), want.value("dither").toInt());
            QCOMPARE(utf16Text(r->name), want.value("name").toString());
            QCOMPARE(r->method != 0, want.value("version").toInt() == 3);
            const QJsonArray stops = want.value("stops").toArray();
            QCOMPARE(int(r->colorStopCount), stops.size());
            for (int s = 0; s < stops.size(); ++s) {
                const QJsonArray v = stops.at(s).toArray();
                QCOMPARE(r->colorStops[size_t(s)].location, v.at(0).toInt());
                QCOMPARE(r->colorStops[size_t(s)].midpoint, v.at(1).toInt());
                QCOMPARE(QString::fromStdString(FormatRGBText(r->colorStops[size_t(s)].color)), v.at(2).toString());
                QCOMPARE(r->colorStops[size_t(s)].stopType, 2);
            }
            QCOMPARE(int(r->opacityStopCount), 2);
            QCOMPARE(int(r->opacityStops[1].opacity), 255);
            QCOMPARE(int(r->interpolation), want.value("interpolation").toInt());
            QCOMPARE(int(r->expansionLength), 32);
            QCOMPARE(int(r->randomSeed), want.value("seed").toInt());
            break;
        }
        case PSD_ITEM_PHOTO_FILTER: {
            const auto *r = l.get<PhotoFilterItem>(PSD_ITEM_PHOTO_FILTER, i);
            QVERIFY(r);
            QCOMPARE(int(r->density), want.value("density").toInt());
            QCOMPARE(int(r->preserveLuminosity), 1);
            // Lab 80, 10, -20 is XYZ 0.5871, 0.5668, 0.6584 (D50): 75, 73, 84 at 1.0 = 128.
            QCOMPARE(r->x, 75);
            QCOMPARE(r->y, 73);
            QCOMPARE(r->z, 84);
            break;
        }
        default:
            QFAIL(qPrintable(name));
        }
    }
    QCOMPARE(checked, 10);
    // Text, fill and adjustment layers' kinds.
    QCOMPARE(l.doc->layers.at(0).layerKind, 0);
    QCOMPARE(l.doc->layers.at(0).adjustmentPending, uint8_t(1));
    QCOMPARE(l.doc->layers.at(2).layerKind, 3);
    QCOMPARE(l.doc->layers.at(3).layerKind, 4);
    QCOMPARE(l.doc->layers.at(5).layerKind, 19);
    QCOMPARE(l.doc->layers.at(2).adjustmentPending, uint8_t(0));
    QCOMPARE(l.doc->layers.at(6).layerKind, 6);
    QCOMPARE(l.doc->layers.at(6).adjustmentPending, uint8_t(1));
}

void TestPsdItems::textBlocks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("answer");

    const Engine e;
    QTest::newRow("text") << textLayer(e) << 1 << "Hi";
    QTest::newRow("font after AdobeInvisFont") << textLayer(e) << 2 << "Arial";
    QTest::newRow("size 35.5 rounds to 36") << textLayer(e) << 3 << "36.000000";
    QTest::newRow("colour 1.0, 0.5, 0.0") << textLayer(e) << 4 << "R:255,G:128,B:0";
    QTest::newRow("faux bold") << textLayer(e) << 5 << "是";
    QTest::newRow("faux italic") << textLayer(e) << 6 << "否";
    QTest::newRow("underline") << textLayer(e) << 7 << "否";
    QTest::newRow("strikethrough") << textLayer(e) << 8 << "是";
    QTest::newRow("horizontal scale 1") << textLayer(e) << 9 << "1.000000";
    QTest::newRow("vertical scale .9") << textLayer(e) << 10 << "0.900000";
    QTest::newRow("orientation") << textLayer(e) << 11 << "Hrzn";
    QTest::newRow("anti-aliasing") << textLayer(e) << 12 << "AnCr";
    QTest::newRow("anti-aliasing by long name")
        << textLayer(e, u32(14) + "antiAliasSharp") << 12 << "AnSh";
    QTest::newRow("warp") << textLayer(e) << 13
                          << "【样式:warpWave】【方向:Vrtc】【弯曲:12.500000】【横向扭曲:-3.000000】【纵向扭曲:7.000000】";
    QTest::newRow("justification 0") << textLayer(e) << 14 << "左对齐";
    Engine j = e;
    j.justification = "1";
    QTest::newRow("justification 1") << textLayer(j) << 14 << "右对齐";
    j.justification = "2";
    QTest::newRow("justification 2") << textLayer(j) << 14 << "居中";
    QTest::newRow("baseline shift") << textLayer(e) << 15 << "2.000000";
    QTest::newRow("tracking") << textLayer(e) << 16 << "-20.000000";
    QTest::newRow("tsume") << textLayer(e) << 17 << "0.250000";
    QTest::newRow("leading") << textLayer(e) << 18 << "40.000000";
    Engine a = e;
    a.autoLeading = "true";
    a.leading = false;
    QTest::newRow("auto leading needs no Leading") << textLayer(a) << 18 << "自动";
    QTest::newRow("start indent") << textLayer(e) << 19 << "4.000000";
    QTest::newRow("end indent") << textLayer(e) << 20 << "5.000000";
    QTest::newRow("first line indent") << textLayer(e) << 21 << "-2.500000";
    QTest::newRow("space before") << textLayer(e) << 22 << "6.000000";
    QTest::newRow("space after") << textLayer(e) << 23 << "7.000000";
    QTest::newRow("what 24") << textLayer(e) << 24 << "";
    QTest::newRow("what 0") << textLayer(e) << 0 << "";

    Engine f = e;
    f.fonts = {"AdobeInvisFont", "SimSun"};
    QTest::newRow("only AdobeInvisFont and SimSun") << textLayer(f) << 2 << "SimSun";
    f.fonts = {"SimSun", "AdobeInvisFont", "Arial", "Georgia"};
    QTest::newRow("Arial after SimSun") << textLayer(f) << 2 << "Arial";
    f.fontList = "<< /Script 0 >> ";
    QTest::newRow("no Name in the font list") << textLayer(f) << 2 << "SimSun";
    f.fontList = "<< /Name (\xfe\xff) >> ";
    QTest::newRow("empty name") << textLayer(f) << 2 << "";
    // "()": the name would be -2 bytes long.
    f.fontList = "<< /Name () >> ";
    QTest::newRow("name of negative length") << textLayer(f) << 2 << "";
    Engine s = e;
    s.fontSize = "  -44.5e0";
    QTest::newRow("size -44.5 rounds to -44") << textLayer(s) << 3 << "-44.000000";
    s.fontSize = "x";
    QTest::newRow("size that is no number") << textLayer(s) << 3 << "0.000000";
    Engine c = e;
    c.values = "1 .2 .4 1.1";
    QTest::newRow("colour component above 1 keeps its low byte") << textLayer(c) << 4 << "R:51,G:102,B:25";
}

void TestPsdItems::textBlocks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, what);
    QFETCH(QString, answer);
    QCOMPARE(loadBytes(bytes), 0);
    QCOMPARE(typeText(what), answer);
    QVERIFY(!GetPSDLayerFilling(0, 14, 1));
    QVERIFY(!GetPSDLayerTypeTool(1, 1));
}

// A key missing from the engine data leaves that layer without text
// answers; the document and its other layers answer.
void TestPsdItems::missingEngineKeyFailsOnlyThatLayer()
{
    const QList<QByteArray> keys = {"/Justification ", "/FontSize ", "/FauxItalic ", "/Leading ", "/Tsume ",
                                    "/Values [ ", "/FontSet"};
    for (const QByteArray &k : keys) {
        Engine e;
        e.drop = k;
        Layer broken = Layer::plain(2, 2, "broken");
        broken.infos = info("TySh", textBlockBody(textDescriptor("Hi", e.bytes())));
        Layer good = Layer::plain(2, 2, "good");
        good.infos = info("TySh", textBlockBody(textDescriptor("Ok", Engine().bytes())));
        QCOMPARE(loadBytes(docWithLayers({broken, good}).bytes()), 0);
        QVERIFY2(!GetPSDLayerTypeTool(0, 1), k.constData());
        QVERIFY(!GetPSDLayerTypeTool(0, 3));
        QCOMPARE(text(GetPSDLayerInfo(0, 3)), QString("broken"));
        QCOMPARE(typeText(1, 1), QString("Ok"));
        const Loaded l = open(docWithLayers({broken}).bytes());
        QVERIFY(l.get<TypeToolItem>(PSD_ITEM_TEXT)->missingKey < 0);
    }
    // The keys are searched in order: FauxBold after FauxItalic is missing.
    Engine swapped;
    QByteArray bytes = swapped.bytes();
    bytes.replace("/FauxBold true\n/FauxItalic false\n", "/FauxItalic false\n/FauxBold true\n");
    QCOMPARE(loadBytes(layerDocument(info("TySh", textBlockBody(textDescriptor("Hi", bytes))))), 0);
    QVERIFY(!GetPSDLayerTypeTool(0, 1));
    const Loaded l = open(layerDocument(info("TySh", textBlockBody(textDescriptor("Hi", bytes)))));
    QCOMPARE(l.get<TypeToolItem>(PSD_ITEM_TEXT)->missingKey, -27);
}

void TestPsdItems::hostileTextBlocks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");

    const QByteArray engine = Engine().bytes();
    const QByteArray body = textBlockBody(textDescriptor("Hi", engine));
    QTest::newRow("header version 2") << layerDocument(info("TySh", u16(2) + body.mid(2))) << -40;
    QTest::newRow("text version 51") << layerDocument(info("TySh", body.left(50) + u16(51) + body.mid(52))) << -40;
    QTest::newRow("descriptor version 15") << layerDocument(info("TySh", body.left(52) + u32(15) + body.mid(56))) << -40;
    QTest::newRow("no bytes after the header") << layerDocument(info("TySh", body.left(56))) << -40;
    QTest::newRow("header cut") << layerDocument(info("TySh", body.left(20))) << -40;
    QTest::newRow("engine data cut") << layerDocument(info("TySh", body.left(56 + 120))) << -40;
    QTest::newRow("engine data cut to its first half")
        << layerDocument(info("TySh", body.left(body.indexOf("/StyleRun")))) << -40;
    QTest::newRow("warp descriptor cut") << layerDocument(info("TySh", body.left(body.indexOf("warpValue")))) << -40;

    QByteArray d = textDescriptor("Hi", engine);
    QByteArray hugeText = d;
    hugeText.replace(unicode("Hi"), u32(0x7FFFFFFF) + u16('H'));
    QTest::newRow("text count past the block") << layerDocument(info("TySh", textBlockBody(hugeText))) << -40;
    QByteArray negativeText = d;
    negativeText.replace(unicode("Hi"), u32(0xFFFFFFFF) + u16('H'));
    QTest::newRow("negative text count") << layerDocument(info("TySh", textBlockBody(negativeText))) << -40;
    QByteArray hugeEngine = d;
    hugeEngine.replace(u32(engine.size()) + engine.left(4), u32(0xFFFFFFF0) + engine.left(4));
    QTest::newRow("engine data length past the block") << layerDocument(info("TySh", textBlockBody(hugeEngine))) << -40;
    QByteArray hugeCount = d;
    hugeCount.replace(key("TxLr") + u32(4), key("TxLr") + u32(0x40000000));
    QTest::newRow("huge item count") << layerDocument(info("TySh", textBlockBody(hugeCount))) << -40;
    QByteArray hugeStyle = warpDescriptor();
    hugeStyle.replace(u32(8) + "warpWave", u32(0x7FFFFF00) + "warpWave");
    QTest::newRow("warp style length past the block")
        << layerDocument(info("TySh", textBlockBody(d, hugeStyle))) << -40;
    // A "TEXT" in the engine data whose count runs past the buffer.
    QByteArray stray = d;
    stray.replace(key("Txt ") + "TEXT", key("Txt ") + "TEXX");
    stray.replace("<< /EngineDict", "TEXT\xff\xff\xff\xff");
    QTest::newRow("stray TEXT with a huge count") << layerDocument(info("TySh", textBlockBody(stray))) << -40;
    // Block lengths: negative, past the layer's extra data.
    Layer l = Layer::plain(2, 2);
    l.infos = QByteArray("8BIMTySh") + u32(0xFFFFFFF8) + body;
    QTest::newRow("negative block length") << docWithLayers({l}).bytes() << -13;
    l.infos = QByteArray("8BIMTySh") + u32(body.size() + 100) + body;
    QTest::newRow("block length past the extra data") << docWithLayers({l}).bytes() << -13;
    QTest::newRow("legacy block of font version 5")
        << layerDocument(info("tySh", u16(1) + QByteArray(48, '\0') + u16(5))) << -40;
    QTest::newRow("legacy block with a huge face count")
        << layerDocument(info("tySh", u16(1) + QByteArray(48, '\0') + u16(6) + u16(0x7FFF))) << -4;
    QTest::newRow("legacy block with a negative line count")
        << layerDocument(info("tySh", u16(1) + QByteArray(48, '\0') + u16(6) + u16(0) + u16(0) + u16(0)
                                          + QByteArray(24, '\0') + u16(0xFFFF)))
        << -4;
}

void TestPsdItems::hostileTextBlocks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QCOMPARE(loadBytes(layerDocument(info("TySh", textBlockBody(textDescriptor("Before", Engine().bytes()))))), 0);
    QCOMPARE(loadBytes(bytes), result);
    QCOMPARE(typeText(1), QString("Before"));
    QVERIFY(!GetPSDLayerTypeTool(1, 1));
}

void TestPsdItems::fillAnswers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("answer");  // null: no text

    const QByteArray solid = layerDocument(solidFill(255, 128, 0));
    QTest::newRow("solid colour") << solid << 14 << 1 << "R:255,G:128,B:0";
    QTest::newRow("solid colour what 2") << solid << 14 << 2 << "";
    QTest::newRow("solid colour asked as gradient") << solid << 15 << 1 << QString();
    QTest::newRow("solid colour asked type 13") << solid << 13 << 1 << "";
    QTest::newRow("hidden solid colour") << layerDocument(solidFill(1, 2, 3), 2) << 14 << 1 << QString();
    QTest::newRow("hidden layer type 13") << layerDocument(solidFill(1, 2, 3), 2) << 13 << 1 << QString();

    const QByteArray bare = layerDocument(fill("GdFl", {}));
    QTest::newRow("gradient without keys: scale") << bare << 15 << 4 << "100";
    QTest::newRow("gradient without keys: reverse") << bare << 15 << 5 << "否";
    QTest::newRow("gradient without keys: dither") << bare << 15 << 6 << "否";
    QTest::newRow("gradient without keys: align") << bare << 15 << 7 << "是";
    QTest::newRow("gradient without keys: style") << bare << 15 << 2 << "线性";
    QTest::newRow("gradient what 8") << bare << 15 << 8 << "";
    auto gradient = [](const QList<QByteArray> &items) { return layerDocument(fill("GdFl", items)); };
    QTest::newRow("unknown gradient type")
        << gradient({item(key("Type"), "enum", key("GrdT") + key("Xxxx"))}) << 15 << 2 << "线性";
    QTest::newRow("diamond") << gradient({item(key("Type"), "enum", key("GrdT") + key("Dmnd"))}) << 15 << 2 << "菱形";
    QTest::newRow("angle 90") << gradient({item(key("Angl"), "UntF", QByteArray("#Ang") + dbl(90))}) << 15 << 3
                              << "90.000000";
    QTest::newRow("angle 44.6") << gradient({item(key("Angl"), "UntF", QByteArray("#Ang") + dbl(44.6))}) << 15 << 3
                                << "45.000000";
    QTest::newRow("angle -45") << gradient({item(key("Angl"), "UntF", QByteArray("#Ang") + dbl(-45))}) << 15 << 3
                               << "-44.000000";
    QTest::newRow("scale 80.9") << gradient({item(key("Scl "), "UntF", QByteArray("#Prc") + dbl(80.9))}) << 15 << 4
                                << "80";
    QTest::newRow("key given as text is passed over")
        << gradient({item(u32(4) + "Rvrs", "bool", u8(1)), item(key("Dthr"), "bool", u8(1))}) << 15 << 5 << "否";
    QTest::newRow("the item after a key given as text")
        << gradient({item(u32(4) + "Rvrs", "bool", u8(1)), item(key("Dthr"), "bool", u8(1))}) << 15 << 6 << "是";
    QTest::newRow("a key twice keeps the last")
        << gradient({item(key("Algn"), "bool", u8(0)), item(key("Algn"), "bool", u8(1))}) << 15 << 7 << "是";
    QTest::newRow("gradient stops")
        << gradient({item(key("Grad"), "Objc",
                          object("Grdn", {item(key("Intr"), "doub", dbl(4096)),
                                          item(key("Clrs"), "VlLs",
                                               u32(1) + "Objc"
                                                   + object("Clrt", {item(key("Clr "), "Objc", rgb(1, 2, 3)),
                                                                     item(key("Lctn"), "long", u32(2048)),
                                                                     item(key("Mdpn"), "long", u32(50))}))}))})
        << 15 << 1 << "【平滑度：100】【颜色信息1：位置:50 中点:50 颜色:R:1,G:2,B:3 颜色类型:0】";

    auto pattern = [](double scale) {
        return layerDocument(fill("PtFl", {item(key("Ptrn"), "Objc",
                                                object("Ptrn", {item(key("Nm  "), "TEXT", unicode("Dots")),
                                                                item(key("Idnt"), "TEXT", unicode("id-1"))})),
                                           item(key("Scl "), "UntF", QByteArray("#Prc") + dbl(scale))}));
    };
    QTest::newRow("pattern name") << pattern(99.9) << 16 << 1 << "Dots";
    QTest::newRow("pattern scale 99.9") << pattern(99.9) << 16 << 2 << "99";
    QTest::newRow("pattern scale -0.5") << pattern(-0.5) << 16 << 2 << "0";
    QTest::newRow("pattern what 3") << pattern(50) << 16 << 3 << "";

    const QByteArray pixels = layerDocument(QByteArray());
    QTest::newRow("pixel layer type 14") << pixels << 14 << 1 << QString();
    QTest::newRow("pixel layer type 16") << pixels << 16 << 1 << QString();
    QTest::newRow("pixel layer type 13") << pixels << 13 << 1 << "";
}

void TestPsdItems::fillAnswers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(int, what);
    QFETCH(QString, answer);
    QCOMPARE(loadBytes(bytes), 0);
    const char *got = GetPSDLayerFilling(0, type, what);
    QCOMPARE(got == nullptr, answer.isNull());
    QCOMPARE(text(got), answer);
}

void TestPsdItems::fillBlockResults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::newRow("solid colour of version 15")
        << layerDocument(info("SoCo", u32(15) + object("null", {item(key("Clr "), "Objc", rgb(1, 2, 3))}))) << -525;
    QTest::newRow("solid colour of two items")
        << layerDocument(fill("SoCo", {item(key("Clr "), "Objc", rgb(1, 2, 3)), item(key("Clr "), "Objc", rgb(1, 2, 3))}))
        << -525;
    QTest::newRow("gradient of version 0") << layerDocument(info("GdFl", u32(0) + object("null", {}))) << -526;
    QTest::newRow("pattern of version 17") << layerDocument(info("PtFl", u32(17) + object("null", {}))) << -530;
    QTest::newRow("colour cut") << layerDocument(info("SoCo", u32(16) + object("null", {item(key("Clr "), "Objc",
                                                                                          rgb(1, 2, 3))}).left(60)))
                                << -13;
    QByteArray huge = object("null", {});
    huge.replace(key("null") + u32(0), key("null") + u32(0x10000000));
    QTest::newRow("gradient item count past the block") << layerDocument(info("GdFl", u32(16) + huge)) << -13;
    QTest::newRow("pattern item count past the block") << layerDocument(info("PtFl", u32(16) + huge)) << -13;
}

void TestPsdItems::fillBlockResults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QCOMPARE(loadBytes(layerDocument(solidFill(9, 8, 7))), 0);
    QCOMPARE(loadBytes(bytes), result);
    QCOMPARE(text(GetPSDLayerFilling(0, 14, 1)), QString("R:9,G:8,B:7"));
}

void TestPsdItems::adjustmentBlockResults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");

    auto doc = [](const char *k, const QByteArray &body) { return layerDocument(info(k, body)); };
    QTest::newRow("levels of 292 bytes") << doc("levl", levelsBody()) << 0;
    QTest::newRow("levels of 294 bytes") << doc("levl", levelsBody() + u16(0)) << -506;
    QTest::newRow("levels of 296 bytes") << doc("levl", levelsBody() + u32(0)) << -506;
    QTest::newRow("levels version 1") << doc("levl", u16(1) + levelsBody().mid(2)) << -503;
    QTest::newRow("levels record 0 of zeros") << doc("levl", levelsBody(29, QByteArray(10, '\0'))) << -506;
    QByteArray lastZero = levelsBody(28) + QByteArray(10, '\0');
    QTest::newRow("levels record 28 of zeros") << doc("levl", lastZero) << 0;
    const QByteArray ext = QByteArray("Lvls") + u16(3) + u16(31) + levelsRecord(0, 255, 0, 255, 100)
        + levelsRecord(0, 255, 0, 255, 100);
    QTest::newRow("levels extension") << doc("levl", levelsBody() + ext) << 0;
    QTest::newRow("levels extension signature") << doc("levl", levelsBody() + "Lvlx" + ext.mid(4)) << -505;
    QTest::newRow("levels extension version 2") << doc("levl", levelsBody() + "Lvls" + u16(2) + ext.mid(6)) << -507;
    QTest::newRow("levels extension total 28")
        << doc("levl", levelsBody() + "Lvls" + u16(3) + u16(28) + ext.mid(8)) << -506;
    QTest::newRow("levels extension and padding of 2") << doc("levl", levelsBody() + ext + u16(0)) << 0;
    QTest::newRow("levels extension and 4 more bytes") << doc("levl", levelsBody() + ext + u32(0)) << -506;
    QTest::newRow("levels extension total past the block")
        << doc("levl", levelsBody() + "Lvls" + u16(3) + u16(0x7FFF) + ext.mid(8)) << -506;

    auto curve = [](const QList<int> &points) {
        QByteArray b = u16(points.size() / 2);
        for (int p : points)
            b += u16(p);
        return b;
    };
    const QByteArray curves = u8(0) + u16(1) + u32(0x9) + curve({0, 0, 255, 255}) + curve({10, 0, 200, 255});
    QTest::newRow("curves") << doc("curv", curves) << 0;
    QTest::newRow("curves version 2") << doc("curv", u8(0) + u16(2) + curves.mid(3)) << -508;
    QTest::newRow("curves of one point") << doc("curv", u8(0) + u16(1) + u32(1) + curve({0, 0})) << -13;
    QTest::newRow("curves of 20 points") << doc("curv", u8(0) + u16(1) + u32(1) + curve([] { QList<int> p; for (int i = 0; i < 40; ++i) p << 1; return p; }())) << -13;
    QTest::newRow("curves point 256") << doc("curv", u8(0) + u16(1) + u32(1) + curve({0, 256, 255, 255})) << -13;
    QTest::newRow("curves drawn as maps") << doc("curv", u8(1) + u16(1) + u32(1) + QByteArray(256, '\x7f')) << 0;
    QTest::newRow("curves drawn as maps, version 2") << doc("curv", u8(1) + u16(2) + u32(1) + QByteArray(256, '\x7f'))
                                                      << -508;
    QTest::newRow("curves extension signature") << doc("curv", curves + "Crvx" + u16(4) + u32(2)) << -509;
    QTest::newRow("curves extension version 3") << doc("curv", curves + "Crv " + u16(3) + u32(2)) << -510;

    QByteArray balance;
    for (int v : {0, 10, -20, 30, -40, 50, -60, 70, -80})
        balance += u16(v);
    QTest::newRow("colour balance") << doc("blnc", balance + u16(1)) << 0;
    QTest::newRow("colour balance 101") << doc("blnc", balance.left(16) + u16(101) + u16(1)) << -13;
    QTest::newRow("colour balance -101") << doc("blnc", u16(-101) + balance.mid(2) + u16(1)) << -13;

    QTest::newRow("hue/saturation version 1") << doc("hue2", u16(1) + QByteArray(68, '\0')) << -511;
    QByteArray plates = u16(1) + u16(0);
    for (int i = 0; i < 40; ++i)
        plates += u16(0);
    QTest::newRow("selective colour") << doc("selc", plates) << 0;
    QTest::newRow("selective colour version 2") << doc("selc", u16(2) + plates.mid(2)) << -512;
    QByteArray black = plates;
    black.replace(4 + 6, 2, u16(101));
    QTest::newRow("selective colour black 101 in the first plate") << doc("selc", black) << -512;
    black = plates;
    black.replace(4 + 9 * 8 + 6, 2, u16(101));
    QTest::newRow("selective colour black 101 in the last plate") << doc("selc", black) << -512;
    QTest::newRow("threshold 0") << doc("thrs", u16(0) + u16(0)) << -13;
    QTest::newRow("threshold 1") << doc("thrs", u16(1) + u16(0)) << 0;
    QTest::newRow("threshold 255") << doc("thrs", u16(255) + u16(0)) << 0;
    QTest::newRow("threshold 256") << doc("thrs", u16(256) + u16(0)) << -13;
    QTest::newRow("posterize 1") << doc("post", u16(1) + u16(0)) << -13;
    QTest::newRow("posterize 2") << doc("post", u16(2) + u16(0)) << 0;
    QTest::newRow("posterize 256") << doc("post", u16(256) + u16(0)) << -13;
    QTest::newRow("channel mixer version 2") << doc("mixr", u16(2) + QByteArray(42, '\0')) << -513;
    QTest::newRow("photo filter version 3") << doc("phfl", u16(3) + QByteArray(18, '\0')) << 0;
    QTest::newRow("photo filter version 4") << doc("phfl", u16(4) + QByteArray(18, '\0')) << -514;
    const QByteArray map = u16(1) + u8(0) + u8(0) + u32(0) + u16(0) + u16(0) + u16(0) + u16(0);
    QTest::newRow("gradient map") << doc("grdm", map) << 0;
    QTest::newRow("gradient map version 2") << doc("grdm", u16(2) + map.mid(2)) << -515;
    QTest::newRow("gradient map of -1 colour stops") << doc("grdm", map.left(8) + u16(-1) + map.mid(10)) << -4;
    QTest::newRow("gradient map name past the block") << doc("grdm", map.left(4) + u32(0x40000000) + map.mid(8)) << -4;
    QTest::newRow("invert") << doc("nvrt", QByteArray()) << 0;
}

void TestPsdItems::adjustmentBlockResults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QCOMPARE(loadBytes(layerDocument(info("brit", u16(7) + u16(8) + u16(9) + u16(0)))), 0);
    QCOMPARE(loadBytes(bytes), result);
    QCOMPARE(text(GetPSDLayerAdjustment(0, 20, 1)), result < 0 ? QString("7") : text(GetPSDLayerAdjustment(0, 20, 1)));
    if (result < 0)
        QCOMPARE(text(GetPSDLayerAdjustment(0, 20, 2)), QString("8"));
}

void TestPsdItems::adjustmentAnswers()
{
    // Levels: what 3 is the gamma of record 0, what 6 the input floor of record 1.
    QCOMPARE(loadBytes(layerDocument(info("levl", levelsBody(29, levelsRecord(5, 250, 6, 249, 100))))), 0);
    QCOMPARE(text(GetPSDLayerAdjustment(0, 17, 1)), QString("5"));
    QCOMPARE(text(GetPSDLayerAdjustment(0, 17, 3)), QString("1.000000"));
    QCOMPARE(text(GetPSDLayerAdjustment(0, 17, 4)), QString("6"));
    QCOMPARE(text(GetPSDLayerAdjustment(0, 17, 6)), QString("1"));
    QCOMPARE(text(GetPSDLayerAdjustment(0, 17, 145)), QString("255"));
    QCOMPARE(text(GetPSDLayerAdjustment(0, 17, 146)), QString(""));
    QCOMPARE(text(GetPSDLayerAdjustment(0, 17, 0)), QString(""));
    QVERIFY(!GetPSDLayerAdjustment(0, 18, 1));  // no curves on a levels layer
    QVERIFY(!GetPSDLayerAdjustment(0, 19, 1));
    QCOMPARE(text(GetPSDLayerAdjustment(0, 21, 1)), QString(""));

    // Curves: bits 0 and 3 give channels 0 and 3; the getter answers "".
    const QByteArray points = u16(2) + u16(0) + u16(0) + u16(255) + u16(255);
    QByteArray curves = u8(0) + u16(1) + u32(0x9) + points + points;
    Loaded l = open(layerDocument(info("curv", curves)));
    QCOMPARE(l.result, 0);
    const auto *c = l.get<CurvesItem>(PSD_ITEM_CURVES);
    QCOMPARE(int(c->curveCount), 2);
    QCOMPARE(int(c->curves[0].channel), 0);
    QCOMPARE(int(c->curves[1].channel), 3);
    QCOMPARE(int(l.doc->layers[0].adjustmentPending), 1);
    // An extension of another curve count keeps the curves and the flag at 0.
    l = open(layerDocument(info("curv", curves + "Crv " + u16(4) + u32(3))));
    QCOMPARE(l.result, 0);
    QCOMPARE(int(l.get<CurvesItem>(PSD_ITEM_CURVES)->curveCount), 2);
    QCOMPARE(int(l.doc->layers[0].adjustmentPending), 0);
    // A matching extension replaces the channel indexes.
    QByteArray match = curves + "Crv " + u16(4) + u32(2) + u16(1) + points + u16(2) + points;
    l = open(layerDocument(info("curv", match)));
    QCOMPARE(int(l.get<CurvesItem>(PSD_ITEM_CURVES)->curves[1].channel), 2);
    QCOMPARE(int(l.doc->layers[0].adjustmentPending), 1);
    QCOMPARE(loadBytes(layerDocument(info("curv", curves))), 0);
    QCOMPARE(text(GetPSDLayerAdjustment(0, 18, 1)), QString(""));
    QVERIFY(!GetPSDLayerAdjustment(0, 17, 1));

    QByteArray balance;
    for (int v : {1, 2, 3, 4, 5, 6, 7, 8, 9})
        balance += u16(v);
    QCOMPARE(loadBytes(layerDocument(info("blnc", balance + u16(0)))), 0);
    QCOMPARE(text(GetPSDLayerAdjustment(0, 19, 2)), QString("4"));  // midtones cyan-red
    QCOMPARE(text(GetPSDLayerAdjustment(0, 19, 11)), QString("不保持"));
    QCOMPARE(text(GetPSDLayerAdjustment(0, 19, 13)), QString(""));

    QCOMPARE(loadBytes(layerDocument(info("brit", u16(-20) + u16(5) + u16(127) + u16(0)))), 0);
    QCOMPARE(text(GetPSDLayerAdjustment(0, 20, 1)), QString("-20"));
    QCOMPARE(text(GetPSDLayerAdjustment(0, 20, 3)), QString(""));

    // Invert: one item of kind 8 and no record.
    l = open(layerDocument(info("nvrt", QByteArray())));
    QCOMPARE(l.doc->layers[0].itemCount, 1);
    QCOMPARE(l.doc->layers[0].itemKinds[0], int(PSD_ITEM_INVERT));
    QVERIFY(!l.doc->layers[0].itemData[0]);
    // A gradient map whose expansion is shorter than 32 reads interpolation and length only.
    l = open(layerDocument(info("grdm", u16(1) + u8(1) + u8(0) + u32(0) + u16(0) + u16(0) + u16(1) + u16(777)
                                            + u16(16) + u16(0))));
    QCOMPARE(l.result, 0);
    const auto *g = l.get<GradientMapItem>(PSD_ITEM_GRADIENT_MAP);
    QCOMPARE(int(g->interpolation), 777);
    QCOMPARE(int(g->expansionLength), 16);
    QCOMPARE(int(g->mode), 0);
    // Photo filter version 3: XYZ shifted right by 8 with the sign kept.
    l = open(layerDocument(info("phfl", u16(3) + u32(32768) + u32(-512) + u32(25600) + u32(40) + u8(1) + u8(0))));
    const auto *p = l.get<PhotoFilterItem>(PSD_ITEM_PHOTO_FILTER);
    QCOMPARE(p->x, 128);
    QCOMPARE(p->y, -2);
    QCOMPARE(p->z, 100);
    QCOMPARE(int(p->density), 40);
}

// The newer forms current writers use: levels with the extension padded to
// 632 bytes, the photo filter in version 2, the gradient map in version 3.
void TestPsdItems::currentAdjustmentForms()
{
    const QByteArray bytes = fixture("agpsd-items.psd");
    const int levels = bytes.indexOf("8BIMlevl");
    QVERIFY(levels > 0);
    QCOMPARE(qFromBigEndian<quint32>(bytes.constData() + levels + 8), quint32(632));
    QCOMPARE(bytes.mid(levels + 12 + 292, 4), QByteArray("Lvls"));
    const Loaded l = open(bytes);
    QCOMPARE(l.result, 0);
    const auto *item = l.get<LevelsItem>(PSD_ITEM_LEVELS, 6);
    QVERIFY(item);
    QCOMPARE(int(item->extensionCount), 33);
    QCOMPARE(int(item->records[3].inputCeiling), 253);
    const int phfl = bytes.indexOf("8BIMphfl");
    QCOMPARE(qFromBigEndian<quint16>(bytes.constData() + phfl + 12), quint16(2));
    const int grdm = bytes.lastIndexOf("8BIMgrdm");
    QCOMPARE(qFromBigEndian<quint16>(bytes.constData() + grdm + 12), quint16(3));
    const auto *map = l.get<GradientMapItem>(PSD_ITEM_GRADIENT_MAP, 17);
    QVERIFY(map);
    QCOMPARE(map->method, PSDKey("Perc"));
}

void TestPsdItems::numbersAsAtofReadsThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");  // bytes of the buffer the parse may see
    QTest::addColumn<double>("value");
    QTest::newRow("leading white space and plus") << QByteArray(" \t\n+3.5e1x") << -1 << 35.0;
    QTest::newRow("no digit before the point") << QByteArray("-.5 ") << -1 << -0.5;
    QTest::newRow("two signs") << QByteArray("+-1") << -1 << 0.0;
    QTest::newRow("no number") << QByteArray("true") << -1 << 0.0;
    QTest::newRow("cut by the buffer's end") << QByteArray("123") << 2 << 12.0;
    QTest::newRow("nothing left") << QByteArray("  ") << -1 << 0.0;
    QTest::newRow("overflow") << QByteArray("1e999 /-") << -1 << HUGE_VAL;
    QTest::newRow("underflow") << QByteArray("1e-999") << -1 << 0.0;
}

void TestPsdItems::numbersAsAtofReadsThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(double, value);
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.constData());
    QCOMPARE(ParsePSDNumber(b, length < 0 ? bytes.size() : length, 0), value);
}

void TestPsdItems::numbersInACommaLocale()
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char *comma = nullptr;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    }
    // Hosts without a comma locale installed: one is compiled from the
    // system's locale sources into a folder of the test's own.
    QTemporaryDir locales;
    const QByteArray oldPath = qgetenv("LOCPATH");
    if (!comma && locales.isValid() && QFile::exists("/usr/share/i18n/locales/de_DE")) {
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", locales.filePath("de_DE.UTF-8")});
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            comma = "de_DE.UTF-8";
    }
    const QByteArray doc = textLayer(Engine());
    const int r = loadBytes(doc);
    const QString size = typeText(3), scale = typeText(10);
    const std::string formatted = FormatPSDFixed(-2.5);
    const uint8_t number[] = " 0.9";
    const double parsed = ParsePSDNumber(number, 4, 0);
    if (comma) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        std::setlocale(LC_NUMERIC, before.c_str());
        QCOMPARE(QByteArray(probe), QByteArray("0,5"));  // the locale is in force
    }
    std::setlocale(LC_NUMERIC, before.c_str());
    if (oldPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldPath);
    QCOMPARE(r, 0);
    QCOMPARE(size, QString("36.000000"));
    QCOMPARE(scale, QString("0.900000"));
    QCOMPARE(QString::fromStdString(formatted), QString("-2.500000"));
    QCOMPARE(parsed, 0.9);
    if (!comma)
        QSKIP("no comma locale installed: only the C locale was checked");
}

void TestPsdItems::legacyTextBlock()
{
    QByteArray face = u16(1) + u32(2) + u8(255) + QByteArray(255, 'F') + u8(3) + "Fam" + u8(0) + u16(9) + u32(2)
        + u32(11) + u32(12);
    QByteArray style = u16(1) + u16(1) + u32(24) + u32(0) + u32(0) + u32(30) + u32(0) + u8(1) + u8(0) + u8(7);
    QByteArray body = u16(1) + QByteArray(48, '\0') + u16(6) + u16(1) + face + u16(1) + style + u16(0) + u32(1)
        + u32(5) + u32(0) + u32(0) + u32(0) + u32(5) + u16(1) + u32(5) + u16(0) + u16(1) + u16(0) + u16(1) + u16(0)
        + u16(0xFFFF) + u16(0) + u16(0) + u16(0) + u8(1);
    Loaded l = open(layerDocument(info("tySh", body)));
    QCOMPARE(l.result, 0);
    const auto *t = l.get<LegacyTypeToolItem>(PSD_ITEM_OLD_TEXT);
    QVERIFY(t);
    QCOMPARE(int(t->faceCount), 1);
    QCOMPARE(QByteArray(t->faces[0].fontName), QByteArray(255, 'F'));
    QCOMPARE(QByteArray(t->faces[0].familyName), QByteArray("Fam"));
    QCOMPARE(int(t->faces[0].designVector.size()), 2);
    QCOMPARE(t->faces[0].designVector[1], 12u);
    QCOMPARE(int(t->styles[0].size), 24);
    QCOMPARE(int(t->styles[0].rotate), 1);
    QCOMPARE(int(t->lines[0].characterCount), 5);
    QCOMPARE(t->color & 0xFFFFFF, 0xFF0000u);
    QCOMPARE(int(t->antiAliasing), 1);
    QCOMPARE(int(l.doc->layers[0].adjustmentPending), 1);
    QCOMPARE(l.doc->layers[0].layerKind, 0);
    // No export reads the older block.
    QCOMPARE(loadBytes(layerDocument(info("tySh", body))), 0);
    QVERIFY(!GetPSDLayerTypeTool(0, 1));
    QCOMPARE(loadBytes(layerDocument(info("tySh", body.left(50) + u16(5) + body.mid(52)))), -40);
}

ZV_TEST(TestPsdItems)

#include "tst_psditems.moc"
