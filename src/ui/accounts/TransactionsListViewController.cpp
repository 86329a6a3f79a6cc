/*
 * Shows the register of one account or a group of account kinds, and the lists of last imported
 * and duplicate transactions. A change of content, period or tab leads to loadTransactionArray,
 * which copies what the query needs, reads on the table's queue and hands the result back to the
 * main thread. Long registers first show one page, then get the order of all their rows, and fetch
 * further pages as cells ask for them. A shared load number ties these steps together: a result
 * whose number is no longer the latest is dropped. Screen state is touched on the main thread
 * alone.
 */
#include "ui/accounts/TransactionsListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PeriodMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/ImportTransactionLogLookup.h"
#include "storage/LogicFactory.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/BalanceTransactionTableViewCell.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/TransactionsListHeader.h"
#include "ui/accounts/TransactionsListViewController_p.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"

#include <QHash>
#include <QMenu>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

namespace dorvask {

namespace {

// Pause before viewWillAppear lays the screen out a second time.
constexpr int kGuiDelayMs = 100;
constexpr int kIndicatorType = 2;

// A transfer within one group of account kinds keeps its own colour; leaving the group is
// spending, entering it is income.
std::optional<QList<qint32>> listGroupKinds(int contentType)
{
    switch (contentType) {
    case TransactionsListViewController::kContentAllAssets:
        return QList<qint32>{Balance::kCash, Balance::kOtherAsset};
    case TransactionsListViewController::kContentCash:
        return QList<qint32>{Balance::kCash};
    case TransactionsListViewController::kContentOtherAssets:
        return QList<qint32>{Balance::kOtherAsset};
    case TransactionsListViewController::kContentAllLiabilities:
        return QList<qint32>{Balance::kCreditCard, Balance::kOtherLiability};
    case TransactionsListViewController::kContentCreditCards:
        return QList<qint32>{Balance::kCreditCard};
    case TransactionsListViewController::kContentOtherLiabilities:
        return QList<qint32>{Balance::kOtherLiability};
    default:
        // All accounts has no group here, nor do the contents of a single account. transferColor
        // tells this empty answer apart from a list of kinds and then looks at the account
        // instead.
        return std::nullopt;
    }
}

// The account kinds a group register lists; empty for the other contents.
QList<qint32> registerKinds(int contentType)
{
    switch (contentType) {
    case TransactionsListViewController::kContentAllAssets:
        return {0, 2};
    case TransactionsListViewController::kContentAllLiabilities:
        return {1, 3};
    case TransactionsListViewController::kContentAllAccounts:
        return {0, 1, 2, 3};
    case TransactionsListViewController::kContentCash:
    case TransactionsListViewController::kContentOtherAssets:
    case TransactionsListViewController::kContentCreditCards:
    case TransactionsListViewController::kContentOtherLiabilities:
        // These four contents have a list of one kind above, so constFirst picks that kind. The
        // fallback merely keeps the expression valid should a content lose its list.
        return {listGroupKinds(contentType).value_or(QList<qint32>{0}).constFirst()};
    default:
        return {};
    }
}

// Compares keys, since two objects may stand for the same stored account. A missing account
// matches nothing, not even another missing one, so a transfer without accounts is not taken for
// one within a single account.
bool isSameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b)
{
    return a && b && a->primaryKey() == b->primaryKey();
}

// The import log's answer; empty while no import log is registered.
ImportTransactionLogLookup* importLog(BaseProvider& provider)
{
    const QString logicName = QStringLiteral("ImportTransactionLogLogic");
    if (!LogicFactory::isRegistered(logicName))
        return nullptr;
    // The cast gives null when the registered logic does not offer the lookup, and the loader then
    // treats it like a log that is not there.
    return dynamic_cast<ImportTransactionLogLookup*>(
        provider.getLogicForType(QStringLiteral("ImportTransactionLog"), logicName));
}

} // namespace

// No logic is fetched here. The first load that finds the screen in front does it, so the screen
// can be built before it is needed.
TransactionsListViewController::TransactionsListViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , d(std::make_unique<Private>())
{
    setControllerType(kControllerTypeSplitDetail);
    setShowNavigationItem(true);
    (void)NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("changeLanguage"), this,
        [this](const Notification&) { setLocalizedText(); });
}

TransactionsListViewController::~TransactionsListViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    stopObservingLogics();
    // The menu can still be open while the screen goes, and its signals must not reach a
    // half-destroyed object.
    if (d->deleteMenu)
        d->deleteMenu->disconnect(this);
    // Loads still queued find a newer generation and leave the logics alone.
    d->latestLoad->fetch_add(1);
}

// ---- What is shown ------------------------------------------------------------------------

int TransactionsListViewController::contentType() const
{
    return d->contentType;
}

// Loads the view first because the header and the period view are made in loadView. For an account
// the object has to be set beforehand: the reconcile column and the query both read it here. Group
// contents drop the account, so going back to one needs setObject again.
void TransactionsListViewController::setContentType(int contentType)
{
    loadViewIfNeeded();
    d->contentType = contentType;
    if (UIBaseTableView* table = tableView())
        table->showLoadIndicator();
    PeriodView* period = d->periodView;
    TransactionsListHeader* header = d->headerView;
    if (contentType < kContentAccount) {
        header->setShowBalance(false);
        header->setShowReconcile(false);
        d->object.reset();
        period->setFilterTitle(QString());
    } else {
        // The balance column stands for a plain account and for duplicates. Reconcile asks for
        // more: a plain account that is set and uses it.
        header->setShowBalance(contentType != kContentLastImported);
        header->setShowReconcile(contentType == kContentAccount && d->object &&
                                 d->object->useReconcile());
        period->setFilterTitle(Strings::text(contentType == kContentLastImported
                                                 ? "LastImportedHeaderTitle"
                                                 : "DuplicatesHeaderTitle"));
    }
    // Applies to contents past kContentAccount, so a plain account has its filter turned off
    // whichever title was set above.
    period->setShowFilter(contentType > kContentAccount);
    period->reloadText();
    reloadTransactions();
}

