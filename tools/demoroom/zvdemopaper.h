// The demo room's paper: choice, multiple-choice, judgement, typing and Word
// questions with their options, answer materials and scoring rules, written
// into proxy.db as the active paper, and the pool's ready papers of the
// demo's paper method (the two variants of paper method 1) in
// zvproxydata/dbback/, so that a demo candidate gets a paper at login.
#pragma once

#include <QString>

namespace ZvDemoRoom {

// The demo room's exam code: client.xml's, proxy.db's and every pool
// paper's; the demo school's at the central stand-in.
QString examCode();

// Writes the questions of the paper paperGuid (already in proxy.db of dir,
// which ends in "/"), makes it the active paper, adds the exam code, and
// writes the two variant papers. False with a message in error on failure.
bool writeDemoPaper(const QString &dir, const QString &paperGuid, QString *error);

} // namespace ZvDemoRoom
