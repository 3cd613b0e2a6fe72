// The compositing facility: composites of ag-psd documents compared with the
// composite ag-psd stored in them, the renderer's rules on hand-made
// documents, and the raster primitives of the effects.
#include "psdbuilder.h"
#include "psdcomposite.h"
#include "psddocument.h"
#include "psdeffects.h"
#include "psditems.h"
#include "psdtasks.h"
#include "zvtest.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The composite image stored in a PSD (raw planes), as packed ARGB.
struct StoredImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

bool readStoredComposite(const QByteArray &b, StoredImage *out)
{
    auto u16 = [&b](qint64 at) { return int(qFromBigEndian<quint16>(b.constData() + at)); };
    auto u32 = [&b](qint64 at) { return qint64(qFromBigEndian<quint32>(b.constData() + at)); };
    if (b.size() < 26)
        return false;
    const int channels = u16(12);
    out->height = int(u32(14));
    out->width = int(u32(18));
    qint64 at = 26;
    for (int section = 0; section < 3; ++section) {
        if (at + 4 > b.size())
            return false;
        at += 4 + u32(at);
    }
    if (at + 2 > b.size())
        return false;
    const int compression = u16(at);
    at += 2;
    const qint64 plane = qint64(out->width) * out->height;
    const int used = std::min(channels, 4);
    QByteArray planes(int(plane * used), '\0');
    if (compression == 0) {
        if (at + plane * used > b.size())
            return false;
        planes = b.mid(int(at), int(plane * used));
    } else if (compression == 1) {
        // Row counts of every channel first, then the rows.
        const qint64 rows = qint64(out->height) * channels;
        if (DecodePSDRunLength(reinterpret_cast<const uint8_t *>(b.constData() + at), b.size() - at, rows,
                               reinterpret_cast<uint8_t *>(planes.data()), planes.size())
            < planes.size())
            return false;
    } else {
        return false;
    }
    out->pixels.assign(size_t(plane), 0);
    for (qint64 i = 0; i < plane; ++i) {
        auto byte = [&](int c) { return uint32_t(uint8_t(planes[int(c * plane + i)])); };
        out->pixels[size_t(i)] = (channels >= 4 ? byte(3) : 255u) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2);
    }
    return true;
}

// Colour as stored: matted with white by the pixel's alpha.
int matted(uint32_t p, int shift)
{
    const double a = (p >> 24) / 255.0;
    return int(((p >> shift) & 0xFF) * a + 255 * (1 - a) + 0.5);
}

// Largest channel difference of two pixels; colour counts only where the
// pixel is not fully transparent in both.
int pixelDifference(uint32_t ours, uint32_t stored)
{
    int d = std::abs(int(ours >> 24) - int(stored >> 24));
    if ((ours >> 24) == 0 && (stored >> 24) == 0)
        return d;
    for (int shift : {16, 8, 0})
        d = std::max(d, std::abs(matted(ours, shift) - int((stored >> shift) & 0xFF)));
    return d;
}

// A document built in memory: layers of one colour each.
struct HandDocument {
    PSDDocument doc;
    std::deque<std::vector<uint32_t>> blocks;

    HandDocument(int width, int height)
    {
        doc.width = width;
        doc.height = height;
        doc.colorMode = 3;
        doc.memoryBudget = kPixelBudgetBase;  // what any loaded document may use
    }

    PSDLayerRecord &add(int left, int top, int width, int height, uint32_t color, int mode = 0)
    {
        doc.layers.emplace_back();
        doc.layerCount = int16_t(doc.layers.size());
        for (size_t i = 0; i + 1 < doc.layers.size(); ++i)
            doc.layers[i].next = &doc.layers[i + 1];
        PSDLayerRecord &l = doc.layers.back();
        l.left = left;
        l.top = top;
        l.width = width;
        l.height = height;
        l.right = left + width;
        l.bottom = top + height;
        l.blendMode = mode;
        blocks.emplace_back(size_t(width) * height, color);
        l.pixels = PSDSpan<uint32_t>(blocks.back().data(), blocks.back().size());
        return l;
    }

    uint32_t at(int x, int y) const { return doc.compositePixels[size_t(y) * doc.width + x]; }
};

// Gives the layer an effects item (owned by the layer) with one effect
// counted and effects shown; the caller fills in the effect.
PSDLayerEffects *attachEffects(PSDLayerRecord &l)
{
    auto *fx = new PSDLayerEffects;
    fx->effectCount = 1;
    fx->effectsVisible = 1;
    l.itemKinds[0] = PSD_ITEM_EFFECTS;
    l.itemData[0].reset(fx);
    l.itemCount = 1;
    return fx;
}

// A hard drop shadow (size 0) three pixels down, black, fully opaque.
PSDLayerEffects *attachHardShadow(PSDLayerRecord &l)
{
    PSDLayerEffects *fx = attachEffects(l);
    InitDropShadow(&fx->dropShadow);
    PSDDropShadow &d = fx->dropShadow;
    d.enabled = 1;
    d.blendMode = 0;
    d.opacity = 255;
    d.color = 0xFF000000;
    d.angle = 90;
    d.useGlobalLight = 0;
    d.distance = 3;
    d.size = 0;
    d.spread = 0;
    d.noise = 0;
    InitContourTable(d.contour);
    d.antiAlias = 1;
    fx->effectPresent[PSD_FX_DROP_SHADOW] = 1;
    fx->effectDirty[PSD_FX_DROP_SHADOW] = 1;
    return fx;
}

// An inverting adjustment layer on top, without pixels of its own.
PSDLayerRecord &addInvertLayer(HandDocument &h)
{
    PSDLayerRecord &l = h.add(0, 0, 1, 1, 0);
    l.layerKind = 13;
    l.pixels = PSDSpan<uint32_t>();
    l.width = l.height = l.right = l.bottom = 0;
    return l;
}

