// zvjqpayload <client folder> <payload file>: the build's packing of JQ's
// program folder into JQS's jq.payload, with the installer's own packing
// (the developer tool's). The file is replaced only when the pack is whole.
#include "zvdirdata.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: zvjqpayload <client folder> <payload file>\n";
        return 2;
    }
    const QString folder = args.at(1);
    if (!QFileInfo(folder + QStringLiteral("/JQ")).isFile()) {
        err << folder << " holds no JQ\n";
        return 1;
    }
    QByteArray payload;
    if (!ZvDirData::packPayload(folder, &payload)) {
        err << folder << " cannot be packed\n";
        return 1;
    }
    QSaveFile file(args.at(2));
    if (!file.open(QIODevice::WriteOnly) || file.write(payload) != payload.size() || !file.commit()) {
        err << args.at(2) << " cannot be written\n";
        return 1;
    }
    return 0;
}
