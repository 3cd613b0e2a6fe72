#include "typeexchange.h"

#include <QByteArray>

namespace {

QString exchange(TextCallback callback, const QString &text)
{
    if (!callback)
        return QString();
    const QByteArray input = text.toUtf8(); // QByteArray data is NUL-terminated
    QByteArray buffer(TypeExchange::BufferSize, '0');
    int result = callback(input.constData(), buffer.data());
    if (result >= TypeExchange::BufferSize) {
        buffer = QByteArray(result, '0');
        result = callback(input.constData(), buffer.data());
    }
    if (result <= 0)
        return QString();
    // Only bytes inside the buffer are read: a callback that reports more
    // than it wrote gives the buffer's "0" fill, never undefined memory.
    int end = buffer.indexOf('\0');
    if (end < 0)
        end = buffer.size();
    return QString::fromUtf8(buffer.constData(), end).left(result);
}

} // namespace

QString TypeExchange::encode(TextCallback callback, const QString &text)
{
    return exchange(callback, text);
}

QString TypeExchange::decode(TextCallback callback, const QString &fileForm)
{
    QByteArray bytes = QByteArray::fromBase64(exchange(callback, fileForm).toLatin1());
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}
