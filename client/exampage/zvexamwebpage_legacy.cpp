// The exam page's legacy exam bridge: one "fs" object per page, published
// with the page objects to trusted pages only (publishObjects).
#include "zvexamwebpage.h"

#include "scexam.h"

void ZvExamWebPage::initLegacyBridge()
{
    if (oldExamBridge)
        return;
    oldExamBridge = new scexam(this);
    oldExamBridge->page = this;
}
