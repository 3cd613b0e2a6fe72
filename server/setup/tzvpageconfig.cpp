#include "tzvpageconfig.h"

tzvPageConfig::tzvPageConfig(QObject *parent)
    : QObject(parent)
{
}
