/*
 * Shows rows as widgets made only near the view, asking a data source and a delegate for counts,
 * heights, cells and headers; until others are set, both are an inner adapter over the table's own
 * array. A reload measures the rows, sizes the sheet and the scroll range and then places cells,
 * while scrolling repeats only the placing. Cells that leave their rows wait in a pool for reuse.
 * An attached logic fills the array through a selector, and the reload that shows the result runs
 * on the main thread. Passes do not nest: a reload or scroll asked for during one is noted and
 * done at its end.
 */
#include "ui/kit/BaseTableView.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "logic/BaseLogic.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCellDelegate.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <utility>

namespace dorvask {

namespace {

const char* const kTagProperty = "tag";

// The selector used until another is set. setLogic() runs it on the loading queue, so it reads the
// logic off the main thread.
QVariantList liveObjects(BaseLogic& logic)
{
    return BaseTableView::toVariants(logic.arrayObject());
}

} // namespace

int TableViewDataSource::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 1;
}

double TableViewDelegate::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                  const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return BaseTableView::kDefaultRowHeight;
}

// Null together with a header height of 0 means no header; a grouped table still leaves
// kGroupedSectionGap above such a section.
QWidget* TableViewDelegate::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return nullptr;
}

double TableViewDelegate::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return 0;
}

void TableViewDelegate::willDisplayCell(UIBaseTableView* tableView, UIBaseTableViewCell* cell,
                                        const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(cell)
    Q_UNUSED(indexPath)
}

void TableViewDelegate::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
}

void TableViewDelegate::accessoryButtonTappedForRowWithIndexPath(UIBaseTableView* tableView,
                                                                 const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
}

void BaseTableViewDelegate::selectItem(const QVariant& item)
{
    Q_UNUSED(item)
}

void BaseTableViewDelegate::accessoryItem(const QVariant& item)
{
    Q_UNUSED(item)
}

// The table's answers for its own array, kept apart from the table so that its names do not
// mix with the table's own (the selection signal above all).
class BaseTableView::OwnRows : public TableViewDataSource, public TableViewDelegate
{
public:
    explicit OwnRows(BaseTableView& table)
        : m_table(table)
    {}

    int numberOfRowsInSection(UIBaseTableView*, int) override { return m_table.ownNumberOfRows(); }
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView*,
                                               const IndexPath& indexPath) override
    {
        return m_table.ownCellForRowAtIndexPath(indexPath);
    }
    double heightForRowAtIndexPath(UIBaseTableView*, const IndexPath&) override
    {
        return m_table.m_rowHeight;
    }
    double heightForHeaderInSection(UIBaseTableView*, int section) override
    {
        return m_table.ownHeightForHeaderInSection(section);
    }
    void didSelectRowAtIndexPath(UIBaseTableView*, const IndexPath& indexPath) override
    {
        m_table.ownDidSelectRowAtIndexPath(indexPath);
    }
    void accessoryButtonTappedForRowWithIndexPath(UIBaseTableView*,
                                                  const IndexPath& indexPath) override
    {
        m_table.ownAccessoryButtonTappedForRowWithIndexPath(indexPath);
    }

private:
    // A plain reference is enough, since the table owns this object and so outlives it.
    BaseTableView& m_table;
};

// OwnRows merely stores the reference at this point; nothing is asked of the table while its
// members are still being set up.
BaseTableView::BaseTableView(const QRectF& frame, TableViewStyle style, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_style(style)
    , m_content(new QWidget(viewport()))
    , m_ownRows(std::make_unique<OwnRows>(*this))
    , m_selectorInLogic(liveObjects)
{
    // Needed for IndexPath to travel as a signal argument through queued connections.
    qRegisterMetaType<IndexPath>();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A notch of the wheel or a click on an arrow moves the rows by more than a pixel.
    verticalScrollBar()->setSingleStep(20);
    // The rows lie on the screen's own background, not on a grey sheet of the desktop style.
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_dataSource = m_ownRows.get();
    m_delegate = m_ownRows.get();
    // The scroll area connected its own slot to this signal first, so scrollContentsBy() has
    // already moved the sheet when the rows are placed.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });
    setFrame(frame);
}

// A logic held by plain pointer may be destroyed as soon as the table lets go of it, while
// loads of it still wait on the queue (which drains after the table is gone).
struct BaseTableView::LoadGuard
{
    // Held for the whole run of a guarded selector, which makes revokeLoads() wait for a load that
    // has already begun.
    std::mutex mutex;
    // Written under the mutex; a load that gets the mutex afterwards skips its selector.
    bool revoked = false;
};

BaseTableView::~BaseTableView()
{
    // Headers the screens keep go back to them; the table's own go with the table.
    for (const ShownHeader& header : std::as_const(m_headers)) {
        if (header.screenOwned && header.view && header.home) {
            header.view->hide();
            header.view->setParent(header.home);
        }
    }
    // The rows go while the table still can hear of them.
    delete std::exchange(m_content, nullptr);
    // Waits out a guarded load that is running, so none is still inside the logic when the pointer
    // is dropped below.
    revokeLoads();
    if (m_logic)
        m_logic->removeTarget(this);
    m_logic.reset();
}

QString BaseTableView::cellIdentifier()
{
    return QStringLiteral("indent");
}

// Null and a view that was never tagged both read as 0, which is also the tag of the first row.
int BaseTableView::viewTag(const QObject* view)
{
    return view ? view->property(kTagProperty).toInt() : 0;
}

void BaseTableView::setViewTag(QObject* view, int tag)
{
    if (view)
        view->setProperty(kTagProperty, tag);
}

// Section 2, row 5 gives 2 * kTagRowsPerSection + 5; division and remainder take the two apart
// again while the row stays below kTagRowsPerSection. The sum is made in 64 bits, so a huge
// section cannot overflow, and a place outside 0 to kUntaggedCell - 1 becomes kUntaggedCell.
int BaseTableView::placeTag(const IndexPath& indexPath)
{
    const qint64 place = qint64(indexPath.section) * kTagRowsPerSection + indexPath.row;
    return place >= 0 && place < kUntaggedCell ? int(place) : kUntaggedCell;
}

TableViewStyle BaseTableView::style() const
{
    return m_style;
}

// A negative width or height counts as 0. The result is rounded to whole pixels, so frame() can
// differ slightly from what was passed.
void BaseTableView::setFrame(const QRectF& frame)
{
    setGeometry(QRectF(frame.topLeft(), frame.size().expandedTo(QSizeF(0, 0))).toRect());
}

QRectF BaseTableView::frame() const
{
    return QRectF(geometry());
}

// Nothing is reloaded here. The measured counts and heights stay those of the former source until
// reloadData(), while a cell placed in between already comes from the new one.
void BaseTableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
}

