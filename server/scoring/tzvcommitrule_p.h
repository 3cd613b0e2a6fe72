// Shared by the sources of tzvCommitRule only.
#pragma once

#include "tzvcommitrule.h"

#include <QString>

#include <atomic>

class ZvAxObject;

namespace ZvCommitNames {

// Codes, guids and evaluation ids are far shorter.
constexpr int kMaxNameLength = 128;

// A name that can stand as one folder or file name on Windows and here:
// not empty, not "." or "..", no separator, drive colon, wildcard or control character.
bool plain(const QString &name);

} // namespace ZvCommitNames

// One document hand-over to the GUI thread. The worker fills the inputs
// and posts the step; the GUI thread claims it (phase 0 -> 1), makes the
// document calls and publishes the outputs with phase 2. A worker that
// stops waiting claims an unstarted step for itself (0 -> 3), so it never
// runs; a step already running is kept until it ends.
struct tzvCommitRule::DocumentStep
{
    enum Phase { Waiting, Running, Done, GivenUp };

    ZvAxObject *object = nullptr; // the cache's; freed only while no step runs
    int appid = 0;
    QString name;
    QString docname;
    QString rulexml;
    QString versiontext;

    QString result;    // "+OK" or the not-installed message
    QString resultxml; // the component's result XML

    std::atomic<int> phase{Waiting};
};
