// The room server's shared services object: the locks shared by job threads,
// the GUI thread and the workers, the assessment component's helper object,
// the network manager, the message table, the trace writer and the
// process-wide values below. One instance, reached through commoninstance.
//
// The static helpers hold no state and may run on any thread:
// zvcommon.cpp (start-up, trace log, component and encryption wrappers),
// zvcommonfiles.cpp (files, folders, processes, windows),
// zvcommontext.cpp (text, URL and reply helpers).
#pragma once

#include <atomic>

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <vector>

class ZvAxObject;
class ZvNetworkAccessManager;

class ZvCommon
{
public:
    ZvCommon();

    // The package tool (ZVProxyZip) links the same object with a few
    // differences: its init neither asks the component for its version nor
    // reads a message table, GetFileMd5 hashes a missing file as empty
    // content, and deleteDir keeps the given folder itself. It selects its
    // variant once, before init.
    enum class Variant { Server, PackageTool };
    static void setVariant(Variant variant);
    static Variant variant();

    // First start-up step (GUI thread, before any other thread exists):
    // closes the update tool, sets appdir, creates log/, the component object
    // and the network manager, and reads the message table protips.txt.
    void init();
    // Fills tipsmap from the lines of the message table ("code,text").
    void loadTips(const QStringList &lines);

    // One trace record in a new file under appdir + "log/"; any thread.
    static void WriteLog(const QString &className, const QString &methodName);
    // Full path of a new, unique trace file.
    static QString GetLogFileName();

    // Files and folders.
    static bool WriteStrFromFile(const QString &path, const QByteArray &bytes);
    static bool WriteStrFromFile(const QString &path, const QString &text);
    static bool AppendStrFromFile(const QString &path, const QByteArray &bytes);
    static bool AppendStrFromFile(const QString &path, const QString &text);
    // Writes bytes as the file at path whole: written aside and renamed over
    // it, so a kill leaves the old file or the new one. False when not written.
    static bool WriteWholeFile(const QString &path, const QByteArray &bytes);
    // Appends "yyyy-MM-dd hh:mm:ss " (now) + text + "\n" to appdir + "log.txt".
    static void AppendLogLine(const QString &text);
    // The bytes the disk of folder lacks for need more; 0 when it has them
    // or cannot tell.
    static qint64 MissingSpace(const QString &folder, qint64 need);
    // Flushes the file system that holds folder (syncfs): what was written
    // and renamed there so far is on disk. False when it could not be done.
    static bool SyncFileSystem(const QString &folder);
    static bool getByteFromFile(const QString &path, QByteArray &bytes);
    static bool getStrFromFile(const QString &path, QString &text);
    static bool ReadLinesFromFile(const QString &path, QStringList &lines);
    static bool DeleteFileIfExists(const QString &path);
    static bool CreateDirIfMissing(const QString &path);
    static bool GetFilelist(const QString &root, QStringList &list, const QString &suffix, int recurse);
    static bool deleteDir(const QString &folder);
    static QString GetFileMd5(const QString &path);
    // The running program's folder with a trailing "/", and its file name.
    static std::string getModuleDir();
    static std::string getModuleName();

    // Processes and windows.
    static void hzkillapp(const std::string &exeName);
    static void closetitledlg(const QString &title);
    static void showtitledlg(const QString &title);
    static void hzCreateProcess(const QString &program, const QString &parameters, int showMode, bool wait);

    // A new component object from its library file, or null; caller owns it.
    static QObject *CreateComObjectFromDll(const QString &path, const QString &classId);

    // Text, URL and reply helpers.
    static bool CheckOkReply(QString &reply);
    static bool DecodeUrlPath(std::string &text);
    static void SplitStdString(const std::string &text, const std::string &separator,
                               std::vector<std::string> &pieces, const std::string &endMark = std::string());
    static void PercentDecode(QString &text);
    static void FromBase64Str(QString &text);
    static QString Utf8RoundTrip(const QString &text);
    static bool PercentEncodeStd(std::string &text);
    static void PercentEncode(QString &text);
    static void ToBase64Str(QString &text);
    static QString FromGbkStr(const std::string &text);
    static bool IsAlnumStd(const std::string &text);
    static bool ContainsAnyChar(const std::string &set, const std::string &text);
    static QString GetEnvUserName();
    static QString GetUrlText(const QString &url);

    // Encryption and packing wrappers (assessment component, encrypt.dll).
    static QString Encrydata(const QString &plain);
    static QString Decrydata(const QString &cipher);
    static QString addapptofirwal(const QString &path, const QString &name, int port);
    static QString Getip(const QString &unused);
    // The packed folder text, then the folder to unpack it into.
    static QString strtodir(const QString &text, const QString &folder);
    static QString dirtostr(const QString &folder);

    QMutex papermutex;
    QMutex datamutex;
    QMutex sparemutex1;
    QMutex sparemutex2;
    QMutex timemutex;
    QMutex statemutex;
    QMutex socketmutex;
    ZvAxObject *comobject = nullptr;           // owned, never freed (lives until the process ends)
    ZvNetworkAccessManager *netmanager = nullptr; // owned, never freed
    QString sparetext;
    QMap<int, QString> tipsmap;
};

extern ZvCommon *commoninstance;

extern QString appdir;
// Written on one thread, read by job threads and workers.
extern std::atomic<bool> isbackserver;
extern std::atomic<int> backdataflag;
extern QMap<QString, QMap<QString, QVariant>> questionmap;
extern QMap<QString, QMap<QString, QVariant>> rulemap;
extern QMap<int, ZvAxObject *> scoringobjects;
extern QStringList papernumberqueue;
extern QString dllversion;