TableViewDataSource* BaseTableView::dataSource() const
{
    return m_dataSource;
}

void BaseTableView::setDelegate(TableViewDelegate* delegate)
{
    m_delegate = delegate;
}

TableViewDelegate* BaseTableView::delegate() const
{
    return m_delegate;
}

// Like the two setters this only switches the pointers; the caller reloads afterwards.
void BaseTableView::useOwnDataSourceAndDelegate()
{
    m_dataSource = m_ownRows.get();
    m_delegate = m_ownRows.get();
}

bool BaseTableView::isOwnDataSource() const
{
    return m_dataSource == m_ownRows.get();
}

void BaseTableView::setCellDelegate(UIBaseTableViewCellDelegate* delegate)
{
    m_cellDelegate = delegate;
}

UIBaseTableViewCellDelegate* BaseTableView::cellDelegate() const
{
    return m_cellDelegate;
}

void BaseTableView::setTableDelegate(BaseTableViewDelegate* delegate)
{
    m_tableDelegate = delegate;
}

BaseTableViewDelegate* BaseTableView::tableDelegate() const
{
    return m_tableDelegate;
}

// The section fills the high 32 bits and the row the low ones: section 1, row 2 gives 0x100000002.
// Sorting keys therefore sorts places by section and then by row, which indexPathsForVisibleRows()
// relies on.
quint64 BaseTableView::placeKey(const IndexPath& indexPath)
{
    return (quint64(quint32(indexPath.section)) << 32) | quint32(indexPath.row);
}

IndexPath BaseTableView::placeOfKey(quint64 key)
{
    return IndexPath{int(key >> 32), int(key & 0xffffffffU)};
}

void BaseTableView::reloadData()
{
    if (m_placing) {
        // Asked from inside the data source or the delegate: once the current pass is over.
        m_reloadAgain = true;
        return;
    }
    m_placing = true;
    // placeVisibleRows() compares this count with the one it started from, to stop when the
    // sections it walks were replaced.
    ++m_reloads;
    // Every cell goes to the pool still showing, every header is put aside: what the data
    // source hands out again comes straight back (a focused editor in it keeps its focus), the
    // rest is let go once the rows in view are placed. Nothing is deleted at once: a reload
    // may come from a click on one of them.
    const QList<quint64> shown = m_cells.keys();
    // Walks a copy of the keys, because releaseCell() takes each one out of m_cells.
    for (quint64 key : shown)
        releaseCell(key, false);
    const QList<ShownHeader> previousHeaders = m_headers.values();
    m_headers.clear();
    // Set by setCellClass(). The releases above have already deleted the own cells that stood in
    // rows; this gets those that were waiting in the pool. Cells with another identifier are the
    // data source's and stay.
    if (std::exchange(m_discardOwnCells, false)) {
        for (QPointer<UIBaseTableViewCell>& cell : m_reusePool) {
            if (cell && cell->reuseIdentifier() == cellIdentifier()) {
                cell->hide();
                cell->deleteLater();
                cell = nullptr;
            }
        }
    }
    // The same index may hold another item after a reload, so the selection is dropped.
    // placeCell() clears the selected look of reused cells.
    m_selected.reset();

    // The order matters: the heights give the scroll range, and setting the range can clamp the
    // scroll value that the placing reads.
    measureRows();
    layoutContent();
    placeVisibleRows();

    // Only after the placing, when isShownHeader() can tell which of the old headers were handed
    // out again and must stay.
    for (const ShownHeader& header : previousHeaders)
        disposeHeader(header);
    hidePooledCells();
    trimReusePool();
    finishPlacing();
}

// Ends a pass by doing what was asked for during it. Up to seven more placings are made for
// scrolls, fewer if a reload is pending, since that places everything anew anyway.
void BaseTableView::finishPlacing()
{
    int rounds = 0;
    // A data source that scrolled the table while it was asked gets one more pass per scroll,
    // within reason.
    while (std::exchange(m_placeAgain, false) && !m_reloadAgain && ++rounds < 8) {
        placeVisibleRows();
        hidePooledCells();
    }
    // Cleared before the reload below, which would otherwise only note itself as pending again.
    m_placing = false;
    if (std::exchange(m_reloadAgain, false))
        reloadData();
}

void BaseTableView::updateVisibleRows()
{
    // Reached, for example, when a reload shortens the range and the scroll bar moves its value
    // while the pass is still under way.
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    placeVisibleRows();
    hidePooledCells();
    trimReusePool();
    finishPlacing();
}

void BaseTableView::hidePooledCells()
{
    // isHidden() is asked rather than isVisible(): in a table not shown yet no cell is visible,
    // but one left unhidden would appear together with the table.
    for (const QPointer<UIBaseTableViewCell>& cell : std::as_const(m_reusePool)) {
        if (cell && !cell->isHidden())
            cell->hide();
    }
}

namespace {

double sanitizedHeight(double height)
{
    // NaN, infinity, 0 and -5 all become 0, so the running sums in measureRows() stay finite and
    // never go down. The binary searches over them need that order.
    if (!std::isfinite(height) || height <= 0)
        return 0;
    return std::min(height, BaseTableView::kMaximumRowHeight);
}

} // namespace

// Builds m_sections from the answers of the source and the delegate. Section tops count from the
// top of the whole content, row tops from the first row of their section. No row cell is made
// here.
void BaseTableView::measureRows()
{
    m_sections.clear();
    // Set before the check for a source, so a table without one still has room for its table
    // header.
    m_contentHeight = tableHeaderHeight();
    if (!m_dataSource)
        return;
    UIBaseTableView* table = themedTable();
    const int sectionCount =
        std::clamp(m_dataSource->numberOfSectionsInTableView(table), 0, kMaximumRows);
    // Rows past what a table holds are not shown; empty sections count too, so a source that
    // answers huge counts costs a bounded amount.
    qint64 budget = kMaximumRows;
    double y = tableHeaderHeight();
    m_sections.reserve(std::size_t(sectionCount));
    for (int index = 0; index < sectionCount && budget > 0; ++index) {
        Section section;
        section.top = y;
        section.rows = int(
            std::clamp<qint64>(m_dataSource->numberOfRowsInSection(table, index), 0, budget - 1));
        // The section itself costs one as well, hence the limit of budget - 1 above. With 10 left,
        // an answer of 50 rows is cut to 9 and leaves 0, which ends the loop.
        budget -= section.rows + 1;
        if (m_delegate)
            section.headerHeight =
                sanitizedHeight(m_delegate->heightForHeaderInSection(table, index));
        // One entry more than there are rows. Heights of 44, 60 and 44 give 0, 44, 104, 148: a
        // row's height is the next entry minus its own, also for the last row.
        section.rowTops.resize(std::size_t(section.rows) + 1);
        double rowY = 0;
        for (int row = 0; row < section.rows; ++row) {
            section.rowTops[std::size_t(row)] = rowY;
            rowY += m_delegate
                        ? sanitizedHeight(m_delegate->heightForRowAtIndexPath(table, {index, row}))
                        : kDefaultRowHeight;
        }
        section.rowTops.back() = rowY;
        // Stored before the header is asked for, because adoptHeader() reads the section back
        // through rectForHeaderInSection(). The local one is moved from, so the lines below use
        // m_sections.back().
        m_sections.push_back(std::move(section));
        if (m_sections.back().headerHeight <= 0) {
            // Without a height of its own the header decides it, so it is asked now.
            QWidget* header =
                m_delegate ? m_delegate->viewForHeaderInSection(table, index) : nullptr;
            // A widget already adopted for an earlier section cannot stand here too; this section
            // then counts as having no header.
            if (header && !isShownHeader(header)) {
                // The height has to be known before adoptHeader() takes the header's geometry from
                // it.
                m_sections.back().headerHeight = sanitizedHeight(header->height());
                adoptHeader(index, header);
            } else if (m_style == TableViewStyle::Grouped) {
                m_sections.back().headerHeight = kGroupedSectionGap;
            }
        }
        y = m_sections.back().bottom();
    }
    m_contentHeight = y;
}

