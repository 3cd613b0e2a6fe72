// The operation-requirement window of a legacy exam ("操作要求"): the
// question's requirement page at the bottom right of the primary screen, on
// top of every window without taking the focus from the exam application,
// with the buttons "结束作答" and "放弃作答", which only emit closefile(true)
// or closefile(false) for the legacy bridge. Its close button and Esc do
// nothing. Installed as scexamDialog's factory by the exam page. GUI thread.
#pragma once

#include "zvneighbours.h"

class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWebView;

class Ui_scexamDialog
{
public:
    QHBoxLayout *horizontalLayout = nullptr;
    QGroupBox *tigangroup = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QWebView *webView = nullptr;
    QGroupBox *groupBox = nullptr;
    QPushButton *pushButton = nullptr;   // "结束作答"
    QPushButton *pushButton_2 = nullptr; // "显示文档", hidden
    QPushButton *pushButton_3 = nullptr; // "放弃作答"

    void setupUi(QDialog *dialog);
};

class ZvRequirementWindow : public scexamDialog
{
    Q_OBJECT

public:
    explicit ZvRequirementWindow(QWidget *parent = nullptr);
    ~ZvRequirementWindow() override;

    static constexpr int Width = 538;
    static constexpr int Height = 400;

    void restartTimer() override;
    void stopTimer() override;

    QTimer *stayOnTopTimer = nullptr; // child
    Ui_scexamDialog *ui = nullptr;    // owned

public slots:
    void downpage(const QString &url, int w, int h) override;
    void timerdosomething() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

private:
    static Qt::WindowFlags ownFlags();
};
