// Frameless, always-on-top dialog frame shared by the server and the client:
// a 30-pixel title bar (title text, minimise, maximise and close buttons)
// above a white content area. Subclasses add their widgets to
// ui->zvcontentverticalLayout and show the title-bar buttons they need.
// GUI thread only.
#pragma once

#include <QDialog>

namespace Ui {
class TZVParentDialog;
}

class TZVParentDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TZVParentDialog(QWidget *parent = nullptr);
    ~TZVParentDialog() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The first flag has no effect in the server (the client's frame uses it
    // for its clock label).
    void showtitlebuttons(bool extra, bool min, bool max, bool close);

protected:
    Ui::TZVParentDialog *ui; // owned, deleted in the destructor

private slots:
    void on_minpushButton_clicked();
    void on_maxpushButton_clicked();
};