// At least 1, so that the range placeVisibleRows() builds from it is not empty for a view without
// height.
double BaseTableView::viewHeight() const
{
    // A table not shown yet has not laid out its viewport; its own size is what it will show.
    return std::max(1, isVisible() ? viewport()->height() : contentsRect().height());
}

// Finds the sections that overlap the range by two binary searches, the first ending below the top
// and the last starting above the bottom. Touching is not overlapping: with sections at 0 to 100
// and 100 to 250, the range 100 to 120 gives the second alone.
std::optional<BaseTableView::Span> BaseTableView::spanBetween(double top, double bottom) const
{
    const auto firstSection =
        std::upper_bound(m_sections.begin(), m_sections.end(), top,
                         [](double y, const Section& section) { return y < section.bottom(); });
    if (firstSection == m_sections.end() || top >= bottom)
        return std::nullopt;
    const auto endSection =
        std::lower_bound(firstSection, m_sections.end(), bottom,
                         [](const Section& section, double y) { return section.top < y; });
    Span span;
    span.firstSection = int(firstSection - m_sections.begin());
    span.lastSection = int(endSection - m_sections.begin()) - 1;
    // Happens when the range ends above the first section, within the table header: the end search
    // stops at section 0 and the last section comes out as -1.
    if (span.lastSection < span.firstSection)
        return std::nullopt;
    return span;
}

// An empty result has last below first. For row tops 0, 44, 104, 148, the range 50 to 104 gives
// {1, 1}: row 1 is the first to end below 50, and row 2 starts at 104, not above it. A range
// inside the section's header gives {0, -1}.
std::pair<int, int> BaseTableView::rowsBetween(int section, double top, double bottom) const
{
    const Section& entry = m_sections[std::size_t(section)];
    const double from = top - entry.rowsTop();
    const double to = bottom - entry.rowsTop();
    const auto begin = entry.rowTops.begin();
    // The first row ending below the top, the last one starting above the bottom.
    const int first = int(std::upper_bound(begin + 1, entry.rowTops.end(), from) - (begin + 1));
    const int last = int(std::lower_bound(begin, begin + entry.rows, to) - begin) - 1;
    return {first, std::min(last, entry.rows - 1)};
}

// Lets go of what lies outside the wanted range first, so those cells are in the pool when the
// missing rows are filled. Rows that already have an entry are left alone, so the source is not
// asked again for a row that stays in range.
void BaseTableView::placeVisibleRows()
{
    const double scroll = verticalScrollBar()->value();
    const double view = viewHeight();
    // About a screen above and below, so a step of the wheel finds its rows made.
    const double top = scroll - view;
    // With a view of 600 scrolled to 1000, rows between 400 and 2200 are kept.
    const double bottom = scroll + 2 * view;
    const std::optional<Span> span = spanBetween(top, bottom);

    const auto inSpan = [&](const IndexPath& place) {
        if (!span || place.section < span->firstSection || place.section > span->lastSection)
            return false;
        const auto [first, last] = rowsBetween(place.section, top, bottom);
        return place.row >= first && place.row <= last;
    };
    // Collected first, because releasing a cell changes the map being walked.
    QList<quint64> leaving;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        if (!inSpan(placeOfKey(it.key())))
            leaving.append(it.key());
    }
    // A cell leaving stays shown until the pass is over: most are handed out again for the
    // rows coming in, and a hide and show of each of their widgets was most of a scroll step.
    // One holding the focus goes at once, so no field keeps it under another row.
    const QWidget* focus = QApplication::focusWidget();
    for (quint64 key : std::as_const(leaving)) {
        const UIBaseTableViewCell* cell = m_cells.value(key);
        releaseCell(key, cell != nullptr && focus != nullptr &&
                             (cell == focus || cell->isAncestorOf(focus)));
    }
    QList<int> leavingHeaders;
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
        const QRectF header = rectForHeaderInSection(it.key());
        if (!span || it.key() < span->firstSection || it.key() > span->lastSection ||
            header.bottom() <= top || header.top() >= bottom)
            leavingHeaders.append(it.key());
    }
    // take() comes before the disposal; with its entry still in the map, isShownHeader() would
    // find the header and keep it.
    for (int section : std::as_const(leavingHeaders))
        disposeHeader(m_headers.take(section));
    // Checked only here, so that a range without sections still releases the old cells and
    // headers.
    if (!span)
        return;

    // The delegate and the data source run inside this loop. When one of them asks for a reload
    // the walk stops, as the remaining rows are about to be measured and placed anew.
    const quint64 reloads = m_reloads;
    for (int section = span->firstSection; section <= span->lastSection; ++section) {
        const Section& entry = m_sections[std::size_t(section)];
        // Only the upper edge needs a test: the sections of a span all start above the bottom.
        if (entry.headerHeight > 0 && entry.top + entry.headerHeight > top &&
            !m_headers.contains(section)) {
            placeHeader(section);
            if (m_reloadAgain || reloads != m_reloads)
                return;
        }
        const auto [first, last] = rowsBetween(section, top, bottom);
        for (int row = first; row <= last; ++row) {
            // A row of no height shows nothing; a source of many such rows must not make a
            // cell for each.
            if (entry.rowTops[std::size_t(row) + 1] <= entry.rowTops[std::size_t(row)] ||
                m_cells.contains(placeKey({section, row})))
                continue;
            placeCell({section, row});
            if (m_reloadAgain || reloads != m_reloads)
                return;
        }
    }
}

