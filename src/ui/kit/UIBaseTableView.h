#pragma once

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>

#include <optional>

namespace dorvask {

class UIBaseTableView;
class UIBaseTableViewCell;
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

// Where a table's rows come from. The table owns the cells it is handed.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSectionsInTableView(UIBaseTableView* tableView);
    virtual int numberOfRowsInSection(UIBaseTableView* tableView, int section) = 0;
    // Null leaves the row empty.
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

    virtual double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath);
    // A section header; the table owns it. Null shows none.
    virtual QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section);
    virtual double heightForHeaderInSection(UIBaseTableView* tableView, int section);
    // Just before the cell is placed in the table.
    virtual void willDisplayCell(UIBaseTableView* tableView, UIBaseTableViewCell* cell,
                                 const IndexPath& indexPath);
    virtual void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath);

protected:
    TableViewDelegate() = default;
    TableViewDelegate(const TableViewDelegate&) = default;
    TableViewDelegate& operator=(const TableViewDelegate&) = default;
};

// The themed table: cells fed by a data source, stacked in sections, in a scrolling view. It
// builds every row on reloadData(), which is fine for the short tables of editors and pickers.
//
// The data source, the delegates and the cell delegate are not owned and must outlive the table
// (the usual owner is the screen that holds the table).
class UIBaseTableView : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr double kDefaultRowHeight = 44;
    // Grouped sections sit inset from the sides and apart from each other.
    static constexpr double kGroupedInset = 10;
    static constexpr double kGroupedSectionGap = 10;

    UIBaseTableView(const QRectF& frame, TableViewStyle style, QWidget* parent = nullptr);
    ~UIBaseTableView() override;

    [[nodiscard]] TableViewStyle style() const;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    void setDataSource(TableViewDataSource* dataSource);
    [[nodiscard]] TableViewDataSource* dataSource() const;
    void setTableDelegate(TableViewDelegate* delegate);
    [[nodiscard]] TableViewDelegate* tableDelegate() const;
    // Every cell the table holds reports its accessory clicks here.
    void setCellDelegate(UIBaseTableViewCellDelegate* delegate);
    [[nodiscard]] UIBaseTableViewCellDelegate* cellDelegate() const;

    // Drops every cell and asks the data source again.
    void reloadData();

    [[nodiscard]] int numberOfSections() const;
    [[nodiscard]] int numberOfRowsInSection(int section) const;
    // The cell the table holds for the row; null outside the table or for an empty row.
    [[nodiscard]] UIBaseTableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const UIBaseTableViewCell* cell) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const;
    void selectRowAtIndexPath(const IndexPath& indexPath);

    // Gives the cell its background style by its place: in a grouped table the only row of a
    // section, the first, the last or a middle one; in a plain table alternating by the row's
    // index. The labels get clear backgrounds.
    void customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell, const IndexPath& indexPath);

signals:
    void didSelectRowAtIndexPath(const dorvask::IndexPath& indexPath);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Section
    {
        QPointer<QWidget> header;
        double headerHeight = 0;
        QList<QPointer<UIBaseTableViewCell>> cells;
        QList<double> heights;
    };

    void clear();
    void layoutRows();
    void connectCell(UIBaseTableViewCell* cell);

    TableViewStyle m_style;
    QWidget* m_content = nullptr;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_tableDelegate = nullptr;
    UIBaseTableViewCellDelegate* m_cellDelegate = nullptr;
    QList<Section> m_sections;
    std::optional<IndexPath> m_selected;
};

} // namespace dorvask

Q_DECLARE_METATYPE(dorvask::IndexPath)
