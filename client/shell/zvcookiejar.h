// The client's one cookie store, shared by the page manager (GUI thread) and
// the transfer manager and its threads: every operation takes the jar's lock.
// Cookies live in memory only. A "SERVERID" cookie keeps the first value seen
// for its domain; only a reply to a "/static/verifycode" address replaces it.
// The remembered values outlive clearAllCookies.
#pragma once

#include <QMap>
#include <QNetworkCookieJar>
#include <QRecursiveMutex>

class zvCookieJar : public QNetworkCookieJar
{
public:
    // The parent is not used: the manager the jar is set on adopts it.
    explicit zvCookieJar(QObject *parent = nullptr);

    void clearAllCookies();
    void restoreAllCookiesFromDisk();
    void saveAllCookiesToDisk();
    QList<QNetworkCookie> getCookies() const;
    void setCookies(const QList<QNetworkCookie> &cookies);

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

private:
    mutable QRecursiveMutex m_lock;
};
