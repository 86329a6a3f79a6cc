#include "ui/budget/TransactionListViewController.h"

#include "foundation/Strings.h"
#include "model/Categories.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"

namespace dorvask {

struct TransactionListViewController::Private
{
    std::shared_ptr<Categories> category;
    QList<std::shared_ptr<Transaction>> array;
    QList<std::shared_ptr<OfxTransaction>> candidates;
    std::shared_ptr<OfxTransaction> ofxTransaction;
    OfxFileParser* ofxParser = nullptr;
    QPointer<UIBaseViewController> delegate;
    bool forOfx = false;
    int selectedPeriod = 1;
    QDateTime beginDate;
    QDateTime endDate;
};

TransactionListViewController::TransactionListViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("TransactionListViewController"));
    setControllerType(kControllerTypePopoverContent);
    setTitleText(Strings::text("TransactionsPageTitle"));
}

TransactionListViewController::TransactionListViewController(
    const std::shared_ptr<OfxTransaction>& ofxTransaction, OfxFileParser* parser, QWidget* parent)
    : TransactionListViewController(parent)
{
    d->ofxTransaction = ofxTransaction;
    d->ofxParser = parser;
    d->forOfx = true;
    if (ofxTransaction)
        d->candidates = ofxTransaction->confirmationTransactions();
}

TransactionListViewController::~TransactionListViewController() = default;

bool TransactionListViewController::forOfx() const
{
    return d->forOfx;
}

std::shared_ptr<OfxTransaction> TransactionListViewController::ofxTransaction() const
{
    return d->ofxTransaction;
}

OfxFileParser* TransactionListViewController::ofxParser() const
{
    return d->ofxParser;
}

UIBaseViewController* TransactionListViewController::delegate() const
{
    return d->delegate;
}

void TransactionListViewController::setDelegate(UIBaseViewController* delegate)
{
    d->delegate = delegate;
}

std::shared_ptr<OfxTransaction>
TransactionListViewController::candidateFromItem(const QVariant& item)
{
    if (!item.canConvert<std::shared_ptr<OfxTransaction>>())
        return nullptr;
    return item.value<std::shared_ptr<OfxTransaction>>();
}

QVariant
TransactionListViewController::itemForCandidate(const std::shared_ptr<OfxTransaction>& candidate)
{
    return QVariant::fromValue(candidate);
}

std::shared_ptr<Categories> TransactionListViewController::category() const
{
    return d->category;
}

void TransactionListViewController::setCategory(const std::shared_ptr<Categories>& category)
{
    d->category = category;
}

QList<std::shared_ptr<Transaction>> TransactionListViewController::array() const
{
    return d->array;
}

void TransactionListViewController::setArray(const QList<std::shared_ptr<Transaction>>& array)
{
    d->array = array;
}

QList<std::shared_ptr<OfxTransaction>> TransactionListViewController::candidates() const
{
    return d->candidates;
}

void TransactionListViewController::selectPeriod(int index, const QDateTime& beginDate,
                                                 const QDateTime& endDate)
{
    d->selectedPeriod = index;
    if (beginDate.isValid())
        d->beginDate = beginDate;
    if (endDate.isValid())
        d->endDate = endDate;
}

int TransactionListViewController::selectedPeriod() const
{
    return d->selectedPeriod;
}

void TransactionListViewController::setSelectedPeriod(int index)
{
    d->selectedPeriod = index;
}

QDateTime TransactionListViewController::beginDate() const
{
    return d->beginDate;
}

QDateTime TransactionListViewController::endDate() const
{
    return d->endDate;
}

PeriodView* TransactionListViewController::periodView() const
{
    return nullptr;
}

void TransactionListViewController::didSelectPeriod(int index, const QDateTime& beginDate,
                                                    const QDateTime& endDate)
{
    selectPeriod(index, index == PeriodView::kCustomPeriodIndex ? beginDate : QDateTime(),
                 index == PeriodView::kCustomPeriodIndex ? endDate : QDateTime());
}

void TransactionListViewController::selectionChange(PeriodView* /*periodView*/) {}

void TransactionListViewController::reloadArrays() {}

void TransactionListViewController::addButtonClick() {}

void TransactionListViewController::checkButtonClick(
    const std::shared_ptr<Transaction>& /*transaction*/)
{}

void TransactionListViewController::showTransaction(
    const std::shared_ptr<Transaction>& /*transaction*/)
{}

bool TransactionListViewController::isIdle() const
{
    return true;
}

QSize TransactionListViewController::contentSizeForViewInPopoverView() const
{
    return {320, 600};
}

int TransactionListViewController::numberOfSectionsInTableView(UIBaseTableView* /*tableView*/)
{
    return 1;
}

int TransactionListViewController::numberOfRowsInSection(UIBaseTableView* /*tableView*/,
                                                         int /*section*/)
{
    return 0;
}

UIBaseTableViewCell*
TransactionListViewController::cellForRowAtIndexPath(UIBaseTableView* /*tableView*/,
                                                     const IndexPath& /*indexPath*/)
{
    return nullptr;
}

double TransactionListViewController::heightForRowAtIndexPath(UIBaseTableView* /*tableView*/,
                                                              const IndexPath& /*indexPath*/)
{
    return kRowHeight;
}

void TransactionListViewController::didSelectRowAtIndexPath(UIBaseTableView* /*tableView*/,
                                                            const IndexPath& /*indexPath*/)
{}

void TransactionListViewController::accessoryButtonClick(QAbstractButton* /*button*/) {}

void TransactionListViewController::loadView()
{
    UIBaseTableViewController::loadView();
}

} // namespace dorvask
