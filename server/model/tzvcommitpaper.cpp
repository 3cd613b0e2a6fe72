#include "tzvcommitpaper.h"

TZVCommitpaper::TZVCommitpaper(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("Zizezizidi_AssessmentItem");
}
