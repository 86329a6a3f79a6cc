#include "ui/kit/UIBaseTableView.h"

#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIBaseTableViewCellDelegate.h"
#include "ui/kit/UILabel.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace dorvask {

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
    return UIBaseTableView::kDefaultRowHeight;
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

UIBaseTableView::UIBaseTableView(const QRectF& frame, TableViewStyle style, QWidget* parent)
    : QScrollArea(parent)
    , m_style(style)
    , m_content(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    setWidget(m_content);
    setFrame(frame);
}

UIBaseTableView::~UIBaseTableView() = default;

TableViewStyle UIBaseTableView::style() const
{
    return m_style;
}

void UIBaseTableView::setFrame(const QRectF& frame)
{
    setGeometry(QRectF(frame.topLeft(), frame.size().expandedTo(QSizeF(0, 0))).toRect());
}

QRectF UIBaseTableView::frame() const
{
    return QRectF(geometry());
}

void UIBaseTableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
}

TableViewDataSource* UIBaseTableView::dataSource() const
{
    return m_dataSource;
}

void UIBaseTableView::setTableDelegate(TableViewDelegate* delegate)
{
    m_tableDelegate = delegate;
}

TableViewDelegate* UIBaseTableView::tableDelegate() const
{
    return m_tableDelegate;
}

void UIBaseTableView::setCellDelegate(UIBaseTableViewCellDelegate* delegate)
{
    m_cellDelegate = delegate;
}

UIBaseTableViewCellDelegate* UIBaseTableView::cellDelegate() const
{
    return m_cellDelegate;
}

void UIBaseTableView::reloadData()
{
    clear();
    if (m_dataSource) {
        // Counts first, so that a cell being made can already ask where it stands.
        const int sections = std::max(0, m_dataSource->numberOfSectionsInTableView(this));
        for (int section = 0; section < sections; ++section) {
            Section entry;
            entry.cells.resize(std::max(0, m_dataSource->numberOfRowsInSection(this, section)));
            entry.heights.resize(entry.cells.size(), kDefaultRowHeight);
            m_sections.append(entry);
        }
        for (int section = 0; section < m_sections.size(); ++section) {
            Section& entry = m_sections[section];
            if (m_tableDelegate) {
                entry.header = m_tableDelegate->viewForHeaderInSection(this, section);
                entry.headerHeight = m_tableDelegate->heightForHeaderInSection(this, section);
            }
            if (entry.header) {
                entry.header->setParent(m_content);
                entry.header->show();
            }
            for (int row = 0; row < entry.cells.size(); ++row) {
                const IndexPath indexPath{section, row};
                if (m_tableDelegate) {
                    entry.heights[row] =
                        std::max(0.0, m_tableDelegate->heightForRowAtIndexPath(this, indexPath));
                }
                UIBaseTableViewCell* cell = m_dataSource->cellForRowAtIndexPath(this, indexPath);
                if (!cell)
                    continue;
                cell->setParent(m_content);
                entry.cells[row] = cell;
                connectCell(cell);
                if (m_tableDelegate)
                    m_tableDelegate->willDisplayCell(this, cell, indexPath);
                cell->show();
            }
        }
    }
    layoutRows();
}

int UIBaseTableView::numberOfSections() const
{
    return static_cast<int>(m_sections.size());
}

int UIBaseTableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= m_sections.size())
        return 0;
    return static_cast<int>(m_sections.at(section).cells.size());
}

UIBaseTableViewCell* UIBaseTableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return nullptr;
    return m_sections.at(indexPath.section).cells.at(indexPath.row);
}

std::optional<IndexPath> UIBaseTableView::indexPathForCell(const UIBaseTableViewCell* cell) const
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

std::optional<IndexPath> UIBaseTableView::indexPathForSelectedRow() const
{
    return m_selected;
}

void UIBaseTableView::selectRowAtIndexPath(const IndexPath& indexPath)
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

void UIBaseTableView::customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell,
                                                     const IndexPath& indexPath)
{
    if (!cell)
        return;
    int style = 0;
    if (m_style == TableViewStyle::Grouped) {
        const int rows = numberOfRowsInSection(indexPath.section);
        if (rows == 1)
            style = UIBaseTableViewCell::kCellStyleOne;
        else if (indexPath.row == 0)
            style = UIBaseTableViewCell::kCellStyleTop;
        else if (indexPath.row == rows - 1)
            style = UIBaseTableViewCell::kCellStyleBottom;
        else
            style = UIBaseTableViewCell::kCellStyleMiddle;
    } else {
        style = indexPath.row % 2 == 0 ? UIBaseTableViewCell::kCellStylePlainEven
                                       : UIBaseTableViewCell::kCellStylePlainOdd;
    }
    cell->setCellStyle(style);
    if (UILabel* label = cell->textLabel())
        label->setBackgroundColor(Qt::transparent);
    if (UILabel* label = cell->detailTextLabel())
        label->setBackgroundColor(Qt::transparent);
}

void UIBaseTableView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutRows();
}

bool UIBaseTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* cell = qobject_cast<UIBaseTableViewCell*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (cell && mouse->button() == Qt::LeftButton &&
            cell->rect().contains(mouse->position().toPoint())) {
            if (const std::optional<IndexPath> indexPath = indexPathForCell(cell)) {
                selectRowAtIndexPath(*indexPath);
                if (m_tableDelegate)
                    m_tableDelegate->didSelectRowAtIndexPath(this, *indexPath);
                emit didSelectRowAtIndexPath(*indexPath);
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void UIBaseTableView::clear()
{
    for (const Section& section : std::as_const(m_sections)) {
        delete section.header.data();
        for (const QPointer<UIBaseTableViewCell>& cell : section.cells)
            delete cell.data();
    }
    m_sections.clear();
    m_selected.reset();
}

void UIBaseTableView::layoutRows()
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

void UIBaseTableView::connectCell(UIBaseTableViewCell* cell)
{
    cell->installEventFilter(this);
    // Read at click time, so a cell delegate set after the rows were made still hears them.
    connect(cell, &UIBaseTableViewCell::accessoryButtonClick, this,
            [this](QAbstractButton* button) {
                if (m_cellDelegate)
                    m_cellDelegate->accessoryButtonClick(button);
            });
}

} // namespace dorvask
