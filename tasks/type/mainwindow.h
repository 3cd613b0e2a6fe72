// The typing window of libtype.so: model text above (readtext), typing field
// below (writetext). In the typing test (mode 3) it colours the model against
// what is typed, counts, keeps the 99-minute clock, cuts typing at the
// model's length and swallows Ctrl+C/Ctrl+V. Work files of <folder>/doc are
// read by loadfiles and written by the destructor.
#pragma once

#include "typeapi.h"

#include <QMainWindow>
#include <QString>

class MySyntaxHighlighter;
class QTimer;
class Ui_MainWindow;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void loadfiles(int timelimit, const QString &folder, int mode);

    TextCallback encodefunc = nullptr; // used when saving
    TextCallback decodefunc = nullptr; // used when loading

signals:
    void sendwritetext(QString text);
    void sethighlightBlock(QString text);

private slots:
    void typetimerUpDate();
    void TextCountUpDate();
    void RightCountUpData(int n);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void limitwritetext();
    void savefiles();

    QTimer *typetimer = nullptr; // child of the window
    QTimer *texttimer = nullptr; // child of the window
    int timeminute = 0;
    int timesecond = 0;
    int timelimit = 0;
    QString docpath;
    int writecount = 0;
    MySyntaxHighlighter *texthighlighter = nullptr; // child of readtext's document
    double rightrate = 0;
    int mode = 0;
    int totalcount = 0;
    Ui_MainWindow *ui; // owned
};
