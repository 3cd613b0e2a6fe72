// The bounded big-endian reader every parser of psdscan uses. A file source
// reads through one 4096-byte buffer (larger reads go straight to the caller,
// larger passes are seeks); a memory source reads the document's private copy.
// Nothing is ever delivered past the end of the innermost open PSDBlock.
#include "psddocument.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

int64_t currentEnd(const PSDDocument *doc)
{
    return std::min(doc->limits[doc->blockDepth], doc->size);
}

int64_t clipToBlock(const PSDDocument *doc, int64_t n)
{
    const int64_t left = currentEnd(doc) - doc->position;
    if (left <= 0 || n <= 0)
        return 0;
    return std::min(n, left);
}

bool ensureReadBuffer(PSDDocument *doc)
{
    if (doc->buffer.empty())
        doc->buffer.resize(kReadBufferSize);
    return true;
}

int64_t fileTransfer(PSDDocument *doc, uint8_t *dst, int64_t n)
{
    if (!ensureReadBuffer(doc))
        return 0;
    int64_t done = 0;
    const int64_t held = doc->bufferFill - doc->bufferPos;
    if (held > 0) {
        const int64_t take = std::min(held, n);
        if (dst)
            std::memcpy(dst, doc->buffer.data() + doc->bufferPos, size_t(take));
        doc->bufferPos += int32_t(take);
        done += take;
        n -= take;
    }
    if (n > kReadBufferSize) {
        if (dst) {
            done += int64_t(std::fread(dst + done, 1, size_t(n), doc->file));
        } else if (fseeko(doc->file, off_t(n), SEEK_CUR) == 0) {
            done += n;
        }
    } else if (n > 0) {
        doc->bufferFill = int32_t(std::fread(doc->buffer.data(), 1, kReadBufferSize, doc->file));
        const int64_t take = std::min<int64_t>(n, doc->bufferFill);
        if (dst)
            std::memcpy(dst + done, doc->buffer.data(), size_t(take));
        doc->bufferPos = int32_t(take);
        done += take;
    }
    return done;
}

int64_t transfer(PSDDocument *doc, uint8_t *dst, int64_t n)
{
    const int64_t asked = n;
    n = clipToBlock(doc, n);
    if (n < asked)
        doc->readShort = true;
    if (n == 0)
        return 0;
    int64_t done;
    if (doc->file) {
        done = fileTransfer(doc, dst, n);
    } else {
        if (dst)
            std::memcpy(dst, doc->buffer.data() + doc->position, size_t(n));
        done = n;
    }
    if (done < n)
        doc->readShort = true;
    doc->position += done;
    return done;
}

template <int N>
bool readExact(PSDDocument *doc, uint8_t (&bytes)[N])
{
    return transfer(doc, bytes, N) == N;
}

bool hostIsBigEndian()
{
    static const bool big = [] {
        const uint32_t one = 1;
        uint8_t first;
        std::memcpy(&first, &one, 1);
        return first == 0;
    }();
    return big;
}

} // namespace

int64_t PSDRemaining(const PSDDocument *doc)
{
    return std::max<int64_t>(0, currentEnd(doc) - doc->position);
}

int ReadPSDSectionLength(PSDDocument *doc, uint32_t *length)
{
    *length = ReadPSDUInt32(doc);
    return int64_t(*length) > PSDRemaining(doc) ? PSD_ERR_OPEN : PSD_OK;
}

bool ChargePSDMemory(PSDDocument *doc, int64_t bytes)
{
    if (bytes < 0 || bytes > doc->memoryBudget)
        return false;
    doc->memoryBudget -= bytes;
    return true;
}

void ReleasePSDMemory(PSDDocument *doc, int64_t bytes)
{
    if (bytes > 0)
        doc->memoryBudget += bytes;
}

bool GrowPlaneBuffer(PSDDocument *doc, uint64_t bytes)
{
    if (doc->planeBuffer.size() >= bytes)
        return true;
    return bytes <= SIZE_MAX && ResizeCharged(doc, &doc->planeBuffer, size_t(bytes));
}

int64_t ReadPSDBytes(PSDDocument *doc, void *dst, int64_t n)
{
    if (n < 0)
        return -1;
    if (!dst)
        return 0;
    return transfer(doc, static_cast<uint8_t *>(dst), n);
}

