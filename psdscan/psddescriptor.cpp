// The action descriptor reader: passing over any value by its type, ids and
// enumerations, points, and the colour, gradient and pattern values.
//
// A descriptor is read inside the block of its additional-information item.
// Counts are checked against the bytes left in that block before they are
// used, nesting is limited, and a value that runs past the block marks the
// reading failed (the reader then reports its failure code). A value of an
// unknown type cannot be passed over: the rest of the block is, and the
// reading ends with what it has.
#include "psdeffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One level of descriptor nesting for as long as it lives.
class DescriptorLevel {
public:
    explicit DescriptorLevel(PSDDocument *doc) : m_doc(doc)
    {
        if (++doc->descriptorDepth > kMaxDescriptorDepth)
            doc->descriptorBroken = true;
    }
    ~DescriptorLevel() { --m_doc->descriptorDepth; }
    DescriptorLevel(const DescriptorLevel &) = delete;
    DescriptorLevel &operator=(const DescriptorLevel &) = delete;
    bool ok() const { return !PSDDescriptorFailed(m_doc); }

private:
    PSDDocument *m_doc;
};

bool stopped(const PSDDocument *doc)
{
    return PSDDescriptorFailed(doc) || PSDDescriptorEnded(doc);
}

// Passes over the rest of the block and ends the reading.
void endReading(PSDDocument *doc)
{
    DiscardPSDBytes(doc, PSDRemaining(doc));
    doc->descriptorEnded = true;
}

// A name of `length` bytes into a 256-byte buffer, cut at the buffer.
void readName(PSDDocument *doc, uint32_t length, char (&name)[kDescriptorNameBytes])
{
    const int64_t kept = std::min<int64_t>(length, kDescriptorNameBytes - 1);
    std::memset(name, 0, sizeof name);
    ReadPSDBytes(doc, name, kept);
    DiscardPSDBytes(doc, int64_t(length) - kept);
}

// A number item of any numeric type; false (the value passed over) otherwise.
bool readNumber(uint32_t type, PSDDocument *doc, double *out)
{
    switch (type) {
    case PSDKey("UntF"):
        ReadPSDUInt32(doc);
        *out = ReadPSDDouble(doc);
        return true;
    case PSDKey("doub"):
        *out = ReadPSDDouble(doc);
        return true;
    case PSDKey("long"):
        *out = double(int32_t(ReadPSDUInt32(doc)));
        return true;
    default:
        DiscardDescriptorValue(type, doc);
        return false;
    }
}

bool isObject(uint32_t type)
{
    return type == PSDKey("Objc") || type == PSDKey("GlbO");
}

// Colour components by key, for the colour classes other than RGB.
struct ColourValues {
    double h = 0, s = 0, b = 0;        // HSBC: degrees, percent, percent
    double c = 0, m = 0, y = 0, k = 0;  // CMYC: percent
    double l = 0, la = 0, lb = 0;       // LbCl
    double gray = 0;                    // Grsc: percent
};

uint32_t hsbToRgb(double h, double s, double v)
{
    s = std::clamp(s / 100.0, 0.0, 1.0);
    v = std::clamp(v / 100.0, 0.0, 1.0);
    h = std::fmod(h, 360.0);
    if (std::isnan(h))
        h = 0;
    if (h < 0)
        h += 360.0;
    const double c = v * s;
    const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c, g = x;
    } else if (h < 120) {
        r = x, g = c;
    } else if (h < 180) {
        g = c, b = x;
    } else if (h < 240) {
        g = x, b = c;
    } else if (h < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    const double m = v - c;
    auto byte = [](double f) { return uint32_t(std::clamp(f * 255.0 + 0.5, 0.0, 255.0)); };
    return PackOpaqueRGB(byte(r + m), byte(g + m), byte(b + m));
}

uint16_t percentComponent(double v)
{
    return uint16_t(std::clamp(v, 0.0, 100.0));
}

} // namespace

