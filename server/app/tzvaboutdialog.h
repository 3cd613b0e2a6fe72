// The server's about box: a framed modal window whose only content is a web
// view of web/testagent.html from the program folder; the page's setver()
// receives the version text. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class tzvAboutDialog;
}

class tzvAboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit tzvAboutDialog(QWidget *parent = nullptr);
    ~tzvAboutDialog() override;

    // Shows the box modally; returns when it is closed.
    void showabout(QString version);

    QString version;
    Ui::tzvAboutDialog *ui; // owned, deleted in the destructor

public slots:
    void loadOver();
};
