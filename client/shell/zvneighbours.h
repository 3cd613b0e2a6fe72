// The least forms of the dialogs and objects of the exam-page, proxy-link,
// operation, question-bank, item and teacher subsystems that the main window
// creates and wires: the members and slots the window and the tabs use, and
// no behaviour of their own yet. Each moves to its subsystem's library with
// its full behaviour. GUI thread only.
#pragma once

#include "tasses.h"

#include <QDialog>
#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include "tzvparentdialog.h"
#include "zvitemplaces.h"

class MainWindow;
class QTabWidget;
class QWebPage;
class ZvAxObject;
class ZvWebView;
class ZvWebPage;

class TZVLibroomdlg;

// The student's side panel: what the window and the pages use. The
// operation subsystem installs the real panel through setFactory (before
// the main window is built); without it the panel does nothing.
class StudentDialog : public TZVParentDialog
{
    Q_OBJECT
public:
    explicit StudentDialog(QWidget *parent = nullptr);
    using Factory = StudentDialog *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static StudentDialog *create(QWidget *parent);

    TZVLibroomdlg *labDialog = nullptr;
    QPointer<QWebPage> page;   // the page whose question the panel serves; cleared when it goes
    QString questionText;      // stem HTML, or the lab item's title page address
    QString itemname;          // oral-English item: its recording is the lab window's soundFilePath
    bool timeUp = false;       // a hand-in is pending: the time ran out during an operation
    // Shows the panel for a question (mode "" operation, "lib" lab, else
    // material); the least form only shows itself.
    virtual void inidata(const QString &text, const QString &) { questionText = text; show(); }
    // The captions of the lab buttons for a lab kind ("english", "researchExperiment", other).
    virtual void setlibbtntext(const QString &kind) { libButtonKind = kind; }
    QString libButtonKind;
    // Completes a finish (also after the page stored an upload result).
    virtual void CloseAndAssesfiletwo() {}
public slots:
    virtual void CloseAndAssesfile() {}
    virtual void CancleAndCloseFile() {}
    virtual void showviewdocbtnvisible() {}
    virtual void changetime(QString) {}
    virtual void rollingpaper(QWebPage *) {}
    virtual void closebutton() {}
    // The clock's unsurebutton has no use in the panel.
    virtual void unenablebutton(bool) {}
};

// The teacher's editor of a question's standard answer, in its least form:
// the fields the authoring flows fill and the main window wires. The teacher
// library installs the real dialog through setFactory (before the main
// window is built); this form only shows itself and, when closed, the
// owner page's main window again.
class TeacherDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TeacherDialog(QWidget *parent = nullptr);
    using Factory = TeacherDialog *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static TeacherDialog *create(QWidget *parent);

    Tasses *tasses = nullptr;  // child: the assessment points being edited
    QString knowledgexml;      // decoded knowledge XML of the question
    QString assessxml;         // assessment points in element form
    QString questiontext;      // question HTML
    QString questionpath;      // attribute qpath of the requests; nothing fills it
    QString mode;              // "Standard" or "lib"
    QString kind;              // "english" after an oral-English opening
    ZvWebPage *page = nullptr; // the page that drives the dialog
    TZVLibroomdlg *libroomdlg = nullptr;
    ZvAxObject *component = nullptr; // the main window's assessment component
    bool capturepara = false;  // follow the document's selection on activation
    bool activated = false;
    bool loaded = false;
    // Loads the question from the fields; the argument plays no part.
    virtual void inidata(const QString &text);
signals:
    void smalldigshow(); // never emitted
public slots:
    void teacherdlgshow() { show(); }
protected:
    void closeEvent(QCloseEvent *event) override;
};

// The application pages dialog; its close shows the home page again. The
// question bank installs the real dialog through setFactory.
class testDialog : public QDialog
{
    Q_OBJECT
public:
    explicit testDialog(QWidget *parent = nullptr);
    using Factory = testDialog *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static testDialog *create(QWidget *parent);
    MainWindow *mainwindow = nullptr;
protected:
    void closeEvent(QCloseEvent *event) override;
};