void BeginPSDDescriptor(PSDDocument *doc)
{
    doc->readShort = false;
    doc->descriptorDepth = 0;
    doc->descriptorBroken = false;
    doc->descriptorEnded = false;
}

bool PSDDescriptorFailed(const PSDDocument *doc)
{
    return doc->readShort || doc->descriptorBroken;
}

bool PSDDescriptorEnded(const PSDDocument *doc)
{
    return doc->descriptorEnded;
}

void BreakPSDDescriptor(PSDDocument *doc)
{
    doc->descriptorBroken = true;
}

bool PSDCountFits(PSDDocument *doc, uint64_t count, int64_t minBytes)
{
    if (count > uint64_t(PSDRemaining(doc) / minBytes)) {
        doc->descriptorBroken = true;
        return false;
    }
    return true;
}

bool PSDDescriptorKey::is(const char *longName) const
{
    return key == 0 && std::strcmp(name, longName) == 0;
}

bool ReadDescriptorKey(PSDDocument *doc, PSDDescriptorKey *out, bool bounded)
{
    const uint32_t length = ReadPSDUInt32(doc);
    out->key = 0;
    out->name[0] = 0;
    if (length == 0) {
        out->key = ReadPSDUInt32(doc);
        return !stopped(doc);
    }
    if (bounded && int64_t(length) > PSDRemaining(doc)) {
        endReading(doc);
        return false;
    }
    readName(doc, length, out->name);
    return !stopped(doc);
}

int32_t TruncatePSDDouble(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

int32_t ReadUnitValue(PSDDocument *doc)
{
    ReadPSDUInt32(doc);
    return TruncatePSDDouble(ReadPSDDouble(doc));
}

void DiscardUnicodeString(PSDDocument *doc)
{
    DiscardPSDBytes(doc, int64_t(ReadPSDUInt32(doc)) * 2);
}

void DiscardDescriptorId(PSDDocument *doc)
{
    const uint32_t length = ReadPSDUInt32(doc);
    DiscardPSDBytes(doc, length == 0 ? 4 : int64_t(length));
}

void DiscardReferenceValue(PSDDocument *doc)
{
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 4))
        return;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        switch (ReadPSDUInt32(doc)) {
        case PSDKey("prop"):
            DiscardUnicodeString(doc);
            DiscardDescriptorId(doc);
            DiscardDescriptorId(doc);
            break;
        case PSDKey("Clss"):
            DiscardUnicodeString(doc);
            DiscardDescriptorId(doc);
            break;
        case PSDKey("Enmr"):
            DiscardUnicodeString(doc);
            DiscardDescriptorId(doc);
            DiscardDescriptorId(doc);
            DiscardDescriptorId(doc);
            break;
        case PSDKey("rele"):
            DiscardUnicodeString(doc);
            DiscardDescriptorId(doc);
            DiscardPSDBytes(doc, 4);
            break;
        case PSDKey("Idnt"):
        case PSDKey("indx"):
            DiscardPSDBytes(doc, 4);
            break;
        case PSDKey("name"):
            DiscardUnicodeString(doc);
            break;
        default:
            break;
        }
    }
}

void DiscardObjectValue(PSDDocument *doc)
{
    DescriptorLevel level(doc);
    if (!level.ok())
        return;
    DiscardUnicodeString(doc);
    DiscardDescriptorId(doc);
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 9))
        return;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        DiscardDescriptorId(doc);
        const uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            return;
        DiscardDescriptorValue(type, doc);
    }
}

void DiscardListValue(PSDDocument *doc)
{
    DescriptorLevel level(doc);
    if (!level.ok())
        return;
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 4))
        return;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        const uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            return;
        DiscardDescriptorValue(type, doc);
    }
}

void DiscardDoubleValue(PSDDocument *doc)
{
    DiscardPSDBytes(doc, 8);
}

void DiscardUnitFloatValue(PSDDocument *doc)
{
    DiscardPSDBytes(doc, 12);
}

