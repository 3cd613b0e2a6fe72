// The tool menu's entries as the client runs them: the address configuration
// and add-application pages of the application pages dialog, and the check
// that an office application is installed (its own operation worker, run to
// its end on the GUI thread). The other types are the shell's tzvQAction.
// GUI thread only.
#pragma once

#include "tzvqaction.h"

class ZvAppPagesDialog;

class ZvToolAction : public tzvQAction
{
    Q_OBJECT

public:
    explicit ZvToolAction(QObject *parent = nullptr);

    // Makes these entries the ones the tool menu builds.
    static void install();

    void openconfigpage() override;
    void openapppage() override;
    void checkmodule() override;

private:
    ZvAppPagesDialog *pagesDialog() const;
    void showmessage(int code, const QString &text) const;
};
