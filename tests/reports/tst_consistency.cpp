/*
 * Checks that figures reached by different routes through the program agree with each other on one
 * large generated profile: registers against balances, paged lists against whole ones, and
 * reports, CSV and PDF against the transactions behind them. initTestCase makes and opens the
 * profile, waits for the account sums and keeps the report rows of one year, which several tests
 * then share. Since the slots work on the same provider, a test that changes the report grouping,
 * period or budget period puts it back. Money is mostly compared in whole cents; the twenty-year
 * record is compared as text with full double precision.
 */
#include "foundation/Clock.h"
#include "foundation/PeriodMethods.h"
#include "foundation/RoundingMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/FutureBalanceReportItem.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "reports/PdfReportBuilder.h"
#include "reports/ReportLogicRegistry.h"
#include "reports/ReportTransaction.h"
#include "schema/DatabaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDocuments.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringList>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

using namespace dorvask;
using T = TransactionType::Identifier;

namespace {

// Enough rows for every kind of transaction, account and currency to meet in one year, and
// still made in a few seconds.
constexpr int kTransactions = 10000;

// Asset sales and borrowed money count as income in plan versus actual, next to plain income, just
// as purchases and repayments count as expense. A type in neither list, such as a transfer, adds
// to no total.
const QList<qint32> kIncomeTypes{T::Income, T::AssetSale, T::Borrowing};
const QList<qint32> kExpenseTypes{T::Expense, T::AssetPurchase, T::Repayment};

// A row without a type gives -1, which is in neither type list, so the totals leave it out.
qint32 typeOf(const Transaction& t)
{
    const auto type = t.transactionType();
    return type ? type->identifier() : -1;
}

// Rounds to the nearest whole cent, halves away from zero, so that sums differing by
// floating-point residue compare equal: 0.1 + 0.2 and 0.3 both give 30.
qint64 cents(double amount)
{
    return std::llround(amount * 100.0);
}

// What the rows of the types add up to in the default currency, each row as a page writes it.
double writtenTotal(const QList<std::shared_ptr<Transaction>>& rows, const QList<qint32>& types)
{
    double total = 0;
    for (const auto& t : rows) {
        // Rounding happens before adding, so over many rows this total may drift slightly from
        // rawTotal, which adds the unrounded amounts.
        if (t && types.contains(typeOf(*t)))
            total += RoundingMethods::bankingRounding(t->defaultCurrencySum());
    }
    return total;
}

// The rows' own default-currency amounts added up, as a total under a list adds them.
double rawTotal(const QList<std::shared_ptr<Transaction>>& rows, const QList<qint32>& types)
{
    double total = 0;
    for (const auto& t : rows) {
        if (t && types.contains(typeOf(*t)))
            total += t->defaultCurrencySum();
    }
    return total;
}

// The fields of one CSV line; a quoted field keeps its separators.
QStringList csvFields(const QString& line)
{
    QStringList fields;
    QString current;
    bool quoted = false;
    // A quotation mark switches the state and is not copied. The line x,"1,234",y gives x, then
    // 1,234, then y. A doubled mark inside a quoted field switches twice and vanishes.
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            fields.append(std::exchange(current, QString()));
        else
            current.append(c);
    }
    // The last field has no comma after it to close it. An empty line therefore gives one empty
    // field, not an empty list.
    fields.append(current);
    return fields;
}

// An amount as the export writes it ("-$1,234.50") read back.
double amountOf(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("[^0-9.\\-]")));
    return text.toDouble();
}

// Every figure of a node and its subtree, one line each, exact to the bit.
void recordNode(QStringList& lines, const QString& path, const ReportItem& item)
{
    // A node of another item type is written with zeros instead of being skipped, so the record
    // still shows its place in the tree.
    const auto* node = dynamic_cast<const DiagramReportItem*>(&item);
    // Seventeen significant digits are enough to tell any two different doubles apart, so a change
    // in the last bit changes the line.
    lines.append(QStringLiteral("%1\tplan %2\tfact %3")
                     .arg(path)
                     .arg(node != nullptr ? node->planValue() : 0, 0, 'g', 17)
                     .arg(node != nullptr ? node->factValue() : 0, 0, 'g', 17));
    // Children follow in the report's order, so a mere change of order also shows as a difference.
    // Siblings with the same name share a path and are told apart by position alone.
    for (const auto& child : item.items()) {
        if (child)
            recordNode(lines, path + QLatin1Char('/') + child->name(), *child);
    }
}

// A budget or report row: its plan and fact, its counted lines and rows, then its sub-rows.
void recordRow(QStringList& lines, const QString& path, const std::shared_ptr<BudgetInfo>& info,
               bool subItems)
{
    lines.append(QStringLiteral("%1\tplan %2\tfact %3\tlines %4\trows %5")
                     .arg(path)
                     .arg(info->planSum(), 0, 'g', 17)
                     .arg(info->factSum(), 0, 'g', 17)
                     .arg(info->planItems().size())
                     .arg(info->factItems().size()));
    // Callers pass false for a child row, whose own sub-rows are not recorded.
    if (!subItems)
        return;
    // This lists the names alone; the callers then write a full line for each child from the
    // child's own computation.
    for (const auto& child : info->subItems()) {
        if (child)
            lines.append(QStringLiteral("  %1").arg(child->name()));
    }
}

} // namespace