int64_t DiscardPSDBytes(PSDDocument *doc, int64_t n)
{
    return transfer(doc, nullptr, n);
}

int64_t PassPSDBytes(PSDDocument *doc, int64_t n, const uint8_t **view, int64_t *at)
{
    *at = doc->position;
    *view = !doc->file && doc->position < int64_t(doc->buffer.size()) ? doc->buffer.data() + doc->position : nullptr;
    return transfer(doc, nullptr, n);
}

int64_t ReadPSDFileAt(const PSDDocument *doc, int64_t at, uint8_t *dst, int64_t n)
{
    if (!doc->file || at < 0 || n <= 0)
        return 0;
    const int fd = fileno(doc->file);
    int64_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, dst + done, size_t(std::min<int64_t>(n - done, 1 << 30)), off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

uint8_t ReadPSDUInt8(PSDDocument *doc)
{
    uint8_t b[1] = {0};
    return readExact(doc, b) ? b[0] : 0;
}

uint8_t ReadPSDBool(PSDDocument *doc)
{
    return ReadPSDUInt8(doc) != 0 ? 1 : 0;
}

uint16_t ReadPSDUInt16(PSDDocument *doc)
{
    uint8_t b[2];
    if (!readExact(doc, b))
        return 0;
    return uint16_t(b[0] << 8 | b[1]);
}

uint32_t ReadPSDUInt32(PSDDocument *doc)
{
    uint8_t b[4];
    if (!readExact(doc, b))
        return 0;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

float ReadPSDFloat(PSDDocument *doc)
{
    uint8_t b[4];
    if (!readExact(doc, b))
        return 0.0f;
    if (!hostIsBigEndian())
        std::reverse(b, b + 4);
    float v;
    std::memcpy(&v, b, 4);
    return v;
}

double ReadPSDDouble(PSDDocument *doc)
{
    uint8_t b[8];
    if (!readExact(doc, b))
        return 0.0;
    if (!hostIsBigEndian())
        std::reverse(b, b + 8);
    double v;
    std::memcpy(&v, b, 8);
    return v;
}

int32_t BlendIndexOfKey(uint32_t key)
{
    static const uint32_t keys[kBlendModeNames] = {
        PSDKey("norm"), PSDKey("diss"), PSDKey("dark"), PSDKey("mul "), PSDKey("idiv"), PSDKey("lbrn"),
        PSDKey("lite"), PSDKey("scrn"), PSDKey("div "), PSDKey("lddg"), PSDKey("over"), PSDKey("sLit"),
        PSDKey("hLit"), PSDKey("vLit"), PSDKey("lLit"), PSDKey("pLit"), PSDKey("hMix"), PSDKey("diff"),
        PSDKey("smud"), PSDKey("hue "), PSDKey("sat "), PSDKey("colr"), PSDKey("lum "),
    };
    for (int i = 0; i < kBlendModeNames; ++i) {
        if (keys[i] == key)
            return i;
    }
    return key == PSDKey("pass") ? kBlendPassThrough : 0;
}

int32_t ReadPSDBlendKey(PSDDocument *doc)
{
    return BlendIndexOfKey(ReadPSDUInt32(doc));
}

uint32_t ReadPSDColor(PSDDocument *doc)
{
    const int space = int16_t(ReadPSDUInt16(doc));
    uint16_t components[4];
    for (uint16_t &c : components) {
        // The high byte, sign-extended: 0x8000..0xFFFF give 0xFF80..0xFFFF.
        c = uint16_t(int16_t(ReadPSDUInt16(doc)) >> 8);
    }
    uint32_t colour = 0x00FFFFFF;
    ConvertPSDColor(&colour, space, components);
    return colour;
}

PSDBlock::PSDBlock(PSDDocument *doc, int64_t length)
    : m_doc(doc), m_start(doc->position), m_ok(doc->blockDepth < kMaxBlockDepth)
{
    if (!m_ok)
        return;
    const int64_t outer = currentEnd(doc);
    const int64_t end = length <= 0 ? m_start : std::min(outer, m_start + length);
    doc->limits[++doc->blockDepth] = std::max(end, m_start);
}

PSDBlock::~PSDBlock()
{
    if (!m_ok)
        return;
    DiscardPSDBytes(m_doc, PSDRemaining(m_doc));
    --m_doc->blockDepth;
}

int64_t PSDBlock::remaining() const
{
    return PSDRemaining(m_doc);
}