std::shared_ptr<Balance> TransactionsListViewController::object() const
{
    return d->object;
}

// Stores the account and nothing else; the rows change with the next setContentType or reload.
void TransactionsListViewController::setObject(const std::shared_ptr<Balance>& object)
{
    d->object = object;
}

QList<std::shared_ptr<Transaction>> TransactionsListViewController::transactions() const
{
    return d->transactions;
}

QDateTime TransactionsListViewController::beginDate() const
{
    return d->beginDate;
}

QDateTime TransactionsListViewController::endDate() const
{
    return d->endDate;
}

UIBaseViewController* TransactionsListViewController::balanceListViewController() const
{
    return d->balanceListViewController;
}

void TransactionsListViewController::setBalanceListViewController(UIBaseViewController* controller)
{
    d->balanceListViewController = controller;
}

TransactionLogic* TransactionsListViewController::transactionLogic() const
{
    return d->transactionLogic.get();
}

BalanceLogic* TransactionsListViewController::balanceLogic() const
{
    return d->balanceLogic.get();
}

PeriodView* TransactionsListViewController::periodView() const
{
    return d->periodView;
}

TransactionsListHeader* TransactionsListViewController::headerView() const
{
    return d->headerView;
}

UIImageView* TransactionsListViewController::headerLeft() const
{
    return d->headerLeft;
}

UIImageView* TransactionsListViewController::headerRight() const
{
    return d->headerRight;
}

UIImageView* TransactionsListViewController::backgroundTableImageView() const
{
    return d->backgroundTableImageView;
}

bool TransactionsListViewController::needLoadTransaction() const
{
    return d->needLoadTransaction;
}

void TransactionsListViewController::setNeedLoadTransaction(bool needLoadTransaction)
{
    d->needLoadTransaction = needLoadTransaction;
}

// ---- Loading ------------------------------------------------------------------------------

void TransactionsListViewController::reloadTransactions()
{
    // Clearing comes first for two reasons: it notes the row the user was at, and it empties the
    // list, without which installRegisterHead would refuse to show the first page.
    clearTransactionArray();
    loadTransactionArray();
}

void TransactionsListViewController::clearTransactionArray()
{
    UIBaseTableView* table = tableView();
    if (table == nullptr)
        return;
    table->showLoadIndicator();
    // The row at the top of the view, rounded down: scrolled by ten and a half rows it is row 10.
    // A row still waiting from an earlier reload wins, because the list may by now hold just a
    // first page and the scroll position says nothing about where the user was.
    if (!d->visibleRow && !d->transactions.isEmpty())
        d->visibleRow = int(table->verticalScrollBar()->value() / kRowHeight);
    d->transactions.clear();
    d->orderPending = false;
    d->places.clear();
    d->pagesKept.clear();
    d->pagesAhead.clear();
    d->accountOrder.reset();
    // Tells the table at once that there are no rows, before it can ask for one that is gone.
    table->reloadData();
}

