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
#include <QMouseEvent>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <utility>

namespace dorvask {

namespace {

const char* const kTagProperty = "tag";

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
    BaseTableView& m_table;
};

BaseTableView::BaseTableView(const QRectF& frame, TableViewStyle style, QWidget* parent)
    : QScrollArea(parent)
    , m_style(style)
    , m_content(new QWidget)
    , m_ownRows(std::make_unique<OwnRows>(*this))
    , m_selectorInLogic(liveObjects)
{
    qRegisterMetaType<IndexPath>();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    setWidget(m_content);
    m_dataSource = m_ownRows.get();
    m_delegate = m_ownRows.get();
    setFrame(frame);
}

// A logic held by plain pointer may be destroyed as soon as the table lets go of it, while
// loads of it still wait on the queue (which drains after the table is gone).
struct BaseTableView::LoadGuard
{
    std::mutex mutex;
    bool revoked = false;
};

BaseTableView::~BaseTableView()
{
    revokeLoads();
    if (m_logic)
        m_logic->removeTarget(this);
    m_logic.reset();
}

QString BaseTableView::cellIdentifier()
{
    return QStringLiteral("indent");
}

int BaseTableView::viewTag(const QObject* view)
{
    return view ? view->property(kTagProperty).toInt() : 0;
}

void BaseTableView::setViewTag(QObject* view, int tag)
{
    if (view)
        view->setProperty(kTagProperty, tag);
}

int BaseTableView::placeTag(const IndexPath& indexPath)
{
    const qint64 place = qint64(indexPath.section) * kTagRowsPerSection + indexPath.row;
    return place >= 0 && place < kUntaggedCell ? int(place) : kUntaggedCell;
}

TableViewStyle BaseTableView::style() const
{
    return m_style;
}

void BaseTableView::setFrame(const QRectF& frame)
{
    setGeometry(QRectF(frame.topLeft(), frame.size().expandedTo(QSizeF(0, 0))).toRect());
}

QRectF BaseTableView::frame() const
{
    return QRectF(geometry());
}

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

void BaseTableView::reloadData()
{
    // Everything of the last reload is dropped unless the data source hands it out again,
    // straight or through the reuse pool. Dropped views go later: a reload may come from a
    // click on one of them.
    QList<QPointer<QWidget>> previous;
    m_reusePool.clear();
    for (const Section& section : std::as_const(m_sections)) {
        previous.append(section.header);
        for (const QPointer<UIBaseTableViewCell>& cell : section.cells) {
            if (!cell)
                continue;
            previous.append(cell.data());
            const QString identifier = cell->reuseIdentifier();
            if (!identifier.isEmpty() && !(m_discardOwnCells && identifier == cellIdentifier()))
                m_reusePool.insert(identifier, cell);
        }
    }
    m_discardOwnCells = false;
    m_sections.clear();
    m_selected.reset();

    QSet<QWidget*> placed;
    UIBaseTableView* table = themedTable();
    if (m_dataSource) {
        // Counts first, so that a cell being made can already ask where it stands.
        const int sections = std::max(0, m_dataSource->numberOfSectionsInTableView(table));
        for (int section = 0; section < sections; ++section) {
            Section entry;
            entry.cells.resize(std::max(0, m_dataSource->numberOfRowsInSection(table, section)));
            entry.heights.resize(entry.cells.size(), kDefaultRowHeight);
            m_sections.append(entry);
        }
        for (int section = 0; section < m_sections.size(); ++section) {
            Section& entry = m_sections[section];
            if (m_delegate) {
                entry.header = m_delegate->viewForHeaderInSection(table, section);
                entry.headerHeight = m_delegate->heightForHeaderInSection(table, section);
            }
            if (entry.header) {
                entry.header->setParent(m_content);
                entry.header->show();
                placed.insert(entry.header);
            }
            for (int row = 0; row < entry.cells.size(); ++row) {
                const IndexPath indexPath{section, row};
                if (m_delegate) {
                    entry.heights[row] =
                        std::max(0.0, m_delegate->heightForRowAtIndexPath(table, indexPath));
                }
                UIBaseTableViewCell* cell = m_dataSource->cellForRowAtIndexPath(table, indexPath);
                // One widget can stand in one row only.
                if (!cell || placed.contains(cell))
                    continue;
                m_reusePool.remove(cell->reuseIdentifier(), QPointer<UIBaseTableViewCell>(cell));
                placed.insert(cell);
                cell->setParent(m_content);
                if (cell->isSelected())
                    cell->setSelected(false);
                entry.cells[row] = cell;
                connectCell(cell);
                if (m_delegate)
                    m_delegate->willDisplayCell(table, cell, indexPath);
                cell->show();
            }
        }
    }
    m_reusePool.clear();
    for (const QPointer<QWidget>& view : std::as_const(previous)) {
        if (view && !placed.contains(view.data())) {
            view->hide();
            view->deleteLater();
        }
    }
    layoutRows();
}

UIBaseTableViewCell* BaseTableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    while (true) {
        auto it = m_reusePool.find(identifier);
        if (it == m_reusePool.end())
            return nullptr;
        QPointer<UIBaseTableViewCell> cell = it.value();
        m_reusePool.erase(it);
        if (cell)
            return cell;
    }
}

