// The typing library hosted as our programs host it: loaded by path, its
// window opened on a task folder with the host's file-form callbacks, and
// closed again.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace ZvTypingHost {

using TextCallback = int (*)(const char *, char *);

// A callback's answer: the library hands a buffer filled with "0" up to a
// NUL, so its length is its capacity; writes no more than that and returns
// the whole length.
inline int put(const QByteArray &output, char *buffer)
{
    const size_t capacity = std::strlen(buffer);
    const size_t n = std::min(capacity, size_t(output.size()));
    std::memcpy(buffer, output.constData(), n);
    if (n < capacity)
        buffer[n] = '\0';
    return output.size();
}

class Library
{
public:
    // Loads the library (it stays loaded); false with error() when it or
    // its open/close is missing.
    bool load(const QString &path)
    {
        void *library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            m_error = QString::fromLocal8Bit(dlerror());
            return false;
        }
        m_open = reinterpret_cast<OpenFunc>(dlsym(library, "open"));
        m_close = reinterpret_cast<CloseFunc>(dlsym(library, "close"));
        if (!m_open || !m_close) {
            m_error = "no open/close";
            return false;
        }
        return true;
    }
    QString error() const { return m_error; }

    // The typing field of the window the library opens on the task folder
    // (mode 3: the test), or null.
    QTextEdit *open(const QString &task, TextCallback encode, TextCallback decode)
    {
        const int handle = m_open(task.toUtf8().constData(), 3, encode, decode);
        QTextEdit *typing = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "MainWindow" && int(widget->winId()) == handle)
                typing = widget->findChild<QTextEdit *>("writetext");
        }
        m_window = typing ? typing->window() : nullptr;
        return typing;
    }

    // Closes the library's window (it saves its work); true once the window
    // is gone.
    bool close()
    {
        m_close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_window.isNull();
    }

private:
    using OpenFunc = int (*)(const char *, int, TextCallback, TextCallback);
    using CloseFunc = void (*)();

    OpenFunc m_open = nullptr;
    CloseFunc m_close = nullptr;
    QPointer<QWidget> m_window;
    QString m_error;
};

} // namespace ZvTypingHost
