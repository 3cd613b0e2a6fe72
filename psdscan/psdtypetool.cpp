// Text layers: the TySh block, whose values are found by searching its raw
// bytes for literal keys in a fixed order, and the older tySh block, read
// field by field.
//
// Both are outside input. Every read inside the text block is checked
// against the end of its buffer; a count that runs past the buffer, or text
// and warp descriptors that run past the block, fail the load (-40). Engine
// data that lacks a key the answers need leaves the layer without text
// answers and the rest of the document loads.
#include "psditems.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

uint32_t u32At(const uint8_t *buffer, int64_t length, int64_t at)
{
    uint32_t v = 0;
    for (int64_t i = at; i < at + 4; ++i)
        v = v << 8 | ((i >= 0 && i < length) ? buffer[i] : 0);
    return v;
}

double doubleAt(const uint8_t *buffer, int64_t length, int64_t at)
{
    uint64_t bits = 0;
    for (int64_t i = at; i < at + 8; ++i)
        bits = bits << 8 | ((i >= 0 && i < length) ? buffer[i] : 0);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool bytesAre(const uint8_t *buffer, int64_t length, int64_t at, const char *text, int64_t n)
{
    return at >= 0 && n <= length - at && std::memcmp(buffer + at, text, size_t(n)) == 0;
}

// "AdobeInvisFont" and "SimSun" as UTF-16 big-endian.
bool isUtf16(const uint8_t *bytes, int64_t n, const char *ascii)
{
    const int64_t count = int64_t(std::strlen(ascii));
    if (n != count * 2)
        return false;
    for (int64_t i = 0; i < count; ++i) {
        if (bytes[2 * i] != 0 || bytes[2 * i + 1] != uint8_t(ascii[i]))
            return false;
    }
    return true;
}

// Walks a descriptor of the block copy without keeping anything: false when
// it runs past the copy (counts included).
bool descriptorFits(PSDDocument *copy)
{
    BeginPSDDescriptor(copy);
    DiscardObjectValue(copy);
    return !PSDDescriptorFailed(copy);
}

class TextParse {
public:
    TextParse(const uint8_t *buffer, int64_t length, TypeToolItem *item)
        : b(buffer), n(length), item(item)
    {
    }

    int run();

private:
    const uint8_t *b;
    int64_t n;
    TypeToolItem *item;
    int64_t pos = 0;

    // Searches `key` from the current position; -1 when it is absent.
    int64_t find(const char *key)
    {
        const int64_t p = FindBytesEnd(b, n, key, int64_t(std::strlen(key)), pos);
        if (p >= 0)
            pos = p;
        return p;
    }
    double number() const { return ParsePSDNumber(b, n, pos); }
    bool isTrue() const { return bytesAre(b, n, pos, "true", 4); }
    int fontName();
};

int TextParse::fontName()
{
    const int64_t q = pos;
    const int64_t open = FindBytesEnd(b, n, "[", 1, q);
    const int64_t close = FindBytesEnd(b, n, "]", 1, q);
    int64_t r = q;
    for (;;) {
        const int64_t p = FindBytesEnd(b, n, "Name ", 5, r);
        if (p < open || p > close) {
            static const uint8_t simSun[] = {0, 'S', 0, 'i', 0, 'm', 0, 'S', 0, 'u', 0, 'n', 0, 0};
            item->fontName.assign(7, 0);
            std::memcpy(item->fontName.data(), simSun, sizeof simSun);
            item->fontNameCount = 7;
            pos = p < 0 ? 0 : p;
            return PSD_OK;
        }
        const int64_t o = FindBytesEnd(b, n, "(", 1, p);
        if (o < 0)
            return -37;
        const int64_t c = FindBytesEnd(b, n, ")", 1, o);
        if (c < 0)
            return -37;
        // The name follows "(" and a byte-order mark; an empty or cut name
        // gives no bytes, never a negative length.
        const int64_t start = std::min(o + 2, n);
        const int64_t bytes = std::max<int64_t>(0, std::min(c - o - 3, n - start));
        if (isUtf16(b + start, bytes, "AdobeInvisFont") || isUtf16(b + start, bytes, "SimSun")) {
            r = p;
            continue;
        }
        item->fontName.assign(size_t(bytes / 2 + 1), 0);
        std::memcpy(item->fontName.data(), b + start, size_t(bytes));
        item->fontNameCount = int32_t(bytes / 2 + 1);
        pos = o;
        return PSD_OK;
    }
}

int TextParse::run()
{
    // The text: a count and its units, all inside the buffer.
    if (find("TEXT") < 0)
        return -7;
    const uint32_t count = u32At(b, n, pos);
    if (pos + 4 > n || int64_t(count) > (n - pos - 4) / 2)
        return PSD_ERR_TEXT_BLOCK;
    item->text.assign(count, 0);
    if (count > 0)
        std::memcpy(item->text.data(), b + pos + 4, size_t(count) * 2);
    item->textCount = int32_t(count);

    if (find("Orntenum") < 0)
        pos = 0;
    if (find("Ornt") < 0)
        return -8;
    item->orientation = u32At(b, n, pos + 4);
    if (find("Annt") < 0)
        return -9;
    item->antiAliasing = u32At(b, n, pos) == 0 ? u32At(b, n, pos + 4) : PSDKey("AnSh");
    if (find("Justification ") < 0)
        return -16;
    item->justification = pos < n ? char(b[pos]) : 0;

    struct NumberKey {
        const char *key;
        int code;
        double TypeToolItem::*field;
    };
    static const NumberKey paragraph[] = {
        {"FirstLineIndent ", -17, &TypeToolItem::firstLineIndent},
        {"StartIndent ", -17, &TypeToolItem::startIndent},
        {"EndIndent ", -17, &TypeToolItem::endIndent},
        {"SpaceBefore ", -24, &TypeToolItem::spaceBefore},
        {"SpaceAfter ", -24, &TypeToolItem::spaceAfter},
        {"FontSize ", -25, &TypeToolItem::fontSize},
    };
    for (const NumberKey &k : paragraph) {
        if (find(k.key) < 0)
            return k.code;
        item->*k.field = number();
    }
    if (find("FauxBold ") < 0)
        return -26;
    item->fauxBold = isTrue();
    if (find("FauxItalic ") < 0)
        return -27;
    item->fauxItalic = isTrue();
    if (find("AutoLeading ") < 0)
        return -28;
    item->autoLeading = isTrue();
    if (!item->autoLeading) {
        if (find("Leading ") < 0)
            return -53;
        item->leading = number();
    }
    static const NumberKey style[] = {
        {"HorizontalScale ", -29, &TypeToolItem::horizontalScale},
        {"VerticalScale ", -30, &TypeToolItem::verticalScale},
        {"Tracking ", -31, &TypeToolItem::tracking},
        {"BaselineShift ", -32, &TypeToolItem::baselineShift},
    };
    for (const NumberKey &k : style) {
        if (find(k.key) < 0)
            return k.code;
        item->*k.field = number();
    }
    if (find("Underline ") < 0)
        return -33;
    item->underline = isTrue();
    if (find("Strikethrough ") < 0)
        return -34;
    item->strikethrough = isTrue();
    if (find("Tsume ") < 0)
        return -35;
    item->tsume = number();

    if (find("FillColor") < 0 || find("Values [ ") < 0)
        return -36;
    uint32_t rgb[3] = {};
    for (uint32_t &c : rgb) {
        if (find(" ") < 0)
            return -36;
        c = uint32_t(TruncatePSDDouble(number() * 255 + 0.5)) & 0xFF;
    }
    item->fillColor = rgb[0] << 16 | rgb[1] << 8 | rgb[2];

    if (find("FontSet") < 0)
        return -37;
    const int r = fontName();
    if (r != PSD_OK)
        return r;

    item->warp.reset(new (std::nothrow) TypeToolWarp());
    if (!item->warp)
        return PSD_ERR_MEMORY;
    if (find("warpStyleenum") < 0)
        pos = 0;
    if (find("warpStyle") < 0)
        return -38;
    const uint32_t styleLength = u32At(b, n, pos);
    if (pos + 4 > n || int64_t(styleLength) > n - pos - 4)
        return PSD_ERR_TEXT_BLOCK;
    item->warp->style.assign(reinterpret_cast<const char *>(b + pos + 4), styleLength);
    item->warp->style.resize(std::strlen(item->warp->style.c_str()));
    if (find("warpValuedoub") < 0)
        return -38;
    item->warp->bend = doubleAt(b, n, pos);
    if (find("warpPerspectivedoub") < 0)
        return -38;
    item->warp->horizontalDistortion = doubleAt(b, n, pos);
    if (find("warpPerspectiveOtherdoub") < 0)
        return -38;
    item->warp->verticalDistortion = doubleAt(b, n, pos);
    if (find("Ornt") < 0)
        return -38;
    item->warp->rotation = u32At(b, n, pos + 4);
    return PSD_OK;
}

template <typename T>
bool allocate(std::vector<T> *v, int64_t count, int64_t minBytes, PSDDocument *doc)
{
    // A negative count, or more entries than the block can hold, cannot be allocated.
    if (count < 0 || count > PSDRemaining(doc) / minBytes)
        return false;
    v->assign(size_t(count), T());
    return true;
}

// A length byte and that many bytes, kept in a 256-byte field.
void readShortName(PSDDocument *doc, char (&field)[256])
{
    const uint8_t length = ReadPSDUInt8(doc);
    ReadPSDBytes(doc, field, length);
}

} // namespace

