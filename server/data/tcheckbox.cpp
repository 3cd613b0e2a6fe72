#include "tcheckbox.h"

#include "tasses.h"

TCheckBox::TCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
}

TCheckBox::~TCheckBox() = default;

void TCheckBox::checkdata(bool state)
{
    if (item)
        static_cast<QObject *>(item)->setProperty("picked", state);
}

void TCheckBox::asscheckdata(bool state)
{
    if (item)
        static_cast<Tasses *>(item)->picked = state;
}