QByteArray fixture(const QString &name)
{
    QFile f(ZvTest::dataPath("psdscan/" + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "one layer": the builder's default document with one 4 x 3 layer; any
// other name a fixture.
QByteArray sourceFile(const QString &source)
{
    return source == "one layer" ? PsdBuild::docWithLayers({PsdBuild::Layer::plain(4, 3)}).bytes() : fixture(source);
}

// The header-edited files: the same bytes declaring another canvas (only the
// header's row and column counts change).
QByteArray withCanvas(const QString &source, quint32 width, quint32 height)
{
    QByteArray b = sourceFile(source);
    if (b.size() < 26)
        return {};
    qToBigEndian<quint32>(height, b.data() + 14);
    qToBigEndian<quint32>(width, b.data() + 18);
    return b;
}

uint64_t imageHash(const uint32_t *pixels, int64_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (int64_t i = 0; i < n; ++i) {
        h ^= pixels[i];
        h *= 1099511628211ull;
    }
    return h;
}

// A /proc/self/status field in KiB, read without allocating.
int64_t statusKiB(const char *field)
{
    char buffer[8192];
    const int fd = ::open("/proc/self/status", O_RDONLY);
    if (fd < 0)
        return -1;
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    buffer[n] = '\0';
    const char *at = std::strstr(buffer, field);
    return at ? std::atoll(at + std::strlen(field)) : -1;
}

struct ChildAnswer {
    int result = 1;      // the composite's answer
    uint64_t image = 0;  // hash of the composite raster when it answered 0
    int64_t peakKiB = 0; // the child's peak resident memory
};

// Composites the whole of `doc` in a child process, as a program would on a
// machine with `extra` bytes of address space left (no limit when negative).
// The child runs the pass on its own thread (fork gives it no workers).
bool compositeInChild(PSDDocument *doc, int64_t extra, ChildAnswer *answer)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        SetPSDThreadCount(1);
        if (extra >= 0) {
            ::malloc_trim(0);  // no free heap left over from the parent's work
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = rlim_t(statusKiB("VmSize:") * 1024 + extra);
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(2);
        }
        ChildAnswer a;
        a.result = CompositeDocumentRect(doc, 0, 0, doc->width, doc->height);
        if (a.result == 0)
            a.image = imageHash(doc->compositePixels.data(), int64_t(doc->compositePixels.size()));
        a.peakKiB = statusKiB("VmHWM:");
        const bool sent = ::write(fds[1], &a, sizeof a) == ssize_t(sizeof a);
        ::_exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    ssize_t got = 0;
    while (got < ssize_t(sizeof *answer)) {
        const ssize_t n = ::read(fds[0], reinterpret_cast<char *>(answer) + got, sizeof *answer - size_t(got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return got == ssize_t(sizeof *answer) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

class TestPsdComposite : public QObject {
    Q_OBJECT

private slots:
    void writerComposite_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("tolerance");
        // Integer arithmetic (shifts by 8, weight 254 of an opaque pixel in
        // the modes routine) stays within a few levels of the exact
        // formulas; soft light follows its own curve; hue, saturation,
        // colour and luminosity work in HSL, the writer's reference in the
        // luminosity model, so only their alpha and rough colour agree.
        const char *modes[] = {"normal", "darken", "multiply", "color burn", "linear burn", "lighten", "screen",
                               "color dodge", "linear dodge", "overlay", "soft light", "hard light", "vivid light",
                               "linear light", "pin light", "hard mix", "difference", "exclusion", "hue",
                               "saturation", "color", "luminosity"};
        for (int i = 0; i < 22; ++i) {
            const QString mode = modes[i];
            int tolerance = 4;
            if (mode == "soft light")
                tolerance = 28;
            else if (i >= 18)
                tolerance = 130;
            QTest::newRow(qPrintable(mode)) << "agpsd-composite-modes.psd" << i * 4 << i * 4 + 4 << tolerance;
        }
        QTest::newRow("opacity, fill opacity, masks, hidden, effects")
            << "agpsd-composite-layers.psd" << 0 << 32 << 4;
        QTest::newRow("invert and levels adjustment layers") << "agpsd-composite-adjustments.psd" << 0 << 24 << 4;
    }

    void writerComposite()
    {
        QFETCH(QString, file);
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(int, tolerance);
        QFile f(ZvTest::dataPath("psdscan/" + file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        StoredImage stored;
        QVERIFY(readStoredComposite(bytes, &stored));
        PSDDocumentPtr doc;
        QCOMPARE(OpenPSDFromMemory(&doc, bytes.constData(), bytes.size()), 0);
        QCOMPARE(doc->width, stored.width);
        QCOMPARE(CompositeDocumentRect(doc.get(), 0, 0, doc->width, doc->height), 0);
        int largest = 0, lx = 0, ly = 0;
        for (int y = 0; y < doc->height; ++y) {
            for (int x = left; x < right; ++x) {
                const size_t i = size_t(y) * doc->width + x;
                const int d = pixelDifference(doc->compositePixels[i], stored.pixels[i]);
                if (d > largest) {
                    largest = d;
                    lx = x;
                    ly = y;
                }
            }
        }
        qInfo("%s columns %d..%d: largest difference %d at (%d, %d), tolerance %d", qPrintable(file), left,
              right - 1, largest, lx, ly, tolerance);
        QVERIFY2(largest <= tolerance, qPrintable(QString("ours %1, stored %2")
                                                      .arg(doc->compositePixels[size_t(ly) * doc->width + lx], 8, 16)
                                                      .arg(stored.pixels[size_t(ly) * doc->width + lx], 8, 16)));
    }

    void rectangleAndBuffers()
    {
        HandDocument h(8, 6);
        h.add(0, 0, 8, 6, 0xFF102030);
        QCOMPARE(CompositeDocumentRect(nullptr, 0, 0, 1, 1), -1);
        QCOMPARE(CompositeDocumentRect(&h.doc, 8, 0, 4, 4), -100);
        QCOMPARE(CompositeDocumentRect(&h.doc, -5, -5, 5, 5), -100);
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 0, 0), -100);  // a 0-size rectangle
        QVERIFY(h.doc.compositePixels.empty());
        // The first call over a part leaves the rest cleared; a rectangle
        // partly outside is clipped.
        QCOMPARE(CompositeDocumentRect(&h.doc, -2, -2, 4, 5), 0);
        QVERIFY(h.doc.dissolveNoise.empty());  // made only when a dissolve or noise needs it
        QCOMPARE(h.at(0, 0), 0xFF102030u);
        QCOMPARE(h.at(1, 2), 0xFF102030u);
        QCOMPARE(h.at(2, 0), kClearPixel);
        QCOMPARE(h.at(0, 3), kClearPixel);
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 8, 6), 0);
        QCOMPARE(h.at(7, 5), 0xFF102030u);
    }

    // Records from the bottom: "L" a layer drawn in a column of its own,
    // "l" the same hidden, "t" the same of opacity 0; "[" a group's divider,
    // "G" / "g" / "z" a visible / hidden / opacity 0 group record. `drawn`
    // holds per layer column 1 when its layer shows.
    void hiddenGroupsHideTheirLayersOnly_data()
    {
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("under a hidden layer") << "Ll" << "10";
        QTest::newRow("under a layer of opacity 0") << "Lt" << "10";
        QTest::newRow("inside a hidden group") << "[LLg" << "00";
        QTest::newRow("inside a group of opacity 0") << "[Lz" << "0";
        QTest::newRow("inside a visible group") << "[LlG" << "10";
        QTest::newRow("below a hidden group") << "L[Lg" << "10";
        QTest::newRow("above a hidden group") << "[LgL" << "01";
        QTest::newRow("visible group inside a hidden one") << "[[LG[LGg" << "00";
        QTest::newRow("hidden group inside a visible one") << "[L[LgLG" << "101";
        QTest::newRow("after a closed hidden group") << "[[LgLG" << "01";
        QTest::newRow("divider without a group") << "L[L" << "11";
        QTest::newRow("group without a divider") << "LgL" << "01";
    }

    void hiddenGroupsHideTheirLayersOnly()
    {
        QFETCH(QString, records);
        QFETCH(QString, drawn);
        HandDocument h(drawn.size(), 1);
        int column = 0;
        for (const QChar c : records) {
            const bool pixels = c == 'L' || c == 'l' || c == 't';
            PSDLayerRecord &r = pixels ? h.add(column, 0, 1, 1, 0xFF000000u | uint32_t(column + 1))
                                       : h.add(0, 0, 1, 1, 0);
            column += pixels ? 1 : 0;
            r.visible = c != 'l' && c != 'g';
            r.opacity = c == 't' || c == 'z' ? 0 : 255;
            r.sectionType = c == '[' ? 3 : pixels ? 0 : 1;
        }
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, drawn.size(), 1), 0);
        for (int x = 0; x < drawn.size(); ++x)
            QCOMPARE(h.at(x, 0), drawn[x] == '1' ? 0xFF000000u | uint32_t(x + 1) : kClearPixel);
    }

    void layerRules()
    {
        // An ordinary layer above does not weaken this one; a group record does.
        HandDocument g(2, 1);
        g.add(0, 0, 2, 1, 0xFFFFFFFF);
        g.add(0, 0, 2, 1, 0xFF000000);
        g.add(0, 0, 1, 1, 0x00000000).opacity = 128;
        QCOMPARE(CompositeDocumentRect(&g.doc, 0, 0, 2, 1), 0);
        QCOMPARE(g.at(0, 0), 0xFF000000u);
        g.doc.layers[2].sectionType = 1;
        QCOMPARE(CompositeDocumentRect(&g.doc, 0, 0, 2, 1), 0);
        QCOMPARE(g.at(0, 0) & 0xFF, uint32_t((255 * 256 - 255 * ((255 * 128) >> 8)) >> 8));

        // Fill opacity 0: no pixels, and the effects, which keep the layer's
        // fill opacity, add nothing either.
        HandDocument f(6, 6);
        PSDLayerRecord &l = f.add(1, 1, 4, 4, 0xFF00FF00);
        l.fillOpacity = 0;
        PSDLayerEffects *fx = attachEffects(l);
        InitColorOverlay(&fx->colorOverlay);
        fx->colorOverlay.enabled = 1;
        fx->colorOverlay.opacity = 255;
        fx->colorOverlay.color = 0xFFFF0000;
        fx->effectPresent[PSD_FX_COLOR_OVERLAY] = 1;
        fx->effectDirty[PSD_FX_COLOR_OVERLAY] = 1;
        QCOMPARE(CompositeDocumentRect(&f.doc, 0, 0, 6, 6), 0);
        QCOMPARE(f.at(2, 2), kClearPixel);
        QCOMPARE(fx->effectDirty[PSD_FX_COLOR_OVERLAY], uint8_t(0));  // rendered all the same
        l.fillOpacity = 255;
        QCOMPARE(CompositeDocumentRect(&f.doc, 0, 0, 6, 6), 0);
        QCOMPARE(f.at(2, 2), 0xFFFF0000u);
        fx->effectsVisible = 0;
        QCOMPARE(CompositeDocumentRect(&f.doc, 0, 0, 6, 6), 0);
        QCOMPARE(f.at(2, 2), 0xFF00FF00u);
        // A bevel is read but never drawn.
        fx->effectsVisible = 1;
        fx->colorOverlay.enabled = 0;
        InitBevelEmboss(&fx->bevelEmboss);
        fx->bevelEmboss.enabled = 1;
        fx->effectPresent[PSD_FX_BEVEL] = 1;
        fx->effectDirty[PSD_FX_BEVEL] = 1;
        QCOMPARE(CompositeDocumentRect(&f.doc, 0, 0, 6, 6), 0);
        QCOMPARE(f.at(2, 2), 0xFF00FF00u);
        QCOMPARE(f.at(0, 0), kClearPixel);
        for (int s = 9; s <= 13; ++s)
            QVERIFY(fx->renderSlots[s].pixels.empty());
    }

    // A shadow's noise above 100 % (a damaged or hostile value) scatters as
    // 100 % does.
    void effectNoiseAbove100PercentActsAs100_data()
    {
        QTest::addColumn<int>("noise");
        QTest::newRow("101") << 101;
        QTest::newRow("1000") << 1000;
        QTest::newRow("largest") << INT32_MAX;
    }

    void effectNoiseAbove100PercentActsAs100()
    {
        QFETCH(int, noise);
        auto composite = [](int percent) {
            HandDocument h(24, 24);
            PSDLayerRecord &l = h.add(6, 6, 10, 10, 0xFF00FF00);
            PSDLayerEffects *fx = attachEffects(l);
            InitDropShadow(&fx->dropShadow);
            fx->dropShadow.enabled = 1;
            fx->dropShadow.opacity = 255;
            fx->dropShadow.color = 0xFF000000;
            fx->dropShadow.distance = 3;
            fx->dropShadow.size = 4;
            fx->dropShadow.noise = percent;
            fx->effectPresent[PSD_FX_DROP_SHADOW] = 1;
            fx->effectDirty[PSD_FX_DROP_SHADOW] = 1;
            CompositeDocumentRect(&h.doc, 0, 0, 24, 24);
            return std::vector<uint32_t>(h.doc.compositePixels.begin(), h.doc.compositePixels.end());
        };
        const std::vector<uint32_t> full = composite(100);
        QVERIFY(full != composite(0));  // the noise shows
        QVERIFY(composite(noise) == full);
    }

    void maskAndModes()
    {
        // Mask with default 0 outside a 2x2 rectangle whose bytes are 0, 128, 255, 255.
        HandDocument h(4, 4);
        h.add(0, 0, 4, 4, 0xFFFFFFFF);
        PSDLayerRecord &l = h.add(0, 0, 4, 4, 0xFF000000);
        std::vector<uint8_t> mask = {0, 128, 255, 255};
        l.maskDisabled = 0;
        l.maskDefaultColor = 0;
        l.maskLeft = 1;
        l.maskTop = 1;
        l.maskRight = 3;
        l.maskBottom = 3;
        l.maskWidth = 2;
        l.maskPixels = PSDSpan<uint8_t>(mask.data(), mask.size());
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 4, 4), 0);
        QCOMPARE(h.at(0, 0), 0xFFFFFFFFu);
        QCOMPARE(h.at(1, 1), 0xFFFFFFFFu);
        QCOMPARE(h.at(2, 1), 0xFF808080u);  // alpha (255 * 128) >> 8 = 127: (255 * 256 - 255 * 127) >> 8
        QCOMPARE(h.at(1, 2), 0xFF000000u);

        // Through the modes routine an opaque pixel weighs 254.
        HandDocument m(1, 1);
        m.add(0, 0, 1, 1, 0xFFC8C8C8);
        m.add(0, 0, 1, 1, 0xFF000000, 3);
        QCOMPARE(CompositeDocumentRect(&m.doc, 0, 0, 1, 1), 0);
        QCOMPARE(m.at(0, 0), 0xFF000000u | 0x010101u * uint32_t((200 * 256 - 200 * 254) >> 8));

        // Dissolve onto a transparent backdrop always writes the pixel opaque.
        HandDocument d(3, 3);
        d.add(0, 0, 3, 3, 0x40123456, 1);
        QCOMPARE(CompositeDocumentRect(&d.doc, 0, 0, 3, 3), 0);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x)
                QCOMPARE(d.at(x, y), 0xFF123456u);
        }
        QCOMPARE(d.doc.dissolveNoise.size(), size_t(9));
    }

    // A pixel whose alpha comes to 0 after opacity changes nothing in the
    // knockout, "Blend If" and channel-restriction routines either, as in
    // the plain ones: over a clear backdrop its mixed weight would divide by 0.
    void advancedBlendOfEffectiveAlphaZero_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<uint32_t>("backdrop");  // 0: no backdrop layer
        for (const char *kind : {"knockout", "blend if", "restricted"}) {
            for (int mode : {0, 3}) {
                for (uint32_t backdrop : {0u, 0x80336699u, 0xFF336699u}) {
                    QTest::addRow("%s, mode %d, alpha 1, backdrop %08x", kind, mode, backdrop)
                        << kind << mode << 1 << 255 << backdrop;
                    QTest::addRow("%s, mode %d, opacity 1, backdrop %08x", kind, mode, backdrop)
                        << kind << mode << 200 << 1 << backdrop;
                }
            }
        }
    }

    void advancedBlendOfEffectiveAlphaZero()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(int, alpha);
        QFETCH(int, opacity);
        QFETCH(uint32_t, backdrop);
        HandDocument h(3, 2);
        if (backdrop)
            h.add(0, 0, 3, 2, backdrop);
        PSDLayerRecord &top = h.add(0, 0, 3, 2, PackARGB(uint32_t(alpha), 200, 10, 90), mode);
        top.opacity = uint8_t(opacity);
        if (kind == "knockout") {
            top.knockout = 1;
        } else if (kind == "blend if") {
            top.compositeGrayRange[1] = 0xFFFF;
            top.compositeGrayRange[2] = 0x0100;
            top.compositeGrayRange[3] = 0xFFFF;
        } else {
            PSDChannelInfo red;
            red.id = 0;
            red.restricted = 1;
            top.channels.push_back(red);
        }
        QVERIFY(NeedsAdvancedBlending(&h.doc, &top));
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 3, 2), 0);
        const uint32_t expected = backdrop ? backdrop : kClearPixel;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                QCOMPARE(h.at(x, y), expected);
        }
    }

    // Unmasked rows go through the whole-chunk steps, masked rows pixel by
    // pixel: with a mask of 255 everywhere both must give the same bits, for
    // every layer value over every backdrop value (red runs through all
    // 256 x 256 pairs), with clear, partly clear and opaque pixels mixed in.
    // Thread counts and a part of the document composited alone agree too.
    void chunkedRowsMatchPixelByPixel_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("opacity");
        for (int mode : {0, 2, 3, 6, 7, 9, 10, 12, 17}) {
            for (int opacity : {255, 178, 1})
                QTest::addRow("mode %d, opacity %d", mode, opacity) << mode << opacity;
        }
    }

    void chunkedRowsMatchPixelByPixel()
    {
        QFETCH(int, mode);
        QFETCH(int, opacity);
        // 1024 rows (the pattern repeats every 256): work enough for several threads.
        constexpr uint32_t kRows = 1024;
        auto build = [&](HandDocument &h, bool masked, std::vector<uint8_t> &mask) {
            h.add(0, 0, 256, kRows, 0);
            h.add(0, 0, 256, kRows, 0, mode);
            PSDLayerRecord &back = h.doc.layers[0], &top = h.doc.layers[1];  // the second add moves the first
            top.opacity = uint8_t(opacity);
            for (uint32_t row = 0; row < kRows; ++row) {
                const uint32_t y = row & 255;
                for (uint32_t x = 0; x < 256; ++x) {
                    const uint32_t da = (x * 3 + y) % 101 == 0 ? 200 : (x + y * 7) % 211 == 0 ? 0 : 255;
                    const uint32_t sa = (x * y) % 97 == 0 ? 0 : (x + y) % 89 == 0 ? 140 : 255;
                    back.pixels[row * 256 + x] = PackARGB(da, y, (y * 7) & 255, 255 - y);
                    top.pixels[row * 256 + x] = PackARGB(sa, x, 255 - x, (x * 3) & 255);
                }
            }
            if (masked) {
                mask.assign(256 * kRows, 255);
                top.maskDisabled = 0;
                top.maskRight = top.maskWidth = 256;
                top.maskBottom = top.maskHeight = kRows;
                top.maskPixels = PSDSpan<uint8_t>(mask.data(), mask.size());
            }
        };
        std::vector<uint8_t> maskBytes, noMask;
        HandDocument plain(256, kRows), masked(256, kRows);
        build(plain, false, noMask);
        build(masked, true, maskBytes);
        QCOMPARE(CompositeDocumentRect(&masked.doc, 0, 0, 256, kRows), 0);
        for (int threads : {1, 3}) {
            SetPSDThreadCount(threads);
            QCOMPARE(CompositeDocumentRect(&plain.doc, 0, 0, 256, kRows), 0);
            QVERIFY(plain.doc.compositePixels == masked.doc.compositePixels);
        }
        // A part alone: the rest of the raster stays clear.
        plain.doc.compositePixels.clear();
        QCOMPARE(CompositeDocumentRect(&plain.doc, 5, 40, 201, 75), 0);
        SetPSDThreadCount(0);
        for (int y = 0; y < int(kRows); ++y) {
            for (int x = 0; x < 256; ++x) {
                const bool inside = x >= 5 && x < 206 && y >= 40 && y < 115;
                if (plain.at(x, y) != (inside ? masked.at(x, y) : kClearPixel))
                    QCOMPARE(plain.at(x, y), inside ? masked.at(x, y) : kClearPixel);
            }
        }
    }

    void blendTargets_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("s");
        QTest::addColumn<int>("d");
        QTest::addColumn<int>("f");
        QTest::newRow("colour burn, s 0") << 4 << 0 << 100 << 0;
        QTest::newRow("colour dodge, s 255") << 8 << 255 << 100 << 255;
        QTest::newRow("vivid light, s 255, d 0") << 13 << 255 << 0 << 0;
        QTest::newRow("vivid light, s 255, d 255") << 13 << 255 << 255 << 255;
        QTest::newRow("vivid light, s 0, d 255") << 13 << 0 << 255 << 255;
        QTest::newRow("vivid light, s 0, d 200") << 13 << 0 << 200 << 0;
        QTest::newRow("vivid light, s 64, d 200") << 13 << 64 << 200 << 255 - ((55 << 7) / 64);
        QTest::newRow("linear light, d 255") << 14 << 10 << 255 << 20;
        QTest::newRow("linear light, clamped") << 14 << 0 << 100 << 0;
        QTest::newRow("pin light") << 15 << 200 << 10 << 144;
        QTest::newRow("hard mix at 255") << 16 << 100 << 155 << 0;
        QTest::newRow("hard mix above") << 16 << 100 << 156 << 255;
        QTest::newRow("exclusion") << 18 << 255 << 255 << 2;
    }

    void blendTargets()
    {
        QFETCH(int, mode);
        QFETCH(int, s);
        QFETCH(int, d);
        QFETCH(int, f);
        QCOMPARE(BlendModeTarget(mode, s, d), f);
    }

    void colourConversions()
    {
        int h, s, l;
        RGBToHSL(77, 77, 77, &h, &s, &l);
        QCOMPARE(h, 0);
        QCOMPARE(s, 0);
        QCOMPARE(l, 77);
        RGBToHSL(255, 0, 0, &h, &s, &l);
        QCOMPARE(h, 0);
        QCOMPARE(s, 254);
        QCOMPARE(l, 128);
        int r, g, b;
        HSLToRGB(h, s, l, &r, &g, &b);
        QCOMPARE(r, 255);
        QCOMPARE(g, 1);
        HSLToRGB(0, 255, 200, &r, &g, &b);
        QCOMPARE(r, 256);  // not clamped here; the blend routines clamp
        int c, m, y, k;
        RGBToCMYK(0, 0, 0, &c, &m, &y, &k);
        QCOMPARE(c + m + y, 0);
        QCOMPARE(k, 255);
        CMYKToRGB(0, 0, 0, 0, &r, &g, &b);
        QCOMPARE(r, 255);
    }

    // The blur sums runs of equal values at once: it must give what the
    // kernel gives pixel by pixel (columns, then rows; outside the line the
    // first inner pixel before it, 0 after it; window -radius..radius-1).
    void blurMatchesDirectConvolution_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("size");
        for (const char *pattern : {"dot", "block in a clear field", "stripes", "noise"}) {
            for (double size : {1.0, 5.0, 17.0, 60.0})
                QTest::addRow("%s, size %g", pattern, size) << pattern << size;
        }
    }

    void blurMatchesDirectConvolution()
    {
        QFETCH(QString, pattern);
        QFETCH(double, size);
        const int w = 47, h = 31;
        std::vector<int> alpha(static_cast<size_t>(w * h));
        uint32_t noise = 7;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int a = 0;
                if (pattern == "dot")
                    a = x == 20 && y == 12 ? 255 : 0;
                else if (pattern == "block in a clear field")
                    a = x >= 18 && x < 30 && y >= 10 && y < 19 ? 255 : 0;
                else if (pattern == "stripes")
                    a = (x / 3 + y) % 2 ? 200 : 10;
                else
                    a = int((noise = noise * 1103515245u + 12345u) >> 24);
                alpha[size_t(y * w + x)] = a;
            }
        }
        ARGBRaster r;
        QCOMPARE(CreateRaster(&r, w, h), 0);
        for (size_t i = 0; i < alpha.size(); ++i)
            r.pixels[i] = uint32_t(alpha[i]) << 24 | 0x123456;
        GaussianBlurAlpha(&r, size);

        const double f = size * 1.4;
        int32_t radius = 0;
        const std::vector<int32_t> kernel = BuildGaussianKernel(std::sqrt(-f * f / (2 * std::log(1.0 / 255))), &radius);
        int64_t sum = 0;
        for (int32_t j = -radius; j < radius; ++j)
            sum += kernel[size_t(j + radius)];
        auto blurLine = [&](int *first, int step, int n) {
            std::vector<int> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                in[size_t(i)] = first[i * step];
            for (int d = 0; d < n; ++d) {
                int64_t acc = 0;
                for (int32_t j = -radius; j < radius; ++j) {
                    const int64_t k = d + j;
                    const int v = k >= n - 1 ? 0 : k <= 0 ? in[1] : in[size_t(k)];
                    acc += int64_t(v) * kernel[size_t(j + radius)];
                }
                out[size_t(d)] = std::min(255, int((acc + sum / 2) / sum));
            }
            for (int i = 0; i < n; ++i)
                first[i * step] = out[size_t(i)];
        };
        for (int x = 0; x < w; ++x)
            blurLine(alpha.data() + x, w, h);
        for (int y = 0; y < h; ++y)
            blurLine(alpha.data() + y * w, 1, w);
        for (size_t i = 0; i < alpha.size(); ++i) {
            if (int(r.pixels[i] >> 24) != alpha[i] || (r.pixels[i] & 0xFFFFFF) != 0x123456)
                QCOMPARE(QString::number(r.pixels[i], 16), QString::number(uint32_t(alpha[i]) << 24 | 0x123456, 16));
        }
        FreeRaster(&r);
    }

    void rasterPrimitives()
    {
        ARGBRaster r;
        QCOMPARE(CreateRaster(&r, 0, 5), PSD_RASTER_MISSING);
        QCOMPARE(CreateRaster(&r, 10, 1), 0);
        for (int i = 0; i < 10; ++i)
            r.pixels[i] = 0xFF000000u | uint32_t(i);
        QCOMPARE(ShiftRaster(&r, -3, 0, 0xAB), 0);
        QCOMPARE(r.pixels[0], 0xFF000003u);
        QCOMPARE(r.pixels[6], 0xFF000009u);
        QCOMPARE(r.pixels[7], 0xABu);
        QCOMPARE(ShiftRaster(&r, 10, 5, 0xCD), 0);
        QCOMPARE(r.pixels[3], 0xCDu);
        FillRaster(&r, 0x17000000);
        QCOMPARE(HardenRasterAlpha(&r, 1), 0);
        QCOMPARE(r.pixels[0] >> 24, 230u);
        FillRaster(&r, 0x64000000);
        QCOMPARE(SpreadRasterAlpha(&r, 50), 0);
        QCOMPARE(r.pixels[0] >> 24, 200u);
        QCOMPARE(SpreadRasterAlpha(&r, 0), PSD_RASTER_PERCENT);
        QCOMPARE(SpreadRasterAlpha(&r, 101), PSD_RASTER_PERCENT);
        uint8_t full[256];
        std::fill(full, full + 256, 255);
        r.pixels[0] = 21u << 24;
        r.pixels[1] = 22u << 24;
        r.pixels[2] = 23u << 24;
        QCOMPARE(ApplyAlphaContour(&r, full, 1, 1), 0);
        QCOMPARE(r.pixels[0] >> 24, 241u);
        QCOMPARE(r.pixels[1] >> 24, 252u);
        QCOMPARE(r.pixels[2] >> 24, 254u);
        ARGBRaster other;
        QCOMPARE(CreateRaster(&other, 9, 1), 0);
        QCOMPARE(CopyRasterAlpha(&r, &other), PSD_RASTER_SIZE);
        QCOMPARE(CompositeRasterOver(&r, &other), PSD_RASTER_SIZE);
        FreeRaster(&other);
        FreeRaster(&r);
        QCOMPARE(r.pixels, nullptr);

        // Blur of one opaque pixel: radius 2, weights 0, 15, 255, 15, 0.
        QCOMPARE(CreateRaster(&r, 11, 11), 0);
        FillRaster(&r, kClearPixel);
        r.pixels[5 * 11 + 5] = 0xFF000000;
        GaussianBlurAlpha(&r, 1);
        QCOMPARE(r.pixels[5 * 11 + 5] >> 24, 204u);
        QCOMPARE(r.pixels[5 * 11 + 4] >> 24, 12u);
        QCOMPARE(r.pixels[4 * 11 + 4] >> 24, 1u);
        FreeRaster(&r);
        QCOMPARE(CreateRaster(&r, 6, 6), 0);
        FillRaster(&r, 0xFF000000);
        GaussianBlurAlpha(&r, 1);
        QCOMPARE(r.pixels[0] >> 24, 255u);
        QCOMPARE(r.pixels[4] >> 24, 242u);
        QCOMPARE(r.pixels[4 * 6 + 4] >> 24, 229u);
        QCOMPARE(r.pixels[5] >> 24, 13u);
        FreeRaster(&r);

        // A mask of default 0 clears everything outside its rectangle.
        QCOMPARE(CreateRaster(&r, 4, 4), 0);
        FillRaster(&r, 0xFF00FF00);
        const uint8_t bytes[] = {255, 128};
        PSDRasterMask mask;
        mask.left = 1;
        mask.top = 1;
        mask.right = 3;
        mask.bottom = 2;
        mask.rowLength = 2;
        mask.rows = 1;
        mask.defaultValue = 0;
        mask.bytes = bytes;
        QCOMPARE(ApplyMaskToRaster(&r, &mask), 0);
        QCOMPARE(r.pixels[0] >> 24, 0u);
        QCOMPARE(r.pixels[5] >> 24, 255u);
        QCOMPARE(r.pixels[6] >> 24, 127u);
        QCOMPARE(r.pixels[15] >> 24, 0u);
        QCOMPARE(ApplyMaskToRaster(&r, nullptr), PSD_RASTER_NO_MASK);
        FreeRaster(&r);

        QVERIFY(std::abs(FastSqrt(100) - 10.19f) < 0.01f);
        QVERIFY(std::abs(FastSqrt(1) - 0.977f) < 0.01f);
    }

    void bilinearStaysInside()
    {
        ARGBRaster r;
        QCOMPARE(CreateRaster(&r, 3, 2), 0);
        FillRaster(&r, 0xFF204060);
        const uint32_t p = SampleRasterBilinear(&r, 2 * 65536 + 40000, 1 * 65536 + 30000);
        QCOMPARE(p, 0xFF204060u);
        QCOMPARE(SampleRasterBilinear(&r, -5, -5), 0xFF204060u);
        FreeRaster(&r);
    }

    void dropShadowSlot()
    {
        // A hard shadow (size 0) three pixels down, under an opaque layer.
        HandDocument h(6, 8);
        PSDLayerRecord &l = h.add(1, 1, 4, 2, 0xFF0000FF);
        PSDLayerEffects *fx = attachHardShadow(l);
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 6, 8), 0);
        QCOMPARE(h.at(2, 1), 0xFF0000FFu);
        QCOMPARE(h.at(2, 4) >> 24, 254u);  // shadow, contour base 255 * 255 >> 8
        QCOMPARE(h.at(2, 4) & 0xFFFFFF, 0u);
        QCOMPARE(h.at(2, 6), kClearPixel);
        QCOMPARE(fx->renderSlots[0].top, 3);
        QCOMPARE(fx->renderSlots[0].width, 4);
        // Rendered once; the next composite reuses the slot.
        QCOMPARE(fx->effectDirty[PSD_FX_DROP_SHADOW], uint8_t(0));
        QCOMPARE(MarkEffectDirty(&l, 0), -23);  // only the older block's record
        QCOMPARE(MarkEffectDirty(nullptr, 0), -21);
    }

    void gradientRamps()
    {
        PSDGradient g;
        g.colorStops = {{0, 50, 0xFF000000, 2}, {4096, 50, 0xFFFFFFFF, 2}};
        g.opacityStops = {{0, 50, 100}, {4096, 50, 100}};
        uint32_t ramp[10];
        BuildGradientRamp(&g, ramp, 4, 0);
        QCOMPARE(ramp[0], 0xFF000000u);
        QCOMPARE(ramp[1], 0xFF404040u);
        QCOMPARE(ramp[2], 0xFF7F7F7Fu);
        QCOMPARE(ramp[3], 0xFFBFBFBFu);
        BuildGradientRamp(&g, ramp, 8, 0);
        QCOMPARE(ramp[7], 0xFFDFDFDFu);
        BuildGradientRamp(&g, ramp, 4, 1);
        QCOMPARE(ramp[0], 0xFFBFBFBFu);
        QCOMPARE(ramp[3], 0xFF000000u);

        g.colorStops = {{0, 50, 0xFF000000, 2}, {2048, 50, 0xFF00FF00, 2}};
        g.opacityStops = {{0, 50, 50}};
        BuildGradientRamp(&g, ramp, 10, 0);
        for (int i = 5; i < 10; ++i)
            QCOMPARE(ramp[i], 0x8000FF00u);
        QCOMPARE(ramp[0] >> 24, 128u);

        // Locations and percentages out of range are clamped; the ramp is
        // never written beyond its end.
        g.colorStops = {{-500, 150, 0xFF0000FF, 2}, {9000, -20, 0xFFFF0000, 2}};
        g.opacityStops = {{-1, 50, 300}, {99999, 500, -40}};
        uint32_t guard[6] = {1, 1, 1, 1, 1, 0xDEADBEEF};
        BuildGradientRamp(&g, guard, 5, 0);
        QCOMPARE(guard[5], 0xDEADBEEFu);
        QCOMPARE(guard[0] & 0xFFFFFF, 0x7F007Fu);  // midpoint 0: the mean colour from the start
        QCOMPARE(guard[0] >> 24, 255u);
        BuildGradientRamp(nullptr, guard, 5, 0);
        QCOMPARE(guard[5], 0xDEADBEEFu);
    }

    void gradientStyles()
    {
        PSDGradient g;
        g.colorStops = {{0, 50, 0xFF000000, 2}, {4096, 50, 0xFFFFFFFF, 2}};
        g.opacityStops = {{0, 50, 100}};
        ARGBRaster a, b;
        QCOMPARE(CreateRaster(&a, 5, 12), 0);
        QCOMPARE(CreateRaster(&b, 5, 12), 0);
        QCOMPARE(RenderLinearGradient(&a, &g, 0, 2, 10, 2, 2), 0);
        QCOMPARE(RenderLinearGradient(&b, &g, 1, 2, 2, 2, 10), 0);
        QVERIFY(std::equal(a.pixels, a.pixels + 60, b.pixels));
        QCOMPARE(a.pixels[0], a.pixels[4]);
        QVERIFY(a.pixels[11 * 5] != a.pixels[0]);
        QCOMPARE(RenderLinearGradient(&a, &g, 0, 1, 3, 4, 3), 0);
        for (int y = 1; y < 12; ++y)
            QVERIFY(std::equal(a.pixels, a.pixels + 5, a.pixels + y * 5));
        // Two equal points, radius 0, size 0: nothing read outside a ramp.
        QCOMPARE(RenderLinearGradient(&a, &g, 0, 2, 2, 2, 2), 0);
        QCOMPARE(RenderRadialGradient(&a, &g, 0, 2, 2, 0), 0);
        QCOMPARE(RenderDiamondGradient(&a, &g, 0, 2, 2, 0, 30), 0);
        FreeRaster(&a);
        FreeRaster(&b);

        // Angle gradient at 0: right ramp[0], up ramp[90], left ramp[180],
        // down ramp[270], 45 degrees up-left ramp[135] (ramp built reversed).
        uint32_t ramp[360];
        BuildGradientRamp(&g, ramp, 360, 1);
        QCOMPARE(CreateRaster(&a, 9, 9), 0);
        QCOMPARE(RenderAngleGradient(&a, &g, 0, 4, 4, 0), 0);
        QCOMPARE(a.pixels[4 * 9 + 7], ramp[0]);
        QCOMPARE(a.pixels[1 * 9 + 4], ramp[90]);
        QCOMPARE(a.pixels[4 * 9 + 1], ramp[180]);
        QCOMPARE(a.pixels[7 * 9 + 4], ramp[270]);
        QCOMPARE(a.pixels[2 * 9 + 2], ramp[135]);
        // Diamond at a multiple of 90: the L1 distance, one entry a pixel.
        uint32_t small[4];
        BuildGradientRamp(&g, small, 4, 0);
        QCOMPARE(RenderDiamondGradient(&a, &g, 0, 4, 4, 4, 90), 0);
        QCOMPARE(a.pixels[4 * 9 + 4], small[0]);
        QCOMPARE(a.pixels[3 * 9 + 5], small[2]);
        QCOMPARE(a.pixels[0], small[3]);
        FreeRaster(&a);
    }

    void tilePattern()
    {
        PSDPattern p;
        p.patternWidth = 4;
        p.patternHeight = 1;
        p.pixels = PSDVector<uint32_t>{0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003};
        HandDocument h(6, 2);
        ARGBRaster r;
        QCOMPARE(CreateRaster(&r, 6, 2), 0);
        TilePattern(&r, &p, 100, 5, 0, &h.doc);
        // The first column of tiles starts at x = -3.
        QCOMPARE(r.pixels[0], 0xFF000003u);
        QCOMPARE(r.pixels[1], 0xFF000000u);
        QCOMPARE(r.pixels[5], 0xFF000000u + 0);
        QCOMPARE(r.pixels[6 + 2], 0xFF000001u);
        TilePattern(&r, &p, 0, 0, 0, &h.doc);  // a tile scaled to nothing draws nothing
        FreeRaster(&r);
    }

    void outlineStroke()
    {
        ARGBRaster src, dst;
        QCOMPARE(CreateRaster(&src, 12, 12), 0);
        QCOMPARE(CreateRaster(&dst, 12, 12), 0);
        FillRaster(&src, kClearPixel);
        FillRaster(&dst, 0x00ABCDEF);
        src.pixels[5 * 12 + 5] = 0xFF000000;
        StrokeRasterOutline(&dst, &src, 2);
        auto alpha = [&dst](int x, int y) { return int(dst.pixels[y * 12 + x] >> 24); };
        for (auto p : {std::make_pair(5, 5), {4, 5}, {5, 4}, {6, 5}, {5, 6}})
            QCOMPARE(alpha(p.first, p.second), 255);
        for (auto p : {std::make_pair(4, 4), {6, 4}, {4, 6}, {6, 6}}) {
            QVERIFY2(alpha(p.first, p.second) > 120 && alpha(p.first, p.second) < 240,
                     qPrintable(QString::number(alpha(p.first, p.second))));
        }
        QCOMPARE(alpha(2, 5), 0);
        QCOMPARE(dst.pixels[0], 0x00ABCDEFu);  // outside the render box: kept

        // A ring: the hole's outline is stroked as well.
        FillRaster(&src, kClearPixel);
        FillRaster(&dst, kClearPixel);
        for (int y = 2; y < 10; ++y) {
            for (int x = 2; x < 10; ++x) {
                if (x < 4 || x > 7 || y < 4 || y > 7)
                    src.pixels[y * 12 + x] = 0xFF000000;
            }
        }
        StrokeRasterOutline(&dst, &src, 2);
        QCOMPARE(alpha(5, 4), 255);  // inside the hole, along its edge
        QCOMPARE(alpha(1, 5), 255);  // outside the outer edge
        QCOMPARE(alpha(2, 6) >> 0, 255);
        QVERIFY(alpha(6, 6) < 255);   // the middle of the hole is away from both

        // Pixels below alpha 25 are not inside: nothing is drawn.
        FillRaster(&src, 0x18000000);
        FillRaster(&dst, 0x00123456);
        StrokeRasterOutline(&dst, &src, 4);
        QCOMPARE(dst.pixels[40], 0x00123456u);
        FreeRaster(&src);
        FreeRaster(&dst);
    }

    void strokeAndOverlays()
    {
        // An outside stroke of 2 pixels around a 4x4 square.
        HandDocument h(12, 12);
        PSDLayerRecord &l = h.add(4, 4, 4, 4, 0xFF0000FF);
        PSDLayerEffects *fx = attachEffects(l);
        InitStroke(&fx->stroke);
        fx->stroke.enabled = 1;
        fx->stroke.size = 2;
        fx->stroke.position = 0;
        fx->stroke.blendMode = 0;
        fx->stroke.opacity = 255;
        fx->stroke.paintType = 0;
        fx->stroke.color = 0xFFFF0000;
        fx->effectPresent[PSD_FX_STROKE] = 1;
        fx->effectDirty[PSD_FX_STROKE] = 1;
        InitPatternOverlay(&fx->patternOverlay);
        fx->patternOverlay.enabled = 1;
        fx->patternOverlay.opacity = 255;
        std::strcpy(fx->patternOverlay.pattern.id, "not in the document");
        fx->effectPresent[PSD_FX_PATTERN_OVERLAY] = 1;
        fx->effectDirty[PSD_FX_PATTERN_OVERLAY] = 1;
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 12, 12), 0);
        QCOMPARE(h.at(5, 5), 0xFF0000FFu);  // the layer; a missing pattern shows nothing
        QCOMPARE(h.at(3, 5), 0xFEFF0000u);  // the stroke outside (knocked out by 255: (255 * 255) >> 8)
        QCOMPARE(h.at(2, 5) & 0xFFFFFF, 0xFF0000u);
        QCOMPARE(h.at(0, 5), kClearPixel);
        QCOMPARE(fx->renderSlots[8].left, -2);

        // Gradient overlay at 90 degrees, aligned: bottom to top.
        InitGradientOverlay(&fx->gradientOverlay);
        PSDGradientOverlay &o = fx->gradientOverlay;
        o.enabled = 1;
        o.opacity = 255;
        o.blendMode = 0;
        o.style = 0;
        o.angle = 90;
        o.scale = 100;
        o.alignWithLayer = 1;
        o.gradient.colorStops = {{0, 50, 0xFF000000, 2}, {4096, 50, 0xFFFFFFFF, 2}};
        o.gradient.opacityStops = {{0, 50, 100}};
        fx->effectPresent[PSD_FX_GRADIENT_OVERLAY] = 1;
        fx->effectDirty[PSD_FX_GRADIENT_OVERLAY] = 1;
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 12, 12), 0);
        QVERIFY((h.at(5, 7) & 0xFF) < (h.at(5, 4) & 0xFF));
        QCOMPARE(h.at(5, 7) & 0xFF, h.at(6, 7) & 0xFF);
    }

    void writerEffectsRender()
    {
        // Every effect kind ag-psd writes renders without fault; each layer
        // draws more than its own 4x4 pixels or changes them.
        QFile f(ZvTest::dataPath("psdscan/agpsd-effects.psd"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        PSDDocumentPtr doc;
        QVERIFY(OpenPSDFromMemory(&doc, bytes.constData(), bytes.size()) >= 0);
        QCOMPARE(CompositeDocumentRect(doc.get(), 0, 0, doc->width, doc->height), 0);
        int changed = 0;
        for (uint32_t p : doc->compositePixels)
            changed += p != kClearPixel && p != 0xFF5A7896u;
        QVERIFY(changed > 0);
        // A second composite reuses the slots and gives the same image.
        const std::vector<uint32_t> first(doc->compositePixels.begin(), doc->compositePixels.end());
        QCOMPARE(CompositeDocumentRect(doc.get(), 0, 0, doc->width, doc->height), 0);
        QVERIFY(std::equal(first.begin(), first.end(), doc->compositePixels.begin()));

        // ag-psd's fill, text and every kind of adjustment layer: the
        // adjustment layers are lent rows while they are drawn and keep no
        // raster of document size; their pixels and rectangles stay as read.
        QFile items(ZvTest::dataPath("psdscan/agpsd-items.psd"));
        QVERIFY(items.open(QIODevice::ReadOnly));
        const QByteArray itemBytes = items.readAll();
        PSDDocumentPtr itemDoc;
        QVERIFY(OpenPSDFromMemory(&itemDoc, itemBytes.constData(), itemBytes.size()) >= 0);
        std::vector<std::pair<const uint32_t *, int>> read;
        for (const PSDLayerRecord &l : itemDoc->layers)
            read.emplace_back(l.pixels.data(), l.width * 1000 + l.height);
        QCOMPARE(CompositeDocumentRect(itemDoc.get(), 0, 0, itemDoc->width, itemDoc->height), 0);
        int adjusted = 0;
        for (size_t i = 0; i < itemDoc->layers.size(); ++i) {
            const PSDLayerRecord &l = itemDoc->layers[i];
            if (l.layerKind >= 6 && l.layerKind <= 17 && l.visible) {
                QVERIFY(l.pixels.data() == read[i].first);
                QCOMPARE(l.width * 1000 + l.height, read[i].second);
                QVERIFY(l.width < itemDoc->width);
                ++adjusted;
            }
        }
        QVERIFY(adjusted > 0);
    }

    void adjustments_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<uint32_t>("below");
        QTest::addColumn<uint32_t>("expected");
        // levels: floor 10, ceiling 245, gamma 1 (no rounding term)
        QTest::newRow("levels floor") << 6 << 0xFF0A0AF5u << 0xFF0000FFu;
        QTest::newRow("levels middle") << 6 << 0xFF808080u << 0xFF808080u;
        QTest::newRow("threshold 127") << 12 << 0xFF7F7F7Fu << 0xFF000000u;
        QTest::newRow("threshold 128") << 12 << 0xFF808080u << 0xFFFFFFFFu;
        QTest::newRow("invert") << 13 << 0xFF102030u << 0xFFEFDFCFu;
        QTest::newRow("curves reversed") << 7 << 0xFF00FF40u << 0xFFFF00BFu;
        QTest::newRow("hue/saturation all 0") << 10 << 0xFF123456u << 0xFF123456u;
        QTest::newRow("gradient map black to white") << 16 << 0xFF808080u << 0xFF808080u;
        QTest::newRow("posterize 0 levels taken as 2") << 14 << 0xFF204060u << 0xFF008080u;
        QTest::newRow("channel mixer swaps red and blue") << 15 << 0xFF102030u << 0xFF302010u;
        QTest::newRow("photo filter keeps the composite") << 17 << 0xFF102030u << 0xFF102030u;
        QTest::newRow("brightness 0, mean 0") << 8 << 0xFF808080u << 0xFF808080u;
    }

    void adjustments()
    {
        QFETCH(int, kind);
        QFETCH(uint32_t, below);
        QFETCH(uint32_t, expected);
        HandDocument h(3, 2);
        h.add(0, 0, 3, 2, below);
        h.doc.layers.emplace_back();
        h.doc.layerCount = 2;
        h.doc.layers[0].next = &h.doc.layers[1];
        PSDLayerRecord &l = h.doc.layers[1];
        l.layerKind = kind;
        l.adjustmentPending = 1;
        PSDItem *item = nullptr;
        PSDItemKind itemKind = PSD_ITEM_NONE;
        switch (kind) {
        case 6: {
            auto *levels = new LevelsItem;
            for (LevelsRecord &r : levels->records)
                r = LevelsRecord{0, 255, 0, 255, 1.0f};
            levels->records[0] = LevelsRecord{10, 245, 0, 255, 1.0f};
            item = levels;
            itemKind = PSD_ITEM_LEVELS;
            break;
        }
        case 7: {
            auto *curves = new CurvesItem;
            CurveRecord c;
            c.channel = 0;
            c.pointCount = 2;
            c.input[0] = 0;
            c.output[0] = 255;
            c.input[1] = 255;
            c.output[1] = 0;
            curves->curves.push_back(c);
            curves->curveCount = 1;
            item = curves;
            itemKind = PSD_ITEM_CURVES;
            break;
        }
        case 8: {
            auto *bc = new BrightnessContrastItem;
            bc->meanValue = 0;
            item = bc;
            itemKind = PSD_ITEM_BRIGHTNESS;
            break;
        }
        case 10:
            item = new HueSaturationItem;
            itemKind = PSD_ITEM_HUE_SATURATION;
            break;
        case 12: {
            auto *t = new ThresholdItem;
            t->level = 128;
            item = t;
            itemKind = PSD_ITEM_THRESHOLD;
            break;
        }
        case 14:
            item = new PosterizeItem;
            itemKind = PSD_ITEM_POSTERIZE;
            break;
        case 15: {
            auto *m = new ChannelMixerItem;
            m->values[2][0] = 100;  // red from blue
            m->values[1][1] = 100;
            m->values[0][2] = 100;  // blue from red
            item = m;
            itemKind = PSD_ITEM_CHANNEL_MIXER;
            break;
        }
        case 16: {
            auto *g = new GradientMapItem;
            g->colorStops = {{0, 50, 0xFF000000, 2}, {4096, 50, 0xFFFFFFFF, 2}};
            g->colorStopCount = 2;
            item = g;
            itemKind = PSD_ITEM_GRADIENT_MAP;
            break;
        }
        default:
            break;
        }
        if (item) {
            l.itemKinds[0] = itemKind;
            l.itemData[0].reset(item);
            l.itemCount = 1;
        }
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 3, 2), 0);
        const uint32_t got = h.at(2, 1);
        QVERIFY2(got == expected || (kind == 16 && std::abs(int(got & 0xFF) - int(expected & 0xFF)) <= 2),
                 qPrintable(QString::number(got, 16)));
        QCOMPARE(l.adjustmentPending, uint8_t(kind == 17 ? 1 : 0));  // the photo filter builds nothing
        QVERIFY(l.pixels.empty());  // the rows it was lent went back
        // Recomposited with the tables kept, the same result.
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 3, 2), 0);
        QCOMPARE(h.at(2, 1), got);
        QCOMPARE(MarkAdjustmentPending(&l), 0);
        QCOMPARE(MarkAdjustmentPending(nullptr), -21);
    }

    // What a composite holds at once is asked of the document's budget
    // before anything is allocated: one byte short answers -4 with nothing
    // made; the exact amount composites, and the rows lent to adjustment
    // layers go back to the budget afterwards.
    void compositeBudget_data()
    {
        QTest::addColumn<QString>("layers");
        QTest::addColumn<int>("shortBy");
        for (const char *layers : {"plain", "dissolve", "adjustment", "adjustment over dissolve"}) {
            QTest::newRow(qPrintable(QString("%1, one byte short").arg(layers))) << QString(layers) << 1;
            QTest::newRow(qPrintable(QString("%1, exact").arg(layers))) << QString(layers) << 0;
        }
    }

    void compositeBudget()
    {
        QFETCH(QString, layers);
        QFETCH(int, shortBy);
        const int w = 40, h = 40;  // two bands of rows
        HandDocument d(w, h);
        d.add(0, 0, w, h, 0xFF204060, layers.contains("dissolve") ? 1 : 0);
        int64_t kept = int64_t(w) * h * 4;  // the composite raster
        if (layers.contains("dissolve"))
            kept += int64_t(w) * h;  // the noise plane
        int64_t lent = 0;
        if (layers.contains("adjustment")) {
            addInvertLayer(d);
            lent = int64_t(w) * 32 * 4;
        }
        d.doc.memoryBudget = kept + lent - shortBy;
        const int result = CompositeDocumentRect(&d.doc, 0, 0, w, h);
        if (shortBy) {
            QCOMPARE(result, -4);
            QVERIFY(d.doc.compositePixels.empty());
            QVERIFY(d.doc.dissolveNoise.empty());
            QCOMPARE(d.doc.memoryBudget, kept + lent - shortBy);
            return;
        }
        QCOMPARE(result, 0);
        QCOMPARE(d.doc.memoryBudget, lent);
        const uint32_t expected = layers.contains("adjustment") ? 0xFFDFBF9Fu : 0xFF204060u;
        QCOMPARE(d.at(0, 0), expected);
        QCOMPARE(d.at(w - 1, h - 1), expected);
        // A second composite holds what the first made and asks for no more.
        QCOMPARE(CompositeDocumentRect(&d.doc, 0, 0, w, h), 0);
        QCOMPARE(d.doc.memoryBudget, lent);
    }

    void effectSlotPastTheBudget()
    {
        // The budget holds the composite raster but not the shadow's slot:
        // the pass stops with -4, leaves no part-made picture and the shadow
        // to be rendered; with the slot's bytes added it composites.
        HandDocument h(6, 8);
        PSDLayerRecord &l = h.add(1, 1, 4, 2, 0xFF0000FF);
        PSDLayerEffects *fx = attachHardShadow(l);
        h.doc.memoryBudget = 6 * 8 * 4;
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 6, 8), -4);
        for (uint32_t p : h.doc.compositePixels)
            QCOMPARE(p, kClearPixel);
        QCOMPARE(fx->effectDirty[PSD_FX_DROP_SHADOW], uint8_t(1));
        QCOMPARE(h.doc.memoryBudget, int64_t(0));
        h.doc.memoryBudget = 4 * 2 * 4;
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 6, 8), 0);
        QCOMPARE(h.at(2, 1), 0xFF0000FFu);
        QCOMPARE(h.at(2, 4) >> 24, 254u);
        QCOMPARE(fx->effectDirty[PSD_FX_DROP_SHADOW], uint8_t(0));
    }

    // Small files whose header declares a large canvas (only the size bytes
    // edited) composite within the budget their size gives or answer -4
    // before allocating, and never take more than about 1 GB. The child has
    // 2 GB of address space beyond its own, so that a fault cannot take the
    // machine's memory.
    void largeCanvases_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("expected");
        for (const char *source : {"one layer", "agpsd-composite-adjustments.psd", "agpsd-items.psd"}) {
            for (int side : {30000, 16000, 8000})
                QTest::newRow(qPrintable(QString("%1 at %2").arg(source).arg(side))) << QString(source) << side << -4;
            QTest::newRow(qPrintable(QString("%1 at 2000").arg(source))) << QString(source) << 2000 << 0;
        }
    }

    void largeCanvases()
    {
        QFETCH(QString, source);
        QFETCH(int, side);
        QFETCH(int, expected);
        const QByteArray small = sourceFile(source);
        QVERIFY(small.size() > 26);
        const QByteArray edited = withCanvas(source, quint32(side), quint32(side));
        PSDDocumentPtr doc;
        QCOMPARE(OpenPSDFromMemory(&doc, edited.constData(), edited.size()), 0);
        QCOMPARE(doc->width, side);
        ChildAnswer answer;
        QVERIFY(compositeInChild(doc.get(), int64_t(2) << 30, &answer));
        qInfo("%s at %d: %d, peak %lld MB", qPrintable(source), side, answer.result,
              static_cast<long long>(answer.peakKiB / 1024));
        QCOMPARE(answer.result, expected);
        QVERIFY(answer.peakKiB > 0 && answer.peakKiB < 1024 * 1024);
        if (expected != 0)
            return;
        // The small file's picture at the origin, cleared pixels beyond it.
        PSDDocumentPtr first;
        QCOMPARE(OpenPSDFromMemory(&first, small.constData(), small.size()), 0);
        QCOMPARE(CompositeDocumentRect(first.get(), 0, 0, first->width, first->height), 0);
        std::vector<uint32_t> padded(size_t(side) * side, kClearPixel);
        for (int y = 0; y < first->height; ++y)
            std::copy_n(first->compositePixels.data() + size_t(y) * first->width, first->width,
                        padded.data() + size_t(y) * side);
        QCOMPARE(answer.image, imageHash(padded.data(), int64_t(padded.size())));
    }

    // With less address space than a composite needs it answers -4 or the
    // very picture it gives without a limit, whichever allocation of the pass
    // is refused: the composite raster, the noise plane made up front or by an
    // effect, the rows lent to adjustments, effect slots and scratch. The
    // canvas is large enough that what comes after the composite raster does
    // not fit in the slack its mapping leaves.
    void compositeUnderAddressLimits_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("one layer") << "one layer";
        QTest::newRow("invert and levels adjustment layers") << "agpsd-composite-adjustments.psd";
        QTest::newRow("every adjustment kind, fill and text") << "agpsd-items.psd";
        QTest::newRow("every effect, glow jitter") << "agpsd-effects.psd";
        QTest::newRow("layers, dissolve at part opacity") << "agpsd-layers.psd";
    }

    void compositeUnderAddressLimits()
    {
        QFETCH(QString, source);
        const QByteArray edited = withCanvas(source, 2048, 2048);
        PSDDocumentPtr doc;
        QCOMPARE(OpenPSDFromMemory(&doc, edited.constData(), edited.size()), 0);
        ChildAnswer free;
        QVERIFY(compositeInChild(doc.get(), -1, &free));
        QCOMPARE(free.result, 0);
        constexpr int64_t kStep = 256 << 10, kEnough = int64_t(96) << 20;
        int refused = 0, limits = 0;
        for (int64_t extra = 0; extra <= kEnough; extra += kStep, ++limits) {
            ChildAnswer limited;
            QVERIFY2(compositeInChild(doc.get(), extra, &limited), qPrintable(QString("limit +%1").arg(extra)));
            QVERIFY2(limited.result == -4 || (limited.result == 0 && limited.image == free.image),
                     qPrintable(QString("limit +%1: %2").arg(extra).arg(limited.result)));
            if (limited.result == 0)
                break;
            ++refused;
        }
        qInfo("%s: %d limits refused before the composite fitted", qPrintable(source), refused);
        QVERIFY(refused > 0);
        QVERIFY(limits <= kEnough / kStep);  // it fitted within the ladder
    }

    void adjustmentUnderOpacity()
    {
        // An inverting layer at half opacity over grey 0x40: halfway to 0xBF.
        HandDocument h(2, 2);
        h.add(0, 0, 2, 2, 0xFF404040);
        h.doc.layers.emplace_back();
        h.doc.layerCount = 2;
        h.doc.layers[0].next = &h.doc.layers[1];
        h.doc.layers[1].layerKind = 13;
        h.doc.layers[1].opacity = 128;
        QCOMPARE(CompositeDocumentRect(&h.doc, 0, 0, 2, 2), 0);
        const int v = int(h.at(1, 1) & 0xFF);
        QVERIFY2(v >= 0x7D && v <= 0x81, qPrintable(QString::number(v, 16)));
        // Brightness 0 with contrast 50 changes the image.
        HandDocument b(1, 1);
        b.add(0, 0, 1, 1, 0xFF404040);
        b.doc.layers.emplace_back();
        b.doc.layerCount = 2;
        b.doc.layers[0].next = &b.doc.layers[1];
        PSDLayerRecord &l = b.doc.layers[1];
        l.layerKind = 8;
        l.adjustmentPending = 1;
        auto *bc = new BrightnessContrastItem;
        bc->contrast = 50;
        bc->meanValue = 127;
        l.itemKinds[0] = PSD_ITEM_BRIGHTNESS;
        l.itemData[0].reset(bc);
        l.itemCount = 1;
        QCOMPARE(CompositeDocumentRect(&b.doc, 0, 0, 1, 1), 0);
        QVERIFY((b.at(0, 0) & 0xFF) < 0x40);
    }
};

ZV_TEST(TestPsdComposite)

#include "tst_psdcomposite.moc"
