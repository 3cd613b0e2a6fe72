// The client's progress dialog: a frameless, always-on-top window with a
// bar and one line of text that a long job (opening, assessing, handing in,
// downloading) moves on step by step. Not modal: the job keeps running.
// Installed as Tprogressview's factory (install()); the page context makes
// a fresh hidden one before each job. GUI thread only; the worker's
// showmessagebox reaches it queued.
#pragma once

#include "zvneighbours.h"

class QGroupBox;
class QLabel;
class QProgressBar;

class ZvProgressView : public Tprogressview
{
    Q_OBJECT

public:
    explicit ZvProgressView(QWidget *parent = nullptr);

    // Makes this dialog the one the client creates.
    static void install();

    void inidata() override;
    void updateprocess(int step, const QString &text) override;

    QGroupBox *groupBox = nullptr;     // child
    QProgressBar *progressBar = nullptr; // child of groupBox
    QLabel *label_2 = nullptr;         // child of groupBox

    void hidewindow() override;
    // Escape does not close the dialog.
    void reject() override;
};
