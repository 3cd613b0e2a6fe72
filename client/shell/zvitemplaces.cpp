#include "zvitemplaces.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

namespace ZvItemPlaces {

QRect availableArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect ownPanel(const QRect &area, int rightGap)
{
    return QRect(area.right() - rightGap - PanelWidth, area.bottom() - BottomGap - PanelHeight, PanelWidth,
                 PanelHeight);
}

QSize itemSize(const QString &kind)
{
    return kind == QLatin1String("english") ? QSize(960, 600) : QSize(915, 590);
}

Places beside(const QRect &area, const QSize &itemFrame)
{
    Places places;
    places.item = area.topLeft();
    // The columns right of the window and the rows below it.
    const int right = area.width() - itemFrame.width();
    const int below = area.height() - itemFrame.height();
    if (right > PanelWidth) {
        // Its own place (left R - 420, top B - 510 with R and B the last
        // column and row), moved right as far as needed to clear the window.
        places.panel = ownPanel(area, qMin(RightGap, right - PanelWidth - 1));
        return places;
    }
    // Below the window: as tall as the band leaves, wider when short.
    const int height = qBound(ShortestPanel, below - BottomGap - 1, PanelHeight);
    const int width = height >= 300 ? PanelWidth : qMin(WidestPanel, area.width() - RightGap - 1);
    places.panel = QRect(area.right() - RightGap - width, area.bottom() - BottomGap - height, width, height);
    return places;
}

} // namespace ZvItemPlaces
