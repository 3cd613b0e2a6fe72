#include "zvproxybackup.h"

#include "tzvmodelparent.h"
#include "zvcommon.h"
#include "zvjournalgate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace ZvProxyBackup {

QStringList run(QString &stamp)
{
    const QString proxy = appdir + QStringLiteral("proxy.db");
    const QString temp = appdir + QStringLiteral("tempproxy.db");
    const QString backup = appdir + QStringLiteral("backproxy.db");
    // Commits land in the write-ahead log until it is folded into the file.
    const QString changed = qMax(QFileInfo(proxy).lastModified(), QFileInfo(proxy + QStringLiteral("-wal")).lastModified())
                                .toString(QStringLiteral("yyyyMMddHHmmss"));
    if (changed == stamp && QFile::exists(backup))
        return {};
    if (!ZvCommon::DeleteFileIfExists(temp))
        return {QStringLiteral("删除proxy.db临时文件失败")};
    // Read as one committed state, so the copy is never torn by a write.
    QByteArray bytes;
    if (!ZvJournalGate::readDatabase(proxy, &bytes) || !ZvCommon::WriteStrFromFile(temp, bytes))
        return {QStringLiteral("拷贝proxy.db到临时文件失败")};
    tzvmodelparent reader(nullptr);
    reader.databasename = QStringLiteral("tempproxy.db");
    bool counted = false;
    const int rows = reader.Getobjliststr(QStringLiteral("select count(1) from Examination_Student"), 1).toInt(&counted);
    if (!counted)
        return {QStringLiteral("较验备份数据库proxy.db出错")};
    if (rows <= 0)
        return {};
    if (!ZvCommon::DeleteFileIfExists(backup))
        return {QStringLiteral("删除proxy.db临时文件失败")};
    if (!QFile::rename(temp, backup))
        return {QStringLiteral("重命名文件失败")};
    stamp = changed;
    return {};
}

} // namespace ZvProxyBackup
