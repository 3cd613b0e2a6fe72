// Channel image data of layers: decoding of the compressed planes (raw,
// PackBits, zip, zip with prediction), conversion of planes to packed ARGB,
// and the single-colour conversions of the item readers.
//
// Every decoder writes only inside its plane: raw copies take what the
// channel holds, PackBits input is bounded per row and output per plane, and
// the rest of a plane that the data does not reach is zero.
#include "psddocument.h"

#include "psdtasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Plane slots of the decoded layer channels.
enum Slot { SlotAlpha = 0, SlotRed = 1, SlotGreen = 2, SlotBlue = 3, SlotMask = 4, SlotCount = 5 };

int slotOfChannel(int id)
{
    switch (id) {
    case -1:
        return SlotAlpha;
    case 0:
        return SlotRed;
    case 1:
        return SlotGreen;
    case 2:
        return SlotBlue;
    case -2:
        return SlotMask;
    default:
        return -1;
    }
}

inline uint8_t sampleAt(const uint8_t *plane, int64_t i, int step)
{
    return plane ? plane[i * step] : 0;
}

uint32_t cmykToRgb(uint32_t alpha, uint32_t c, uint32_t m, uint32_t y, uint32_t k)
{
    auto channel = [k](uint32_t v) { return (65535 - (v * (255 - k) + k * 256)) >> 8; };
    return PackARGB(alpha, channel(c), channel(m), channel(y));
}

} // namespace

int64_t PSDPlaneBytes(int depth, int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    switch (depth) {
    case 1:
        return (width + 7) / 8 * height;
    case 8:
        return width * height;
    case 16:
        return width * height * 2;
    default:
        return 0;
    }
}

namespace {

// Decodes the PackBits data of one row (`count` bytes) into out[at..outSize);
// returns `at` plus the bytes the row describes, written or not.
int64_t decodeRunLengthRow(const uint8_t *p, int64_t count, uint8_t *out, int64_t at, int64_t outSize)
{
    const uint8_t *const end = p + count;
    int64_t produced = at;
    while (p < end) {
        const int h = *p++;
        if (h == 128)
            continue;
        const bool literal = h < 128;
        if (!literal && p >= end)
            break;
        // A literal run is cut at the end of its row's bytes.
        const int64_t n = literal ? std::min<int64_t>(h + 1, end - p) : 257 - h;
        const int64_t room = outSize - produced;
        if (n <= room) {
            uint8_t *dst = out + produced;
            // Runs are short in busy images: a plain loop beats a library
            // call below 16 bytes.
            if (n >= 16) {
                if (literal)
                    std::memcpy(dst, p, size_t(n));
                else
                    std::memset(dst, *p, size_t(n));
            } else if (literal) {
                for (int64_t i = 0; i < n; ++i)
                    dst[i] = p[i];
            } else {
                const uint8_t v = *p;
                for (int64_t i = 0; i < n; ++i)
                    dst[i] = v;
            }
        } else if (room > 0) {
            if (literal)
                std::memcpy(out + produced, p, size_t(room));
            else
                std::memset(out + produced, *p, size_t(room));
        }
        p += literal ? n : 1;
        produced += n;
    }
    return produced;
}

} // namespace

int64_t DecodePSDRunLength(const uint8_t *in, int64_t inSize, int64_t rows, uint8_t *out, int64_t outSize)
{
    if (rows < 0 || rows * 2 > inSize)
        return -1;
    const uint8_t *data = in + rows * 2;
    int64_t dataLeft = inSize - rows * 2;
    int64_t produced = 0;
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t count = std::min<int64_t>(int64_t(in[2 * r]) << 8 | in[2 * r + 1], dataLeft);
        produced = decodeRunLengthRow(data, count, out, produced, outSize);
        data += count;
        dataLeft -= count;
    }
    return produced;
}

