#include "mainzipwindow.h"

#include "zipdownthread.h"
#include "zvclassids.h"
#include "zvcomobject.h"
#include "zvcommon.h"
#include "zvprocess.h"

#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCodec>
#include <QTimer>
#include <QVBoxLayout>

std::function<void(QWidget *, const QString &, const QString &)> MainZipWindow::messagebox =
    [](QWidget *parent, const QString &title, const QString &text) { QMessageBox::information(parent, title, text); };

// On this system several program folders (installations, test runs) share a
// machine: only the programs running from the tool's own folder are ended.
std::function<void(const QString &)> MainZipWindow::endprogram = [](const QString &name) {
    ZvProcess::killByNameIn(name, appdir);
};

MainZipWindow::MainZipWindow(QWidget *parent)
    : QMainWindow(parent)
{
    buildform();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    setWindowIcon(QIcon(appdir + "logo.ico"));
    setWindowTitle(QString::fromUtf8("考试代理升级程序"));
    pushButton_2->hide();
    pushButton->hide();
    pushButton_Upproxy->hide();
    pushButton_Upproxy->setEnabled(false);
    QMetaObject::connectSlotsByName(this);
}

MainZipWindow::~MainZipWindow()
{
    leave();
    if (downobj) {
        downobj->cancledown();
        downobj->wait();
        downobj->deleteLater();
    }
    if (watchtimer)
        watchtimer->deleteLater();
    delete pressobj;
}

void MainZipWindow::buildform()
{
    setObjectName(QStringLiteral("MainZipWindow"));
    resize(669, 201);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *outer = new QVBoxLayout(central);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    groupBox_unzip = new QGroupBox(central);
    groupBox_unzip->setObjectName(QStringLiteral("groupBox_unzip"));
    groupBox_unzip->setMinimumHeight(80);
    auto *inner = new QVBoxLayout(groupBox_unzip);
    inner->setObjectName(QStringLiteral("verticalLayout"));
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    progressBar = new QProgressBar(groupBox_unzip);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setMinimumHeight(30);
    progressBar->setRange(0, 100);
    inner->addWidget(progressBar);
    groupBox = new QGroupBox(groupBox_unzip);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setMinimumHeight(40);
    inner->addWidget(groupBox);
    pushButton_Upproxy = new QPushButton(QString::fromUtf8("手动升级"), groupBox);
    pushButton_Upproxy->setObjectName(QStringLiteral("pushButton_Upproxy"));
    pushButton_Upproxy->setGeometry(270, 10, 81, 23);
    outer->addWidget(groupBox_unzip);

    groupBox_zip = new QGroupBox(central);
    groupBox_zip->setObjectName(QStringLiteral("groupBox_zip"));
    lineEdit = new QLineEdit(groupBox_zip);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setGeometry(30, 12, 531, 31);
    pushButton_4 = new QPushButton(QString::fromUtf8("更新文件"), groupBox_zip);
    pushButton_4->setObjectName(QStringLiteral("pushButton_4"));
    pushButton_4->setGeometry(130, 53, 75, 23);
    pushButton = new QPushButton(QString::fromUtf8("加密数据库"), groupBox_zip);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(240, 52, 75, 23);
    pushButton_2 = new QPushButton(QString::fromUtf8("解密数据库"), groupBox_zip);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(360, 52, 75, 23);
    pushBtn_zip = new QPushButton(QString::fromUtf8("更新"), groupBox_zip);
    pushBtn_zip->setObjectName(QStringLiteral("pushBtn_zip"));
    pushBtn_zip->setGeometry(310, 80, 75, 23);
    pushBtn_zip->setEnabled(false);
    outer->addWidget(groupBox_zip);
    setCentralWidget(central);
}

bool MainZipWindow::loadconverdll()
{
    // The library is laid beside the tool by its program folder (the build
    // copies libVornatik.so there), so there is nothing to write out here;
    // without it every packed text comes back empty and every unpack fails.
    if (!pressobj) {
        const QString path = appdir + "Vornatik.dll";
        pressobj = new ZvAxObject(ZvCommon::CreateComObjectFromDll(path, QString::fromLatin1(ZvClassIds::Vornatik)));
    }
    return true;
}

void MainZipWindow::setmode(const QString &mode)
{
    if (mode == QLatin1String("unzip")) {
        groupBox_zip->hide();
        setFixedHeight(80);
        progressBar->setValue(0);
        refetched = false;
        showNormal();
        on_pushButton_Upproxy_clicked();
    } else {
        groupBox_unzip->hide();
        lineEdit->setText(appdir);
        setFixedHeight(100);
        showNormal();
    }
}

QString MainZipWindow::downloadfile(qint64 offset, const QString &url, const QString &path)
{
    if (!downobj) {
        downobj = new ZvZip::downthread;
        downobj->setnetworkfile(appdir + "network.txt");
        connect(downobj, &ZvZip::downthread::downover, &waitloop, &QEventLoop::quit, Qt::QueuedConnection);
        connect(downobj, &ZvZip::downthread::readdata2, this, &MainZipWindow::readdata2, Qt::QueuedConnection);
        watchtimer = new QTimer;
        connect(watchtimer, &QTimer::timeout, this, &MainZipWindow::dosomething);
    }
    watchtimer->stop();
    downobj->seturl(url, offset);
    lastbytes = offset;
    downbytes = offset;
    const qint64 total = downobj->getfilesize();
    if (total == 0)
        return QString::fromUtf8("网络异常下载文件失败,请重试。");
    watchtimer->start(WatchdogMs);
    downobj->start();
    waitloop.exec();
    downobj->wait();
    watchtimer->stop();
    const qint64 received = downobj->body().size();
    if (received == total)
        QFile::remove(path);
    if (offset + received != total)
        return QString::fromUtf8("网络异常,数据未下载完整,请继续下载。");
    return QStringLiteral("+OK");
}

void MainZipWindow::readdata2(qint64 n)
{
    downbytes += n;
    if (downobj && downobj->totalsize() > 0)
        progressBar->setValue(int(downbytes * 100 / downobj->totalsize()));
}

void MainZipWindow::dosomething()
{
    if (downbytes == lastbytes && downobj)
        downobj->cancledown();
    lastbytes = downbytes;
}

void MainZipWindow::closeEvent(QCloseEvent *event)
{
    leave();
    QMainWindow::closeEvent(event);
}

void MainZipWindow::leave()
{
    if (!serverended)
        return;
    serverended = false;
    restartserver();
}

void MainZipWindow::on_pushButton_clicked()
{
    // Hidden and without work, as the form has it.
}

void MainZipWindow::on_pushButton_2_clicked()
{
    // Hidden and without work, as the form has it.
}
