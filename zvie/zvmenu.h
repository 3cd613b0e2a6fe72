// The menu bar of a desktop browser: six menus with their submenus and
// entries. Four entries work (save as, Internet options, add to favourites,
// organise favourites); the others only close the menu.
#pragma once

#include <QList>
#include <QMenu>

class QMenuBar;

class ZvMenu : public QMenu
{
    Q_OBJECT
public:
    explicit ZvMenu(QWidget *parent = nullptr);

    // Every menu and entry made, in creation order.
    const QList<QObject *> &items() const { return m_items; }

signals:
    void pushsavebutton();
    void pushsettingbutton();
    void pushcollectionaddbutton();
    void pusharrangementbutton();

private:
    QMenu *menu(const char *title);
    QMenu *submenu(QMenu *parent, const char *title);
    QAction *entry(QMenu *parent, const char *text, bool checkable = false);

    QMenuBar *m_bar = nullptr;
    QList<QObject *> m_items;
};
