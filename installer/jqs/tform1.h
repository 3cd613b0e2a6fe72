// JQS's window: the path page (folder, agreement, start option, install
// button) and the progress page (slides, progress bar). The install checks
// the folder, then unpacks the whole payload on a worker thread into a
// temporary folder beside the target; only when that is complete does the
// GUI thread end the running client, move the new files over the old ones
// (undone on a failure) and remove the old installation's other listed
// files. The worker's results come back queued; the 800 ms timer sees the
// caption "安装完成" and records the installation, writes the desktop
// entry and starts JQ. A failure is shown and ends the installer with the
// old client as it was.
//
// The developer packing tools (hidden buttons, tform1_devtools.cpp) sit on
// the same form.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTemporaryDir;
class QTimer;

class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Message boxes (caption, text) and questions; tests answer them.
    static std::function<void(QWidget *, const QString &, const QString &)> messagebox;
    static std::function<bool(QWidget *, const QString &, const QString &)> question;
    // Ends running clients by program name.
    static std::function<void(const QString &)> endprogram;

    // True when the start-up decided to end (a newer client kept).
    bool quitting() const { return m_quitting; }

    // Fields of the form.
    int FSlide = 2;
    QString FVersion;
    QString FOldVersion;
    QString FOldPath;
    QString FInstallDir;
    bool FDragArmed = false;

    QWidget *Panel1 = nullptr;
    QWidget *Panel2 = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *Image2 = nullptr;
    QPushButton *Image4 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *cxButton2 = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *cxprotocol = nullptr;
    QLabel *Label3 = nullptr;
    QCheckBox *cxstart = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *cxButton1 = nullptr;
    QLabel *Image3 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QTimer *Timer1 = nullptr;
    QPushButton *Button[11] = {}; // Button[1] .. Button[10]
    QPlainTextEdit *Memo1 = nullptr;

    // The developer tools behind the hidden buttons (tform1_devtools.cpp).
    bool packPayload(const QString &folder, const QString &target);
    bool packMaterial(const QString &folder, const QString &target, bool asLines);
    bool unpackMaterial(const QString &file, const QString &folder, QString *decoded = nullptr);
    void memoEncode();
    void memoDecode();
    // Each file under folder as an update file (packing) or back (unpacking)
    // into target as base name + ".txt"; stops at the first failure.
    bool convertUpdateFiles(const QString &folder, const QString &target, bool packing);

signals:
    // The installer has finished (true) or given up (false); the program ends.
    void done(bool installed);

public slots:
    void Edit1Change();
    void cxButton1Click();
    void cxButton2Click();
    void Label3Click();
    void Timer1Timer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildform();
    void builddevtools();
    void ReadOldInstall();
    void SaveSlides();
    QString slidePath(const QString &name) const;
    void ClearNewCache();
    void finish(bool installed);
    // Worker results, on the GUI thread.
    void installed();
    void installFailed(const QString &text);

    bool m_quitting = false;
    std::unique_ptr<QTemporaryDir> m_stage; // the unpacked payload until it is moved in
    QThread *m_worker = nullptr; // joined by the destructor
};
