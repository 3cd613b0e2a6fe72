// The maintenance dialog's form: the widgets at their fixed places, their
// captions, the default connection texts (from [maintenance] of
// config/security.ini) and the help text; setupUi ends by connecting the
// buttons to the dialog's on_<name>_clicked slots by name.
#pragma once

#include <QString>

class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// The default texts of the three connection fields: "server=<host>,<port>;
// database=<name>;uid=<user>;pwd=<password>" with the values of
// [maintenance] host, port, user and password; "server=<host>;port=<port>"
// when the ODBC driver named "SQL SERVER" is MariaDB's or MySQL's. A value
// holding ";", a brace or blanks at its ends is braced.
QString zvMaintenanceConnection(const QString &database);

class Ui_TZVCustomServiceDialog
{
public:
    QGroupBox *groupBox;
    QVBoxLayout *verticalLayout;
    QGroupBox *groupBox_2;
    QLabel *label_4;
    QLabel *label_8;
    QLineEdit *sqllineEdit;
    QLabel *label_5;
    QLabel *label_2;
    QLineEdit *tikulineEdit;
    QLineEdit *dclineEdit;
    QLineEdit *passwdlineEdit;
    QLabel *label_6;
    QLineEdit *kaowu_lineEdit;
    QLabel *label_3;
    QLineEdit *xuehaolineEdit;
    QLineEdit *kaowuencry_lineEdit;
    QLabel *label_7;
    QCheckBox *checkBox_stard;
    QCheckBox *checkBox_stustate;
    QGroupBox *groupBox_3;
    QPushButton *InputExcelbtn;
    QPushButton *pushButton_15;
    QPushButton *pushButton_14;
    QPushButton *pushButton_2;
    QPushButton *pushButton;
    QPushButton *pushButton_3;
    QPushButton *pushbtn_stardpaper;
    QPushButton *pushButton_4;
    QPushButton *pushButton_5;
    QTextEdit *textEdit;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};
