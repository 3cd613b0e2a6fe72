// The print dialog's hook: the page's print slots make their dialog through
// create(), which the item library fills (zvInstallItems). Without it the
// print functions do nothing. Created without parent for one print call and
// destroyed after it. GUI thread.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class TZvprintexamDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TZvprintexamDialog(QWidget *parent = nullptr);

    // The dialog the page creates for one print call: the installed
    // factory's, else this empty form.
    using Factory = TZvprintexamDialog *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static TZvprintexamDialog *create(QWidget *parent);

    // The address of the page that asked for the print: the tickets take
    // web photos from its server only.
    QUrl pageAddress;

    // Resit form, exam-site application form, login password cards,
    // admission tickets; empty here.
    virtual void printbukao(const QString &) {}
    virtual void printexamroom(const QString &) {}
    virtual void printpasswdhtml(const QString &) {}
    virtual void Printstudent(const QString &) {}
};
