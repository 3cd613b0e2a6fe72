// The end of a candidate's exam on the room's side, and the one place that
// says whether it has ended and why. An exam ends when the batch ends
// (结束场次), when the teacher hands the candidate in (强制交卷) or when the
// candidate's used seconds, as the room counts them, reach the exam's time
// (the time-up); extra time given before that moves it. The time answer,
// the saves, the extra time and the watch below all ask endof.
//
// What ends an exam is what the room has written: the batch recorded as
// ended (dbstate 2), the candidate's force mark, the used seconds
// (Examination_Student_remainstime plus the seconds since the student time
// step's last count). The room notes each end it writes or finds, with its
// moment, in a process-wide table, so a request after it is answered from
// memory, and a read of proxy.db that fails no longer stands between a
// request and the end. A candidate's entry goes when it begins a new exam
// (forget). A read that fails, where the table has no end, is neither an end
// nor proof that the exam runs (Unknown): the request is refused with a
// text to try again.
//
// Whether a save came before the end is judged by the moment its request
// came in (CIoContext::CameAt), never by when a job thread got to it: the
// end's moment is when the room wrote it (noted right after the write, or
// found by a read while such a write runs), the time-up's when the count
// reached the exam's time; an end this run of the room did not write (found
// by a read, no end write under way) was written before it started.
//
// After the end only what a hand-in carries is taken (saves marked
// "handin=1"), and only as part of a hand-in: the first such save opens a
// short window (kCarryMs) after which the room hands the candidate in
// itself; a carried save whose "age" (ms since it was given), counted back
// from when it came in, puts it after the end is refused.
//
// Its own thread: a pass every few seconds reads the candidates in the exam
// from proxy.db, notes their ends, and hands in, once, a candidate still in
// the exam (its client closed, not connected or stuck) the grace time after
// the room noted its end or first told its client of it (a client back
// late gets its time to save), or kCarryMs after its first carried save,
// as an offline forced hand-in is (ZvHandInDesk::kRoomHandIn). No moment
// noted while a pass runs is due in it, and a hand-in waits until every
// request that came in before it fell due has been handled. A pass whose
// read fails changes nothing. A standby server hands in nobody: its data
// are the main server's.
#pragma once

#include "zvworkerthread.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

class ZvExamEnd : public ZvWorkerThread
{
    Q_OBJECT

public:
    // How long a client has to hand in after the end, and the pause between passes.
    static constexpr int kGraceMs = 90000;
    static constexpr int kPassMs = 3000;
    // A hand-in that failed (a failing disk) is tried again after this.
    static constexpr qint64 kRetryMs = 30000;
    // How long after its first carried save a candidate's hand-in may take.
    static constexpr int kCarryMs = 15000;

    explicit ZvExamEnd(int graceMs = kGraceMs, QObject *parent = nullptr);

    enum class Word { Unknown, InExam, BatchEnded, Forced, TimeUp };

    // What the room holds of one candidate's exam.
    struct State {
        Word word = Word::Unknown;
        quint64 endedAt = 0;  // ZvTick::count64() of the end; 0 while in the exam
        // A request that came in at moment came, before the end.
        bool before(quint64 came) const { return !ended() || came < endedAt; }
        QString used;         // in the exam: the used seconds as the room counts them now
        bool ended() const { return word == Word::BatchEnded || word == Word::Forced || word == Word::TimeUp; }
        // Milliseconds since the end (0 while in the exam).
        qint64 sinceEnd() const;
    };

    // The candidate's state: the table's end, else one read of proxy.db
    // (under the time count's read lock, so the used seconds are whole).
    static State endof(const QString &code);
    // The same where the caller holds ZvWebRoom::timeCountLock().
    static State endofLocked(const QString &code);

    // The room has ended a candidate's exam now; a candidate already ended keeps its first end.
    static void noteEnd(const QString &code, Word word);
    // Held while the room writes an end (结束场次, 强制交卷) and notes it:
    // an end a read finds meanwhile is this write's, not an earlier run's.
    class EndWrite
    {
    public:
        EndWrite();
        ~EndWrite();
        EndWrite(const EndWrite &) = delete;
        EndWrite &operator=(const EndWrite &) = delete;
    };
    // The room has answered the candidate's client with the end (a time
    // request, a save): the first time counts for the grace.
    static void noteTold(const QString &code);
    // The candidate begins a new exam: no end, no carried save.
    static void forget(const QString &code);
    // A carried save of a candidate whose exam has ended came in at moment
    // came (ZvTick): the moment the first one came in.
    static quint64 noteCarried(const QString &code, quint64 came);

    // Its reason as log.txt gives it ("" while in the exam).
    static QString reason(Word word);
    // The answer to a time request or a save after the end: "ERR考试时间已到"
    // after the time-up, "ERR考试已结束" after the teacher's ends.
    static QString endText(Word word);

    // One pass (the thread runs it every kPassMs); each candidate the room
    // hands in, or fails to, is told in log.txt.
    void pass();

protected:
    void run() override;
    void cycle() override;

private:
    struct Tries {
        quint64 tried = 0;  // the room's last hand-in that failed (ZvTick); 0 for none
        QString failure;    // its message, told once
    };
    // The room's hand-in of a candidate in the exam; false when it failed.
    bool handin(const QString &code, const QString &why, int window, Tries &past);

    const int grace;
    QHash<QString, Tries> tries; // candidates in the exam; this thread only
};
