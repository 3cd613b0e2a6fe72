// The address settings dialog: the exam administration, exam proxy and
// question-authoring addresses, kept by position in config/toolpage.xml
// (root "config": website, proxysite, question). GUI thread.
#pragma once

#include "tzvparentdialog.h"

#include <QDomDocument>
#include <QDomNode>

class MainWindow;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Ui_TZVAppConfigDialog
{
public:
    QGroupBox *groupBox_parent = nullptr;
    QGroupBox *groupBox = nullptr;
    QLabel *label = nullptr;
    QLineEdit *website_lineEdit = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *questionhtml_lineEdit = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *proxyhtml_lineEdit = nullptr;
    QPushButton *pushButton = nullptr;

    void setupUi(QDialog *dialog);
};

class TZVAppConfigDialog : public TZVParentDialog
{
    Q_OBJECT

public:
    explicit TZVAppConfigDialog(QWidget *parent = nullptr);
    ~TZVAppConfigDialog() override;

    // 1: the address page, loaded from the file.
    void showpage(int page);
    static QString toolpagePath();

    QDomDocument doc;
    QDomNode root;
    MainWindow *mainWindow = nullptr;
    Ui_TZVAppConfigDialog *form; // owned

public slots:
    void on_pushButton_clicked();
};