// Keeps one provider and one list of rows for the whole run instead of a fresh profile per test,
// because making the profile is the slow part. Qt Test runs the slots in the order they are
// declared here, between initTestCase and cleanupTestCase.
class ConsistencyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void registerRowsAddUpToTheBalanceChange();
    void pagedRegistersListTheWholeRegisters();
    void pagedAccountRegistersKeepTheRunningBalances_data();
    void pagedAccountRegistersKeepTheRunningBalances();
    void balanceReportEqualsTheAccountSums();
    void planActualFactsEqualTheTransactionReport();
    void csvAmountsAddUpToTheSameTotals();
    void pdfChartsDifferFromTheListByWhatTheirCaptionsName();
    void twentyYearsOfPlanAndFactMatchTheirRecord();
    void futureBalanceIsTheRowsSoFarPlusTheOpenPlans();

private:
    // Goes through m_provider on each call, so it may be used only while the provider is open;
    // before initTestCase opens it or after cleanup the pointer is null.
    BalanceLogic* balances() const { return m_provider->logicFor<BalanceLogic, Balance>(); }
    DiagramReportItemLogic* report() const
    {
        return m_provider->logicFor<DiagramReportItemLogic, DiagramReportItem>();
    }

    // Created first and released last, since local dates and formatted amounts depend on it for as
    // long as the profile is in use.
    std::unique_ptr<test::ScopedTimeZone> m_region;
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<DatabaseProvider> m_provider;
    // The last whole year before the profile was written: every kind of row has happened.
    QDateTime m_begin;
    // The start of the last day, not its end. Code that needs a moment after the whole period has
    // to add a day.
    QDateTime m_end;
    // The transaction report's rows from m_begin to m_end, read once and used as the reference for
    // the plan, CSV and PDF totals.
    QList<std::shared_ptr<Transaction>> m_reportRows;
};

// The steps build on each other: region, logic classes, documents, generated profile, open
// provider, account sums, periods, and last the rows read for those periods.
void ConsistencyTest::initTestCase()
{
    // A fixed zone and locale keep day limits and written amounts the same on every machine.
    // amountOf relies on the point as decimal sign.
    m_region = std::make_unique<test::ScopedTimeZone>(
        "Europe/Berlin", QLocale(QLocale::English, QLocale::UnitedStates));
    // Both registrations come before the profile opens; the logicFor calls throughout the class
    // ask for the registered logics by type.
    registerLogics();
    registerReportLogics();
    m_documents = std::make_unique<test::TestDocuments>();
    // A fixed number of rows and a fixed seed give the same profile on each run. The recorded
    // twenty-year figures depend on both, so changing either calls for a new record.
    const ProfileMaker::Result made = ProfileMaker::make(kTransactions, ProfileMaker::kDefaultSeed);
    QVERIFY2(made.ok, qPrintable(made.error));
    m_provider = DatabaseProvider::open(ProfileMaker::profileKey());
    QVERIFY(m_provider);
    OpenProfile::setDataProvider(m_provider);
    QVERIFY(balances() != nullptr && report() != nullptr);
    // The accounts screen's first look: every account read and its sums computed.
    QVERIFY(!(balances()->arrayAllCashAssets() + balances()->arrayAllCashLiabilities() +
              balances()->arrayAllAssets() + balances()->arrayAllLiabilities())
                 .isEmpty());
    // An idle queue means the sums are computed, but results posted to this thread are still
    // waiting. The two calls below deliver them before any test reads a sum.
    balances()->getSumQueue().waitUntilIdle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    const int year = ProfileMaker::moment().date().year() - 1;
    m_begin = QDateTime(QDate(year, 1, 1), QTime(0, 0));
    m_end = QDateTime(QDate(year, 12, 31), QTime(0, 0));
    const auto settings = m_provider->settingsHandler();
    QVERIFY(settings);
    // Reports and export keep separate periods. Both get the same year, so that exported figures
    // and report figures cover the same rows.
    settings->setReportsBeginDate(m_begin);
    settings->setReportsEndDate(m_end);
    settings->setExportBeginDate(m_begin);
    settings->setExportEndDate(m_end);
    m_reportRows = report()->dataTransactions();
    // Totals over an empty or tiny list would agree trivially, so the year must hold a fair number
    // of rows.
    QVERIFY(m_reportRows.size() > 100);
}

