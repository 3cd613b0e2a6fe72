#include "zvrulevalueconvert.h"

#include "tasses.h"
#include "tzvrudruleitem.h"

void zvInstallRuleValueConvert()
{
    tzvRUDRuleItem::setValueConvert([](const QDomNode &node) {
        Tasses scratch; // one conversion; freed on this thread
        return scratch.pseudoevaluationConvert(node);
    });
}
