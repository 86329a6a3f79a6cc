#pragma once

#include "ui/kit/UIBaseTableView.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTimer;

#include <memory>
#include <vector>

namespace dorvask {

class Transaction;

// The table of the all-transactions report: the transactions grouped by kind (expense, income,
// transfer, asset purchase, asset sale, borrowing, repayment; the program's own opening balances
// and adjustments are left out), each group under a titled band and closed by a total row.
//
// Rows are as tall as their tallest wrapped text. The heights of every row are measured once for
// a width and kept until the items or the width change; cells exist only for the rows in view.
class AllTransactionView : public UIBaseTableView,
                           public TableViewDataSource,
                           public TableViewDelegate
{
    Q_OBJECT

public:
    using TransactionList = QList<std::shared_ptr<Transaction>>;

    // The height of a group's title band.
    static constexpr double kMinHeightRow = 40;
    static constexpr int kKindCount = 7;

    static QString rowIdentifier() { return QStringLiteral("Identifier"); }
    static QString totalIdentifier() { return QStringLiteral("totalIdentifier"); }

    explicit AllTransactionView(const QRectF& frame, QWidget* parent = nullptr);
    ~AllTransactionView() override;

    // Shares of the width, in column order; they add up to 1.
    [[nodiscard]] static double dateWidthPercent() { return 0.12; }
    [[nodiscard]] static double categoryWidthPercent() { return 0.25; }
    [[nodiscard]] static double descriptWidthPercent() { return 0.20; }
    [[nodiscard]] static double cashWidthPercent() { return 0.25; }
    [[nodiscard]] static double sumWidthPercent() { return 0.18; }

    // What each column shows for a transaction.
    [[nodiscard]] static QString dateString(const Transaction& transaction);
    [[nodiscard]] static QString objectString(const Transaction& transaction);
    [[nodiscard]] static QString descriptionString(const Transaction& transaction);
    [[nodiscard]] static QString cashString(const Transaction& transaction);
    [[nodiscard]] static QString amountString(const Transaction& transaction);

    [[nodiscard]] TransactionList items() const { return m_items; }
    // Regroups from scratch and reloads.
    void setItems(const TransactionList& items);

    // Null for a total row and for a place outside the table.
    [[nodiscard]] std::shared_ptr<Transaction> transactionAtIndexPath(const IndexPath& path) const;
    // The group shown in the section; null outside the groups.
    [[nodiscard]] const TransactionList* sourceArray(int section) const;
    // The groups' titles in section order ("EmptyTitle" alone when there were no items).
    [[nodiscard]] QStringList headerArray() const { return m_headerArray; }
    // The width the kept row heights were measured for, and how often they were measured.
    [[nodiscard]] double measuredWidth() const { return m_measuredWidth; }
    [[nodiscard]] int measureCount() const { return m_measureCount; }
    // A width change waits this long for the width to settle before the rows are measured again.
    static constexpr int kRemeasureDelayMs = 150;
    [[nodiscard]] bool isRemeasurePending() const;

    // The table's own questions by place stay reachable beside the source's answers.
    using BaseTableView::cellForRowAtIndexPath;
    using BaseTableView::numberOfRowsInSection;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct GroupTotal
    {
        double sum = 0;
        double secondSum = 0;
        bool existTransfer = false;
    };
    void measureRowHeights(double width);

    TransactionList m_items;
    // One list per kind 0 to 6; the non-empty ones are the sections.
    TransactionList m_kindArrays[kKindCount];
    std::vector<const TransactionList*> m_dataArray;
    QStringList m_headerArray;
    std::vector<GroupTotal> m_totals;
    std::vector<std::vector<double>> m_rowHeights;
    QTimer* m_remeasureTimer = nullptr;
    double m_measuredWidth = -1;
    int m_measureCount = 0;
};

} // namespace dorvask