void InflatePSDPlane(const uint8_t *in, int64_t inSize, uint8_t *out, int64_t outSize)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return;
    int64_t inDone = 0;
    int64_t outDone = 0;
    int r = Z_OK;
    while (r == Z_OK && outDone < outSize) {
        if (zs.avail_in == 0) {
            const int64_t take = std::min<int64_t>(inSize - inDone, 1 << 30);
            if (take <= 0)
                break;
            zs.next_in = const_cast<Bytef *>(in + inDone);
            zs.avail_in = uInt(take);
            inDone += take;
        }
        const int64_t room = std::min<int64_t>(outSize - outDone, 1 << 30);
        zs.next_out = out + outDone;
        zs.avail_out = uInt(room);
        r = inflate(&zs, Z_NO_FLUSH);
        outDone += room - int64_t(zs.avail_out);
    }
    inflateEnd(&zs);
}

void PredictPSDPlane(uint8_t *plane, int64_t planeBytes, int64_t rowSamples, int depth)
{
    if (rowSamples <= 0)
        return;
    if (depth == 16) {
        const int64_t rowBytes = rowSamples * 2;
        for (int64_t start = 0; start + 1 < planeBytes; start += rowBytes) {
            const int64_t end = std::min(start + rowBytes, planeBytes - 1);
            for (int64_t i = start + 2; i + 1 <= end; i += 2) {
                const uint32_t prev = uint32_t(plane[i - 2]) << 8 | plane[i - 1];
                const uint32_t v = (uint32_t(plane[i]) << 8 | plane[i + 1]) + prev;
                plane[i] = uint8_t(v >> 8);
                plane[i + 1] = uint8_t(v);
            }
        }
    } else {
        for (int64_t start = 0; start < planeBytes; start += rowSamples) {
            const int64_t end = std::min(start + rowSamples, planeBytes);
            for (int64_t i = start + 1; i < end; ++i)
                plane[i] = uint8_t(plane[i] + plane[i - 1]);
        }
    }
}

bool ConvertPSDPlanes(int mode, int depth, const uint8_t *const *planes, int planeCount, int64_t width,
                      int64_t height, const std::vector<uint32_t> &palette, uint32_t *out)
{
    const int64_t count = width * height;
    auto plane = [planes, planeCount](int i) { return i < planeCount ? planes[i] : nullptr; };
    if (mode == 0) {
        if (depth != 1)
            return false;
        const uint8_t *bits = plane(0);
        const int64_t rowBytes = (width + 7) / 8;
        for (int64_t y = 0; y < height; ++y) {
            for (int64_t x = 0; x < width; ++x) {
                const bool set = bits && (bits[y * rowBytes + x / 8] & (0x80 >> (x % 8)));
                out[y * width + x] = set ? 0xFF000000u : 0xFFFFFFFFu;
            }
        }
        return true;
    }
    if (depth != 8 && depth != 16)
        return false;
    const int step = depth / 8;
    switch (mode) {
    case 1:
    case 8: {
        const bool alpha = planeCount == 2;
        const uint8_t *a = alpha ? plane(0) : nullptr;
        const uint8_t *g = plane(alpha ? 1 : 0);
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t v = sampleAt(g, i, step);
            out[i] = PackARGB(a ? sampleAt(a, i, step) : 255, v, v, v);
        }
        return true;
    }
    case 2: {
        if (depth != 8)
            return false;
        const uint8_t *index = plane(0);
        for (int64_t i = 0; i < count; ++i) {
            const size_t k = sampleAt(index, i, 1);
            out[i] = k < palette.size() ? palette[k] : 0x00FFFFFFu;
        }
        return true;
    }
    case 3: {
        const int first = planeCount == 4 ? 1 : 0;
        const uint8_t *a = planeCount == 4 ? plane(0) : nullptr;
        const uint8_t *r = plane(first), *g = plane(first + 1), *b = plane(first + 2);
        if (step == 1 && r && g && b) {
            // The common case, kept simple enough to vectorise.
            if (a) {
                for (int64_t i = 0; i < count; ++i)
                    out[i] = uint32_t(a[i]) << 24 | uint32_t(r[i]) << 16 | uint32_t(g[i]) << 8 | b[i];
            } else {
                for (int64_t i = 0; i < count; ++i)
                    out[i] = 0xFF000000u | uint32_t(r[i]) << 16 | uint32_t(g[i]) << 8 | b[i];
            }
            return true;
        }
        for (int64_t i = 0; i < count; ++i) {
            out[i] = PackARGB(a ? sampleAt(a, i, step) : 255, sampleAt(r, i, step), sampleAt(g, i, step),
                              sampleAt(b, i, step));
        }
        return true;
    }
    case 4: {
        const int first = planeCount == 5 ? 1 : 0;
        const uint8_t *a = planeCount == 5 ? plane(0) : nullptr;
        for (int64_t i = 0; i < count; ++i) {
            out[i] = cmykToRgb(a ? sampleAt(a, i, step) : 255, 255 - sampleAt(plane(first), i, step),
                               255 - sampleAt(plane(first + 1), i, step), 255 - sampleAt(plane(first + 2), i, step),
                               255 - sampleAt(plane(first + 3), i, step));
        }
        return true;
    }
    case 7: {
        if (depth != 8)
            return false;
        const bool withK = planeCount >= 4;
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t k = withK ? 255 - sampleAt(plane(3), i, 1) : 0;
            out[i] = cmykToRgb(255, 255 - sampleAt(plane(0), i, 1), 255 - sampleAt(plane(1), i, 1),
                               255 - sampleAt(plane(2), i, 1), k);
        }
        return true;
    }
    case 9: {
        const int first = planeCount == 4 ? 1 : 0;
        const uint8_t *a = planeCount == 4 ? plane(0) : nullptr;
        for (int64_t i = 0; i < count; ++i) {
            const double l = double(sampleAt(plane(first), i, step) * 100 >> 8);
            const double la = double(int(sampleAt(plane(first + 1), i, step)) - 128);
            const double lb = double(int(sampleAt(plane(first + 2), i, step)) - 128);
            out[i] = ConvertPSDLab(a ? sampleAt(a, i, step) : 255, l, la, lb);
        }
        return true;
    }
    default:
        return false;
    }
}