// Starts one load and returns before it ends. The current content, account and period are copied
// here, the worker reads with those copies, and installRegisterHead and installTransactionArray
// take the results on the main thread. Rows already shown stay until the new ones arrive, unless
// clearTransactionArray ran before.
void TransactionsListViewController::loadTransactionArray()
{
    UIBaseTableView* table = tableView();
    if (table == nullptr)
        return;
    // Raised before the tab check, so that a load given up there is made up for by viewDidAppear.
    d->needLoadTransaction = true;
    // fetch_add returns the old number: from 7 this load becomes 8, and work still carrying 7 no
    // longer matches. This happens even when the load is then put off, so an outdated result
    // cannot land in the meantime.
    const quint64 generation = d->latestLoad->fetch_add(1) + 1;

    // Loads wait while another tab is in front; the next appearance makes them.
    bool inFront = true;
    // The nearest tab widget decides, and the screen may sit at any depth inside its current page.
    // Outside a tab widget the screen counts as being in front.
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(ancestor)) {
            QWidget* page = tabs->currentWidget();
            inFront = page != nullptr && (page == this || page->isAncestorOf(this));
            break;
        }
    }
    if (!inFront) {
        table->hideLoadIndicator();
        return;
    }

    // True on the first load and after clearLogic. If one logic is missing both are fetched again,
    // and the one still held loses this screen as its target first, so that it does not go on
    // reporting here after being replaced.
    if (!d->transactionLogic || !d->balanceLogic) {
        if (d->transactionLogic)
            d->transactionLogic->removeTarget(this);
        if (d->balanceLogic)
            d->balanceLogic->removeTarget(this);
        d->transactionLogic = openProfileLogic<TransactionLogic, Transaction>();
        d->balanceLogic = openProfileLogic<BalanceLogic, Balance>();
        // Cleared saves still running keep the register deaf; the last one re-attaches.
        if (d->countRemoveTarget == 0)
            observeLogics();
    }

    // From here on the worker uses these copies. Reading the members from the queue would race
    // with the main thread changing content or period.
    const int content = d->contentType;
    const std::shared_ptr<Balance> account = d->object;
    const QDateTime from = d->beginDate;
    const QDateTime to = d->endDate;
    // The shared pointers keep both logics alive until the query is done, even if clearLogic lets
    // go of them meanwhile.
    std::shared_ptr<TransactionLogic> transactions = d->transactionLogic;
    std::shared_ptr<BalanceLogic> balances = d->balanceLogic;
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    // The log is a plain pointer obtained from the provider, so the provider is captured beside it
    // and held for as long as the worker may use the log. Contents that do not need the log leave
    // it null.
    ImportTransactionLogLookup* log =
        provider && content >= kContentLastImported ? importLog(*provider) : nullptr;
    // Shared rather than reached through the screen, so the worker can still compare numbers once
    // the screen is gone.
    const auto latest = d->latestLoad;
    // The screen may close while the query runs, so the worker never touches it; only the
    // main thread asks whether it is still there.
    const QPointer<TransactionsListViewController> screen(this);

    table->q_loadTransactionData().async([screen, generation, latest, content, account, from, to,
                                          transactions, balances, provider, log] {
        // Several quick changes of period queue several loads; those overtaken while waiting end
        // here without touching the database.
        if (latest->load() != generation)
            return;
        QList<std::shared_ptr<Transaction>> rows;
        QList<double> runningBalances;
        QList<qint64> places;
        std::shared_ptr<const AccountRegisterOrder> accountOrder;
        if (transactions) {
            switch (content) {
            case kContentAllAssets:
            case kContentCash:
            case kContentOtherAssets:
            case kContentCreditCards:
            case kContentOtherLiabilities:
            case kContentAllLiabilities:
            case kContentAllAccounts: {
                // Twenty years of every account are hundreds of thousands of rows: the first page
                // is found newest first and shows while the order of all of them is read; the
                // table asks for the rows of the others as they come into view.
                const QList<qint32> kinds = registerKinds(content);
                QList<qint64> headPlaces;
                QList<std::shared_ptr<Transaction>> headRows;
                double share = 0;
                if (const auto head = transactions->registerHeadOfAccountKinds(
                        kinds, from, to, Private::kPageRows)) {
                    headPlaces = head->places;
                    headRows = transactions->registerRowsAt(headPlaces);
                    // The register fits into one page, so its order is already known. The break
                    // leaves the switch, and the rows go straight to installTransactionArray.
                    if (head->whole) {
                        places = headPlaces;
                        rows = headRows;
                        break;
                    }
                    share = head->share;
                    // Copies are captured, not moved, because headPlaces and headRows are compared
                    // and used again below.
                    onMain([screen, generation, places = headPlaces, rows = headRows] {
                        if (screen)
                            screen->installRegisterHead(generation, places, rows);
                    });
                }
                // Reading the whole order is the long part, so the number is checked once more
                // before it starts.
                if (latest->load() != generation)
                    return;
                if (auto order =
                        transactions->registerOrderOfAccountKinds(kinds, from, to, share)) {
                    places = std::move(*order);
                    // One slot for each place, null past the first page. The table thus knows the
                    // full length at once, and readPageOfRow fills the empty slots later.
                    rows.resize(places.size());
                    // If the order begins with the places the head found, its rows are used again.
                    // A change in the store between the two reads makes them differ, and then the
                    // page is read anew.
                    const QList<qint64> firstPlaces = places.mid(0, Private::kPageRows);
                    const QList<std::shared_ptr<Transaction>> first =
                        firstPlaces == headPlaces ? headRows
                                                  : transactions->registerRowsAt(firstPlaces);
                    std::copy(first.cbegin(), first.cend(), rows.begin());
                }
                break;
            }
            case kContentAccount:
                // The first page shows at once, its running balances from the account's kept
                // totals, while the whole order is read. Paged too: each later page's running
                // balance starts from what the rows below it add up to.
                // A register of one page reads its whole order as before: the order is what
                // places the balances again after a delete, and it is small.
                if (const auto head =
                        transactions->accountRegisterHead(account, from, to, Private::kPageRows);
                    head && !head->whole) {
                    onMain([screen, generation, head = *head] {
                        if (screen)
                            screen->installRegisterHead(generation, head.places, head.rows,
                                                        head.runningBalances);
                    });
                }
                if (latest->load() != generation)
                    return;
                if (auto order = transactions->accountRegisterOrder(account, from, to)) {
                    places = order->places;
                    rows.resize(places.size());
                    const QList<std::shared_ptr<Transaction>> first =
                        transactions->registerRowsAt(places.mid(0, Private::kPageRows));
                    std::copy(first.cbegin(), first.cend(), rows.begin());
                    // The index passed is that of the page's last row: a first page of 3 rows
                    // passes 2. An empty page would give -1 and is left out, as it has no balances
                    // to work out.
                    if (const auto below = first.isEmpty()
                                               ? std::nullopt
                                               : transactions->accountRegisterBalanceBelow(
                                                     account, *order, first.size() - 1))
                        runningBalances = BalanceLogic::runningBalancesFrom(*below, first, account);
                    // Moved last, after the places were copied and the balance was read from it,
                    // since it must not be used afterwards. Being shared and constant, one order
                    // serves the screen and the page reads on the queue without copies.
                    accountOrder = std::make_shared<const AccountRegisterOrder>(std::move(*order));
                }
                break;
            case kContentLastImported:
            case kContentDuplicates:
                // Without a log or an account the rows stay empty, and the empty list is still
                // installed, which takes the load indicator away.
                if (log != nullptr && account)
                    rows = content == kContentLastImported
                               ? log->lastImportedTransactionsArray(account)
                               : log->duplicateTransactionArray(account);
                break;
            default:
                break;
            }
        }
        // Touches the screen through its guarded pointer on the main thread, where widgets live
        // and die, so it cannot vanish between the test and the call.
        onMain([screen, generation, content, account, rows = std::move(rows),
                runningBalances = std::move(runningBalances), places = std::move(places),
                accountOrder = std::move(accountOrder)] {
            if (screen)
                screen->installTransactionArray(generation, content, account, rows, runningBalances,
                                                places, accountOrder);
        });
    });
}

