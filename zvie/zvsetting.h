// The Internet options dialog imitation. Only the home page area of the first
// tab works: the address field, the default, current and blank page buttons,
// and 确定, which records the field's text as the home page.
#pragma once

#include <QDomNode>
#include <QUrl>
#include <QWidget>

class MainWindow;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class ZvSetting : public QWidget
{
    Q_OBJECT
public:
    explicit ZvSetting(QWidget *parent = nullptr);
    ~ZvSetting() override;

    void setmainwindow(MainWindow *window) { m_window = window; }
    QDialog *dialog() const { return m_dialog; }

    // The address the default-page button puts into the field.
    static QString defaultHomePage();

signals:
    void setnowpage();

public slots:
    void sethomepage();
    void pushyesbutton();
    void pushnobutton();
    void pushcurrentpagebutton();
    void pushnowpagebutton(QUrl address);
    void pushblankpagebutton();
    void setpath(QString root);

private:
    MainWindow *m_window = nullptr;
    QWidget *m_tabs[7];
    QLabel *m_pictures[7];
    QLabel *m_caption;
    QLabel *m_explanation;
    QLabel *m_icon;
    QLineEdit *m_address;
    QPushButton *m_defaultPage;
    QPushButton *m_currentPage;
    QPushButton *m_blankPage;
    QDialog *m_dialog;
    QTabWidget *m_tabWidget;
    QPushButton *m_yes;
    QPushButton *m_no;
    QPushButton *m_apply;
    QString m_docFolder;
    QString m_root;
    QDomNode m_node;
};