namespace {

// A colour or alpha channel of a layer whose decoding waits for the
// parallel pass. PackBits data of 8-bit layers is decoded by rows, straight
// into the bands that are packed to ARGB; other data into its plane first.
struct PendingChannel {
    enum Kind { None, Plane, Rows };
    Kind kind = None;
    int compression = 0;
    const uint8_t *data = nullptr;  // the compressed bytes, once read
    int64_t length = 0;
    int64_t fileOffset = -1;      // where a file source holds them (read by the parallel pass)
    uint8_t *readInto = nullptr;  // and where they go (= data)
    std::vector<int64_t> rowStarts;   // Rows: rows + 1 offsets of the row data
    std::atomic<bool> uneven{false};  // Rows: a row did not describe exactly one row of samples
};

// The offsets of the PackBits rows: each row's count, cut at the end of the data.
void findRows(PendingChannel &c, int64_t rows)
{
    int64_t at = rows * 2;
    for (int64_t r = 0; r < rows; ++r) {
        c.rowStarts[size_t(r)] = at;
        at += std::min<int64_t>(int64_t(c.data[2 * r]) << 8 | c.data[2 * r + 1], c.length - at);
    }
    c.rowStarts[size_t(rows)] = at;
}

void decodePlane(const PendingChannel &c, int64_t rows, int64_t rowSamples, int depth,
                 uint8_t *out, int64_t outSize)
{
    if (c.compression == 1) {
        const int64_t produced = DecodePSDRunLength(c.data, c.length, rows, out, outSize);
        if (produced >= 0 && produced < outSize)
            std::memset(out + produced, 0, size_t(outSize - produced));
    } else {
        std::memset(out, 0, size_t(outSize));
        InflatePSDPlane(c.data, c.length, out, outSize);
        if (c.compression == 3)
            PredictPSDPlane(out, outSize, rowSamples, depth);
    }
}

#if defined(__SSE2__)
// Bytes a row decoded by decodeRowInBand may write past its end.
constexpr int64_t kRowSlack = 16;

// decodeRunLengthRow for a row of a band buffer: runs go in 16-byte stores,
// which may write up to kRowSlack bytes past the row (into the next row,
// decoded after it, or the buffer's slack) and read past the row's data as
// far as `dataEnd`. Returns the bytes the row describes.
int64_t decodeRowInBand(const uint8_t *p, int64_t count, const uint8_t *dataEnd, uint8_t *out, int64_t width)
{
    const uint8_t *const end = p + count;
    int64_t produced = 0;
    while (p < end) {
        const int h = *p++;
        if (h == 128)
            continue;
        const bool literal = h < 128;
        if (!literal && p >= end)
            break;
        const int64_t n = literal ? std::min<int64_t>(h + 1, end - p) : 257 - h;
        if (n > width - produced)
            return decodeRunLengthRow(p - 1, end - p + 1, out, produced, width);  // the row is uneven
        uint8_t *dst = out + produced;
        if (!literal) {
            const __m128i v = _mm_set1_epi8(char(*p));
            for (int64_t i = 0; i < n; i += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
        } else if (dataEnd - p >= ((n + 15) & ~int64_t(15))) {
            for (int64_t i = 0; i < n; i += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
        } else {
            std::memcpy(dst, p, size_t(n));
        }
        p += literal ? n : 1;
        produced += n;
    }
    return produced;
}
#else
constexpr int64_t kRowSlack = 0;

int64_t decodeRowInBand(const uint8_t *p, int64_t count, const uint8_t *, uint8_t *out, int64_t width)
{
    return decodeRunLengthRow(p, count, out, 0, width);
}
#endif

// Packs 8-bit planes (alpha, red, green, blue; alpha missing: opaque) of
// `count` pixels to ARGB as ConvertPSDPlanes does. The pixels are written
// past the cache: nothing reads them before the whole layer is done.
void packPlanes8(const uint8_t *const *planes, bool alpha, int64_t count, uint32_t *out)
{
    const uint8_t *a = alpha ? planes[0] : nullptr;
    const uint8_t *r = planes[alpha ? 1 : 0], *g = planes[alpha ? 2 : 1], *b = planes[alpha ? 3 : 2];
    int64_t i = 0;
    auto one = [&](int64_t k) {
        out[k] = uint32_t(a ? a[k] : 255) << 24 | uint32_t(r[k]) << 16 | uint32_t(g[k]) << 8 | b[k];
    };
#if defined(__SSE2__)
    for (; i < count && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i)
        one(i);
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    for (; count - i >= 16; i += 16) {
        const __m128i va = a ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i)) : opaque;
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + i));
        const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        const __m128i bgLow = _mm_unpacklo_epi8(vb, vg), bgHigh = _mm_unpackhi_epi8(vb, vg);
        const __m128i raLow = _mm_unpacklo_epi8(vr, va), raHigh = _mm_unpackhi_epi8(vr, va);
        __m128i *dst = reinterpret_cast<__m128i *>(out + i);
        _mm_stream_si128(dst, _mm_unpacklo_epi16(bgLow, raLow));
        _mm_stream_si128(dst + 1, _mm_unpackhi_epi16(bgLow, raLow));
        _mm_stream_si128(dst + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
        _mm_stream_si128(dst + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
    }
    _mm_sfence();
#endif
    for (; i < count; ++i)
        one(i);
}

} // namespace

