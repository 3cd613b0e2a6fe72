// The GetServerTime exchange with the central exam service, as text in and
// text out (the main window posts it and keeps the results), and the
// service-node list of its answer.
//
// Request: the template "<doc><username>…</username><passwd>…</passwd>
// <proxyuuid>…</proxyuuid> </doc>" with a fresh braced UUID, encrypted by
// the assessment component (ZvCommon::Encrydata), posted as "content=" +
// Base64 of those bytes. Answer: Base64 of "ERR" or of the encrypted answer
// XML, whose root holds one element per settings property; it counts only
// with at least 4 elements and when it holds the request's UUID.
//
// Node list: the answer's agenturl, Base64 of an XML document with one
// child per node (attributes "value" and "backurl").
//
// Stateless; any thread (the main window uses it on the GUI thread).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TZVProxyBaseNetWorkInfo;

namespace ZvCentralLogin {

// "http://" in front when missing; "/" at the end when missing.
QString normaliseAddress(const QString &address);
// The request text; values go in as they are, as the central service reads them.
QString requestText(const QString &account, const QString &password, const QString &uuid);
// The form body of the request text.
QString requestBody(const QString &text);
// Reads the answer body into record: "+OK", or the text to show. A
// refused answer may leave record with the answer's values (as the
// settings check found them).
QString readAnswer(const QString &body, const QString &uuid, TZVProxyBaseNetWorkInfo *record);

// The node list text (agenturl decoded).
QString nodeListText(const QString &agenturl);
// Appends the node addresses of the node list text to list: 2n+1 draws
// among the n nodes (draw(n) gives 0..n-1); a drawn "value" not yet
// contained in the list joined with "," goes in, then its "backurl" when
// that is set and differs.
void appendNodes(const QString &nodelist, QStringList &list, const std::function<int(int)> &draw);

} // namespace ZvCentralLogin