// Ends a load: replaces the rows together with everything that describes their order, so places,
// pages and account order belong to the same read. A result that was overtaken changes nothing.
void TransactionsListViewController::installTransactionArray(
    quint64 generation, int content, const std::shared_ptr<Balance>& account,
    const QList<std::shared_ptr<Transaction>>& rows, const QList<double>& runningBalances,
    const QList<qint64>& places, const std::shared_ptr<const AccountRegisterOrder>& accountOrder)
{
    if (d->latestLoad->load() != generation)
        return;
    d->orderPending = false;
    d->places = places;
    d->accountOrder = accountOrder;
    d->pagesKept.clear();
    d->pagesAhead.clear();
    // Page 0 is the one the worker filled. Imported and duplicate lists come without places; they
    // hold their rows whole, and readPageOfRow leaves them alone.
    if (!places.isEmpty())
        d->pagesKept.append(0);
    BalanceLogic::applyRunningBalances(rows, runningBalances);
    // Asked here, where the rows' dates are read safely and only for rows that are shown; each
    // value comes back on the main thread and a light refresh follows the last.
    if (d->balanceLogic && (content == kContentLastImported || content == kContentDuplicates))
        d->balanceLogic->setBalanceForTransactionsInNotOrderArray(rows, account);
    if (d->balanceLogic)
        d->balanceLogic->setLastImportedArray(content == kContentLastImported ? std::optional(rows)
                                                                              : std::nullopt);
    // Group registers leave the flag up, so viewDidAppear reads them again at each appearance,
    // while the contents of an account wait until something asks for a load.
    if (content >= kContentAccount)
        d->needLoadTransaction = false;
    d->transactions = rows;
    UIBaseTableView* table = tableView();
    if (table == nullptr)
        return;
    table->hideLoadIndicator();
    // The new list may be shorter, and a row past its end is not scrolled to. The remembered row
    // is forgotten either way, so it cannot steer a later load.
    if (d->visibleRow && *d->visibleRow < d->transactions.size())
        table->scrollToRowAtIndexPath(IndexPath{0, *d->visibleRow},
                                      BaseTableView::ScrollPosition::Top);
    d->visibleRow.reset();
}

// Shows the first page while the worker is still reading the order. Group registers pass no
// balances, accounts pass those of the page.
void TransactionsListViewController::installRegisterHead(
    quint64 generation, const QList<qint64>& places,
    const QList<std::shared_ptr<Transaction>>& rows, const QList<double>& runningBalances)
{
    // Rows still held from before stay until the whole order replaces them: a page alone
    // would move the view away from where the user was.
    if (d->latestLoad->load() != generation || !d->transactions.isEmpty())
        return;
    // The first page alone until the whole order comes; a row that was on screen before the
    // reload is scrolled to then.
    d->places = places;
    d->accountOrder.reset();
    // Places and rows both cover this one page, so the paging code finds nothing beyond its end
    // and asks for no more until the order is there.
    d->pagesKept = {0};
    d->pagesAhead.clear();
    // Stays up until the whole order is installed or the list is cleared.
    d->orderPending = true;
    BalanceLogic::applyRunningBalances(rows, runningBalances);
    d->transactions = rows;
    if (UIBaseTableView* table = tableView())
        table->hideLoadIndicator();
}

// Makes sure a row is there before its cell is filled, and is called for each cell the table asks
// for. A row already held just marks its page as used; a missing one brings in its whole page,
// read right here on the main thread.
void TransactionsListViewController::readPageOfRow(int row)
{
    // Lists without places have nothing to page. Lengths that differ mean the places no longer
    // line up with the rows, and reading by them would put transactions into the wrong slots.
    if (d->places.isEmpty() || d->places.size() != d->transactions.size() || row < 0 ||
        row >= d->transactions.size())
        return;
    // Whole-number division: with pages of 100, row 250 is on page 2, which starts at row 200.
    const int page = row / Private::kPageRows;
    if (d->transactions.at(row)) {
        // A page in use stays.
        if (d->pagesKept.isEmpty() || d->pagesKept.constLast() != page)
            keepPage(page);
        readNextPageAhead(row);
        return;
    }
    if (!d->transactionLogic)
        return;
    // Only a jump past the pages read ahead waits for its page here.
    const qsizetype first = qsizetype(page) * Private::kPageRows;
    // mid stops at the end of the list, so the last page may bring fewer rows than a full one.
    const QList<std::shared_ptr<Transaction>> read =
        d->transactionLogic->registerRowsAt(d->places.mid(first, Private::kPageRows));
    // An account's order that no longer matches its rows (a delete whose new order is still
    // being read) leaves the running balances out until it comes.
    if (d->accountOrder && d->object && !read.isEmpty() &&
        d->accountOrder->places.size() == d->places.size()) {
        // Index of the last row read, counted over the whole register: 40 rows from row 200 on
        // give 239. Using the page size instead would point past the end on a short last page.
        if (const auto below = d->transactionLogic->accountRegisterBalanceBelow(
                d->object, *d->accountOrder, first + read.size() - 1))
            BalanceLogic::applyRunningBalances(
                read, BalanceLogic::runningBalancesFrom(*below, read, d->object));
    }
    // A place that gave no transaction keeps its slot null, so the cell is filled without one and
    // the page is asked for again the next time.
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (read.at(i))
            d->transactions[first + i] = read.at(i);
    }
    keepPage(page);
    readNextPageAhead(row);
}

// Keeps the pages in order of use, the latest last, and empties those used longest ago once there
// are too many. With a limit of three, pages 0, 1, 2 become 1, 2, 0 when 0 is used again; page 3
// then pushes out page 1.
void TransactionsListViewController::keepPage(int page)
{
    d->pagesKept.removeAll(page);
    d->pagesKept.append(page);
    while (d->pagesKept.size() > Private::kPagesKept) {
        const qsizetype from = qsizetype(d->pagesKept.takeFirst()) * Private::kPageRows;
        // The last page can be shorter than a full one, so the end is held to the length of the
        // list.
        const qsizetype to = std::min(from + Private::kPageRows, d->transactions.size());
        // The slots stay and just their rows go, so row numbers and scroll length do not change. A
        // later visit finds null and reads the page again.
        for (qsizetype i = from; i < to; ++i)
            d->transactions[i].reset();
    }
}