void BaseTableView::placeCell(const IndexPath& indexPath)
{
    const quint64 key = placeKey(indexPath);
    // Marked first: a row whose source answers null is not asked again until it leaves.
    m_cells.insert(key, nullptr);
    UIBaseTableView* table = themedTable();
    UIBaseTableViewCell* cell =
        m_dataSource ? m_dataSource->cellForRowAtIndexPath(table, indexPath) : nullptr;
    // One widget can stand in one row only.
    if (!cell || m_places.contains(cell) || !m_cells.contains(key))
        return;
    // A source may hand over a cell it kept itself without dequeuing it. Left in the pool, the
    // same widget could be given to a second row.
    m_reusePool.removeIf(
        [cell](const QPointer<UIBaseTableViewCell>& pooled) { return pooled == cell; });
    m_cells.insert(key, cell);
    m_places.insert(cell, key);
    // Changing the parent hides a widget, so a reused cell that is already on the sheet is spared
    // it.
    if (cell->parentWidget() != m_content)
        cell->setParent(m_content);
    const bool selected = m_selected && *m_selected == indexPath;
    // A reused cell still has the look of its former row.
    if (cell->isSelected() != selected)
        cell->setSelected(selected);
    connectCell(cell);
    cell->setGeometry(onSheet(rectForRowAtIndexPath(indexPath)));
    if (m_delegate)
        m_delegate->willDisplayCell(table, cell, indexPath);
    // willDisplayCell() is foreign code and may have caused the cell to be deleted or moved. The
    // map is asked by key, and the pointer is used only if it still stands there.
    if (m_cells.value(key) == cell)
        cell->show();
}

// Takes the cell out of its row and puts it at the end of the pool. With hide false it stays on
// screen, and the caller must run hidePooledCells() once its pass is done.
void BaseTableView::releaseCell(quint64 key, bool hide)
{
    const QPointer<UIBaseTableViewCell> cell = m_cells.take(key);
    // A null entry is a row whose source gave no cell; removing the mark lets the source be asked
    // again.
    if (!cell)
        return;
    m_places.remove(cell.data());
    if (hide)
        cell->hide();
    // Between setCellClass() and the next reload, own cells that leave are deleted instead of
    // pooled. Deletion is deferred, since the cell's own event may still be on the stack.
    if (m_discardOwnCells && cell->reuseIdentifier() == cellIdentifier()) {
        cell->hide();
        cell->deleteLater();
        return;
    }
    m_reusePool.append(cell);
}

void BaseTableView::trimReusePool()
{
    m_reusePool.removeIf([](const QPointer<UIBaseTableViewCell>& cell) { return cell.isNull(); });
    // As many spares are kept as there are entries in rows, but no fewer than kMinimumReusePool.
    // The oldest go first, because dequeuing takes from the other end.
    const qsizetype keep = std::max<qsizetype>(kMinimumReusePool, m_cells.size());
    while (m_reusePool.size() > keep) {
        const QPointer<UIBaseTableViewCell> cell = m_reusePool.takeFirst();
        if (cell) {
            cell->hide();
            cell->deleteLater();
        }
    }
}

bool BaseTableView::isShownHeader(const QWidget* header) const
{
    // Sections marked as having no header hold a null view, which a null argument would match.
    // Callers therefore rule out null before asking.
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
        if (it.value().view == header)
            return true;
    }
    return false;
}

void BaseTableView::placeHeader(int section)
{
    // Marked first, like a row: a section without a header is not asked again while in view.
    m_headers.insert(section, ShownHeader{});
    QWidget* header =
        m_delegate ? m_delegate->viewForHeaderInSection(themedTable(), section) : nullptr;
    // The delegate has just run, so the mark is looked up again before the header is put in its
    // place.
    if (header && m_headers.contains(section) && !isShownHeader(header))
        adoptHeader(section, header);
}

// Settles who owns the header. One without a parent becomes the table's and is deleted when it
// leaves; one with a parent belongs to a screen, and that parent is remembered so the header can
// be given back.
void BaseTableView::adoptHeader(int section, QWidget* header)
{
    ShownHeader shown;
    shown.view = header;
    // An adopted header has the sheet as its parent, so its real home can only come from
    // m_headerHomes. If there is none there, the header is the table's own.
    if (header->parentWidget() == m_content) {
        if (const auto home = m_headerHomes.constFind(header); home != m_headerHomes.cend()) {
            shown.screenOwned = true;
            shown.home = home.value();
        }
    } else if (header->parent() != nullptr) {
        shown.screenOwned = true;
        shown.home = header->parentWidget();
        m_headerHomes.insert(header, shown.home);
        connect(header, &QObject::destroyed, this, &BaseTableView::forgetHeader,
                Qt::UniqueConnection);
    }
    m_headers.insert(section, shown);
    if (header->parentWidget() != m_content)
        header->setParent(m_content);
    header->setGeometry(onSheet(rectForHeaderInSection(section)));
    header->show();
}

void BaseTableView::disposeHeader(const ShownHeader& header)
{
    // Handed again for another section in the meantime: it stays.
    if (!header.view || isShownHeader(header.view))
        return;
    QWidget* view = header.view;
    view->hide();
    if (!header.screenOwned) {
        view->deleteLater();
        return;
    }
    // Forgotten on the way home; the next adoption notes whatever parent the header has by then.
    m_headerHomes.remove(view);
    // Without a home to return to, the header is deleted rather than left on the sheet.
    if (header.home)
        view->setParent(header.home);
    else
        view->deleteLater();
}

// The cell still carries the content of its former row, so the caller must set everything it
// shows. It has left the pool and comes back only after standing in a row again.
UIBaseTableViewCell* BaseTableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    // The latest to wait first: it is the likeliest to be laid out already.
    for (qsizetype i = m_reusePool.size() - 1; i >= 0; --i) {
        UIBaseTableViewCell* cell = m_reusePool.at(i);
        if (cell && cell->reuseIdentifier() == identifier) {
            m_reusePool.removeAt(i);
            return cell;
        }
    }
    return nullptr;
}

// Counts what was last measured instead of asking the source, so it agrees with the rows laid out
// even when the data has changed since.
int BaseTableView::numberOfSections() const
{
    return static_cast<int>(m_sections.size());
}

int BaseTableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return m_sections[std::size_t(section)].rows;
}

// Null for a place outside the table, for a row too far from the view to have a cell, and for one
// whose source gave none.
UIBaseTableViewCell* BaseTableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return nullptr;
    return m_cells.value(placeKey(indexPath));
}

// m_places is m_cells turned round, without the null marks; code that changes one has to change
// the other.
std::optional<IndexPath> BaseTableView::indexPathForCell(const UIBaseTableViewCell* cell) const
{
    const auto found = m_places.constFind(cell);
    if (!cell || found == m_places.cend())
        return std::nullopt;
    return placeOfKey(found.value());
}

