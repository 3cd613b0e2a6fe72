// The room's side of a candidate's hand-in and of the teacher's commands
// for one candidate (machine change, forced hand-in, cheating mark, extra
// time): the writes to proxy.db, the scoring at once or the queueing for
// the evaluation, and the pushes to the candidate's exam client. The HTTP
// context runs it for a request (CHttpIoContext::quitandcommitpaper and
// the rest forward here); the end-of-exam watch runs it on its own thread
// for a candidate the room hands in itself. Any thread; the candidate's
// state changes under the student-state lock and the answer gate
// (tzvexamroomstudent), so of two hand-ins only the first does the work.
#pragma once

#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

class tzvexamroomstudent;

class ZvHandInDesk
{
public:
    // The hand-in the room makes itself, for a candidate whose exam has
    // ended without the client's hand-in; the push text waits for the
    // client's next heartbeat, as for an offline forced hand-in.
    static constexpr int kRoomHandIn = 6;
    // How long a forced hand-in of a client not on the link leaves its page
    // to hand in what was given before the end.
    static constexpr quint64 kOfflineForcedWaitMs = 5000;

    // A command for one candidate: machine change (1), forced hand-in (2),
    // cheating mark (3), extra time (4), the candidate's hand-in (5), the
    // room's hand-in (kRoomHandIn); the outcome is in `message`. A forced
    // hand-in of a client not on the link stops after the force mark with
    // waitsforpage set: the caller runs handinnow once the page has handed
    // in or kOfflineForcedWaitMs have passed, holding no thread meanwhile.
    bool quitandcommitpaper(const QString &code, tzvexamroomstudent *student, int kind, const QString &push);
    // The hand-in itself (kind 2, 5 or kRoomHandIn); the outcome is in `message`.
    bool handinnow(const QString &code, tzvexamroomstudent *student, int kind, const QString &push);
    // The score write-back of a hand-in scored at once: score, inceptASIRes 3,
    // dbstate 2, submit time and the "uploadscore" outbox row (unless one
    // waits already) in one transaction; the candidate's state follows what
    // proxy.db holds, also after a write reported failed. False with
    // "写入消息库出错", or with the in-doubt text when what proxy.db holds
    // could not be made sure of (the hand-in then stays in doubt).
    bool WriteMestoproxydb(tzvexamroomstudent *student, const QString &score);
    // The hand-in left to the evaluation: submitted (inceptASIRes 1, dbstate
    // 2, submit time) and queued; the state follows what proxy.db holds.
    // False with "交卷失败", or in doubt as above.
    bool markforevaluation(tzvexamroomstudent *student, const QString &code);
    // Scores the candidate's answer database; the scorer's message in `message`.
    bool getpaperscore(tzvexamroomstudent *student, float &score);
    // A hand-in in doubt is settled once proxy.db can be made sure of.
    static void settlehandin(tzvexamroomstudent *student);
    // A candidate the published room does not hold, read from proxy.db (the
    // caller holds the only reference); null when proxy.db has no such code.
    static QSharedPointer<tzvexamroomstudent> studentfromdb(const QString &code);

    QString message;
    bool waitsforpage = false;
};
