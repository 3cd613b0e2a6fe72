// The print dialog in its least form: each print function turns the page's
// XML document into a plain HTML document (a title, then one table per
// record with its fields) and prints it to a PDF file in the client's
// print/ folder, named after the function and the time. The item
// subsystem's dialog replaces it through setFactory. Created without parent
// for one print call and destroyed after it; never shown. GUI thread.
#pragma once

#include <QDialog>
#include <QString>

class TZvprintexamDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TZvprintexamDialog(QWidget *parent = nullptr);

    // The dialog the page creates for one print call: the installed
    // factory's, else this least form.
    using Factory = TZvprintexamDialog *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static TZvprintexamDialog *create(QWidget *parent);

    // The folder of the printed files: the client folder's print/.
    static QString outputFolder();
    // The HTML text printed for the document xml under title.
    static QString documentHtml(const QString &title, const QString &xml);

    // Resit form, exam-site application form, login password slips,
    // admission tickets.
    virtual void printbukao(const QString &xml);
    virtual void printexamroom(const QString &xml);
    virtual void printpasswdhtml(const QString &xml);
    virtual void Printstudent(const QString &xml);

    QString lastFile; // the file the last print function wrote, "" on failure

protected:
    bool printDocument(const QString &kind, const QString &title, const QString &xml);
};
