#include "mainwindow.h"

#include "mysyntaxhighlighter.h"

#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLCDNumber>
#include <QSaveFile>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <zvcrashguard.h>
#include <zvdrives.h>
#include <zvlibrary.h>
#include <zvsecurity.h>
#include <zvtick.h>

namespace {

const char *const AnswerFile = "x:/doc/answer.da";
const char *const ResetTime = "10:00";
const char *const TimeOver = "00:00";
const int LastMinute = 10;

using CryptFunc = int (*)(const char *key, const char *input, char **out);
using ReleaseFunc = void (*)(int handle);

QString libraryPath()
{
    return ZvSecurity::programDir() + QStringLiteral("/encrypt.dll");
}

// Runs one export of the encryption library; empty when it is missing or fails.
QByteArray callLibrary(const char *exportName, const QByteArray &input)
{
    const auto crypt = reinterpret_cast<CryptFunc>(ZvLibrary::resolve(libraryPath(), exportName));
    if (!crypt)
        return QByteArray();
    const auto release = reinterpret_cast<ReleaseFunc>(ZvLibrary::resolve(libraryPath(), "release"));
    const QByteArray key = ZvSecurity::componentKey().toLatin1();
    char *out = nullptr;
    const int handle = crypt(key.constData(), input.constData(), &out);
    if (handle <= 0 || !out)
        return QByteArray();
    const QByteArray result(out);
    if (release)
        release(handle);
    return result;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QRect &geometry, const char *text)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setText(QString::fromUtf8(text));
    return label;
}

} // namespace

class Ui_MainWindow
{
public:
    QGroupBox *groupBox = nullptr;
    QLCDNumber *lcdNumber = nullptr;
    QLabel *textcount = nullptr;
    QLabel *textcomplete = nullptr;
    QLabel *right_count = nullptr;
    QTextEdit *readtext = nullptr;
    QTextEdit *writetext = nullptr;

    void setupUi(QMainWindow *window)
    {
        window->setObjectName(QStringLiteral("MainWindow"));
        window->resize(446, 424);
        window->setMaximumSize(447, 424);
        window->setStyleSheet(QString());
        auto *centralWidget = new QWidget(window);
        centralWidget->setObjectName(QStringLiteral("centralWidget"));
        auto *verticalLayout = new QVBoxLayout(centralWidget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        groupBox = new QGroupBox(centralWidget);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        groupBox->setMinimumHeight(35);
        makeLabel(groupBox, "label", QRect(0, 10, 51, 20), "已用时间：");
        lcdNumber = new QLCDNumber(groupBox);
        lcdNumber->setObjectName(QStringLiteral("lcdNumber"));
        lcdNumber->setGeometry(60, 10, 64, 23);
        makeLabel(groupBox, "label_2", QRect(140, 10, 51, 20), "总字数：");
        textcount = makeLabel(groupBox, "textcount", QRect(190, 10, 31, 20), "0");
        makeLabel(groupBox, "label_3", QRect(230, 10, 51, 20), "完成字数：");
        textcomplete = makeLabel(groupBox, "textcomplete", QRect(290, 10, 31, 20), "0");
        makeLabel(groupBox, "label_4", QRect(320, 10, 51, 20), "正确率：");
        right_count = makeLabel(groupBox, "right_count", QRect(370, 10, 41, 20), "0");
        makeLabel(groupBox, "label_6", QRect(410, 10, 21, 20), "%");
        verticalLayout->addWidget(groupBox);

        readtext = new QTextEdit(centralWidget);
        readtext->setObjectName(QStringLiteral("readtext"));
        readtext->setStyleSheet(QString());
        verticalLayout->addWidget(readtext);
        writetext = new QTextEdit(centralWidget);
        writetext->setObjectName(QStringLiteral("writetext"));
        writetext->setStyleSheet(QString());
        verticalLayout->addWidget(writetext);
        window->setCentralWidget(centralWidget);

        auto *statusBar = new QStatusBar(window);
        statusBar->setObjectName(QStringLiteral("statusBar"));
        window->setStatusBar(statusBar);
        QMetaObject::connectSlotsByName(window);
    }
};

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    typetimer = new QTimer(this);
    typetimer->setTimerType(Qt::PreciseTimer);
    texttimer = new QTimer(this);
    connect(typetimer, &QTimer::timeout, this, &MainWindow::typetimerUpDate);
    connect(texttimer, &QTimer::timeout, this, &MainWindow::TextCountUpDate);

    ui->lcdNumber->setSegmentStyle(QLCDNumber::Flat);
    setWindowIcon(QIcon(ZvSecurity::programDir() + QStringLiteral("/logo.ico")));

    highlighter = new MySyntaxHighlighter(ui->readtext->document());
    ui->writetext->setContextMenuPolicy(Qt::NoContextMenu);
    ui->readtext->setContextMenuPolicy(Qt::NoContextMenu);
    ui->writetext->setLineWrapMode(QTextEdit::FixedColumnWidth);
    ui->writetext->setLineWrapColumnOrWidth(68);

    connect(this, &MainWindow::sendwritetext, highlighter, &MySyntaxHighlighter::SetPattern);
    connect(highlighter, &MySyntaxHighlighter::rightcount, this, &MainWindow::RightCountUpData);
}

MainWindow::~MainWindow()
{
    SaveFile();
    delete ui;
}

void MainWindow::setResetRun(bool reset)
{
    resetrun = reset;
}

