#include "zvexlineedit.h"

#include "zvcrashguard.h"
#include "zvwebview.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFrame>

ZvExLineEdit::ZvExLineEdit(QWidget *parent)
    : QWidget(parent)
    , m_editor(new QLineEdit(this))
{
    setFocusPolicy(m_editor->focusPolicy());
    setSizePolicy(m_editor->sizePolicy());
    setBackgroundRole(m_editor->backgroundRole());
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_MacShowFocusRect, true);
    setPalette(m_editor->palette());

    m_editor->setFrame(false);
    m_editor->setFocusProxy(this);
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clear = m_editor->palette();
    clear.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::transparent, Qt::SolidPattern));
    m_editor->setPalette(clear);
    m_editor->setTextMargins(8, 0, 0, 0);
    m_editor->setStyleSheet(QStringLiteral("background:transparent"));
}

void ZvExLineEdit::loadFinished(bool)
{
    m_editor->setStyleSheet(QString());
}

void ZvExLineEdit::loadStarted()
{
    m_editor->setStyleSheet(QStringLiteral("background:transparent"));
}

bool ZvExLineEdit::event(QEvent *event)
{
    return QWidget::event(event);
}

void ZvExLineEdit::keyPressEvent(QKeyEvent *event)
{
    zvGuardedVoid("ZvExLineEdit", "keyPressEvent", [&] { static_cast<QObject *>(m_editor)->event(event); });
}

void ZvExLineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    zvGuardedVoid("ZvExLineEdit", "inputMethodEvent", [&] { static_cast<QObject *>(m_editor)->event(event); });
}

void ZvExLineEdit::focusInEvent(QFocusEvent *event)
{
    zvGuardedVoid("ZvExLineEdit", "focusInEvent", [&] {
        static_cast<QObject *>(m_editor)->event(event);
        QWidget::focusInEvent(event);
    });
}

void ZvExLineEdit::focusOutEvent(QFocusEvent *event)
{
    zvGuardedVoid("ZvExLineEdit", "focusOutEvent", [&] {
        static_cast<QObject *>(m_editor)->event(event);
        QWidget::focusOutEvent(event);
    });
}

QVariant ZvExLineEdit::inputMethodQuery(Qt::InputMethodQuery property) const
{
    return zvGuarded("ZvExLineEdit", "inputMethodQuery", QVariant(QString()),
                     [&] { return m_editor->inputMethodQuery(property); });
}

void ZvExLineEdit::initStyleOption(QStyleOptionFrame *option) const
{
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (m_editor->isReadOnly())
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QLinearGradient ZvExLineEdit::generateGradient(const QColor &color) const
{
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.15, color.lighter(120));
    gradient.setColorAt(0.5, color);
    gradient.setColorAt(0.85, color.lighter(120));
    return gradient;
}

void ZvExLineEdit::paintEvent(QPaintEvent *)
{
    zvGuardedVoid("ZvExLineEdit", "paintEvent", [&] {
        QPainter painter(this);
        QStyleOptionFrame option;
        initStyleOption(&option);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
        if (!progressView || progressView->progress() < 1)
            return;
        const QRect band = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        painter.setBrush(generateGradient(QColor(116, 192, 250, 255)));
        painter.setPen(Qt::transparent);
        painter.drawRect(band.left(), band.top(), band.width() / 100 * progressView->progress(), band.height());
    });
}