// Takes a row whose page is present. With pages of 100 and a read-ahead of 20, row 185 asks for
// page 2, row 110 for page 0 and row 150 for none.
void TransactionsListViewController::readNextPageAhead(int row)
{
    // Near a page's edge the page beyond it is read on the register's queue, so that a scroll
    // reaching it finds its rows and balances there and never waits for the database.
    const int offset = row % Private::kPageRows;
    int page = row / Private::kPageRows;
    if (offset >= Private::kPageRows - Private::kReadAheadRows)
        ++page;
    else if (offset < Private::kReadAheadRows)
        --page;
    else
        return;
    const qsizetype first = qsizetype(page) * Private::kPageRows;
    UIBaseTableView* table = tableView();
    // The order of the tests matters. Row 5 leads to page -1, and a row near the end to a page
    // past it; both must be ruled out before the slot is looked at. readPageOfRow has checked that
    // places and rows are equally long, so a start below one length is valid for the other.
    if (page < 0 || first >= d->places.size() || d->transactions.at(first) ||
        d->pagesAhead.contains(page) || !d->transactionLogic || table == nullptr)
        return;
    // Marked before the read is queued, because each further cell drawn near the same edge comes
    // through here and would queue the same page again.
    d->pagesAhead.insert(page);
    const QList<qint64> places = d->places.mid(first, Private::kPageRows);
    const std::shared_ptr<TransactionLogic> logic = d->transactionLogic;
    const std::shared_ptr<Balance> account = d->object;
    // An order of another length than the places no longer describes these rows. Null then means
    // that the page is read without running balances.
    const std::shared_ptr<const AccountRegisterOrder> order =
        d->accountOrder && d->accountOrder->places.size() == d->places.size() ? d->accountOrder
                                                                              : nullptr;
    const auto latest = d->latestLoad;
    const quint64 generation = latest->load();
    const QPointer<TransactionsListViewController> screen(this);
    table->q_loadTransactionData().async([screen, logic, account, order, places, first, page,
                                          latest, generation] {
        if (latest->load() != generation)
            return;
        QList<std::shared_ptr<Transaction>> read = logic->registerRowsAt(places);
        QList<double> balances;
        if (order && account && !read.isEmpty()) {
            if (const auto below =
                    logic->accountRegisterBalanceBelow(account, *order, first + read.size() - 1))
                balances = BalanceLogic::runningBalancesFrom(*below, read, account);
        }
        onMain([screen, order, places, first, page, latest, generation, read = std::move(read),
                balances = std::move(balances)] {
            // A read that was overtaken leaves its mark in pagesAhead; the set is emptied when the
            // next list is installed or the current one cleared.
            if (!screen || latest->load() != generation)
                return;
            screen->installPageAhead(page, first, places, order, read, balances);
        });
    });
}

void TransactionsListViewController::installPageAhead(
    int page, qsizetype first, const QList<qint64>& places,
    const std::shared_ptr<const AccountRegisterOrder>& order,
    const QList<std::shared_ptr<Transaction>>& read, const QList<double>& balances)
{
    // Taken out before the checks, so a page turned away below can be requested again.
    d->pagesAhead.remove(page);
    // A delete or another order since the read moved the rows; the page is read again when
    // it is needed.
    if (d->places.size() != d->transactions.size() ||
        d->places.mid(first, places.size()) != places || (order && order != d->accountOrder) ||
        (first < d->transactions.size() && d->transactions.at(first)))
        return;
    // The balances are written to the transactions before the list holds them, so a cell does not
    // find one of these rows without its balance.
    BalanceLogic::applyRunningBalances(read, balances);
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (read.at(i))
            d->transactions[first + i] = read.at(i);
    }
    // Counts as the latest used page although no row of it has been shown yet, so it is not the
    // first to be emptied before the scroll gets there.
    keepPage(page);
}

void TransactionsListViewController::loadTransactionArrayTarget()
{
    // Handing over an invalid date clears the one the table remembers from its last load. The list
    // itself is not cleared, so the user keeps the old rows until the whole new order replaces
    // them.
    if (UIBaseTableView* table = tableView())
        table->setLastLoadPeriodBeginDate(QDateTime());
    loadTransactionArray();
}

