// A developer's dialog ("Internet选项") that builds and edits a small XML
// document of browser settings by hand and writes it to c:/1234.xml (through
// the drive layer) after every change. Nothing in the client opens it.
#pragma once

#include <QDialog>
#include <QDomDocument>
#include <QDomNode>

class QAbstractButton;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QWebView;
class ZvWebView;

class Ui_DgInternetOpertion
{
public:
    QDialogButtonBox *buttonBox = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QPushButton *pushButton_3 = nullptr;
    QWebView *webView = nullptr;
    QTextEdit *textEdit = nullptr;
    QTextEdit *textEdit_2 = nullptr;
    QLineEdit *lineEdit_2 = nullptr;
    QPushButton *pushButton_4 = nullptr;
    QPushButton *pushButton_8 = nullptr;
    QPushButton *pushButton_5 = nullptr;
    QPushButton *pushButton_6 = nullptr;
    QPushButton *pushButton_7 = nullptr;
    QPushButton *pushButton_10 = nullptr;
    QPushButton *pushButton_9 = nullptr;
    QLineEdit *lineEdit_3 = nullptr;
    QPushButton *pushButton_11 = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *tab = nullptr;
    QWidget *tab_2 = nullptr;
    QSpinBox *spinBox = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_12 = nullptr;
    QPushButton *pushButton_13 = nullptr;
    QPushButton *pushButton_14 = nullptr;
    QPushButton *pushButton_15 = nullptr;

    void setupUi(QDialog *dialog);
};

class DgInternetOpertion : public QDialog
{
    Q_OBJECT

public:
    explicit DgInternetOpertion(QWidget *parent = nullptr);
    ~DgInternetOpertion() override;

    static QString settingsPath(); // c:/1234.xml through the drive layer
    static const char SettingUrl[];

    ZvWebView *view = nullptr; // child of the form's web view
    QDomDocument doc;
    QDomNode root;
    Ui_DgInternetOpertion *form; // owned

public slots:
    void on_buttonBox_clicked(QAbstractButton *button);
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_6_clicked();
    void on_pushButton_7_clicked();
    void on_pushButton_8_clicked();
    void on_pushButton_9_clicked();
    void on_pushButton_10_clicked();
    void on_pushButton_11_clicked();

private:
    void save();
};
