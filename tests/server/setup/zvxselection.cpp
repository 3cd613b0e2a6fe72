#include "zvxselection.h"

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

QString ZvXSelection::clipboard(const QString &display, int msecs)
{
    Display *connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (!connection)
        return QString();
    const Window window = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(connection, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(connection, "UTF8_STRING", False);
    const Atom property = XInternAtom(connection, "ZV_PASTE", False);
    XConvertSelection(connection, selection, utf8, property, window, CurrentTime);
    XFlush(connection);
    QString text;
    QElapsedTimer clock;
    clock.start();
    XEvent event;
    bool answered = false;
    while (!answered && clock.elapsed() < msecs) {
        if (XCheckTypedWindowEvent(connection, window, SelectionNotify, &event))
            answered = true;
        else
            QThread::msleep(20);
    }
    if (answered && event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(connection, window, property, 0, 1 << 22, False, AnyPropertyType, &type, &format,
                               &count, &after, &data)
                == Success
            && data && type == utf8 && format == 8)
            text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        if (data)
            XFree(data);
    }
    XDestroyWindow(connection, window);
    XCloseDisplay(connection);
    return text;
}
