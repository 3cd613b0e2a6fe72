// The page of every tab, in the least form the browser window needs: it
// uses the shared page manager, publishes itself to page script as "zvplus"
// and "norvelplus" (and its configuration object as "appclient"), opens new
// windows as tabs only while no exam runs, and carries the exam start and
// hand-in that set the window's exam state. The exam-page subsystem grows it.
// GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWebPage>

class MainWindow;
class QNetworkReply;
class QPushButton;
class QTabWidget;
class StudentDialog;
class TSoftversion;
class TZVpageclass;
class TeacherDialog;
class TexamtimeviewDialog;
class TzvConfigType;
class ZvAxObject;
class ZvExLineEdit;

class ZvWebView;

class ZvWebPage : public QWebPage
{
    Q_OBJECT

public:
    explicit ZvWebPage(QObject *parent = nullptr);

    // The page every view creates: the exam page's factory when the program
    // installed one (before the main window is built), else this least form.
    using Factory = ZvWebPage *(*)(ZvWebView *view);
    static void setFactory(Factory factory);
    static ZvWebPage *create(ZvWebView *view);

    // The index of this page's body tab in tabbrowerWidget, -1 when none.
    int ownTabIndex() const;

    MainWindow *mainWindow = nullptr;
    QTabWidget *tabbrowerWidget = nullptr;
    QPushButton *backbtn = nullptr;
    QPushButton *switchbtn = nullptr;
    ZvExLineEdit *urledit = nullptr;
    TZVpageclass *pagecontext = nullptr;
    StudentDialog *studentPanel = nullptr;
    TeacherDialog *teacherDialog = nullptr;
    TexamtimeviewDialog *examTimeDialog = nullptr;
    TSoftversion *softList1 = nullptr;
    TSoftversion *softList2 = nullptr;
    ZvAxObject *assessComponent = nullptr;
    TzvConfigType *configObject = nullptr; // child
    bool examFlag = false;
    QObject *heartbeatLink = nullptr; // child; the exam's link with the room server
    QString username;

signals:
    void settableisvis(bool visible);
    void showhidebtn(bool enabled);
    void GetNewProxy();

public slots:
    virtual void startExam(int mestime = 0);
    virtual void submitSuccess();
    virtual void changemachinemessage(QString text);
    virtual void zvloginstartsigid();
    void EnterKaowuSite();
    virtual void SwitchServerFromJq();
    virtual void GetNewProxyFromthread(QString host, int port);
    virtual bool checkserverport();
    void unsupportedContent(QNetworkReply *reply);

public:
    // Recording and playback of the lab and oral-English items (the exam
    // page does them; this least form has no sound).
    virtual void startrecord(const QString &) {}
    virtual void stopaudio(int) {}

protected:
    QWebPage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    // A load that became a download draws no error page: the page stays.
    bool extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output) override;

protected slots:
    // Publishes the script objects on each reset of the main frame's window.
    virtual void publishObjects();

private:
    void startHeartbeat();
};
