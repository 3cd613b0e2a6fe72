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
    // The engine asks the factory to create only the types it advertises.
    Plugin plugin;
    plugin.name = QStringLiteral("Shockwave Flash");
    MimeType mime;
    mime.name = QString::fromLatin1(FlashMime);
    mime.fileExtensions << QStringLiteral("swf");
    plugin.mimeTypes << mime;
    return {plugin};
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