int ReadPSDLayerChannels(PSDDocument *doc, PSDLayerRecord *layer)
{
    const int depth = doc->depth;
    const int64_t layerPlane = PSDPlaneBytes(depth, layer->width, layer->height);
    const int64_t maskPlane = depth == 1 ? 0 : PSDPlaneBytes(depth, layer->maskWidth, layer->maskHeight);
    doc->layerPlaneBytes = layerPlane;
    doc->planeStride = std::max(layerPlane, maskPlane);
    if (doc->planeStride <= 0) {
        for (const PSDChannelInfo &channel : layer->channels)
            DiscardPSDBytes(doc, channel.length);
        return PSD_OK;
    }

    // Slots for alpha, red, green, blue and the user mask.
    const int64_t needed = layerPlane * 4 + maskPlane;
    if (!GrowPlaneBuffer(doc, uint64_t(needed)))
        return PSD_ERR_MEMORY;
    uint8_t *slots[SlotCount] = {};
    const int64_t slotBytes[SlotCount] = {layerPlane, layerPlane, layerPlane, layerPlane, maskPlane};
    for (int s = 0; s < SlotCount; ++s)
        slots[s] = doc->planeBuffer.data() + s * layerPlane;
    bool present[SlotCount] = {};
    PendingChannel pending[SlotCount];
    const bool wantPixels = !layer->pixels.empty();

    // The channels are checked in file order as they come; the colour and
    // alpha data is decoded afterwards, by the worker threads, which also
    // read it from a file source.
    int64_t rawNeed = 0;
    for (const PSDChannelInfo &channel : layer->channels)
        rawNeed += std::max<int64_t>(0, int64_t(channel.length) - 2);
    rawNeed = std::min(rawNeed, PSDRemaining(doc));
    if (int64_t(doc->rawBuffer.size()) < rawNeed) {
        PSDVector<uint8_t>().swap(doc->rawBuffer);
        doc->rawBuffer.resize(size_t(rawNeed));
    }
    int64_t rawUsed = 0;

    for (const PSDChannelInfo &channel : layer->channels) {
        // -3 is the real user mask of a layer with a vector mask: kept as data, not decoded.
        if (channel.id < -3)
            return PSD_ERR_GENERIC;
        const int64_t n = int64_t(channel.length) - 2;
        const int compression = ReadPSDUInt16(doc);
        if (n <= 0)
            continue;
        if (n > PSDRemaining(doc))
            return PSD_ERR_EMPTY;
        if (compression > 3 || (compression == 1 && depth != 8 && depth != 16))
            return PSD_ERR_COMPRESSION;
        int slot = slotOfChannel(channel.id);
        if (slot >= 0 && present[slot])
            slot = -1;  // a repeated id: the first channel counts
        if (slot < 0) {
            DiscardPSDBytes(doc, n);
            continue;
        }
        present[slot] = true;
        uint8_t *out = slots[slot];
        const int64_t outSize = slotBytes[slot];
        const bool isMask = slot == SlotMask;
        const int64_t rows = isMask ? layer->maskHeight : layer->height;
        const int64_t rowSamples = isMask ? layer->maskWidth : layer->width;
        if (compression == 0) {
            const int64_t take = std::min(n, outSize);
            if (ReadPSDBytes(doc, out, take) != take)
                return PSD_ERR_EMPTY;
            std::memset(out + take, 0, size_t(outSize - take));
            DiscardPSDBytes(doc, n - take);
            continue;
        }
        if (n > int64_t(doc->rawBuffer.size()) - rawUsed)
            return PSD_ERR_EMPTY;  // cannot happen: the buffer holds what remains
        if (compression == 1 && (rows < 0 || rows * 2 > n))
            return PSD_ERR_GENERIC;  // the row count table does not fit
        PendingChannel &c = pending[slot];
        c.compression = compression;
        c.length = n;
        if (isMask || !wantPixels) {
            uint8_t *raw = doc->rawBuffer.data() + rawUsed;
            if (ReadPSDBytes(doc, raw, n) != n)
                return PSD_ERR_EMPTY;
            if (!isMask)
                continue;  // nothing reads the plane
            rawUsed += n;
            c.data = raw;
            if (compression == 1 && DecodePSDRunLength(raw, n, rows, out, outSize) != outSize)
                return PSD_ERR_GENERIC;
            if (compression != 1)
                decodePlane(c, rows, rowSamples, depth, out, outSize);
            continue;
        }
        const uint8_t *view = nullptr;
        int64_t at = 0;
        if (PassPSDBytes(doc, n, &view, &at) != n)
            return PSD_ERR_EMPTY;
        if (view) {
            c.data = view;
        } else {
            c.readInto = doc->rawBuffer.data() + rawUsed;
            c.data = c.readInto;
            c.fileOffset = at;
            rawUsed += n;
        }
        c.kind = compression == 1 && depth == 8 ? PendingChannel::Rows : PendingChannel::Plane;
        if (c.kind == PendingChannel::Rows)
            c.rowStarts.resize(size_t(rows) + 1);
    }

    if (wantPixels) {
        if (!present[SlotRed] || !present[SlotGreen] || !present[SlotBlue])
            return PSD_ERR_GENERIC;
        const int64_t width = layer->width, height = layer->height;
        int list[SlotCount];
        int listed = 0;
        for (int s = SlotAlpha; s <= SlotBlue; ++s) {
            if (pending[s].kind != PendingChannel::None)
                list[listed++] = s;
        }
        // The channels of a file source read in pieces, spread over the
        // workers; then the row offsets found or the whole planes decoded.
        constexpr int64_t kReadPiece = int64_t(1) << 20;
        struct Piece {
            int slot;
            int64_t at;
        };
        std::vector<Piece> pieces;
        int64_t readBytes = 0;
        for (int i = 0; i < listed; ++i) {
            const PendingChannel &c = pending[list[i]];
            for (int64_t at = 0; c.fileOffset >= 0 && at < c.length; at += kReadPiece)
                pieces.push_back({list[i], at});
            readBytes += c.fileOffset >= 0 ? c.length : 0;
        }
        // The decoded layer: what decides whether a pass is worth threads.
        const int64_t pixelBytes = width * height * 4;
        std::atomic<bool> readShort{false};
        RunPSDTasks(int64_t(pieces.size()), readBytes, [&](int64_t i, int) {
            const PendingChannel &c = pending[pieces[size_t(i)].slot];
            const int64_t at = pieces[size_t(i)].at, n = std::min(kReadPiece, c.length - at);
            if (ReadPSDFileAt(doc, c.fileOffset + at, c.readInto + at, n) != n)
                readShort.store(true, std::memory_order_relaxed);
        });
        if (readShort.load(std::memory_order_relaxed))
            return PSD_ERR_EMPTY;
        // Finding the rows reads only their counts; a whole plane is decoded.
        int64_t decodeBytes = 0;
        for (int i = 0; i < listed; ++i)
            decodeBytes += pending[list[i]].kind == PendingChannel::Rows ? height * 2 : slotBytes[list[i]];
        RunPSDTasks(listed, decodeBytes, [&](int64_t i, int) {
            PendingChannel &c = pending[list[i]];
            if (c.kind == PendingChannel::Rows)
                findRows(c, height);
            else
                decodePlane(c, height, width, depth, slots[list[i]], slotBytes[list[i]]);
        });

        // Loads accept RGB documents only; depth 1 has no RGB rule and leaves the pixels unset.
        const int first = present[SlotAlpha] ? SlotAlpha : SlotRed;
        const int planeCount = SlotBlue - first + 1;
        const int step = depth / 8;
        constexpr int64_t kBandRows = 16;
        const int64_t bands = (height + kBandRows - 1) / kBandRows;
        const int workers = PSDWorkersFor(bands, pixelBytes);
        const int64_t bandBytes = kBandRows * width + kRowSlack;
        std::vector<uint8_t> rowBuffers;
        if (std::any_of(pending, pending + SlotCount, [](const PendingChannel &c) { return c.kind == PendingChannel::Rows; }))
            rowBuffers.resize(size_t(workers * 4 * bandBytes));
        uint32_t *pixels = layer->pixels.data();
        RunPSDTasks(bands, pixelBytes, [&](int64_t band, int worker) {
            const int64_t y0 = band * kBandRows, y1 = std::min(height, y0 + kBandRows);
            const uint8_t *planes[4] = {};
            for (int k = 0; k < planeCount; ++k) {
                PendingChannel &c = pending[first + k];
                if (c.kind != PendingChannel::Rows) {
                    planes[k] = slots[first + k] + y0 * width * step;
                    continue;
                }
                uint8_t *buffer = rowBuffers.data() + (int64_t(worker) * 4 + k) * bandBytes;
                for (int64_t y = y0; y < y1; ++y) {
                    const int64_t at = c.rowStarts[size_t(y)];
                    const int64_t count = c.rowStarts[size_t(y) + 1] - at;
                    if (decodeRowInBand(c.data + at, count, c.data + c.length, buffer + (y - y0) * width, width)
                        != width)
                        c.uneven.store(true, std::memory_order_relaxed);
                }
                planes[k] = buffer;
            }
            if (depth == 8)
                packPlanes8(planes, planeCount == 4, (y1 - y0) * width, pixels + y0 * width);
            else
                ConvertPSDPlanes(3, depth, planes, planeCount, width, y1 - y0, doc->palette, pixels + y0 * width);
        });
        bool uneven = false;
        for (const PendingChannel &c : pending)
            uneven = uneven || c.uneven.load(std::memory_order_relaxed);
        if (uneven) {
            // Rows that run into each other: decode the planes whole, as one
            // stream, and pack again.
            for (int s = SlotAlpha; s <= SlotBlue; ++s) {
                if (pending[s].kind == PendingChannel::Rows)
                    decodePlane(pending[s], height, width, depth, slots[s], slotBytes[s]);
            }
            ConvertPSDPlanes(3, depth, slots + first, planeCount, width, height, doc->palette, pixels);
        }
    }
    if (!layer->maskPixels.empty() && present[SlotMask]) {
        const int step = depth / 8;
        for (size_t i = 0; i < layer->maskPixels.size(); ++i)
            layer->maskPixels[i] = slots[SlotMask][int64_t(i) * step];
    }
    return PSD_OK;
}