int BaseTableView::numberOfSections() const
{
    return static_cast<int>(m_sections.size());
}

int BaseTableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= m_sections.size())
        return 0;
    return static_cast<int>(m_sections.at(section).cells.size());
}

UIBaseTableViewCell* BaseTableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return nullptr;
    return m_sections.at(indexPath.section).cells.at(indexPath.row);
}

std::optional<IndexPath> BaseTableView::indexPathForCell(const UIBaseTableViewCell* cell) const
{
    if (!cell)
        return std::nullopt;
    for (int section = 0; section < m_sections.size(); ++section) {
        const auto& cells = m_sections.at(section).cells;
        for (int row = 0; row < cells.size(); ++row) {
            if (cells.at(row) == cell)
                return IndexPath{section, row};
        }
    }
    return std::nullopt;
}

std::optional<IndexPath> BaseTableView::indexPathForSelectedRow() const
{
    return m_selected;
}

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

QVariantList BaseTableView::array() const
{
    return m_array;
}

void BaseTableView::setArray(const QVariantList& array)
{
    m_array = array;
}

QVariant BaseTableView::itemAtRow(int row) const
{
    return m_array.value(row);
}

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

double BaseTableView::rowHeight() const
{
    return m_rowHeight;
}

void BaseTableView::setRowHeight(double height)
{
    m_rowHeight = std::isfinite(height) ? std::max(0.0, height) : kDefaultRowHeight;
}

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
    if (logic == m_logic.get()) {
        setLogic(m_logic);
        return;
    }
    // The open profile's provider owns its logics; holding the provider holds the logic.
    std::shared_ptr<BaseLogic> held;
    if (std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
        provider && logic->provider() == provider.get())
        held = std::shared_ptr<BaseLogic>(provider, logic);
    else
        held = std::shared_ptr<BaseLogic>(logic, [](BaseLogic*) {});
    setLogic(std::move(held));
}

void BaseTableView::setLogic(std::shared_ptr<BaseLogic> logic)
{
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

    BaseLogic* const attached = m_logic.get();
    m_logic->addTarget(
        this, [this] { loadItems(); }, {},
        [this, attached] {
            // The logic is going away (its provider closes, or it is destroyed). It may be
            // told so on any thread and from inside its own tear-down, so the table lets go on
            // the main thread and never releases the logic within that call.
            auto detach = [this, attached] {
                if (m_logic.get() == attached)
                    detachLogic();
            };
            if (isMainThread())
                detach();
            else
                onMain(this, detach);
        });

    if (!m_loadGuard)
        m_loadGuard = std::make_shared<LoadGuard>();
    showLoadIndicator();
    q_loadTransactionData().async(
        [logic = m_logic, selector = m_selectorInLogic, table = QPointer<BaseTableView>(this),
         guard = m_loadGuard] { loadFrom(logic, selector, table, guard); });
}

BaseLogic* BaseTableView::logic() const
{
    return m_logic.get();
}

void BaseTableView::loadItems()
{
    if (m_logic)
        loadFrom(m_logic, m_selectorInLogic, QPointer<BaseTableView>(this));
}

