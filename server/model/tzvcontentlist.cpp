#include "tzvcontentlist.h"

TZVContentList::TZVContentList(QObject *parent)
    : tzvmodelparent(parent)
{
}
