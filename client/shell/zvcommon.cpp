#include "zvcommon.h"

#include "tzvgeneraldialog.h"
#include "tzvproblemcollector.h"
#include "zvcookiejar.h"
#include "zvcrashguard.h"
#include "zvdownnetworkaccessmanager.h"
#include "zvnetworkaccessmanager.h"
#include "zvsecurity.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>
#include <QSslConfiguration>
#include <QTimer>

QString appPath = QStringLiteral("/");
QString loginName = QStringLiteral("administrtor");
bool kaowuSiteEntered = false;
int examRunning = 0;

ZvCommon *commonInstance = new ZvCommon(nullptr);

// The shared dialogs show the client's message table and icons.
static const bool zvMessageSourceSet =
    (TZVgeneralDialog::setMessageSource(&commonInstance->tipsMap, &appPath), true);

ZvCommon::ZvCommon(QObject *parent)
    : QObject(parent)
{
}

ZvCommon::~ZvCommon()
{
    zvGuardedVoid("ZvCommon", "~ZvCommon", [this] {
        if (netManager)
            netManager->deleteLater();
        if (problemCollector && commonInstance && commonInstance->problemCollector)
            commonInstance->problemCollector->setState(QStringLiteral("exitrun"));
        if (downManager)
            downManager->deleteLater();
    });
}

void ZvCommon::WriteLog(const QString &, const QString &)
{
    // The client's trace hook writes nothing.
}

void ZvCommon::init()
{
    zvGuardedVoid("ZvCommon", "init", [this] {
        QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
        QCoreApplication::addLibraryPath(QStringLiteral("./imageformats"));
        QString folder = ZvSecurity::programDir();
        if (folder.endsWith('/'))
            folder.chop(1);

        netManager = new ZvNetworkAccessManager(nullptr);
        netManager->setNetworkAccessible(QNetworkAccessManager::Accessible);
        cookieJar = new zvCookieJar(nullptr);
        cookieJar->restoreAllCookiesFromDisk();
        netManager->setCookieJar(cookieJar);
        diskCache = new QNetworkDiskCache(netManager);
        diskCache->setCacheDirectory(folder + "/cache");
        netManager->setCache(diskCache);

        appPath = folder + "/";
        loginName = GetcurrentLoginname();
        problemCollector = new TZVProblemCollector(this);
        kaowuSiteEntered = false;

        downManager = new ZVDownNetworkAccessManager(nullptr);
        downManager->setNetworkAccessible(QNetworkAccessManager::Accessible);
        downManager->setCookieJar(cookieJar);
        cookieJar->clearAllCookies();
        loadTips();
        // Reports left from earlier runs go up in the background.
        problemCollector->queueexisting();
    });
}

void ZvCommon::loadTips()
{
    QStringList lines;
    getStrListFromFile(appPath + "jqtips.txt", lines);
    loadTips(lines);
}

void ZvCommon::loadTips(const QStringList &lines)
{
    for (const QString &line : lines) {
        QStringList parts = line.split(',', Qt::KeepEmptyParts, Qt::CaseSensitive);
        const int code = parts.first().toInt();
        parts.removeFirst();
        tipsMap.insert(code, parts.join(','));
    }
}

QNetworkReply *ZvCommon::sendRequest(const QString &url, const QByteArray *body)
{
    QNetworkRequest request{QUrl(url)};
    if (!body)
        return downManager->get(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    return downManager->post(request, *body);
}

// Waits for this reply's end (an error ends it too) or the limit. The call
// owns the reply and releases it later; a transfer still running ends with it.
QByteArray ZvCommon::waitForReply(QNetworkReply *reply, int msecs, bool *ok, bool idle)
{
    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (idle) {
            // Each step of the transfer starts the limit again.
            auto restart = [&timer, msecs] { timer.start(msecs); };
            connect(reply, &QNetworkReply::uploadProgress, &timer, restart);
            connect(reply, &QNetworkReply::downloadProgress, &timer, restart);
        }
        timer.start(msecs);
        m_inCall = true;
        loop.exec();
        m_inCall = false;
    }
    QByteArray body;
    *ok = guard && guard->error() == QNetworkReply::NoError;
    if (*ok)
        body = guard->readAll();
    if (guard)
        guard->deleteLater();
    return body;
}

QByteArray ZvCommon::synchronizationgetbytes(QString url)
{
    return zvGuarded("ZvCommon", "synchronizationgetbytes", QByteArray(), [&] {
        if (m_inCall || !downManager) {
            qInfo("synchronizationgetbytes: 上一个同步请求尚未结束");
            return QByteArray();
        }
        bool ok = false;
        return waitForReply(sendRequest(url, nullptr), BytesTimeoutMs, &ok);
    });
}

