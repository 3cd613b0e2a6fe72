// The exam page object: the page of every tab once the program installed it
// (ZvWebPage's factory). It publishes itself to page script as "zvplus" and
// "norvelplus" (with "appclient") — only to pages of trusted origins: the
// configured room server, the central service and the client's own web/
// folder — and carries the exam run (start, clock, heartbeat link, hand-in,
// machine change), the operation-question flows and their worker link, and
// the environment and machine information.
// GUI thread; page script calls the slots synchronously. Waits (port check,
// environment check, modal messages) run nested event loops.
#pragma once

#include "zvwebpage.h"

#include <QAudioFormat>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class ClickToFlash;
class QAudioInput;
class QAudioOutput;
class QWebPluginFactory;
class TZVOpenCommonObject;
class Tprogressview;
class TSoftversion;
class scexam;
class TZVLibroomdlg;
class TZVOpenCommonThread;
class tzvmysocketcomobject;
class tzvmysocketthread;

class ZvExamWebPage : public ZvWebPage
{
    Q_OBJECT

public:
    explicit ZvExamWebPage(QObject *parent = nullptr);
    ~ZvExamWebPage() override;

    // Installs the page, clock and tool bar factories; call before the main
    // window is built.
    static void install();
    // The plug-in factory every page installs as its last construction step
    // (the items subsystem's Flash factory); none while no hook is set.
    using PluginFactoryHook = QWebPluginFactory *(*)(ZvExamWebPage *page);
    static void setPluginFactoryHook(PluginFactoryHook hook);

    // Ends the client (QCoreApplication::quit unless replaced).
    static void (*quitClient)();

    // True when page script of url may see the page objects.
    static bool isTrustedUrl(const QUrl &url);
    // The exam folder (c:/myexam through the drive layer), and a name below
    // it as a local path; "" when the name leaves the folder.
    static QString examFolder();
    static QString examPath(const QString &relative);

    // Slots of the base page (published through its meta-object).
    void startExam(int mestime) override;
    void submitSuccess() override;
    void changemachinemessage(QString title) override;
    void zvloginstartsigid() override;
    bool checkserverport() override;
    void GetNewProxyFromthread(QString ip, int port) override;

    // Reads page state: true when the answer begins with "OK+" (the value,
    // trimmed, in revalue); otherwise false with the whole answer.
    bool getjsvalue(const QString &parameterstr, QString &revalue);
    // Evaluates a command whose answer is not read.
    void runScript(const QString &script);

    // Prepares the operation worker on its thread (first use) and wires it.
    void inipageclass();
    // 1 when the assessment model asks for the document to open by itself.
    int isautoopendoc();

    QString clockText;
    QString userpassword;
    QString questionId;
    QString sheetItemId;
    QString questionContentSize;
    QString questionContent;
    QString modelText;
    QString appidText;
    int docReady = 1;
    QString serverHost;
    QString serverPortText;
    bool keyboardFlag = true;
    QMap<QString, QVariant> operationMap;
    tzvmysocketthread *heartbeatThread = nullptr;
    tzvmysocketcomobject *heartbeatLink = nullptr;
    TZVOpenCommonThread *workerThread = nullptr;
    TZVOpenCommonObject *worker = nullptr;

signals:
    void openlink(QUrl url);
    void loadlink(QUrl url);
    void windowsclosetab(int index);
    void downpaper();
    void uploadpaperdata();
    void Controlcommand(QString command);

public slots:
    // Exam run.
    // The room's word from the page: the remaining seconds as the room
    // counts them, and the room's end of the exam (结束场次, 强制交卷).
    void roomtime(int seconds);
    void roomend();
    void loaded(bool ok);
    void commitpaper();
    void openkeyboard();
    void closekeyboard();
    bool Inimyexamdir(QString directoryname);
    bool clearLocalPaper(QString currentSheetItemId);
    void disconnectshow(bool lost);
    void showsocketmsg(QString msg);

    // Worker link and operation questions.
    void Controlslotcommand(QString command);
    void checkappret();
    bool editOperation(QString questionGuid, QString sheetItemGuid);
    void ThreadControlret();
    QString setUploadState(QString reply);
    QString getRUDFileContent();
    QString getSoftcontent();

    // Environment and machine information.
    QString Getlocalhostaddress();
    QString Getlocalhostmac();
    QString Gethostaddress();
    QString readHardwareEnvironment();
    QString readHardwareIndicator(QString text);
    bool loadenvironmentxmlfromlocal();
    QString testingenvironment(QString description);
    QString readSoftwareEnvironment(QString list);
    QString checkSoftwareEnvironment(QString list);
    QString getapppath();

    // Navigation, housekeeping and getters.
    void openlinkpro(QUrl url);
    void loadlinkpro(QUrl url);
    void linkUrl(QUrl url);
    void LoadHtmlUrl(QString url);
    void goToConfig();
    void LoadLetvurl(QString url);
    void regdownjscript();
    void clearhistroy();
    void CopyContentClpd(QString content);
    void scheduleAdjustPage();
    void quitwebapp();
    void closeMyApp();
    QString getVersion();
    QString getQuestionContent();
    QString getcurrentQuestionId();
    QString getcurrentSheetItemId();
    QString GetCurrentQuestionContentSize();
    QString getClock();
    QString submitExamPaper();
    QString showTipMessage(QString text);
    QString Getvaluefromwebpage(QString a, QString b);
    void uploadDoc() {}
    bool zipdirectory() { return false; }
    void testcheck() {}
    void EXAMMODE() {}
    void loadStarted() {}
    void loadProgress(int) {}
    void startOldExam() {}
    bool checkOperationDoc() { return false; }
    void closethisform() {}
    void ininetworkaccess() {}
    void getpaperxml() {}
    void insertintomainpage() {}
    void clearALLlnk() {}