// Releases in the reverse order of creation: the rows before the provider they came from, the
// shared reference in OpenProfile before the test's own, and the documents after the provider that
// was using them.
void ConsistencyTest::cleanupTestCase()
{
    m_reportRows.clear();
    OpenProfile::setDataProvider(nullptr);
    m_provider.reset();
    m_documents.reset();
    m_region.reset();
}

// For each cash or credit account, what the year's register rows add up to must equal the closing
// balance less the opening one.
void ConsistencyTest::registerRowsAddUpToTheBalanceChange()
{
    auto* transactions = m_provider->logicFor<TransactionLogic, Transaction>();
    QVERIFY(transactions != nullptr);
    // The register covers the whole of the last day, so the closing balance is taken at the
    // following midnight. Taking it at m_end would miss the rows of 31 December.
    const QDateTime after = m_end.addDays(1);
    int accounts = 0;
    for (const auto& account : balances()->arrayCashAssets() + balances()->arrayCashLiabilities()) {
        double rows = 0;
        for (const auto& t : transactions->getTransactionArrayByBalance(account, m_begin, m_end))
            rows += TransactionLogic::transactionSumForBalance(account, t);
        // Subtracting two balances cancels whatever the account held before the year, so an
        // opening balance does not disturb the comparison.
        const double change = balances()->getSumForObject(account, nullptr, after, false, false) -
                              balances()->getSumForObject(account, nullptr, m_begin, false, false);
        QVERIFY2(cents(rows) == cents(change),
                 qPrintable(QStringLiteral("%1: rows %2, balance change %3")
                                .arg(account->name())
                                .arg(rows, 0, 'f', 2)
                                .arg(change, 0, 'f', 2)));
        ++accounts;
    }
    // An empty list of accounts would skip the loop and pass, so the number of accounts checked is
    // verified too.
    QVERIFY(accounts > 5);
}

// Takes the register read in one go as the reference. The pages, the order found in a single pass
// and the newest-first head must each reproduce it, for groups of accounts and for each account
// alone.
void ConsistencyTest::pagedRegistersListTheWholeRegisters()
{
    auto* transactions = m_provider->logicFor<TransactionLogic, Transaction>();
    QVERIFY(transactions != nullptr);
    // A missing row becomes an empty key, so a gap in a page shows up as a difference instead of
    // moving later rows up.
    const auto keysOf = [](const QList<std::shared_ptr<Transaction>>& rows) {
        QStringList keys;
        for (const auto& t : rows)
            keys.append(t ? t->primaryKey() : QString());
        return keys;
    };
    // Rows of one moment are where a page's order could part from the whole list's.
    int sameMoment = 0;
    // Counts the heads really compared. A head may be refused, so without this count the check
    // could be skipped throughout and still pass.
    int heads = 0;
    // A failing check leaves this call alone; the failure is recorded and the remaining groups are
    // still compared.
    const auto compare = [&](const QList<std::shared_ptr<Balance>>& accounts, const QDateTime& from,
                             const QDateTime& to, const QString& what) {
        const QStringList whole =
            keysOf(transactions->getTransactionArrayByBalanceArray(accounts, from, to));
        const auto order = transactions->registerOrder(accounts, from, to);
        QVERIFY2(order, qPrintable(what));
        QCOMPARE(order->size(), whole.size());
        QStringList paged;
        // Pages read out of turn, as a scrolled table reads them.
        constexpr qsizetype kPage = 100;
        // Prepending puts the last page first: 250 rows give the starts 200, 100, 0. The page read
        // at step i goes to slot size - 1 - i, so the first one read fills slot 2 and joining the
        // slots restores the register order.
        QList<qsizetype> starts;
        for (qsizetype first = 0; first < order->size(); first += kPage)
            starts.prepend(first);
        QList<QStringList> pages(starts.size());
        for (qsizetype i = 0; i < starts.size(); ++i)
            pages[starts.size() - 1 - i] =
                keysOf(transactions->registerRowsAt(order->mid(starts.at(i), kPage)));
        for (const QStringList& page : std::as_const(pages))
            paged += page;
        QVERIFY2(paged == whole, qPrintable(what));
        const auto rows = transactions->getTransactionArrayByBalanceArray(accounts, from, to);
        // Position of the first row that shares its moment with the row before it, or 0 if there
        // is none. Used as a count, it cuts the head right between the two, where a wrong order
        // among equal moments would show.
        qsizetype firstTie = 0;
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const bool tie = rows.at(i)->date() == rows.at(i - 1)->date();
            sameMoment += tie ? 1 : 0;
            if (tie && firstTie == 0)
                firstTie = i;
        }
        // Read in one pass over the table, the order is the same.
        const auto scanned = transactions->registerOrder(accounts, from, to, 1.0);
        QVERIFY2(scanned && *scanned == *order, qPrintable(what));
        // The first rows found newest first are the whole order's, also when the last of them
        // shares its moment with the next.
        for (const qsizetype count : {qsizetype(1), firstTie, qsizetype(100), order->size() + 1}) {
            // The counts cover a single row, the cut inside a tie, a full page, and one row more
            // than the register holds.
            const auto head = transactions->registerHead(accounts, from, to, count);
            // A period without a start must yield no head at all, which is why the comparisons
            // over every year stop here.
            if (!from.isValid()) {
                QVERIFY2(!head, qPrintable(what));
                continue;
            }
            // Rows too rare among the period's newest leave the head to the whole order.
            if (!head || count <= 0)
                continue;
            QVERIFY2(head->places == order->mid(0, count), qPrintable(what));
            // A head marked whole must hold the complete register; any other needs at least count
            // rows to exist. Asked for one row too many, it can therefore pass only as whole.
            QVERIFY2(head->whole ? head->places == *order : count <= order->size(),
                     qPrintable(what));
            ++heads;
        }
    };
    // An invalid date stands for no limit, at either end of the period.
    const QDateTime all;
    const QList<std::pair<QString, QList<std::shared_ptr<Balance>>>> groups{
        {QStringLiteral("cash and card accounts"),
         balances()->arrayAllCashAssets() + balances()->arrayAllCashLiabilities()},
        {QStringLiteral("assets"), balances()->arrayAllCashAssets() + balances()->arrayAllAssets()},
        {QStringLiteral("liabilities"),
         balances()->arrayAllCashLiabilities() + balances()->arrayAllLiabilities()},
    };
    for (const auto& [name, accounts] : groups) {
        QVERIFY(!accounts.isEmpty());
        compare(accounts, all, all, name + QStringLiteral(", every year"));
        compare(accounts, m_begin, m_end, name + QStringLiteral(", one year"));
        // Single accounts are compared without a period, so they test the pages and the
        // single-pass order but never a head.
        for (const auto& account : accounts)
            compare({account}, all, all, account->name());
    }
    QVERIFY(sameMoment > 0);
    QVERIFY(heads > 0);
}