// Fills the visible cells again from the transactions already held. It suits a change in their
// values, such as running balances that came in later, but not a change in which rows there are.
void TransactionsListViewController::liteSelectorPerformLogic()
{
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void TransactionsListViewController::clearLogic()
{
    // The profile is closing; its logics must not outlive it through this screen.
    if (d->transactionLogic)
        d->transactionLogic->removeTarget(this);
    if (d->balanceLogic)
        d->balanceLogic->removeTarget(this);
    d->transactionLogic.reset();
    d->balanceLogic.reset();
    // Work still queued or running sees the new number and drops its result. Nothing is loaded
    // here; the next loadTransactionArray finds both pointers empty and fetches the logics of the
    // profile open by then.
    d->latestLoad->fetch_add(1);
}

// ---- Period -------------------------------------------------------------------------------

void TransactionsListViewController::setPeriodDateAndReloadText(const QDateTime& beginDate,
                                                                const QDateTime& endDate)
{
    PeriodView* period = d->periodView;
    if (period == nullptr)
        return;
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    // The kind picked in the period view decides. The dates passed in count for a custom period
    // alone; day, week and month work out their own.
    const int index = period->selectedIndex();
    QDateTime begin;
    QDateTime end;
    switch (index) {
    case kPeriodDay:
        begin = periodmethods::defaultDayBeginDate();
        // A day is a period whose begin and end are the same date.
        end = begin;
        break;
    case kPeriodWeek:
        begin = periodmethods::defaultWeekBeginDate();
        end = periodmethods::endPeriodDateFor(begin, periodmethods::kCalendarUnitWeek);
        break;
    case kPeriodMonth:
        begin = periodmethods::defaultMonthBeginDate();
        end = periodmethods::endPeriodDateFor(begin, periodmethods::kCalendarUnitMonth);
        break;
    case kPeriodCustom:
        begin = beginDate;
        end = endDate;
        period->setSelectedIndex(kPeriodCustom);
        // Custom dates are stored because nothing else could bring them back; the other kinds are
        // computed afresh from their saved index.
        if (settings) {
            settings->setTransactionPeriodBeginDate(begin);
            settings->setTransactionPeriodEndDate(end);
        }
        break;
    default:
        // An unknown index leaves the dates, the view and the settings as they were.
        return;
    }
    period->setBeginDate(begin);
    period->setEndDate(end);
    // The view and the queries must name the same period, so both get the same pair of dates here.
    d->beginDate = begin;
    d->endDate = end;
    if (settings)
        settings->setBalancePeriodType(index);
    period->reloadText();
}

void TransactionsListViewController::didSelectPeriod(int /*index*/, const QDateTime& beginDate,
                                                     const QDateTime& endDate)
{
    // The index argument is not used, as the period view already holds the choice. The dates have
    // to be in place before the reload, which copies them for its query.
    setPeriodDateAndReloadText(beginDate, endDate);
    reloadTransactions();
}

void TransactionsListViewController::selectionChange(PeriodView* periodView)
{
    if (periodView == nullptr)
        return;
    // Takes the view's dates as they stand and, unlike didSelectPeriod, writes no settings.
    d->beginDate = periodView->beginDate();
    d->endDate = periodView->endDate();
    reloadTransactions();
}

void TransactionsListViewController::clearHeaderStatus()
{
    // Leads from the imported or duplicate list back to the plain register. The account survives,
    // since setContentType drops it just for contents below kContentAccount.
    setContentType(kContentAccount);
}

// ---- Split view ---------------------------------------------------------------------------

void TransactionsListViewController::splitViewWillHideViewController(UIPopover* popover,
                                                                     const QString& buttonTitle)
{
    d->splitPopover = popover;
    d->splitButtonTitle = buttonTitle;
    if (d->balanceListViewController)
        d->balanceListViewController->setControllerType(kControllerTypeMasterInPopover);
    // The split view may report before this screen has loaded. The popover and title are kept
    // until then, and loadView ends with the same refresh.
    if (isViewLoaded())
        refreshGui();
}

void TransactionsListViewController::splitViewWillShowViewController()
{
    d->splitPopover = nullptr;
    if (d->balanceListViewController)
        d->balanceListViewController->setControllerType(kControllerTypeSplitMaster);
    if (isViewLoaded())
        refreshGui();
}

UIPopover* TransactionsListViewController::splitPopoverController() const
{
    return d->splitPopover;
}

void TransactionsListViewController::showPopoverForSplitView()
{
    // The popover points at the bar, so without one there is nothing to attach it to.
    if (d->splitPopover && topNavigationItemView() != nullptr)
        d->splitPopover->presentFromRect(QRect(0, 0, 10, 10), topNavigationItemView(),
                                         UIPopover::ArrowDirection::Left, true);
}

// ---- Screen -------------------------------------------------------------------------------

void TransactionsListViewController::loadView()
{
    UIBaseTableViewController::loadView();

    d->headerLeft = new UIImageView(this);
    d->headerLeft->setImage(
        TransactionsListHeader::picture(QStringLiteral("IPad_balance_shapka_left")));
    d->headerRight = new UIImageView(this);
    d->headerRight->setImage(
        TransactionsListHeader::picture(QStringLiteral("IPad_balance_shapka_right")));
    d->headerView = new TransactionsListHeader(this);
    d->backgroundTableImageView = new UIImageView(this);
    d->backgroundTableImageView->setImage(
        TransactionsListHeader::picture(QStringLiteral("balanceBackground1")), 8, 8);
    if (UIBaseTableView* table = tableView()) {
        // The header, caps and paper were created after the table and would lie over it.
        table->raise();
        table->setIndicatorType(kIndicatorType);
        table->setLoadIndicatorColor(UIConfiguration::systemBraunColor());
        table->installEventFilter(this);
    }

    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        // The bar here has no dark band: a pale plus would all but vanish on the paper, so the
        // way to a new transaction is a button that says so.
        UIThemeButton* add = UIConfiguration::buttonItemWithText(Strings::text("AddButtonTitle"));
        connect(add, &QAbstractButton::clicked, this, [this] { addButtonTap(); });
        bar->setRightView(add);
    }

    // Made without a parent; further down the bar takes it as its title view or, lacking a bar,
    // this screen becomes its parent.
    auto* period = new PeriodView(QRectF(0, 0, 320, 40));
    d->periodView = period;
    period->setAutoFillBackground(false);
    // The order must match the kPeriod indexes, because setPeriodDateAndReloadText reads the
    // selected index as one of them. setLocalizedText repeats this list and has to keep the same
    // order.
    period->setItems({Strings::text("FiltrTypeDayTitle"), Strings::text("FiltrTypeWeekTitle"),
                      Strings::text("FiltrTypeMonthTitle"), Strings::text("CustomPeriodTitle")});
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    // A store written by another version may name a kind this one does not have.
    const int savedKind = settings ? settings->balancePeriodType() : kPeriodMonth;
    period->setSelectedIndex(savedKind >= kPeriodDay && savedKind <= kPeriodCustom ? savedKind
                                                                                   : kPeriodMonth);
    period->addClearButtonTarget(this, [this] { clearHeaderStatus(); });
    // The saved dates matter if the saved kind is the custom one. Without settings the kind chosen
    // above is the month, and its dates are passed along.
    if (settings)
        setPeriodDateAndReloadText(settings->transactionPeriodBeginDate(),
                                   settings->transactionPeriodEndDate());
    else
        setPeriodDateAndReloadText(
            periodmethods::defaultMonthBeginDate(),
            periodmethods::endPeriodDateFor(periodmethods::defaultMonthBeginDate(),
                                            periodmethods::kCalendarUnitMonth));
    // Set after the kind and dates, so filling them in calls no delegate method and starts no
    // load. The first rows come with viewDidAppear or setContentType.
    period->setDelegate(this);
    if (UIBaseNavigationItem* bar = topNavigationItemView())
        bar->setTitleView(period);
    else
        period->setParent(this);

    // Needs the header, both caps, the paper and the period view, so it waits until they are made.
    refreshGui();
    setLocalizedText();
}

