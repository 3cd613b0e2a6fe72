#include "webkitpluginfactory.h"

#include <QDebug>
#include <QDir>
#include <QPluginLoader>

namespace {
QList<QWebPluginFactory::Plugin> g_plugins;
bool g_loadNeeded = true;
} // namespace

webkitpluginfactory::webkitpluginfactory(QObject *parent)
    : QWebPluginFactory(parent)
{
}

QList<QWebPluginFactory::Plugin> webkitpluginfactory::plugins() const
{
    if (!g_loadNeeded)
        return g_plugins;
    g_loadNeeded = false;
    g_plugins.clear();
    // Plug-in libraries: "X.dll" names the library libX.so.
    const QDir folder(QStringLiteral("plugins"));
    const QStringList files = folder.entryList({QStringLiteral("*.dll"), QStringLiteral("*.so")}, QDir::Files);
    qDebug() << "files: " << files;
    for (const QString &file : files) {
        const QString path = folder.absoluteFilePath(file);
        qDebug() << "path: " << path;
        QPluginLoader loader(path);
        auto *interface = qobject_cast<WebKitPluginInterface *>(loader.instance());
        if (!interface) {
            qDebug() << "error: " << loader.errorString();
            continue;
        }
        qDebug() << "load plugins: " << path;
        const QList<Plugin> list = interface->plugins();
        g_plugins += list;
        m_pluginLists << list;
        m_interfaces << interface;
    }
    if (g_plugins.isEmpty())
        qDebug() << "no plugins is loaded!";
    return g_plugins;
}

QObject *webkitpluginfactory::create(const QString &mimeType, const QUrl &url, const QStringList &argumentNames,
                                     const QStringList &argumentValues) const
{
    for (int i = 0; i < m_interfaces.size(); ++i) {
        for (const Plugin &plugin : m_pluginLists.at(i)) {
            for (const MimeType &type : plugin.mimeTypes) {
                if (type.name == mimeType)
                    return m_interfaces.at(i)->create(mimeType, url, argumentNames, argumentValues);
            }
        }
    }
    return nullptr;
}
