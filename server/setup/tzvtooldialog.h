// The backup server's address dialog, in the frameless frame: the operator
// types an address and tests it; the test asks the address for
// "/backserver/connect.ashx" and takes it when the reply holds "+OKconnect"
// and does not name this machine. resulttext tells the outcome: "close"
// after cancel, the tested address after a good test, else the reply of the
// last test. It goes with the push replication (TZVDbBackThread); nothing
// in the server shows it yet. GUI thread only.
#pragma once

#include "tzvgeneraldialog.h"
#include "tzvparentdialog.h"

#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class Ui_TZVToolDialog
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *tool_MaingroupBox = nullptr;
    QGroupBox *groupBox_backserver = nullptr;
    QPushButton *ConnBackSbtn = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPushButton *CancleBackSbtn = nullptr;
    QLabel *label = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class TZVToolDialog : public TZVParentDialog
{
    Q_OBJECT

public:
    static constexpr int kConnectMs = 5000;

    explicit TZVToolDialog(QWidget *parent = nullptr);
    ~TZVToolDialog() override;

    // Kind "backserver" places the dialog for the address; any kind then
    // runs it modally. The result of the modal run.
    int showdialog(const QString &kind);

    QString resulttext;
    TZVgeneralDialog msgdialog; // the test's messages; no parent (a window of its own)
    Ui_TZVToolDialog *toolui;   // owned, deleted in the destructor

private slots:
    void on_CancleBackSbtn_clicked();
    void on_ConnBackSbtn_clicked();

private:
    void enablebuttons(bool enabled);
};
