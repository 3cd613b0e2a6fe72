// A browser for the tests of the pages the room server serves to any
// browser: Debian's Chromium, headless with a new empty profile, driven by
// ChromeDriver over the W3C WebDriver protocol. The driver runs as this
// object's child process on a free port; every call is one plain HTTP
// request to it, answered within a bound, and a failed call leaves the
// driver's word in error(). Keys go to the page as real key events
// (WebDriver's element send keys). The session, the browser and the driver
// end with the object, also when the test has failed.
#pragma once

#include "zvtest.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace ZvTest {

class Browser
{
public:
    Browser() = default;
    Browser(const Browser &) = delete;
    Browser &operator=(const Browser &) = delete;
    ~Browser() { stop(); }

    // Empty once the driver answers and the browser's session is open,
    // else why not.
    QString start()
    {
        if (!m_profile.isValid())
            return "no profile folder: " + m_profile.errorString();
        // A port taken between the probe and the driver's listen: another one.
        for (int tries = 0; !driverReady(); ++tries) {
            if (tries == 3 || !startDriver())
                return m_error;
        }
        const QStringList flags = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--window-size=1280,1024", "--user-data-dir=" + m_profile.path()};
        const QJsonObject chrome{{"binary", "/usr/bin/chromium"}, {"args", QJsonArray::fromStringList(flags)}};
        const QJsonObject wanted{{"browserName", "chrome"}, {"goog:chromeOptions", chrome}};
        const QJsonObject capabilities{{"capabilities", QJsonObject{{"alwaysMatch", wanted}}}};
        // A loaded machine takes its time to start a browser.
        const QJsonObject session = call("POST", "session", capabilities, kStartMs).toObject();
        m_session = session.value("sessionId").toString();
        if (m_session.isEmpty())
            return "no browser session: " + m_error;
        m_browserPid = qint64(session.value("capabilities").toObject().value("goog:processID").toDouble());
        return QString();
    }

    // Loads url and waits until the page has loaded.
    bool open(const QString &url) { return ok(sessionCall("POST", "url", QJsonObject{{"url", url}})); }

    QString currentUrl() { return sessionCall("GET", "url").toString(); }

    // The reference of the first element matching a CSS selector, empty
    // when none does (error() then says why).
    QString find(const QString &css)
    {
        const QJsonObject found =
            sessionCall("POST", "element", QJsonObject{{"using", "css selector"}, {"value", css}}).toObject();
        return found.value(kElementKey).toString();
    }

    // find() until an element matches, for at most msecs.
    QString waitFor(const QString &css, int msecs)
    {
        QElapsedTimer waited;
        waited.start();
        QString element;
        while ((element = find(css)).isEmpty() && waited.elapsed() < msecs)
            QTest::qWait(100);
        if (element.isEmpty())
            m_error = "no element " + css + " after " + QString::number(msecs) + " ms: " + m_error;
        return element;
    }

    // A click in the middle of the element, scrolled into view.
    bool click(const QString &element) { return ok(sessionCall("POST", "element/" + element + "/click", QJsonObject())); }

    // Keys typed into the element, one key event after the other; true once
    // the page has had them all.
    bool sendKeys(const QString &element, const QString &text)
    {
        return ok(sessionCall("POST", "element/" + element + "/value", QJsonObject{{"text", text}}));
    }

    // A function body run in the page with arguments (arguments[0], ...):
    // what it returns. An invalid value when it failed (see error()).
    QVariant script(const QString &body, const QVariantList &arguments = {})
    {
        m_error.clear();
        const QJsonValue value = sessionCall(
            "POST", "execute/sync", QJsonObject{{"script", body}, {"args", QJsonArray::fromVariantList(arguments)}});
        return m_error.isEmpty() ? value.toVariant() : QVariant();
    }

