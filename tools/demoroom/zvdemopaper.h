// The demo room's paper: choice, multiple-choice, judgement, typing,
// simulated-browser and network-settings questions (the operation questions
// are ones this system scores, each with a material file), a lab item and an
// oral-English item (their pages, movies and documents as material) with their
// options and scoring rules, written into proxy.db as the active paper. The room server's paper pool makes the
// candidates' papers from it (with the demo's paper method 1, the A and B
// variants of the batch's paper) when it starts.
#pragma once

#include <QString>

namespace ZvDemoRoom {

// The demo room's exam code: client.xml's, proxy.db's and every pool
// paper's; the demo school's at the central stand-in.
QString examCode();
// The knowledge point of the demo's choice questions (their rules draw by it).
QString knowledgePoint();

// The paper information of a rule-drawn paper: the exam's one paper
// (paperGuid, titled title) and a rule per question type, each drawing one
// question (choice questions by the knowledge point).
QString paperInfo(const QString &paperGuid, const QString &title);

// Writes the questions of the paper paperGuid (already in proxy.db of dir,
// which ends in "/"), makes it the active paper and adds the exam code.
// False with a message in error on failure.
bool writeDemoPaper(const QString &dir, const QString &paperGuid, QString *error);

} // namespace ZvDemoRoom
