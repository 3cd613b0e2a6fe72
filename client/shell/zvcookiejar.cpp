#include "zvcookiejar.h"

#include "zvcrashguard.h"

#include <QNetworkCookie>
#include <QUrl>

namespace {

// Domain + name -> the remembered value. Guarded by the lock of the jar that
// uses it (there is one jar per process).
QMap<QString, QString> &rememberedServerIds()
{
    static QMap<QString, QString> map;
    return map;
}

} // namespace

zvCookieJar::zvCookieJar(QObject *)
    : QNetworkCookieJar(nullptr)
{
}

void zvCookieJar::clearAllCookies()
{
    QMutexLocker locker(&m_lock);
    setAllCookies(QList<QNetworkCookie>());
}

void zvCookieJar::restoreAllCookiesFromDisk()
{
    // Cookies are never kept on disk.
}

void zvCookieJar::saveAllCookiesToDisk()
{
    // Cookies are never kept on disk.
}

QList<QNetworkCookie> zvCookieJar::getCookies() const
{
    QMutexLocker locker(&m_lock);
    return allCookies();
}

void zvCookieJar::setCookies(const QList<QNetworkCookie> &cookies)
{
    QMutexLocker locker(&m_lock);
    setAllCookies(cookies);
}

bool zvCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    return zvGuarded("zvCookieJar", "setCookiesFromUrl", true, [&] {
        QMutexLocker locker(&m_lock);
        QList<QNetworkCookie> list = cookies;
        for (QNetworkCookie &cookie : list) {
            if (cookie.domain().isEmpty())
                cookie.setDomain(QStringLiteral(".") + url.host());
        }
        const bool verifycode = url.toString().contains(QLatin1String("/static/verifycode"));
        QMap<QString, QString> &remembered = rememberedServerIds();
        for (QNetworkCookie &cookie : list) {
            if (cookie.name() != "SERVERID")
                continue;
            const QString key = cookie.domain() + QString::fromLatin1(cookie.name());
            const auto found = remembered.constFind(key);
            if (found != remembered.constEnd() && !verifycode)
                cookie.setValue(found.value().toLatin1());
            else
                remembered.insert(key, QString::fromLatin1(cookie.value()));
        }
        return QNetworkCookieJar::setCookiesFromUrl(list, url);
    });
}

QList<QNetworkCookie> zvCookieJar::cookiesForUrl(const QUrl &url) const
{
    QMutexLocker locker(&m_lock);
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool zvCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    QMutexLocker locker(&m_lock);
    return QNetworkCookieJar::insertCookie(cookie);
}

bool zvCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    QMutexLocker locker(&m_lock);
    return QNetworkCookieJar::updateCookie(cookie);
}

bool zvCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    QMutexLocker locker(&m_lock);
    return QNetworkCookieJar::deleteCookie(cookie);
}
