// The web content package and the demo room of the run command.
//   packContent: every file under a content folder becomes one row of the
//     package database's `directory` table (filename relative to the
//     folder's parent, content the Base64 text of the bytes, ftype '0').
//   writeDemoRoom: a program folder ready to serve: proxy.db from the
//     template with one school, one room, one running batch, a few
//     candidates and a paper; client.xml; serverport.txt; data.db; the
//     room's standby secret in config/security.ini.
// Both write keyed SQLite files with bound values.
#pragma once

#include <QString>
#include <QStringList>

namespace ZvDemoRoom {

struct Candidate
{
    QString guid;
    QString code;
    QString password;
    QString name;
    int sex; // 0 male, 1 female
};

// The demo candidates written into the room, each with a password of its own:
// the central stand-in's students of the room's batch.
QList<Candidate> candidates();

// The central stand-in's students of the second batch (第二场), which a room
// synchronised from it holds and admits once the teacher starts that batch.
QList<Candidate> secondBatchCandidates();

// The teacher account of the room (the room settings' account, which is also
// the demo school's account at the central stand-in).
struct Account
{
    QString code;
    QString password;
};
Account teacher();

// The admin guid in client.xml: the demo school's at the central stand-in
// (tools/central/demo/school.json), which answers its exam code to it.
QString adminGuid();

// Packs the files of contentDir (named by their path from contentDir's
// parent, so ".../zvproxydata" gives "zvproxydata/..."); false with a
// message in error on failure. An existing package is replaced.
bool packContent(const QString &contentDir, const QString &packagePath, QString *error);

// Writes the demo room into folder (which must exist); port goes into
// serverport.txt; packagePath is copied to data.db; central (ending in "/")
// is the central service's address in client.xml; assess is the exam's
// scoring (1 deferred to the evaluation, 0 at the hand-in); examMinutes the
// exam's length.
bool writeDemoRoom(const QString &folder, int port, const QString &packagePath, QString *error,
                   const QString &central = QString(), int assess = 1, int examMinutes = 60);

// Sets the room's standby secret ("[standby] secret" of config/security.ini
// in folder), keeping the file's other entries. writeDemoRoom sets a new
// random one unless the file already has one.
bool writeStandbySecret(const QString &folder, const QString &secret);

} // namespace ZvDemoRoom
