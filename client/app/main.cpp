#include "jqentry.h"
#include "zvappclient.h"
#include "zvexamwebpage.h"
#include "zvproxylinkinstall.h"

int main(int argc, char **argv)
{
    zvInstallProxyLink();
    // The exam page, clock and tool bar replace the window's least forms.
    ZvExamWebPage::install();
    // The pages' appclient with the local question bank.
    ZvAppClient::install();
    return zvJqMain(argc, argv);
}
