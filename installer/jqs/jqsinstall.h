// What JQS decides and writes, apart from its window: versions, the check of
// the chosen folder, the settings file that records the installation (the
// registry key on Windows), the desktop entry (the shortcut), the removal
// of an older installation's listed files, and the payload it unpacks.
//
// A chosen path is a drive path ("c:\jq", mapped onto the local drive
// folders) or an absolute path of this system ("/opt/jq"). The client goes
// into its "zvbrower" sub-folder.
#pragma once

#include <QList>
#include <QStringList>
#include <QString>

#include <functional>

namespace JqsInstall {

constexpr int MinFreeMb = 150;

// The installer's own version.
QString version();

// "V2.29" -> {2, 29}; "3" -> {3}; empty when the text is not a version.
QList<int> versionParts(const QString &text);
// Compares by parts, numerically, missing parts as 0: V3.0 > V2.29 > V2.3.
int compareVersions(const QString &a, const QString &b);
// True when installed is a version newer than this installer's.
bool isNewerInstalled(const QString &installed);

// The local folder of a chosen path; empty when it is neither a drive path
// nor an absolute path.
QString localPath(const QString &typed);
// The check of a chosen path: empty when it may be installed into, else the
// message for the window. freeMb answers the free space (MB) of a folder.
QString validateTarget(const QString &typed);
extern std::function<qint64(const QString &)> freeMb;
// Where the client goes: the local folder + "/zvbrower".
QString installDir(const QString &typed);
// The path as recorded: trimmed, doubled separators collapsed, one trailing separator.
QString recordedPath(const QString &typed);

// The settings file of the installation (version, path, lasttime).
QString settingsFile();
struct Recorded
{
    QString version;
    QString path;
};
Recorded readInstallInfo();
bool writeInstallInfo(const QString &version, const QString &path);

// The desktop entry "诺维JQ.desktop" in the user's desktop folder.
QString desktopFile();
bool createShortcut(const QString &installDir);

// The files that the old installation's config/files.xml lists, inside that
// installation's folder only (canonical paths).
QStringList oldInstallFiles(const QString &oldInstallDir);
// Deletes files except those of keep (compared by their real paths).
void removeFiles(const QStringList &files, const QStringList &keep);
// Deletes the files of oldInstallFiles.
void removeOldInstall(const QString &oldInstallDir);

// Moves every file under staged to the same place under target, folders made
// as needed; a file standing there is first moved into backups (a folder on
// the same file system). On a failure every move is undone, the folders made
// are removed again and failed names the file. placed receives the absolute
// paths of the files now under target.
bool replaceFiles(const QString &staged, const QString &target, const QString &backups, QStringList *placed,
                  QString *failed);

// The record stream keeps no file modes: programs and libraries (files that
// begin with an ELF head or "#!") under folder are made executable again.
void markPrograms(const QString &folder);

// The payload beside the installer (jq.payload).
QString payloadPath();

} // namespace JqsInstall
