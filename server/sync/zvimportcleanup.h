// The clean-up after a room's data were imported or synchronised in bulk:
// the exam code must be the room's (else the local data are reset), only
// this room's machine room and students stay, batch sizes are counted
// again, with elective modules the items and paper rules of modules not
// chosen for the room go, the database is compacted and its students
// counted into `studentcount`, and the school of the room's account must be
// there.
//
// Runs on its caller's thread (the set-up wizard's, the GUI thread). Each
// step's writes are one transaction; what a step committed stays when a
// later one fails. A papermodule.xml that does not read as a list of
// modules with numeric question types deletes nothing.
#pragma once

#include <QString>

#include <functional>

namespace ZvImportCleanup {

// The room settings the clean-up reads.
struct Room
{
    QString examcode;     // upper case
    QString roomname;
    QString selectmodule; // "1": the room works with elective modules
    QString username;     // the room account, which is the school code
};

// Hooks of the caller: a coded message for the operator, and the local
// data reset of a foreign exam code.
struct Hooks
{
    std::function<void(int code)> showcodemessage;
    std::function<void()> resetlocaldata;
};

// True when the room is ready to serve.
bool run(const Room &room, const Hooks &hooks);

} // namespace ZvImportCleanup
