#include "jqentry.h"
#include "zvexamwebpage.h"
#include "zvproxylinkinstall.h"

int main(int argc, char **argv)
{
    zvInstallProxyLink();
    // The exam page, clock and tool bar replace the window's least forms.
    ZvExamWebPage::install();
    return zvJqMain(argc, argv);
}
