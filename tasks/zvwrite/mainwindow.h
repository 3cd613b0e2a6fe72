// zvwrite's typing test window "打字测验". The exercise and the candidate's
// work live in the encrypted answer file x:/doc/answer.da (through the
// encryption library encrypt.dll beside the program): read at start, written
// when the window is destroyed. A reset run edits the model text; a test run
// counts down from the stored time, counts and colours the typing.
#pragma once

#include <QDomDocument>
#include <QMainWindow>
#include <QString>
#include <QTime>

class MySyntaxHighlighter;
class QTimer;
class Ui_MainWindow;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override; // saves the answer file

    void setResetRun(bool reset);

    QString encryptdata(const QString &text);
    QString decryptdata(const QString &text);
    void addnode(QDomElement &parent, const QString &name, const QString &text);

signals:
    void sendwritetext(QString text);
    void sethighlightBlock(QString text);

public slots:
    void typetimerUpDate();
    void TextCountUpDate();
    void RightCountUpData(int count);
    void SaveFile();
    void LoadFile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What LoadFile found; only a loaded exercise (or none on disk) is saved.
    enum class LoadState { NotRun, NoFile, Unreadable, Loaded };

    QTimer *typetimer = nullptr; // count-down, child of the window
    QTimer *texttimer = nullptr; // count, child of the window
    bool resetrun = false;
    quint32 lasttick = 0;
    QString remaintext;
    QTime remaintime;
    int writecount = 0;
    MySyntaxHighlighter *highlighter = nullptr; // child of readtext's document
    double accuracy = 0;
    int totalcount = 0;
    QDomDocument answerdoc;
    LoadState loadstate = LoadState::NotRun;
    Ui_MainWindow *ui; // owned
};
