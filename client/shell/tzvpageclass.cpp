#include "tzvpageclass.h"

#include "zvneighbours.h"

TZVpageclass::TZVpageclass(QObject *parent)
    : QObject(parent)
    , downListDialog(new TZVDownListDialog)
    , progressDialog(new Tprogressview)
{
    downListDialog->hide();
    progressDialog->hide();
}

TZVpageclass::~TZVpageclass()
{
    delete downListDialog;
    delete progressDialog;
}

void TZVpageclass::inidata()
{
    progressDialog->examTimeDialog = examTimeDialog;
    progressDialog->mainWindow = mainWindow;
}
