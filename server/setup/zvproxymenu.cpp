#include "zvproxymenu.h"

Zvproxymenu::Zvproxymenu(QObject *parent)
    : QObject(parent)
{
}

void Zvproxymenu::initmenu()
{
}

bool Zvproxymenu::checkupdate()
{
    return true;
}

void Zvproxymenu::setmenustate(int state)
{
    roomstate = state;
}
