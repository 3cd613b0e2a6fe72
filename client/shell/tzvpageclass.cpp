#include "tzvpageclass.h"

#include "zvneighbours.h"
#include "zvproxylinkhooks.h"
#include "zvcrashguard.h"

TZVpageclass::TZVpageclass(QObject *parent)
    : QObject(parent)
    , downListDialog(zvProxyLinkHooks().makeDownListDialog ? zvProxyLinkHooks().makeDownListDialog()
                                                           : new TZVDownListDialog)
    , progressDialog(new Tprogressview)
{
    downListDialog->hide();
    progressDialog->hide();
}

TZVpageclass::~TZVpageclass()
{
    zvGuardedVoid("TZVpageclass", "~TZVpageclass", [&] {
        if (downListDialog) {
            downListDialog->savelisttoxml();
            downListDialog->deleteLater();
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
        progressDialog = new Tprogressview;
        progressDialog->hide();
        inidata();
    });
}

void TZVpageclass::inidata()
{
    progressDialog->examTimeDialog = examTimeDialog;
    progressDialog->mainWindow = mainWindow;
}
