#include "zvupdatepackage.h"

#include "zvcommon.h"
#include "zvcomobject.h"

#include <QDomDocument>
#include <QFile>
#include <QTextStream>

namespace {

struct Entry
{
    QString name, type, version, place, update;
};

Entry entryOf(const QDomNode &node)
{
    const QDomElement e = node.toElement();
    return {e.attribute(QStringLiteral("name")), e.attribute(QStringLiteral("type")),
            e.attribute(QStringLiteral("version")), e.attribute(QStringLiteral("place")),
            e.attribute(QStringLiteral("update"))};
}

QDomDocument parsed(const QString &path)
{
    QString text;
    QDomDocument doc;
    if (ZvCommon::getStrFromFile(path, text))
        doc.setContent(text);
    return doc;
}

// A 4 GB bound by the format; unpacking stops at this size.
const quint32 kMaxUnpacked = 512u << 20;

} // namespace

bool ZvUpdatePackage::run(const QString &app, ZvAxObject *component, const std::function<void(const QString &)> &log)
{
    log(QStringLiteral("开始生成"));
    const QDomDocument previous = parsed(app + QStringLiteral("document/jqupdate/version.xml"));
    const QDomNodeList old = previous.documentElement().childNodes();
    const int oldCount = previous.documentElement().isNull() ? 0 : old.count();
    const QDomDocument list = parsed(app + QStringLiteral("config/files.xml"));
    const QDomNodeList entries = list.documentElement().childNodes();
    const int count = list.documentElement().isNull() ? 0 : entries.count();

    for (int i = 0; i < count; ++i) {
        const Entry e = entryOf(entries.at(i));
        QString source = app + e.place + e.name + e.type;
        source.replace(QStringLiteral("//"), QStringLiteral("/"));
        source.replace(QLatin1Char('/'), QLatin1Char('\\'));
        QString package = app + QStringLiteral("document/jqupdate/") + e.name + QStringLiteral(".txt");
        package.replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (i < oldCount) {
            const Entry before = entryOf(old.at(i));
            if (before.name == e.name && before.type == e.type && before.version == e.version
                && before.place == e.place)
                continue;
        }
        if (e.name == QLatin1String("imgdata")) {
            source = QString(app + e.name + e.type).replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QString images = QString(app + QStringLiteral("img/")).replace(QLatin1Char('/'), QLatin1Char('\\'));
            const QString text = component->dynamicCall("ldirtostr(const QString&)", {images}).toString();
            ZvCommon::WriteStrFromFile(source, text.toUtf8());
        }
        const QString result =
            component->dynamicCall("CompressionStream(const QString&,const QString&)", {source, package}).toString();
        if (result == QLatin1String("ERR") && e.update == QLatin1String("1")) {
            log(QStringLiteral("压缩文件出错"));
            return false;
        }
    }
    QFile manifest(app + QStringLiteral("document/jqupdate/version.xml"));
    if (manifest.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream out(&manifest);
        out.setCodec("UTF-8");
        list.save(out, 4);
    }
    log(QStringLiteral("生成成功"));
    return true;
}

bool ZvUpdatePackage::unpack(const QByteArray &package, QByteArray *bytes)
{
    if (package.size() < 4)
        return false;
    quint32 size = 0;
    for (int i = 3; i >= 0; --i)
        size = (size << 8) | uchar(package.at(i));
    if (size > kMaxUnpacked)
        return false;
    QByteArray withHeader;
    withHeader.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    withHeader.append(package.mid(4));
    *bytes = qUncompress(withHeader);
    return quint32(bytes->size()) == size;
}
