#include "tsoftversion.h"

#include <QDomDocument>
#include <QTextCodec>

TSoftversion::TSoftversion(QObject *parent)
    : QObject(parent)
{
}

TSoftversion::~TSoftversion()
{
    qDeleteAll(softlist);
}

void TSoftversion::loadxmltolist(QString xml)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        auto *entry = new TSoftversion;
        entry->appid = e.attribute(QStringLiteral("appid")).toInt();
        entry->name = e.attribute(QStringLiteral("name"));
        entry->windowclass = e.attribute(QStringLiteral("windowclass"));
        entry->comstr = e.attribute(QStringLiteral("comstr"));
        entry->regcommand = e.attribute(QStringLiteral("regcommand"));
        entry->modulename = e.attribute(QStringLiteral("modulename"));
        entry->wintitle = e.attribute(QStringLiteral("wintitle"));
        entry->appext = e.attribute(QStringLiteral("appext"));
        entry->softtitle = e.attribute(QStringLiteral("softtitle"));
        entry->description = e.attribute(QStringLiteral("description"));
        if (entry->windowclass.isEmpty()) {
            QTextCodec *gb = QTextCodec::codecForName("GB2312");
            const QByteArray bytes = gb ? gb->fromUnicode(entry->wintitle) : entry->wintitle.toUtf8();
            entry->windowclass = QString::fromLatin1(bytes.toBase64());
        }
        softlist << entry;
    }
}

int TSoftversion::indexofname(QString name)
{
    for (int i = 0; i < softlist.size(); ++i) {
        if (softlist.at(i)->modulename.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TSoftversion::indexofnetworkname(QString text)
{
    for (int i = 0; i < softlist.size(); ++i) {
        if (softlist.at(i)->description.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