// The host of a page's Flash object, in its least form: an empty widget
// whose movie calls answer nothing. The items subsystem hosts the movie.
class ClickToFlash : public QWidget
{
    Q_OBJECT
public:
    explicit ClickToFlash(QWidget *parent = nullptr);
    // Sends the movie one fixed call by code; the movie's record.
    virtual void SoundCtrol(int) {}
    virtual QString getflashresult() { return QString(); }
public slots:
    virtual void ensurePluginVisible() {}
    virtual void loadplugin() {}
    virtual void flashcall(QString) {}
};

// The lab and oral-English item window, in its least form: the members the
// page's flows and the student panel use, its own web view that loads the
// item page and shows the window when it is in, and the assessment XML per
// item. The items subsystem installs the real window through setFactory
// (before the main window is built).
class TZVLibroomdlg : public QDialog
{
    Q_OBJECT
public:
    explicit TZVLibroomdlg(QWidget *parent = nullptr);
    using Factory = TZVLibroomdlg *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static TZVLibroomdlg *create(QWidget *parent);

    ZvWebView *webview = nullptr; // child
    QMap<QString, QString> assessmap; // scored assessment XML per item name
    QDomDocument recorddoc;
    QDomNode recordnode;
    QString libkind;              // "english", "lib" or "researchExperiment"
    float soundtime = 0;
    QString role;                 // "teacher" once the teacher dialog checked a record
    QString itemname;
    QString recordanswer;
    QString recordselector;
    StudentDialog *studentdialog = nullptr;
    QString knowledgexml;
    QString itemhtml;
    QString pageurl;
    QPointer<ClickToFlash> currentflash; // the movie registered with the window; null once it goes
    QString recognizedtext;
    QString englishhtml;
    // The recording of an item: wav/<item name>.wav under the exam folder;
    // "" when the name leaves it.
    static QString soundFilePath(const QString &name);
    // Where this window of the current kind and the student panel go on
    // the primary screen.
    ZvItemPlaces::Places places() const;
    virtual void openlibpage();
    // The assessment XML with the lab record scored; the oral-English answer scored.
    virtual QString stuassessdoc(const QString &xml) { return xml; }
    virtual QString stuenglishassessdoc(const QString &xml) { return xml; }
    // The item HTML with its results as Base64 of its UTF-8 bytes.
    virtual QString htmlbase64() { return QString(); }
    // The teacher's control form.
    virtual QString controlxml(int) { return QString(); }
    // The teacher dialog's request with the verdicts of the current record;
    // the least form answers the request as it came.
    virtual QString teacherrecordcheck(QDomDocument doc) { return doc.toString(1); }
public slots:
    virtual QString knowledgecontent() { return QString(); }
    QString GetAssessXmlFromMap(QString key);
    float getEnglishSoundTime() { return soundtime; }
    virtual void startSound();
    virtual void StopSound(QString mode);
    virtual void loaded(bool ok);
};

// The operation-requirement window of a legacy exam.
class scexamDialog : public QDialog
{
    Q_OBJECT
public:
    explicit scexamDialog(QWidget *parent = nullptr);
    // The window the main window and the legacy bridge create: the exam
    // page's factory when the program installed one, else this least form.
    using Factory = scexamDialog *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static scexamDialog *create(QWidget *parent);
    // Restarts the stay-on-top timer (after a declined give-up); stops it
    // (answering ended).
    virtual void restartTimer() {}
    virtual void stopTimer() {}
signals:
    void closefile(bool bl);
    void recoverfile();
public slots:
    virtual void downpage(const QString &url, int w, int h);
    virtual void timerdosomething() {}
};

// The floating tool bar over outside applications.
class TZvshowscreenDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TZvshowscreenDialog(QWidget *parent = nullptr);
    // The tool bar the main window creates: the exam page's factory when the
    // program installed one, else this least form.
    using Factory = TZvshowscreenDialog *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static TZvshowscreenDialog *create(QWidget *parent);
    virtual void setactive(bool) {}
};

