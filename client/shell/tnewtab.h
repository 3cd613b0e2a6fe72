// One browser tab: a tool bar page in the title tabs and a body page with
// the web view in the body tabs, at the same index. The tab object itself is
// a hidden widget that builds, wires and keeps the caption, icon and
// back/forward buttons up to date; the main window closes tabs. GUI thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;
class QTabWidget;
class TZVpageclass;
class ZvExLineEdit;
class ZvWebView;

class TNewTab : public QWidget
{
    Q_OBJECT

public:
    explicit TNewTab(QWidget *parent = nullptr);
    ~TNewTab() override;

    void initpage(const QString &url, TZVpageclass *context);

    // The maker's portal; its personal-centre and registration pages.
    static const char PortalAddress[];

    QWidget *pagewidget = nullptr;    // child of tabbrowerWidget
    QWidget *toolbarwidget = nullptr; // child of tabtitlebrowerWidget
    QString kindtext;
    QTabWidget *bodyTabs = nullptr;
    QTabWidget *titleTabs = nullptr;
    QPushButton *backbtn = nullptr;
    QPushButton *nextbtn = nullptr;
    QPushButton *refreshbtn = nullptr;
    QPushButton *noticebtn = nullptr;
    QPushButton *centerbtn = nullptr;
    QPushButton *aboutbtn = nullptr;
    QPushButton *homebtn = nullptr;
    QPushButton *toolbtn = nullptr;
    QPushButton *stopbtn = nullptr;
    QPushButton *switchbtn = nullptr;
    ZvExLineEdit *urledit = nullptr;
    TZVpageclass *pagecontext = nullptr;
    ZvWebView *tabview = nullptr;
    QPointer<ZvWebView> viewGuard;

public slots:
    void GotobackUrl();
    void GonextUrl();
    void SearchUrl();
    void fRefeshUrl();
    void EnterKeytonewUrl();
    void tilechange(QString title);
    void iconChanged();
    void Goportalpage();
    void setmainpage();
    void gomainpage();
    void settableisvis(bool visible);
    void opendropdownmenu();
    bool CheckServerOpenState();
    void stopview();
    void viewfinished();
    void showhidebtn(bool enabled);
    void chymistryLoad();
    void physicsbtnLoad();
    void aboutpage();
    void Loadregspage();
    void LoadJQcenterpage();

private:
    QPushButton *makeButton(const QString &tip, const QString &normal, const QString &hover,
                            const QString &pressed, bool border);
    int titleIndex() const;
};
