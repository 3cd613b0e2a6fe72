// The page object "appclient" of login, configuration and authoring pages:
// the room-server and exam-affairs addresses in config/app.xml, small ".da"
// files under the client's folder, the login name and password of the user
// (memory only), the assessment-point catalogue of an application module,
// the update of the assessment component, and the drawing of question ids
// from the local question bank.
//
// Every page object and the main window hold one (TzvConfigType's factory,
// installed by the program). The exam page publishes it only to trusted
// origins. Page input never leaves the client's folder, never names a program
// to start and never reaches SQL text. GUI thread; page script calls the
// slots synchronously and network waits run local event loops.
#pragma once

#include "zvneighbours.h"

#include <QMap>
#include <QString>
#include <functional>

class tzvQuestionInfo;
class tzvRUDRuleItem;

class ZvAppClient : public TzvConfigType
{
    Q_OBJECT

public:
    explicit ZvAppClient(QObject *parent = nullptr);
    ~ZvAppClient() override;

    // Installs the factory; call before the main window is built.
    static void install();

    // A path given by a page as a local path inside the client's folder
    // (relative to it; absolute only when allowAbsolute): "" when it leaves it.
    static QString dataPath(const QString &path, bool allowAbsolute);
    // The file picker of getdirALLfilename (replaceable for tests).
    static std::function<QString()> pickDaFile;
    // Opens a document with its desktop application (replaceable for tests).
    static std::function<bool(const QString &)> openDocument;
    // Ends the client after a component update: closes every window and
    // quits (replaceable for tests).
    static std::function<void()> endClient;

    void GetAAMmodulename();

    QMap<int, QString> modulenames;
    tzvQuestionInfo *questioninfo = nullptr; // child, made on first use
    tzvRUDRuleItem *ruleitem = nullptr;      // child, made on first use

public slots:
    void startapp();
    QString opennewtab();
    QString connectserver(QString address, int target, QString expected);
    QString showip(int position);
    QString loadsoftname();
    QString getqguid(QString criteria);
    QString saveLogininfo(QString first, QString second);
    QString getAAmtypejson(int type, QString address);
    void savequestion(QString text, QString name);
    bool checkFileExist(QString name, QString folder);
    void savePaperquestion(QString text, QString name, QString folder);
    void SaveStatistics(QString text, QString name);
    void SaveFile(QString text, QString path);
    QString getfile(QString path);
    QString getdirALLfilename();
    QString UploadFile(QString address, QString path);
    QString downFile(QString address, QString path);
    void openFile(QString path, bool absolute);
    bool checkprodllverion(QString version, QString address);
    void setUserinfo(QString name, QString password);
    QString getLoginname();
    QString getPassword();

private:
    bool startFixedProgram(const QString &name);
    bool pageIsTrusted() const;
    void showCode(int code);

    QString m_loginName;
    QString m_password; // memory only; never written or logged
};
