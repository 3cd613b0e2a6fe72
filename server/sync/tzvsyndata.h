// The central-service synchronisation object. So far what the start-up
// needs: it lives on the GUI thread, keeps its XML document for its whole
// life, and knows the main window and the node address its request paths
// are appended to. The exam-control settings it loads live in the one
// process-wide slot (ZvWebRoom::examslot()), which the request handlers read.
//
// The running server's object (the main window's) is reachable from the
// libraries above through serverinstance(); other instances (a tool's) are
// never installed there.
#pragma once

#include "tzvmodelparent.h"

class tzvsyndata : public tzvmodelparent
{
    Q_OBJECT

public:
    explicit tzvsyndata(QObject *parent = nullptr);
    ~tzvsyndata() override;

    // The running server's synchronisation object; null before the start-up
    // made it and after the teardown freed it. Any thread.
    static tzvsyndata *serverinstance();
    static void setserverinstance(tzvsyndata *instance);

    QString agenturl;
};
