#include "tform1.h"

#include "jqsinstall.h"
#include "uzvcommon.h"
#include "zvdirdata.h"
#include "zvdrives.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {

const char Caption[] = "温馨提示";

QString tr8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

std::function<void(QWidget *, const QString &, const QString &)> TForm1::messagebox =
    [](QWidget *parent, const QString &caption, const QString &text) { QMessageBox::information(parent, caption, text); };

std::function<bool(QWidget *, const QString &, const QString &)> TForm1::question =
    [](QWidget *parent, const QString &caption, const QString &text) {
        return QMessageBox::question(parent, caption, text) == QMessageBox::Yes;
    };

std::function<void(const QString &)> TForm1::endprogram = [](const QString &name) {
    UZvCommon::KillProcessByName(name);
};

static void initResources()
{
    // The resources of a static library are registered by hand.
    Q_INIT_RESOURCE(jqs);
}

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    initResources();
    buildform();
    builddevtools();
    Label1->clear();
    UZvCommon::EnableDebugPrivilege();
    FVersion = JqsInstall::version();
    FSlide = 2;
    ReadOldInstall();
    if (JqsInstall::isNewerInstalled(FOldVersion)) {
        // A newer client stays unless the user wants this one over it.
        const QString text = tr8("亲爱的用户你好,你的JQ安装文件不是最新版本,请访问")
                             + QStringLiteral("http://www.zvexam.cn/JQ") + tr8(" 进行下载")
                             + tr8("\n已安装的版本为") + FOldVersion + tr8(",是否仍要安装") + FVersion + tr8("?");
        if (!question(this, tr8(Caption), text))
            m_quitting = true;
    }
}

