#include "downthread.h"

#include "zvcrashguard.h"
#include "zvnetworkaccessmanager.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

#include <cerrno>
#include <unistd.h>

namespace {

const char kClass[] = "downthread";

void makeAccessible(QNetworkAccessManager &manager)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    manager.setNetworkAccessible(QNetworkAccessManager::Accessible);
    QT_WARNING_POP
}

// "bytes <first>-<last>/<total>" whose first byte is from.
bool rangeStartsAt(const QByteArray &contentRange, qint64 from)
{
    const QByteArray value = contentRange.trimmed();
    if (!value.startsWith("bytes "))
        return false;
    const int dash = value.indexOf('-');
    bool ok = false;
    const qint64 first = value.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return dash > 6 && ok && first == from;
}

} // namespace

downthread::downthread(QObject *parent)
    : QThread(parent)
{
}

void downthread::getfilesize()
{
    zvGuardedVoid(kClass, "getfilesize", [&] {
        filesize = 0;
        ZvNetworkAccessManager manager;
        makeAccessible(manager);
        std::unique_ptr<QNetworkReply> reply(manager.head(QNetworkRequest(url)));
        connect(reply.get(), &QNetworkReply::finished, &waitloop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &waitloop, &QEventLoop::quit);
        limit.start(kProbeMs);
        if (!reply->isFinished())
            waitloop.exec();
        limit.stop();
        QString size;
        if (reply->hasRawHeader("Content-Range"))
            size = QString::fromLatin1(reply->rawHeader("Content-Range")).remove(QStringLiteral("bytes 0-0/"));
        else if (reply->hasRawHeader("Content-Length"))
            size = QString::fromLatin1(reply->rawHeader("Content-Length"));
        filesize = size.toInt(); // a size that is no 32-bit number reads as 0
        if (!reply->isFinished())
            reply->abort();
    });
}

void downthread::readdata(qint64 received, qint64 total)
{
    Q_UNUSED(total)
    emit readdata2(received - lastreceived);
    lastreceived = qint32(received);
}

void downthread::cancledown()
{
    quit();
}

void downthread::run()
{
    lastreceived = 0;
    writeerror = 0;
    qint64 base = fromsize; // the file's length before what this run writes
    qint64 written = 0;
    zvGuardedVoid(kClass, "run", [&] {
        QFile out(filepath);
        bool decided = false; // the answer's status was looked at
        bool writing = false; // the file is open for this answer's bytes
        QByteArray buffer;
        // Straight to the file: a refused write (a full disk) shows here,
        // with its reason, not at a later close.
        auto flush = [&] {
            if (!writing || buffer.isEmpty())
                return;
            const char *data = buffer.constData();
            qint64 left = buffer.size();
            while (left > 0) {
                const ssize_t n = ::write(out.handle(), data, size_t(left));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    // A file that cannot take the bytes ends the writing.
                    writeerror = n < 0 ? errno : ENOSPC;
                    writing = false;
                    break;
                }
                written += n;
                data += n;
                left -= n;
            }
            buffer.clear();
        };
        auto openfile = [&](QIODevice::OpenMode mode) {
            const bool opened = out.open(mode | QIODevice::Unbuffered);
            if (!opened)
                writeerror = -1;
            return opened;
        };

        ZvNetworkAccessManager manager;
        makeAccessible(manager);
        QNetworkRequest request(url);
        if (fromsize > 0)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(fromsize) + '-');
        std::unique_ptr<QNetworkReply> reply(manager.get(request));

        auto take = [&] {
            if (!decided && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                decided = true;
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (fromsize > 0 && status == 206 && rangeStartsAt(reply->rawHeader("Content-Range"), fromsize)) {
                    writing = openfile(QIODevice::WriteOnly | QIODevice::Append);
                } else if (status == 200) {
                    // The whole file: it starts over instead of being appended.
                    base = 0;
                    writing = openfile(QIODevice::WriteOnly | QIODevice::Truncate);
                }
            }
            const QByteArray bytes = reply->readAll();
            if (!writing)
                return;
            buffer += bytes;
            if (buffer.size() > kBufferBytes)
                flush();
        };

        QTimer stall;
        stall.setSingleShot(true);
        connect(&stall, &QTimer::timeout, [this] { quit(); });
        // Progress counts what was read here: the reply's own progress
        // signal leaves out the last piece before a stall.
        qint64 received = 0;
        connect(reply.get(), &QNetworkReply::readyRead, [&] {
            stall.start(stallms);
            const qint64 before = written + buffer.size();
            take();
            received += written + buffer.size() - before;
            readdata(received, filesize);
        });
        connect(reply.get(), &QNetworkReply::finished, [this] { quit(); });
        stall.start(stallms);
        if (!reply->isFinished())
            exec();
        stall.stop();
        take(); // what arrived before the end, the cancel or the stall
        flush();
        reply->disconnect();
        if (!reply->isFinished())
            reply->abort();
    });
    endsize = base + written;
    emit downover();
}
