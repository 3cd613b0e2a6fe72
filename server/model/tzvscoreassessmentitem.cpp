#include "tzvscoreassessmentitem.h"

tzvscoreAssessmentItem::tzvscoreAssessmentItem(QObject *parent)
    : tzvmodelparent(parent)
{
}
