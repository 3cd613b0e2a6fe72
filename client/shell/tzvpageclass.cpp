#include "tzvpageclass.h"

#include "zvneighbours.h"
#include "zvproxylinkhooks.h"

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
    downListDialog->savelisttoxml();
    delete downListDialog;
    delete progressDialog;
}

void TZVpageclass::inidata()
{
    progressDialog->examTimeDialog = examTimeDialog;
    progressDialog->mainWindow = mainWindow;
}
