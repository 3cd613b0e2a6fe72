#include "tzvstupaper.h"

TZvStupaper::TZvStupaper(QObject *parent)
    : QThread(parent)
{
}

void TZvStupaper::run()
{
    result.clear();
    emit quitloop();
}
