// What a program on an X display copied: the CLIPBOARD selection, asked for
// as UTF-8 text the way any X client pastes it.
#pragma once

#include <QString>

namespace ZvXSelection {

// The text the selection's owner gives within msecs; empty when nobody
// holds the selection or nothing came.
QString clipboard(const QString &display, int msecs = 5000);

} // namespace ZvXSelection
