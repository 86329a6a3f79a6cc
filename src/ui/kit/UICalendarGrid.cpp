/*
 * Holds the day tiles of one calendar page, paints them, and turns touch and mouse input into a
 * selection of days. setDate gives the tiles their days and setFrame their rectangles. Both kinds
 * of input run through beginTouch, moveTouch, and endTouch or cancelTouch. While a gesture runs,
 * only the marks on the tiles follow it; endTouch commits them to m_selected, the list of tile
 * indexes behind selectedTileArray and selectedDateArray, and then tells the owner.
 */
#include "ui/kit/UICalendarGrid.h"

#include "foundation/PeriodMethods.h"
#include "ui/kit/KitImages.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace pm = periodmethods;

namespace {

// These sizes hold until the first setFrame, which replaces every tile's rectangle. The tile in
// row 1, column 1 starts at x 95, y 47.
constexpr double kInitialX = 6;
constexpr double kInitialY = 1;
constexpr double kInitialWidth = 89;
constexpr double kInitialHeight = 46;

// A scrolling view that takes a press over ends it with a release this far away.
bool isTakenOverRelease(const QMouseEvent& event)
{
    const QPointF farAway(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
    // The far point may show up in either coordinate system, so one match is enough. Taken for an
    // ordinary release, it would commit the dragged run and report a selection to the owner.
    return event.position() == farAway || event.globalPosition() == farAway;
}

bool isGridPortrait(int orientation)
{
    return orientation == 1 || orientation == 2;
}

bool isGridLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

void drawPicture(QPainter& painter, const QString& name, const QRectF& target)
{
    const QPixmap picture = KitImages::imageNamed(name);
    painter.drawPixmap(target, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
}

} // namespace

UICalendarGrid::UICalendarGrid(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_frame(frame)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without this attribute Qt delivers no touch events to the widget, and the touch cases in
    // event() would not run.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAutoFillBackground(false);
    setGeometry(frame.toRect());
    for (int index = 0; index < kTileCount; ++index) {
        const int row = index / kColumnCount;
        const int column = index % kColumnCount;
        m_tiles[size_t(index)] =
            UICalendarTile(QRectF(kInitialX + kInitialWidth * column,
                                  kInitialY + kInitialHeight * row, kInitialWidth, kInitialHeight));
    }
}

UICalendarGrid::~UICalendarGrid() = default;

void UICalendarGrid::setDate(const QDateTime& date)
{
    const QDateTime firstMonth = pm::beginPeriodDate(date, pm::kCalendarUnitMonth);
    // The page starts with the week that holds the 1st. If the 1st is a Wednesday and weeks begin
    // on Monday, tiles 0 and 1 show the last two days of the month before.
    const QDateTime firstCalendar = pm::beginPeriodDate(firstMonth, pm::kCalendarUnitWeek);
    const QDateTime nextMonth = pm::nextPeriodDate(firstMonth, pm::kCalendarUnitMonth);
    // Checked before anything is stored, so a date that gives no valid month leaves the page and
    // its selection as they were.
    if (!firstMonth.isValid() || !firstCalendar.isValid() || !nextMonth.isValid())
        return;

    m_firstMonthDate = firstMonth;
    m_firstCalendarDate = firstCalendar;
    // The selection is kept as tile indexes, not days; left in place, it would pass to whatever
    // days land on those tiles next.
    clearSelectedTileArray();

    QDateTime day = firstCalendar;
    for (int index = 0; index < kTileCount; ++index) {
        if (index > 0)
            day = pm::dateByAddingDays(day, 1);
        UICalendarTile& tile = m_tiles[size_t(index)];
        tile.setDate(day);
        // The month runs from its 1st up to, but not including, the 1st of the next month.
        tile.setIsOtherPeriod(day < firstMonth || day >= nextMonth);
    }
    // The last tile's own day: stepping back a fixed 86400 s from the day after would land on
    // the day before when the last day has only 23 hours.
    m_lastCalendarDate = m_tiles.back().date();
    m_lastMonthDate = pm::calendarDate(pm::endPeriodDateFor(firstMonth, pm::kCalendarUnitMonth));
    update();
}

void UICalendarGrid::setFrame(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(frame.toRect());
    layoutTiles();
    update();
}

QRectF UICalendarGrid::frame() const
{
    return m_frame.toRect() == geometry() ? m_frame : QRectF(geometry());
}

void UICalendarGrid::setInterfaceOrientation(int orientation)
{
    // Only the choice of today's pictures depends on this. Nothing is repainted here; a following
    // setFrame does that.
    m_interfaceOrientation = orientation;
}

int UICalendarGrid::interfaceOrientation() const
{
    return m_interfaceOrientation;
}

QSizeF UICalendarGrid::cellSize() const
{
    const QRectF current = frame();
    // Whole steps keep the tile borders and the painted lines on the same positions.
    return QSizeF(std::round(current.width() / kColumnCount),
                  std::round(current.height() / kRowCount));
}

void UICalendarGrid::layoutTiles()
{
    const QSizeF cell = cellSize();
    const QRectF current = frame();
    for (int index = 0; index < kTileCount; ++index) {
        const int row = index / kColumnCount;
        const int column = index % kColumnCount;
        // The last column and the last row take what rounding leaves over, so the tiles fill the
        // frame exactly. With seven columns in a width of 670, six are 96 wide and the last is 670
        // - 576 = 94.
        const double width = column == kColumnCount - 1
                                 ? current.width() - (kColumnCount - 1) * cell.width()
                                 : cell.width();
        const double height = row == kRowCount - 1
                                  ? current.height() - (kRowCount - 1) * cell.height()
                                  : cell.height();
        m_tiles[size_t(index)].setFrame(
            QRectF(cell.width() * column, cell.height() * row, width, height));
    }
}

const std::array<UICalendarTile, UICalendarGrid::kTileCount>& UICalendarGrid::tileArray() const
{
    return m_tiles;
}

UICalendarTile* UICalendarGrid::tileAt(int index)
{
    // The pointer leads into the grid's own fixed array. A later setDate gives the same tile
    // another day, so a caller that keeps the pointer does not keep the day.
    return index >= 0 && index < kTileCount ? &m_tiles[size_t(index)] : nullptr;
}

UICalendarTile* UICalendarGrid::tileByDate(const QDateTime& date)
{
    // Casting const away is allowed because this overload runs on a non-const grid, whose tiles
    // are not const either.
    return const_cast<UICalendarTile*>(std::as_const(*this).tileByDate(date));
}

const UICalendarTile* UICalendarGrid::tileByDate(const QDateTime& date) const
{
    // Tiles are matched by exact equality, time of day included, so the argument is first brought
    // to a calendar day.
    const QDateTime day = pm::calendarDate(date);
    if (!day.isValid())
        return nullptr;
    for (const UICalendarTile& tile : m_tiles) {
        if (tile.date().isValid() && tile.date() == day)
            return &tile;
    }
    return nullptr;
}

int UICalendarGrid::indexOfTile(const UICalendarTile* tile) const
{
    // The null that tileByDate returns for a day off the page also ends up as -1, which lets
    // selectTileFromDate test both ends the same way.
    if (tile < m_tiles.data() || tile >= m_tiles.data() + kTileCount)
        return -1;
    return int(tile - m_tiles.data());
}

void UICalendarGrid::selectTileFromDate(const QDateTime& begin, const QDateTime& end)
{
    const int first = indexOfTile(tileByDate(begin));
    const int last = indexOfTile(tileByDate(end));
    // Both ends have to be on the page and in order, otherwise nothing is marked; a run that is
    // partly visible is not cut to fit. The new run adds to the current selection and no signal is
    // sent, so a valueChanged handler can call this without setting itself off again.
    if (first < 0 || last < 0 || first > last)
        return;
    for (int index = first; index <= last; ++index) {
        m_tiles[size_t(index)].setSelected(true);
        if (!m_selected.contains(index))
            m_selected.append(index);
    }
    update();
}

void UICalendarGrid::clearSelectedTileArray()
{
    // Walks the committed selection only. Marks of a drag still under way are not in that list;
    // moveTouch and cancelTouch settle those by visiting every tile.
    for (int index : std::as_const(m_selected)) {
        UICalendarTile& tile = m_tiles[size_t(index)];
        if (tile.selected()) {
            tile.setSelected(false);
            update(tile.frame().toAlignedRect());
        }
    }
    m_selected.clear();
}

QList<const UICalendarTile*> UICalendarGrid::selectedTileArray() const
{
    QList<const UICalendarTile*> tiles;
    tiles.reserve(m_selected.size());
    for (int index : m_selected)
        tiles.append(&m_tiles[size_t(index)]);
    return tiles;
}

QList<QDateTime> UICalendarGrid::selectedDateArray() const
{
    // The dates come in the order the indexes were added. After a gesture that is ascending,
    // whichever way the finger moved, and UICalendar relies on it when it takes the first and last
    // entries as begin and end.
    QList<QDateTime> dates;
    dates.reserve(m_selected.size());
    for (int index : m_selected)
        dates.append(m_tiles[size_t(index)].date());
    return dates;
}

const UICalendarTile* UICalendarGrid::firstTouchTile() const
{
    // Null between gestures and when the press missed every tile. endTouch resets the index before
    // it emits, so handlers of valueChanged already get null.
    return m_firstTouch >= 0 ? &m_tiles[size_t(m_firstTouch)] : nullptr;
}

QDateTime UICalendarGrid::firstMonthDate() const
{
    return m_firstMonthDate;
}

QDateTime UICalendarGrid::firstCalendarDate() const
{
    return m_firstCalendarDate;
}

QDateTime UICalendarGrid::lastMonthDate() const
{
    return m_lastMonthDate;
}

QDateTime UICalendarGrid::lastCalendarDate() const
{
    return m_lastCalendarDate;
}

QList<double> UICalendarGrid::verticalLineXs() const
{
    // The same step as in cellSize, so each line falls on a tile border. The outer edges get no
    // line.
    const double step = std::round(frame().width() / kColumnCount);
    QList<double> xs;
    for (int k = 1; k < kColumnCount; ++k)
        xs.append(k * step);
    return xs;
}

QList<double> UICalendarGrid::horizontalLineYs() const
{
    const double step = cellSize().height();
    QList<double> ys;
    for (int k = 1; k < kRowCount; ++k)
        ys.append(k * step);
    return ys;
}

const UICalendarTile* UICalendarGrid::todayTile() const
{
    for (const UICalendarTile& tile : m_tiles) {
        if (tile.isTodayTile())
            return &tile;
    }
    return nullptr;
}

QString UICalendarGrid::todayRowImageName() const
{
    // Empty when today is not on the page or the orientation is outside 1 to 4; paintEvent then
    // leaves the picture out.
    if (!todayTile())
        return {};
    if (isGridLandscape(m_interfaceOrientation))
        return QStringLiteral("BillCalendarTodayRowLandscape.png");
    if (isGridPortrait(m_interfaceOrientation))
        return QStringLiteral("BillCalendarTodayRowPortrait.png");
    return {};
}

QString UICalendarGrid::todayCellImageName() const
{
    if (!todayTile())
        return {};
    if (isGridLandscape(m_interfaceOrientation))
        return QStringLiteral("BillCalendarTodayCellLandscape.png");
    if (isGridPortrait(m_interfaceOrientation))
        return QStringLiteral("BillCalendarTodayCellPortrait.png");
    return {};
}

QRectF UICalendarGrid::todayRowRect() const
{
    const UICalendarTile* today = todayTile();
    if (!today)
        return {};
    return QRectF(0, today->frame().y(), frame().width(), today->frame().height());
}

QList<QRectF> UICalendarGrid::lastTouchRepaintRects() const
{
    // Covers the latest input step only, since the list is emptied when a press, move, release or
    // cancel is handled. Tiles unmarked by clearSelectedTileArray are repainted but not listed.
    return m_touchRepaints;
}

void UICalendarGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF bounds(QPointF(0, 0), frame().size());

    // The order of painting is the stacking order: lines at the bottom, then the picture for
    // today's row, the tiles, and last today's cell picture on top of its tile.
    painter.setPen(QPen(QColor(135, 97, 61), 1));
    for (double x : verticalLineXs())
        painter.drawLine(QPointF(x, 0), QPointF(x, bounds.height()));
    for (double y : horizontalLineYs())
        painter.drawLine(QPointF(0, y), QPointF(bounds.width(), y));

    const UICalendarTile* today = todayTile();
    const QString rowImage = todayRowImageName();
    if (!rowImage.isEmpty())
        drawPicture(painter, rowImage, todayRowRect());

    // Every tile the repaint touches draws itself: a tile left out because the dirty area only
    // cut into it would lose the part of it that the background just covered.
    const QRegion dirty = event->region();
    for (const UICalendarTile& tile : m_tiles) {
        if (dirty.intersects(tile.frame().toAlignedRect()))
            tile.drawInContext(painter);
    }

    const QString cellImage = todayCellImageName();
    if (today && !cellImage.isEmpty())
        drawPicture(painter, cellImage, today->frame());
}

int UICalendarGrid::tileIndexAt(const QPointF& point) const
{
    for (int index = 0; index < kTileCount; ++index) {
        // QRectF counts its edges as inside, so a point on a shared border matches two tiles. The
        // search goes upwards and the lower index wins, which is the tile to the left or above.
        if (m_tiles[size_t(index)].frame().contains(point))
            return index;
    }
    return -1;
}

void UICalendarGrid::setTileSelected(int index, bool selected)
{
    UICalendarTile& tile = m_tiles[size_t(index)];
    // Unchanged tiles are skipped, so a drag that stays within one tile repaints nothing. The
    // committed list is left alone here.
    if (tile.selected() == selected)
        return;
    tile.setSelected(selected);
    m_touchRepaints.append(tile.frame());
    update(tile.frame().toAlignedRect());
}

void UICalendarGrid::beginTouch(const QPointF& point, int tapCount)
{
    m_touchRepaints.clear();
    m_touching = true;
    m_tapCount = tapCount;
    // The old selection goes at the press, not at the release, so a gesture cancelled later does
    // not bring it back.
    clearSelectedTileArray();
    m_firstTouch = tileIndexAt(point);
    if (m_firstTouch >= 0) {
        // Repainted even when already marked, so the press always shows.
        m_tiles[size_t(m_firstTouch)].setSelected(true);
        m_touchRepaints.append(m_tiles[size_t(m_firstTouch)].frame());
        update(m_tiles[size_t(m_firstTouch)].frame().toAlignedRect());
    }
    emit touchDown();
}

void UICalendarGrid::moveTouch(const QPointF& point)
{
    // A drag that began off the tiles has no anchor and marks nothing on its way.
    if (!m_touching || m_firstTouch < 0)
        return;
    const int under = tileIndexAt(point);
    // Outside the tiles the last run stays as it was.
    if (under < 0)
        return;
    // The run always spans from the pressed tile to the current one in reading order, across
    // weeks. Pressing tile 10 and dragging to 7 marks 7 to 10; moving on to 12 unmarks 7 to 9 and
    // marks 10 to 12.
    const int low = std::min(m_firstTouch, under);
    const int high = std::max(m_firstTouch, under);
    for (int index = 0; index < kTileCount; ++index)
        setTileSelected(index, index >= low && index <= high);
}

void UICalendarGrid::endTouch(const QPointF& point)
{
    if (!m_touching)
        return;
    // A release may come where no move was reported; it ends the run there all the same.
    moveTouch(point);
    const int under = tileIndexAt(point);

    // A double tap selects the whole month wherever it lands. The loop visits every tile so that
    // it also unmarks days of the neighbouring months that the moveTouch above may have marked.
    if (m_tapCount >= 2) {
        clearSelectedTileArray();
        for (int index = 0; index < kTileCount; ++index) {
            const bool inMonth = !m_tiles[size_t(index)].isOtherPeriod();
            setTileSelected(index, inMonth);
            if (inMonth)
                m_selected.append(index);
        }
    } else {
        // Needed when the press missed the tiles: moveTouch then did nothing, and the tile under
        // the release becomes the selection by itself.
        if (under >= 0)
            setTileSelected(under, true);
        // Released on the pressed tile, the selection is that one day. Otherwise every marked tile
        // is taken, even if the finger has left the tiles: a drag from 10 past 13 and off the edge
        // commits 10 to 13. With both ends off the tiles nothing is added, yet valueChanged is
        // still sent.
        if (under >= 0 && under == m_firstTouch) {
            m_selected = {under};
        } else if (under >= 0 || m_firstTouch >= 0) {
            for (int index = 0; index < kTileCount; ++index) {
                if (m_tiles[size_t(index)].selected() && !m_selected.contains(index))
                    m_selected.append(index);
            }
        }
    }

    // The gesture is closed before any signal goes out, because handlers may change the page and
    // the selection, as UICalendar does with setDate and selectTileFromDate.
    m_touching = false;
    m_firstTouch = -1;
    emit valueChanged();
    if (rect().contains(point.toPoint()))
        emit touchUpInside();
    else
        emit touchUpOutside();
}

void UICalendarGrid::cancelTouch()
{
    if (!m_touching)
        return;
    m_touchRepaints.clear();
    // No signal follows, so the owner is not told of a cancelled gesture.
    m_touching = false;
    // The marks go back to the committed selection, so a taken-away drag leaves no run on the
    // page that the owner never heard of.
    for (int index = 0; index < kTileCount; ++index)
        setTileSelected(index, m_selected.contains(index));
    m_firstTouch = -1;
}

int UICalendarGrid::tapCountForTouch(const QPointF& point, quint64 timestamp)
{
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    // The time runs from the last release to this press: with an interval of 400 ms, a release at
    // 1000 pairs with a press at 1350 but not at 1401. The timestamps are unsigned, so their order
    // is checked before subtracting.
    const bool quick = m_hasLastTouchEnd && timestamp >= m_lastTouchEndTime &&
                       timestamp - m_lastTouchEndTime <= quint64(interval);
    // Manhattan length adds both offsets, so 3 across and 4 down count as 7.
    const bool near = (point - m_lastTouchEndPoint).manhattanLength() <= distance;
    return quick && near ? 2 : 1;
}

bool UICalendarGrid::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        const auto* touch = static_cast<QTouchEvent*>(event);
        // Accepting the begin makes Qt send the rest of the touch here, and keeps it from offering
        // the same touch again as mouse events.
        event->accept();
        if (touch->points().isEmpty())
            return true;
        // Only the first point is followed; further fingers have no effect on the run.
        const QPointF point = touch->points().constFirst().position();
        if (event->type() == QEvent::TouchBegin) {
            beginTouch(point, tapCountForTouch(point, touch->timestamp()));
        } else if (event->type() == QEvent::TouchUpdate) {
            m_touchRepaints.clear();
            moveTouch(point);
        } else {
            m_touchRepaints.clear();
            // endTouch runs the owner's handlers before it returns; the copy keeps this gesture's
            // count whatever they do.
            const int tapCount = m_tapCount;
            endTouch(point);
            // A double tap ends the pair; a third tap starts counting again.
            m_hasLastTouchEnd = tapCount < 2;
            m_lastTouchEndTime = touch->timestamp();
            m_lastTouchEndPoint = point;
        }
        return true;
    }
    case QEvent::TouchCancel:
        cancelTouch();
        // The next touch counts as a first tap, even if it comes quickly and close by.
        m_hasLastTouchEnd = false;
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void UICalendarGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Always a single tap, since Qt reports the second press of a double click through
    // mouseDoubleClickEvent.
    beginTouch(event->position(), 1);
}

void UICalendarGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The second press of a double click may or may not have come as a press of its own.
    if (m_touching)
        m_tapCount = 2;
    else
        beginTouch(event->position(), 2);
}

void UICalendarGrid::mouseMoveEvent(QMouseEvent* event)
{
    m_touchRepaints.clear();
    // With no gesture under way this ends at the first check in moveTouch.
    moveTouch(event->position());
}

void UICalendarGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button during a left-button drag does not end the drag.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_touchRepaints.clear();
    if (isTakenOverRelease(*event))
        cancelTouch();
    else
        endTouch(event->position());
}

} // namespace dorvask
