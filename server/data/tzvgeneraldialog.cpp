#include "tzvgeneraldialog.h"
#include "ui_tzvparentdialog.h"

#include "zvcrashguard.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

const char okStyle[] =
    "QPushButton{background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
    "stop:0 rgba(51, 187, 238, 255), stop:1 rgba(34, 136, 204, 255));color: rgb(255, 255, 255);"
    "border-radius:3px;border:1px solid rgb(28, 106, 158);}";
const char cancelStyle[] =
    "QPushButton{background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
    "stop:0 rgba(250, 250, 250, 255), stop:1 rgba(228, 228, 228, 255));border-radius:3px;"
    "border:1px solid rgb(153, 153, 153);}";

const QMap<int, QString> *g_table = nullptr;
const QString *g_folder = nullptr;

} // namespace

void TZVgeneralDialog::setMessageSource(const QMap<int, QString> *table, const QString *folder)
{
    g_table = table;
    g_folder = folder;
}

void Ui_TZVgeneralDialog::setupUi(QDialog *dialog)
{
    const bool client = TZVParentDialog::variant() == TZVParentDialog::Variant::Client;
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("TZVgeneralDialog"));
    dialog->resize(client ? QSize(463, 248) : QSize(445, 252));
    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    if (client) {
        groupBox->setGeometry(QRect(40, 10, 361, 221));
        groupBox->setMinimumSize(100, 100);
    } else {
        groupBox->setGeometry(QRect(20, 20, 301, 181));
    }
    retranslateUi(dialog);
    // Not connected by name: the frame's own form already wired its slots,
    // and a second pass would connect them twice.
}

void Ui_TZVgeneralDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QApplication::translate("TZVgeneralDialog", "Dialog", nullptr));
    groupBox->setTitle(QString());
}

TZVgeneralDialog::TZVgeneralDialog(QWidget *parent)
    : TZVParentDialog(parent)
    , generalui(new Ui_TZVgeneralDialog)
{
    zvGuardedVoid("TZVgeneralDialog", "TZVgeneralDialog", [&] {
        generalui->setupUi(this);
        ui->zvcontentverticalLayout->addWidget(generalui->groupBox);
        ui->titlelabel->setText(QStringLiteral("提示"));
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                       | Qt::WindowMinimizeButtonHint);
        connect(ui->closepushButton, &QPushButton::clicked, this, &TZVgeneralDialog::cancleclicked);
    });
}

TZVgeneralDialog::~TZVgeneralDialog()
{
    if (timer)
        timer->stop();
    delete beside;
    delete generalui;
}

namespace {

// code -1: arg; otherwise the table's text for code with "{0}" replaced.
QString codetext(int code, const QString &arg)
{
    if (code == -1)
        return arg;
    QString text = QStringLiteral("操作成功");
    if (g_table) {
        const auto found = g_table->constFind(code);
        if (found != g_table->constEnd())
            text = found.value();
    }
    if (!arg.isEmpty())
        text.replace(QStringLiteral("{0}"), arg);
    return text;
}

// Between a notice and the window it is shown beside.
const int besideGap = 8;

} // namespace

void TZVgeneralDialog::showcodemessage(int code, QString arg, bool showcancel, int msec, int kind)
{
    zvGuardedVoid("TZVgeneralDialog", "showcodemessage", [&] {
        showmessage(codetext(code, arg), showcancel, msec, kind);
    });
}

void TZVgeneralDialog::showheldmessage(int code, QString arg, int msec, int kind)
{
    present(codetext(code, arg), false, msec, kind, msec > 0, QRect());
}

QString TZVgeneralDialog::iconpath(int kind)
{
    const QString folder = (g_folder ? *g_folder : QString()) + "zvproxydata/lhgdialog/lhgdialog/skins/icons/";
    if (kind == 1)
        return folder + "success.gif";
    if (kind == 2)
        return folder + "prompt.gif";
    return folder + "confirm.gif";
}

void TZVgeneralDialog::makemessagewidgets()
{
    gridlayout = new QGridLayout;
    okbutton = new QPushButton(generalui->groupBox);
    canclebutton = new QPushButton(generalui->groupBox);
    okbutton->setFixedSize(50, 25);
    canclebutton->setFixedSize(50, 25);
    // Answered by a click only: a key typed for another window does not
    // take a message away before it was read.
    okbutton->setFocusPolicy(Qt::NoFocus);
    canclebutton->setFocusPolicy(Qt::NoFocus);
    okbutton->setStyleSheet(QLatin1String(okStyle));
    canclebutton->setStyleSheet(QLatin1String(cancelStyle));
    iconlabel = new QLabel(generalui->groupBox);
    textlabel = new QLabel(generalui->groupBox);
    textlabel->setMinimumWidth(250);
    textlabel->setMaximumWidth(400);
    if (formvariant == Variant::Client)
        textlabel->setStyleSheet(QStringLiteral("QLabel{font: 14px \"微软雅黑\";}"));
    connect(okbutton, &QPushButton::clicked, this, &TZVgeneralDialog::okclicked);
    connect(canclebutton, &QPushButton::clicked, this, &TZVgeneralDialog::cancleclicked);
}

void TZVgeneralDialog::showmessage(QString text, bool showcancel, int msec, int kind)
{
    present(text, showcancel, msec, kind, false, QRect());
}