std::optional<IndexPath> BaseTableView::indexPathForSelectedRow() const
{
    return m_selected;
}

// The selection is kept as a place, so a row without a cell can be selected and gets its look when
// placeCell() makes one. Neither the delegate nor the signal is told; eventFilter() does that for
// clicks.
void BaseTableView::selectRowAtIndexPath(const IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return;
    if (m_selected) {
        if (UIBaseTableViewCell* previous = cellForRowAtIndexPath(*m_selected))
            previous->setSelected(false);
    }
    m_selected = indexPath;
    if (UIBaseTableViewCell* cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(true);
}

// Measured from the top of the whole content, not of the sheet; onSheet() converts it. Grouped
// rows are narrowed by kGroupedInset on both sides. A place outside the table gives a null
// rectangle.
QRectF BaseTableView::rectForRowAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return {};
    const Section& section = m_sections[std::size_t(indexPath.section)];
    const double inset = m_style == TableViewStyle::Grouped ? kGroupedInset : 0;
    const double top = section.rowsTop() + section.rowTops[std::size_t(indexPath.row)];
    const double height = section.rowTops[std::size_t(indexPath.row) + 1] -
                          section.rowTops[std::size_t(indexPath.row)];
    return {inset, top, std::max(0.0, contentWidth() - 2 * inset), height};
}

QRectF BaseTableView::rectForHeaderInSection(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return {};
    const Section& entry = m_sections[std::size_t(section)];
    return {0, entry.top, contentWidth(), entry.headerHeight};
}

std::optional<IndexPath> BaseTableView::indexPathForRowAtPoint(const QPointF& point) const
{
    // Half a pixel is enough to hit a row. At 43.9, with rows meeting at 44, the range touches
    // both and the first, upper one is taken.
    const std::optional<Span> span = spanBetween(point.y(), point.y() + 0.5);
    if (!span)
        return std::nullopt;
    for (int section = span->firstSection; section <= span->lastSection; ++section) {
        const auto [first, last] = rowsBetween(section, point.y(), point.y() + 0.5);
        // The rectangle test turns away points on a section header and in the side margins of a
        // grouped table.
        if (first <= last && rectForRowAtIndexPath({section, first}).contains(point))
            return IndexPath{section, first};
    }
    return std::nullopt;
}

void BaseTableView::scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position)
{
    const QRectF row = rectForRowAtIndexPath(indexPath);
    if (row.isNull())
        return;
    // Brings the scroll range up to date, as the value is clamped to it below.
    layoutContent();
    const double view = viewHeight();
    double value = verticalScrollBar()->value();
    switch (position) {
    case ScrollPosition::Top:
        value = row.top();
        break;
    case ScrollPosition::Middle:
        value = row.center().y() - view / 2;
        break;
    case ScrollPosition::Bottom:
        value = row.bottom() - view;
        break;
    // Moves no further than needed: in a view of 600 at 0, a row from 700 to 744 scrolls to 144,
    // and a row already in view leaves the value as it is.
    case ScrollPosition::None:
        if (row.top() < value)
            value = row.top();
        else if (row.bottom() > value + view)
            value = row.bottom() - view;
        break;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(
        int(std::clamp(std::round(value), double(bar->minimum()), double(bar->maximum()))));
    // Also when the value did not change: the row's cell is made now.
    updateVisibleRows();
}

// These are the rows that have cells, so they include those made ahead above and below the view.
QList<IndexPath> BaseTableView::indexPathsForVisibleRows() const
{
    QList<quint64> keys;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        if (it.value())
            keys.append(it.key());
    }
    std::sort(keys.begin(), keys.end());
    QList<IndexPath> places;
    places.reserve(keys.size());
    for (quint64 key : std::as_const(keys))
        places.append(placeOfKey(key));
    return places;
}

QList<UIBaseTableViewCell*> BaseTableView::visibleCells() const
{
    QList<UIBaseTableViewCell*> cells;
    for (const IndexPath& place : indexPathsForVisibleRows())
        cells.append(cellForRowAtIndexPath(place));
    return cells;
}

double BaseTableView::contentHeight() const
{
    return m_contentHeight;
}

double BaseTableView::contentWidth() const
{
    return isVisible() ? viewport()->width() : contentsRect().width();
}

QWidget* BaseTableView::tableHeaderView() const
{
    return m_tableHeaderView;
}

// The table takes the view over and deletes it once it is replaced. The rows start below the
// height it has at the reload, so a later change of its height needs another reloadData().
void BaseTableView::setTableHeaderView(QWidget* view)
{
    if (view == m_tableHeaderView)
        return;
    if (m_tableHeaderView) {
        m_tableHeaderView->hide();
        m_tableHeaderView->deleteLater();
    }
    m_tableHeaderView = view;
    if (view) {
        view->setParent(m_content);
        view->show();
    }
    reloadData();
}

double BaseTableView::tableHeaderHeight() const
{
    return m_tableHeaderView ? sanitizedHeight(m_tableHeaderView->height()) : 0.0;
}

namespace {

// What the scroll bar can span.
int wholeHeight(double contentHeight)
{
    // Rounded up so that a last part of a pixel can be reached: 1200.2 gives 1201. The cap comes
    // before the cast, as converting a larger double to int is undefined.
    return int(std::min(std::ceil(contentHeight), double(INT_MAX)));
}

} // namespace

void BaseTableView::layoutContent()
{
    const int whole = wholeHeight(m_contentHeight);
    // Qt limits how tall a widget can be, so longer content gets a sheet of kContentWindow that
    // placeSheet() slides along it.
    m_content->resize(int(contentWidth()), std::min(whole, kContentWindow));
    // Set before the table is shown too: a table scrolled before that needs the range now.
    QScrollBar* bar = verticalScrollBar();
    const int view = int(viewHeight());
    // Content of 1500 in a view of 600 scrolls from 0 to 900. A value beyond the new end is pulled
    // back, which sends valueChanged and so reaches updateVisibleRows().
    bar->setRange(0, std::max(0, whole - view));
    bar->setPageStep(view);
    placeSheet();
    // Done even when the sheet has not moved, because a new width changes the geometry of the
    // cells as well.
    placeSheetChildren();
}

QRect BaseTableView::onSheet(const QRectF& rect) const
{
    // A row at 50000 in the content lies at 2000 on a sheet whose window starts at 48000.
    // Subtracting before rounding keeps the numbers within the sheet.
    return rect.translated(0, -m_windowTop).toRect();
}

