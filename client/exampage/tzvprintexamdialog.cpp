#include "tzvprintexamdialog.h"

namespace {

TZvprintexamDialog::Factory printFactory = nullptr;

} // namespace

TZvprintexamDialog::TZvprintexamDialog(QWidget *parent)
    : QDialog(parent)
{
}

void TZvprintexamDialog::setFactory(Factory factory)
{
    printFactory = factory;
}

TZvprintexamDialog *TZvprintexamDialog::create(QWidget *parent)
{
    return printFactory ? printFactory(parent) : new TZvprintexamDialog(parent);
}
