#include "zvruleentry.h"

namespace ZvRuleEntry {

namespace {

float numberOf(const QString &text)
{
    bool ok = false;
    const float number = text.toFloat(&ok);
    return ok ? number : 0.0f;
}

} // namespace

bool holds(const QString &rule, const QString &value)
{
    if (rule == QString::fromUtf8("非空"))
        return !value.isEmpty() && value != QString::fromUtf8("自动");
    const QStringList halves = rule.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    if (halves.size() != 2 || value.isEmpty() || value == QLatin1String("undefined"))
        return false;
    const QString &word = halves.at(0);
    const QString &reference = halves.at(1);
    if (word == QString::fromUtf8("大于"))
        return numberOf(value) > numberOf(reference);
    if (word == QString::fromUtf8("小于"))
        return numberOf(value) < numberOf(reference);
    if (word == QString::fromUtf8("不等于"))
        return value != reference;
    if (word == QString::fromUtf8("等于") || word == QString::fromUtf8("包含"))
        return reference.contains(value);
    if (word == QString::fromUtf8("不包含"))
        return !reference.contains(value);
    const QStringList parts = reference.split(QLatin1Char('?'), Qt::KeepEmptyParts);
    if (word == QString::fromUtf8("枚举匹配")) {
        for (const QString &part : parts) {
            if (value.contains(part))
                return true;
        }
        return false;
    }
    if (word == QString::fromUtf8("精准扫描")) {
        for (const QString &part : parts) {
            if (!value.contains(part))
                return false;
        }
        return true;
    }
    if (word == QString::fromUtf8("大于且小于")) {
        const float number = numberOf(value);
        return parts.size() == 2 && numberOf(parts.at(0)) < number && number < numberOf(parts.at(1));
    }
    return false;
}

QString pick(const QStringList &entries, const QString &rule)
{
    for (const QString &entry : entries) {
        if (holds(rule, entry))
            return entry;
    }
    return entries.value(0);
}

} // namespace ZvRuleEntry
