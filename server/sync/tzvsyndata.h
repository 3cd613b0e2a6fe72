// The central-service synchronisation object. So far what the start-up
// needs: it lives on the GUI thread, keeps its exam-state record and its XML
// document for its whole life, and knows the main window and the node
// address its request paths are appended to.
#pragma once

#include "tzvmodelparent.h"

class TZVExamState;

class tzvsyndata : public tzvmodelparent
{
    Q_OBJECT

public:
    explicit tzvsyndata(QObject *parent = nullptr);

    TZVExamState *examstate = nullptr; // child
    QString agenturl;
};
