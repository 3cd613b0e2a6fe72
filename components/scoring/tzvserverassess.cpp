#include "tzvserverassess.h"

#include "zvclassids.h"
#include "zvdirdata.h"
#include "zvruleentry.h"
#include "zvworkfolder.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QRegularExpression>
#include <zvdrives.h>
#include <zvsecurity.h>

#include <algorithm>
#include <cstring>

namespace {

const char *const Ok = "+OK";
const char *const Error = "+ERROR";
const char *const CreateDoc = "createdoc";
const char *const DocFolder = "doc";
using ZvWorkFolder::isPlainName;

// The folder names of a target below the work folder.
bool relativeParts(const QString &target, QStringList *parts)
{
    parts->clear();
    for (const QString &part : target.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        if (!isPlainName(part))
            return false;
        *parts << part;
    }
    return true;
}

QByteArray componentKey()
{
    return ZvSecurity::componentKey().toLatin1();
}

// The file of that name in folder; Windows compared names without case.
QString findFile(const QString &folder, const QString &name)
{
    const QFileInfo exact(folder + QLatin1Char('/') + name);
    if (exact.isFile() && !exact.isSymLink())
        return exact.filePath();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().compare(name, Qt::CaseInsensitive) == 0 && !entry.isSymLink())
            return entry.filePath();
    }
    return QString();
}

} // namespace

void TZVServerAssess::reset()
{
    m_work.clear();
    m_document.clear();
    m_result.clear();
}

QString TZVServerAssess::init(const int &, const QString &, const QString &, const QString &, const QString &,
                              const QString &)
{
    // Documents are read by the application id opendoc names; nothing to start here.
    reset();
    return QLatin1String(Ok);
}

QString TZVServerAssess::getusercode(const QString &code, QString &, QString evaluationId)
{
    reset();
    if (!isPlainName(code) || !isPlainName(evaluationId))
        return QLatin1String(Error);
    m_work = code + QLatin1Char('/') + evaluationId;
    return QLatin1String(Ok);
}

// The canonical path of the work folder or of a folder below it, created when
// asked, one level at a time and never through a link; empty when it is
// missing or would lie outside the work root.
QString TZVServerAssess::workPath(const QString &relative, bool create) const
{
    return ZvWorkFolder::path(m_work, relative, create);
}

QString TZVServerAssess::strtodir(const QString &target, const QString &text)
{
    if (target == QLatin1String(CreateDoc))
        return workPath(QLatin1String(DocFolder), true).isEmpty() ? QLatin1String(Error) : QLatin1String(Ok);
    QStringList parts;
    if (!relativeParts(target, &parts))
        return QLatin1String(Error);
    const QString folder = workPath(parts.join(QLatin1Char('/')), true);
    if (folder.isEmpty())
        return QLatin1String(Error);
    return ZvDirData::unpackFolder(text.toLatin1(), folder) ? QLatin1String(Ok) : QLatin1String(Error);
}

QString TZVServerAssess::opendoc(const QString &name, const int &appid, const int &)
{
    m_document.clear();
    const QString doc = workPath(QLatin1String(DocFolder), false);
    if (doc.isEmpty())
        return QLatin1String(Error);
    for (const QString &entry : name.split(QLatin1Char(','))) {
        const QString trimmed = entry.trimmed();
        const int slash = std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\')));
        const QString file = trimmed.mid(slash + 1);
        if (!isPlainName(file))
            continue;
        const QString path = findFile(doc, file);
        if (!path.isEmpty())
            return m_document.load(appid, path, componentKey()) ? QLatin1String(Ok) : QLatin1String(Error);
    }
    return QLatin1String(Error);
}

QString TZVServerAssess::loadcommitxml(const QString &xml)
{
    m_result.clear();
    QDomDocument rules;
    if (!rules.setContent(xml) || rules.documentElement().isNull())
        return QLatin1String(Error);
    const QDomElement root = rules.documentElement();
    for (QDomElement rule = root.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement()) {
        // Without an open document every value stays empty; a path with
        // several entries is judged on each of them.
        const QString value = m_document.isOpen()
                                  ? ZvRuleEntry::pick(m_document.values(rule.attribute(QStringLiteral("para"))),
                                                      rule.attribute(QStringLiteral("pseudoevaluation")))
                                  : QString();
        rule.setAttribute(QStringLiteral("value"), value);
    }
    m_result = rules.toString(1);
    return QLatin1String(Ok);
}

QString TZVServerAssess::closedoc(const QString &)
{
    m_document.clear();
    return QLatin1String(Ok);
}

QString TZVServerAssess::getcommitxmlvalue()
{
    return m_result;
}

QString TZVServerAssess::freemodel(const QString &)
{
    reset();
    return QLatin1String(Ok);
}

QString TZVServerAssess::freeobj()
{
    reset();
    return QLatin1String(Ok);
}

extern "C" __attribute__((visibility("default"))) QObject *DllGetClassObject(const char *classId)
{
    try {
        if (classId && std::strcmp(classId, ZvClassIds::Projectserverzvass) == 0)
            return new TZVServerAssess;
    } catch (...) {
    }
    return nullptr;
}
