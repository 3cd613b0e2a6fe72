// The student panel: the small frameless, always-on-top panel at the bottom
// right of the screen beside the application of an operation question. It
// shows the stem and the buttons that end the question (finish and hand in,
// abandon), the lab and oral-English item's title page with its two buttons,
// or a teacher's material bar (upload, close).
//
// The main window makes the one panel (installed as StudentDialog's factory)
// and the page prepares it for a question: it sets `page` and the stem and
// calls inidata. The panel then talks to that page (page script), to the
// page's worker (command words, queued to the worker's thread), to the
// progress dialog and message dialog of the page context, and to the lab
// window. GUI thread only; it borrows everything it talks to.
//
// A hand-in that falls due while a question is open (`timeUp`) is carried
// out by whoever ends the question: the completion, the abandon or the
// page when an opening ends.
//
// The end of the exam (the clock's rollingpaper) waits for no candidate: a
// message open in its own loop is closed unanswered, an open question ends
// as it stands (a saved answer is finished, else it is abandoned, which
// closes the task program), then the paper is handed in. Only when the
// time ran out (not at the room's end) is the candidate of a failed finish
// asked once to save, for SaveGraceMs, by a notice that closes itself.
#pragma once

#include "zvneighbours.h"

#include <QPointer>

#include <functional>

class QGroupBox;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QTimer;
class QVBoxLayout;
class TZVOpenCommonObject;
class TZVgeneralDialog;
class ZvExamWebPage;
class ZvWebView;

// The panel's widgets (object names as the form names them).
struct Ui_StudentDialog {
    QGroupBox *tigangroup = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QTextEdit *tigantextEdit = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QGroupBox *grouplibBox = nullptr;      // lab box
    QPushButton *libsurebtn = nullptr;
    QPushButton *libcancleBtn = nullptr;
    QPushButton *pushButton = nullptr;     // "刷新视频", hidden
    QGroupBox *groupBox_3 = nullptr;       // answer bar
    QPushButton *typewritingbtn = nullptr;
    QPushButton *viewdoc = nullptr;
    QPushButton *pushButton_dir = nullptr;
    QPushButton *sureButton = nullptr;
    QPushButton *sureButton_2 = nullptr;
    QGroupBox *groupBox = nullptr;         // material bar
    QPushButton *openresource = nullptr;   // hidden
    QPushButton *submitdoc = nullptr;
    QPushButton *submitdoc_2 = nullptr;

    void setupUi(QDialog *dialog);
};

class ZvStudentDialog : public StudentDialog
{
    Q_OBJECT

public:
    explicit ZvStudentDialog(QWidget *parent = nullptr);
    ~ZvStudentDialog() override;

    // Makes this panel the one the main window creates.
    static void install();

    void inidata(const QString &stem, const QString &kind) override;
    void setlibbtntext(const QString &kind) override;
    void CloseAndAssesfiletwo() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    Ui_StudentDialog *ui = nullptr;    // owned
    ZvWebView *tiganview = nullptr;    // child of the scroll area's content
    QTimer *checktimer = nullptr;      // child, made when the watch first runs
    bool canfinish = true;             // false while a finish runs
    bool allopened = false;            // every document was seen in use

    // How long a candidate whose finish failed when the time ran out has to
    // save before the question ends as it stands.
    static constexpr int SaveGraceMs = 30000;

public slots:
    void CloseAndAssesfile() override;
    void CancleAndCloseFile() override;
    void showviewdocbtnvisible() override;
    void changetime(QString text) override;
    void rollingpaper(QWebPage *page) override;
    void closebutton() override;
    void checkFileOpenstate();
    void openliburl(QString address);
    void SetPageAnswer(bool ok);
    QString Getrecordanswer(QString names);

    void on_sureButton_clicked();
    void on_sureButton_2_clicked();
    void on_submitdoc_clicked();
    void on_submitdoc_2_clicked();
    void on_libsurebtn_clicked();
    void on_libcancleBtn_clicked();
    void on_pushButton_clicked();
    void on_pushButton_dir_clicked();
    void on_openresource_clicked();
    void on_typewritingbtn_clicked();
    void on_viewdoc_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    ZvExamWebPage *examPage() const;
    TZVOpenCommonObject *worker() const;
    Tprogressview *progress() const;
    TZVgeneralDialog *messages() const;
    void step(int by, const QString &text) const;
    void hideProgress() const;
    void showMainWindow() const;
    void setScreenBarActive(bool active) const;
    void renewProgress() const;
    void sendCommand(const QString &command) const;
    bool readPage(const QString &script, QString &value) const;
    void runPage(const QString &script) const;
    // Coded message of the message table (code -1: the text itself).
    QString showCode(int code, const QString &arg = QString(), bool cancel = false) const;
    void stopWatch();
    // Whether a lab stem is the address of a page (else the stem's HTML).
    static bool isPageAddress(const QString &stem);
    // The stem of the text edit in the view, at 15 points.
    void showStem();
    // The hand-in that was pending: "commit(1)" in place of "operationSuccess()".
    void endQuestionStep();
    // Hands the panel back to the candidate after a failed step.
    void giveBack(QGroupBox *bar);
    void finish();
    void recoverFinish();
    void recoverLab();
    // The worker abandons the document (closing its task program).
    void abandonQuestion();
    void labFinish();
    void labAbandon();

    // The exam's end once no message of its own loop is open: the open
    // question ends, or the page hands the paper in.
    void endExam(ZvExamWebPage *p);
    // A question is opening, open or ending on the panel.
    bool questionUnderWay(const ZvExamWebPage *p) const;
    // A finish failed after the end: ask once to save, or abandon.
    void endFailedFinish(int code, const QString &text);
    void saveGraceOver();
    // Closes the message the candidate is asked, unanswered, and runs next
    // once the message's own loop has returned (at once when it ran none).
    void closeMessageThen(const std::function<void()> &next);

    enum class Mode { Operation, Lab, Material };
    Mode m_mode = Mode::Operation;
    bool m_abandonAsking = false;      // the abandon confirmation is open
    bool m_abandonInterrupted = false; // the time-out closed it
    bool m_abandoning = false;         // the worker abandons the document
    bool m_labFinishing = false;       // a lab or oral-English finish runs
    bool m_roomEnded = false;          // the pending hand-in is the room's end
    bool m_askedToSave = false;        // the candidate was asked to save at the end
    QTimer *m_saveGrace = nullptr;     // child, single shot
};
