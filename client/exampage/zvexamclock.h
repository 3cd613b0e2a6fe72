// The exam clock: counts the remaining exam time down once a second, writes
// it into the exam page's clock text ("hh:mm:ss"), runs the page's
// "setClock()", tells the student panel, shows the 10- and 2-minute notices
// as the time passes them and, after showing 00:00:00, hands the page to
// the time-up handling.
// It follows the room's count: the room's time answers to the page set the
// remaining time (roomtime; the room's floor of 10 s never moves it up),
// extra time from the room is added and the page asked for the room's
// count, and the room's end (a negative change from the room, or the page's
// roomend) ends the exam at once, whatever time is left, the page told to
// take no new answer. The time-up is the room's too: at 00:00:00 the clock
// asks the room's time itself (the page may be held by a message of its
// own), every few seconds while it has no answer, and hands the page to the
// time-up handling only once the room says the time is up; a room that
// gives time back (its own down time, extra time) lets it run on.
// Its window is the frameless lost-connection notice; nothing in the client
// shows it (it is hidden at start, hand-in and machine change), and no key
// closes it.
// GUI thread; TeacherAddtime arrives queued from the heartbeat link.
#pragma once

#include "zvneighbours.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QNetworkReply>
#include <QPointer>

class QGroupBox;
class QLabel;
class QTimer;
class QVBoxLayout;

class ZvExamClock : public TexamtimeviewDialog
{
    Q_OBJECT
public:
    explicit ZvExamClock(QWidget *parent = nullptr);
    ~ZvExamClock() override;

    void initime(const QString &text) override;
    void stopclock() override;
    void roomtime(int seconds) override;
    void roomend() override;
    bool awaitingroom() const override;
    bool ticking() const;
    // Remaining whole seconds (never below 0).
    qint64 remainingSeconds() const;

    // "hh:mm:ss" of seconds (at least two digits of hours); "hh:mm:ss" to
    // seconds (-1 when the text is not a time).
    static QString formatSeconds(qint64 seconds);
    static qint64 parseTime(const QString &text);

    // The notice's form.
    QGroupBox *duanwanggroupBox = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QLabel *label_2 = nullptr;

signals:
    void unenablebutton(); // never emitted

public slots:
    void dosomething();
    void disconnectshow(bool) {}
    // Adds the room's extra time; a negative change is the room's end of
    // the exam (roomEnded).
    void TeacherAddtime(int seconds) override;

    void reject() override {} // Esc does nothing

protected:
    void keyPressEvent(QKeyEvent *) override {} // every key is swallowed

private:
    void start(const QString &text);
    void tick();
    // The page's script when it has the function named.
    void runPageFunction(const char *name);
    // The room's time request of the page's candidate; its answer sets the clock.
    void askRoom();
    void roomAnswered(const QString &text);
    // The room's count at or below its floor never moves the clock up.
    static constexpr int kFloorSeconds = 10;
    // Ticks between two asks while waiting at 00:00:00.
    static constexpr int kAskEveryTicks = 3;
    static constexpr int kAskTimeoutMs = 5000;
    mutable QMutex m_mutex;
    bool m_roomSaysUp = false; // the room said the time is up
    int m_waitedAtZero = 0;    // ticks at 00:00:00 waiting for the room
    // The clock's own time request under way (null once its reply is gone);
    // a start drops it, so an earlier exam's answer sets nothing.
    QPointer<QNetworkReply> m_ask;
    QString m_timeText;
    qint64 m_remainingMs = 0;
    qint64 m_shownSeconds = 0; // the seconds the last tick showed (the notices)
    QElapsedTimer m_since; // since the previous tick
    QTimer *m_timer = nullptr;
};
