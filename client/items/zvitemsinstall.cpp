#include "zvitemsinstall.h"

#include "webpluginfactory.h"
#include "zvexamwebpage.h"
#include "zvlibroomdlg.h"

void zvInstallItems()
{
    ZvExamWebPage::setPluginFactoryHook([](ZvExamWebPage *page) -> QWebPluginFactory * {
        return new WebPluginFactory(page);
    });
    TZVLibroomdlg::setFactory([](QWidget *parent) -> TZVLibroomdlg * { return new ZvLibroomdlg(parent); });
}
