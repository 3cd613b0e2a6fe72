// The room server's main window and controller. It owns every long-lived
// object of the server; the constructor builds the form, the single-instance
// listener and the objects that exist from the start, and leaves every other
// pointer null until the start-up steps fill it. GUI thread only.
#pragma once

#include "tzvgeneraldialog.h"
#include "tzvmodelparent.h"
#include "zvsetuphost.h"
#include "zvserverclock.h"
#include "zvstudenttime.h"

#include <QDateTime>
#include <QEventLoop>
#include <QMainWindow>
#include <QString>
#include <QStringList>

namespace Ui {
class MainWindow;
}

class QAction;
class QTimer;
class CHttpSvrIoContext;
class CIOCP;
class SystemTrayIcon;
class TZVDownmsgThread;
class TZVProxyBaseNetWorkInfo;
class TZVQLocalServer;
class TZVUploadStuScore;
class TZvStupaper;
class TzvUploadlog;
class TzvUploadlogthread;
class ZvWebPage;
class ZvWebView;
class ZvServerHostWindow;
class ZvproxyflowDialog;
class Zvproxymenu;
class myTcpServer;
class tzvCommitRule;
class tzvCommitRulethread;
class tzvFileBack;
class tzvFilebackThread;
class tzvPageConfig;
class tzvSumScoreThread;
class tzvreExam;
class ZvExamEnd;
class tzvsyndata;

// Standby-server address handed to exam clients.
extern QString backserverurl;

class MainWindow : public QMainWindow, public ZvSetupHost
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Start-up steps run by the program entry after construction.
    bool initui();
    bool initdata();
    void initbaseparams();
    bool createworkers();
    bool startserver();
    bool showsetroompage();
    void setmenusenabled(bool enabled) override;
    void seturl(const QString &address) override;
    void initmenu();

    // HTTP port from serverport.txt's text: 80 when empty, not a number or 0.
    static int portFromText(const QString &text);
    // The client version of the login page: "lastversion" of config/config.xml.
    static QString clientVersionFrom(const QString &configXml);
    // The clean-up after a bulk import of the room's data (the set-up
    // wizard's finishing step); true when the room is ready to serve.
    bool cleanimportdata() override;
    // Stops the engine and every worker thread, then frees them (teardown);
    // the candidates' time is counted up to the stop.
    void stopservers();
    // Folds proxy.db's write-ahead log into it at the start, so that the file
    // alone holds the room's data; left as it is while another process has
    // it open (the clean stop tries again for a few seconds).
    void foldroomdatabase();
    // The main-machine part of the room decision: checks the stored data
    // against the room's exam code, loads the room (reading proxy.db again
    // while it fails, see ZvRoomLoad), works out the address the student
    // machines use. False when the program quit meanwhile.
    bool servemainroom(TZVProxyBaseNetWorkInfo *settings);
    // The main server's count of the candidates' time and its step timer,
    // once the room is loaded (not on a standby, which counts nothing).
    void startstudenttime();
    // The start's pause between two reads of the room: the events run (a
    // quit is taken); false once the program quits.
    bool pausestart(int ms);
    // Stored data of another exam: set aside (proxy.db and the answer
    // databases, see ZvLocalReset), then the operator told where.
    void setforeignroomaside();

    // The GetServerTime exchange with the central service at address: the
    // answer goes into netinfo, the server clock is set, serverip becomes
    // the normalised address. False with the text to show in errmsg.
    bool getservertime(const QString &account, const QString &password, const QString &address) override;
    // Chooses a service node, seed first when set, then the nodes of the
    // last answer; true when one answered: agenturl holds it and the
    // objects that talk to the central service use it.
    bool getagenturl(const QString &seed) override;
    // Appends the node addresses of netinfo's node list (random order).
    void readbackurllist(QStringList &list);
    // Sets the server clock from netinfo's servertime (time.txt replaces
    // it, which log.txt records) and takes the account into username/passwd.
    void writeservertime();
    // The confirmation page's login: the exchange, then the node choice;
    // 0, -1 (error holds the central service's text) or 202 (no node).
    int loginCentral(const QString &account, const QString &password, const QString &address, QString *error);

    // The set-up wizard's view of this window.
    TZVProxyBaseNetWorkInfo *settingsrecord() override { return netinfo; }
    TZVgeneralDialog *messagedialog() override { return &msgdialog; }
    QString lasterror() const override { return errmsg; }
    QString versiontext() const override { return version; }
    QDateTime serverclock() const override;
    QString nodeaddress() const override { return agenturl; }
    QString schoolcode() const override { return username; }
    void setschoolguid(const QString &guid) override { schoolguid = guid; }
    int httpport() const override { return serverport; }
    tzvsyndata *syncobject() override { return syndata; }
    void reloadpage() override;

    tzvmodelparent basemodel;                 // no parent; default database proxy.db
    ZvproxyflowDialog *flowdialog = nullptr; // no parent, deleted in the destructor
    ZvWebPage *webpage = nullptr;             // not owned
    ZvWebView *webview = nullptr;
    tzvFileBack *filebackobj = nullptr;
    tzvFilebackThread *filebackthread = nullptr;
    tzvreExam *reexamthread = nullptr;
    ZvExamEnd *examend = nullptr; // hands in who is still in an ended exam
    tzvCommitRule *commitrule = nullptr;
    tzvCommitRulethread *commitrulethread = nullptr;
    TZVProxyBaseNetWorkInfo *netinfo = nullptr; // child
    TZVQLocalServer *localserver = nullptr;     // child
    CHttpSvrIoContext *httpsvrctx = nullptr;
    TZvStupaper *stupaper = nullptr;            // child, never started
    tzvsyndata *syndata = nullptr;
    myTcpServer *tcpserver = nullptr;
    SystemTrayIcon *trayicon = nullptr;         // child
    Zvproxymenu *proxymenu = nullptr;           // child
    TZVgeneralDialog msgdialog;                 // no parent
    tzvPageConfig *pageconfig = nullptr;        // child
    QString agenturl;
    QString serverip;
    CIOCP *iocp = nullptr;
    QString errmsg;
    QString version = QStringLiteral("1.76");
    int serverport = 80;
    bool exitdone = false;
    QDateTime servertime;    // the server clock as last shown (ZvWebRoom::serverTime() is the clock)
    ZvServerClock clock;
    ZvStudentTime studenttime;
    QString agentxml;        // the last decoded node list
    QEventLoop agentloop;    // the node choice waits here
    bool centrallogin = false; // the confirmation page's login succeeded
    QTimer *servertimer = nullptr;              // child
    QTimer *studbtimer = nullptr;               // child
    QTimer *mainproxytimer = nullptr;           // no parent, deleted in the destructor
    tzvSumScoreThread *sumscorethread = nullptr;
    TZVUploadStuScore *uploadscorethread = nullptr;
    TZVDownmsgThread *downmsgthread = nullptr;
    TzvUploadlog *uploadlogobj = nullptr;
    TzvUploadlogthread *uploadlogthread = nullptr;
    QString username;
    QString passwd;
    QString schoolguid;      // the room's school in proxy.db (room decision)
    QString backproxystamp;  // proxy.db's time at the last kept backup (Backproxymsg)
    bool linkbusy = false;   // a standby link request is waiting (ConnMainproxy)
    bool quitting = false;
    Ui::MainWindow *ui; // owned, deleted in the destructor
    // Port of the TCP client link: 5555 (ZV_LINKPORT may name another, for tests).
    quint16 linkport = 5555;
    // The room summary of the last room load (GUI thread).
    QString schoolname;
    QString roomname;
    int machinecount = 0;
    QString clientversion;
    ZvServerHostWindow *serverhost = nullptr; // owned; installed while the servers run
    // addthreadsucess's counter and the total it waits for (nothing sets them).
    int threadsdone = 0;
    int threadstotal = 0;

