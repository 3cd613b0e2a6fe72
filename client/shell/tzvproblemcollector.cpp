#include "tzvproblemcollector.h"

#include "zvcommon.h"
#include "zvcookiejar.h"
#include "zvcrashguard.h"
#include "zvdownnetworkaccessmanager.h"

#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// Blocking request on the calling thread; the body when it ended without an error.
QByteArray fetch(QNetworkAccessManager &manager, const QNetworkRequest &request, const QByteArray *post, int ms,
                 bool &ok)
{
    QNetworkReply *reply = post ? manager.post(request, *post) : manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    if (!reply->isFinished())
        loop.exec();
    ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    const QByteArray body = reply->readAll();
    if (!reply->isFinished())
        reply->abort();
    delete reply;
    return body;
}

QString upToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace

TZVProblemCollector::TZVProblemCollector(QObject *parent)
    : QThread(parent)
{
}

TZVProblemCollector::~TZVProblemCollector()
{
    stop();
}

void TZVProblemCollector::setState(const QString &state)
{
    QMutexLocker locker(&m_lock);
    m_state = state;
    if (state == QLatin1String("exitrun")) {
        m_stop = true;
        m_wake.wakeAll();
    }
}

QString TZVProblemCollector::state() const
{
    QMutexLocker locker(&m_lock);
    return m_state;
}

QString TZVProblemCollector::pending() const
{
    QMutexLocker locker(&m_lock);
    return problemqueue + problemnames.join(QLatin1Char(','));
}

QString TZVProblemCollector::problemfolder()
{
    return appPath + "Problem/";
}

void TZVProblemCollector::addproblem(const QString &name)
{
    // Names only: a report lies in the problem folder itself.
    const QString file = QFileInfo(name).fileName();
    if (file.isEmpty() || file.contains(QLatin1Char(',')))
        return;
    QMutexLocker locker(&m_lock);
    if (m_stop)
        return;
    problemqueue += problemqueue.isEmpty() ? file : "," + file;
    m_wake.wakeAll();
    if (!isRunning()) {
        locker.unlock();
        wait(); // a loop that was just ending
        start(QThread::LowPriority);
    }
}

void TZVProblemCollector::queueexisting()
{
    for (const QString &name : QDir(problemfolder()).entryList(QDir::Files))
        addproblem(name);
}

void TZVProblemCollector::stop()
{
    setState(QStringLiteral("exitrun"));
    wait();
}

QString TZVProblemCollector::Getserveraddress()
{
    return zvGuarded("TZVProblemCollector", "Getserveraddress", QString(), [&] {
        QString page = addresspage;
        if (page.isEmpty())
            page = ZvCommon::configAttribute(QStringLiteral("problemurl"));
        if (page.isEmpty())
            return QString();
        ZVDownNetworkAccessManager manager;
        if (commonInstance && commonInstance->cookieJar)
            manager.setCookieJar(commonInstance->cookieJar);
        bool ok = false;
        const QString body = upToNul(fetch(manager, QNetworkRequest(QUrl(page)), nullptr, timeoutms, ok)).trimmed();
        return ok ? body : QString();
    });
}

// Uploads one report; true when the name is done with (sent, or no such file).
bool TZVProblemCollector::upload(const QString &name)
{
    QFile file(problemfolder() + name);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray bytes = file.readAll();
    file.close();
    ZVDownNetworkAccessManager manager;
    if (commonInstance && commonInstance->cookieJar)
        manager.setCookieJar(commonInstance->cookieJar);
    QUrl url(reportserver + "/problem.ashx");
    url.setQuery("filename=" + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    bool ok = false;
    const QByteArray answer = fetch(manager, request, &bytes, timeoutms, ok);
    if (!ok || answer != "OK+")
        return false;
    QFile::remove(problemfolder() + name);
    return true;
}

void TZVProblemCollector::run()
{
    setState(QStringLiteral("startrun"));
    zvGuardedVoid("TZVProblemCollector", "run", [&] {
        while (true) {
            QStringList names;
            {
                QMutexLocker locker(&m_lock);
                if (m_stop)
                    break;
                for (const QString &name : problemqueue.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    if (!problemnames.contains(name))
                        problemnames << name;
                problemqueue.clear();
                names = problemnames;
                if (names.isEmpty())
                    break; // nothing pending: the loop ends
            }
            if (reportserver.isEmpty())
                reportserver = Getserveraddress();
            if (reportserver.isEmpty()) {
                // No report server to be had: nothing to do until asked again.
                QMutexLocker locker(&m_lock);
                break;
            }
            for (const QString &name : names) {
                if (upload(name)) {
                    QMutexLocker locker(&m_lock);
                    problemnames.removeAll(name);
                }
            }
            QMutexLocker locker(&m_lock);
            if (!m_stop && !problemnames.isEmpty() && problemqueue.isEmpty())
                m_wake.wait(&m_lock, quint32(retryms));
        }
    });
    QMutexLocker locker(&m_lock);
    if (m_state != QLatin1String("exitrun"))
        m_state = QStringLiteral("stoprun");
}
