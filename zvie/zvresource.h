// Files of the simulated sites under the resource folder (X:/resource/ on the
// exam drive). Names made from an address or a search word stay inside that
// folder: ".." and its encoded forms are refused, and names are found without
// case, as on the exam drive.
#pragma once

#include <QString>

namespace ZvResource {

// False for a relative name that could leave its folder.
bool isSafe(const QString &relative);
// The existing file at relative under the local folder base, its names found
// without case; empty when there is none or the name is refused.
QString find(const QString &base, const QString &relative);
// The local path that relative would have under base (existing parts found
// without case, the rest as given); empty when the name is refused.
QString resolve(const QString &base, const QString &relative);

} // namespace ZvResource

class QUrl;

namespace ZvResource {

// A local-file address on the exam drive in its drive form
// ("file:///X:/resource/site/index.htm" for root "X:"); any other address as text.
QString driveAddress(const QUrl &address, const QString &root);

} // namespace ZvResource