// The exam clock and exam-time dialog (frameless dialog base).
class TexamtimeviewDialog : public TZVParentDialog
{
    Q_OBJECT
public:
    explicit TexamtimeviewDialog(QWidget *parent = nullptr);
    // The clock the main window creates: the exam page's factory when the
    // program installed one, else this least form.
    using Factory = TexamtimeviewDialog *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static TexamtimeviewDialog *create(QWidget *parent);
    // Starts the countdown from "hh:mm:ss"; stops it.
    virtual void initime(const QString &) {}
    virtual void stopclock() {}
    MainWindow *mainWindow = nullptr;
    QPointer<QWebPage> examPage; // cleared when the page goes
    // The room ended the exam (the teacher's forced hand-in, the batch's
    // end): only its commands subtract time, and its end takes all that is
    // left. Cleared when the clock starts.
    bool roomEnded = false;
    // The room's word, through the exam page: the remaining seconds as the
    // room counts them, and the room's end of the exam.
    virtual void roomtime(int) {}
    virtual void roomend() {}
    // At 00:00:00, waiting for the room to say that the time is up.
    virtual bool awaitingroom() const { return false; }
public slots:
    virtual void TeacherAddtime(int) {}
signals:
    void changetime(QString text);
    void rollingpaper(QWebPage *page);
    void closebutton();
    void unsurebutton(bool enabled);
};

// The download list; shows the download page through the main window. The
// proxy link's download manager derives from it (zvProxyLinkHooks).
class TZVDownListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TZVDownListDialog(QWidget *parent = nullptr);
    MainWindow *mainWindow = nullptr;
    ZvAxObject *assessComponent = nullptr;
    // Adds a download of url (name may be empty).
    virtual void inidata(const QString &url, const QString &name);
    // Writes a body received whole into the download folder.
    virtual void savefiletolocal(const QByteArray &data, int length, const QString &name);
    // Writes the list file.
    virtual void savelisttoxml();
};

// The client's progress dialog: the page context and the job flows use it
// through these calls. The operation subsystem installs the real dialog
// through setFactory; without it nothing is shown.
class Tprogressview : public TZVParentDialog
{
    Q_OBJECT
public:
    explicit Tprogressview(QWidget *parent = nullptr);
    using Factory = Tprogressview *(*)(QWidget *parent);
    static void setFactory(Factory factory);
    static Tprogressview *create(QWidget *parent = nullptr);

    TexamtimeviewDialog *examTimeDialog = nullptr;
    MainWindow *mainWindow = nullptr;
    // Places, clears and shows the dialog before a job.
    virtual void inidata() {}
    // Moves the bar on by step and shows the step's text.
    virtual void updateprocess(int, const QString &) {}
public slots:
    void showmessagebox(QString stepText) { updateprocess(10, stepText); }
    virtual void hidewindow() { hide(); }
};

// The object published to login and authoring pages as "appclient". The
// question bank's object derives from it (its factory, installed by the
// program before the main window is built); this base publishes nothing.
class TzvConfigType : public QObject
{
    Q_OBJECT
public:
    explicit TzvConfigType(QObject *parent = nullptr);
    using Factory = TzvConfigType *(*)(QObject *parent);
    static void setFactory(Factory factory);
    static TzvConfigType *create(QObject *parent);
    MainWindow *mainWindow = nullptr;
    QTabWidget *tabWidget = nullptr;
};

// The room-server finder thread (runs only its event loop here); the proxy
// link's finder derives from it (zvProxyLinkHooks).
class TZVGetproxyip : public QThread
{
    Q_OBJECT
public:
    explicit TZVGetproxyip(QObject *parent = nullptr);
    ~TZVGetproxyip() override;
signals:
    void GetNewProxyFromthread(QString host, int port);
public slots:
    virtual void GetNewProxy();
protected:
    void run() override;
};
