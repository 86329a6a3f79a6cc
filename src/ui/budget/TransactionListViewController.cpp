#include "ui/budget/TransactionListViewController.h"

#include "foundation/Strings.h"
#include "model/Categories.h"

namespace dorvask {

TransactionListViewController::TransactionListViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setObjectName(QStringLiteral("TransactionListViewController"));
    setControllerType(kControllerTypePopoverContent);
    setTitleText(Strings::text("TransactionsPageTitle"));
}

TransactionListViewController::~TransactionListViewController() = default;

std::shared_ptr<Categories> TransactionListViewController::category() const
{
    return m_category;
}

void TransactionListViewController::setCategory(const std::shared_ptr<Categories>& category)
{
    m_category = category;
}

void TransactionListViewController::selectPeriod(int index, const QDateTime& beginDate,
                                                 const QDateTime& endDate)
{
    m_periodRequests.append(PeriodRequest{index, beginDate, endDate});
    m_selectedPeriod = index;
    if (beginDate.isValid())
        m_beginDate = beginDate;
    if (endDate.isValid())
        m_endDate = endDate;
}

int TransactionListViewController::selectedPeriod() const
{
    return m_selectedPeriod;
}

void TransactionListViewController::setSelectedPeriod(int index)
{
    m_selectedPeriod = index;
}

QDateTime TransactionListViewController::beginDate() const
{
    return m_beginDate;
}

QDateTime TransactionListViewController::endDate() const
{
    return m_endDate;
}

QList<TransactionListViewController::PeriodRequest>
TransactionListViewController::periodRequests() const
{
    return m_periodRequests;
}

QSize TransactionListViewController::contentSizeForViewInPopoverView() const
{
    return {320, 600};
}

} // namespace dorvask
