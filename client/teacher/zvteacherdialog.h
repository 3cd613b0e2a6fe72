// The teacher's editor of the standard answer of one operation question:
// it floats at the screen's right edge while the standard document is open
// in its application, shows the question, the knowledge categories with
// their points and the parameter fields the assessment component dictates,
// measures ticked points in the document through the component (lab items:
// the teacher's values or the lab window's record), and hands the question
// body, the packed document and the points to the authoring page.
// GUI thread only; component calls and the upload block it.
#pragma once

#include "zvneighbours.h"

#include <QDomDocument>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QComboBox;
class QVBoxLayout;
class Tknowledge;
class ZvExamWebPage;

class Ui_TeacherDialog
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QTextEdit *tigantextEdit = nullptr;
    QGroupBox *groupBox = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QPushButton *pushButton = nullptr;
    QGroupBox *groupBox_7 = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QLabel *label_37 = nullptr;
    QComboBox *knowledgetext = nullptr;
    QLabel *jielabel = nullptr;
    QLineEdit *jieedit = nullptr;
    QLabel *seriallabel = nullptr;
    QLineEdit *serialid = nullptr;
    QLabel *paralabel = nullptr;
    QLineEdit *para = nullptr;
    QLabel *weightlabel = nullptr;
    QLineEdit *weightspin = nullptr;
    QLabel *weightlabel_2 = nullptr;
    QLineEdit *pseudoevaluation_text = nullptr;
    QLabel *helppara = nullptr;
    QGroupBox *grouplibBox = nullptr;
    QPushButton *addlibDefinitionbtnbtn = nullptr;
    QPushButton *deletelibDefinitionbtn = nullptr;
    QPushButton *recoverylibbtn = nullptr;
    QPushButton *closelibbtn = nullptr;
    QPushButton *closeform_2 = nullptr;
    QGroupBox *groupstdBox = nullptr;
    QPushButton *pushButton_9 = nullptr;
    QPushButton *deleteDefinition = nullptr;
    QPushButton *recoveryButton = nullptr;
    QPushButton *closeform = nullptr;
    QPushButton *closeform_3 = nullptr;
    QTableWidget *tableWidget = nullptr;
    QTableWidget *tableWidgetdaan = nullptr;

    void setupUi(QDialog *dialog);
};

class ZvTeacherDialog : public TeacherDialog
{
    Q_OBJECT
public:
    explicit ZvTeacherDialog(QWidget *parent = nullptr);
    ~ZvTeacherDialog() override;
    // Makes TeacherDialog::create build this dialog; call before the main
    // window is built.
    static void install();

    Ui_TeacherDialog *form = nullptr; // owned
    Tknowledge *knowledge = nullptr;  // child

    void inidata(const QString &text) override;
    void inistyle();
    void Changeobjview();

    // Waits this long without any progress of the document upload before it
    // gives up.
    static constexpr int UploadIdleMs = 120000;
    // The message shown when a role other than the author leaves the save.
    static constexpr int NotAuthorCode = 126;

public slots:
    void on_pushButton_9_clicked();
    void on_deleteDefinition_clicked();
    void on_closeform_clicked();
    void on_knowledgetext_currentIndexChanged(int index);
    void on_recoveryButton_clicked();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_closeform_2_clicked();
    void on_deletelibDefinitionbtn_clicked();
    void on_recoverylibbtn_clicked();
    void on_closelibbtn_clicked();
    void on_addlibDefinitionbtnbtn_clicked();
    void assestotabledaan(QString result, QDomDocument request);
    void on_closeform_3_clicked();
    void on_tableWidgetdaan_cellClicked(int row, int column);

public:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ZvExamWebPage *examPage() const;
    Tknowledge *currentCategory() const;
    QString callComponent(const char *signature, const QVariant &argument) const;
    void showMessage(int code);
    void failSave(int code);
    void leave();
    void setUndoEnabled(bool enabled);
};