    // Downloads, printing, application rows, tool pages and the updater
    // (zvexamwebpage_print.cpp); the legacy exam bridge "fs"
    // (zvexamwebpage_legacy.cpp).
    void printResitRecord(QString xml);
    void printApplySheet(QString xml);
    void printPwd(QString xml);
    void printAdmissionTicket(QString xml);
    QString ReadItXmlNodedata();
    void StartQuvoma(int mode);
    void UpdateFile();

public:
    // The page's legacy exam bridge, published as "fs" to trusted pages.
    scexam *oldExamBridge = nullptr; // child
    // Creates the bridge (the constructor calls it once).
    void initLegacyBridge();
    // The text of a page's Base64 argument (UTF-8 up to a zero byte).
    static QString decodeBase64Text(const QString &text);
    // The application table row of config/app.xml's first group.
    static QString applicationRow(const QByteArray &appXml);
    // The updater's address for a page address; "" when it has no host.
    static QString updateAddress(const QUrl &pageUrl);
    // ---- sound, English pages, lab and oral-English flows, developer tests ----
    // (zvexamwebpage_audio.cpp, zvexamwebpage_items.cpp)
public:
    // Sound files hold raw samples, 8000 Hz, mono, 8-bit unsigned, with no
    // header. A path outside the exam folder is refused.
    void startrecord(const QString &path) override;
    void stopaudio(int mode) override;
    void playpcmaudio(const QString &path);
    static QAudioFormat soundFormat();
    bool recording() const { return m_recordFile.isOpen(); }
    bool playing() const { return m_playFile.isOpen(); }
    QAudioInput *audioInput = nullptr;   // child, from a recording until its stop
    QAudioOutput *audioOutput = nullptr; // child, from a playback until its stop
    // Texts the Flash movie reads; wavname names the item's sound file under
    // the exam folder's wav/ (setMusicUrl and the item flows write it).
    QString wavname;
    QString soundurl;
    QString stoprecordarg;
    QString actionarg;
    QString soundtimexml;
    QString analysishtml;
    QString defaulttiganhtml;
    QPointer<ClickToFlash> currentflash; // set by the Flash object when its movie asks

public slots:
    void Playmusic(QString url, QString);
    void setMusicUrl(QString url, QString name);
    QString downEnglishhtml(QString scoreUrl, QString contentRef, float score);
    QString readEnglishhtml();
    bool editEnglishOperation(QString questionGuid, QString itemName, int soundTime);
    bool editLibOperation(QString questionGuid, QString itemName);
    void test1();
    void test2();
    bool loginserver();

private:
    bool labKnowledgeByAddress(TZVLibroomdlg *lab);
    bool labAssessXml(const QString &itemName);
    bool failKnowledge(); // failure exit 103: the message comes before the progress hides
    QFile m_recordFile;
    QFile m_playFile;
    tzvmysocketthread *m_testThread = nullptr; // test2's link, apart from the exam's
    tzvmysocketcomobject *m_testLink = nullptr;
    // ---- end of sound, English and lab block ----
    // ---- Teacher authoring, operation documents, templates and export ----
    // (zvexamwebpage_teacher.cpp, zvexamwebpage_template.cpp)
public:
    QString appType;           // the assessment module named by "getRUDType()"
    QString flowMarker;        // "testStandard" once testStandard ran
    QString standardModelText; // the standard's assessment XML kept by testStandard
    QPointer<QWidget> hiddenTabArea; // hidden by assesopendoc
    // A path of the author's folder c:/myexam/zvauthor/ (through the drive
    // layer) for a name below it; "" when the name leaves the folder.
    static QString authorPath(const QString &relative);
    // Opens a local folder in the desktop's file manager (replaceable).
    static void (*openFolder)(const QString &path);
    // Asks for a file to open (replaceable; ZvCommon::showopenfiledialog).
    static QString (*chooseFile)(const QString &filter);
public slots:
    bool editStandard();
    bool editMaterial();
    bool editLibStandard();
    bool editEnglishStandard();
    void testStandard(int mode);
    bool inibasedata();
    void openOprationDoc(QString package, QString ignored);
    bool assesopendoc(int applicationType);
    QString CommitXmlstr();
    QString knowledgecontent();
    void submittederror();
    QString editTemplate();
    QString uploadTemplate();
    QString ReadJson(QString reply, QString mode);
    void UpLoadXMLtoQuestion(QString paperid, QString userid);
    void ExportQuestion(QString id, QString ignored);
private:
    bool teacherPrepare();
    QString teacherIdentity();
    int teacherLookup();
    QString commitName();
    void teacherStep(const QString &name);
    Tprogressview *labAuthorBegin();
    const TSoftversion *teacherModule(Tprogressview *progress);
    bool labAuthorFiles();
    bool teacherFail(int code, const QString &arg = QString());
    QString componentInit(const TSoftversion *record);
    QString componentOpen(const QString &name, int appid, int mode);
    void showTextMessage(const QString &text);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    bool javaScriptConfirm(QWebFrame *frame, const QString &message) override;
    void javaScriptAlert(QWebFrame *frame, const QString &message) override;
    QString userAgentForUrl(const QUrl &url) const override;

    void publishObjects() override;

private:
    bool failOperation(int code, const QString &arg = QString());
    // After an opening the end of the exam reached (the panel's time-up
    // flag): the question's windows close and the paper goes in; false when
    // no hand-in is pending.
    bool handInAfterOpening();
    void showCodeMessage(int code, const QString &arg, bool cancel, int msec, int kind);
    QEventLoop m_waitLoop;
    QTimer m_waitTimer;
    bool m_checkRunning = false;
    QPointer<QObject> m_progressConnected;
};
