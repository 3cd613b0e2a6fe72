// processdata.ashx?action=GetZvproxyFile: the server package that the
// package tool's update fetches, kept as document/zvproxy/ZVUpproxydata.txt
// in the data folder (mirrors serve the same file under that path).
//   filename=md5                        "+OK" + the file's MD5 (lower-case hex);
//                                        "-ERR" when there is no package
//   filename=<Base64 of "ZVUpproxydata">  the file, with HEAD and ranges
//   other file names                     404
#include "centraldata.h"
#include "centralserver.h"

#include <QCryptographicHash>

namespace {

const char PackagePath[] = "document/zvproxy/ZVUpproxydata.txt";

} // namespace

QString centralMd5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

CentralReply centralPackage(const CentralRequest &request, const CentralData &data)
{
    const QString name = request.value(QStringLiteral("filename"));
    if (name == QLatin1String("md5")) {
        if (data.filePath(QString::fromLatin1(PackagePath)).isEmpty())
            return CentralReply::error(QStringLiteral("no package"));
        const QByteArray bytes = data.fileBytes(QString::fromLatin1(PackagePath));
        return CentralReply::ok(centralMd5(bytes));
    }
    if (name.toLatin1() != QByteArray("ZVUpproxydata").toBase64())
        return CentralReply::withStatus(404, "no such file");
    CentralRequest file = request;
    file.path = QString::fromLatin1(PackagePath);
    return centralDocument(file, data);
}