void DiscardTextValue(PSDDocument *doc)
{
    DiscardUnicodeString(doc);
}

void DiscardEnumValue(PSDDocument *doc)
{
    DiscardDescriptorId(doc);
    DiscardDescriptorId(doc);
}

void DiscardIntegerValue(PSDDocument *doc)
{
    DiscardPSDBytes(doc, 4);
}

void DiscardBooleanValue(PSDDocument *doc)
{
    DiscardPSDBytes(doc, 1);
}

void DiscardClassValue(PSDDocument *doc)
{
    DiscardUnicodeString(doc);
    DiscardDescriptorId(doc);
}

void DiscardAliasValue(PSDDocument *doc)
{
    DiscardPSDBytes(doc, ReadPSDUInt32(doc));
}

void DiscardDescriptorValue(uint32_t typeKey, PSDDocument *doc)
{
    switch (typeKey) {
    case PSDKey("obj "):
        DiscardReferenceValue(doc);
        break;
    case PSDKey("Objc"):
    case PSDKey("GlbO"):
        DiscardObjectValue(doc);
        break;
    case PSDKey("VlLs"):
        DiscardListValue(doc);
        break;
    case PSDKey("doub"):
        DiscardDoubleValue(doc);
        break;
    case PSDKey("UntF"):
        DiscardUnitFloatValue(doc);
        break;
    case PSDKey("TEXT"):
        DiscardTextValue(doc);
        break;
    case PSDKey("enum"):
        DiscardEnumValue(doc);
        break;
    case PSDKey("long"):
        DiscardIntegerValue(doc);
        break;
    case PSDKey("bool"):
        DiscardBooleanValue(doc);
        break;
    case PSDKey("type"):
    case PSDKey("GlbC"):
        DiscardClassValue(doc);
        break;
    case PSDKey("alis"):
    case PSDKey("tdta"):  // raw data: a length and the bytes
    case PSDKey("Pth "):
        DiscardAliasValue(doc);
        break;
    case PSDKey("comp"):  // 64-bit integer
        DiscardPSDBytes(doc, 8);
        break;
    case PSDKey("UnFl"): {  // unit key, count, doubles
        ReadPSDUInt32(doc);
        const uint32_t count = ReadPSDUInt32(doc);
        if (PSDCountFits(doc, count, 8))
            DiscardPSDBytes(doc, int64_t(count) * 8);
        break;
    }
    default:
        // Its length cannot be known: nothing after it can be read.
        endReading(doc);
        break;
    }
}

int32_t ReadBlendModeEnum(PSDDocument *doc)
{
    const uint32_t length = ReadPSDUInt32(doc);
    if (length > 0) {
        char name[kDescriptorNameBytes];
        readName(doc, length, name);
        static const struct {
            const char *name;
            int32_t mode;
        } names[] = {
            {"linearBurn", 5}, {"linearDodge", 9}, {"vividLight", 13},
            {"linearLight", 14}, {"pinLight", 15}, {"hardMix", 16},
        };
        for (const auto &n : names) {
            if (std::strcmp(name, n.name) == 0)
                return n.mode;
        }
        return 0;
    }
    switch (ReadPSDUInt32(doc)) {
    case PSDKey("Nrml"): return 0;
    case PSDKey("Dslv"): return 1;
    case PSDKey("Drkn"): return 2;
    case PSDKey("Mltp"): return 3;
    case PSDKey("CBrn"): return 4;
    case PSDKey("Lghn"): return 6;
    case PSDKey("Scrn"): return 7;
    case PSDKey("CDdg"): return 8;
    case PSDKey("Ovrl"): return 10;
    case PSDKey("SftL"): return 11;
    case PSDKey("HrdL"): return 12;
    case PSDKey("Dfrn"): return 17;
    case PSDKey("Xclu"): return 18;
    case PSDKey("H   "): return 19;
    case PSDKey("Strt"): return 20;
    case PSDKey("Clr "): return 21;
    case PSDKey("Lmns"): return 22;
    default: return 0;
    }
}

