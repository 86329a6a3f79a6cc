#pragma once

#include "ui/kit/UICalendarTile.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>

namespace dorvask {

// The page of the month calendar: six weeks of seven days from the week of the month's first
// day, so a page always holds 42 days. A press and release picks a day, a drag a run of days,
// a double click (or a double tap) every day of the shown month.
//
// The tiles are made once and live as long as the grid; paging only gives them new dates, so a
// tile pointer the grid hands out stays good. The selection has two forms: the tiles' marks,
// which follow the finger, and selectedTileArray(), the committed selection, which changes only
// when a touch ends, when the owner selects or clears, and when the page changes.
//
// Touches: mouse press, move and release stand for one finger; touch screens work too. A touch
// that is taken away (a TouchCancel, or the far-away release a scrolling view sends when it
// takes the press over) commits nothing and sends nothing.
class UICalendarGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumnCount = 7;
    static constexpr int kRowCount = 6;
    static constexpr int kTileCount = kColumnCount * kRowCount;

    // Orientations as owners pass them.
    static constexpr int kOrientationNone = 0;

    explicit UICalendarGrid(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UICalendarGrid() override;

    // Shows the month that holds the date and clears the selection; sends nothing. No date
    // changes nothing.
    void setDate(const QDateTime& date);

    // Lays the tiles out on the new frame (the last column and row take up the rounding) and
    // repaints.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // 1 and 2 portrait, 3 and 4 landscape, anything else none; only chooses the today pictures.
    // Only stores.
    void setInterfaceOrientation(int orientation);
    [[nodiscard]] int interfaceOrientation() const;

    // Whole-number cell size of the current frame: width / 7 and height / 6, rounded.
    [[nodiscard]] QSizeF cellSize() const;

    [[nodiscard]] const std::array<UICalendarTile, kTileCount>& tileArray() const;
    // For setting the markers; the owner repaints afterwards.
    [[nodiscard]] UICalendarTile* tileAt(int index);
    // The tile of the date's day, whatever its time of day; null when the day is not on the page.
    [[nodiscard]] UICalendarTile* tileByDate(const QDateTime& date);
    [[nodiscard]] const UICalendarTile* tileByDate(const QDateTime& date) const;
    // Position of the tile in page order; -1 for a tile that is not this grid's.
    [[nodiscard]] int indexOfTile(const UICalendarTile* tile) const;

    // Adds the days from begin to end (both on the page, begin not after end) to the selection
    // and repaints; otherwise nothing. Sends nothing.
    void selectTileFromDate(const QDateTime& begin, const QDateTime& end);
    // Empties the selection and unmarks its tiles. Sends nothing.
    void clearSelectedTileArray();

    [[nodiscard]] QList<const UICalendarTile*> selectedTileArray() const;
    [[nodiscard]] QList<QDateTime> selectedDateArray() const;
    // The tile the touch in progress began on; null between touches.
    [[nodiscard]] const UICalendarTile* firstTouchTile() const;

    [[nodiscard]] QDateTime firstMonthDate() const;
    [[nodiscard]] QDateTime firstCalendarDate() const;
    [[nodiscard]] QDateTime lastMonthDate() const;
    [[nodiscard]] QDateTime lastCalendarDate() const;

    // What the paint pass draws besides the tiles, in the grid's coordinates.
    [[nodiscard]] QList<double> verticalLineXs() const;
    [[nodiscard]] QList<double> horizontalLineYs() const;
    // The tile showing today, or null.
    [[nodiscard]] const UICalendarTile* todayTile() const;
    // The today band across the page and the today frame; empty names while today is off the
    // page or the orientation is none.
    [[nodiscard]] QString todayRowImageName() const;
    [[nodiscard]] QString todayCellImageName() const;
    [[nodiscard]] QRectF todayRowRect() const;

    // The tile rectangles the last touch event asked to repaint, so a drag can be seen to
    // repaint only the tiles whose mark changed.
    [[nodiscard]] QList<QRectF> lastTouchRepaintRects() const;

signals:
    // Once at the end of every touch that ends normally, after the selection is committed.
    void valueChanged();
    // The plain control events around a touch; the touch-up ones follow valueChanged.
    void touchDown();
    void touchUpInside();
    void touchUpOutside();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutTiles();
    int tileIndexAt(const QPointF& point) const;
    void setTileSelected(int index, bool selected);
    void beginTouch(const QPointF& point, int tapCount);
    void moveTouch(const QPointF& point);
    void endTouch(const QPointF& point);
    void cancelTouch();
    int tapCountForTouch(const QPointF& point, quint64 timestamp);

    std::array<UICalendarTile, kTileCount> m_tiles;
    QList<int> m_selected;
    int m_firstTouch = -1;
    bool m_touching = false;
    int m_tapCount = 0;
    QPointF m_lastTouchEndPoint;
    quint64 m_lastTouchEndTime = 0;
    bool m_hasLastTouchEnd = false;
    QList<QRectF> m_touchRepaints;
    QDateTime m_firstMonthDate;
    QDateTime m_firstCalendarDate;
    QDateTime m_lastMonthDate;
    QDateTime m_lastCalendarDate;
    int m_interfaceOrientation = kOrientationNone;
    QRectF m_frame;
};

} // namespace dorvask