TForm1::~TForm1()
{
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void TForm1::buildform()
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    setWindowTitle(tr8("诺维JQ"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 492, 369);
    Image1 = new QLabel(Panel1);
    Image1->setGeometry(0, 0, 492, 369);
    Image1->setPixmap(QPixmap(QStringLiteral(":/txtfile/background")));
    Image2 = new QPushButton(QStringLiteral("_"), Panel1);
    Image2->setGeometry(425, 16, 20, 22);
    Image2->setFlat(true);
    connect(Image2, &QPushButton::clicked, this, &QWidget::showMinimized);
    Image4 = new QPushButton(QStringLiteral("×"), Panel1);
    Image4->setGeometry(452, 16, 21, 23);
    Image4->setFlat(true);
    connect(Image4, &QPushButton::clicked, this, [this] { finish(false); });
    Label2 = new QLabel(tr8("安装路径"), Panel1);
    Label2->move(56, 170);
    Edit1 = new QLineEdit(QStringLiteral("c:\\jq"), Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(58, 190, 311, 28);
    cxButton2 = new QPushButton(tr8("浏  览"), Panel1);
    cxButton2->setGeometry(379, 187, 94, 29);
    Label1 = new QLabel(Panel1);
    Label1->setGeometry(61, 219, 348, 15);
    Label1->setStyleSheet(QStringLiteral("color: red"));
    cxprotocol = new QCheckBox(Panel1);
    cxprotocol->move(59, 236);
    cxprotocol->setChecked(true);
    Label3 = new QLabel(tr8("我已阅读并同意《JQ使用协议》"), Panel1);
    Label3->move(80, 238);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->installEventFilter(this);
    Image1->installEventFilter(this);
    cxstart = new QCheckBox(Panel1);
    cxstart->move(61, 267);
    cxstart->setChecked(true);
    Label4 = new QLabel(tr8("安装后立即启动"), Panel1);
    Label4->move(87, 269);
    cxButton1 = new QPushButton(tr8("立即安装"), Panel1);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setGeometry(166, 296, 139, 41);
    cxButton1->installEventFilter(this);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(1, 1, 449, 281);
    Image3 = new QLabel(Panel2);
    Image3->setGeometry(0, 0, 449, 248);
    Image3->setPixmap(QPixmap(QStringLiteral(":/txtfile/IMG01")));
    Image3->installEventFilter(this);
    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setGeometry(0, 248, 449, 33);
    ProgressBar1->setValue(50);
    Panel2->hide();
    Timer1 = new QTimer(this);
    Timer1->setInterval(800);

    setFixedSize(492, 364);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(Edit1, &QLineEdit::textEdited, this, &TForm1::Edit1Change);
    connect(cxButton1, &QPushButton::clicked, this, &TForm1::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, &TForm1::cxButton2Click);
    connect(cxprotocol, &QCheckBox::toggled, cxButton1, &QPushButton::setEnabled);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease)
        Label3Click();
    if (watched == cxButton1 && event->type() == QEvent::Enter)
        cxButton1->setStyleSheet(QStringLiteral("color: blue"));
    // The window has no frame: the top of the background and the slides move it.
    if ((watched == Image1 || watched == Image3) && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        FDragArmed = press->button() == Qt::LeftButton && (watched == Image3 || press->pos().y() < 60);
    }
    if ((watched == Image1 || watched == Image3) && event->type() == QEvent::MouseMove) {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (FDragArmed && (move->buttons() & Qt::LeftButton) && windowHandle()) {
            FDragArmed = false;
            windowHandle()->startSystemMove();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ReadOldInstall()
{
    const JqsInstall::Recorded recorded = JqsInstall::readInstallInfo();
    FOldVersion = recorded.version;
    FOldPath = recorded.path;
    if (FOldPath.isEmpty())
        return;
    Edit1->setText(FOldPath);
    Edit1Change();
    if (Label1->text().isEmpty())
        return;
    // The recorded folder is no longer usable: the first drive with room.
    const QStringList drives = QDir(ZvDrives::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &drive : drives) {
        if (drive.size() != 1)
            continue;
        if (JqsInstall::freeMb(ZvDrives::root() + QLatin1Char('/') + drive) > JqsInstall::MinFreeMb) {
            Edit1->setText(drive + QStringLiteral(":\\jq\\"));
            Edit1Change();
            break;
        }
    }
}

void TForm1::Edit1Change()
{
    cxButton1->setEnabled(false);
    const QString message = JqsInstall::validateTarget(Edit1->text());
    Label1->setText(message);
    cxButton1->setEnabled(message.isEmpty());
}

void TForm1::cxButton2Click()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr8("请选择安装路径"), QString());
    if (folder.isEmpty())
        return;
    Edit1->setText(folder);
    Edit1Change();
}

void TForm1::Label3Click()
{
    QFile agreement(QStringLiteral(":/txtfile/XIEYI"));
    if (!agreement.open(QIODevice::ReadOnly))
        return;
    const QString path = ZvDrives::map(tr8("c:\\JQ使用协议.txt"));
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    out.write(agreement.readAll());
    out.close();
    UZvCommon::RunAndWait(QStringLiteral("xdg-open"), {path}, true);
}

void TForm1::cxButton1Click()
{
    // The folder is checked before any client is ended or any file removed.
    const QString path = Edit1->text().trimmed();
    const QString message = JqsInstall::validateTarget(path);
    if (!message.isEmpty()) {
        Label1->setText(message);
        messagebox(this, tr8(Caption), tr8("请选择正确的安装路径"));
        return;
    }
    FInstallDir = JqsInstall::installDir(path);
    const QString parent = QFileInfo(FInstallDir).path();
    if (FInstallDir.isEmpty() || !QDir().mkpath(parent)) {
        messagebox(this, tr8(Caption), tr8("请选择正确的安装路径"));
        return;
    }
    // The payload is unpacked beside the target: the moves stay on one file system.
    m_stage.reset(new QTemporaryDir(parent + QStringLiteral("/.zvbrower-new-XXXXXX")));
    const QString staged = m_stage->path() + QStringLiteral("/client");
    if (!m_stage->isValid() || !QDir().mkpath(staged)) {
        m_stage.reset();
        messagebox(this, tr8(Caption), tr8("所选目录没有写入权限,请更换目录"));
        return;
    }
    SaveSlides();
    Panel1->hide();
    Panel2->move(1, 1);
    Panel2->show();
    setWindowTitle(tr8("正在安装中请稍后......"));
    setFixedSize(Panel2->size());

    const QString payloadFile = JqsInstall::payloadPath();
    Timer1->start();
    m_worker = QThread::create([this, staged, payloadFile] {
        QFile file(payloadFile);
        QByteArray payload;
        if (file.open(QIODevice::ReadOnly))
            payload = file.readAll();
        // The records go through a temporary file, not memory.
        if (payload.isEmpty() || !ZvDirData::unpackPayload(payload, staged)) {
            QMetaObject::invokeMethod(this, [this] { installFailed(tr8("安装文件已损坏,请重新下载安装程序")); },
                                      Qt::QueuedConnection);
            return;
        }
        JqsInstall::markPrograms(staged);
        QMetaObject::invokeMethod(this, [this] { installed(); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

void TForm1::SaveSlides()
{
    for (const char *slide : {"IMG01", "IMG02", "IMG03"}) {
        QFile resource(QStringLiteral(":/txtfile/") + QLatin1String(slide));
        QFile out(slidePath(QLatin1String(slide)));
        if (resource.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(resource.readAll());
    }
}

QString TForm1::slidePath(const QString &name) const
{
    // In the staged client until it is moved in.
    const QString folder = m_stage ? m_stage->path() + QStringLiteral("/client") : FInstallDir;
    return folder + QLatin1Char('/') + name + QStringLiteral(".jpg");
}

void TForm1::installed()
{
    // The whole payload is unpacked: only now is the running client ended and replaced.
    for (const char *program : {"jq.exe", "zvie.exe", "zverr.exe"})
        endprogram(QString::fromLatin1(program));
    // The old list is read before the new client's files.xml can replace it.
    const QStringList listed =
        FOldPath.isEmpty() ? QStringList() : JqsInstall::oldInstallFiles(JqsInstall::installDir(FOldPath));
    QStringList placed;
    QString failed;
    if (!JqsInstall::replaceFiles(m_stage->path() + QStringLiteral("/client"), FInstallDir,
                                  m_stage->path() + QStringLiteral("/old"), &placed, &failed)) {
        qWarning("JQS: %s cannot be replaced", qPrintable(failed));
        installFailed(tr8("安装目录有文件被占用请清空安装目录后重试"));
        return;
    }
    m_stage.reset();
    JqsInstall::removeFiles(listed, placed);
    ProgressBar1->setValue(100);
    UZvCommon::EnableDebugPrivilege();
    if (!JqsInstall::createShortcut(FInstallDir))
        qWarning("JQS: the desktop entry %s cannot be written", qPrintable(JqsInstall::desktopFile()));
    setWindowTitle(tr8("安装完成"));
}

void TForm1::installFailed(const QString &text)
{
    Timer1->stop();
    m_stage.reset();
    messagebox(this, tr8(Caption), text);
    finish(false);
}

void TForm1::ClearNewCache()
{
    UZvCommon::DeleteDirTree(FInstallDir + QStringLiteral("/cache/"));
}

void TForm1::Timer1Timer()
{
    if (windowTitle() == tr8("安装完成")) {
        Timer1->stop();
        UZvCommon::EnableDebugPrivilege();
        if (!FOldPath.isEmpty() && QFileInfo(JqsInstall::installDir(FOldPath) + QStringLiteral("/cache")).isDir())
            ClearNewCache();
        JqsInstall::writeInstallInfo(FVersion, JqsInstall::recordedPath(Edit1->text()));
        if (cxstart->isChecked()) {
            hide();
            UZvCommon::RunAndWait(FInstallDir + QStringLiteral("/JQ"), QStringList(), true);
        }
        finish(true);
        return;
    }
    if (ProgressBar1->value() < 90)
        ProgressBar1->setValue(ProgressBar1->value() + 15);
    const QString slide = slidePath(QStringLiteral("IMG0%1").arg(FSlide));
    if (QFileInfo::exists(slide))
        Image3->setPixmap(QPixmap(slide));
    FSlide = FSlide == 3 ? 1 : FSlide + 1;
}

void TForm1::finish(bool installedNow)
{
    emit done(installedNow);
}