signals:
    void startmsg();
    void quitloop();

public:
    // The menus the room menu object fills: each appends the action and a
    // separator and returns the separator.
    QAction *addtoolsaction(QAction *action);
    QAction *addhelpaction(QAction *action);
    QAction *addmakeaction(QAction *action);
    QAction *adddataaction(QAction *action);
    // Shows a text for the operator in the message dialog (modal).
    void showtext(const QString &text);
    // The connection of the image repair tool: kind and connection text
    // (config/security.ini, "imagerepair/dbtype" and "imagerepair/connection").
    static QString imagerepairkind();
    static QString imagerepairconnection();

    QAction *updatepackageaction = nullptr; // child; the tools menu's "生成客户端升级包"
    QAction *maintenanceaction = nullptr;   // child; the tools menu's "管理员专用"

public slots:
    void showmainwindow();
    bool SaveFileandOpen(QString name, QString content);
    void showaboutdialog();
    // Builds the client update package document/jqupdate/ from config/files.xml.
    void checkfilezipdata();
    // The developer group's tools (hidden in a running server).
    void on_pushButton_2_clicked();
    void on_pushButton_31_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_6_clicked();
    void on_pushButton_7_clicked();
    void on_pushButton_8_clicked();
    void on_pushButton_10_clicked();
    void on_pushButton_11_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_32_clicked();
    void on_pushButton_9_clicked();
    void on_pushButton_13_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_14_clicked();
    // Reachable through the meta-object only.
    void startbasemsg();
    void ClearedataAction();
    void addthreadsucess();
    // Empty by design.
    void addstubtnfun();
    bool LoadStyleToMap();
    void threadActionFcun();
    void ExportScoreFun();
    void ExportStupasswdFun();
    void refshowpage();
    bool inistupaper();
    bool LoadHtmlFromdb();
    void showmsg(QString text);
    void exitapp() override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // The server clock step (every 1000 ms) and the student time step (every 30 s).
    void servertimeadd();
    void refshstudbtime();
    // The scoring component: one object per application of the evaluation
    // worker's list, made before the worker starts; freed after it stopped.
    void createCommitComobj();
    void freeComExe();
    // The room menu's 切换考务中心节点: a new node choice, the node in use first.
    void ChangeProxy();
    // Decides from the room settings how the room is served (main machine
    // or standby) and, with showpage above 0, shows the teacher page.
    void Loadpagehtml(TZVProxyBaseNetWorkInfo *settings, int showpage) override;
    // The local data reset; mode above 0 keeps the data as backproxy. On
    // failure err names the occupied file.
    bool Clearbasedata(QString &err, int mode) override;
    // A standby's link to its main server: a contact every 5000 ms.
    void addtimetofunc() override;
    void ConnMainproxy();
    // Keeps a counted copy of proxy.db as backproxy.db (nothing calls it).
    void Backproxymsg();
    // Hands the central service's node address to the objects that talk to it.
    void urltohost(const QString &address);
};
