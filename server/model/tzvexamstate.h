// The exam-control settings of the room: exam window and daily login
// windows, exam length and extra-time limit, scoring at hand-in, paper
// method, page texts, the standby-journal and paper-upload switches, and the
// paper-composition settings parsed from the paperinfo JSON. They come from
// the single row of Examination_examrtactics (columns examstate,
// paperinfo, examneedsknowtics) in proxy.db.
//
// A loaded instance is read by the HTTP job threads without a lock, so it is
// never changed once published: ZvExamStateSlot loads a new instance and
// swaps it in whole. Short-lived instances (Updateexamtimes, Savepaperinfo,
// statements) are used by one thread.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

class TZVExamState : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(int, timecotrol)
    ZV_FIELD(int, timeadd)
    ZV_FIELD(int, assess)
    ZV_FIELD(int, examtime)
    ZV_FIELD(int, validlogintime)
    ZV_FIELD(int, maxaddtime)
    Q_PROPERTY(QString startTime READ GETstartTime WRITE SETstartTime)
    Q_PROPERTY(QString endTime READ GETendTime WRITE SETendTime)
    ZV_FIELD(int, ExportScore)
    ZV_FIELD(int, uploadpaper)
    ZV_FIELD(int, commitleasttime)
    ZV_FIELD(int, BatchActive)
    Q_PROPERTY(QString htmltitle READ GEThtmltitle WRITE SEThtmltitle)
    ZV_FIELD(int, showscore)
    ZV_FIELD(int, delpaper)
    ZV_FIELD(int, cheat)
    Q_PROPERTY(QString cheattitle READ GETcheattitle WRITE SETcheattitle)
    ZV_FIELD(int, papermethod)
    ZV_FIELD(int, viewpaper)
    Q_PROPERTY(QString morningtime READ GETmorningtime WRITE SETmorningtime)
    Q_PROPERTY(QString noontime READ GETnoontime WRITE SETnoontime)
    ZV_FIELD(int, viewstardtime)
    ZV_FIELD(int, testenvironment)
    ZV_FIELD(int, backdata)
    ZV_FIELD(int, retake)
    Q_PROPERTY(QString resittips READ GETresittips WRITE SETresittips)
    ZV_FIELD(int, modulenum)
    ZV_FIELD_AS(QString, selectmodule, get, set)
    ZV_FIELD(int, batchnumber)
    ZV_FIELD_AS(int, autoupdateitem, get, set)

public:
    explicit TZVExamState(QObject *parent = nullptr);

    // "T" becomes a blank; the text is then parsed as "yyyy-M-d h:m:s".
    Q_INVOKABLE QString GETstartTime();
    Q_INVOKABLE void SETstartTime(QString value);
    Q_INVOKABLE QString GETendTime();
    Q_INVOKABLE void SETendTime(QString value);
    // A text longer than 10 characters is split at its first "-" into the
    // start and end halves; a shorter one leaves the halves as they were.
    Q_INVOKABLE QString GETmorningtime();
    Q_INVOKABLE void SETmorningtime(QString value);
    Q_INVOKABLE QString GETnoontime();
    Q_INVOKABLE void SETnoontime(QString value);
    // "a|b" is stored as a list of check boxes, one per part.
    Q_INVOKABLE QString GETresittips();
    Q_INVOKABLE void SETresittips(QString value);
    // Empty is stored as "作弊处理".
    Q_INVOKABLE QString GETcheattitle();
    Q_INVOKABLE void SETcheattitle(QString value);
    // Empty is read as "信息技术考试".
    Q_INVOKABLE QString GEThtmltitle();
    Q_INVOKABLE void SEThtmltitle(QString value);

    // Copies the exam window and the daily windows of the examstate document
    // in dbfile into the examstate document of proxy.db. "OK" (also when
    // dbfile holds no settings), "ERRstarttime1", "ERRendtime",
    // "ERRmorningtime", "ERRnoontime" (an element missing in either
    // document; nothing written) or "更新数据库失败".
    // target: the database whose exam times take dbfile's.
    QString Updateexamtimes(QString dbfile, QString target = QStringLiteral("proxy.db"));

    // The paperinfo column of the row map (currentmap) into paperinfo,
    // paperrulelist, papermodulegrouplist and papertitle; invalid JSON gives
    // empty members.
    void Parsepaperinfo();
    // Keeps the module groups whose name occurs in modules and the rules of
    // the kept groups, writes the JSON back to proxy.db (other keys
    // unchanged) and vacuums the file. "ok", or empty text on failure.
    QString Savepaperinfo(QString modules);
    // Called after Parsepaperinfo when the settings are loaded; does nothing.
    void Afterload();

    QString startTime;
    QString endTime;
    QString htmltitle;
    QString cheattitle;
    QString morningtime;
    QString noontime;
    QString resittips;

    QString examneedsknowtics;
    QString morningstart;
    QString morningend;
    QString noonstart;
    QString noonend;
    QDateTime startDateTime;
    QDateTime endDateTime;

    QVariantMap paperinfo;
    QVariantList paperrulelist;
    QVariantList papermodulegrouplist;
    QString papertitle;
};
