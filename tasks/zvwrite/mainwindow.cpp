#include "mainwindow.h"

#include "mysyntaxhighlighter.h"
#include "typingform.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLCDNumber>
#include <QSaveFile>
#include <QTextEdit>
#include <QTimer>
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

} // namespace

class Ui_MainWindow : public TypingForm
{
public:
    void setupUi(QMainWindow *window)
    {
        TypingForm::setupUi(window, {QRect(0, 10, 60, 20), QRect(60, 10, 64, 23), QString()});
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

    ui->setupFields();
    setWindowIcon(QIcon(ZvSecurity::programDir() + QStringLiteral("/logo.ico")));
    highlighter = new MySyntaxHighlighter(ui->readtext->document());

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
        ui->installGuard(this);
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
    if (!resetrun && ui->isRefused(watched, event))
        return true;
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
        const QByteArray bytes = encrypted.toLatin1();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            qWarning("答案未能保存到 %s: %s", qPrintable(QDir::toNativeSeparators(file.fileName())),
                     qPrintable(file.errorString()));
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
