#include "zvitemsinstall.h"

#include "webpluginfactory.h"
#include "zvexamwebpage.h"
#include "zvlibroomdlg.h"
#include "zvprintexamdialog.h"

void zvInstallItems()
{
    ZvExamWebPage::setPluginFactoryHook([](ZvExamWebPage *page) -> QWebPluginFactory * {
        return new WebPluginFactory(page);
    });
    TZVLibroomdlg::setFactory([](QWidget *parent) -> TZVLibroomdlg * { return new ZvLibroomdlg(parent); });
    TZvprintexamDialog::setFactory([](QWidget *parent) -> TZvprintexamDialog * { return new ZvPrintexamDialog(parent); });
}
