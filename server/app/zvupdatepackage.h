// The client update package: config/files.xml names the files of the
// install tree; each entry that differs from the previous manifest
// (document/jqupdate/version.xml, same position: name, type, version, place)
// is packed by the assessment component into document/jqupdate/<name>.txt
// (4-byte little-endian size, then one zlib stream). A failed mandatory
// entry (update "1") ends the run without a new manifest; a normal end
// writes the file list back as the manifest. GUI thread.
#pragma once

#include <QString>

#include <functional>

class ZvAxObject;

namespace ZvUpdatePackage {

// One run in the program folder appFolder (ending in "/") with the
// component; log gets "开始生成", then "生成成功" or "压缩文件出错". True on a
// normal end.
bool run(const QString &appFolder, ZvAxObject *component, const std::function<void(const QString &)> &log);

// Unpacks one package file's bytes; false when they are not a package.
bool unpack(const QByteArray &package, QByteArray *bytes);

} // namespace ZvUpdatePackage