// Crosses the kinds of account with the periods. addRow formats the name of each row, so a failure
// names both.
void ConsistencyTest::pagedAccountRegistersKeepTheRunningBalances_data()
{
    QTest::addColumn<int>("kind");
    // A code and not a length: 0 means no limits, 1 the whole report year, and -1 from the middle
    // of that year to its end.
    QTest::addColumn<int>("years");
    for (const auto& [name, kind] :
         {std::pair{"cash", Balance::kCash}, std::pair{"credit cards", Balance::kCreditCard},
          std::pair{"other assets", Balance::kOtherAsset},
          std::pair{"other liabilities", Balance::kOtherLiability}}) {
        QTest::addRow("%s, every year", name) << kind << 0;
        // The generated assets have too few rows for a shorter period.
        if (kind == Balance::kOtherAsset)
            continue;
        QTest::addRow("%s, one year", name) << kind << 1;
        QTest::addRow("%s, from mid-year", name) << kind << -1;
    }
}

// Running balances computed over the whole register serve as the reference. Each page must reach
// the same figures from its own rows and the balance beneath them, without the other pages being
// read.
void ConsistencyTest::pagedAccountRegistersKeepTheRunningBalances()
{
    QFETCH(int, kind);
    QFETCH(int, years);
    auto* transactions = m_provider->logicFor<TransactionLogic, Transaction>();
    QVERIFY(transactions != nullptr);
    // Six months and twelve hours after 1 January is noon on 1 July, so this period starts in the
    // middle of a day and rows earlier that day stay outside it.
    const QDateTime from = years == 0   ? QDateTime()
                           : years == 1 ? m_begin
                                        : m_begin.addMonths(6).addSecs(12 * 3600);
    const QDateTime to = years == 0 ? QDateTime() : m_end;
    int rows = 0;
    for (const auto& account : balances()->getArrayByBalanceTypeIsList(kind, true)) {
        const auto whole = transactions->getTransactionArrayByBalance(account, from, to);
        const QList<double> running =
            balances()->runningBalancesForTransactionsInArray(whole, account);
        const auto order = transactions->accountRegisterOrder(account, from, to);
        QVERIFY2(order, qPrintable(account->name()));
        QCOMPARE(order->places.size(), whole.size());
        // Pages read out of turn, the oldest first, as a dragged scroll bar reads them.
        constexpr qsizetype kPage = 100;
        // Integer division finds the start of the last page: 250 rows give 249 / 100 * 100 = 200,
        // and 200 rows give 100, not an empty page at 200. An empty register starts at -1 and
        // skips the loop.
        for (qsizetype first = whole.isEmpty() ? -1 : (whole.size() - 1) / kPage * kPage;
             first >= 0; first -= kPage) {
            const auto page = transactions->registerRowsAt(order->places.mid(first, kPage));
            // Asks for the balance beneath the oldest row of the page. With 250 rows the first
            // page read starts at 200 and holds 50, so that row is at 200 + 50 - 1 = 249. The
            // page's balances are then built up from there.
            const auto below =
                transactions->accountRegisterBalanceBelow(account, *order, first + page.size() - 1);
            QVERIFY(below);
            const QList<double> paged = BalanceLogic::runningBalancesFrom(*below, page, account);
            for (qsizetype i = 0; i < page.size(); ++i) {
                QVERIFY(page.at(i));
                // The keys are compared as well as the balances, since two rows with equal amounts
                // could change places without altering a figure much further on.
                QCOMPARE(page.at(i)->primaryKey(), whole.at(first + i)->primaryKey());
                QVERIFY2(cents(paged.at(i)) == cents(running.at(first + i)),
                         qPrintable(QStringLiteral("%1, row %2: paged %3, whole %4")
                                        .arg(account->name())
                                        .arg(first + i)
                                        .arg(paged.at(i), 0, 'f', 2)
                                        .arg(running.at(first + i), 0, 'f', 2)));
            }
        }
        rows += int(whole.size());
    }
    // Without any row of this kind in the period nothing would have been compared.
    QVERIFY(rows > 0);
}

