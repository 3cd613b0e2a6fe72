#include "zvquestionstore.h"

#include "zvcommon.h"

#include <QFile>

#include <mutex>

namespace {

std::mutex g_storeLock; // guards g_store
QSharedPointer<const ZvQuestionStore> g_store;

std::mutex g_moduleLock; // guards g_module
QString g_module;

} // namespace

QSharedPointer<const ZvQuestionStore> ZvQuestionStore::current()
{
    std::lock_guard<std::mutex> lock(g_storeLock);
    if (!g_store)
        g_store = QSharedPointer<const ZvQuestionStore>(new ZvQuestionStore);
    return g_store;
}

void ZvQuestionStore::publish(QSharedPointer<const ZvQuestionStore> store)
{
    std::lock_guard<std::mutex> lock(g_storeLock);
    g_store.swap(store);
    // The old store goes with its last reader, outside the lock.
}

QString ZvPaperModule::text()
{
    std::lock_guard<std::mutex> lock(g_moduleLock);
    return g_module;
}

void ZvPaperModule::setText(const QString &text)
{
    std::lock_guard<std::mutex> lock(g_moduleLock);
    g_module = text;
}

void ZvPaperModule::load()
{
    QString text;
    QFile file(appdir + QStringLiteral("papermodule.xml"));
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    setText(text);
}
