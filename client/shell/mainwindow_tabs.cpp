// The main window's tabs (opening and closing under the exam rules, widths
// of the title tabs) and its frameless frame (move, resize, maximise).
// The title tab i and the body tab i always belong to one page.
#include "mainwindow.h"
#include "mainwindowform.h"

#include "tnewtab.h"
#include "zvcommon.h"
#include "zvcrashguard.h"
#include "zvwebpage.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>

namespace {

// Hit-test codes of the frame zones (the Windows values).
enum Zone {
    Caption = 2,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17
};

bool within(int value, int low, int high)
{
    return value >= low && value <= high;
}

// The zone of a press at p (coordinates of the receiving object, compared
// with the window's size w x h), 0 for none; the first match wins.
int pressZone(const QPoint &p, int w, int h)
{
    const int x = p.x();
    const int y = p.y();
    if (within(x, 0, 3) && within(y, 0, 3))
        return TopLeft;
    if (within(x, 0, 3) && within(y, 4, h - 5))
        return Left;
    if (within(x, 0, 3) && y >= h - 4)
        return BottomLeft;
    if (within(x, 4, w - 5) && within(y, 0, 3))
        return Top;
    if (within(x, 4, w - 5) && within(y, 4, 29))
        return Caption;
    if (within(x, 4, w - 5) && within(y, h - 4, h - 1))
        return Bottom;
    if (within(x, w - 4, w - 1) && within(y, h - 4, h - 1))
        return BottomRight;
    if (within(x, w - 4, w - 1) && within(y, 4, h - 5))
        return Right;
    if (within(x, w - 4, w - 1) && within(y, 0, 3))
        return TopRight;
    return 0;
}

Qt::CursorShape hoverCursor(const QPoint &p, int w, int h)
{
    const int x = p.x();
    const int y = p.y();
    if (within(x, 0, 3) && within(y, 0, 3))
        return Qt::SizeFDiagCursor;
    if (within(x, 0, 3) && within(y, 4, h - 5))
        return Qt::SizeHorCursor;
    if (within(x, 4, w - 5) && within(y, 0, 3))
        return Qt::SizeVerCursor;
    if (within(x, 0, 3) && y >= h - 4)
        return Qt::SizeBDiagCursor;
    if (within(x, 4, w - 5) && within(y, h - 4, h - 1))
        return Qt::SizeVerCursor;
    if (within(x, w - 4, w - 1) && within(y, h - 4, h - 1))
        return Qt::SizeFDiagCursor;
    if (within(x, w - 4, w - 1) && within(y, 4, h - 5))
        return Qt::SizeHorCursor;
    if (within(x, w - 4, w - 1) && within(y, 0, 3))
        return Qt::SizeBDiagCursor;
    return Qt::ArrowCursor;
}

Qt::Edges zoneEdges(int zone)
{
    switch (zone) {
    case Left: return Qt::LeftEdge;
    case Right: return Qt::RightEdge;
    case Top: return Qt::TopEdge;
    case Bottom: return Qt::BottomEdge;
    case TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case TopRight: return Qt::TopEdge | Qt::RightEdge;
    case BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

} // namespace

void MainWindow::addpage(QString url)
{
    zvGuardedVoid("MainWindow", "addpage()", [&] {
        // No new tab during an exam, the older exam control or after a hand-in.
        if (examState >= 1)
            return;
        auto *tab = new TNewTab(ui->tabtitlebrowerWidget);
        tab->initpage(url, pageContext);
    });
}

void MainWindow::zvaddtab()
{
    addpage(QString());
}

void MainWindow::titleTabClose(int index)
{
    if (index == 0 && examState == 0)
        return;
    if (ui->tabtitlebrowerWidget->count() < 2 || index < 0 || index >= ui->tabtitlebrowerWidget->count())
        return;
    on_tabbrowerWidget_tabCloseRequested(index);
    ui->tabtitlebrowerWidget->removeTab(index);
    settabwidth(ui->tabtitlebrowerWidget);
}

void MainWindow::on_tabtitlebrowerWidget_tabCloseRequested(int index)
{
    zvGuardedVoid("MainWindow", "on_tabtitlebrowerWidget_tabCloseRequested()", [&] { titleTabClose(index); });
}

void MainWindow::on_tabbrowerWidget_tabCloseRequested(int index)
{
    zvGuardedVoid("MainWindow", "on_tabbrowerWidget_tabCloseRequested()", [&] {
        if (ui->tabbrowerWidget->count() < 2)
            return;
        QWidget *body = ui->tabbrowerWidget->widget(index);
        if (!body)
            return;
        if (auto *page = body->findChild<ZvWebPage *>()) {
            // The shared page manager must outlive the page.
            page->setNetworkAccessManager(nullptr);
            page->deleteLater();
        }
        body->deleteLater();
        ui->tabbrowerWidget->removeTab(index);
    });
}

void MainWindow::on_tabtitlebrowerWidget_currentChanged(int index)
{
    zvGuardedVoid("MainWindow", "on_tabtitlebrowerWidget_currentChanged()", [&] {
        ui->tabbrowerWidget->setCurrentIndex(index);
        settabwidth(ui->tabtitlebrowerWidget);
    });
}

void MainWindow::closedowntab(int index)
{
    zvGuardedVoid("MainWindow", "closedowntab()", [&] { titleTabClose(index); });
}

void MainWindow::closemorewindows(int keep)
{
    zvGuardedVoid("MainWindow", "closemorewindows()", [&] {
        for (int index = ui->tabbrowerWidget->count() - 1; index >= 0; --index) {
            if (index != keep)
                titleTabClose(index);
        }
        settabwidth(ui->tabtitlebrowerWidget);
    });
}

void MainWindow::opendownpage()
{
    zvGuardedVoid("MainWindow", "opendownpage()", [&] {
        QTabWidget *titles = ui->tabtitlebrowerWidget;
        for (int index = 0; index < titles->count(); ++index) {
            if (titles->tabText(index) == QStringLiteral("下载页面")) {
                titles->setCurrentIndex(index);
                return;
            }
        }
        addpage(QUrl::fromUserInput(appPath + "web/zvdownpage.html").toString());
    });
}

void MainWindow::settabwidth(QTabWidget *widget)
{
    zvGuardedVoid("MainWindow", "settabwidth()", [&] {
        const int n = widget->count();
        if (n == 0)
            return;
        const int space = width() - 160;
        const int h = space / n;
        tabWidth = h;
        int x = 0;
        QString style;
        if (h > 183) {
            tabWidth = 183;
            x = int(n * 183.0 + 52);
            style = "QTabWidget::pane{text-align:left;border:none;}QTabBar::close-button{background-image: url(" + appPath
                    + "img/deltab.png);}QTabBar::close-button:hover{background-image: url(" + appPath
                    + "img/deltabhover.png);}QTabBar::tab{background-color: rgb(255,250,252);width:178px;height:24px;"
                      "border-top-left-radius: 3px;border: 1px solid #008caf;border-top-right-radius: 3px;margin-right: "
                      "2px solid rgb(0,163,200);}QTabBar::tab:selected {width:178px;background-color: rgb(222, 240, "
                      "252);border-bottom: 1px solid rgb(222, 240, 252);}QTabBar::tab:!selected {background-color: "
                      "rgb(168,228,255);}";
        } else {
            const int selected = space - (n - 1) * h;
            x = selected + widget->x() + (n - 1) * h;
            style = "QTabWidget::pane{border:none;} QTabBar::close-button{background-image: url(" + appPath
                    + "img/deltab.png);}QTabBar::close-button:hover{background-image: url(" + appPath
                    + "img/deltabhover.png);} QTabBar::tab{background-color: rgb(168,228,255);width:"
                    + QString::number(double(h - 4), 'g', 6)
                    + "px;height:24px;border: 1px solid #008caf;border-top-right-radius: 3px;margin-right: 2px solid "
                      "rgb(0,163,200);}QTabBar::tab:selected {width:"
                    + QString::number(selected)
                    + "px;background-color:  rgb(222, 240, 252);border-bottom: 1px solid rgb(222, 240, "
                      "252);}QTabBar::tab:!selected {background-color: rgb(168,228,255);} ";
        }
        widget->setStyleSheet(style);
        addTabButton->setGeometry(x, 21, 25, 25);
        addTabButton->hide();
    });
}

void MainWindow::on_maxpushButton_clicked()
{
    zvGuardedVoid("MainWindow", "on_maxpushButton_clicked()", [&] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        if (maximised) {
            setGeometry(normalGeometry);
            maximised = false;
        } else {
            normalGeometry = geometry();
            setGeometry(area);
            maximised = true;
        }
    });
}

void MainWindow::startFrameDrag(int zone, const QPoint &globalPos)
{
    QWindow *handle = windowHandle();
    const bool native = handle
                        && (zone == Caption ? handle->startSystemMove() : handle->startSystemResize(zoneEdges(zone)));
    if (native)
        return;
    // No move or resize loop from the platform: follow the mouse ourselves.
    m_dragZone = zone;
    m_dragStart = globalPos;
    m_dragGeometry = geometry();
}

void MainWindow::followFrameDrag(const QPoint &globalPos)
{
    const QPoint delta = globalPos - m_dragStart;
    QRect g = m_dragGeometry;
    if (m_dragZone == Caption) {
        g.translate(delta);
        setGeometry(g);
        return;
    }
    const Qt::Edges edges = zoneEdges(m_dragZone);
    if (edges & Qt::LeftEdge)
        g.setLeft(qMin(g.left() + delta.x(), g.right() + 1 - minimumWidth()));
    if (edges & Qt::RightEdge)
        g.setRight(g.right() + delta.x());
    if (edges & Qt::TopEdge)
        g.setTop(qMin(g.top() + delta.y(), g.bottom() + 1 - minimumHeight()));
    if (edges & Qt::BottomEdge)
        g.setBottom(g.bottom() + delta.y());
    setGeometry(g);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    return zvGuarded("MainWindow", "eventFilter()", false, [&] {
        const int w = width();
        const int h = height();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            if (const int zone = pressZone(mouse->pos(), w, h))
                startFrameDrag(zone, mouse->globalPos());
            break;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (m_dragZone && (mouse->buttons() & Qt::LeftButton))
                followFrameDrag(mouse->globalPos());
            break;
        }
        case QEvent::MouseButtonRelease:
            m_dragZone = 0;
            break;
        case QEvent::HoverMove: {
            auto *hover = static_cast<QHoverEvent *>(event);
            setCursor(hoverCursor(hover->pos(), w, h));
            break;
        }
        default:
            break;
        }
        Q_UNUSED(watched);
        return false;
    });
}
