#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QDateTime>
#include <QList>

#include <memory>

namespace dorvask {

class Categories;

// The list of a budget line's transactions, as the budget detail page opens it in a popover.
// For now it keeps what the page hands it (the category and the period it asks for) so the page
// can be used and checked; the rows themselves come with the transactions list screen.
class TransactionListViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // One selectPeriod() call as it was made.
    struct PeriodRequest
    {
        int index = 0;
        QDateTime beginDate;
        QDateTime endDate;
    };

    explicit TransactionListViewController(QWidget* parent = nullptr);
    ~TransactionListViewController() override;

    [[nodiscard]] std::shared_ptr<Categories> category() const;
    void setCategory(const std::shared_ptr<Categories>& category);

    // The period kind (0 week, 1 month, 2 year, 3 custom) and its dates; a null date leaves the
    // kind's own period.
    void selectPeriod(int index, const QDateTime& beginDate, const QDateTime& endDate);
    [[nodiscard]] int selectedPeriod() const;
    void setSelectedPeriod(int index);
    [[nodiscard]] QDateTime beginDate() const;
    [[nodiscard]] QDateTime endDate() const;
    // Every selectPeriod() call, oldest first.
    [[nodiscard]] QList<PeriodRequest> periodRequests() const;

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;

private:
    std::shared_ptr<Categories> m_category;
    int m_selectedPeriod = 1;
    QDateTime m_beginDate;
    QDateTime m_endDate;
    QList<PeriodRequest> m_periodRequests;
};

} // namespace dorvask
