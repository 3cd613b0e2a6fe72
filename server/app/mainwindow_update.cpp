// MainWindow::checkfilezipdata: one run of the client update package
// (ZvUpdatePackage) with a component made for the run. GUI thread.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "zvclassids.h"
#include "zvcommon.h"
#include "zvcomobject.h"
#include "zvcrashguard.h"
#include "zvupdatepackage.h"

void MainWindow::checkfilezipdata()
{
    zvGuardedVoid("MainWindow", "checkfilezipdata", [&] {
        auto *component = new ZvAxObject(ZvCommon::CreateComObjectFromDll(
            appdir + QStringLiteral("Projectzvass.dll"), QString::fromLatin1(ZvClassIds::Projectzvass)));
        const bool done =
            ZvUpdatePackage::run(appdir, component, [this](const QString &line) { ui->textEdit->append(line); });
        if (!done)
            errmsg = QStringLiteral("压缩文件出错");
        component->deleteLater();
    });
}
