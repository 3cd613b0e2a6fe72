#include "jqentry.h"
#include "studentdialog.h"
#include "tprogressview.h"
#include "zvexamwebpage.h"
#include "zvproxylinkinstall.h"

int main(int argc, char **argv)
{
    zvInstallProxyLink();
    // The exam page, clock and tool bar replace the window's least forms.
    ZvExamWebPage::install();
    // The student panel and the progress dialog.
    ZvStudentDialog::install();
    ZvProgressView::install();
    return zvJqMain(argc, argv);
}
