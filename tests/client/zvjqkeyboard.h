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

// JQ's login page from the keyboard: the number, the password, Enter; then
// 开始考试 (again while the paper pool is at work) until the paper, once its
// questions show, locks the exam window (full screen). On the login page
// the start keys only send the form again.
inline bool startExamFromTheKeyboard(const XDisplay &display, const QSize &screen, const QString &code,
                                     const QString &password)
{
    const QString title = "JQ\\(V";
    const auto locked = [&] {
        const QString main = display.xdo({"search", "--onlyvisible", "--name", "^" + title});
        return !main.isNull() && display.states(main.split('\n').last()).contains("_NET_WM_STATE_FULLSCREEN");
    };
    if (display.window(title).isEmpty())
        return false;
    for (int round = 0; round < 3; ++round) {
        if (!clickPage(display, screen) || display.xdo({"key", "Tab"}).isNull()
            || display.xdo({"type", "--delay", "20", code}).isNull() || display.xdo({"key", "Tab"}).isNull()
            || display.xdo({"type", "--delay", "20", password}).isNull() || display.xdo({"key", "Return"}).isNull())
            return false;
        const bool started = QTest::qWaitFor(
            [&] {
                return clickPage(display, screen) && !display.xdo({"key", "Tab", "Return"}).isNull()
                       && QTest::qWaitFor(locked, 3000);
            },
            60000);
        if (started)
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
