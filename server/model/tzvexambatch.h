// Record of table Examination_ExamBatch: one group of students examined
// together. dbstate: 0 not yet held, 1 started from the teacher page,
// 2 ended, 3 started by the synchronisation's time window; activate is 1
// for a started batch. The teacher requests editbatch.ashx (EditBatch) and
// pagedata.ashx htmlid 2 (GetPagedata) land here, on job threads.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

#include <atomic>

// 1 while an exam batch is started; the login handler refuses students
// while it is 0. Written by EditBatch and the room summary load.
extern std::atomic<int> batchrunning;

class tzvExamBatch : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(int, number)
    ZV_FIELD(QString, name)
    Q_PROPERTY(QString startTime READ GETstartTime WRITE SETstartTime)
    Q_PROPERTY(QString endTime READ GETendTime WRITE SETendTime)
    ZV_FIELD(int, minute)
    ZV_FIELD(int, activate)
    ZV_FIELD(QString, sign)
    ZV_FIELD(int, stucount)
    Q_PROPERTY(QString assessmentguid READ GETassessmentguid WRITE SETassessmentguid)

public:
    explicit tzvExamBatch(QObject *parent = nullptr);

    // Times are kept as "yyyy-MM-dd hh:mm:ss"; a text that does not read as
    // "yyyy-M-d hh:mm:ss" is kept empty. Reading turns a "T" into a blank.
    Q_INVOKABLE QString GETstartTime();
    Q_INVOKABLE void SETstartTime(QString value);
    Q_INVOKABLE QString GETendTime();
    Q_INVOKABLE void SETendTime(QString value);
    // The paper's guid, kept upper-cased.
    Q_INVOKABLE QString GETassessmentguid();
    Q_INVOKABLE void SETassessmentguid(QString value);

    // batchtype "0"/"3": "+OK" + the startable batches (guid,name,...);
    // "1": starts BatchGuid; "2": ends the started batches.
    QString EditBatch(QMap<QString, QString> &params);
    // The batch page "page" (10 batches) as JSON.
    QString GetPagedata(QMap<QString, QString> &params) override;
    QString Strtojson();
    QString Newbatchlist();
    QString Getbatchguids();

    QString startTime;
    QString endTime;
    QString assessmentguid;
    QString batchtype;  // the last EditBatch request's type
    int totalcount = 0; // batches with students, counted by GetPagedata
};