bool BaseTableView::placeSheet()
{
    // The sums below are made in 64 bits, since a value near the int limit plus two views would
    // overflow.
    const qint64 value = verticalScrollBar()->value();
    const qint64 view = qint64(viewHeight());
    const qint64 sheet = m_content->height();
    const qint64 lastTop = std::max<qint64>(0, wholeHeight(m_contentHeight) - sheet);
    qint64 top = m_windowTop;
    // The rows made around the view, a screen above and below it, must lie on the sheet.
    if (value - view < top || value + 2 * view > top + sheet || top > lastTop)
        top = value + view / 2 - sheet / 2;
    // The sheet is centred on the view, then kept within the content. A sheet of 10000 with a view
    // of 600 at 20000 gets its window at 15300 and is moved to -4700 in the viewport.
    top = std::clamp<qint64>(top, 0, lastTop);
    // Moving the sheet carries its children along. Only a changed window alters their places on
    // it, and then the caller must run placeSheetChildren().
    const bool moved = top != m_windowTop;
    m_windowTop = int(top);
    m_content->move(0, int(top - value));
    return moved;
}

void BaseTableView::placeSheetChildren()
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        if (it.value())
            it.value()->setGeometry(onSheet(rectForRowAtIndexPath(placeOfKey(it.key()))));
    }
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
        if (it.value().view)
            it.value().view->setGeometry(onSheet(rectForHeaderInSection(it.key())));
    }
    if (m_tableHeaderView)
        m_tableHeaderView->setGeometry(onSheet(QRectF(0, 0, contentWidth(), tableHeaderHeight())));
}

void BaseTableView::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // In the common case a scroll moves this one widget; the rows coming in are made afterwards
    // through the valueChanged connection.
    if (placeSheet())
        placeSheetChildren();
}

QPointF BaseTableView::contentPointAt(const QPoint& viewportPoint) const
{
    return QPointF(viewportPoint.x(), double(viewportPoint.y()) + verticalScrollBar()->value());
}

void BaseTableView::ensureVisible(int x, int y, int xmargin, int ymargin)
{
    // The rows are as wide as the view; only the height scrolls.
    Q_UNUSED(x)
    Q_UNUSED(xmargin)
    QScrollBar* bar = verticalScrollBar();
    // y counts from the top of the content. In a view of 600 at 0, y 700 with a margin of 50
    // scrolls to 150, which leaves 50 below the point.
    const int view = viewport()->height();
    if (y - ymargin < bar->value())
        bar->setValue(std::max(0, y - ymargin));
    else if (y > bar->value() + view - ymargin)
        bar->setValue(std::min(y - view + ymargin, bar->maximum()));
}

void BaseTableView::ensureWidgetVisible(const QWidget* child, int xmargin, int ymargin)
{
    Q_UNUSED(xmargin)
    if (!child || !m_content->isAncestorOf(child))
        return;
    QRect place(child->mapTo(m_content, QPoint(0, 0)), child->size());
    // mapTo() gave a place on the sheet; adding the window's top makes it comparable with the
    // scroll value.
    place.translate(0, m_windowTop);
    QScrollBar* bar = verticalScrollBar();
    const int view = viewport()->height();
    // A child wholly in view causes no scroll, even when its margins stick out.
    if (place.top() >= bar->value() && place.bottom() < bar->value() + view)
        return;
    // With its margins a child taller than the view is centred; otherwise it is brought to the
    // nearer edge. QRect::bottom() is the last pixel inside, hence the + 1 there: a bottom of 699
    // in a view of 600 scrolls to 100.
    place.adjust(0, -ymargin, 0, ymargin);
    if (place.height() > view)
        bar->setValue(place.center().y() - view / 2);
    else if (place.bottom() >= bar->value() + view)
        bar->setValue(place.bottom() - view + 1);
    else if (place.top() < bar->value())
        bar->setValue(place.top());
}

bool BaseTableView::focusNextPrevChild(bool next)
{
    if (!QAbstractScrollArea::focusNextPrevChild(next))
        return false;
    // Tab can reach a field in a row made beyond the view. Scrolling to it also makes the rows
    // after it, so there is a next field to step to.
    if (const QWidget* focus = focusWidget())
        ensureWidgetVisible(focus);
    return true;
}

QSize BaseTableView::sizeHint() const
{
    const int frame = 2 * frameWidth();
    const int line = fontMetrics().height();
    // The height comes from the content, as the sheet itself may be shorter. The hint stops at 36
    // by 24 line heights: with lines of 16 pixels, 576 by 384.
    const QSize content(m_content->width(),
                        std::min(wholeHeight(m_contentHeight), QWIDGETSIZE_MAX));
    return (QSize(frame, frame) + content).boundedTo(QSize(36 * line, 24 * line));
}

QVariantList BaseTableView::array() const
{
    return m_array;
}

// Does not reload. The measured rows stay until reloadData(), and a row past the end of a shorter
// array meanwhile gets a null item.
void BaseTableView::setArray(const QVariantList& array)
{
    m_array = array;
}

// A negative row or one past the end gives an invalid QVariant.
QVariant BaseTableView::itemAtRow(int row) const
{
    return m_array.value(row);
}

// Rows already shown keep their cells until the next reload, which clears the flag set here.
void BaseTableView::setCellClass(CellClass cellClass)
{
    m_cellClass = std::move(cellClass);
    // Cells of the old class must not come back from the pool.
    m_discardOwnCells = true;
}

UIBaseTableViewCell::AccessoryType BaseTableView::cellAccessoryType() const
{
    return m_cellAccessoryType;
}

// Like the two button settings below, this is applied when an own cell is filled, so rows already
// shown change only when they are filled again.
void BaseTableView::setCellAccessoryType(UIBaseTableViewCell::AccessoryType type)
{
    m_cellAccessoryType = type;
}

bool BaseTableView::cellAccessoryButtonShow() const
{
    return m_cellAccessoryButtonShow;
}

void BaseTableView::setCellAccessoryButtonShow(bool show)
{
    m_cellAccessoryButtonShow = show;
}

void BaseTableView::setCellAccessoryButtonName(const QString& name)
{
    m_cellAccessoryButtonName = name;
}

double BaseTableView::rowHeight() const
{
    return m_rowHeight;
}

// An empty selector brings back the default. No load is started, and one already queued keeps the
// selector it was posted with.
void BaseTableView::setSelectorInLogic(SelectorInLogic selector)
{
    m_selectorInLogic = selector ? std::move(selector) : SelectorInLogic(liveObjects);
}

BaseTableView::SelectorInLogic BaseTableView::selectorInLogic() const
{
    return m_selectorInLogic;
}

