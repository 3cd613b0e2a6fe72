// JQ on a private display, driven from the keyboard as a candidate drives
// it: a click on the exam page's empty left margin gives the page the keys,
// the login page takes the number and the password, 开始考试 starts the exam.
#pragma once

#include "zvxdisplay.h"

#include <QSize>

namespace ZvClientTest {

// A click on the page's empty left margin, near the bottom of a screen of
// the size given: the page has the keys, no element the focus.
inline bool clickPage(const XDisplay &display, const QSize &screen)
{
    const QString main = display.window("JQ\\(V");
    return !main.isEmpty() && display.click(main, QPoint(60, screen.height() - 124));
}

// Whether JQ's exam window is locked to the exam (full screen): the paper is there.
inline bool examLocked(const XDisplay &display)
{
    const QString main = display.xdo({"search", "--onlyvisible", "--name", "^JQ\\(V"});
    return !main.isNull() && display.states(main.split('\n').last()).contains("_NET_WM_STATE_FULLSCREEN");
}

// The number, the password and Enter on JQ's login page (a field taken
// with Tab has its text selected: an earlier try's text goes).
inline bool logInFromTheKeyboard(const XDisplay &display, const QSize &screen, const QString &code,
                                 const QString &password)
{
    return clickPage(display, screen) && !display.xdo({"key", "Tab"}).isNull()
           && !display.xdo({"type", "--delay", "20", code}).isNull() && !display.xdo({"key", "Tab"}).isNull()
           && !display.xdo({"type", "--delay", "20", password}).isNull() && !display.xdo({"key", "Return"}).isNull();
}

// 开始考试 on JQ's start page, again each wait ms that done() does not hold
// (the paper pool may be at work, the page not there yet), until it holds;
// within ms. On the login page the keys only send the form again.
template <typename Done>
inline bool pressStartUntil(const XDisplay &display, const QSize &screen, Done done, int wait, int ms)
{
    return QTest::qWaitFor(
        [&] {
            return done()
                   || (clickPage(display, screen) && !display.xdo({"key", "Tab", "Return"}).isNull()
                       && QTest::qWaitFor(done, wait));
        },
        ms);
}

// 开始考试 until the paper, once its questions show, locks the exam window.
inline bool startFromTheStartPage(const XDisplay &display, const QSize &screen, int ms = 60000)
{
    return pressStartUntil(display, screen, [&] { return examLocked(display); }, 3000, ms);
}

// JQ's login page from the keyboard: the number, the password, Enter; then
// 开始考试 until the paper locks the exam window.
inline bool startExamFromTheKeyboard(const XDisplay &display, const QSize &screen, const QString &code,
                                     const QString &password)
{
    if (display.window("JQ\\(V").isEmpty())
        return false;
    for (int round = 0; round < 3; ++round) {
        // Again while a key or click finds no window to take it (a window
        // still being mapped on a loaded machine).
        if (!QTest::qWaitFor([&] { return logInFromTheKeyboard(display, screen, code, password); }, 20000))
            return false;
        if (startFromTheStartPage(display, screen))
            return true;
    }
    return false;
}

// Gives the keys to the element that is steps focus steps before the
// paper's hand-in button (the questions close the paper, each with one
// element taking the keys; one step is the hand-in button itself).
inline bool focusBeforeHandIn(const XDisplay &display, const QSize &screen, int steps)
{
    if (!clickPage(display, screen))
        return false;
    QStringList keys{"key", "--delay", "100"};
    for (int i = 0; i < steps; ++i)
        keys << "shift+Tab";
    return !display.xdo(keys).isNull();
}

// That element pressed from the keyboard.
inline bool pressBeforeHandIn(const XDisplay &display, const QSize &screen, int steps)
{
    return focusBeforeHandIn(display, screen, steps) && !display.xdo({"key", "Return"}).isNull();
}

} // namespace ZvClientTest
