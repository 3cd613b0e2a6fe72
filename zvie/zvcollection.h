// Favourites: the add dialog records the page on screen under a name (a name
// already there may be replaced), the organise dialog lists and deletes them.
// Every change is written to the answer file at once.
#pragma once

#include <QDomNode>
#include <QUrl>
#include <QWidget>

class MainWindow;
class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class Zvcollection : public QWidget
{
    Q_OBJECT
public:
    explicit Zvcollection(QWidget *parent = nullptr);

    void setmainwindow(MainWindow *window) { m_window = window; }
    QDialog *adddialog() const { return m_addDialog; }
    QDialog *organisedialog() const { return m_organiseDialog; }

    // The address as recorded: without "file:///", "/resource/" and the root.
    QString recordedAddress(const QString &address) const;

public slots:
    void addcollectionpage(QUrl address);
    void clickokbutton();
    void clicknobutton();
    void arrangement();
    void pushlistdeletebutton();
    void pushnobutton();
    void pushrenamebutton();
    void setpath(QString root);

private:
    void fillList();

    QDialog *m_addDialog;
    QDialog *m_organiseDialog;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_customise;
    QLineEdit *m_name;
    QLineEdit *m_address;
    QLabel *m_nameCaption;
    QLabel *m_message;
    QCheckBox *m_offline;
    QPushButton *m_rename;
    QPushButton *m_delete;
    QPushButton *m_createFolder;
    QPushButton *m_moveToFolder;
    QPushButton *m_close;
    QLabel *m_instructions;
    QListWidget *m_list;
    QGroupBox *m_group;
    QLabel *m_currentName;
    QLabel *m_folderInfo;
    QString m_root;
    MainWindow *m_window = nullptr;
    QDomNode m_node;
};
