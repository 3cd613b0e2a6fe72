#include "tzvpageclass.h"

#include "zvneighbours.h"
#include "zvproxylinkhooks.h"
#include "zvcrashguard.h"

TZVpageclass::TZVpageclass(QObject *parent)
    : QObject(parent)
    , downListDialog(zvProxyLinkHooks().makeDownListDialog ? zvProxyLinkHooks().makeDownListDialog()
                                                           : new TZVDownListDialog)
    , progressDialog(Tprogressview::create())
{
    downListDialog->hide();
    progressDialog->hide();
}

TZVpageclass::~TZVpageclass()
{
    zvGuardedVoid("TZVpageclass", "~TZVpageclass", [&] {
        // Deleted at once: at the end of the run no event loop is left to
        // delete it later, and its transfers are joined here.
        if (downListDialog) {
            downListDialog->savelisttoxml();
            delete downListDialog;
        }
        if (progressDialog)
            progressDialog->deleteLater();
    });
}

void TZVpageclass::createnewprodlg()
{
    zvGuardedVoid("TZVpageclass", "createnewprodlg", [&] {
        if (!progressDialog)
            return;
        progressDialog->deleteLater();
        progressDialog = Tprogressview::create();
        progressDialog->hide();
        inidata();
    });
}

void TZVpageclass::inidata()
{
    progressDialog->examTimeDialog = examTimeDialog;
    progressDialog->mainWindow = mainWindow;
}
