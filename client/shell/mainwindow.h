// The exam client's main window: frameless, a top band with the logo, the
// title tabs and the caption buttons, and the pages of the tabs below. It
// creates once every dialog and service object the pages share, keeps the
// exam state that the pages set, refuses to close during an exam unless the
// candidate confirms, and switches to a kiosk window while the exam locks the
// machine. Tabs, move and resize: mainwindow_tabs.cpp. GUI thread only.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>

class QPushButton;
class QTabWidget;
class StudentDialog;
class TSoftversion;
class TZVGetproxyip;
class TZVLibroomdlg;
class TZVQLocalServer;
class TZVdropdownmenu;
class TZVgeneralDialog;
class TZVpageclass;
class TZvshowscreenDialog;
class TeacherDialog;
class TexamtimeviewDialog;
class TzvConfigType;
class Ui_MainWindow;
class ZvAxObject;
class scexamDialog;
class testDialog;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // While the exam locks the screen a minimise (button or window manager) is undone.
    void changeEvent(QEvent *event) override;

public:

    void setfirsttab(QString title);
    void getstartpage(QString &url);
    void restoryexplorer(bool lock);
    void loadhomepage();
    void showwindowbuttons(bool visible);

    // Tabs (mainwindow_tabs.cpp).
    void addpage(QString url);
    void closedowntab(int index);
    void closemorewindows(int keep);
    void opendownpage();
    void settabwidth(QTabWidget *widget);

    int examState = 0;
    TZVGetproxyip *proxyFinder = nullptr;       // child
    QPushButton *logoButton = nullptr;          // child
    TZVQLocalServer *localServer = nullptr;     // child
    QPushButton *addTabButton = nullptr;        // child
    testDialog *appPageDialog = nullptr;        // no parent; deleted later by the destructor
    StudentDialog *studentPanel = nullptr;      // no parent; deleted later by the destructor
    TeacherDialog *teacherDialog = nullptr;     // no parent; deleted later by the destructor
    TZVLibroomdlg *labDialog = nullptr;         // no parent; deleted later by the destructor
    scexamDialog *oldExamDialog = nullptr;      // no parent; deleted later by the destructor
    TZvshowscreenDialog *screenBar = nullptr;   // no parent; deleted later by the destructor
    TZVgeneralDialog *messageDialog = nullptr;  // no parent; lives until the process ends
    TZVdropdownmenu *toolMenu = nullptr;        // no parent; lives until the process ends
    TexamtimeviewDialog *examTimeDialog = nullptr; // no parent; deleted later by the destructor
    TSoftversion *softList1 = nullptr;          // child
    TSoftversion *softList2 = nullptr;          // child
    TZVpageclass *pageContext = nullptr;        // no parent; deleted by the destructor
    ZvAxObject *assessComponent = nullptr;      // no parent; deleted later by the destructor
    int screenWidth = 0;
    int dllVersion = 0;
    QString appVersion;
    TzvConfigType *configObject = nullptr;      // child
    double tabWidth = 183.0;
    QRect normalGeometry{200, 200, 500, 500};
    bool maximised = true;
    Ui_MainWindow *ui = nullptr;                // owned
    // Set when setfirsttab found no configuration and ended the program.
    bool quitting = false;
    // True while the kiosk window of a locked exam is up.
    bool kiosk = false;

public slots:
    void zvaddtab();
    void showlogindlg();
    void showmainwindow();
    void on_tabbrowerWidget_tabCloseRequested(int index);
    void on_tabtitlebrowerWidget_tabCloseRequested(int index);
    void on_tabtitlebrowerWidget_currentChanged(int index);
    void on_closepushButton_clicked();
    void on_minpushButton_clicked();
    void on_maxpushButton_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void installFrameFilters(bool on);
    void titleTabClose(int index);
    // Frame drag when the platform has no move or resize loop of its own.
    void startFrameDrag(int hitTest, const QPoint &globalPos);
    void followFrameDrag(const QPoint &globalPos);

    int m_dragZone = 0;     // hit-test code of a running drag, 0 for none
    QPoint m_dragStart;     // global press position
    QRect m_dragGeometry;   // window geometry at the press
};
