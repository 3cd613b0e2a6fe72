#include "tsoftversion.h"

#include "zvcrashguard.h"

#include <QDebug>
#include <QDomElement>
#include <QFile>
#include <QTextCodec>

static void initScoringResources()
{
    Q_INIT_RESOURCE(zvscoring);
}

namespace {

const char kClass[] = "TSoftversion";

// Module names compare without case, and "AAM" stands for "RUD".
QString moduleKey(const QString &name)
{
    QString key = name.toLower();
    if (key.startsWith(QLatin1String("aam")))
        key.replace(0, 3, QStringLiteral("rud"));
    return key;
}

} // namespace

TSoftversion::TSoftversion(QObject *parent)
    : QObject(parent)
{
}

TSoftversion::~TSoftversion()
{
    clearlist();
}

void TSoftversion::clearlist()
{
    qDeleteAll(softlist);
    softlist.clear();
}

QString TSoftversion::builtinxml()
{
    initScoringResources();
    QFile file(QStringLiteral(":/new/prefix1/img/environment.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TSoftversion::loadxmltolist(QString xml)
{
    zvGuardedVoid(kClass, "loadxmltolist", [&] {
        doc.clear();
        if (xml.startsWith(QChar(0xFEFF))) // a byte-order mark read as text
            xml.remove(0, 1);
        doc.setContent(xml);
        clearlist();
        const QDomNodeList nodes = doc.documentElement().childNodes();
        for (int i = 0; i < nodes.count(); ++i) {
            const QDomElement element = nodes.at(i).toElement(); // null for other nodes
            auto *record = new TSoftversion(nullptr);
            record->name = element.attribute(QStringLiteral("name"));
            record->windowclass = element.attribute(QStringLiteral("windowclass"));
            record->comstr = element.attribute(QStringLiteral("comstr"));
            record->regcommand = element.attribute(QStringLiteral("regcommand"));
            record->appid = element.attribute(QStringLiteral("appid")).toInt(nullptr, 10);
            record->modulename = element.attribute(QStringLiteral("modulename"));
            record->wintitle = element.attribute(QStringLiteral("wintitle"));
            record->appext = element.attribute(QStringLiteral("appext"));
            record->softtitle = element.attribute(QStringLiteral("softtitle"));
            record->description = element.attribute(QStringLiteral("description"));
            if (record->windowclass.isEmpty()) {
                // Applications without a class of their own are found by their title.
                QTextCodec *codec = QTextCodec::codecForName("gb2312");
                const QByteArray bytes = codec ? codec->fromUnicode(record->wintitle) : record->wintitle.toUtf8();
                record->windowclass = QString::fromLatin1(bytes.toBase64());
            }
            softlist.append(record);
        }
    });
}

int TSoftversion::indexofname(QString name)
{
    return zvGuarded(kClass, "indexofname", -1, [&] {
        const QString key = moduleKey(name);
        for (int i = 0; i < softlist.size(); ++i) {
            if (moduleKey(softlist.at(i)->modulename) == key)
                return i;
        }
        return -1;
    });
}

int TSoftversion::indexofnetworkname(QString text)
{
    return zvGuarded(kClass, "indexofnetworkname", -1, [&] {
        const QString key = text.toLower();
        for (int i = 0; i < softlist.size(); ++i) {
            if (softlist.at(i)->description.toLower() == key)
                return i;
        }
        return -1;
    });
}

int TSoftversion::indexofappid(int id)
{
    return zvGuarded(kClass, "indexofappid", -1, [&] {
        for (int i = 0; i < softlist.size(); ++i) {
            if (softlist.at(i)->appid == id) {
                qDebug() << softlist.at(i)->name;
                return i;
            }
        }
        return -1;
    });
}
