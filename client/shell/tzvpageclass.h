// The context every tab and page receives: the main window, its tab widgets
// and the one instance of each shared dialog. Filled by the main window's
// constructor; it owns its download list and progress dialog.
#pragma once

#include <QObject>

class MainWindow;
class QTabWidget;
class StudentDialog;
class TSoftversion;
class TZVDownListDialog;
class TZVGetproxyip;
class TZVdropdownmenu;
class TZVgeneralDialog;
class TZvshowscreenDialog;
class TeacherDialog;
class TexamtimeviewDialog;
class Tprogressview;
class ZvAxObject;
class scexamDialog;

class TZVpageclass : public QObject
{
    Q_OBJECT

public:
    explicit TZVpageclass(QObject *parent = nullptr);
    ~TZVpageclass() override;

public slots:
    // Replaces the progress dialog by a new, hidden one (the old one is
    // deleted by the event loop).
    void createnewprodlg();
    // Hands the exam-time dialog and the main window to the progress dialog.
    void inidata();

public:

    StudentDialog *studentPanel = nullptr;
    TeacherDialog *teacherDialog = nullptr;
    TSoftversion *softList1 = nullptr;
    TSoftversion *softList2 = nullptr;
    TexamtimeviewDialog *examTimeDialog = nullptr;
    MainWindow *mainWindow = nullptr;
    TZVgeneralDialog *messageDialog = nullptr;
    TZVGetproxyip *proxyFinder = nullptr;
    TZVdropdownmenu *toolMenu = nullptr;
    scexamDialog *oldExamDialog = nullptr;
    QTabWidget *tabbrowerWidget = nullptr;
    QTabWidget *tabtitlebrowerWidget = nullptr;
    ZvAxObject *assessComponent = nullptr;
    TZvshowscreenDialog *screenBar = nullptr;
    int screenWidth = 0;
    TZVDownListDialog *downListDialog = nullptr; // owned, hidden
    Tprogressview *progressDialog = nullptr;     // owned, hidden
};
