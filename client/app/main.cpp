#include "jqentry.h"
#include "studentdialog.h"
#include "tprogressview.h"
#include "tzvassessmentitem.h"
#include "zvappclient.h"
#include "zvapppagesdialog.h"
#include "zvexamwebpage.h"
#include "zvitemsinstall.h"
#include "zvoperationsinstall.h"
#include "zvproxylinkinstall.h"
#include "zvteacherdialog.h"
#include "zvtoolactions.h"

int main(int argc, char **argv)
{
    zvInstallProxyLink();
    // The exam page, clock and tool bar replace the window's least forms.
    ZvExamWebPage::install();
    // The operation-question worker replaces the pages' least worker.
    zvInstallOperations();
    // The pages' appclient with the local question bank.
    ZvAppClient::install();
    // The application pages and the tool menu's entries of the question bank.
    ZvAppPagesDialog::install();
    ZvToolAction::install();
    // The student panel and the progress dialog.
    ZvStudentDialog::install();
    ZvProgressView::install();
    // The Flash hosts of the pages and the lab window.
    zvInstallItems();
    // The teacher dialog of the authoring pages.
    ZvTeacherDialog::install();
    // The question export of the authoring pages.
    TzvAssessmentItem::install();
    return zvJqMain(argc, argv);
}