void BaseTableView::loadFrom(const std::shared_ptr<BaseLogic>& logic,
                             const SelectorInLogic& selector, const QPointer<BaseTableView>& table,
                             const std::shared_ptr<LoadGuard>& guard)
{
    std::optional<QVariantList> rows;
    {
        std::unique_lock<std::mutex> lock;
        if (guard)
            lock = std::unique_lock<std::mutex>(guard->mutex);
        // A revoked load still hands over, so the indicator it was shown for hides.
        if (!guard || !guard->revoked) {
            try {
                rows = selector(*logic);
            } catch (...) {
                logCaughtException("loadItems");
            }
        }
    }
    // The worker only computes; the table's array is replaced on the main thread, right
    // before the reload that shows it, so every reload shows the load that posted it.
    onMain([table, rows = std::move(rows)]() mutable {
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

void BaseTableView::revokeLoads()
{
    const std::shared_ptr<LoadGuard> guard = std::exchange(m_loadGuard, nullptr);
    if (!guard)
        return;
    const std::lock_guard<std::mutex> lock(guard->mutex);
    guard->revoked = true;
}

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
    reloadData();
    if (m_loadIndicatorView)
        m_loadIndicatorView->hideLoadIndicator();
}

LoadIndicatorView* BaseTableView::loadIndicatorView() const
{
    return m_loadIndicatorView;
}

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
    UIBaseTableViewCell* cell = dequeueReusableCellWithIdentifier(cellIdentifier());
    if (!cell && m_cellClass)
        cell = m_cellClass(cellIdentifier());
    if (!cell)
        cell = new UIBaseTableViewCell(cellIdentifier());
    cell->setAccessoryType(m_cellAccessoryType);
    cell->setAccessoryButtonShow(m_cellAccessoryButtonShow);
    cell->setItem(itemAtRow(indexPath.row));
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
    if (!m_loadIndicatorView) {
        m_loadIndicatorView = new LoadIndicatorView(QRectF(0, 0, width(), height()), this);
        m_loadIndicatorView->setIndicatorType(1);
        m_loadIndicatorView->show();
    }
    return m_loadIndicatorView;
}

void BaseTableView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutRows();
    if (m_loadIndicatorView)
        m_loadIndicatorView->setFrame(QRectF(0, 0, width(), height()));
}

bool BaseTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* cell = qobject_cast<UIBaseTableViewCell*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint position = mouse->position().toPoint();
        if (cell && mouse->button() == Qt::LeftButton && cell->rect().contains(position)) {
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
                    selectRowAtIndexPath(*indexPath);
                    if (m_delegate)
                        m_delegate->didSelectRowAtIndexPath(themedTable(), *indexPath);
                    emit didSelectRowAtIndexPath(*indexPath);
                }
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void BaseTableView::forwardAccessoryClick(QAbstractButton* button)
{
    // Read at click time, so a cell delegate set after the rows were made still hears them.
    if (m_cellDelegate)
        m_cellDelegate->accessoryButtonClick(button);
}

UIBaseTableView* BaseTableView::themedTable()
{
    return static_cast<UIBaseTableView*>(this);
}

void BaseTableView::layoutRows()
{
    const double inset = m_style == TableViewStyle::Grouped ? kGroupedInset : 0;
    const double width = viewport()->width();
    double y = 0;
    for (const Section& section : std::as_const(m_sections)) {
        double headerHeight = section.headerHeight;
        if (headerHeight <= 0) {
            if (section.header)
                headerHeight = section.header->height();
            else if (m_style == TableViewStyle::Grouped)
                headerHeight = kGroupedSectionGap;
        }
        if (section.header)
            section.header->setGeometry(QRectF(0, y, width, headerHeight).toRect());
        y += headerHeight;
        for (int row = 0; row < section.cells.size(); ++row) {
            const double rowHeight = section.heights.at(row);
            if (UIBaseTableViewCell* cell = section.cells.at(row))
                cell->setGeometry(QRectF(inset, y, width - 2 * inset, rowHeight).toRect());
            y += rowHeight;
        }
    }
    m_content->resize(static_cast<int>(width), static_cast<int>(std::ceil(y)));
}

void BaseTableView::connectCell(UIBaseTableViewCell* cell)
{
    cell->installEventFilter(this);
    connect(cell, &UIBaseTableViewCell::accessoryButtonClick, this,
            &BaseTableView::forwardAccessoryClick, Qt::UniqueConnection);
}

} // namespace dorvask