void BaseTableView::setLogic(BaseLogic* logic)
{
    if (!logic) {
        setLogic(std::shared_ptr<BaseLogic>());
        return;
    }
    // The same logic keeps the holder it has and is simply loaded again.
    if (logic == m_logic.get()) {
        setLogic(m_logic);
        return;
    }
    // The open profile's provider owns its logics; holding the provider holds the logic.
    std::shared_ptr<BaseLogic> held;
    // The shared pointer made here counts as a holder of the provider but points at the logic, so
    // a queued load keeps both alive. Any other logic gets a deleter that does nothing: its
    // lifetime stays with its owner, and the load guard keeps queued loads off it once the table
    // has let go.
    if (std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
        provider && logic->provider() == provider.get())
        held = std::shared_ptr<BaseLogic>(provider, logic);
    else
        held = std::shared_ptr<BaseLogic>(logic, [](BaseLogic*) {});
    setLogic(std::move(held));
}

void BaseTableView::setLogic(std::shared_ptr<BaseLogic> logic)
{
    // Must come before the old logic is released below, as it waits for a load that may be using
    // it. The same logic keeps its guard and its queued loads.
    if (m_logic.get() != logic.get())
        revokeLoads();
    if (m_logic) {
        // Also for the same logic, which would otherwise tell the table twice.
        m_logic->removeTarget(this);
        if (m_logic.get() != logic.get())
            m_logic.reset();
    }
    m_logic = std::move(logic);
    if (!m_logic)
        return;

    // Captured as a bare pointer and only compared. A shared one in the callback would let the
    // logic's own list of targets keep it alive.
    BaseLogic* const attached = m_logic.get();
    m_logic->addTarget(
        this, [this] { loadItems(); }, {},
        [this, attached] {
            // The logic is going away (its provider closes, or it is destroyed). It may be
            // told so on any thread and from inside its own tear-down, so the table lets go on
            // the main thread and never releases the logic within that call.
            auto detach = [this, attached] {
                // A detach posted to the main thread may arrive after another logic was attached,
                // which must then stay.
                if (m_logic.get() == attached)
                    detachLogic();
            };
            if (isMainThread())
                detach();
            else
                onMain(this, detach);
        });

    // One guard serves the loads queued for this logic until revokeLoads() drops it, so a single
    // revocation stops them together.
    if (!m_loadGuard)
        m_loadGuard = std::make_shared<LoadGuard>();
    // Reloads with the array as it is, so the old rows stay under the indicator until the load is
    // finished.
    showLoadIndicator();
    // The task brings its own logic holder and a copy of the selector, so later setters do not
    // touch it. The table is held weakly and may be gone when the task runs.
    q_loadTransactionData().async(
        [logic = m_logic, selector = m_selectorInLogic, table = QPointer<BaseTableView>(this),
         guard = m_loadGuard] { loadFrom(logic, selector, table, guard); });
}

BaseLogic* BaseTableView::logic() const
{
    return m_logic.get();
}

// Called when the logic reports a change. The selector runs on the calling thread, without the
// indicator, and as no guard is passed revokeLoads() does not wait for it.
void BaseTableView::loadItems()
{
    if (m_logic)
        loadFrom(m_logic, m_selectorInLogic, QPointer<BaseTableView>(this));
}

void BaseTableView::loadFrom(const std::shared_ptr<BaseLogic>& logic,
                             const SelectorInLogic& selector, const QPointer<BaseTableView>& table,
                             const std::shared_ptr<LoadGuard>& guard)
{
    // No value means the load was revoked or failed and the old array stays. An empty list is a
    // result and clears the table.
    std::optional<QVariantList> rows;
    {
        // Released at the end of this block, before the result is posted, so a waiting
        // revokeLoads() is held up by the selector alone.
        std::unique_lock<std::mutex> lock;
        if (guard)
            lock = std::unique_lock<std::mutex>(guard->mutex);
        // A revoked load still hands over, so the indicator it was shown for hides.
        if (!guard || !guard->revoked) {
            try {
                rows = selector(*logic);
            } catch (...) {
                // The exception ends here and the result is still posted without rows, so the
                // indicator does not stay up after a failure.
                logCaughtException("loadItems");
            }
        }
    }
    // The worker only computes; the table's array is replaced on the main thread, right
    // before the reload that shows it, so every reload shows the load that posted it.
    onMain([table, rows = std::move(rows)]() mutable {
        // Looked up on the main thread just before use, as the table may have been destroyed while
        // the result was waiting.
        if (table)
            table->finishLoad(std::move(rows));
    });
}

void BaseTableView::finishLoad(std::optional<QVariantList> rows)
{
    if (rows)
        m_array = std::move(*rows);
    hideLoadIndicator();
}

// Blocks until a running guarded selector has returned. After that no guarded load touches the
// logic again, and the next setLogic() makes a new guard.
void BaseTableView::revokeLoads()
{
    const std::shared_ptr<LoadGuard> guard = std::exchange(m_loadGuard, nullptr);
    if (!guard)
        return;
    const std::lock_guard<std::mutex> lock(guard->mutex);
    guard->revoked = true;
}

// The array and the rows stay as they are; only the link to the logic goes.
void BaseTableView::detachLogic()
{
    // Released on a later turn, never inside the logic's own notice.
    onMain([dropped = std::move(m_logic)] {});
    m_logic.reset();
}

void BaseTableView::showLoadIndicator()
{
    createIndicatorIfNeed()->showLoadIndicator();
    reloadData();
}

void BaseTableView::hideLoadIndicator()
{
    // The new rows are placed first, so the indicator does not uncover the old ones.
    reloadData();
    if (m_loadIndicatorView)
        m_loadIndicatorView->hideLoadIndicator();
}

LoadIndicatorView* BaseTableView::loadIndicatorView() const
{
    return m_loadIndicatorView;
}

// The queue belongs to the indicator view, so asking for it creates the view when there is none.
// The setters and the period getters below do the same, while indicatorType() and
// loadIndicatorView() report without creating.
SerialQueue& BaseTableView::q_loadTransactionData()
{
    return createIndicatorIfNeed()->q_loadData();
}

int BaseTableView::indicatorType() const
{
    return m_loadIndicatorView ? m_loadIndicatorView->indicatorType() : 0;
}

void BaseTableView::setIndicatorType(int type)
{
    createIndicatorIfNeed()->setIndicatorType(type);
}

QDateTime BaseTableView::lastLoadPeriodBeginDate()
{
    return createIndicatorIfNeed()->lastLoadPeriodBeginDate();
}

void BaseTableView::setLastLoadPeriodBeginDate(const QDateTime& date)
{
    createIndicatorIfNeed()->setLastLoadPeriodBeginDate(date);
}

bool BaseTableView::loadLastPeriod()
{
    return createIndicatorIfNeed()->loadLastPeriod();
}

void BaseTableView::setLoadLastPeriod(bool loadLastPeriod)
{
    createIndicatorIfNeed()->setLoadLastPeriod(loadLastPeriod);
}

