#include "ciobuffer.h"

#include "zvwebguard_p.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {
const char kClass[] = "CIoBuffer";
}

CIoBuffer::CIoBuffer(qint32 type)
{
    zvWebGuardedVoid(kClass, "CIoBuffer", "CIoBuffer2报错", [&] {
        Init();
        SetType(type);
    });
}

CIoBuffer::CIoBuffer()
{
    Init();
}

CIoBuffer::~CIoBuffer()
{
    std::free(start);
}

CIoBuffer *CIoBuffer::FromOverlapped(ZvIocp::Overlapped *record)
{
    if (!record)
        return nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    const size_t offset = offsetof(CIoBuffer, overlapped);
#pragma GCC diagnostic pop
    return reinterpret_cast<CIoBuffer *>(reinterpret_cast<char *>(record) - offset);
}

void CIoBuffer::Init()
{
    zvWebGuardedVoid(kClass, "Init", "CIoBuffer1报错", [&] {
        ioType = IoNone;
        bytesTransferred = 0;
        keepAlive = true;
        dataLength = 0;
        overlapped = ZvIocp::Overlapped();
    });
}

void CIoBuffer::Clear()
{
    zvWebGuardedVoid(kClass, "Clear", "CIoBuffer报错", [&] {
        end = start;
        body = QByteArray();
        Init();
    });
}

void CIoBuffer::SetType(qint32 type)
{
    zvWebGuardedVoid(kClass, "SetType", "CIoBuffer3报错", [&] { ioType = type; });
}

char *CIoBuffer::GetBuffer()
{
    return start;
}

ZvIocp::Buf *CIoBuffer::GetWSABuffer()
{
    return &wsaBuf;
}

void CIoBuffer::reallocate(qint64 capacity)
{
    const qint64 used = end - start;
    char *fresh = static_cast<char *>(std::malloc(size_t(capacity)));
    if (!fresh)
        throw std::bad_alloc();
    if (used > 0)
        std::memcpy(fresh, start, size_t(used));
    std::free(start);
    start = fresh;
    end = fresh + used;
    capEnd = fresh + capacity;
}

void CIoBuffer::Reserve(qint32 size)
{
    zvWebGuardedVoid(kClass, "Reserve", "CIoBuffer报错", [&] {
        if (size < 0)
            return;
        if (capEnd - start < qint64(size) + 1)
            reallocate(qint64(size) + 1);
        wsaBuf.len = quint32(size);
        wsaBuf.buf = start;
    });
}

void CIoBuffer::Shrink(qint32 size)
{
    zvWebGuardedVoid(kClass, "Shrink", "CIoBuffer报错", [&] {
        end = start;
        body = QByteArray();
        if (size < 0 || capEnd - start <= qint64(size) + 1)
            return;
        std::free(start);
        start = end = capEnd = nullptr;
        reallocate(qint64(size) + 1);
        wsaBuf.len = quint32(size);
        wsaBuf.buf = start;
    });
}

void CIoBuffer::IncreaseCapacity(qint32 k)
{
    zvWebGuardedVoid(kClass, "IncreaseCapacity", "CIoBuffer报错", [&] {
        if (k > 0)
            Reserve(qint32(capEnd - start) + k - 1);
    });
}

void CIoBuffer::InsertData(qint32 position, const char *data, qint32 length)
{
    zvWebGuardedVoid(kClass, "InsertData", "CIoBuffer报错", [&] {
        const qint64 used = end - start;
        if (length <= 0 || !data || position < 0 || position > used)
            return;
        if (capEnd - end < length)
            reallocate(qMax(used * 2, used + length));
        std::memmove(start + position + length, start + position, size_t(used - position));
        std::memcpy(start + position, data, size_t(length));
        end += length;
        dataLength += length;
    });
}

void CIoBuffer::append(const char *data, qint32 length)
{
    if (length <= 0 || !data)
        return;
    const qint64 used = end - start;
    if (capEnd - end < length)
        reallocate(qMax(used * 2, used + length));
    std::memcpy(end, data, size_t(length));
    end += length;
    dataLength += length;
}

void CIoBuffer::AddData(const char *data, qint32 length)
{
    zvWebGuardedVoid(kClass, "0AddData", "CIoBuffer4报错", [&] { append(data, length); });
}

void CIoBuffer::AddData(const CIoBuffer &other)
{
    zvWebGuardedVoid(kClass, "1AddData", "CIoBuffer5报错",
                     [&] { append(other.start, other.dataLength); });
}

void CIoBuffer::AddData(const QByteArray &text)
{
    zvWebGuardedVoid(kClass, "2AddData", "CIoBuffer报错",
                     [&] { append(text.constData(), qint32(text.size())); });
}

void CIoBuffer::AddData(qint32 value)
{
    zvWebGuardedVoid(kClass, "4AddData", "CIoBuffer报错", [&] {
        char bytes[4];
        const quint32 v = quint32(value);
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((v >> (8 * i)) & 0xFF);
        append(bytes, 4);
    });
}

void CIoBuffer::AddData(char byte)
{
    zvWebGuardedVoid(kClass, "6AddData", "CIoBuffer报错", [&] { append(&byte, 1); });
}