    // The last call's failure: the command and the driver's message.
    QString error() const { return m_error; }

private:
    static constexpr const char *kElementKey = "element-6066-11e4-a52e-4f735466cecf";
    // A command's bound; a navigation waits for the page to load.
    static constexpr int kCallMs = 60000;
    static constexpr int kStartMs = 120000;

    bool ok(const QJsonValue &) const { return m_error.isEmpty(); }

    bool startDriver()
    {
        if (m_driver.state() != QProcess::NotRunning) {
            m_driver.kill();
            m_driver.waitForFinished(10000);
        }
        m_port = freePort();
        m_driver.setProcessChannelMode(QProcess::MergedChannels);
        m_driver.start("/usr/bin/chromedriver", {"--port=" + QString::number(m_port)});
        if (!m_driver.waitForStarted(10000)) {
            m_error = "chromedriver did not start: " + m_driver.errorString();
            return false;
        }
        return true;
    }

    // Whether the driver answers that it can open a session (at most 30 s).
    bool driverReady()
    {
        if (m_port == 0 || m_driver.state() == QProcess::NotRunning)
            return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            if (call("GET", "status", QJsonValue(), 5000).toObject().value("ready").toBool())
                return true;
            if (m_driver.state() == QProcess::NotRunning) {
                m_error = "chromedriver ended: " + QString::fromLocal8Bit(m_driver.readAll());
                return false;
            }
            QTest::qWait(100);
        }
        m_error = "chromedriver does not answer on port " + QString::number(m_port) + ": "
                  + QString::fromLocal8Bit(m_driver.readAll());
        return false;
    }

    QJsonValue sessionCall(const QByteArray &verb, const QString &path, const QJsonValue &body = QJsonValue())
    {
        if (m_session.isEmpty()) {
            m_error = "no browser session";
            return QJsonValue();
        }
        return call(verb, "session/" + m_session + "/" + path, body, kCallMs);
    }

    // One request to the driver: the reply's value; on a failure m_error
    // says which command failed and why.
    QJsonValue call(const QByteArray &verb, const QString &path, const QJsonValue &body, int msecs)
    {
        m_error.clear();
        QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/%2").arg(m_port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
        const QByteArray bytes = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                                 : QByteArray();
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, verb, bytes));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(msecs);
        if (!reply->isFinished())
            loop.exec();
        const QString command = QString::fromLatin1(verb) + " /" + path;
        if (!reply->isFinished()) {
            reply->abort();
            m_error = command + ": no answer within " + QString::number(msecs) + " ms";
            return QJsonValue();
        }
        const QJsonValue value = QJsonDocument::fromJson(reply->readAll()).object().value("value");
        const QJsonObject failure = value.toObject();
        if (failure.contains("error")) {
            m_error = command + ": " + failure.value("error").toString() + ": "
                      + failure.value("message").toString().section('\n', 0, 2);
            return QJsonValue();
        }
        if (reply->error() != QNetworkReply::NoError) {
            m_error = command + ": " + reply->errorString();
            return QJsonValue();
        }
        return value;
    }

    void stop()
    {
        if (!m_session.isEmpty())
            call("DELETE", "session/" + m_session, QJsonValue(), 30000);
        m_session.clear();
        // A browser its driver did not close: ended by its own id, where
        // that process is still the one started on this profile.
        if (m_browserPid > 0) {
            QFile commandLine(QString("/proc/%1/cmdline").arg(m_browserPid));
            if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(m_profile.path().toLocal8Bit()))
                ::kill(pid_t(m_browserPid), SIGKILL);
            m_browserPid = 0;
        }
        if (m_driver.state() != QProcess::NotRunning) {
            m_driver.terminate();
            if (!m_driver.waitForFinished(10000)) {
                m_driver.kill();
                m_driver.waitForFinished(10000);
            }
        }
    }

    QTemporaryDir m_profile;
    QProcess m_driver;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
    QString m_session;
    qint64 m_browserPid = 0;
    QString m_error;
};

} // namespace ZvTest
