// Contour curves: the control points of a contour descriptor become a
// 256-entry table through a Catmull-Rom spline stepped by forward differences.
#include "psdeffects.h"

#include <cmath>
#include <cstring>

namespace {

const double kCatmullRom[4][4] = {
    {-0.5, 1.5, -1.5, 0.5},
    {1.0, -2.5, 2.0, -0.5},
    {-0.5, 0.0, 0.5, 0.0},
    {0.0, 1.0, 0.0, 0.0},
};
constexpr int kSegmentSteps = 512;

int level(double v)
{
    if (v <= 0)
        return 0;
    if (v >= 255)
        return 255;
    return int(v);
}

bool isObject(uint32_t type)
{
    return type == PSDKey("Objc") || type == PSDKey("GlbO");
}

// The curve list: its points while they fit the arrays; a list of 0 or more
// than 256 points is passed over and leaves the table as it was.
void readCurve(PSDContour table, PSDDocument *doc)
{
    const uint32_t n = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, n, 4))
        return;
    if (n == 0 || n > uint32_t(kContourPoints)) {
        for (uint32_t i = 0; i < n && !PSDDescriptorFailed(doc) && !PSDDescriptorEnded(doc); ++i)
            DiscardDescriptorValue(ReadPSDUInt32(doc), doc);
        return;
    }
    uint8_t h[kContourPoints] = {};
    uint8_t v[kContourPoints] = {};
    uint8_t corner[kContourPoints] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t elementType = ReadPSDUInt32(doc);
        if (!isObject(elementType)) {
            DiscardDescriptorValue(elementType, doc);
            continue;
        }
        DiscardUnicodeString(doc);
        ReadPSDUInt32(doc);
        ReadPSDUInt32(doc);
        const uint32_t m = ReadPSDUInt32(doc);
        if (!PSDCountFits(doc, m, 12))
            return;
        for (uint32_t j = 0; j < m; ++j) {
            ReadPSDUInt32(doc);
            const uint32_t key = ReadPSDUInt32(doc);
            const uint32_t type = ReadPSDUInt32(doc);
            if (PSDDescriptorFailed(doc) || PSDDescriptorEnded(doc))
                return;
            if (key == PSDKey("Cnty") && type == PSDKey("bool")) {
                corner[i] = uint8_t(1 - ReadPSDBool(doc));
            } else if ((key == PSDKey("Hrzn") || key == PSDKey("Vrtc")) && type == PSDKey("doub")) {
                const uint8_t value = uint8_t(TruncatePSDDouble(ReadPSDDouble(doc)) & 0xFF);
                (key == PSDKey("Hrzn") ? h : v)[i] = value;
            } else {
                DiscardDescriptorValue(type, doc);
            }
        }
        if (PSDDescriptorFailed(doc) || PSDDescriptorEnded(doc))
            return;
    }
    BuildContourTable(table, int(n), h, v, corner);
}

} // namespace

void InitContourTable(PSDContour table)
{
    for (int x = 0; x < kContourPoints; ++x)
        table[x] = uint8_t(x);
}

void MultiplyMatrix4(const double a[4][4], const double b[4][4], double result[4][4])
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[i][k] * b[k][j];
            result[i][j] = sum;
        }
    }
}

void InterpolateContourSegment(PSDContour table, const uint8_t *h, const uint8_t *v, const uint8_t *corner, int p0,
                               int p1, int p2, int p3)
{
    if (corner[p1] == 1)
        p0 = p1;
    if (corner[p2] == 1)
        p3 = p2;
    const int points[4] = {p0, p1, p2, p3};
    double g[4][4] = {};
    for (int r = 0; r < 4; ++r) {
        g[r][0] = h[points[r]];
        g[r][1] = v[points[r]];
    }
    double c[4][4];
    MultiplyMatrix4(kCatmullRom, g, c);
    const double d = 1.0 / kSegmentSteps;
    const double e[4][4] = {
        {0, 0, 0, 1},
        {d * d * d, d * d, d, 0},
        {6 * d * d * d, 2 * d * d, 0, 0},
        {6 * d * d * d, 0, 0, 0},
    };
    double f[4][4];
    MultiplyMatrix4(e, c, f);
    double x = f[0][0], dx = f[1][0], d2x = f[2][0], d3x = f[3][0];
    double y = f[0][1], dy = f[1][1], d2y = f[2][1], d3y = f[3][1];
    int px = level(x);
    int py = level(y);
    table[px] = uint8_t(py);
    for (int i = 0; i < kSegmentSteps; ++i) {
        x += dx;
        dx += d2x;
        d2x += d3x;
        y += dy;
        dy += d2y;
        d2y += d3y;
        const int xi = level(std::trunc(x + 0.5));
        const int yi = level(std::trunc(y + 0.5));
        if (xi != px || yi != py)
            table[xi] = uint8_t(yi);
        px = xi;
        py = yi;
    }
}

void BuildContourTable(PSDContour table, int n, const uint8_t *h, const uint8_t *v, const uint8_t *corner)
{
    if (n <= 0 || n > kContourPoints)
        return;
    for (int x = 0; x < h[0]; ++x)
        table[x] = v[0];
    for (int x = h[n - 1]; x <= 255; ++x)
        table[x] = v[n - 1];
    for (int i = 0; i + 1 < n; ++i)
        InterpolateContourSegment(table, h, v, corner, i == 0 ? 0 : i - 1, i, i + 1, i + 2 < n ? i + 2 : n - 1);
    for (int i = 0; i < n; ++i)
        table[h[i]] = v[i];
}

void ReadContourDescriptor(PSDContour table, PSDDocument *doc)
{
    if (++doc->descriptorDepth > kMaxDescriptorDepth)
        BreakPSDDescriptor(doc);
    struct Leave {
        PSDDocument *doc;
        ~Leave() { --doc->descriptorDepth; }
    } leave{doc};
    if (PSDDescriptorFailed(doc))
        return;
    DiscardUnicodeString(doc);
    ReadPSDUInt32(doc);
    ReadPSDUInt32(doc);
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 9))
        return;
    // Items by key: the name (passed over) and the curve list.
    for (uint32_t i = 0; i < count && !PSDDescriptorFailed(doc) && !PSDDescriptorEnded(doc); ++i) {
        PSDDescriptorKey key;
        if (!ReadDescriptorKey(doc, &key, false))
            return;
        const uint32_t type = ReadPSDUInt32(doc);
        if (PSDDescriptorFailed(doc) || PSDDescriptorEnded(doc))
            return;
        if (key.key == PSDKey("Crv ") && type == PSDKey("VlLs"))
            readCurve(table, doc);
        else
            DiscardDescriptorValue(type, doc);
    }
}
