#include "tzvmysocket.h"

#include "zvcrashguard.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace {

constexpr int kDefaultPort = 5555;
constexpr int kConnectMs = 10000;
constexpr int kAnswerMs = 5000;

// Runs work on object's thread and waits for it; at once when already there
// or when that thread no longer runs its loop.
template <typename F>
void onOwnThread(QObject *object, F work)
{
    QThread *own = object->thread();
    if (QThread::currentThread() == own || !own || !own->isRunning())
        work();
    else
        QMetaObject::invokeMethod(object, work, Qt::BlockingQueuedConnection);
}

} // namespace

tzvmysocketthread::tzvmysocketthread(QObject *parent)
    : QThread(parent)
{
}

tzvmysocketthread::~tzvmysocketthread()
{
    exitthread();
    wait();
}

void tzvmysocketthread::exitthread()
{
    exit(0);
}

void tzvmysocketthread::run()
{
    exec();
}

tzvmysocketcomobject::tzvmysocketcomobject(QObject *parent)
    : QObject(parent)
    , tcpsocket(new QTcpSocket)
    , heartbeattimer(new QTimer)
{
    // Both move with the object to the link's thread.
    tcpsocket->setParent(this);
    heartbeattimer->setParent(this);
}

tzvmysocketcomobject::~tzvmysocketcomobject() = default;

void tzvmysocketcomobject::setserverhost(const QString &host)
{
    QMutexLocker locker(&lock);
    m_serverhost = host;
}

void tzvmysocketcomobject::setserverport(int port)
{
    QMutexLocker locker(&lock);
    m_serverport = port;
}

void tzvmysocketcomobject::setuserguid(const QString &guid)
{
    QMutexLocker locker(&lock);
    m_userguid = guid;
}

QString tzvmysocketcomobject::serverhost() const
{
    QMutexLocker locker(&lock);
    return m_serverhost;
}

int tzvmysocketcomobject::serverport() const
{
    QMutexLocker locker(&lock);
    return m_serverport == 0 ? kDefaultPort : m_serverport;
}

QString tzvmysocketcomobject::userguid() const
{
    QMutexLocker locker(&lock);
    return m_userguid;
}

QString tzvmysocketcomobject::backserverurl() const
{
    QMutexLocker locker(&lock);
    return m_backserverurl;
}

void tzvmysocketcomobject::inidata()
{
    zvGuardedVoid("tzvmysocketcomobject", "inidata", [&] {
        {
            QMutexLocker locker(&lock);
            stopped = false;
            busy = false;
        }
        onOwnThread(this, [this] { arm(); });
    });
}

void tzvmysocketcomobject::arm()
{
    disconnect(heartbeattimer, nullptr, this, nullptr);
    disconnect(tcpsocket, nullptr, this, nullptr);
    connect(heartbeattimer, &QTimer::timeout, this, &tzvmysocketcomobject::networkcheck, Qt::QueuedConnection);
    connect(tcpsocket, &QTcpSocket::readyRead, this, &tzvmysocketcomobject::readMessage, Qt::QueuedConnection);
    connect(tcpsocket, &QAbstractSocket::errorOccurred, this, &tzvmysocketcomobject::ReadError,
            Qt::QueuedConnection);
    heartbeattimer->start(heartbeatms);
    {
        QMutexLocker locker(&lock);
        m_backserverurl.clear();
        answered = false;
        armed = true;
    }
    // On the link at once: the room's commands reach the exam from its start.
    QMetaObject::invokeMethod(this, &tzvmysocketcomobject::networkcheck, Qt::QueuedConnection);
}

bool tzvmysocketcomobject::isrunning() const
{
    QMutexLocker locker(&lock);
    return armed;
}

void tzvmysocketcomobject::stopcontrol()
{
    zvGuardedVoid("tzvmysocketcomobject", "stopcontrol", [&] {
        {
            QMutexLocker locker(&lock);
            stopped = true;
            busy = true;
            m_serverhost.clear();
        }
        onOwnThread(this, [this] { stopHere(); });
    });
}

