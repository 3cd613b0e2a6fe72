#include "tzvoption.h"

tzvOption::tzvOption(QObject *parent)
    : QObject(parent)
{
}
