// The central-service synchronisation object. It lives on the GUI thread,
// but its slots run on whichever thread calls them (the GUI thread, HTTP job
// threads, workers).
//
// The room summary (initdata) is the one place that loads the room from
// proxy.db and publishes it to the request handlers whole (ZvWebRoom):
// candidates and passwords, the room, school and batch, the student total.
// Loads run one at a time across the process, so an older load never
// publishes over a newer one. The exam-control settings live in the one
// process-wide slot (ZvWebRoom::examslot()), which LoadExamstate reloads
// and the handlers read. The values below that are not part of the
// published room (students not started, paper module text, the room
// account, the current batch) are kept under locks of their own.
//
// The running server's object (the main window's) is reachable from the
// libraries above through serverinstance(); other instances (a tool's) are
// never installed there, and creating one changes nothing the running
// server reads.
#pragma once

#include "tzvmodelparent.h"

#include <QDomNode>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class tzvAssessmentItem;
class tzvexamroomstudent;
class tzvFileBack;
class tzvOption;
class tzvpaperThread;
class tzvRoomRecord;
class tzvStudent;
struct ZvQuestionStore;
struct ZvWebRoom;

// What the room takes from the main window rather than from proxy.db.
struct ZvRoomAccount
{
    QString username;      // client.xml username: teacher account and school code
    QString passwd;
    int linkport = 5555;   // the TCP client link's port
    QString clientversion; // "lastversion" of config/config.xml
    QString serverip;      // the central service's base address
    QString adminguid;     // the room account's admin guid (central templates)
    QString examcode;      // the room settings' exam code (published upper-cased)
    int overridefile = 0;  // the room setting overridefile
};

// The synchronisation's current exam batch (its fexambatch).
struct ZvCurrentBatch
{
    QString guid; // upper-case; empty until a batch was found
    int minute = 0;
    QString startTime;
    QString endTime;
    QString assessmentguid; // the batch's paper, upper-cased
};

class tzvsyndata : public tzvmodelparent
{
    Q_OBJECT

public:
    explicit tzvsyndata(QObject *parent = nullptr);
    ~tzvsyndata() override;

    // The running server's synchronisation object; null before the start-up
    // made it and after the teardown freed it. Any thread.
    static tzvsyndata *serverinstance();
    static void setserverinstance(tzvsyndata *instance);

    // The account the next room summaries publish (the main window sets it
    // before its first initdata). Any thread.
    static void setroomaccount(const ZvRoomAccount &account);
    static ZvRoomAccount roomaccount();
    // Students of proxy.db with dbstate 0 at the last summary (under
    // ZvCommon's data mutex, which the login holds when it lowers it).
    static int stunotstarted();
    static void lowerstunotstarted();
    // The content of papermodule.xml at the last summary that found it.
    static QString papermoduletext();

    // The current batch (fexambatch) and the last error text of initdata
    // and LoadExamstate (ferrormsg). Any thread.
    ZvCurrentBatch exambatch() const;
    QString errormsg() const;
    // True when the last of initdata and LoadQuestionToMap (whichever ran
    // last) stopped on a read of proxy.db that failed (kUnread in
    // ferrormsg): it published nothing, the room or the question store
    // stays as it was. Any thread.
    bool lastloadunread() const;
    static const char kUnread[];
    // A read of reader that failed on proxy.db; a proxy.db that is not there
    // at all is a room without data, not a failed read.
    static bool failedread(const tzvmodelparent &reader);

    // Adds the students read fills in (Getobjectlist rows of
    // Examination_Student) to the published room, replacing entries of the
    // same code; "没有学生" in ferrormsg when none. Under the room-load lock:
    // change first (a change of candidates' rows and what goes with it;
    // false loads nothing), then the candidates' state counts, then the
    // read, so a candidate whose state changes after its row was read keeps
    // the state its requests set.
    void LoadStudentToMap(const std::function<void(tzvStudent *)> &read,
                          const std::function<bool()> &change = nullptr);
    // Runs work under the room-load lock: no room load runs meanwhile.
    static void underloadlock(const std::function<void()> &work);

    // Puts the title of a question section in front of section and moves
    // the section to page.
    void Madesectiontitle(QByteArray &page, QByteArray &section, int type, float points, int count);
    // Keeps the Host of a request header while none other than 127.0.0.1 is kept.
    void SaveHostfromHeader(const QString &header);
    static QString requesthost();

    tzvFileBack *fileback = nullptr; // the main window's standby worker, not owned
    // Written by the downloads and the room synchronisation while they hold
    // their turn: the last step of the room synchronisation that succeeded
    // (0 none, 2 activation, 3 start report, 4 batch times, 5 paper, 7 the
    // placeholder step), the room's own school and the paper stored last.
    int fprocessnum = 0;
    QString fschoolguid;
    QString fpaperguid;

public slots:
    // The room summary; false with the reason in ferrormsg. A read of
    // proxy.db that fails publishes nothing (lastloadunread()); a room
    // already served keeps its candidates, and log.txt says so.
    bool initdata();
    // Reloads the exam-control settings slot; false with the reason in ferrormsg.
    bool LoadExamstate();
    // Before logins: "+OK" or what the teacher must do first.
    QString CheckPaperList();
    // Writes the exam-room record page of the record's batch (its texts
    // escaped) to the desktop: "+OK", or "ERR" and why when it was not written.
    QString SaveExampaper(tzvRoomRecord *record);