void TZVgeneralDialog::present(const QString &text, bool showcancel, int msec, int kind, bool hold,
                               const QRect &taken)
{
    zvGuardedVoid("TZVgeneralDialog", "showmessage", [&] {
        if (loops > 0 || (msec > 0 && holding())) {
            // This window waits for the candidate's answer (or shows a notice
            // that stays its time): it stays as it is, and the new message
            // gets the window beside it. Its caller reads that window's
            // answer; this window's caller reads its own. The window beside
            // goes with this one, should that go meanwhile.
            const QPointer<TZVgeneralDialog> alive(this);
            TZVgeneralDialog *other = besidewindow();
            other->present(text, showcancel, msec, kind, hold, taken.united(frameGeometry()));
            if (alive)
                retstr = other->retstr;
            return;
        }
        // A notice beside a waiting window replaces the one shown there in
        // place: notices in a row do not flicker over the candidate's answer.
        dropnotices(msec > 0 && !taken.isNull());
        held = hold;
        retstr = QStringLiteral("error");
        ownanswer = retstr;
        showtitlebuttons(false, false, false, true);

        if (!gridlayout)
            makemessagewidgets();
        okbutton->setText(QStringLiteral("确定"));
        canclebutton->setText(QStringLiteral("取消"));

        textlabel->setText(text);
        textlabel->adjustSize();
        textlabel->setWordWrap(true);
        iconlabel->setPixmap(QPixmap(iconpath(kind)));

        // Rebuild the grid so that the buttons of an earlier message leave
        // their cells.
        for (QWidget *w : {static_cast<QWidget *>(iconlabel), static_cast<QWidget *>(textlabel),
                           static_cast<QWidget *>(okbutton), static_cast<QWidget *>(canclebutton)})
            gridlayout->removeWidget(w);
        gridlayout->addWidget(iconlabel, 1, 1);
        gridlayout->addWidget(textlabel, 1, 2, 1, 3, Qt::AlignHCenter | Qt::AlignVCenter);
        if (showcancel) {
            canclebutton->show();
            gridlayout->addWidget(okbutton, 2, 3);
            gridlayout->addWidget(canclebutton, 2, 4);
        } else {
            canclebutton->hide();
            gridlayout->addWidget(okbutton, 2, 4);
        }

        // The client's timed notices carry no button.
        if (formvariant == Variant::Client)
            okbutton->setVisible(msec <= 0);

        layout()->setSizeConstraint(QLayout::SetFixedSize);
        if (generalui->groupBox->layout() != gridlayout)
            generalui->groupBox->setLayout(gridlayout);

        if (msec <= 0) {
            if (!taken.isNull())
                placebeside(taken);
            const QPointer<TZVgeneralDialog> alive(this);
            ++loops;
            exec();
            if (!alive)
                return;
            --loops;
            retstr = ownanswer;
            return;
        }
        if (!timer) {
            timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, &TZVgeneralDialog::visiblewindows);
        }
        timer->start(msec);
        if (!taken.isNull())
            placebeside(taken);
        show();
    });
}

TZVgeneralDialog *TZVgeneralDialog::besidewindow()
{
    if (!beside) {
        // In this window's variant, whatever the program's is now.
        const Variant current = variant();
        setVariant(formvariant);
        beside = new TZVgeneralDialog(nullptr);
        setVariant(current);
    }
    return beside;
}

// A notice still shown (here or beside) gives way to a new message of this
// window, whose loop does not run: exec() makes only a hidden window modal,
// and a newer message replaces an older notice (kept shown when a notice
// replaces it in place). A notice beside that stays its time stays. A timer
// left from an earlier timed message must not close the new one.
void TZVgeneralDialog::dropnotices(bool keepshown)
{
    if (timer)
        timer->stop();
    held = false;
    if (isVisible() && !keepshown)
        hide();
    if (beside && beside->loops == 0 && !beside->holding())
        beside->dropnotices(false);
}

// Shows a notice that stays its time (its timer runs).
bool TZVgeneralDialog::holding() const
{
    return held && isVisible() && timer && timer->isActive();
}

// Moves this window next to the windows taken, on their screen: below them,
// else above, else at their right or left side. A screen with room on no
// side has it at its top: the buttons that answer a waiting window close
// its foot.
void TZVgeneralDialog::placebeside(const QRect &taken)
{
    QScreen *screen = QGuiApplication::screenAt(taken.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (QLayout *own = layout())
        own->activate(); // the size of this message, before it shows
    const QSize size = frameGeometry().size();
    const int middleX = qMax(area.left(), qMin(taken.center().x() - size.width() / 2, area.right() + 1 - size.width()));
    const int middleY = qMax(area.top(), qMin(taken.center().y() - size.height() / 2, area.bottom() + 1 - size.height()));
    const QPoint sides[] = {{middleX, taken.bottom() + 1 + besideGap},
                            {middleX, taken.top() - besideGap - size.height()},
                            {taken.right() + 1 + besideGap, middleY},
                            {taken.left() - besideGap - size.width(), middleY}};
    for (const QPoint &side : sides) {
        if (area.contains(QRect(side, size))) {
            move(side);
            return;
        }
    }
    move(middleX, area.top());
}

void TZVgeneralDialog::visiblewindows()
{
    zvGuardedVoid("TZVgeneralDialog", "visiblewindows", [&] { close(); });
}

void TZVgeneralDialog::okclicked()
{
    zvGuardedVoid("TZVgeneralDialog", "okclicked", [&] {
        retstr = QStringLiteral("ok");
        ownanswer = retstr;
        close();
    });
}

void TZVgeneralDialog::cancleclicked()
{
    zvGuardedVoid("TZVgeneralDialog", "cancleclicked", [&] {
        retstr = QStringLiteral("false");
        ownanswer = retstr;
        close();
    });
}

void TZVgeneralDialog::keyPressEvent(QKeyEvent *event)
{
    // Every key is ignored: Escape does not cancel, Enter presses nothing.
    Q_UNUSED(event)
}
