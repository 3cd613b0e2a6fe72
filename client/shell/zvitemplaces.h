// Where a lab or oral-English item window and the student panel with the
// item's requirement go on the screen. The item window takes the top left
// of the available area; the panel keeps its own place at the bottom right
// where that leaves it clear of the window, else it moves into the band
// right of or below the window, shorter (and wider) as the band is, so that
// the requirement stays readable on screens from 1024 x 768 on. Only where
// even the shortest panel does not fit does it overlap the window's bottom.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace ZvItemPlaces {

// The panel's own size and its distances from the area's right and bottom.
constexpr int PanelWidth = 400;
constexpr int PanelHeight = 500;
constexpr int RightGap = 20;
constexpr int BottomGap = 10;
// The shortest panel that shows its title, two lines of the requirement
// and its two buttons; the widest one below a window.
constexpr int ShortestPanel = 150;
constexpr int WidestPanel = 800;

struct Places
{
    QPoint item;  // the top left of the item window's frame
    QRect panel;  // the panel's geometry
};

// The primary screen's available area; 1024 x 768 without a screen.
QRect availableArea();

// The panel's own place at the bottom right of area, rightGap columns clear
// of its right edge.
QRect ownPanel(const QRect &area, int rightGap = RightGap);

// The client size of the item window of a kind ("english": oral English).
QSize itemSize(const QString &kind);

// The places in area for an item window whose frame has the size given.
Places beside(const QRect &area, const QSize &itemFrame);

} // namespace ZvItemPlaces
