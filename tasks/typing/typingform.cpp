#include "typingform.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLCDNumber>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const int WrapColumns = 68;

QLabel *makeLabel(QWidget *parent, const char *name, const QRect &geometry, const char *text)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setText(QCoreApplication::translate("MainWindow", text));
    return label;
}

QTextEdit *makeField(QWidget *parent, QVBoxLayout *layout, const char *name)
{
    auto *field = new QTextEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setStyleSheet(QString());
    layout->addWidget(field);
    return field;
}

} // namespace

void TypingForm::setupUi(QMainWindow *window, const Look &look)
{
    if (window->objectName().isEmpty())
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
    groupBox->setMinimumSize(0, 35);
    groupBox->setStyleSheet(look.statsStyle);
    makeLabel(groupBox, "label", look.timeLabel, "已用时间：");
    lcdNumber = new QLCDNumber(groupBox);
    lcdNumber->setObjectName(QStringLiteral("lcdNumber"));
    lcdNumber->setGeometry(look.lcd);
    makeLabel(groupBox, "label_2", QRect(140, 10, 51, 20), "总字数：");
    textcount = makeLabel(groupBox, "textcount", QRect(190, 10, 31, 20), "0");
    // "完成字数：" and an accuracy of "100.00" are wider than their labels
    // under the Linux fonts; each takes the room up to its neighbour.
    makeLabel(groupBox, "label_3", QRect(230, 10, 60, 20), "完成字数：");
    textcomplete = makeLabel(groupBox, "textcomplete", QRect(290, 10, 31, 20), "0");
    makeLabel(groupBox, "label_4", QRect(320, 10, 51, 20), "正确率：");
    right_count = makeLabel(groupBox, "right_count", QRect(370, 10, 44, 20), "0");
    makeLabel(groupBox, "label_6", QRect(414, 10, 21, 20), "%");
    verticalLayout->addWidget(groupBox);

    readtext = makeField(centralWidget, verticalLayout, "readtext");
    writetext = makeField(centralWidget, verticalLayout, "writetext");
    window->setCentralWidget(centralWidget);

    auto *statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);

    // Laid out for the 9-point system font of the imitated window (12
    // pixels), whatever font the host program uses.
    // Widgets under a style sheet (the stats bar) fix their font when they
    // are polished, so each widget of the form takes it.
    QFont font = window->font();
    font.setPixelSize(12);
    window->setFont(font);
    for (QWidget *widget : window->findChildren<QWidget *>())
        widget->setFont(font);
}

void TypingForm::setupFields()
{
    lcdNumber->setSegmentStyle(QLCDNumber::Flat);
    writetext->setContextMenuPolicy(Qt::NoContextMenu);
    readtext->setContextMenuPolicy(Qt::NoContextMenu);
    writetext->setLineWrapMode(QTextEdit::FixedColumnWidth);
    writetext->setLineWrapColumnOrWidth(WrapColumns);
}

bool TypingForm::isBlockedKey(QObject *watched, QEvent *event) const
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() != Qt::ControlModifier)
        return false;
    if (key->key() == Qt::Key_C)
        return watched == readtext || watched == writetext;
    return key->key() == Qt::Key_V && watched == writetext;
}

void TypingForm::installGuard(QObject *filter)
{
    for (QTextEdit *field : {readtext, writetext}) {
        field->installEventFilter(filter);
        field->viewport()->installEventFilter(filter);
    }
}

bool TypingForm::isRefused(QObject *watched, QEvent *event) const
{
    if (isBlockedKey(watched, event))
        return true;
    if (watched != writetext->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // The release pastes the selection at the pointer.
        return static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore(); // the drag shows that it cannot drop here
        return true;
    default:
        return false;
    }
}
