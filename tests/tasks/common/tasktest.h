// Helpers shared by the task program tests.
#pragma once

#include <QFile>
#include <QImage>
#include <QLCDNumber>
#include <QPointer>
#include <QProcess>
#include <QApplication>
#include <zvwindowlink.h>
#include <QtTest/QtTest>

namespace TaskTest {

// Deletes the windows a test left behind (child dialogs go with their parents).
inline void deleteTopLevelWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->parentWidget())
            windows << widget;
    }
    qDeleteAll(windows);
}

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

// Sends "close" to the program's window by title, as the exam client does,
// until it is delivered or the program has ended (the sender may see the
// connection go before it hears back). True when it went or the program ended.
inline bool closeByTitle(QProcess &program, const QString &title)
{
    QElapsedTimer clock;
    clock.start();
    while (program.state() != QProcess::NotRunning && clock.elapsed() < 10000) {
        if (ZvWindowLink::send(title, "close"))
            return true;
        QTest::qWait(50);
    }
    return program.state() == QProcess::NotRunning;
}

} // namespace TaskTest
