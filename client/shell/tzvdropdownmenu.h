// The tabs' tool menu, built from config/app.xml: a shown group becomes a
// submenu (the "default" group's items stand at the top level), a shown item
// an entry acting by its type. It owns the address settings dialog and the
// slots for local pages, the proxy program and the toolpage addresses.
// GUI thread.
#pragma once

#include <QDomDocument>
#include <QObject>

class MainWindow;
class QMenu;
class TZVAppConfigDialog;

class TZVdropdownmenu : public QObject
{
    Q_OBJECT

public:
    explicit TZVdropdownmenu(QObject *parent = nullptr);
    ~TZVdropdownmenu() override;

    void loadmenufromxml();

    QMenu *menu;                               // no parent; deleted later by the destructor
    MainWindow *mainWindow = nullptr;
    TZVAppConfigDialog *settingsDialog = nullptr; // no parent; deleted later by the destructor
    QString toolpagePath;
    QDomDocument toolpageDoc;
    QDomNode toolpageRoot;

public slots:
    void setmenuposition();
    void openpagewithdown();
    void openpagewithjqmemo();
    void checksoftfun();
    void PrintHtmlbtnfun();
    void PrintPreviewbtnfun();
    void Openproxyapp();
    void Openproxyhtml();
    void Openremoteapp();
    void OpenWebsite();
    void SetWebisite();
    void clearcachefun();
    void questionbtnfun();

private:
    void openToolpageAddress(int position);
    void startProgram(const QString &name);
};
