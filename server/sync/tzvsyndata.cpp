#include "tzvsyndata.h"

tzvsyndata::tzvsyndata(QObject *parent)
    : tzvmodelparent(parent)
{
    rootnode = doc.createElement(QStringLiteral("doc"));
    doc.appendChild(rootnode);
}
