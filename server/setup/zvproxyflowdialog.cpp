#include "zvproxyflowdialog.h"
#include "ui_zvproxyflowdialog.h"

#include "downthread.h"
#include "tzvenvirconfig.h"
#include "tzvproxybasenetworkinfo.h"
#include "tzvsyndata.h"
#include "zvbuttonstyle_p.h"
#include "zvcommon.h"
#include "zvsetuphost.h"
#include "zvwebroom.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QIcon>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTextCodec>
#include <QTimer>
#include <QVBoxLayout>

ZvproxyflowDialog::ZvproxyflowDialog(QWidget *parent)
    : TZVParentDialog(parent)
    , msgdialog(nullptr)
    , ui(new Ui::ZvproxyflowDialog)
{
    ui->setupUi(this);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    setMaximumHeight(200);
    setMaximumWidth(370);
    contentlayout()->addWidget(ui->tigangroup, 0);
    // The pages (360 x 180) are cut at the foot where the title bar takes
    // its rows: the dialog stays within 200 (nothing lies that low).
    ui->tigangroup->setMinimumHeight(0);
    resize(maximumSize());
    setWindowIcon(QIcon(appfolder() + QStringLiteral("logo.ico")));
    setWindowTitle(QStringLiteral("数据同步"));
    settitletext(QStringLiteral("数据同步"));
    showtitlebuttons(false, false, false, true);
    if (auto *close = findChild<QPushButton *>(QStringLiteral("closepushButton")))
        connect(close, &QPushButton::clicked, this, &ZvproxyflowDialog::closewindowfun);
    ui->tigangroup->setStyleSheet(QLatin1String(ZvSetupStyle::kButtons));
    for (QGroupBox *page : {ui->Login_groupBox, ui->Import_groupBox, ui->Syndata_groupBox, ui->groupBox_mainip,
                            ui->module_groupBox})
        page->setGeometry(0, 0, 360, 180);
    downloader = new downthread(nullptr);
    QFile::remove(appfolder() + QStringLiteral("paperdb"));
    QFile::remove(appfolder() + QStringLiteral("stuinfodb"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    for (QGroupBox *page : {ui->Login_groupBox, ui->Import_groupBox, ui->Syndata_groupBox, ui->groupBox_mainip,
                            ui->module_groupBox})
        page->hide();
}

ZvproxyflowDialog::~ZvproxyflowDialog()
{
    if (downloader) {
        if (downloader->isRunning()) {
            downloader->cancledown();
            downloader->wait();
        }
        downloader->deleteLater();
    }
    delete ui;
}

QString ZvproxyflowDialog::appfolder() const
{
    return appdir;
}

void ZvproxyflowDialog::initwindow()
{
    // Nothing to prepare: the form is built by the constructor.
}

void ZvproxyflowDialog::showgroup(QWidget *page)
{
    for (QGroupBox *each : {ui->Login_groupBox, ui->Import_groupBox, ui->Syndata_groupBox, ui->groupBox_mainip,
                            ui->module_groupBox})
        each->hide();
    page->show();
    curpage = qobject_cast<QGroupBox *>(page);
    setcontrolsenabled(page, true);
}

void ZvproxyflowDialog::setcontrolsenabled(QWidget *page, bool enabled)
{
    if (!page)
        return;
    static const QStringList kinds{QStringLiteral("QLabel"), QStringLiteral("QPushButton"),
                                   QStringLiteral("QComboBox"), QStringLiteral("QLineEdit"),
                                   QStringLiteral("QSpinBox")};
    for (QObject *child : page->children()) {
        if (child->isWidgetType() && kinds.contains(QLatin1String(child->metaObject()->className())))
            static_cast<QWidget *>(child)->setEnabled(enabled);
    }
}

int ZvproxyflowDialog::showconfirmpage()
{
    settitletext(QStringLiteral("信息确认"));
    showgroup(ui->Login_groupBox);
    ui->username_lineEdit->setText(username);
    ui->passwd_lineEdit->setText(passwd);
    ui->Url_lineEdit->setText(serverip);
    ui->username_lineEdit->setEnabled(false);
    if (qgetenv("ZV_ROOM_CONFIRM") == "1") {
        QString error;
        if (login)
            login(username, passwd, serverip, &error);
        flowstate = QStringLiteral("loginsuccess");
        return QDialog::Accepted;
    }
    return exec();
}

void ZvproxyflowDialog::showimportpage()
{
    showgroup(ui->Import_groupBox);
    settitletext(QStringLiteral("数据导入"));
}

void ZvproxyflowDialog::showsyncpage()
{
    showgroup(ui->Syndata_groupBox);
    settitletext(QStringLiteral("数据同步"));
    ui->ptn_syndata->setEnabled(true);
    ui->lab_protitle->setText(QString());
    ui->progressBar->setValue(0);
}

void ZvproxyflowDialog::startsync(bool autostart)
{
    isrunning = true;
    issuccess = false;
    TZVProxyBaseNetWorkInfo *record = mainwindow ? mainwindow->settingsrecord() : nullptr;
    const bool online = !record || record->GETdbstate() == 0;
    if (online) {
        setWindowTitle(QStringLiteral("数据同步"));
        showsyncpage();
    } else {
        setWindowTitle(QStringLiteral("数据导入"));
        showimportpage();
    }
    QFile::remove(appfolder() + QStringLiteral("stuinfodb"));
    QFile::remove(appfolder() + QStringLiteral("paperdb"));
    // An offline room waits for its import file.
    if (autostart && online)
        QTimer::singleShot(500, this, &ZvproxyflowDialog::on_ptn_syndata_clicked);
    // From the module page the dialog runs already: its loop serves on.
    if (isVisible())
        return;
    exec();
    // Closed without an ending run (close button, Esc).
    isrunning = false;
}

void ZvproxyflowDialog::closewindowfun()
{
    close();
}

void ZvproxyflowDialog::reject()
{
    if (syncing)
        return;
    TZVParentDialog::reject();
}

QString ZvproxyflowDialog::normaliseaddress(const QString &address)
{
    QString central = address;
    if (!central.contains(QLatin1String("http://")))
        central.prepend(QStringLiteral("http://"));
    if (!central.endsWith(QLatin1Char('/')))
        central += QLatin1Char('/');
    return central;
}

void ZvproxyflowDialog::on_pushButton_2_clicked()
{
    // Locked while the exchange runs in its local event loops.
    setcontrolsenabled(ui->Login_groupBox, false);
    serverip = normaliseaddress(ui->Url_lineEdit->text().trimmed());
    username = ui->username_lineEdit->text().trimmed();
    passwd = ui->passwd_lineEdit->text().trimmed();
    if (username.isEmpty()) {
        msgdialog.showcodemessage(201, QString(), false, 0, 0);
        setcontrolsenabled(curpage, true);
        return;
    }
    if (loginstate == QLatin1String("0")) {
        QString error;
        const int code = login ? login(username, passwd, serverip, &error) : 0;
        if (code == -1) {
            msgdialog.showcodemessage(-1, error, false, 0, 0);
            setcontrolsenabled(curpage, true);
            ui->username_lineEdit->setEnabled(false);
            return;
        }
        if (code != 0) {
            msgdialog.showcodemessage(202, QString(), false, 0, 0);
            setcontrolsenabled(curpage, true);
            return;
        }
        loginstate = QStringLiteral("1");
    }
    flowstate = QStringLiteral("loginsuccess");
    close();
}

void ZvproxyflowDialog::on_pushButton_10_clicked()
{
    TZVgeneralDialog *question = mainwindow ? mainwindow->messagedialog() : &msgdialog;
    question->showcodemessage(222, QString(), true, 0, 0);
    if (question->retstr == QLatin1String("ok")) {
        flowstate = QStringLiteral("config");
        close();
    }
}

void ZvproxyflowDialog::getlocaliplist()
{
    // Every IPv4 entry with a broadcast address: Linux orders an
    // interface's entries otherwise, so no fixed index is the IPv4 one.
    for (const QNetworkInterface &face : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : face.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().toString().isEmpty()
                && !entry.broadcast().toString().isEmpty())
                localiplist << entry.ip().toString();
        }
    }
    if (localiplist.isEmpty())
        loadlocaliplist();
}

QString ZvproxyflowDialog::loadlocaliplist()
{
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            localiplist << address.toString();
    }
    return QString();
}
