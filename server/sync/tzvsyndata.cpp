#include "tzvsyndata.h"

#include "zvquestiontypes.h"

#include <atomic>

namespace {
std::atomic<tzvsyndata *> g_server{nullptr};
} // namespace

tzvsyndata::tzvsyndata(QObject *parent)
    : tzvmodelparent(parent)
{
    rootnode = doc.createElement(QStringLiteral("doc"));
    doc.appendChild(rootnode);
    Fillquestiontypemap();
}

tzvsyndata::~tzvsyndata()
{
    stoppaperthread();
    tzvsyndata *self = this;
    g_server.compare_exchange_strong(self, nullptr);
}

tzvsyndata *tzvsyndata::serverinstance()
{
    return g_server.load();
}

void tzvsyndata::setserverinstance(tzvsyndata *instance)
{
    g_server.store(instance);
}
