// MainWindow: the menus the room menu object fills, the desktop report
// writer, the about box, and the developer group's tools (the group is
// hidden in a running server). GUI thread.
#include "mainwindow.h"
#include "tzvcustomservicedialog.h"
#include "ui_mainwindow.h"

#include "tzvaboutdialog.h"
#include "tzvsqlitectrol.h"
#include "tzvsyndata.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvdrives.h"
#include "zvimagerepair.h"
#include "zvproxymenu.h"
#include "zvserverhostwindow.h"
#include "zvsecurity.h"
#include "zvsyncworkers.h"
#include "zvwebview.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QUrl>
#include <QWebView>

namespace {

QAction *appendWithSeparator(QMenu *menu, QAction *action)
{
    menu->addAction(action);
    return menu->addSeparator();
}

// The developer tools that read fixed outside databases of the maker.
QString outsideDatabaseText()
{
    return Zvproxymenu::noprogramtext(QStringLiteral("该工具使用的外部数据库"));
}

} // namespace

QAction *MainWindow::addtoolsaction(QAction *action)
{
    return appendWithSeparator(ui->menu_tools, action);
}

QAction *MainWindow::addhelpaction(QAction *action)
{
    return appendWithSeparator(ui->menu_help, action);
}

QAction *MainWindow::addmakeaction(QAction *action)
{
    return appendWithSeparator(ui->menu_make, action);
}

QAction *MainWindow::adddataaction(QAction *action)
{
    return appendWithSeparator(ui->menu_data, action);
}

void MainWindow::showtext(const QString &text)
{
    msgdialog.showcodemessage(-1, text, false, 0, 0);
}

bool MainWindow::SaveFileandOpen(QString name, QString content)
{
    return zvGuarded("MainWindow", "SaveFileandOpen", false, [&] {
        if (serverhost)
            return serverhost->SaveFileandOpen(name, content);
        return ZvServerHost::instance()->SaveFileandOpen(name, content);
    });
}

void MainWindow::showaboutdialog()
{
    zvGuardedVoid("MainWindow", "showaboutdialog", [&] {
        tzvAboutDialog about(this);
        about.showabout(version);
    });
}

void MainWindow::on_pushButton_2_clicked()
{
    // The maintenance tool: a top-level modal dialog, released after it closes.
    auto *dialog = new TZVCustomServiceDialog;
    dialog->mainwindow = this;
    dialog->initmenu();
    dialog->exec();
    dialog->deleteLater();
}

void MainWindow::on_pushButton_31_clicked()
{
    QString text = ui->textEdit->toPlainText();
    basemodel.Strtobase64(text);
    ui->textEdit->setPlainText(text);
}

void MainWindow::on_pushButton_3_clicked()
{
    const QString text = ZvCommon::Encrydata(ui->textEdit->toPlainText());
    ui->textEdit->clear();
    ui->textEdit->setPlainText(text);
}

void MainWindow::on_pushButton_6_clicked()
{
    const QString text = ZvCommon::Decrydata(ui->textEdit->toPlainText());
    ui->textEdit->clear();
    ui->textEdit->setPlainText(text);
}

void MainWindow::on_pushButton_7_clicked()
{
    const QString path = ui->lineEdit_2->text().replace(QLatin1Char('\\'), QLatin1Char('/'));
    TzvSqlitectrol ctrl;
    ctrl.rekeydatabase(QString(), path);
}

void MainWindow::on_pushButton_8_clicked()
{
    const QString path = ui->lineEdit_2->text().replace(QLatin1Char('\\'), QLatin1Char('/'));
    TzvSqlitectrol ctrl;
    ctrl.changekey(QString(), path);
}

void MainWindow::on_pushButton_10_clicked()
{
    ui->webView->load(QUrl::fromUserInput(ZvDrives::map(QStringLiteral("c:/12.html"))));
}

void MainWindow::on_pushButton_11_clicked()
{
    const QString path = ZvDrives::map(QStringLiteral("E:\\test_html.pdf"));
    if (QFile::exists(path))
        QFile::remove(path);
    QDir().mkpath(QFileInfo(path).path());
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    ui->webView->print(&printer);
    ui->lineEdit_2->setText(QStringLiteral("保存成功"));
}

void MainWindow::on_pushButton_5_clicked()
{
    serverport = 80;
    username = QStringLiteral("649407");
    passwd.clear();
}

void MainWindow::on_pushButton_32_clicked()
{
    showtext(outsideDatabaseText());
}

void MainWindow::on_pushButton_9_clicked()
{
    showtext(outsideDatabaseText());
}

QString MainWindow::imagerepairkind()
{
    return ZvSecurity::setting(QStringLiteral("imagerepair/dbtype"), QStringLiteral("MSSQL"));
}

QString MainWindow::imagerepairconnection()
{
    return ZvSecurity::setting(QStringLiteral("imagerepair/connection"),
                               QStringLiteral("server=192.168.0.100,3312;database=zvexamdb;uid=sa;pwd=mqlevr#7385"));
}

void MainWindow::on_pushButton_13_clicked()
{
    zvGuardedVoid("MainWindow", "on_pushButton_13_clicked", [&] {
        ZvImageRepair::run(imagerepairkind(), imagerepairconnection(),
                           [this](const QString &line) { ui->textEdit->append(line); });
    });
}

void MainWindow::on_pushButton_4_clicked()
{
    // "发送消息": nothing to do.
}

void MainWindow::on_pushButton_14_clicked()
{
    // "查看操作题目分析": nothing to do.
}

void MainWindow::startbasemsg()
{
    if (downmsgthread && downmsgthread->runstate != QLatin1String("START") && !downmsgthread->isRunning())
        downmsgthread->start(QThread::InheritPriority);
}

void MainWindow::ClearedataAction()
{
    if (syndata)
        syndata->cleardatabase();
}

void MainWindow::addthreadsucess()
{
    ++threadsdone;
    qDebug() << "计数器" << threadsdone;
    if (threadsdone == threadstotal) {
        qDebug() << "总数:" << threadsdone;
        emit quitloop();
    }
}

void MainWindow::addstubtnfun()
{
}

bool MainWindow::LoadStyleToMap()
{
    return true;
}

void MainWindow::threadActionFcun()
{
}

void MainWindow::ExportScoreFun()
{
}

void MainWindow::ExportStupasswdFun()
{
}
