// The score of the typing test as the room gives it, for the tests' checks.
#pragma once

#include <QString>

#include <cmath>

namespace ZvTest {

// The share of the sample typed right (rounded percent) of 10 points.
inline int typingScore(const QString &typed, const QString &sample)
{
    int right = 0;
    for (int i = 0; i < sample.size() && i < typed.size(); ++i)
        right += typed.at(i) == sample.at(i);
    const long percent = std::lround(right * 100.0 / sample.size());
    return int(std::lround(10.0 * percent / 100.0));
}

} // namespace ZvTest
