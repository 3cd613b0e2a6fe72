// The end of the exam on the room's side. A candidate's exam ends when the
// batch ends (结束场次), when the teacher hands the candidate in (强制交卷,
// told to a connected client) or when the candidate's exam time is used up;
// the client then hands in by itself. A candidate still in the exam (dbstate
// 1 in proxy.db) the grace time after that end — its client closed, not
// connected or stuck — is handed in by the room itself, once, as an offline
// forced hand-in is (ZvHandInDesk::kRoomHandIn).
//
// What ends an exam is what proxy.db holds (endof): the batch ended by the
// teacher (its own batch ended, or no batch running) or the candidate's
// force mark. A room not loaded yet or a read that failed is no end.
//
// Its own thread: a pass every few seconds reads the candidates in the exam
// from proxy.db. The end of a batch counts from the first pass that finds
// the candidate's batch ended while the candidate is in the exam, the teacher's command
// from the first pass that finds the candidate's force mark, the time from
// the used seconds the room counts (Examination_Student_remainstime, which
// the main window's student time step adds to every 30 s). Both moments are
// kept per candidate until the candidate leaves the exam, so a new batch
// started before the grace time is over does not keep the candidate in. A
// pass whose read fails changes nothing. A standby server hands in nobody:
// its data are the main server's.
#pragma once

#include "zvworkerthread.h"

#include <QHash>
#include <QString>

class ZvExamEnd : public ZvWorkerThread
{
    Q_OBJECT

public:
    // How long a client has to hand in after the end, and the pause between passes.
    static constexpr int kGraceMs = 90000;
    static constexpr int kPassMs = 3000;
    // A hand-in that failed (a failing disk) is tried again after this.
    static constexpr int kRetryMs = 30000;

    explicit ZvExamEnd(int graceMs = kGraceMs, QObject *parent = nullptr);

    // What proxy.db says of a candidate's end; Unknown when it could not be read.
    enum class Word { Unknown, InExam, BatchEnded, Forced };
    static Word endof(const QString &code);
    // Its reason as log.txt and the end's texts give it ("" while in the exam).
    static QString reason(Word word);

    // One pass (the thread runs it every kPassMs); each candidate the room
    // hands in, or fails to, is told in log.txt.
    void pass();

protected:
    void run() override;
    void cycle() override;

private:
    struct Ended {
        qint64 batchended = -1; // ms of the tick when seen; -1 not seen
        qint64 forced = -1;
        qint64 tried = -1;      // the room's last hand-in that failed
        QString failure;        // its message, told once
    };
    // The room's hand-in of a candidate in the exam; false when it failed.
    bool handin(const QString &code, const QString &why, Ended &moments);

    const int grace;
    QHash<QString, Ended> seen; // candidates in the exam; this thread only
};