    QString Getquestionname(int type);
    // The scoring module name of a question type ("RUDWord", ...; "题目"
    // for a type without one). Uses no member; any thread.
    QString GetTypename(int type);
    QMap<QString, QMap<QString, QVariant>>
    GetItemMapFromMap(QMap<QString, QMap<QString, QMap<QString, QVariant>>> maps, QString key);
    QString UpdateQuestionScore();
    QString synbaseData(QString unused);
    QString synExamPaperData(QString unused);
    QString Downroomrecord();
    QString Madesigstupaper(QString first, QString second, int kind);
    QString DownQuestionList();
    QString DownstufromMsg();
    QString DownMaterialfromMsg();
    QString commitpaper(QString unused);
    QString UpdatestuState(QString unused);

    // ---- Papers -------------------------------------------------------------
    // The question store, paper assignment at login and module choice
    // (tzvsyndata_paper.cpp), the paper JSON (tzvsyndata_paperjson.cpp) and
    // the score detail of an operation answer (tzvsyndata_scoredetail.cpp).
    // The slots run on their caller's thread: job threads for the login,
    // paper and detail requests, the GUI thread for the store.
public slots:
    // Loads the active paper of proxy.db into the question store and starts
    // the paper pool (not on a standby server). False with "题目为空" in
    // ferrormsg when no paper is active; false with the failure of the
    // materials in ferrormsg and log.txt when a material's rules could not
    // be read (the store is published with every other material all the same);
    // false with kUnread when a read of proxy.db failed (nothing published,
    // no pool started).
    bool LoadQuestionToMap();
    // After proxy.db was replaced whole: the paper pool stops, so that the
    // next LoadQuestionToMap starts it on the new batches and settings.
    void restartpaperpool();
    // The candidate's answer database: kept when it has questions and the
    // candidate's mark, else copied from the paper pool (with paper method 1
    // the variant of the current batch's paper) and marked. "+OK" or an
    // "ERR" text for the login page.
    QString Createpapertwo(tzvexamroomstudent *student);
    // Keeps only the questions of the chosen module (the settings' module
    // groups and papermoduletext()) in the candidate's answer database and
    // records the module. "+OK" or an "ERR" text.
    QString Createpaper(tzvexamroomstudent *student, QString electiveid);
    // "+OK" + the paper document (JSON) of the candidate's answer database.
    QString madestuhtml(tzvexamroomstudent *student, int electiveid);
    // "+OK" + the score table of one operation question of an answer
    // database; "ERR" + a message when it cannot be built.
    QString getFilexml(QString questionguid, QString studentdb);

public:
    // The answer materials and rule documents of the questions of sql (the
    // active papers' question guids) into the store being built, every one
    // of them: "+OK", or "RUDRuleItem读取测评规则失败" with the questions
    // whose rules could not be read.
    QString LoadMaterialToMap(ZvQuestionStore &store, const QString &sql);
    // The active papers as 'G1','G2' and the query of their question guids
    // (fquestionsql) at the last load; initdata empties the query. Any thread.
    QString paperguids() const;
    QString questionsql() const;

    tzvpaperThread *paperthread = nullptr; // owned; stopped and freed with this object

    // ---- Paper pages and builders ------------------------------------------
    // The question blocks and the answered paper (tzvsyndata_choicehtml.cpp,
    // tzvsyndata_paperhtml.cpp) and the builders of answer databases outside
    // the login (tzvsyndata_builders.cpp). Nothing in the server calls them;
    // they are reached by name through the meta-object system. They run on
    // their caller's thread; the writers read the published question store
    // and write nothing. Values go into the HTML escaped for their place;
    // question and option content is the authored HTML.
public slots:
    // The block of a judgement question; display mode 2 adds the answer line.
    QString judgmenthtml(tzvAssessmentItem *item, int mode, QString answer);
    // The blocks of a single- and a multiple-choice question whose option
    // ids are options->liststr1 (joined by ","), in display order.
    QString singleChoicehtml(tzvOption *options, tzvAssessmentItem *item, int mode, QString answer);
    QString multipleChoicehtml(tzvOption *options, tzvAssessmentItem *item, int mode, QString answer);
    // The text with its central picture paths pointed at the room's pic/ folder.
    QString Replaceimgsrc(QString text);
    // "+OK" + the answered paper of a candidate of the room (review view),
    // or an "ERR" text. Reads the answer database only.
    QString showstupaper(QString code);
    // "+OK" + the sections of the questions item->liststr1 (guids joined by
    // ",") with the answers item->liststr2 (joined by "||"); scores: the
    // candidate's points by question guid. "ERR没找到" + guid or "ERRopt" +
    // guid + "无法找到" when a question or its options are not in the store.
    QString madequestionhtml(tzvAssessmentItem *item, QString studentguid, int mode, QMap<QString, float> scores);
    // The block of the operation question on item; answer: the uploaded size.
    QString Controlthtml(tzvAssessmentItem *item, QString answer, int mode, float points);

