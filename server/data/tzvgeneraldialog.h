// Message and confirmation box of both programs, in the frameless frame.
// A message is a text or a code of the message table; the outcome is read
// from retstr afterwards: "ok", "false" or "error". One instance is reused
// for many messages. A message asked while the instance's own modal loop
// runs (a notice over a confirmation) is shown by a second instance that it
// makes once and owns, placed beside the open window on its screen (below,
// above or at a side; on a screen with no room, at its top, off the
// buttons), so the open window stays to be answered and takes its clicks,
// and its caller reads its own answer. A notice shown to stay its time
// (showheldmessage) keeps its window the same way: later notices go beside
// it, only a question takes its place. The client's variant (see
// TZVParentDialog::setVariant) has other sizes and hides OK on timed
// messages; both read the message table and icons of the program that
// links them, installed with setMessageSource (the server's ZvCommon at
// construction, the client's at start-up).
// GUI thread only.
#pragma once

#include "tzvparentdialog.h"

#include <QMap>
#include <QString>

class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRect;
class QTimer;

class Ui_TZVgeneralDialog
{
public:
    QGroupBox *groupBox = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class TZVgeneralDialog : public TZVParentDialog
{
    Q_OBJECT

public:
    explicit TZVgeneralDialog(QWidget *parent = nullptr);
    ~TZVgeneralDialog() override;

    // code -1: arg is the text; otherwise the table text ("操作成功" when the
    // code is unknown) with every "{0}" replaced by a non-empty arg.
    void showcodemessage(int code, QString arg, bool showcancel, int msec, int kind);
    // msec <= 0: modal, returns when closed; msec > 0: shown and closed after msec.
    void showmessage(QString text, bool showcancel, int msec, int kind);
    // A coded notice without cancel, closed after msec (> 0), that no later
    // notice replaces before then: those show beside it.
    void showheldmessage(int code, QString arg, int msec, int kind);

    // Icon file for a kind: 1 success, 2 prompt, anything else confirm.
    static QString iconpath(int kind);

    // The program's message table and its folder (ending in "/"); both live
    // until the process ends. Without a source every code shows "操作成功".
    static void setMessageSource(const QMap<int, QString> *table, const QString *folder);

    QString retstr;

    QTimer *timer = nullptr;            // child, made on the first timed message
    QGridLayout *gridlayout = nullptr;  // layout of groupBox, made on the first message
    QPushButton *okbutton = nullptr;
    QPushButton *canclebutton = nullptr;
    QLabel *iconlabel = nullptr;
    QLabel *textlabel = nullptr;

signals:
    void fclosewindow();

public slots:
    void visiblewindows();
    void okclicked();
    void cancleclicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The message shown here, or beside when this window waits; taken is
    // where the windows it is shown beside are (null: none).
    void present(const QString &text, bool showcancel, int msec, int kind, bool hold, const QRect &taken);
    void makemessagewidgets();
    TZVgeneralDialog *besidewindow();
    void dropnotices(bool keepshown);
    bool holding() const;
    void placebeside(const QRect &taken);

    Ui_TZVgeneralDialog *generalui; // owned, deleted in the destructor
    // Made on the first message asked while this window's loop runs; no
    // parent (a parent would make the frame a child widget), deleted in
    // the destructor.
    TZVgeneralDialog *beside = nullptr;
    int loops = 0;       // this window's exec() loops now running
    bool held = false;   // the notice shown stays its time (see holding())
    QString ownanswer;   // this window's answer to its current message
};