// Adds up the accounts without using the report's grouping, converts them to the default currency,
// and compares one total per root.
void ConsistencyTest::balanceReportEqualsTheAccountSums()
{
    // The report's two roots against each live account's balance added up from its rows.
    QHash<QString, double> byRoot;
    for (const qint32 kind :
         {Balance::kCash, Balance::kOtherAsset, Balance::kCreditCard, Balance::kOtherLiability}) {
        // Cash and other assets belong under the assets root, credit cards and other liabilities
        // under the liabilities root. The root's key is the map key, so the lookup below needs no
        // particular order of roots.
        const QString root = kind == Balance::kCash || kind == Balance::kOtherAsset
                                 ? DiagramReportItemLogic::kAssetsRootKey
                                 : DiagramReportItemLogic::kLiabilitiesRootKey;
        for (const auto& account : balances()->getArrayByBalanceTypeIsList(kind, true)) {
            // A rate counts units of the account's currency per unit of the default one, so
            // amounts are divided by it: 110 at a rate of 1.1 makes 100. An account without a
            // currency counts at 1.
            const double rate = account->currency() ? account->currency()->usableRate() : 1.0;
            byRoot[root] += balances()->getSumForObject(account, false) / rate;
        }
    }
    const auto roots = report()->dataAssetsLiabilities();
    QCOMPARE(roots.size(), 2);
    for (const auto& root : roots) {
        QVERIFY2(cents(root->value()) == cents(byRoot.value(root->primaryKey())),
                 qPrintable(QStringLiteral("%1: report %2, accounts %3")
                                .arg(root->name())
                                .arg(root->value(), 0, 'f', 2)
                                .arg(byRoot.value(root->primaryKey()), 0, 'f', 2)));
    }
}

// The facts of the plan-versus-actual report must equal the transaction report's rows, added up by
// type.
void ConsistencyTest::planActualFactsEqualTheTransactionReport()
{
    const auto groups = report()->dataPlanActual(m_begin, m_end);
    QCOMPARE(groups.size(), 2);
    // The first group is income and the second expense. The chart test relies on the same order.
    const double income = PdfReportBuilder::getTotal(groups.at(0)->items());
    const double expense = PdfReportBuilder::getTotal(groups.at(1)->items());
    // Two empty totals would agree without proving anything.
    QVERIFY(income > 0 && expense > 0);
    QCOMPARE(cents(income), cents(writtenTotal(m_reportRows, kIncomeTypes)));
    QCOMPARE(cents(expense), cents(writtenTotal(m_reportRows, kExpenseTypes)));
}

// Writes the year's rows as CSV, reads the text back and compares the totals, so the formatting of
// amounts, the quoting and the type names are tested along with the figures.
void ConsistencyTest::csvAmountsAddUpToTheSameTotals()
{
    // The report's rows as the export writes them, each seen from its own account.
    DiagramReportItemLogic::RowList rows;
    for (const auto& t : std::as_const(m_reportRows)) {
        auto row = std::make_shared<ReportTransaction>();
        row->setTransaction(t);
        row->setDate(t->date());
        row->setCashFlow(t->cashFlow());
        rows.append(row);
    }
    const QString text = report()->createReportCSV(rows);
    // Splitting at line ends assumes that no field contains one. Skipping empty parts drops the
    // piece after a closing line end, and the heading line is removed below, which leaves one line
    // per row.
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    lines.removeFirst();
    QCOMPARE(lines.size(), m_reportRows.size());

    auto* types = m_provider->logicFor<TransactionTypeLogic, TransactionType>();
    QVERIFY(types != nullptr);
    // The export gives a row's type by name, so the names are mapped back to identifiers. If two
    // types had the same name, the later identifier would replace the earlier.
    QHash<QString, qint32> typeByName;
    for (qint32 identifier = 0; identifier <= T::BalanceAdjustment; ++identifier) {
        if (const auto type = types->getTransactionTypeByIdentifier(identifier))
            typeByName.insert(type->name(), identifier);
    }
    double income = 0;
    double expense = 0;
    for (const QString& line : std::as_const(lines)) {
        const QStringList fields = csvFields(line);
        // Field 6 holds the type name and is the highest index read; a line with fewer than seven
        // fields would be read past its end.
        QVERIFY2(fields.size() >= 7, qPrintable(line));
        // An unknown name gives -1, which is in neither list. Its amount is then missing from the
        // totals, and the comparison at the end shows it if the type should have counted.
        const qint32 type = typeByName.value(fields.at(6), -1);
        const double amount = amountOf(fields.at(1));
        // Amounts are added with their sign as written, so the expense total matches only if
        // expenses are exported as positive amounts.
        if (kIncomeTypes.contains(type))
            income += amount;
        else if (kExpenseTypes.contains(type))
            expense += amount;
    }
    QCOMPARE(cents(income), cents(writtenTotal(m_reportRows, kIncomeTypes)));
    QCOMPARE(cents(expense), cents(writtenTotal(m_reportRows, kExpenseTypes)));
}

