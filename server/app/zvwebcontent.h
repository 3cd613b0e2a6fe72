// Loads the server's web content into the page cache: every single-file row
// (ftype '0') of the package database data.db, decoded from Base64, under
// its normalised path; rows naming a program (".exe") are passed over. The
// template server database goes in under "proxybasedb". Runs on the GUI
// thread before the HTTP server starts.
#pragma once

#include <QString>

namespace ZvWebContent {

// Fewer rows than this (also a missing or unreadable package) is a broken install.
constexpr int kMinRows = 10;

// False (cache untouched when the file is missing, emptied otherwise) when
// the package is missing or has fewer than kMinRows file rows.
bool loadPackage(const QString &appDir);

} // namespace ZvWebContent
