// The screen tool bar of operation questions: a full-screen backdrop with the
// exam background and a small, hidden tool bar. A mouse release on the armed
// backdrop brings the student panel back and asks the operation worker to
// show the application again. The main window creates one and hides it;
// the exam start binds it. GUI thread.
#pragma once

#include "zvneighbours.h"

#include <QPointer>

class QGroupBox;
class QPushButton;
class ZvAxObject;
class ZvExamWebPage;

class ZvExamScreenBar : public TZvshowscreenDialog
{
    Q_OBJECT
public:
    explicit ZvExamScreenBar(QWidget *parent = nullptr);

    void setactive(bool armed) override { this->armed = armed; }
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool armed = false;
    QPointer<QWidget> studentPanel;
    QPointer<QWidget> restoreWindow; // mode "scexam" only; nothing sets it
    ZvAxObject *assessComponent = nullptr;
    QString mode;
    QPointer<ZvExamWebPage> examPage;

    QGroupBox *groupBox = nullptr;
    QGroupBox *toolsBox = nullptr;
    QPushButton *keyboradbtn = nullptr;
    QPushButton *docbtn = nullptr;
    QPushButton *tiganbtn = nullptr;

public slots:
    void on_keyboradbtn_clicked() {}
    void on_tiganbtn_clicked();
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent *) override {}
};
