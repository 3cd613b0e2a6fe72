// Helpers shared by the task program tests.
#pragma once

#include <QFile>
#include <QImage>
#include <QLCDNumber>
#include <QPointer>
#include <QProcess>
#include <QApplication>
#include <QMimeData>
#include <QTextEdit>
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

// Counts the given events that get past the filters in front of it.
class EventSpy : public QObject
{
public:
    explicit EventSpy(QList<QEvent::Type> types)
        : types(std::move(types))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        seen += types.contains(event->type()) ? 1 : 0;
        return false;
    }
    QList<QEvent::Type> types;
    int seen = 0;
};

// Clicks the middle button on the field, which under X11 pastes the
// selection at the pointer. The window's filter is put back in front of a
// spy, so the answer is how many of the button events reached the field
// itself (a platform without a selection pastes nothing either way).
inline int middleClickReaching(QTextEdit *field, QObject *window)
{
    EventSpy spy({QEvent::MouseButtonPress, QEvent::MouseButtonRelease});
    field->viewport()->installEventFilter(&spy);
    field->viewport()->installEventFilter(window);
    QTest::mouseClick(field->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
    field->viewport()->removeEventFilter(&spy);
    return spy.seen;
}

// Drags text onto the field and drops it, as a drag from the model would.
inline void dropText(QTextEdit *field, const QString &text)
{
    QMimeData data;
    data.setText(text);
    const QPoint at(5, 5);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field->viewport(), &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field->viewport(), &move);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field->viewport(), &drop);
}

} // namespace TaskTest
