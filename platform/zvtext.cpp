#include "zvtext.h"

#include <QTextCodec>

namespace {

QTextCodec *gbk()
{
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec;
}

} // namespace

QString ZvText::fromGbk(const QByteArray &bytes)
{
    return gbk() ? gbk()->toUnicode(bytes) : QString::fromLatin1(bytes);
}

QByteArray ZvText::toGbk(const QString &text)
{
    return gbk() ? gbk()->fromUnicode(text) : text.toLatin1();
}

bool ZvText::isValidUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString ZvText::decodeFile(const QByteArray &bytes)
{
    // codecForUtfText knows the UTF-8, UTF-16 and UTF-32 marks.
    QTextCodec *marked = QTextCodec::codecForUtfText(bytes, nullptr);
    if (marked)
        return marked->toUnicode(bytes); // the codec drops the mark
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return fromGbk(bytes);
}