int64_t FindBytesEnd(const uint8_t *buffer, int64_t length, const char *key, int64_t keyLength, int64_t start)
{
    if (keyLength <= 0 || !buffer)
        return -1;
    if (start < 0)
        start = 0;
    for (int64_t s = start; s <= length - keyLength; ++s) {
        if (buffer[s] == uint8_t(key[0]) && std::memcmp(buffer + s, key, size_t(keyLength)) == 0)
            return s + keyLength;
    }
    return -1;
}

double ParsePSDNumber(const uint8_t *buffer, int64_t length, int64_t at)
{
    if (at < 0)
        return 0;
    auto space = [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < length && space(buffer[at]))
        ++at;
    char text[80];
    const int64_t n = std::min<int64_t>(length - at, int64_t(sizeof text) - 1);
    if (n <= 0)
        return 0;
    std::memcpy(text, buffer + at, size_t(n));
    text[n] = 0;
    const char *first = text;
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
        if (*first == '+' || *first == '-')
            return 0;
    }
    double v = 0;
    const auto result = std::from_chars(first, text + n, v, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return 0;
    if (result.ec == std::errc::result_out_of_range) {
        // atof's answer for a number out of range: infinity, or 0 for an
        // underflow (a negative exponent).
        const std::string digits(first, result.ptr);
        const size_t e = digits.find_first_of("eE");
        v = e != std::string::npos && digits.find('-', e) != std::string::npos ? 0.0 : HUGE_VAL;
    }
    return negative ? -v : v;
}

