// The room server's main window and controller. It owns every long-lived
// object of the server; the constructor builds the form, the single-instance
// listener and the objects that exist from the start, and leaves every other
// pointer null until the start-up steps fill it. GUI thread only.
#pragma once

#include "tzvgeneraldialog.h"
#include "tzvmodelparent.h"

#include <QDateTime>
#include <QMainWindow>
#include <QString>

namespace Ui {
class MainWindow;
}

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
class tzvsyndata;

// Standby-server address handed to exam clients.
extern QString backserverurl;

class MainWindow : public QMainWindow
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
    void setmenusenabled(bool enabled);
    void seturl(const QString &address);
    void initmenu();

    // HTTP port from serverport.txt's text: 80 when empty, not a number or 0.
    static int portFromText(const QString &text);
    // The client version of the login page: "lastversion" of config/config.xml.
    static QString clientVersionFrom(const QString &configXml);
    // The clean-up after a bulk import of the room's data (the set-up
    // wizard's finishing step); true when the room is ready to serve.
    bool cleanimportdata();
    // Stops the engine and every worker thread, then frees them (teardown).
    void stopservers();
    // The main-machine part of the room decision: checks the stored data
    // against the room's exam code, loads the room, works out the address
    // the student machines use.
    void servemainroom(TZVProxyBaseNetWorkInfo *settings);

    tzvmodelparent basemodel;                 // no parent; default database proxy.db
    ZvproxyflowDialog *flowdialog = nullptr; // no parent, deleted in the destructor
    ZvWebPage *webpage = nullptr;             // not owned
    ZvWebView *webview = nullptr;
    tzvFileBack *filebackobj = nullptr;
    tzvFilebackThread *filebackthread = nullptr;
    tzvreExam *reexamthread = nullptr;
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
    QString version;
    int serverport = 80;
    bool exitdone = false;
    quint32 starttick = 0;
    QDateTime servertime;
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

signals:
    void startmsg();
    void quitloop();
    void startCommit();
    void openFileOver();

public slots:
    void showmainwindow();
    void refshowpage();
    bool inistupaper();
    bool LoadHtmlFromdb();
    void showmsg(QString text);
    void exitapp();
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Filled by the server clock and student time.
    void servertimeadd();
    void refshstudbtime();
    // The document hand-over of the scoring component; until it exists the
    // worker is released at once.
    void openStuFile();
    // Decides from the room settings how the room is served (main machine
    // or standby) and, with showpage above 0, shows the teacher page.
    void Loadpagehtml(TZVProxyBaseNetWorkInfo *settings, int showpage);
    // The local data reset; mode above 0 keeps the data as backproxy. On
    // failure err names the occupied file.
    bool Clearbasedata(QString &err, int mode);
    // A standby's link to its main server: a contact every 5000 ms.
    void addtimetofunc();
    void ConnMainproxy();
    // Starts the message thread unless its run state is "START" (nothing
    // connects it).
    void startbasemsg();
    // Keeps a counted copy of proxy.db as backproxy.db (nothing calls it).
    void Backproxymsg();
    // Hands the central service's node address to the objects that talk to it.
    void urltohost(const QString &address);
};