void BaseTableView::customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell,
                                                   const IndexPath& indexPath)
{
    if (!cell)
        return;
    // A plain row without an accessory button gets kUntaggedCell; the others carry their place, so
    // a handler can find the row from the view it is given.
    const bool placed = m_style == TableViewStyle::Grouped || cell->accessoryButtonShow();
    const int tag = placed ? placeTag(indexPath) : kUntaggedCell;
    setViewTag(cell, tag);
    if (cell->accessoryButtonShow())
        setViewTag(cell->accessoryButton(), tag);
}

QVariantList BaseTableView::toVariants(const QList<KeyedObjectPtr>& objects)
{
    QVariantList variants;
    variants.reserve(objects.size());
    for (const KeyedObjectPtr& object : objects)
        variants.append(keyedobject::toVariant(object));
    return variants;
}

int BaseTableView::ownNumberOfRows()
{
    return int(m_array.size());
}

UIBaseTableViewCell* BaseTableView::ownCellForRowAtIndexPath(const IndexPath& indexPath)
{
    // A pooled cell is preferred, then the set factory; a plain cell is the fallback when there is
    // no factory or it returns null.
    UIBaseTableViewCell* cell = dequeueReusableCellWithIdentifier(cellIdentifier());
    if (!cell && m_cellClass)
        cell = m_cellClass(cellIdentifier());
    if (!cell)
        cell = new UIBaseTableViewCell(cellIdentifier());
    // Set in full for new and pooled cells alike, since a pooled one still has the settings and
    // the item of its last row.
    cell->setAccessoryType(m_cellAccessoryType);
    cell->setAccessoryButtonShow(m_cellAccessoryButtonShow);
    cell->setAccessoryButtonName(m_cellAccessoryButtonName);
    cell->setItem(itemAtRow(indexPath.row));
    // Done even when the button is not shown. For a shown one the call below writes the place tag
    // over it, which in section 0 is the row again as long as it is below kUntaggedCell.
    setViewTag(cell->accessoryButton(), indexPath.row);
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double BaseTableView::ownHeightForHeaderInSection(int section)
{
    Q_UNUSED(section)
    return 0;
}

void BaseTableView::ownDidSelectRowAtIndexPath(const IndexPath& indexPath)
{
    // The rows on screen date from the last reload, while setArray() may have put in a shorter
    // array since.
    if (indexPath.row < 0 || indexPath.row >= m_array.size())
        return;
    if (m_tableDelegate)
        m_tableDelegate->selectItem(m_array.at(indexPath.row));
}

void BaseTableView::ownAccessoryButtonTappedForRowWithIndexPath(const IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_array.size())
        return;
    if (m_tableDelegate)
        m_tableDelegate->accessoryItem(m_array.at(indexPath.row));
}

LoadIndicatorView* BaseTableView::createIndicatorIfNeed()
{
    // A child of the table rather than of the sheet, so it does not scroll with the rows.
    // resizeEvent() keeps it as large as the table.
    if (!m_loadIndicatorView) {
        m_loadIndicatorView = new LoadIndicatorView(QRectF(0, 0, width(), height()), this);
        m_loadIndicatorView->setIndicatorType(1);
        m_loadIndicatorView->show();
    }
    return m_loadIndicatorView;
}

void BaseTableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Cells take their width from the view, so those in place are fitted before missing ones are
    // added for a taller view.
    layoutContent();
    updateVisibleRows();
    if (m_loadIndicatorView)
        m_loadIndicatorView->setFrame(QRectF(0, 0, width(), height()));
}

void BaseTableView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The viewport is laid out now; until then the table's own size stood for it.
    layoutContent();
    updateVisibleRows();
}

// Installed on each placed cell by connectCell(). A click counts when the left button is released
// within the cell, so dragging off it before letting go cancels the click.
bool BaseTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* cell = qobject_cast<UIBaseTableViewCell*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint position = mouse->position().toPoint();
        if (cell && mouse->button() == Qt::LeftButton && cell->rect().contains(position)) {
            // A pooled cell has no place and is ignored. The place is a copy, so it stays valid
            // when the delegate reloads the table in the calls below.
            if (const std::optional<IndexPath> indexPath = indexPathForCell(cell)) {
                // The built-in detail button is drawn by the cell, not a widget of its own, so
                // a click on it is told apart by where it lands.
                const QWidget* detail = cell->findChild<QWidget*>(QStringLiteral("typeAccessory"),
                                                                  Qt::FindDirectChildrenOnly);
                if (cell->accessoryType() ==
                        UIBaseTableViewCell::AccessoryType::DetailDisclosureButton &&
                    detail && detail->isVisible() && detail->geometry().contains(position)) {
                    if (m_delegate)
                        m_delegate->accessoryButtonTappedForRowWithIndexPath(themedTable(),
                                                                             *indexPath);
                } else {
                    // Selected before anyone is told, so the delegate and then the signal's
                    // receivers already find the new row in indexPathForSelectedRow().
                    selectRowAtIndexPath(*indexPath);
                    if (m_delegate)
                        m_delegate->didSelectRowAtIndexPath(themedTable(), *indexPath);
                    emit didSelectRowAtIndexPath(*indexPath);
                }
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void BaseTableView::forwardAccessoryClick(QAbstractButton* button)
{
    // Read at click time, so a cell delegate set after the rows were made still hears them.
    if (m_cellDelegate)
        m_cellDelegate->accessoryButtonClick(button);
}

// The cast is not checked: it holds only for an object created as a UIBaseTableView, so this class
// must not be instantiated by itself.
UIBaseTableView* BaseTableView::themedTable()
{
    return static_cast<UIBaseTableView*>(this);
}

// Runs each time a cell is placed, so it has to bear repeating: Qt does not keep the same event
// filter twice, and the unique connections are not doubled.
void BaseTableView::connectCell(UIBaseTableViewCell* cell)
{
    cell->installEventFilter(this);
    connect(cell, &UIBaseTableViewCell::accessoryButtonClick, this,
            &BaseTableView::forwardAccessoryClick, Qt::UniqueConnection);
    // A cell its screen deletes leaves its row empty, never a stale entry for a new widget
    // that happens to get the same address.
    connect(cell, &QObject::destroyed, this, &BaseTableView::forgetCell, Qt::UniqueConnection);
}

void BaseTableView::forgetHeader(QObject* header)
{
    // The widget is already being destroyed, so only its address is used. Left in the map, that
    // address could give a later widget a home it never had.
    m_headerHomes.remove(header);
}

void BaseTableView::forgetCell(QObject* cell)
{
    // Only the address is looked up here as well. Both maps lose their entry, so the next pass
    // asks the source for this row again. A pooled cell is not in m_places; its QPointer turns
    // null and trimReusePool() drops it.
    if (const auto found = m_places.constFind(cell); found != m_places.cend()) {
        m_cells.remove(found.value());
        m_places.erase(found);
    }
}

} // namespace dorvask
