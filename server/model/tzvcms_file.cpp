#include "tzvcms_file.h"

tzvCMS_File::tzvCMS_File(QObject *parent)
    : tzvmodelparent(parent)
{
    tablename = QStringLiteral("CMS_File");
}