void MainWindow::LoadFile()
{
    zvGuardedVoid("MainWindow", "LoadFile", [&] {
        totalcount = 0;
        QFile file(ZvDrives::map(QLatin1String(AnswerFile)));
        if (!file.exists()) {
            loadstate = LoadState::NoFile;
            return;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            loadstate = LoadState::Unreadable;
            return;
        }
        QByteArray bytes = file.readAll();
        file.close();
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        const QString xml = decryptdata(QString::fromUtf8(bytes));
        // An exercise that cannot be read is shown empty but never overwritten.
        loadstate = !xml.isEmpty() && answerdoc.setContent(xml) ? LoadState::Loaded : LoadState::Unreadable;

        const QDomNodeList children = answerdoc.documentElement().childNodes();
        const QString model = children.at(0).toElement().text();
        ui->readtext->setPlainText(model);
        totalcount = model.size();
        ui->textcount->setText(QString::number(totalcount));
        if (resetrun)
            return;

        ui->writetext->setPlainText(children.at(1).toElement().text());
        remaintext = children.at(2).toElement().text();
        // The accuracy is read from the fourth child, where SaveFile writes it.
        accuracy = children.at(3).toElement().text().toDouble();
        ui->readtext->setReadOnly(true);
        ui->readtext->installEventFilter(this);
        ui->writetext->installEventFilter(this);
        remaintime = QTime::fromString(remaintext, QStringLiteral("mm:ss"));
        lasttick = ZvTick::count();
        typetimer->start(1000);
        texttimer->start(1000);
    });
}

void MainWindow::typetimerUpDate()
{
    zvGuardedVoid("MainWindow", "typetimerUpDate", [&] {
        if (remaintext.contains(QLatin1String(TimeOver))) {
            remaintext = QLatin1String(TimeOver);
            typetimer->stop();
            ui->writetext->setReadOnly(true);
            return;
        }
        const quint32 now = ZvTick::count();
        const int elapsed = int(now - lasttick); // 32-bit ticks: the difference survives a wrap
        lasttick = now;
        const QTime from = remaintime.isValid() ? remaintime : QTime(0, 0, 0);
        remaintime = from.addMSecs(-elapsed); // below zero wraps to the end of the day
        // Shown to the nearest second, so a tick that comes a little late
        // still shows one second less.
        const QTime shown = remaintime.addMSecs(500);
        // Past zero the time wraps to the end of the day: minute 59, hour 23.
        const bool over = shown.minute() > LastMinute || shown.hour() != 0;
        remaintext = over ? QLatin1String(TimeOver) : shown.toString(QStringLiteral("mm:ss"));
        ui->lcdNumber->display(remaintext);
    });
}

void MainWindow::TextCountUpDate()
{
    zvGuardedVoid("MainWindow", "TextCountUpDate", [&] {
        const QString typed = ui->writetext->toPlainText();
        const QString model = ui->readtext->toPlainText();
        writecount = typed.size();
        ui->textcomplete->setText(QString::number(writecount));
        emit sendwritetext(typed);
        ui->readtext->setPlainText(model); // recolours the model against the new pattern
    });
}

void MainWindow::RightCountUpData(int count)
{
    if (totalcount <= 0)
        return;
    accuracy = double(count) / totalcount * 100;
    ui->right_count->setText(QString::number(accuracy, 'f', 2));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !resetrun) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool controlOnly = key->modifiers() == Qt::ControlModifier;
        if (controlOnly && key->key() == Qt::Key_C && (watched == ui->readtext || watched == ui->writetext))
            return true;
        if (controlOnly && key->key() == Qt::Key_V && watched == ui->writetext)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::SaveFile()
{
    zvGuardedVoid("MainWindow", "SaveFile", [&] {
        // A run that loaded no exercise (no argument, or an unreadable file)
        // leaves the file on disk as it is.
        if (loadstate != LoadState::Loaded && loadstate != LoadState::NoFile)
            return;
        if (resetrun) {
            remaintext = QLatin1String(ResetTime);
            accuracy = 0;
        }
        answerdoc.clear();
        answerdoc = QDomDocument();
        QDomElement data = answerdoc.createElement(QStringLiteral("data"));
        answerdoc.appendChild(data);
        addnode(data, QStringLiteral("resource"), ui->readtext->toPlainText());
        addnode(data, QStringLiteral("answer"), ui->writetext->toPlainText());
        addnode(data, QStringLiteral("minute"), remaintext);
        addnode(data, QStringLiteral("correct"), QString::asprintf("%g", accuracy));

        const QString encrypted = encryptdata(answerdoc.toString(1));
        if (encrypted.isEmpty())
            return; // nothing to write: the old file stays
        // Written beside the old file and renamed over it only when complete.
        QSaveFile file(ZvDrives::map(QLatin1String(AnswerFile)));
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(encrypted.toLatin1());
        file.commit();
    });
}

QString MainWindow::encryptdata(const QString &text)
{
    if (text.isEmpty())
        return QString();
    return QString::fromLatin1(callLibrary("zvencrypt", text.toUtf8().toBase64()));
}

QString MainWindow::decryptdata(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QByteArray bytes = QByteArray::fromBase64(callLibrary("zvdecrypt", text.toLatin1()));
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

void MainWindow::addnode(QDomElement &parent, const QString &name, const QString &text)
{
    QDomElement node = answerdoc.createElement(name);
    node.appendChild(answerdoc.createTextNode(text));
    parent.appendChild(node);
}
