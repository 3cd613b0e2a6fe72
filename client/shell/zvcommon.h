// The exam client's shared services object: the two network managers (pages;
// blocking calls and background transfers), the cookie jar both share, the
// page manager's disk cache and the message table jqtips.txt; the blocking
// HTTP calls; and the client's helper library (zvcommonhelpers.cpp).
//
// One instance, commonInstance, made before main and deleted by the main
// window. The object, its managers and every blocking call belong to the GUI
// thread; the helpers hold no state and run on their caller's thread.
//
// Blocking calls wait in a local event loop for their own reply, an error or
// their time limit (every form has one). A page that starts a blocking call
// while another one waits gets the empty answer at once: the calls do not nest.
#pragma once

#include <QByteArray>
#include <QDomNode>
#include <QNetworkReply>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>

class QNetworkDiskCache;
class QNetworkReply;
class QUrl;
class TZVProblemCollector;
class ZVDownNetworkAccessManager;
class ZvNetworkAccessManager;
class zvCookieJar;

class ZvCommon : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ Id WRITE setId)

public:
    explicit ZvCommon(QObject *parent = nullptr);
    ~ZvCommon() override;

    // Start-up of all services; called once by the entry.
    void init();
    // Reads appPath + "jqtips.txt" into tipsMap (the file is made when missing).
    void loadTips();
    // Fills tipsMap from the lines "code,text".
    void loadTips(const QStringList &lines);

    // Time limits of the blocking calls.
    static constexpr int BytesTimeoutMs = 40000;
    static constexpr int TextTimeoutMs = 60000; // the forms without a limit of their own
    static constexpr int VersionTimeoutMs = 3000;

    QByteArray synchronizationgetbytes(QString url);
    QString synchronizationget(QString url, int msecs);
    QString synchronizationget(QString url);
    QString synchronizationpost(QString url, QString data);
    // The same with the body's bytes as they are (UTF-8 texts, packed folders).
    QString synchronizationpostbytes(const QString &url, const QByteArray &body);
    // The same, giving up only after idleMs without progress of the transfer.
    QString synchronizationpostidle(const QString &url, const QByteArray &body, int idleMs);
    // False only when the update service names a short version other than ours.
    bool checkversion();
    // True while a blocking call waits on this thread.
    bool synchronousCallRunning() const { return m_inCall; }

    int Id() const { return m_id; }
    void setId(int id) { m_id = id; }

    // Trace hook of the crash guard; empty in the client.
    static void WriteLog(const QString &className, const QString &functionName);

    // Files.
    static QByteArray getByteArrayFromFile(const QString &path);
    static QString getStrFromFile(const QString &path);
    // An attribute of config/config.xml in the client's folder; empty when missing.
    static QString configAttribute(const QString &name);
    static bool getStrListFromFile(const QString &path, QStringList &list);
    static bool WriteStrFromFile(const QString &path, const QString &text);
    static bool WriteStrFromFile(const QString &path, const QByteArray &bytes);
    static bool WriteXmlStrFromFile(const QString &path, const QDomNode &node);

    // Text and base64.
    static QString getBase64FromString(const QString &text);
    static QByteArray getByteArrayFromString(const QString &text);
    static QString getStrFromByteArray(const QByteArray &bytes);
    static QByteArray encord(const QByteArray &bytes);
    static QByteArray decord(const QByteArray &bytes);
    static QString filterspecialusercode(const QString &text);
    // An address typed or given by a page, made loadable: trimmed, a scheme
    // compared without case, "http://" in front of an address without one.
    static QString normaliseUrl(const QString &text);
    // "scheme://host:port" of an http(s) address with a host (scheme and host
    // in lower case, the scheme's default port where none is given); "" for
    // any other address.
    static QString originOf(const QUrl &url);

    // Folders.
    static QString getApppath();
    static bool createDir(const QString &path);
    bool getFilelistFromDir(const QString &folder, QStringList &list, const QString &suffix, int recurse);
    static bool deleteDir(const QString &path);

    // Processes, windows and keys.
    void hzkillapp(const char *exeName);
    void hzCreateProcess(const QString &program, const QString &parameters, int showFlag, bool wait);
    static QString GetcurrentLoginname();
    static void quitwindowbytitle(const QString &title);
    static void closetitledlg(const QString &className, const QString &title);
    static bool findtitledlg(const QString &className, const QString &title);
    static void showtitledlg(const QString &title);
    void closewindowbyhandle(const QString &title);
    void sendkeystowindow(const QString &className, const QString &title);

    // Component objects and system interfaces.
    static QObject *CreateComObjectFromDll(const QString &path, const QString &classId);
    static bool Regqt(const QString &path);
    void showLangpenel();
    static QString showopenfiledialog(QString filter);

    // Assessment modules.
    static QString Getopenfilename(const QString &moduleName);
    static QString Getasstypeid(const QString &moduleName);

    TZVProblemCollector *problemCollector = nullptr; // child
    QMap<int, QString> tipsMap;
    zvCookieJar *cookieJar = nullptr;                // owned by downManager (the last manager that took it)
    QNetworkDiskCache *diskCache = nullptr;          // child of netManager
    ZvNetworkAccessManager *netManager = nullptr;    // deleted later by the destructor
    ZVDownNetworkAccessManager *downManager = nullptr; // deleted later by the destructor

public slots:
    void sslErrorHandler(QNetworkReply *reply, const QList<QSslError> &errors);

private:
    // Sends one request through downManager and waits for its own end.
    QByteArray waitForReply(QNetworkReply *reply, int msecs, bool *ok, bool idle = false);
    QNetworkReply *sendRequest(const QString &url, const QByteArray *body);

    int m_id = 0;
    bool m_inCall = false;
};

extern ZvCommon *commonInstance;
extern QString appPath;   // the client folder with a trailing "/"
extern QString loginName;
extern bool kaowuSiteEntered;
extern int examRunning;   // 1 while an exam runs (set by the exam page)

// Blocking calls on commonInstance.
QString httpget(QString url);
QString httppost(QString url, QString data);
