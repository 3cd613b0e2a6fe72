#include "zvproxyflowdialog.h"

ZvproxyflowDialog::ZvproxyflowDialog(QWidget *parent)
    : TZVParentDialog(parent)
{
}

void ZvproxyflowDialog::initwindow()
{
}