void tzvmysocketcomobject::stopHere()
{
    if (tcpsocket->state() == QAbstractSocket::ConnectedState) {
        tcpsocket->disconnectFromHost();
        if (tcpsocket->state() != QAbstractSocket::UnconnectedState)
            tcpsocket->waitForDisconnected(kAnswerMs);
    }
    tcpsocket->abort();
    heartbeattimer->stop();
    QMutexLocker locker(&lock);
    armed = false;
}

void tzvmysocketcomobject::networkcheck()
{
    zvGuardedVoid("tzvmysocketcomobject", "networkcheck", [&] {
        QString host;
        int port = kDefaultPort;
        bool connected = false;
        {
            QMutexLocker locker(&lock);
            if (busy || m_serverhost.isEmpty() || stopped)
                return;
            busy = true;
            host = m_serverhost;
            port = m_serverport == 0 ? kDefaultPort : m_serverport;
            connected = answered;
        }
        // A connection dropped by the peer since the last answer is made again.
        if (!connected || tcpsocket->state() != QAbstractSocket::ConnectedState) {
            tcpsocket->abort();
            tcpsocket->connectToHost(host, quint16(port), QIODevice::ReadWrite);
            if (!tcpsocket->waitForConnected(kConnectMs)) {
                emit showwindow(true);
                tcpsocket->disconnectFromHost();
                tcpsocket->close();
                tcpsocket->abort();
                QMutexLocker locker(&lock);
                busy = false;
                return;
            }
        }
        senddata();
        QMutexLocker locker(&lock);
        if (!stopped)
            busy = false;
    });
}

void tzvmysocketcomobject::write(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    tcpsocket->write(bytes);
    tcpsocket->flush();
}

void tzvmysocketcomobject::senddata()
{
    zvGuardedVoid("tzvmysocketcomobject", "senddata", [&] {
        const QString guid = userguid();
        write(QStringLiteral("heartbeat|") + guid);
        if (tcpsocket->bytesAvailable() > 0 || tcpsocket->waitForReadyRead(kAnswerMs))
            write(QStringLiteral("BackServerurl|") + guid);
    });
}

QStringList tzvmysocketcomobject::splitmessages(const QString &text)
{
    static const QString marker = QStringLiteral("status=");
    QStringList messages;
    int from = text.indexOf(marker);
    const QString lead = from < 0 ? text : text.left(from);
    if (!lead.isEmpty())
        messages << lead;
    while (from >= 0) {
        const int next = text.indexOf(marker, from + marker.size());
        messages << (next < 0 ? text.mid(from) : text.mid(from, next - from));
        from = next;
    }
    return messages;
}

bool tzvmysocketcomobject::parsemessage(const QString &message, int &code, QString &value)
{
    const QStringList pieces = message.split(QLatin1Char(','));
    if (pieces.size() < 2)
        return false;
    // A piece without "=" has no code (0) or an empty value.
    code = pieces.at(0).split(QLatin1Char('=')).value(1).toInt();
    value = pieces.at(1).split(QLatin1Char('=')).value(1);
    return true;
}

void tzvmysocketcomobject::readMessage()
{
    zvGuardedVoid("tzvmysocketcomobject", "readMessage", [&] {
        {
            QMutexLocker locker(&lock);
            answered = true;
        }
        QByteArray bytes = tcpsocket->readAll();
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        for (const QString &message : splitmessages(QString::fromUtf8(bytes)))
            handle(message);
    });
}

void tzvmysocketcomobject::handle(const QString &message)
{
    int code = 0;
    QString value;
    if (!parsemessage(message, code, value))
        return;
    switch (code) {
    case 101:
        emit changemachinemessage(value);
        break;
    case 102:
    case 103:
        emit TeacherAddtime(value.toInt());
        break;
    case 104: {
        QMutexLocker locker(&lock);
        m_backserverurl = value;
        break;
    }
    case 105:
        emit showmsg(value);
        break;
    default:
        break;
    }
    emit showwindow(false);
}

void tzvmysocketcomobject::ReadError(QAbstractSocket::SocketError)
{
    zvGuardedVoid("tzvmysocketcomobject", "ReadError", [&] {
        {
            QMutexLocker locker(&lock);
            answered = false;
        }
        tcpsocket->disconnectFromHost();
    });
}
