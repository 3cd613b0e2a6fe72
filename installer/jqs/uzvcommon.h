// The installer's helper routines: processes, files, streams and folder
// trees. Windows-only steps have their Linux forms: processes are found in
// /proc, programs started by path, privileges need nothing. No state; any
// thread (the install worker uses the stream and unpack routines).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace UZvCommon {

// Nothing to raise on this system; kept so the steps read as they run.
void EnableDebugPrivilege();
// Ends every process whose program name is exeName without ".exe" (any case).
int KillProcessByName(const QString &exeName);
// Starts fileName with parameters from its own folder. waitIdle: returns once
// it runs; otherwise waits at most 3000 ms for it to end. Failures are ignored.
void RunAndWait(const QString &fileName, const QStringList &parameters, bool waitIdle);
// Writes text as lines each ended by CR LF (LF-only and CR breaks too).
bool SaveTextToFile(const QString &text, const QString &fileName);
// "c:\myexam\" on the local drive folders.
QString MyExamPath();

// One zlib stream of source (default level).
QByteArray CompressStream(const QByteArray &source);
// Inflates source; false when it is damaged.
bool DecompressStream(const QByteArray &source, QByteArray *dest);
bool PackDirToStream(const QString &folder, QIODevice *stream);
bool UnpackDirFromStream(const QString &folder, QIODevice *stream);

// Removes folder and everything under it; what cannot be removed stays.
void DeleteDirTree(const QString &folder);
// Adds every file under folder (hidden ones left out), sub-folders included.
void ListFilesRecursive(const QString &folder, QStringList &list);

} // namespace UZvCommon