void ConsistencyTest::pdfChartsDifferFromTheListByWhatTheirCaptionsName()
{
    // The charts count what plan versus actual counts; the list's expense and income sections
    // only their own type. The difference is exactly the types the captions name.
    const PdfReportLayout layout = report()->pdfLayout(DiagramReportItemLogic::kPdfModeExport);
    QVERIFY(!layout.pages.isEmpty());
    const auto groups = report()->dataPlanActual(m_begin, m_end);
    const double incomeChart = PdfReportBuilder::getTotal(groups.at(0)->items());
    const double expenseChart = PdfReportBuilder::getTotal(groups.at(1)->items());
    const double incomeList = rawTotal(m_reportRows, {T::Income});
    const double expenseList = rawTotal(m_reportRows, {T::Expense});
    // Income may be equal, since a year can pass without an asset sale or borrowing. For expense
    // the chart must be strictly larger, so at least one purchase or repayment has been counted.
    QVERIFY2(incomeChart >= incomeList && expenseChart > expenseList,
             qPrintable(QStringLiteral("income chart %1, list %2; expense chart %3, list %4")
                            .arg(incomeChart, 0, 'f', 2)
                            .arg(incomeList, 0, 'f', 2)
                            .arg(expenseChart, 0, 'f', 2)
                            .arg(expenseList, 0, 'f', 2)));
    // If the list had 900 of plain income and 100 were borrowed, the chart would show 1000, and
    // the difference of 100 must be exactly the borrowed part.
    QCOMPARE(cents(incomeChart - incomeList),
             cents(rawTotal(m_reportRows, {T::AssetSale, T::Borrowing})));
    QCOMPARE(cents(expenseChart - expenseList),
             cents(rawTotal(m_reportRows, {T::AssetPurchase, T::Repayment})));

    // Texts from all pages go into one list. The checks ask whether a text occurs, not where it
    // stands.
    QStringList texts;
    for (const auto& page : layout.pages) {
        for (const auto& item : page.items) {
            if (item.kind == PdfLayoutItem::Kind::Text)
                texts.append(item.text);
        }
    }
    auto* currencies = m_provider->logicFor<CurrencyLogic, Currency>();
    // Without a default currency the symbol is empty, and the totals are looked for without one.
    const auto currency = currencies != nullptr ? currencies->getDefaultCurrency() : nullptr;
    const QString symbol = currency ? currency->symbol() : QString();
    // Each total must occur as a complete text item, formatted as RoundingMethods does it; a
    // figure embedded in a longer text would not be found.
    for (const double total : {incomeChart, expenseChart, incomeList, expenseList})
        QVERIFY2(texts.contains(RoundingMethods::bankingRoundingString(total, symbol)),
                 qPrintable(RoundingMethods::bankingRoundingString(total, symbol)));
    QVERIFY(texts.contains(Strings::text("PdfChartIncomeIncludes")));
    QVERIFY(texts.contains(Strings::text("PdfChartOutcomeIncludes")));
}

