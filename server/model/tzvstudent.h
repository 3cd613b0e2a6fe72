// Record of table Examination_Student: one candidate of the room. Its state
// columns carry the candidate through the exam: dbstate (0 new, 1 in exam,
// 2 submitted, 3 score uploaded, 4 paper uploaded), examType (0 state still
// to report), inceptASIRes (0 nothing to score, 1 handed in, 2 evaluated,
// 3 summed and queued), reExam, addTime/remainstime (seconds granted/used).
// The teacher pages reach it on job threads: the student page data
// (GetPagedata), re-exam marking (SavaReexamine) and extra time
// (AddtimeTostu); the reset statements are built for other callers.
#pragma once

#include "tzvmodelparent.h"
#include "zvrecordfield.h"

#include <functional>

class QJsonObject;

class tzvStudent : public tzvmodelparent
{
    Q_OBJECT
    ZV_FIELD(QString, identity)
    ZV_FIELD(int, sex)
    ZV_FIELD(int, examType)
    ZV_FIELD(int, reExam)
    ZV_FIELD(int, inceptASIRes)
    Q_PROPERTY(QString startTime READ GETstartTime WRITE SETstartTime)
    Q_PROPERTY(QString submitTime READ GETsubmitTime WRITE SETsubmitTime)
    ZV_FIELD(int, addTime)
    ZV_FIELD(int, switcher)
    ZV_FIELD(QString, switcherTime)
    ZV_FIELD(QString, asiresponseURL)
    ZV_FIELD(float, score)
    ZV_FIELD(int, isCheated)
    ZV_FIELD(QString, examBatchGuid)
    ZV_FIELD(int, force)
    ZV_FIELD(QString, FK_Examination_MachineRoom_Student_Guid)
    ZV_FIELD(QString, FK_Examination_School_Student_Guid)
    ZV_FIELD(QString, code)
    ZV_FIELD(QString, pass)
    ZV_FIELD(QString, name)
    ZV_FIELD(QString, loginip)
    ZV_FIELD(int, remainstime)
    ZV_FIELD(QString, pictureGuid)
    ZV_FIELD(QString, electiveid)

public:
    explicit tzvStudent(QObject *parent = nullptr);

    // Times joined by "T" are read, and kept from then on, with a blank.
    Q_INVOKABLE QString GETstartTime();
    Q_INVOKABLE void SETstartTime(QString value);
    Q_INVOKABLE QString GETsubmitTime();
    Q_INVOKABLE void SETsubmitTime(QString value);
    // An accessor pair without a property: no column of the room's table.
    Q_INVOKABLE QString GETFK_Examination_ResitRecord_Student_Guid();
    Q_INVOKABLE void SETFK_Examination_ResitRecord_Student_Guid(QString value);

    // Statement builders; the list is a quoted comma list ('a','b').
    QString Insertstusql();
    QString Resetstubycode(QString codelist);
    QString Resetstubyguid(QString guidlist);
    QString Resetrestusql(QString codelist, QString batchguid);

    // Marks the handed-in candidates among codes (comma-separated, as the
    // request carries them) for a re-exam and reports all codes to the
    // central service; a refusal clears the marks again.
    QString SavaReexamine(QString codes);
    // Credits up to `amount` seconds of extra time to the candidate; "+OK"
    // + the seconds credited, or an error text.
    QString AddtimeTostu(QString code, QString amount);

    // The admission tickets: the central template (five parts: page head,
    // ticket, Base64 select, field list, tickets per page) filled once per
    // selected row and written as html/<prefix>准考证.html, a page break
    // after every k tickets. "+OK" or an "ERR" text; the select runs only
    // when it is one read-only statement.
    QString Printadmissiontickets(QString templatexml, QString prefix);
    // Writes page as UTF-8 to html/<name> under the program folder; false
    // when the folder cannot be made or the file not written.
    bool savecontenttohtml(QString page, QString name);
    // The score confirmation sheet of a batch from the central template
    // stuscore.xml, handed to save(name, page, &why) (the desktop writer,
    // false with why when the sheet was not written). "+OK" only once saved.
    QString Printscoresheet(QString batchguid,
                            const std::function<bool(const QString &, const QString &, QString *)> &save);
    // The photo file name of a candidate code: characters other than letters,
    // digits, "_", "-" and "." become "_", a leading "." too; then ".jpg".
    static QString photoNameOf(const QString &code);
    // Opens folder in the desktop's file manager; nothing on a headless
    // machine.
    static void openFolder(const QString &folder);

    // The written ticket page (full path) of the last successful call.
    QString ticketpath;

public slots:
    // Fetches one candidate from the central service, writes the photo and
    // inserts the candidate together with removing its outbox row.
    QString addstu(QString guid);

public:
    // The teacher's student views by `pagekind`: "1" overview, "3" student
    // list, "4" students in the exam; JSON text, or an "ERR" text when a
    // read of proxy.db failed.
    QString GetPagedata(QMap<QString, QString> &params) override;

    QString startTime;
    QString submitTime;
    QString FK_Examination_ResitRecord_Student_Guid;
    int pagetotal = 0;     // students counted by the latest list request
    int maxAddMinutes = 0; // the caller's limit of total extra minutes

private:
    void overviewPage(QJsonObject &reply);
    void listPage(QJsonObject &reply, const QString &search, const QString &offset,
                  QMap<QString, QString> &params);
    void examPage(QJsonObject &reply, const QString &search, const QString &offset);
};
