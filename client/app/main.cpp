#include "jqentry.h"
#include "zvexamwebpage.h"
#include "zvoperationsinstall.h"
#include "zvproxylinkinstall.h"

int main(int argc, char **argv)
{
    zvInstallProxyLink();
    // The exam page, clock and tool bar replace the window's least forms.
    ZvExamWebPage::install();
    // The operation-question worker replaces the pages' least worker.
    zvInstallOperations();
    return zvJqMain(argc, argv);
}
