#include "zvitemplaces.h"

#include <QtGlobal>

namespace ZvItemPlaces {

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
        const int gap = qMin(RightGap, right - PanelWidth - 1);
        places.panel = QRect(area.right() - gap - PanelWidth, area.bottom() - BottomGap - PanelHeight, PanelWidth,
                             PanelHeight);
        return places;
    }
    // Below the window: as tall as the band leaves, wider when short.
    const int height = qBound(ShortestPanel, below - BottomGap - 1, PanelHeight);
    const int width = height >= 300 ? PanelWidth : qMin(WidestPanel, area.width() - RightGap - 1);
    places.panel = QRect(area.right() - RightGap - width, area.bottom() - BottomGap - height, width, height);
    return places;
}

} // namespace ZvItemPlaces
