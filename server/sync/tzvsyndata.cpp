#include "tzvsyndata.h"

#include "tzvexamstate.h"

tzvsyndata::tzvsyndata(QObject *parent)
    : tzvmodelparent(parent)
{
    examstate = new TZVExamState(this);
    rootnode = doc.createElement(QStringLiteral("doc"));
    doc.appendChild(rootnode);
}
