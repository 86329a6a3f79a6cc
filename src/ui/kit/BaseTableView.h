#pragma once

#include "foundation/KeyedObject.h"
#include "ui/kit/UIBaseTableViewCell.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QRectF>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;

namespace dorvask {

class BaseLogic;
class LoadIndicatorView;
class SerialQueue;
class UIBaseTableView;
class UIBaseTableViewCellDelegate;

// A row of a table: its section and its place in that section, both from 0.
struct IndexPath
{
    int section = 0;
    int row = 0;

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

enum class TableViewStyle
{
    Plain = 0,
    Grouped = 1,
};

// Where a table's rows come from. The table asks for cells only for the rows on screen (and a
// margin around them), so a source of any size costs its row count and the cells in view.
// The table owns the cells it is handed; a cell whose row leaves the view waits, hidden, in the
// table's reuse pool, where dequeueReusableCellWithIdentifier() hands it out again. The pool
// keeps a bounded number of cells; the ones waiting longest beyond that are deleted.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSectionsInTableView(UIBaseTableView* tableView);
    virtual int numberOfRowsInSection(UIBaseTableView* tableView, int section) = 0;
    // Null leaves the row empty. A cell taken from dequeueReusableCellWithIdentifier() or one
    // the source handed out before may be handed out again; a cell that stands in another row
    // on screen leaves this row empty.
    virtual UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath) = 0;

protected:
    TableViewDataSource() = default;
    TableViewDataSource(const TableViewDataSource&) = default;
    TableViewDataSource& operator=(const TableViewDataSource&) = default;
};

// How a table's rows look and what a click on them does; every answer has a default.
class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;

    // Asked for every row at each reload, without making its cell, so it must be cheap.
    // Negative or non-finite heights count as 0.
    virtual double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath);
    // A section header, asked when its section comes into view. Null shows none.
    //
    // Who deletes it follows its parent when it is handed over. A header without a parent
    // becomes the table's, and the table deletes it once it no longer shows it (a reload that
    // does not hand it again, or its section scrolled far out of view). A header that has a
    // parent (a screen that keeps its headers makes them its own children) stays the screen's:
    // the table shows it while it is handed, and when it no longer shows it, hides it and gives
    // it back to that parent. A screen may hand the same header on every reload either way.
    virtual QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section);
    // 0 or less: the header's own height, when the section has a header.
    virtual double heightForHeaderInSection(UIBaseTableView* tableView, int section);
    // Just before the cell is placed in the table.
    virtual void willDisplayCell(UIBaseTableView* tableView, UIBaseTableViewCell* cell,
                                 const IndexPath& indexPath);
    virtual void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath);
    // A click on the cell's built-in detail button (AccessoryType::DetailDisclosureButton).
    virtual void accessoryButtonTappedForRowWithIndexPath(UIBaseTableView* tableView,
                                                          const IndexPath& indexPath);

protected:
    TableViewDelegate() = default;
    TableViewDelegate(const TableViewDelegate&) = default;
    TableViewDelegate& operator=(const TableViewDelegate&) = default;
};

// Told which object's row was clicked in a table that shows its own array. Both answers are
// optional: the defaults do nothing.
class BaseTableViewDelegate
{
public:
    virtual ~BaseTableViewDelegate() = default;

    virtual void selectItem(const QVariant& item);
    // The row's built-in detail button was clicked.
    virtual void accessoryItem(const QVariant& item);

protected:
    BaseTableViewDelegate() = default;
    BaseTableViewDelegate(const BaseTableViewDelegate&) = default;
    BaseTableViewDelegate& operator=(const BaseTableViewDelegate&) = default;
};