void ConsistencyTest::twentyYearsOfPlanAndFactMatchTheirRecord()
{
    // The record was written by the computation that built every transaction and walked every
    // budget period; the figures must not move by a bit. DORVASK_RECORD_OUT=FILE writes them to
    // FILE instead of comparing.
    const QDate today = ProfileMaker::moment().date();
    // Starting on 1 January twenty years back covers twenty full calendar years and the current
    // one up to the profile's own day.
    const QDateTime begin(QDate(today.year() - 20, 1, 1), QTime(0, 0));
    const QDateTime end(today, QTime(0, 0));
    const auto settings = m_provider->settingsHandler();
    auto* categories = m_provider->logicFor<CategoryLogic, Categories>();
    QVERIFY(settings && categories != nullptr);
    QStringList lines;
    // Grouping 0 is recorded node by node, 1 and 2 as digests.
    for (const qint32 group : {0, 1, 2}) {
        settings->setReportsGroup(group);
        QStringList tree;
        for (const auto& root : report()->dataPlanActual(begin, end))
            recordNode(tree, root->name(), *root);
        // The second computation finds what the first left in memory.
        QStringList again;
        for (const auto& root : report()->dataPlanActual(begin, end))
            recordNode(again, root->name(), *root);
        // Compared as text, so an answer served from memory must match the first one in every
        // digit and in its order.
        QCOMPARE(again, tree);
        // The heading tells which grouping a differing line belongs to. For the digests it is the
        // only clue, as a hash shows that a tree changed but not where.
        lines.append(QStringLiteral("plan versus fact, grouping %1").arg(group));
        // The payee and class trees have thousands of nodes: their digest stands for them.
        if (group == 0)
            lines += tree;
        else
            lines.append(
                QString::fromLatin1(QCryptographicHash::hash(tree.join(QLatin1Char('\n')).toUtf8(),
                                                             QCryptographicHash::Sha256)
                                        .toHex()));
    }
    // Back to the grouping in which the rows below are recorded and which later tests find.
    settings->setReportsGroup(0);
    for (const bool isIncome : {true, false}) {
        lines.append(QStringLiteral("report rows, income %1").arg(isIncome));
        for (const auto& row : categories->getReportBudgetArrayForPeriod(begin, end, isIncome)) {
            // The row's figures are followed by the names of its children, then each child is
            // computed by itself and given a line of its own.
            const auto info = row->reportBudgetInfoFrom(begin, end);
            recordRow(lines, row->fullName(), info, true);
            for (const auto& child : info->subItems())
                recordRow(lines, child->fullName(), child->reportBudgetInfoFrom(begin, end), false);
        }
    }
    // The two budget lists take no dates, so the period has to be set on the logic before they are
    // read.
    categories->setBudgetPeriod(begin, end);
    for (const bool isIncome : {true, false}) {
        lines.append(QStringLiteral("budget rows, income %1").arg(isIncome));
        const auto rows = isIncome ? categories->arrayIncomeBudgetOfPeriod()
                                   : categories->arrayExpenseBudgetOfPeriod();
        QVERIFY(rows && !rows->isEmpty());
        for (const auto& row : *rows) {
            const auto info = row->budgetInfoFrom(begin, end);
            recordRow(lines, row->fullName(), info, true);
            for (const auto& child : info->subItems())
                recordRow(lines, child->fullName(), child->budgetInfoFrom(begin, end), false);
        }
    }
    // Invalid dates clear the budget period again, so that it does not reach later tests.
    categories->setBudgetPeriod(QDateTime(), QDateTime());
    // The text ends with a line end, so splitting it gives an empty last piece. The stored record
    // must end the same way for the line counts to agree.
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8() + '\n';

    const QString out = qEnvironmentVariable("DORVASK_RECORD_OUT");
    // When the variable is set the slot ends after writing, without any comparison, so passing
    // then says nothing about the figures.
    if (!out.isEmpty()) {
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
        return;
    }
    // DORVASK_REPORT_RECORDS must be defined by the build as a string literal, because it is
    // joined to the file name at compile time.
    QFile file(QStringLiteral(DORVASK_REPORT_RECORDS "/plan-actual-twenty-years.txt"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList actual = QString::fromUtf8(text).split(QLatin1Char('\n'));
    // Compares the lines both texts have before their counts, so a failure shows the first line
    // that differs and not merely two unequal lengths.
    for (qsizetype i = 0; i < std::min(expected.size(), actual.size()); ++i)
        QCOMPARE(actual.at(i), expected.at(i));
    QCOMPARE(actual.size(), expected.size());
}

// Works out each point of every account's series a second time, from the raw rows and the open
// plans, and compares it with the report to the cent.
void ConsistencyTest::futureBalanceIsTheRowsSoFarPlusTheOpenPlans()
{
    // The profile's own today: the points before it are the accounts' history, the ones after
    // it their plans.
    ScopedFixedClock clock(ProfileMaker::moment());
    const auto settings = m_provider->settingsHandler();
    auto* transactions = m_provider->logicFor<TransactionLogic, Transaction>();
    QVERIFY(settings && transactions != nullptr);
    // The longest period the filter offers, by month, every account.
    const QDateTime begin(QDate(2006, 12, 1), QTime(0, 0));
    // From December 2006 to December 2026 is 20 * 12 + 1 = 241 months, the number of points each
    // series must have.
    const QDateTime end(QDate(2026, 12, 31), QTime(0, 0));
    settings->setReportsBeginDate(begin);
    settings->setReportsEndDate(end);
    settings->setFutureBalanceArray({});
    // Runs also when a failed check returns early, so the shared period is restored in either
    // case.
    const auto putBack = qScopeGuard([&] {
        settings->setReportsBeginDate(m_begin);
        settings->setReportsEndDate(m_end);
    });

    const auto series = report()->dataFutureBalance();
    QVERIFY(series.size() > 3);
    // Read under the fixed clock, so it is the generated profile's day and not the day of the test
    // run.
    const QDateTime today = periodmethods::today();
    int pastPoints = 0;
    int plannedPoints = 0;
    for (const auto& one : series) {
        const auto account = one->item();
        QVERIFY(account && one->valueArray());
        const auto& points = *one->valueArray();
        QCOMPARE(points.size(), 241);

        // Every registered and imported row of the account with what it moves the balance by,
        // as the account's register counts it, in date order.
        QList<std::pair<QDateTime, double>> moves;
        {
            // One bound key serves all four columns through ?1, because an account can take part
            // as main, second, debt or asset account. A row that matches in two of them still
            // comes back once.
            Statement rows = m_provider->prepareStatement(
                "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND `transactionClassType` "
                "IN (0, 3) AND (`cashFlowPrimaryKey` = ?1 OR `secondCashFlowPrimaryKey` = ?1 OR "
                "`liabilitiesPrimaryKey` = ?1 OR `assetsPrimaryKey` = ?1)");
            QVERIFY(rows);
            sqliteBindString(rows.get(), 1, account->primaryKey());
            while (m_provider->sqlite3_step(rows) == SQLITE_ROW) {
                const auto t = std::dynamic_pointer_cast<Transaction>(
                    transactions->getObjectWithStatement(rows, true));
                QVERIFY(t);
                moves.append({t->date(), TransactionLogic::transactionSumForBalance(account, t)});
            }
        }
        // Date order lets the loop over the points take each move once, moving forward.
        std::stable_sort(moves.begin(), moves.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The planned and automatic occurrences still open: those before the period, then
        // those within it.
        const auto condition = report()->conditionForReportOnlyRegisterWithOutCash(false);
        // The end is given as the start of a day, as elsewhere in these tests: 30 November here.
        // The next call begins with 1 December, so no plan is counted in both.
        auto open = report()->arrayPlannedTransaction(account, condition, QDateTime(),
                                                      begin.date().addDays(-1).startOfDay());
        double openBefore = 0;
        for (const auto& t : std::as_const(open))
            openBefore += DiagramReportItemLogic::localChangeBalance(*t, *account);
        open = report()->arrayPlannedTransaction(account, condition, begin, end);

        // Card registers run in the opposite sense to the report's values, so their registered
        // part is negated. Amounts from localChangeBalance already have the report's sign and are
        // added outside sign and rate.
        const double sign = account->balanceType() == Balance::kCreditCard ? -1.0 : 1.0;
        const double rate = account->currency() ? account->currency()->usableRate() : 1.0;
        // The sum of every row whatever its date, including any dated after today.
        double registeredAll = 0;
        for (const auto& move : std::as_const(moves))
            registeredAll += move.second;
        // These two run on from point to point: the points ascend in time, so each move is added
        // once, at the first point whose last second it does not exceed.
        qsizetype moved = 0;
        double registered = 0;
        for (qsizetype i = 0; i < points.size(); ++i) {
            // The point's last second: the next point's start less one, the period's last day
            // for the last point.
            const QDateTime last = i + 1 < points.size()
                                       ? points.at(i + 1)->date().addSecs(-1)
                                       : end.date().addDays(1).startOfDay().addSecs(-1);
            while (moved < moves.size() && moves.at(moved).first <= last)
                registered += moves.at(moved++).second;
            // Started anew for each point, because the open plans are not sorted here and each
            // point needs all those due by its end.
            double planned = openBefore;
            for (const auto& t : std::as_const(open)) {
                if (t->date() <= last)
                    planned += DiagramReportItemLogic::localChangeBalance(*t, *account);
            }
            // A point that ends after today starts from the balance of every row.
            const bool past = last < today;
            // A card whose rows sum to -120 at rate 1, with plans of 30 still open, is expected at
            // 120 + 30 = 150.
            const double expected = sign * (past ? registered : registeredAll) / rate + planned;
            QVERIFY2(cents(points.at(i)->value()) == cents(expected),
                     qPrintable(QStringLiteral("%1, %2: the report %3, the rows and plans %4")
                                    .arg(account->name(), points.at(i)->date().toString())
                                    .arg(points.at(i)->value(), 0, 'f', 2)
                                    .arg(expected, 0, 'f', 2)));
            pastPoints += past ? 1 : 0;
            // Counts the points where plans within the period change the figure, beyond those left
            // open before it.
            plannedPoints += planned != openBefore ? 1 : 0;
        }
        // The balance the future starts from is the account's own.
        QCOMPARE(cents(account->defaultCurrencySum()), cents(registeredAll / rate));
    }
    // Both kinds of point must have occurred, or half of the formula would have gone untested.
    QVERIFY(pastPoints > 200);
    QVERIFY(plannedPoints > 0);
}

QTEST_MAIN(ConsistencyTest)
#include "tst_consistency.moc"
