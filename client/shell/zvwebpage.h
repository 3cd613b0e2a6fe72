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

class ZvWebPage : public QWebPage
{
    Q_OBJECT

public:
    explicit ZvWebPage(QObject *parent = nullptr);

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
    void startExam();
    void submitSuccess();
    void changemachinemessage(QString text);
    void zvloginstartsigid();
    void EnterKaowuSite();
    void SwitchServerFromJq();
    void GetNewProxyFromthread(QString host, int port);
    bool checkserverport();
    void unsupportedContent(QNetworkReply *reply);

protected:
    QWebPage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;

private:
    void publishObjects();
    void startHeartbeat();
};
