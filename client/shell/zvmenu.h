// The menu bar of a classic desktop web browser, in Chinese: six menus, ten
// submenus and 77 entries, none of which does anything. No window of the
// client creates it. Its menus and entries belong to the bar.
#pragma once

#include <QList>
#include <QMenu>

class QAction;
class QMenuBar;

class ZvMenu : public QMenu
{
    Q_OBJECT

public:
    // parent must be the bar; the tree is built onto it at once.
    explicit ZvMenu(QMenuBar *parent);
    ~ZvMenu() override;

    QMenuBar *bar;
    QList<QMenu *> menus;     // in creation order; owned by the bar
    QList<QAction *> entries; // in creation order; owned by their menus

public slots:
    void openMenu_OpenPage_Click();
    void pushsavebutton();
    void pushsettingbutton();
    void pushcollectionaddbutton();
    void pusharrangementbutton();
    void on_pushButton_8_clicked();
    void on_pushButton_clicked();
};