int ParseTypeToolText(const uint8_t *buffer, int64_t length, TypeToolItem *item)
{
    TextParse parse(buffer, length, item);
    const int r = parse.run();
    if (r == PSD_ERR_TEXT_BLOCK || r == PSD_ERR_MEMORY)
        return r;
    item->missingKey = r;
    return PSD_OK;
}

int ReadTypeToolLayer(PSDDocument *doc, PSDLayerRecord *layer, int64_t length)
{
    const int64_t start = doc->position;
    auto *item = new (std::nothrow) TypeToolItem();
    if (!item || !AddPSDItem(layer, PSD_ITEM_TEXT, item))
        return PSD_ERR_MEMORY;
    if (int16_t(ReadPSDUInt16(doc)) != 1)
        return PSD_ERR_TEXT_BLOCK;
    for (double &v : item->transform)
        v = ReadPSDDouble(doc);
    if (int16_t(ReadPSDUInt16(doc)) != 50)
        return PSD_ERR_TEXT_BLOCK;
    if (ReadPSDUInt32(doc) != 16)
        return PSD_ERR_TEXT_BLOCK;
    const int64_t left = std::min(length - (doc->position - start), PSDRemaining(doc));
    if (left <= 0)
        return PSD_ERR_TEXT_BLOCK;

    // The rest of the block, read as a source of its own: the descriptors are
    // walked to see that they fit, then the bytes are searched.
    std::unique_ptr<PSDDocument> copy(new (std::nothrow) PSDDocument);
    if (!copy)
        return PSD_ERR_MEMORY;
    copy->buffer.resize(size_t(left));
    if (ReadPSDBytes(doc, copy->buffer.data(), left) != left)
        return PSD_ERR_TEXT_BLOCK;
    copy->size = left;
    copy->limits[0] = left;
    if (!descriptorFits(copy.get()))
        return PSD_ERR_TEXT_BLOCK;
    if (!PSDDescriptorEnded(copy.get()) && PSDRemaining(copy.get()) > 0) {
        // Warp version and descriptor version, then the warp descriptor.
        DiscardPSDBytes(copy.get(), 6);
        if (copy->readShort || !descriptorFits(copy.get()))
            return PSD_ERR_TEXT_BLOCK;
    }
    const int r = ParseTypeToolText(copy->buffer.data(), left, item);
    if (r != PSD_OK)
        return r;
    layer->adjustmentPending = 1;
    return PSD_OK;
}

