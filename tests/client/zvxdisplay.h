// A private X display (Xvfb) on which a test starts programs as a desktop
// shows them, and xdotool to press and type into their windows from the
// outside, as the candidate's mouse and keyboard do.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace ZvClientTest {

class XDisplay
{
public:
    ~XDisplay()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(10000))
                server.kill();
            server.waitForFinished(5000);
        }
    }

    // Starts Xvfb on a free display with a screen of the size given; the
    // display name, or empty.
    QString start(const QSize &screen = QSize(1280, 1024))
    {
        // -noreset: a server that resets when its last client goes (JQ
        // killed, then started again) makes its socket anew, and when
        // another test's Xvfb has removed the socket's file meanwhile, it
        // takes no connection after the reset.
        server.start("Xvfb", {"-displayfd", "1", "-noreset", "-screen", "0",
                              QString("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten", "tcp"});
        if (!server.waitForStarted(10000))
            return QString();
        QElapsedTimer clock;
        clock.start();
        while (!server.canReadLine() && clock.elapsed() < 20000)
            server.waitForReadyRead(500);
        const QByteArray number = server.readLine().trimmed();
        name = number.isEmpty() ? QString() : ":" + QString::fromLatin1(number);
        return name;
    }

    // Runs xdotool on the display; its output, or a null text when it failed.
    QString xdo(const QStringList &args) const { return run("xdotool", args); }

    // The visible window whose title begins with title (no pattern
    // characters), waited for; empty when none shows.
    QString window(const QString &title) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            const QString found = xdo({"search", "--onlyvisible", "--name", "^" + title});
            if (!found.isEmpty())
                return found.split('\n').last();
            QTest::qWait(200);
        }
        return QString();
    }

    // A left click at point (in the window's own coordinates). The pointer
    // is moved there unless it is there already: xdotool's --sync would
    // wait 15 s for a move that never comes.
    bool click(const QString &window, const QPoint &point) const
    {
        QStringList args;
        const QRect shown = geometry(window);
        if (!shown.isValid() || pointer() != shown.topLeft() + point)
            args << "mousemove" << "--sync" << "--window" << window << QString::number(point.x())
                 << QString::number(point.y());
        return !xdo(args << "click" << "1").isNull();
    }

    // Where the pointer is on the screen; (-1, -1) when unknown.
    QPoint pointer() const
    {
        QPoint found(-1, -1);
        for (const QString &line : xdo({"getmouselocation", "--shell"}).split('\n')) {
            if (line.startsWith("X="))
                found.setX(line.mid(2).toInt());
            else if (line.startsWith("Y="))
                found.setY(line.mid(2).toInt());
        }
        return found;
    }

    // Types text at the keys' focus. Characters the keymap lacks get keys of
    // their own first: xdotool would otherwise remap one spare key between
    // two characters, and a client that reads the keymap late (a loaded
    // machine) takes a key for the wrong character or none.
    bool type(const QString &text, int delayMs) const
    {
        return mapCharacters(text) && !xdo({"type", "--delay", QString::number(delayMs), text}).isNull();
    }

    // Binds each character of text beyond ASCII that the keymap lacks to
    // an unused key.
    bool mapCharacters(const QString &text) const
    {
        const QString keymap = run("xmodmap", {"-pke"});
        if (keymap.isNull())
            return false;
        QList<int> spare;
        QSet<QString> bound;
        for (const QString &line : keymap.split('\n')) {
            const QStringList parts = line.simplified().split(' ');
            if (parts.size() == 3 && parts.at(0) == "keycode" && parts.at(2) == "=" && parts.at(1).toInt() > 8)
                spare << parts.at(1).toInt();
            for (int i = 3; i < parts.size(); ++i)
                bound.insert(parts.at(i));
        }
        QStringList expressions;
        for (const uint c : text.toUcs4()) {
            const QString sym = "U" + QString::number(c, 16).toUpper();
            if (c < 0x80 || bound.contains(sym))
                continue;
            if (spare.isEmpty())
                return false;
            bound.insert(sym);
            expressions << "-e" << QString("keycode %1 = %2 %2").arg(spare.takeFirst()).arg(sym);
        }
        return expressions.isEmpty() || !run("xmodmap", expressions).isNull();
    }

    // Clicks into a text field, clears it and types text.
    bool typeInto(const QString &window, const QPoint &field, const QString &text) const
    {
        if (!click(window, field) || xdo({"key", "ctrl+a", "BackSpace"}).isNull())
            return false;
        return text.isEmpty() || !xdo({"type", "--delay", "20", text}).isNull();
    }

    // A window's size, from the window system; empty when it is gone.
    QSize size(const QString &window) const { return geometry(window).size(); }

    // A window's place and size on the screen, from the window system;
    // empty when it is gone.
    QRect geometry(const QString &window) const
    {
        QRect found;
        for (const QString &line : xdo({"getwindowgeometry", "--shell", window}).split('\n')) {
            if (line.startsWith("X="))
                found.moveLeft(line.mid(2).toInt());
            else if (line.startsWith("Y="))
                found.moveTop(line.mid(2).toInt());
            else if (line.startsWith("WIDTH="))
                found.setWidth(line.mid(6).toInt());
            else if (line.startsWith("HEIGHT="))
                found.setHeight(line.mid(7).toInt());
        }
        return found;
    }

    // The window states a window asks of the window system
    // (_NET_WM_STATE_FULLSCREEN, ...), read with xprop.
    QString states(const QString &window) const
    {
        return run("xprop", {"-id", window, "_NET_WM_STATE"});
    }

    QString name;

private:
    // Runs an X tool on the display; its output, or a null text when it failed.
    QString run(const QString &program, const QStringList &args) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name);
        tool.setProcessEnvironment(env);
        tool.start(program, args);
        if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
            return QString();
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed() + "";
    }

    QProcess server;
};

} // namespace ZvClientTest
