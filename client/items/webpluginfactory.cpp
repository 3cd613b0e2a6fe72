#include "webpluginfactory.h"

#include "zvclicktoflash.h"
#include "zvcrashguard.h"
#include "zvexamwebpage.h"

namespace {
const char FlashMime[] = "application/x-shockwave-flash";
} // namespace

WebPluginFactory::WebPluginFactory(ZvExamWebPage *page)
    : QWebPluginFactory(page)
    , page(page)
{
}

WebPluginFactory::~WebPluginFactory() = default;

QList<QWebPluginFactory::Plugin> WebPluginFactory::plugins() const
{
    // The factory advertises nothing: the engine asks it for every object.
    return {};
}

QObject *WebPluginFactory::create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                                  const QStringList &argumentValues) const
{
    return zvGuarded("WebPluginFactory", "create", static_cast<QObject *>(nullptr), [&]() -> QObject * {
        if (url.isEmpty())
            return new QObject; // inert placeholder; the engine owns it
        if (mimeType.toLower() == QLatin1String(FlashMime))
            return new ZvClickToFlash(url, argumentNames, argumentValues, page);
        return nullptr;
    });
}
