#include "thistoryurl.h"

#include "zvcrashguard.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTextStream>

namespace {
const char TimeFormat[] = "yyyy-MM-dd hh:mm:ss ddd";
}

Thistoryurl::Thistoryurl(QObject *parent)
    : QObject(parent)
{
}

Thistoryurl::~Thistoryurl()
{
    qDeleteAll(entries);
}

QString Thistoryurl::historyPath()
{
    return QDir::currentPath() + "/config/histroy.xml";
}

void Thistoryurl::addurltolist(QString address, QString title)
{
    zvGuardedVoid("Thistoryurl", "addurltolist", [&] {
        for (const Thistoryurl *entry : entries) {
            if (entry->url.contains(address))
                return;
        }
        auto *entry = new Thistoryurl;
        entry->url = address;
        entry->name = title;
        entry->weight = 1;
        entry->lasttime = QDateTime::currentDateTime();
        entries << entry;
    });
}

void Thistoryurl::savelisttoxml()
{
    zvGuardedVoid("Thistoryurl", "savelisttoxml", [&] {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("data"));
        doc.appendChild(root);
        for (const Thistoryurl *entry : entries) {
            QDomElement item = doc.createElement(QStringLiteral("data1"));
            item.setAttribute(QStringLiteral("url"), entry->url);
            item.setAttribute(QStringLiteral("name"), entry->name);
            item.setAttribute(QStringLiteral("weight"), entry->weight);
            item.setAttribute(QStringLiteral("lasttime"), entry->lasttime.toString(QLatin1String(TimeFormat)));
            root.appendChild(item);
        }
        QFile file(historyPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        doc.save(stream, 4);
    });
}

void Thistoryurl::importxmltolist()
{
    zvGuardedVoid("Thistoryurl", "importxmltolist", [&] {
        QFile file(historyPath());
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return;
        QDomDocument doc;
        doc.setContent(file.readAll());
        for (QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
            const QDomElement item = node.toElement();
            auto *entry = new Thistoryurl;
            entry->url = item.attribute(QStringLiteral("url"));
            entry->name = item.attribute(QStringLiteral("name"));
            entry->weight = item.attribute(QStringLiteral("weight")).toInt();
            entry->lasttime =
                QDateTime::fromString(item.attribute(QStringLiteral("lasttime")), QLatin1String(TimeFormat));
            entries << entry;
        }
    });
}
