// The central-service synchronisation object. So far what the start-up
// needs: it lives on the GUI thread, keeps its XML document for its whole
// life, and knows the main window and the node address its request paths
// are appended to. The exam-control settings it loads live in the one
// process-wide slot (ZvWebRoom::examslot()), which the request handlers read.
#pragma once

#include "tzvmodelparent.h"

class tzvsyndata : public tzvmodelparent
{
    Q_OBJECT

public:
    explicit tzvsyndata(QObject *parent = nullptr);

    QString agenturl;
};
