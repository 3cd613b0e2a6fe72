#include "jqentry.h"
#include "zvexamwebpage.h"

int main(int argc, char **argv)
{
    // The exam page, clock and tool bar replace the window's least forms.
    ZvExamWebPage::install();
    return zvJqMain(argc, argv);
}