    // A one-question answer database zvproxydata/db/<NAME>.db drawn from the
    // question store; false (reason in msg) when it was not made. Made under
    // a temporary name and put in place only when complete.
    bool MadeEmptyStudb(QString name, QString &msg);
    // Writes one drawn question with its rules and an empty answer-material
    // row into the database at path, in one transaction: "+OK" or the reason.
    QString Madehighschoolpaper(QString path);
    // n + 1 draws from 1 .. n, "01" .. "09" and then decimal, joined by ",";
    // empty for n below 1.
    QString RandNUm(int n);
    // Gives every waiting candidate of the current batch the A or the B
    // variant of the paper (by the last digit of the code) as the answer
    // database; an answer database a candidate has started is kept. "+OK" or
    // the first failure.
    QString Madestupaper();

private:
    // madequestionhtml on lists: the i-th answer goes with the i-th guid.
    // item takes each question's row in turn.
    QString questionsections(tzvAssessmentItem *item, const QStringList &guids, const QStringList &answers,
                             int mode, const QMap<QString, float> &scores);
    // ---- end of paper pages and builders ------------------------------------

    // ---- Central downloads and room synchronisation --------------------------
    // The per-table downloads (tzvsyndata_download.cpp), the room
    // synchronisation with its progress reports (tzvsyndata_roomsync.cpp),
    // the exam-control downloads (tzvsyndata_examcontrol.cpp), batch
    // activation and data clearing (tzvsyndata_batch.cpp) and the question
    // download (tzvsyndata_question.cpp). Nothing in the server calls them
    // but the room synchronisation itself; they stay reachable by name.
    // They run on their caller's thread and wait for the central service
    // (every call with a time-out); calls on one object take turns. Values
    // of the central service reach SQL bound, and a download that replaces
    // a table does so in one transaction.
public:
    // The central service's base address (the main window's urltohost).
    // Any thread.
    void setserverurl(const QString &url);
    QString serverurl() const;
    // Publishes the room with guid as its current room guid. Any thread.
    static void publishroomguid(const QString &guid);
    // Sets the count of students not started (under ZvCommon's data mutex).
    static void setstunotstarted(int count);

public slots:
    QString Getexamstate(QString dbfile, QString folder);
    QString Getpapertactics(QString name);
    QString PrintStuCard(QString url);
    QString writeMachineRoom(QString sign);
    QString StartMonitorRoom(QString guid);
    QString DownEnvirConfig();
    QString DownExportExamBatch();
    QString DownSchoolInformation();
    QString DownStudentlist();
    // The student list, then every candidate it announced (addstu each);
    // "+OK" or the first failure's text.
    QString Downstudents();
    // Only the second half: the candidates still waiting in the outbox.
    QString Downstudentsfromoutbox();
    QString DownMaterialList();
    QString DownExamCode();
    QString SendSuccessMonitorRoom(QString type);
    QString SendfailMonitorRoom(QString type);
    QString ActiveNextExamBatchdata();
    QString DownSigleQuestion(QString guid);
    QString synroomData(QString sign);
    QString ExamBatchActive(QString sign, bool remote);
    QString startsynmonitor();
    QString Downroomdata();
    QString Downroompaper();
    QString cleardatabase();
    QString SaveImgfromNode(QDomNode node);

private:
    // POSTs (post true) or GETs serverurl() + path; the reply as text.
    QString centralcall(const QString &path, const QString &body, bool post, int timeoutMs);
    // Changes the current batch under its lock.
    void changebatch(const std::function<void(ZvCurrentBatch &)> &change);
    // One report to the central monitor, sent again once without "+OK".
    QString sendmonitor(const QString &path, const QString &type);

    mutable QRecursiveMutex syncmutex; // one download or synchronisation at a time
    QString fserverurl;                 // under fieldmutex
    // ---- end of central downloads -------------------------------------------

private:
    QString createpapertwoLocked(tzvexamroomstudent *student);
    void stoppaperthread();

    // The summary's steps on the room being built: Stopped with ferrormsg
    // set (what the steps before did is published), Unread when a read of
    // proxy.db failed (nothing is published).
    enum class Summary { Loaded, Stopped, Unread };
    Summary summarise(ZvWebRoom &room);
    // The exam-control settings reloaded: empty, or the failure (also in ferrormsg).
    QString reloadexamstate();
    // The room's candidates by code, each with its state count.
    using ZvRoomCarry = QHash<QString, QPair<QSharedPointer<tzvexamroomstudent>, quint64>>;
    static ZvRoomCarry carry(const ZvWebRoom &room);
    void adduserstoroom(ZvWebRoom &room, tzvStudent *record, const ZvRoomCarry &carried);
    void seterror(const QString &text);

    mutable QMutex fieldmutex; // guards the values below and fserverurl
    ZvCurrentBatch fexambatch;
    QString ferrormsg;
    QString fpaperguids;
    QString fquestionsql;
    bool funread = false; // lastloadunread()
};