int ReadLegacyTypeToolLayer(PSDDocument *doc, PSDLayerRecord *layer)
{
    auto *item = new (std::nothrow) LegacyTypeToolItem();
    if (!item || !AddPSDItem(layer, PSD_ITEM_OLD_TEXT, item))
        return PSD_ERR_MEMORY;
    if (int16_t(ReadPSDUInt16(doc)) != 1)
        return PSD_ERR_TEXT_BLOCK;
    for (double &v : item->transform)
        v = ReadPSDDouble(doc);
    if (int16_t(ReadPSDUInt16(doc)) != 6)
        return PSD_ERR_TEXT_BLOCK;

    item->faceCount = int16_t(ReadPSDUInt16(doc));
    if (!allocate(&item->faces, item->faceCount, 15, doc))
        return PSD_ERR_MEMORY;
    for (LegacyTypeFace &face : item->faces) {
        face.mark = ReadPSDUInt16(doc);
        face.fontType = ReadPSDUInt32(doc);
        readShortName(doc, face.fontName);
        readShortName(doc, face.familyName);
        readShortName(doc, face.styleName);
        face.script = ReadPSDUInt16(doc);
        face.designAxisCount = ReadPSDUInt32(doc);
        if (!allocate(&face.designVector, int64_t(face.designAxisCount), 4, doc))
            return PSD_ERR_MEMORY;
        for (uint32_t &v : face.designVector)
            v = ReadPSDUInt32(doc);
    }

    item->styleCount = int16_t(ReadPSDUInt16(doc));
    if (!allocate(&item->styles, item->styleCount, 27, doc))
        return PSD_ERR_MEMORY;
    for (LegacyTypeStyle &style : item->styles) {
        style.mark = ReadPSDUInt16(doc);
        style.faceMark = ReadPSDUInt16(doc);
        style.size = ReadPSDUInt32(doc);
        style.tracking = ReadPSDUInt32(doc);
        style.kerning = ReadPSDUInt32(doc);
        style.leading = ReadPSDUInt32(doc);
        style.baselineShift = ReadPSDUInt32(doc);
        style.autoKern = ReadPSDBool(doc);
        ReadPSDUInt8(doc);
        style.rotate = ReadPSDBool(doc);
    }

    item->textType = ReadPSDUInt16(doc);
    item->scalingFactor = ReadPSDUInt32(doc);
    item->characterCount = ReadPSDUInt32(doc);
    item->horizontalPlacement = ReadPSDUInt32(doc);
    item->verticalPlacement = ReadPSDUInt32(doc);
    item->selectionStart = ReadPSDUInt32(doc);
    item->selectionEnd = ReadPSDUInt32(doc);

    item->lineCount = int16_t(ReadPSDUInt16(doc));
    if (!allocate(&item->lines, item->lineCount, 12, doc))
        return PSD_ERR_MEMORY;
    for (LegacyTypeLine &line : item->lines) {
        line.characterCount = ReadPSDUInt32(doc);
        line.orientation = ReadPSDUInt16(doc);
        line.alignment = ReadPSDUInt16(doc);
        line.actualCharacter = ReadPSDUInt16(doc);
        line.style = ReadPSDUInt16(doc);
    }
    item->color = ReadPSDColor(doc);
    item->antiAliasing = ReadPSDBool(doc);
    layer->adjustmentPending = 1;
    return PSD_OK;
}

std::string FourCCToText(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

std::string FormatPSDFixed(double value)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return std::string();
    return std::string(text, result.ptr);
}