// A table of cell widgets stacked in sections inside a scrolling view. reloadData() asks the
// data source for the counts and the delegate for every height, lays out the whole height
// from them, and makes cells only for the rows in view and about a screen above and below;
// scrolling hands the cells that leave to the reuse pool and asks for the rows that come in.
// The scroll bar spans the whole height; the cells lie on a sheet that covers only a window of
// it around the view (a widget cannot be taller than about 16 million pixels, a register of a
// million rows is far taller), so a cell's place on the sheet is its place in the table less
// the window's top.
//
// Rows come from a data source, and by default the table is its own: one section showing
// array(), one cell of cellClass per element. setLogic() fills that array from a logic object
// and keeps it current: the table loads on its own serial queue behind its load indicator,
// and reloads whenever the logic tells its observers of a change. Screens with their own data
// become the data source and use only the indicator and the queue: showLoadIndicator(), build
// their arrays on q_loadTransactionData(), then hideLoadIndicator() on the main thread.
//
// The data source, the delegates and the cell delegate are not owned and must outlive the
// table (the usual owner is the screen that holds it). The table is only ever made as a
// UIBaseTableView, which is the table every hook is handed. Main thread only.
class BaseTableView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr double kDefaultRowHeight = 44;
    // Grouped sections sit inset from the sides and apart from each other.
    static constexpr double kGroupedInset = 10;
    static constexpr double kGroupedSectionGap = 10;
    // The tag of a cell whose place nobody asks for: a plain table's row without its own
    // accessory button.
    static constexpr int kUntaggedCell = 2147483647;
    static constexpr int kTagRowsPerSection = 1000;
    // What a table holds at most, whatever its data source answers: rows beyond are not shown.
    static constexpr int kMaximumRows = 1000000;
    static constexpr double kMaximumRowHeight = 10000;
    // Cells waiting in the reuse pool beyond this (or beyond the cells on screen, when that is
    // more) are deleted, the longest waiting first.
    static constexpr int kMinimumReusePool = 64;
    // The height of the sheet the cells lie on, when the table is taller.
    static constexpr int kContentWindow = 1 << 22;

    // Where scrollToRowAtIndexPath() puts the row.
    enum class ScrollPosition
    {
        // As little scrolling as shows the whole row.
        None,
        Top,
        Middle,
        Bottom,
    };

    // Makes a cell for the reuse identifier.
    using CellClass = std::function<UIBaseTableViewCell*(const QString& reuseIdentifier)>;
    // What the table asks its logic for; runs on the table's queue and on the main thread.
    using SelectorInLogic = std::function<QVariantList(BaseLogic& logic)>;

    ~BaseTableView() override;

    // The identifier of the cells the table makes for its own array.
    [[nodiscard]] static QString cellIdentifier();

    // Cells and their accessory buttons are tagged with their place (section × 1000 + row),
    // which the receiver of a click reads back.
    [[nodiscard]] static int viewTag(const QObject* view);
    static void setViewTag(QObject* view, int tag);
    // section × 1000 + row; kUntaggedCell for a place that number cannot hold.
    [[nodiscard]] static int placeTag(const IndexPath& indexPath);

    [[nodiscard]] TableViewStyle style() const;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // Null shows no rows.
    void setDataSource(TableViewDataSource* dataSource);
    [[nodiscard]] TableViewDataSource* dataSource() const;
    // Null keeps every default answer.
    void setDelegate(TableViewDelegate* delegate);
    [[nodiscard]] TableViewDelegate* delegate() const;
    // Makes the table its own data source and delegate again, showing its array.
    void useOwnDataSourceAndDelegate();
    [[nodiscard]] bool isOwnDataSource() const;
    // Every cell the table holds reports its accessory clicks here.
    void setCellDelegate(UIBaseTableViewCellDelegate* delegate);
    [[nodiscard]] UIBaseTableViewCellDelegate* cellDelegate() const;
    // Told of clicks on the rows of the table's own array.
    void setTableDelegate(BaseTableViewDelegate* delegate);
    [[nodiscard]] BaseTableViewDelegate* tableDelegate() const;

    // Asks the data source again: counts and heights of every row, cells of the rows in view.
    // The scroll position stays where the new height allows; the selection is cleared.
    void reloadData();
    // A waiting cell with that identifier, taken out of the pool; null when there is none.
    [[nodiscard]] UIBaseTableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);

    [[nodiscard]] int numberOfSections() const;
    [[nodiscard]] int numberOfRowsInSection(int section) const;
    // The cell the table holds for the row; null outside the table, for an empty row and for a
    // row out of view (scroll to it first).
    [[nodiscard]] UIBaseTableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const UIBaseTableViewCell* cell) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const;
    // Selects the row (its cell shows it whenever it is in view); the view does not move.
    void selectRowAtIndexPath(const IndexPath& indexPath);
    // The row's place in the table's content, whether in view or not; empty outside the table.
    [[nodiscard]] QRectF rectForRowAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] QRectF rectForHeaderInSection(int section) const;
    // The row at a point of the content; none between rows or past the end.
    [[nodiscard]] std::optional<IndexPath> indexPathForRowAtPoint(const QPointF& point) const;
    // Scrolls so the row shows where asked and makes its cell at once.
    void scrollToRowAtIndexPath(const IndexPath& indexPath,
                                ScrollPosition position = ScrollPosition::None);
    // The rows that have cells now, in table order, and their cells.
    [[nodiscard]] QList<IndexPath> indexPathsForVisibleRows() const;
    [[nodiscard]] QList<UIBaseTableViewCell*> visibleCells() const;
    // The height of everything the table shows, headers included.
    [[nodiscard]] double contentHeight() const;
    // The point of the content under a point of the viewport.
    [[nodiscard]] QPointF contentPointAt(const QPoint& viewportPoint) const;
    // As little scrolling as shows the point of the content with the margin around it.
    void ensureVisible(int x, int y, int xmargin = 50, int ymargin = 50);
    // As little scrolling as shows the widget (a cell, or a widget in one) with the margins.
    void ensureWidgetVisible(const QWidget* child, int xmargin = 50, int ymargin = 50);
    [[nodiscard]] QSize sizeHint() const override;

    // A band above the first section, as wide as the rows and as tall as the view is when
    // handed over; it scrolls with the rows. The table owns it (a replaced one is deleted);
    // null removes it.
    [[nodiscard]] QWidget* tableHeaderView() const;
    void setTableHeaderView(QWidget* view);

    // The table's own rows.
    [[nodiscard]] QVariantList array() const;
    void setArray(const QVariantList& array);
    // The element at the row; null past the end.
    [[nodiscard]] QVariant itemAtRow(int row) const;
    template <class Cell>
    void setCellClass()
    {
        setCellClass([](const QString& identifier) { return new Cell(identifier); });
    }
    void setCellClass(CellClass cellClass);
    [[nodiscard]] UIBaseTableViewCell::AccessoryType cellAccessoryType() const;
    void setCellAccessoryType(UIBaseTableViewCell::AccessoryType type);
    [[nodiscard]] bool cellAccessoryButtonShow() const;
    void setCellAccessoryButtonShow(bool show);
    // What the rows' accessory buttons do, in words (see UIBaseTableViewCell).
    void setCellAccessoryButtonName(const QString& name);
    // The height of the table's own rows.
    [[nodiscard]] double rowHeight() const;

    // By default the logic's live entities. The selector must only read the logic: it runs on
    // the table's queue as well as on the main thread.
    void setSelectorInLogic(SelectorInLogic selector);
    template <class Logic>
    void setSelectorInLogic(QList<KeyedObjectPtr> (Logic::*method)())
    {
        setSelectorInLogic([method](BaseLogic& logic) {
            auto* typed = dynamic_cast<Logic*>(&logic);
            return typed ? toVariants((typed->*method)()) : QVariantList();
        });
    }
    [[nodiscard]] SelectorInLogic selectorInLogic() const;

    // The source of the table's array. The table leaves the old logic's observers, joins the
    // new one's and, unless it is null, loads the array on its queue behind the indicator.
    // A logic of the open profile keeps that profile alive while the table holds it; any other
    // logic given by plain pointer must outlive the table or be replaced first.
    void setLogic(std::shared_ptr<BaseLogic> logic);
    void setLogic(BaseLogic* logic);
    [[nodiscard]] BaseLogic* logic() const;
    // Asks the logic for the rows now; they replace the array and show on the next turn of the
    // main loop, when the indicator hides.
    void loadItems();

    // Makes the indicator when needed, shows it over the table and reloads the rows.
    void showLoadIndicator();
    // Reloads the rows, then hides the indicator.
    void hideLoadIndicator();
    // Null until something needs the indicator.
    [[nodiscard]] LoadIndicatorView* loadIndicatorView() const;
    // The table's serial load queue (the indicator's), made on first request.
    [[nodiscard]] SerialQueue& q_loadTransactionData();
    // 0 while there is no indicator; the getter never makes one.
    [[nodiscard]] int indicatorType() const;
    void setIndicatorType(int type);
    [[nodiscard]] QDateTime lastLoadPeriodBeginDate();
    void setLastLoadPeriodBeginDate(const QDateTime& date);
    [[nodiscard]] bool loadLastPeriod();
    void setLoadLastPeriod(bool loadLastPeriod);

    // Tags the cell with its place: section × 1000 + row in a grouped table or when the cell
    // shows its accessory button (which gets the same tag), kUntaggedCell otherwise.
    virtual void customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell,
                                                const IndexPath& indexPath);

    [[nodiscard]] static QVariantList toVariants(const QList<KeyedObjectPtr>& objects);