int32_t ReadTechniqueEnum(PSDDocument *doc)
{
    const uint32_t length = ReadPSDUInt32(doc);
    if (length > 0) {
        DiscardPSDBytes(doc, length);
        return 0;
    }
    switch (ReadPSDUInt32(doc)) {
    case PSDKey("PrBL"): return 1;
    case PSDKey("Slmt"): return 2;
    default: return 0;
    }
}

int32_t ReadGradientStyleEnum(PSDDocument *doc)
{
    ReadPSDUInt32(doc);
    switch (ReadPSDUInt32(doc)) {
    case PSDKey("Rdl "): return 1;
    case PSDKey("Angl"): return 2;
    case PSDKey("Rflc"): return 3;
    case PSDKey("Dmnd"): return 4;
    default: return 0;
    }
}

void ReadPointDescriptor(int32_t *horizontal, int32_t *vertical, PSDDocument *doc)
{
    DescriptorLevel level(doc);
    if (!level.ok())
        return;
    DiscardUnicodeString(doc);
    ReadPSDUInt32(doc);
    ReadPSDUInt32(doc);
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 12))
        return;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        ReadPSDUInt32(doc);
        const uint32_t key = ReadPSDUInt32(doc);
        const uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            return;
        double v = 0;
        if (key == PSDKey("Hrzn")) {
            if (readNumber(type, doc, &v))
                *horizontal = TruncatePSDDouble(v);
        } else if (key == PSDKey("Vrtc")) {
            if (readNumber(type, doc, &v))
                *vertical = TruncatePSDDouble(v);
        } else {
            DiscardDescriptorValue(type, doc);
        }
    }
}

uint32_t ReadColorDescriptor(PSDDocument *doc)
{
    DescriptorLevel level(doc);
    if (!level.ok())
        return PackOpaqueRGB(0, 0, 0);
    DiscardUnicodeString(doc);
    ReadPSDUInt32(doc);
    const uint32_t colourClass = ReadPSDUInt32(doc);
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 9))
        return PackOpaqueRGB(0, 0, 0);
    uint32_t rgb[3] = {0, 0, 0};
    ColourValues values;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        PSDDescriptorKey key;
        if (!ReadDescriptorKey(doc, &key, false))
            break;
        const uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            break;
        double v = 0;
        double *target = nullptr;
        int component = -1;
        switch (key.key) {
        case PSDKey("Rd  "): component = 0; break;
        case PSDKey("Grn "): component = 1; break;
        case PSDKey("Bl  "): component = 2; break;
        case PSDKey("H   "): target = &values.h; break;
        case PSDKey("Strt"): target = &values.s; break;
        case PSDKey("Brgh"): target = &values.b; break;
        case PSDKey("Cyn "): target = &values.c; break;
        case PSDKey("Mgnt"): target = &values.m; break;
        case PSDKey("Ylw "): target = &values.y; break;
        case PSDKey("Blck"): target = &values.k; break;
        case PSDKey("Lmnc"): target = &values.l; break;
        case PSDKey("A   "): target = &values.la; break;
        case PSDKey("B   "): target = &values.lb; break;
        case PSDKey("Gry "): target = &values.gray; break;
        default: break;
        }
        if (component >= 0) {
            if (readNumber(type, doc, &v))
                rgb[component] = uint32_t(TruncatePSDDouble(v + 0.5)) & 0xFF;
        } else if (target) {
            if (readNumber(type, doc, &v))
                *target = v;
        } else {
            DiscardDescriptorValue(type, doc);
        }
    }
    switch (colourClass) {
    case PSDKey("HSBC"):
        return hsbToRgb(values.h, values.s, values.b);
    case PSDKey("CMYC"): {
        const uint16_t c[4] = {percentComponent(values.c), percentComponent(values.m), percentComponent(values.y),
                               percentComponent(values.k)};
        uint32_t out = PackOpaqueRGB(0, 0, 0);
        ConvertPSDColor(&out, 2, c);
        return out;
    }
    case PSDKey("LbCl"):
        return ConvertPSDLab(255, values.l, values.la, values.lb);
    case PSDKey("Grsc"): {
        const uint32_t g = uint32_t(255.0 - std::clamp(values.gray, 0.0, 100.0) * 2.55 + 0.5);
        return PackOpaqueRGB(g, g, g);
    }
    default:
        return PackOpaqueRGB(rgb[0], rgb[1], rgb[2]);
    }
}

