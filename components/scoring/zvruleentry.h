// The entry of a section that a rule is judged on. A rule's path may meet
// several entries (zvie's history, searches, favourites); the rule holds when
// any of them satisfies its pseudo-evaluation ("word;reference", or "非空"),
// so the first entry that does is answered, else the first entry. The words
// read as the server reads them when it converts the answered value.
#pragma once

#include <QString>
#include <QStringList>

namespace ZvRuleEntry {

// True when value satisfies the pseudo-evaluation rule; false for a rule that
// is no pseudo-evaluation.
bool holds(const QString &rule, const QString &value);
// The value a rule is answered with among entries (document order).
QString pick(const QStringList &entries, const QString &rule);

} // namespace ZvRuleEntry