signals:
    void didSelectRowAtIndexPath(const dorvask::IndexPath& indexPath);

protected:
    BaseTableView(const QRectF& frame, TableViewStyle style, QWidget* parent);

    // The table's answers while it is its own data source and delegate.
    virtual int ownNumberOfRows();
    virtual UIBaseTableViewCell* ownCellForRowAtIndexPath(const IndexPath& indexPath);
    virtual double ownHeightForHeaderInSection(int section);
    virtual void ownDidSelectRowAtIndexPath(const IndexPath& indexPath);
    virtual void ownAccessoryButtonTappedForRowWithIndexPath(const IndexPath& indexPath);

    LoadIndicatorView* createIndicatorIfNeed();

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // A field reached with Tab scrolls into view.
    bool focusNextPrevChild(bool next) override;

private slots:
    void forwardAccessoryClick(QAbstractButton* button);
    void forgetCell(QObject* cell);
    void forgetHeader(QObject* header);

private:
    class OwnRows;
    struct Section
    {
        double top = 0;
        double headerHeight = 0;
        int rows = 0;
        // Where each row starts below the header, and where the section ends: rows + 1 values.
        std::vector<double> rowTops;
        [[nodiscard]] double rowsTop() const { return top + headerHeight; }
        [[nodiscard]] double bottom() const { return rowsTop() + rowTops.back(); }
    };
    struct ShownHeader
    {
        QPointer<QWidget> view;
        // Where a header the screen keeps goes back to; null for the table's own.
        QPointer<QWidget> home;
        bool screenOwned = false;
    };
    // A place in table order, section first.
    [[nodiscard]] static quint64 placeKey(const IndexPath& indexPath);
    [[nodiscard]] static IndexPath placeOfKey(quint64 key);

    [[nodiscard]] UIBaseTableView* themedTable();
    // Counts and heights from the data source and the delegate; no cell is made.
    void measureRows();
    // Makes the cells and headers of the rows in range and lets go of the others; guarded
    // against a data source that reloads or scrolls the table while it is asked.
    void updateVisibleRows();
    void placeVisibleRows();
    void finishPlacing();
    // The sections that reach into [top, bottom) of the content, and a section's rows there
    // (first > last when none).
    struct Span
    {
        int firstSection = 0;
        int lastSection = -1;
    };
    [[nodiscard]] std::optional<Span> spanBetween(double top, double bottom) const;
    [[nodiscard]] std::pair<int, int> rowsBetween(int section, double top, double bottom) const;
    [[nodiscard]] double viewHeight() const;
    [[nodiscard]] double contentWidth() const;
    [[nodiscard]] double tableHeaderHeight() const;
    void placeCell(const IndexPath& indexPath);
    // The cell of the place goes to the reuse pool, hidden at once or (in a reload) later.
    void releaseCell(quint64 key, bool hide);
    // Cells left in the pool after a pass are hidden.
    void hidePooledCells();
    void trimReusePool();
    [[nodiscard]] bool isShownHeader(const QWidget* header) const;
    void placeHeader(int section);
    void adoptHeader(int section, QWidget* header);
    void disposeHeader(const ShownHeader& header);
    void layoutContent();
    // Where a place of the table lies on the sheet.
    [[nodiscard]] QRect onSheet(const QRectF& rect) const;
    // Moves the sheet under the view; answers whether the window moved, which moves every
    // cell on it.
    bool placeSheet();
    void placeSheetChildren();
    void connectCell(UIBaseTableViewCell* cell);
    // On the main thread: the load's rows become the array right before the reload.
    void finishLoad(std::optional<QVariantList> rows);
    void detachLogic();
    // Shared by the table with the loads it posts to its queue.
    struct LoadGuard;
    // A load on the queue reads the logic only while its guard is not revoked; null runs it
    // at once (on the main thread, where the table holds the logic).
    static void loadFrom(const std::shared_ptr<BaseLogic>& logic, const SelectorInLogic& selector,
                         const QPointer<BaseTableView>& table,
                         const std::shared_ptr<LoadGuard>& guard = {});
    // The queued loads of the current logic leave it alone from now on; waits for one that is
    // reading it.
    void revokeLoads();

    TableViewStyle m_style;
    QWidget* m_content = nullptr;
    // Where the sheet's top lies in the table.
    int m_windowTop = 0;
    std::unique_ptr<OwnRows> m_ownRows;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;
    UIBaseTableViewCellDelegate* m_cellDelegate = nullptr;
    BaseTableViewDelegate* m_tableDelegate = nullptr;
    std::vector<Section> m_sections;
    double m_contentHeight = 0;
    std::optional<IndexPath> m_selected;
    // The rows in range that were asked for, by place; a null cell stands for an empty row.
    QHash<quint64, QPointer<UIBaseTableViewCell>> m_cells;
    QHash<const QObject*, quint64> m_places;
    QHash<int, ShownHeader> m_headers;
    // Headers the screens keep that sit in the table now, and where each goes back to.
    QHash<const QObject*, QPointer<QWidget>> m_headerHomes;
    // Cells waiting to be handed out again, the longest waiting first.
    QList<QPointer<UIBaseTableViewCell>> m_reusePool;
    // Set when the cell class changed: the table's own cells of the old class are not reused.
    bool m_discardOwnCells = false;
    // Guards against a data source that reloads or scrolls the table while it is asked.
    bool m_placing = false;
    bool m_placeAgain = false;
    bool m_reloadAgain = false;
    quint64 m_reloads = 0;

    QVariantList m_array;
    CellClass m_cellClass;
    UIBaseTableViewCell::AccessoryType m_cellAccessoryType =
        UIBaseTableViewCell::AccessoryType::None;
    bool m_cellAccessoryButtonShow = false;
    QString m_cellAccessoryButtonName;
    double m_rowHeight = kDefaultRowHeight;
    SelectorInLogic m_selectorInLogic;
    std::shared_ptr<BaseLogic> m_logic;
    std::shared_ptr<LoadGuard> m_loadGuard;
    QPointer<LoadIndicatorView> m_loadIndicatorView;
    QPointer<QWidget> m_tableHeaderView;
};

} // namespace dorvask

Q_DECLARE_METATYPE(dorvask::IndexPath)