void FillPSDWords(uint32_t *words, uint32_t value, int64_t n)
{
    if (n <= 0)
        return;
    words[0] = value;
    int64_t done = 1;
    while (done < n) {
        const int64_t take = std::min(done, n - done);
        std::memcpy(words + done, words, size_t(take) * sizeof(uint32_t));
        done += take;
    }
}

uint32_t ConvertPSDHsl(uint32_t alpha, double h, double s, double l)
{
    uint32_t r, g, b;
    if (s == 0.0) {
        r = g = b = uint32_t(int64_t(255.0 * l)) & 0xFF;
    } else {
        const double q = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
        const double p = 2.0 * l - q;
        auto channel = [p, q](double x) {
            x = std::fmod(x, 360.0);
            if (x < 0)
                x += 360.0;
            double v;
            if (x < 60.0)
                v = p + (q - p) * x / 60.0;
            else if (x < 180.0)
                v = q;
            else if (x < 240.0)
                v = p + (q - p) * (240.0 - x) / 60.0;
            else
                v = p;
            return uint32_t(int64_t(255.0 * v)) & 0xFF;
        };
        r = channel(h + 120.0);
        g = channel(h);
        b = channel(h - 120.0);
    }
    return PackARGB(alpha, r, g, b);
}

uint32_t ConvertPSDLab(uint32_t alpha, double l, double a, double b)
{
    double y = (l + 16.0) / 116.0;
    double x = a / 500.0 + y;
    double z = y - b / 200.0;
    auto f = [](double t) {
        const double t3 = t * t * t;
        return t3 > 0.008856 ? t3 : (t - 16.0 / 116.0) / 7.787;
    };
    const double X = 95.047 * f(x) / 100.0;
    const double Y = 100.0 * f(y) / 100.0;
    const double Z = 108.883 * f(z) / 100.0;
    const double rgb[3] = {
        3.2406 * X - 1.5372 * Y - 0.4986 * Z,
        -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
        0.0557 * X - 0.2040 * Y + 1.0570 * Z,
    };
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
        const double v = rgb[i] > 0.0031308 ? 1.055 * std::pow(rgb[i], 1.0 / 2.4) - 0.055 : 12.92 * rgb[i];
        const double scaled = v * 256.0;
        c[i] = scaled <= 0.0 ? 0 : scaled >= 255.0 ? 255 : uint32_t(scaled);
    }
    return PackARGB(alpha, c[0], c[1], c[2]);
}

int ConvertPSDColor(uint32_t *out, int space, const uint16_t components[4])
{
    const double c0 = components[0], c1 = components[1], c2 = components[2], c3 = components[3];
    switch (space) {
    case 0:
        *out = PackOpaqueRGB(components[0] & 0xFF, components[1] & 0xFF, components[2] & 0xFF);
        return PSD_OK;
    case 1:
        *out = ConvertPSDHsl(255, c0, c1 / 100.0, c2 / 100.0);
        return PSD_OK;
    case 2: {
        const double k = c3 / 100.0;
        auto channel = [k](double v) {
            const double x = std::trunc(255.0 * (1.0 - (k + (1.0 - k) * v)));
            return x <= 0.0 ? 0u : x >= 255.0 ? 255u : uint32_t(x);
        };
        *out = PackOpaqueRGB(channel(c0 / 100.0), channel(c1 / 100.0), channel(c2 / 100.0));
        return PSD_OK;
    }
    case 7:
        *out = ConvertPSDLab(255, c0, c1, c2);
        return PSD_OK;
    default:
        *out = 0x00FFFFFF;
        return PSD_ERR_COLOR_SPACE;
    }
}
