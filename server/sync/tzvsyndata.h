// The central-service synchronisation object. So far what the start-up
// needs: it lives on the GUI thread, keeps its XML document for its whole
// life, and knows the main window and the node address its request paths
// are appended to. The exam-control settings it loads live in the one
// process-wide slot (ZvWebRoom::examslot()), which the request handlers read.
//
// The running server's object (the main window's) is reachable from the
// libraries above through serverinstance(); other instances (a tool's) are
// never installed there.
#pragma once

#include "tzvmodelparent.h"

class tzvexamroomstudent;
class tzvpaperThread;
struct ZvQuestionStore;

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

    QString agenturl;

    // ---- Papers -------------------------------------------------------------
    // The question store, paper assignment at login and module choice
    // (tzvsyndata_paper.cpp), the paper JSON (tzvsyndata_paperjson.cpp), the
    // score detail of an operation answer (tzvsyndata_scoredetail.cpp) and the
    // scoring module names (tzvsyndata_typename.cpp). The slots run on their
    // caller's thread: job threads for the login, paper and detail requests,
    // the GUI thread for the store.
public slots:
    // Loads the active paper of proxy.db into the question store and starts
    // the paper pool (not on a standby server). False with lasterrmsg
    // "题目为空" when no paper is active.
    bool LoadQuestionToMap();
    // The candidate's answer database: kept when it has questions and the
    // candidate's mark, else copied from the paper pool and marked. "+OK"
    // or an "ERR" text for the login page.
    QString Createpapertwo(tzvexamroomstudent *student);
    // Keeps only the questions of the chosen module in the candidate's
    // answer database and records the module. "+OK" or an "ERR" text.
    QString Createpaper(tzvexamroomstudent *student, QString electiveid);
    // "+OK" + the paper document (JSON) of the candidate's answer database.
    QString madestuhtml(tzvexamroomstudent *student, int electiveid);
    // "+OK" + the score table of one operation question of an answer
    // database; "ERR" + a message when it cannot be built.
    QString getFilexml(QString questionguid, QString studentdb);
    // The scoring module name of a question type ("RUDWord", ...; "题目"
    // for a type without one). Uses no member; any thread.
    QString GetTypename(int type);

public:
    // The answer materials and rule documents of the active paper's
    // questions into the store being built: "+OK",
    // "RUDMateria读取缓存试题失败" or "RUDRuleItem读取测评规则失败".
    QString LoadMaterialToMap(ZvQuestionStore &store);

    QString lasterrmsg;   // the last load error
    QString paperguids;   // the active papers as 'G1','G2'
    QString itemguidsql;  // the query of the active papers' question guids
    tzvpaperThread *paperthread = nullptr; // owned; stopped and freed with this object

private:
    QString createpapertwoLocked(tzvexamroomstudent *student);
    void stoppaperthread();
};
