// The standby interface's authentication: both machines of a room keep the
// room's standby secret as "[standby] secret" in config/security.ini. A
// standby server sends it in the header line "X-ZV-Standby:" of every
// request to its main server's /backserver/ paths; the main server answers
// none of them without it, nor while it has no secret of its own. The
// secret never goes into a query, a log line or a reply.
//
// Any thread. request() runs its own event loop on the calling thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZvStandbyLink {

// The header line's name.
extern const char *const kHeader;

// The configured secret; empty when none is set.
QString secret();

// Whether the request header lines carry this machine's secret (false
// while none is configured).
bool accepts(const QByteArray &head);

// Waits no longer than this without a byte of the reply when a call has no
// time-out of its own.
constexpr int kIdleMs = 60000;

struct Reply
{
    QByteArray body;
    bool ok = false; // a 200 reply received whole
};

// mainurl + path (mainurl "http://" + address + "/") with the secret: a GET,
// or with post a form POST with an empty body. timeoutMs above 0 bounds the
// whole exchange; 0 waits until the reply ends (at most kIdleMs without
// data). Only the address asked answers: redirects are not followed, and any
// status but 200 counts as a failure.
Reply call(const QString &mainurl, const QString &path, int timeoutMs, bool post);

// The GET of call(); the reply body, empty on any failure.
QByteArray request(const QString &mainurl, const QString &path, int timeoutMs);

} // namespace ZvStandbyLink
