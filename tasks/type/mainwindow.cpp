#include "mainwindow.h"

#include "mysyntaxhighlighter.h"
#include "typeexchange.h"
#include "typingform.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLCDNumber>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <zvcrashguard.h>

namespace {

// Marker words of 1.txt: the reader restores only a file holding both.
const char *const FirstMarker = "QjZvTxMkWp";   // 10 letters
const char *const SecondMarker = "RtYpHwNqLzB"; // 11 letters
const int SecondMarkerIndex = 70;

const int TypingMode = 3;

// Text of a work file up to its first NUL byte; empty when absent.
QString readWorkFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

void writeLatin1File(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toLatin1());
}

} // namespace

class Ui_MainWindow : public TypingForm
{
public:
    void setupUi(QMainWindow *window)
    {
        TypingForm::setupUi(window, {QRect(1, 10, 59, 20), QRect(60, 10, 61, 21),
                                     QStringLiteral("background-color:rgb(221, 235, 249);")});
        window->setWindowTitle(QCoreApplication::translate("MainWindow", "诺维打字"));
        QMetaObject::connectSlotsByName(window);
    }
};

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    typetimer = new QTimer(this);
    texttimer = new QTimer(this);
    connect(typetimer, &QTimer::timeout, this, &MainWindow::typetimerUpDate);
    connect(texttimer, &QTimer::timeout, this, &MainWindow::TextCountUpDate);
    typetimer->start(1000);
    texttimer->start(100);

    ui->readtext->setReadOnly(true);
    ui->installGuard(this);
    ui->setupFields();
    texthighlighter = new MySyntaxHighlighter(ui->readtext->document());

    connect(this, &MainWindow::sendwritetext, texthighlighter, &MySyntaxHighlighter::SetPattern);
    connect(texthighlighter, &MySyntaxHighlighter::rightcount, this, &MainWindow::RightCountUpData);
}

MainWindow::~MainWindow()
{
    delete typetimer;
    typetimer = nullptr;
    zvGuardedVoid("MainWindow", "~MainWindow", [&] { savefiles(); });
    delete ui;
}

void MainWindow::loadfiles(int limit, const QString &folder, int windowMode)
{
    zvGuardedVoid("MainWindow", "loadfiles", [&] {
        docpath = folder + QStringLiteral("/doc");
        mode = windowMode;
        timelimit = limit;

        QString model;
        const QString modelForm = readWorkFile(docpath + QStringLiteral("/2.txt"));
        if (!modelForm.isEmpty()) {
            model = TypeExchange::decode(decodefunc, modelForm);
            ui->readtext->setText(model);
            ui->readtext->setTextColor(QColor(QStringLiteral("blue")));
        }

        if (mode == TypingMode) {
            totalcount = model.size();
            ui->textcount->setText(QString::number(totalcount));
            QString typedForm = readWorkFile(docpath + QStringLiteral("/1.txt"));
            const QString first = QLatin1String(FirstMarker);
            const QString second = QLatin1String(SecondMarker);
            if (typedForm.contains(first) && typedForm.contains(second)) {
                typedForm.remove(first);
                typedForm.remove(second);
                ui->writetext->setText(TypeExchange::decode(decodefunc, typedForm));
            }
            ui->writetext->moveCursor(QTextCursor::End);
        } else if (mode == 2) {
            ui->writetext->hide();
            ui->groupBox->hide();
        } else if (mode == 1) {
            ui->writetext->hide();
            ui->groupBox->hide();
            ui->readtext->setReadOnly(false);
            ui->readtext->moveCursor(QTextCursor::End);
        }
    });
}

void MainWindow::savefiles()
{
    if (mode == 1 || mode == 2) {
        const QString model = ui->readtext->toPlainText();
        if (!model.isEmpty())
            writeLatin1File(docpath + QStringLiteral("/2.txt"), TypeExchange::encode(encodefunc, model));
        return;
    }
    if (mode != TypingMode)
        return;
    const QString typed = ui->writetext->toPlainText();
    if (typed.isEmpty())
        return;
    const QString fileForm = TypeExchange::encode(encodefunc, typed);

    QDomDocument answer;
    QDomElement data = answer.createElement(QStringLiteral("data"));
    answer.appendChild(data);
    QDomElement zvtype = answer.createElement(QStringLiteral("zvtype"));
    zvtype.setAttribute(QStringLiteral("Correct"), fileForm);
    data.appendChild(zvtype);
    QFile answerFile(docpath + QStringLiteral("/answer.xml"));
    if (answerFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream stream(&answerFile);
        stream.setCodec("UTF-8");
        answer.save(stream, 4);
        stream.flush();
        answerFile.close();
    }

    // The second marker goes at its index, or at the end of a shorter text,
    // so every saved typing can be restored.
    QString marked = QLatin1String(FirstMarker) + fileForm;
    marked.insert(qMin(SecondMarkerIndex, marked.size()), QLatin1String(SecondMarker));
    writeLatin1File(docpath + QStringLiteral("/1.txt"), marked);
}

void MainWindow::typetimerUpDate()
{
    if (timeminute >= timelimit)
        return;
    if (++timesecond == 60) {
        ++timeminute;
        timesecond = 0;
    }
    if (timeminute == timelimit && timesecond == 0) {
        ui->writetext->setReadOnly(true);
        if (typetimer)
            typetimer->stop();
    }
    ui->lcdNumber->display(QString::number(timeminute) + QLatin1Char(':') + QString::number(timesecond));
}

void MainWindow::TextCountUpDate()
{
    if (mode != TypingMode)
        return;
    zvGuardedVoid("MainWindow", "TextCountUpDate", [&] {
        const QString typed = ui->writetext->toPlainText();
        const QString model = ui->readtext->toPlainText();
        writecount = typed.size();
        ui->textcomplete->setText(QString::number(writecount));
        emit sendwritetext(typed);
        ui->readtext->setText(model); // recolours every block against the new pattern
        limitwritetext();
    });
}

void MainWindow::limitwritetext()
{
    QString typed = ui->writetext->toPlainText();
    if (typed.size() <= totalcount)
        return;
    const int cursor = ui->writetext->textCursor().position();
    const int excess = writecount - totalcount;
    // Remove the excess just before the cursor; a cursor nearer the start than
    // the excess takes what is missing from the end, never from outside the text.
    const int from = qMax(0, cursor - excess);
    typed.remove(from, cursor - from);
    if (typed.size() > totalcount)
        typed.truncate(totalcount);
    ui->writetext->setPlainText(typed);
    QTextCursor moved = ui->writetext->textCursor();
    moved.setPosition(qMin(from, typed.size()));
    ui->writetext->setTextCursor(moved);
}

void MainWindow::RightCountUpData(int n)
{
    rightrate = double(n) / totalcount * 100;
    ui->right_count->setText(QString::number(rightrate, 'f', 2));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (mode == TypingMode && ui->isRefused(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}
