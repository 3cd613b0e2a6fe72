// The unit of every overlapped socket operation of the HTTP server: the
// operation's overlapped record, its kind and byte count, and a growable byte
// store. One buffer serves a connection's accept, every receive and every
// reply; it belongs to one operation (one thread) at a time.
#pragma once

#include "zviocp.h"

#include <QByteArray>

class CIoBuffer
{
public:
    enum IoType { IoNone = -1, IoConnect = 0, IoAccept = 1, IoRecv = 2, IoSend = 3, IoFile = 5 };

    explicit CIoBuffer(qint32 type);
    CIoBuffer();
    virtual ~CIoBuffer();

    // The buffer whose overlapped member is the given record.
    static CIoBuffer *FromOverlapped(ZvIocp::Overlapped *overlapped);

    void Init();
    void Clear();
    void SetType(qint32 type);
    qint32 GetType() const { return ioType; }
    void SetTransferred(qint32 count) { bytesTransferred = count; }
    qint32 GetTransferred() const { return bytesTransferred; }
    qint32 GetDataLength() const { return dataLength; }
    qint32 GetCapacity() const { return qint32(capEnd - start); }
    char *GetBuffer();
    ZvIocp::Buf *GetWSABuffer();

    void Reserve(qint32 size);
    // Empties the buffer and gives back capacity above size + 1 bytes: a
    // buffer that grew for a large reply returns to the receive size.
    void Shrink(qint32 size);
    void IncreaseCapacity(qint32 k);
    void InsertData(qint32 position, const char *data, qint32 length);

    void AddData(const char *data, qint32 length);  // "0AddData"
    void AddData(const CIoBuffer &other);           // "1AddData"
    void AddData(const QByteArray &text);           // "2AddData"
    void AddData(qint32 value);                     // "4AddData", little-endian
    void AddData(char byte);                        // "6AddData"

    // A reply's body sent after the buffer's bytes without being copied in
    // (a shared array, such as a cached page); Clear and Shrink drop it.
    void AttachBody(const QByteArray &bytes) { body = bytes; }
    const QByteArray &Body() const { return body; }
    void ReleaseBody() { body = QByteArray(); }

    ZvIocp::Overlapped overlapped;
    bool keepAlive = true; // what the last reply announced; the engine does not act on it

private:
    void append(const char *data, qint32 length);
    void reallocate(qint64 capacity);

    qint32 ioType = IoNone;
    qint32 bytesTransferred = 0;
    qint32 dataLength = 0;
    char *start = nullptr;  // owned
    char *end = nullptr;    // end of the added data
    char *capEnd = nullptr; // end of the capacity
    ZvIocp::Buf wsaBuf;
    QByteArray body;

    Q_DISABLE_COPY(CIoBuffer)
};
