// The exam-time rule of a student's request: whether now lies in the exam
// window (or after the running batch's start when time control is off) and
// how many seconds of exam time the student has left. Pure; any thread.
#pragma once

#include <QDateTime>
#include <QString>

class TZVExamState;

namespace ZvExamTime {

// "+OK" + remaining seconds (at least 10), or an "ERR" text. usedSeconds is
// the stored Examination_Student_remainstime text (empty or no number: 0).
QString check(const TZVExamState &settings, const QString &batchstart, const QDateTime &now,
              const QString &usedSeconds);

} // namespace ZvExamTime
