#include "smallbutton.h"

#include "zvcrashguard.h"

#include <QCloseEvent>
#include <QMouseEvent>

smallbutton::smallbutton(QWidget *parent)
    : TZVParentDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("smallbutton"));
    resize(227, 117);
    setStyleSheet(QString());
    setWindowTitle(QStringLiteral("知识点编辑"));
}

void smallbutton::smalldlgshow()
{
    show();
}

void smallbutton::mousePressEvent(QMouseEvent *event)
{
    zvGuardedVoid("smallbutton", "mousePressEvent", [&] {
        moved = false;
        setCursor(Qt::ClosedHandCursor);
        if (event->button() == Qt::LeftButton) {
            dragOffset = event->globalPos() - frameGeometry().topLeft();
            event->accept();
        }
    });
}

void smallbutton::mouseMoveEvent(QMouseEvent *event)
{
    zvGuardedVoid("smallbutton", "mouseMoveEvent", [&] {
        setCursor(Qt::ClosedHandCursor);
        if (event->buttons() & Qt::LeftButton) {
            moved = true;
            move(event->globalPos() - dragOffset);
            event->accept();
        }
    });
}

void smallbutton::mouseReleaseEvent(QMouseEvent *event)
{
    zvGuardedVoid("smallbutton", "mouseReleaseEvent", [&] {
        setCursor(Qt::ArrowCursor);
        if (!moved && event->button() == Qt::LeftButton) {
            hide();
            emit teacherdlgshow();
        }
    });
}

void smallbutton::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
