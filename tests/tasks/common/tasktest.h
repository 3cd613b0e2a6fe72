// Helpers shared by the task program tests.
#pragma once

#include <QFile>
#include <QImage>
#include <QLCDNumber>
#include <QtTest/QtTest>

namespace TaskTest {

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// QLCDNumber keeps no readable text: true when lcd looks like a twin beside
// it (same parent, size and style) that displays text.
inline bool lcdShows(QLCDNumber *lcd, const QString &text)
{
    QLCDNumber twin(lcd->parentWidget());
    twin.setGeometry(lcd->geometry());
    twin.setSegmentStyle(lcd->segmentStyle());
    twin.setDigitCount(lcd->digitCount());
    twin.display(text);
    return lcd->grab().toImage() == twin.grab().toImage();
}

} // namespace TaskTest
