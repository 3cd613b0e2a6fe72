// The wizard's offline data import: a database file of proxy.db's layout,
// checked against the room's school account, replaces proxy.db. GUI thread.
#include "zvproxyflowdialog.h"
#include "ui_zvproxyflowdialog.h"

#include "tzvgeneraldialog.h"
#include "tzvproxybasenetworkinfo.h"
#include "zvroomrebuild.h"
#include "zvsetuphost.h"
#include "zvsqlcipher.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>

void ZvproxyflowDialog::on_LoadFilebtn_clicked()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("打开对话框"), QStringLiteral("./"),
                                                      QStringLiteral("*.db"));
    if (!file.isEmpty())
        ui->lineEdit_File->setText(QDir::toNativeSeparators(file));
}

void ZvproxyflowDialog::on_pushButton_6_clicked()
{
    if (!mainwindow)
        return;
    setcontrolsenabled(curpage, false);
    TZVgeneralDialog message(nullptr);
    auto fail = [&](int code, const QString &arg) {
        isrunning = false;
        message.showcodemessage(code, arg, false, 0, 0);
        setcontrolsenabled(curpage, true);
    };
    const QString file = ui->lineEdit_File->text().trimmed();
    if (!QFileInfo(file).isFile())
        return fail(203, file);
    const QString copy = appfolder() + QStringLiteral("proxytmp.db");
    if (QFileInfo::exists(copy) && !QFile::remove(copy))
        return fail(204, QString());
    // The working copy (and the logs a check may leave beside it) goes at every end.
    const auto dropcopy = qScopeGuard([&copy] { ZvSqlCipher::removeDatabase(copy); });
    if (!QFile::copy(file, copy))
        return fail(204, QString());
    TZVProxyBaseNetWorkInfo *record = mainwindow->settingsrecord();
    QString schoolguid;
    QString refusal;
    const int checked =
        ZvRoomRebuild::checkimport(copy, record->getusername(), record->getpasswd(), &schoolguid, &refusal);
    if (checked != 205 && checked != -1)
        mainwindow->setschoolguid(schoolguid);
    if (checked != 0)
        return fail(checked, refusal);
    // A working copy renamed over proxy.db: a failed copy leaves it whole.
    const QString target = appfolder() + QStringLiteral("proxy.db");
    const QString working = appfolder() + ZvRoomRebuild::workingName();
    QFile::remove(working);
    if (!QFile::copy(copy, working))
        return fail(204, QString());
    runresettime = resettime();
    if (!ZvRoomRebuild::swapin(working, target, kSwapWaitMs, runresettime)) {
        QFile::remove(working);
        return fail(104, QFileInfo(target).absoluteFilePath());
    }
    if (!ZvRoomRebuild::exportimages(target, appfolder() + QStringLiteral("zvproxydata/pic/"), &errmsg))
        return fail(-1, errmsg);
    issuccess = false;
    if (saveclearrecordtime()) {
        loadnewdata();
        issuccess = true;
    }
    isrunning = false;
    emit refview();
    close();
}
