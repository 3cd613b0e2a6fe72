// The room's current exam-control settings, as the HTTP job threads, the
// workers and the GUI thread share them. A reader takes current() once per
// request and keeps the shared pointer while it reads; reload() fills a new
// TZVExamState from the settings row and swaps it in under a short lock, so
// a reader sees either the old or the new settings, never a half-loaded
// record. A published record is not changed again: operations that write
// through a record (Savepaperinfo, Updateexamtimes, statements on other
// data) run on a short-lived record, followed by reload().
// Any thread; reloads may run on the GUI thread and on job threads at once.
#pragma once

#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <mutex>

class TZVExamState;

class ZvExamStateSlot
{
public:
    // Holds a record with the construction values until the first reload.
    ZvExamStateSlot();
    ~ZvExamStateSlot();

    QSharedPointer<TZVExamState> current() const;

    // Reads "select * from Examination_examrtactics limit 0,1" from dbfile
    // (empty: proxy.db) and publishes a record loaded from that row. Empty
    // text on success; "没有参数" (no row), "考试控制为空" (no examstate
    // column) or kUnread (the read failed) leave the current record in
    // place. A record with backdata 1
    // switches on the process-wide journal flag (never off again); starting
    // the standby file service is the caller's part.
    QString reload(const QString &dbfile = QString());
    static const char kUnread[];
    // The same for a settings row already read (keys examstate, paperinfo,
    // examneedsknowtics); "考试控制为空" without an examstate key.
    QString load(const QVariantMap &row);

    // The loading steps on a record that nobody else sees yet: document from
    // the examstate text, properties from the document, instructions text,
    // row map, paper-composition settings, Afterload.
    static void fill(TZVExamState &record, const QVariantMap &row);

private:
    // std::mutex rather than QMutex, so that ThreadSanitizer sees the locking.
    mutable std::mutex mutex; // guards `state` only; never held while loading
    QSharedPointer<TZVExamState> state;
    std::mutex reloadmutex; // one reload at a time, so none is lost
};
