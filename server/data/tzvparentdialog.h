// Frameless, always-on-top dialog frame shared by the server and the client:
// a 30-pixel title bar (title text, minimise, maximise and close buttons)
// above a white content area. Subclasses add their widgets to
// ui->zvcontentverticalLayout and show the title-bar buttons they need.
// The client's frame differs in its form values and has a clock label in the
// title bar; a program selects its variant once, before its first dialog.
// GUI thread only.
#pragma once

#include <QDialog>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace Ui {
class TZVParentDialog;
}

class TZVParentDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Variant { Server, Client };
    static void setVariant(Variant variant);
    static Variant variant();

    explicit TZVParentDialog(QWidget *parent = nullptr);
    ~TZVParentDialog() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The first flag shows the client's clock label; the server has none.
    void showtitlebuttons(bool extra, bool min, bool max, bool close);

protected:
    // For subclasses in other libraries, which do not see the form's class:
    // the layout of the content area and the title bar's text.
    QVBoxLayout *contentlayout() const;
    void settitletext(const QString &text);

    Ui::TZVParentDialog *ui; // owned, deleted in the destructor
    const Variant formvariant;       // the program's variant when this dialog was made
    QLabel *timelabel = nullptr;     // client only; child of the title bar
    QGridLayout *titlegrid = nullptr; // layout of the title bar

private:
    void setupclientform();

private slots:
    void on_minpushButton_clicked();
    void on_maxpushButton_clicked();
};