void TransactionsListViewController::setLocalizedText()
{
    // The language can change before the screen is first shown; loadView sets the texts itself
    // then.
    if (!isViewLoaded() || !d->periodView)
        return;
    d->periodView->setItems(
        {Strings::text("FiltrTypeDayTitle"), Strings::text("FiltrTypeWeekTitle"),
         Strings::text("FiltrTypeMonthTitle"), Strings::text("CustomPeriodTitle")});
    d->headerView->setLocalizedText();
    d->periodView->reloadText();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// In a landscape window 1000 wide with caps of 16, the insets are 8 + 3 = 11 and 8 + 15 = 23. The
// header runs from 11 to 977, the paper from 11 to 985, where the right cap ends too, and the
// table from 12 to 972. Portrait adds 12 to the left inset.
void TransactionsListViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    TransactionsListHeader* header = d->headerView;
    UIBaseTableView* table = tableView();
    if (header == nullptr || table == nullptr)
        return;
    const bool portrait = isPortrait();
    // The window is resizable, so the register takes the room it has rather than a device's.
    const double available = width();
    const double bottom = height();

    const QSizeF leftCap = d->headerLeft->imageSize();
    const QSizeF rightCap = d->headerRight->imageSize();
    const double leftInset =
        (leftCap.isEmpty() ? 3 : leftCap.width() / 2 + 3) + (portrait ? 12 : 0);
    const double rightInset = rightCap.isEmpty() ? 15 : rightCap.width() / 2 + 15;

    UIBaseNavigationItem* bar = topNavigationItemView();
    const double barBottom = bar != nullptr && showNavigationItem() ? bar->frame().bottom() : 0;
    // The width is held at zero or more, since a very narrow window would otherwise turn the
    // rectangle inside out.
    const QRectF headerFrame(leftInset, barBottom + 3 + (portrait ? 0 : 3),
                             std::max(0.0, available - leftInset - rightInset),
                             TransactionsListHeader::kHeight);
    // Comes before the table's frame, which takes its width from headerWidth and would otherwise
    // follow the header's previous size.
    header->setFrame(headerFrame);

    d->headerLeft->setFrame(QRectF(headerFrame.left() - leftCap.width() / 2, headerFrame.top(),
                                   leftCap.width(), leftCap.height()));
    d->headerRight->setFrame(QRectF(headerFrame.right() - rightCap.width() / 2, headerFrame.top(),
                                    rightCap.width(), rightCap.height()));

    // Starts 2 points up under the header, which is raised above it further down, so no gap shows
    // between them.
    const QRectF paper(std::round(headerFrame.x()), headerFrame.bottom() - 2,
                       std::round(headerFrame.width() + rightCap.width() - 8),
                       std::max(0.0, bottom - headerFrame.bottom()));
    d->backgroundTableImageView->setFrame(paper);
    table->setFrame(QRectF(paper.x() + 1, paper.y(), header->headerWidth(),
                           std::max(0.0, bottom - headerFrame.bottom() - (portrait ? 29 : 20))));

    // Each raise puts a view on top of those before it: caps, then the header over their inner
    // halves, then the table. Another order would let the caps cover the ends of the band.
    d->headerLeft->raise();
    d->headerRight->raise();
    header->raise();
    table->raise();
    if (UIImageView* background = backgroundImageView())
        background->lower();

    if (bar != nullptr) {
        // The button stands in for the account list while that is folded away. In landscape, or
        // once the list is back, the left side of the bar is emptied.
        if (portrait && d->splitPopover) {
            UIThemeButton* button = UIConfiguration::buttonItemWithText(d->splitButtonTitle);
            connect(button, &QAbstractButton::clicked, this, [this] { showPopoverForSplitView(); });
            bar->setLeftView(button);
        } else {
            bar->setLeftView(nullptr);
        }
    }
}

void TransactionsListViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    if (d->periodView)
        d->periodView->hideAllPopover();
    if (d->categoryPopover && d->categoryPopover->isPopoverVisible()) {
        d->categoryPopover->dismiss(true);
        // Closed in code the popover reports nothing, and no pick can come from it any more.
        d->currentTransactionForCategory.reset();
    }
}

void TransactionsListViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    // refreshGui reads the widget's size, which may still change while the screen is coming up.
    // With this screen as context the timer falls away if the screen is destroyed first.
    QTimer::singleShot(kGuiDelayMs, this, [this] {
        if (isViewLoaded())
            refreshGui();
    });
}

void TransactionsListViewController::viewDidAppear()
{
    // Tells a timer started by showEvent that the appearance has been dealt with, so the register
    // is not loaded twice.
    d->appearancePending = false;
    if (UIBaseNavigationItem* bar = topNavigationItemView())
        bar->setHiddenTitleView(true);
    // Makes up for loads put off while another tab was in front.
    if (d->needLoadTransaction)
        reloadTransactions();
}

void TransactionsListViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. The screen did not newly appear then, and the rows need no reload.
    if (event->spontaneous() || d->appearancePending)
        return;
    // A tab switch shows the register and then tells it that it appeared; only one of the two
    // loads.
    d->appearancePending = true;
    // A timer of zero runs once the current event has been handled, which gives the code that
    // switches tabs the chance to call viewDidAppear first.
    QTimer::singleShot(0, this, [this] {
        // Reads the flag and lowers it in one step; false means that viewDidAppear has already
        // run.
        if (!std::exchange(d->appearancePending, false))
            return;
        if (isVisible())
            viewDidAppear();
    });
}

// In the cash register a transfer from cash to a credit card is red and one from a credit card to
// cash is green. In the register of all assets a transfer from cash to another asset stays inside
// the group and keeps its own colour. In an account's register the side the account is on decides.
QColor TransactionsListViewController::transferColor(int contentType, const Transaction& transfer,
                                                     const std::shared_ptr<Balance>& object,
                                                     const QColor& own)
{
    const std::shared_ptr<Balance> source = transfer.cashFlow();
    const std::shared_ptr<Balance> target = transfer.secondCashFlow();
    QColor color = own;
    if (const auto kinds = listGroupKinds(contentType)) {
        const bool sourceIn = source && kinds->contains(source->balanceType());
        const bool targetIn = target && kinds->contains(target->balanceType());
        if (!(sourceIn && targetIn))
            color = sourceIn ? BalanceTransactionTableViewCell::redColor()
                             : BalanceTransactionTableViewCell::greenColor();
    } else if (contentType >= kContentAccount && contentType <= kContentDuplicates) {
        if (isSameAccount(source, object))
            color = BalanceTransactionTableViewCell::redColor();
        else if (isSameAccount(target, object))
            color = BalanceTransactionTableViewCell::greenColor();
    }
    // Checked last, so it overrides the group and account rules above: a transfer from an account
    // to itself is red.
    if (isSameAccount(source, target))
        color = BalanceTransactionTableViewCell::redColor();
    return color;
}

int TransactionsListViewController::numberOfSectionsInTableView(UIBaseTableView* /*tableView*/)
{
    return 1;
}

int TransactionsListViewController::numberOfRowsInSection(UIBaseTableView* /*tableView*/,
                                                          int /*section*/)
{
    // Counts the rows not read yet as well, so the scroll bar has its full length as soon as the
    // order is installed.
    return int(d->transactions.size());
}

UIBaseTableViewCell*
TransactionsListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= d->transactions.size())
        return nullptr;
    // Has to run before the row is taken from the list below, as it may fill that slot and empty
    // those of other pages.
    readPageOfRow(indexPath.row);
    const QString identifier = QLatin1String(BalanceTransactionTableViewCell::kReuseIdentifier);
    auto* cell = qobject_cast<BalanceTransactionTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(identifier));
    // Signals are connected once, when a cell is made, and stay with it as it is reused for other
    // rows. That is why the handlers receive the cell and not a row number, which would soon be
    // out of date.
    if (cell == nullptr) {
        cell = new BalanceTransactionTableViewCell(identifier);
        cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
        connect(cell->isClearButton(), &UICheckButton::clicked, this,
                [this, cell] { isClearedButtonTap(cell->isClearButton()); });
        cell->addCategoryTarget(
            this, [this](BalanceTransactionTableViewCell* tapped) { categoryCellTap(tapped); });
        // A right click stands for the swipe that offers deleting the row.
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(cell, &QWidget::customContextMenuRequested, this, [this, cell](const QPoint& at) {
            if (UIBaseTableView* table = this->tableView()) {
                // Looks up the row at the moment of the click; a cell that has no place in the
                // table by then gets no menu.
                if (const auto place = table->indexPathForCell(cell))
                    showDeleteMenuForRow(place->row, cell->mapToGlobal(at));
            }
        });
    }
    const std::shared_ptr<Transaction>& transaction = d->transactions.at(indexPath.row);
    cell->setItem(transaction, d->object, d->contentType);
    const auto type = transaction ? transaction->transactionType() : nullptr;
    // Comes after setItem, since the colour the cell then has is what transferColor receives as
    // the transfer's own and may hand back unchanged.
    if (transaction && type && type->identifier() == TransactionType::Transfer)
        cell->setSumColor(transferColor(d->contentType, *transaction, d->object, cell->sumColor()));
    // Set each time and not just for new cells, because a reused cell may last have shown a
    // register with other columns.
    cell->setShowReconcile(d->headerView && d->headerView->showReconcile());
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

// The same for all rows, and clearTransactionArray relies on it when it turns the scroll position
// into a row.
double TransactionsListViewController::heightForRowAtIndexPath(UIBaseTableView* /*tableView*/,
                                                               const IndexPath& /*indexPath*/)
{
    return kRowHeight;
}

double TransactionsListViewController::heightForHeaderInSection(UIBaseTableView* /*tableView*/,
                                                                int /*section*/)
{
    // The column titles stand in their own widget above the table, so the section needs no header.
    return 0;
}

QWidget* TransactionsListViewController::viewForHeaderInSection(UIBaseTableView* /*tableView*/,
                                                                int /*section*/)
{
    return nullptr;
}

void TransactionsListViewController::willDisplayCell(UIBaseTableView* tableView,
                                                     UIBaseTableViewCell* cell,
                                                     const IndexPath& indexPath)
{
    UIBaseTableViewController::willDisplayCell(tableView, cell, indexPath);
    // Even rows, the first among them, lose the background the base class gave them and let the
    // paper show through; odd rows keep it, which makes the stripes. The base call must come
    // first, or it could put the background back.
    if (cell != nullptr && indexPath.row % 2 == 0) {
        cell->backgroundView()->setImage(QPixmap());
        cell->backgroundView()->setBackgroundColor(Qt::transparent);
    }
}

} // namespace dorvask