namespace {

// The name of a gradient or pattern: the units as stored, bounded by the block.
bool readStoredName(PSDDocument *doc, int32_t *length, std::vector<uint16_t> *name)
{
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 2))
        return false;
    *length = int32_t(count);
    name->assign(count, 0);
    ReadPSDBytes(doc, name->data(), int64_t(count) * 2);
    return true;
}

// The colour type of a stop: an enumeration whose value is FrgC, BckC or UsrS.
void readColorType(uint32_t type, PSDDocument *doc, int32_t *colorType)
{
    if (type != PSDKey("enum")) {
        DiscardDescriptorValue(type, doc);
        return;
    }
    DiscardDescriptorId(doc);
    const uint32_t length = ReadPSDUInt32(doc);
    if (length > 0) {
        DiscardPSDBytes(doc, length);
        return;
    }
    switch (ReadPSDUInt32(doc)) {
    case PSDKey("FrgC"): *colorType = 0; break;
    case PSDKey("BckC"): *colorType = 1; break;
    case PSDKey("UsrS"): *colorType = 2; break;
    default: break;
    }
}

// One stop of a gradient list; the items are taken by their keys.
template <typename Stop, typename OnItem>
void readStop(PSDDocument *doc, OnItem &&onItem)
{
    const uint32_t elementType = ReadPSDUInt32(doc);
    if (!isObject(elementType)) {
        DiscardDescriptorValue(elementType, doc);
        return;
    }
    DescriptorLevel level(doc);
    if (!level.ok())
        return;
    DiscardUnicodeString(doc);
    DiscardDescriptorId(doc);
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 9))
        return;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        PSDDescriptorKey key;
        if (!ReadDescriptorKey(doc, &key, false))
            return;
        const uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            return;
        onItem(key.key, type);
    }
}

} // namespace

// A list value of gradient stops: its count, checked against the bytes left
// (a stop holds at least its type, class and count), then each stop's items
// through readItem. Another value type is passed over. False when the
// reading ends here.
template <typename Stop, typename ReadItem>
bool readStopList(PSDDocument *doc, uint32_t type, int16_t *count, std::vector<Stop> *stops, ReadItem readItem)
{
    if (type != PSDKey("VlLs")) {
        DiscardDescriptorValue(type, doc);
        return true;
    }
    const uint32_t n = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, n, 20))
        return false;
    *count = int16_t(n);
    if (*count < 0 || n > uint32_t(INT16_MAX)) {
        stops->clear();
        endReading(doc);
        return false;
    }
    stops->assign(n, Stop());
    for (Stop &stop : *stops) {
        if (stopped(doc))
            return false;
        readStop<Stop>(doc, [&readItem, &stop](uint32_t k, uint32_t t) { readItem(stop, k, t); });
    }
    return true;
}