QString ZvCommon::synchronizationget(QString url, int msecs)
{
    return zvGuarded("ZvCommon", "synchronizationget", QString(), [&] {
        if (m_inCall || !downManager) {
            qInfo("synchronizationget: 上一个同步请求尚未结束");
            return QString();
        }
        bool ok = false;
        return getStrFromByteArray(waitForReply(sendRequest(url, nullptr), msecs, &ok));
    });
}

QString ZvCommon::synchronizationget(QString url)
{
    return synchronizationget(url, TextTimeoutMs);
}

QString ZvCommon::synchronizationpost(QString url, QString data)
{
    return zvGuarded("ZvCommon", "synchronizationpost", QString(), [&] {
        if (m_inCall || !downManager) {
            qInfo("synchronizationpost: 上一个同步请求尚未结束");
            return QString();
        }
        const QByteArray body = data.toLatin1();
        bool ok = false;
        return getStrFromByteArray(waitForReply(sendRequest(url, &body), TextTimeoutMs, &ok));
    });
}

QString ZvCommon::synchronizationpostbytes(const QString &url, const QByteArray &body)
{
    return zvGuarded("ZvCommon", "synchronizationpostbytes", QString(), [&] {
        if (m_inCall || !downManager) {
            qInfo("synchronizationpostbytes: 上一个同步请求尚未结束");
            return QString();
        }
        bool ok = false;
        return getStrFromByteArray(waitForReply(sendRequest(url, &body), TextTimeoutMs, &ok));
    });
}

QString ZvCommon::synchronizationpostidle(const QString &url, const QByteArray &body, int idleMs)
{
    return zvGuarded("ZvCommon", "synchronizationpostidle", QString(), [&] {
        if (m_inCall || !downManager) {
            qInfo("synchronizationpostidle: 上一个同步请求尚未结束");
            return QString();
        }
        bool ok = false;
        return getStrFromByteArray(waitForReply(sendRequest(url, &body), idleMs, &ok, true));
    });
}

bool ZvCommon::checkversion()
{
    return zvGuarded("ZvCommon", "checkversion", true, [&] {
        const QString path = appPath + "config/config.xml";
        if (!QFile::exists(path) || m_inCall || !downManager)
            return true;
        QDomDocument doc;
        doc.setContent(getByteArrayFromFile(path));
        const QDomElement root = doc.documentElement();
        const QString updateurl = root.attribute(QStringLiteral("updateurl"));
        const QString lastversion = root.attribute(QStringLiteral("lastversion"));
        downManager->setNetworkAccessible(QNetworkAccessManager::Accessible);
        bool ok = false;
        const QString text = getStrFromByteArray(
            waitForReply(sendRequest(updateurl + "processdata.ashx?action=GetCurrentVersion", nullptr),
                         VersionTimeoutMs, &ok));
        if (!text.isEmpty() && text.size() < 20)
            return text == lastversion;
        return true;
    });
}

void ZvCommon::sslErrorHandler(QNetworkReply *reply, const QList<QSslError> &errors)
{
    zvGuardedVoid("ZvCommon", "sslErrorHandler", [&] {
        QSettings settings(appPath + "config/jqsettings.ini", QSettings::IniFormat);
        QList<QSslCertificate> known =
            QSslCertificate::fromData(settings.value(QStringLiteral("CaCertificates")).toByteArray());
        QStringList texts;
        QList<QSslCertificate> fresh;
        for (const QSslError &error : errors) {
            if (known.contains(error.certificate()))
                continue;
            texts << error.errorString();
            if (!error.certificate().isNull())
                fresh << error.certificate();
        }
        if (texts.isEmpty()) {
            reply->ignoreSslErrors();
            return;
        }
        if (!fresh.isEmpty()) {
            known += fresh;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            QList<QSslCertificate> cas = config.caCertificates();
            cas += fresh;
            config.setCaCertificates(cas);
            config.setProtocol(QSsl::AnyProtocol);
            QSslConfiguration::setDefaultConfiguration(config);
            reply->setSslConfiguration(config);
            QByteArray pem;
            for (const QSslCertificate &certificate : known)
                pem += certificate.toPem() + '\n';
            settings.setValue(QStringLiteral("CaCertificates"), pem);
        }
        reply->ignoreSslErrors();
    });
}

QString httpget(QString url)
{
    return commonInstance->synchronizationget(url);
}

QString httppost(QString url, QString data)
{
    return commonInstance->synchronizationpost(url, data);
}
