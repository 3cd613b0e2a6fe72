#include "zvproxymenu.h"

Zvproxymenu::Zvproxymenu(QObject *parent)
    : QObject(parent)
{
}

void Zvproxymenu::initmenu()
{
}