void ReadGradientDescriptor(PSDGradient *gradient, PSDDocument *doc)
{
    DescriptorLevel level(doc);
    if (!level.ok())
        return;
    DiscardUnicodeString(doc);
    ReadPSDUInt32(doc);
    ReadPSDUInt32(doc);
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 9))
        return;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        PSDDescriptorKey key;
        if (!ReadDescriptorKey(doc, &key, false))
            return;
        const uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            return;
        double v = 0;
        switch (key.key) {
        case PSDKey("Nm  "):
            if (type != PSDKey("TEXT")) {
                DiscardDescriptorValue(type, doc);
                break;
            }
            readStoredName(doc, &gradient->nameLength, &gradient->name);
            break;
        case PSDKey("Intr"):
            if (readNumber(type, doc, &v))
                gradient->smoothness = TruncatePSDDouble(v);
            break;
        case PSDKey("Clrs"): {
            const bool read = readStopList(doc, type, &gradient->colorStopCount, &gradient->colorStops,
                                           [doc](PSDColorStop &stop, uint32_t k, uint32_t t) {
                double d = 0;
                switch (k) {
                case PSDKey("Clr "):
                    if (isObject(t))
                        stop.color = ReadColorDescriptor(doc);
                    else
                        DiscardDescriptorValue(t, doc);
                    break;
                case PSDKey("Type"):
                    readColorType(t, doc, &stop.colorType);
                    break;
                case PSDKey("Lctn"):
                    if (readNumber(t, doc, &d))
                        stop.location = TruncatePSDDouble(d);
                    break;
                case PSDKey("Mdpn"):
                    if (readNumber(t, doc, &d))
                        stop.midpoint = TruncatePSDDouble(d);
                    break;
                default:
                    DiscardDescriptorValue(t, doc);
                    break;
                }
            });
            if (!read)
                return;
            break;
        }
        case PSDKey("Trns"): {
            const bool read = readStopList(doc, type, &gradient->opacityStopCount, &gradient->opacityStops,
                                           [doc](PSDOpacityStop &stop, uint32_t k, uint32_t t) {
                double d = 0;
                switch (k) {
                case PSDKey("Opct"):
                    if (readNumber(t, doc, &d))
                        stop.opacity = int16_t(TruncatePSDDouble(d));
                    break;
                case PSDKey("Lctn"):
                    if (readNumber(t, doc, &d))
                        stop.location = TruncatePSDDouble(d);
                    break;
                case PSDKey("Mdpn"):
                    if (readNumber(t, doc, &d))
                        stop.midpoint = TruncatePSDDouble(d);
                    break;
                default:
                    DiscardDescriptorValue(t, doc);
                    break;
                }
            });
            if (!read)
                return;
            break;
        }
        default:
            // GrdF (the form) among them.
            DiscardDescriptorValue(type, doc);
            break;
        }
    }
}

void ReadPatternDescriptor(PSDPatternRef *pattern, PSDDocument *doc)
{
    DescriptorLevel level(doc);
    if (!level.ok())
        return;
    DiscardUnicodeString(doc);
    ReadPSDUInt32(doc);
    ReadPSDUInt32(doc);
    const uint32_t count = ReadPSDUInt32(doc);
    if (!PSDCountFits(doc, count, 9))
        return;
    for (uint32_t i = 0; i < count && !stopped(doc); ++i) {
        PSDDescriptorKey key;
        if (!ReadDescriptorKey(doc, &key, false))
            return;
        const uint32_t type = ReadPSDUInt32(doc);
        if (stopped(doc))
            return;
        if (type != PSDKey("TEXT") || (key.key != PSDKey("Idnt") && key.key != PSDKey("Nm  "))) {
            DiscardDescriptorValue(type, doc);
            continue;
        }
        if (key.key == PSDKey("Nm  ")) {
            readStoredName(doc, &pattern->nameLength, &pattern->name);
            continue;
        }
        // The id keeps the low byte of each unit, cut at its buffer.
        const uint32_t n = ReadPSDUInt32(doc);
        if (!PSDCountFits(doc, n, 2))
            return;
        std::memset(pattern->id, 0, sizeof pattern->id);
        for (uint32_t u = 0; u < n; ++u) {
            const uint16_t unit = ReadPSDUInt16(doc);
            if (u < sizeof pattern->id - 1)
                pattern->id[u] = char(unit & 0xFF);
        }
    }
}
