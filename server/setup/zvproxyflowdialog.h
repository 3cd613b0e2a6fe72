// The room set-up and data-synchronisation wizard: a frameless dialog whose
// form (zvproxyflowdialog.ui) holds five pages in `tigangroup`, one shown
// at a time: the start-up confirmation, the module choice, the whole-
// database synchronisation, the offline import and the management
// machine's address. The opener of a modal page reads `flowstate` after
// it closed. The synchronisation downloads the school and paper databases
// on the `downloader` thread (resumable, with a stall watchdog) and has
// ZvRoomRebuild swap a new proxy.db in. GUI thread only.
#pragma once

#include "tzvgeneraldialog.h"
#include "tzvparentdialog.h"

#include <QEventLoop>
#include <QStringList>

#include <functional>

namespace Ui {
class ZvproxyflowDialog;
}

class QCheckBox;
class QGroupBox;
class QTimer;
class QWidget;
class ZvSetupHost;
class downthread;

class ZvproxyflowDialog : public TZVParentDialog
{
    Q_OBJECT

public:
    // The stall watchdog's period and how long the swap waits for
    // proxy.db's write lock.
    static constexpr int kWatchdogMs = 15000;
    static constexpr int kSwapWaitMs = 10000;
    static constexpr int kRequestMs = 60000;
    static constexpr int kNodeListMs = 30000;

    explicit ZvproxyflowDialog(QWidget *parent = nullptr);
    ~ZvproxyflowDialog() override;

    void initwindow();
    // The confirmation page, modal; the outcome is in flowstate. Without a
    // display to answer on (ZV_ROOM_CONFIRM=1, the headless demo) it
    // confirms at once: the login runs, and when it fails the room is served
    // from its stored settings (the main window logs the failure).
    int showconfirmpage();
    void showimportpage();
    void showsyncpage();
    void showgroup(QWidget *page);
    void setcontrolsenabled(QWidget *page, bool enabled);
    void getlocaliplist();
    QString loadlocaliplist();
    // Opens the wizard for a data download, modal: the synchronisation page
    // (dbstate 0) or the import page; autostart clicks 开始同步 after 500 ms
    // (online only: an offline room waits for its file).
    void startsync(bool autostart);
    // The module page for the module list, modal: a check box per module
    // (an always-included one ticked and locked); 选择模块 keeps the chosen
    // modules in papermodule.xml and starts the synchronisation.
    void loadmodules(const QString &moduleXml);
    // The management-machine page (shown by the caller, not modal).
    void showmainippage();

    // The teacher page of the server at base (ending in "/"), logged in.
    static QString teacherpage(const QString &base, const QString &username, const QString &passwd);
    // The address (normalised) names the server listening on port here:
    // the bare own address, or an own, loopback or "localhost" address with
    // that port.
    static bool namesserver(const QString &address, const QStringList &ownaddresses, int port);

    // The download of url into file from byte start: "+OK" when the file is
    // whole, else the text to show.
    QString downloadfile(qint64 start, const QString &url, const QString &file);
    bool saveclearrecordtime();
    // The text of config/clearrecordtime.da now (the server clock).
    QByteArray resettime() const;

    // The central-service address as the login uses it: "http://" in front
    // when it holds none, a trailing "/".
    static QString normaliseaddress(const QString &address);

    // The login with the central service behind 确认 (the time exchange and
    // the node choice): 0, -1 with the central service's text in error, or
    // 202 when no node answered. Set by the main window.
    std::function<int(const QString &account, const QString &password, const QString &address, QString *error)>
        login;

    QString serverip;
    QString username;
    QString passwd;
    QString errmsg;
    QString loginstate = QStringLiteral("0");
    QStringList localiplist;
    ZvSetupHost *mainwindow = nullptr; // not owned
    TZVgeneralDialog msgdialog;
    downthread *downloader = nullptr; // owned (deleteLater)
    qint64 downsize = 0;
    qint64 lastdownsize = 0;
    QGroupBox *curpage = nullptr;
    QEventLoop eventloop;
    QTimer *checktimer = nullptr; // child
    QString flowstate;
    bool isrunning = false;
    bool issuccess = false;
    Ui::ZvproxyflowDialog *ui; // owned

signals:
    void refview();

public slots:
    void readdata2(qint64 received);
    void canclethread();
    void closewindowfun();
    void on_pushButton_2_clicked();
    void on_LoadFilebtn_clicked();
    void on_pushButton_6_clicked();
    void on_ptn_syndata_clicked();
    void on_ptn_paper_clicked();
    void on_pushButton_setmainip_clicked();
    void on_pushButton_10_clicked();

protected:
    // Esc, the close button or a close request while a synchronisation
    // runs: the wizard stays, its run reports when it ends.
    void reject() override;

private:
    // resettime() taken once for the run that replaces proxy.db: the swap
    // and saveclearrecordtime write the same bytes.
    QByteArray runresettime;
    QString appfolder() const;
    QList<QCheckBox *> moduleboxes() const;
    // The message through the host's message dialog (code -1: the text).
    void showmessage(int code, const QString &arg);
    // The synchronisation behind 开始同步; true when the wizard is to close.
    bool runsync();
    // The synchronisation's phases; each false after it showed its failure.
    bool fetchdigests(QString *schooldigest, QString *paperdigest);
    bool keeporremove(const QString &file, const QString &digest, bool *kept);
    // The partial file continued from its end; false after the message.
    bool continuedownload(const QString &status, const QString &url, const QString &partial);
    bool fetchschool(const QString &digest);
    bool fetchpaper(const QString &digest);
    void choosenode();
    void reportsuccess();
    // The exam settings, the paper pool and the questions taken up again
    // after proxy.db was replaced; false when the questions did not load.
    bool loadnewdata();
    void endfailure();

    bool syncing = false; // runsync() is under way
};
