#include "foundation/CancelToken.h"
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/ReportColors.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/BalanceSumsBeforeDates.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/ProfileServices.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "storage/SettingsHandler.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace dorvask {

namespace {

// The report period's length below which points are days, and up to which they are weeks.
constexpr qint64 kDailyBelowSeconds = 61LL * 86400;
constexpr qint64 kWeeklyUpToSeconds = 217LL * 86400;
// A point is past once today is more than this after its start.
constexpr qint64 kPastAfterSeconds = 3600;
// The width a single transaction's caption is fitted to.
constexpr qreal kCaptionWidth = 100;

enum class Step
{
    Day,
    Week,
    Month
};

QDateTime startOfDayAfter(const QDate& day)
{
    return day.addDays(1).startOfDay();
}

double usableRate(const std::shared_ptr<Currency>& currency)
{
    return currency ? currency->usableRate() : 1.0;
}

bool sameAccount(const std::shared_ptr<Balance>& a, const Balance& b)
{
    return a && a->primaryKey() == b.primaryKey();
}

QString defaultSymbol()
{
    if (const auto services = ProfileServices::current()) {
        if (const auto currency = services->defaultCurrency())
            return currency->symbol();
    }
    return {};
}

qint32 futureIdentifierOf(const Transaction& t)
{
    const auto type = t.transactionType();
    return type ? type->identifier() : -1;
}

// Each point's start and the start of the one after it, for the report period.
QList<std::pair<QDateTime, QDateTime>> futureBalanceSpans(const QDateTime& begin,
                                                          const QDateTime& end)
{
    const qint64 length = begin.secsTo(end);
    const Step step = length < kDailyBelowSeconds    ? Step::Day
                      : length <= kWeeklyUpToSeconds ? Step::Week
                                                     : Step::Month;
    QList<std::pair<QDateTime, QDateTime>> spans;
    for (QDateTime start = begin; start <= end;) {
        QDateTime next;
        switch (step) {
        case Step::Day:
            next = startOfDayAfter(start.date());
            break;
        case Step::Week:
            next = start.date().addDays(7).startOfDay();
            break;
        case Step::Month: {
            const QDateTime monthEnd =
                spans.isEmpty()
                    ? periodmethods::monthEndDate(start)
                    : periodmethods::endPeriodDateFor(start, periodmethods::kCalendarUnitMonth);
            next = startOfDayAfter(std::min(monthEnd, end).date());
            break;
        }
        }
        spans.append({start, next});
        // A step that does not move ends the series instead of repeating a point.
        if (!next.isValid() || next <= start)
            break;
        start = next;
    }
    return spans;
}

// The registered balances before every point's end that lies before today, read for every
// account of a report at once and kept for the computation of each series on this thread.
struct FutureBalancePastSums
{
    QList<QDateTime> ends;
    QHash<QString, QList<double>> byAccount;
};
thread_local const FutureBalancePastSums* t_futureBalancePastSums = nullptr;

// The point ends before today: the dates a series' past balances are read at.
QList<QDateTime> futureBalancePastEnds(const QList<std::pair<QDateTime, QDateTime>>& spans,
                                       const QDateTime& today)
{
    QList<QDateTime> ends;
    for (const auto& span : spans) {
        if (span.second <= today)
            ends.append(span.second);
    }
    return ends;
}

// Makes the read past balances those of this thread while the series are computed.
class FutureBalancePastSumsScope
{
public:
    explicit FutureBalancePastSumsScope(const FutureBalancePastSums& read)
        : m_previous(t_futureBalancePastSums)
    {
        t_futureBalancePastSums = &read;
    }
    ~FutureBalancePastSumsScope() { t_futureBalancePastSums = m_previous; }
    FutureBalancePastSumsScope(const FutureBalancePastSumsScope&) = delete;
    FutureBalancePastSumsScope& operator=(const FutureBalancePastSumsScope&) = delete;

private:
    const FutureBalancePastSums* m_previous;
};

} // namespace

double DiagramReportItemLogic::localChangeBalance(const Transaction& t, const Balance& account)
{
    switch (futureIdentifierOf(t)) {
    case TransactionType::Expense:
    case TransactionType::AssetPurchase:
        return -t.defaultCurrencySum();
    case TransactionType::Income:
    case TransactionType::AssetSale:
        return t.defaultCurrencySum();
    case TransactionType::Transfer: {
        double change = 0;
        if (sameAccount(t.cashFlow(), account))
            change -= t.defaultCurrencySum();
        if (sameAccount(t.secondCashFlow(), account))
            change += t.defaultCurrencySecondSum();
        return change;
    }
    case TransactionType::Borrowing: {
        double change = 0;
        if (sameAccount(t.cashFlow(), account))
            change += t.defaultCurrencySum();
        if (sameAccount(t.liabilities(), account) && t.isBalanceChange())
            change -= t.defaultCurrencySum() * usableRate(t.liabilities()->currency());
        return change;
    }
    case TransactionType::Repayment: {
        double change = 0;
        if (sameAccount(t.cashFlow(), account))
            change -= t.defaultCurrencySum();
        if (sameAccount(t.liabilities(), account))
            change += t.defaultCurrencyPrincipal() + t.defaultCurrencyExtraPayment();
        return change;
    }
    default:
        return 0;
    }
}

DiagramReportItemLogic::TransactionList
DiagramReportItemLogic::arrayPlannedTransaction(const std::shared_ptr<Balance>& account,
                                                const Condition& condition, const QDateTime& from,
                                                const QDateTime& to)
{
    TransactionLogic* transactions = transactionLogic();
    if (!account || transactions == nullptr || !to.isValid())
        return {};
    return guarded("arrayPlannedTransaction", TransactionList(), [&] {
        // The templates are a few dozen rows, found by their classes' own index. The account
        // columns are kept from the planner (the unary plus): their indexes would have it walk
        // every registered row of the account, years of them, to find those few.
        QByteArray sql = "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND "
                         "(`transactionClassType` = 1 OR `transactionClassType` = 2) AND "
                         "`date` < ? AND (+`cashFlowPrimaryKey` = ? OR "
                         "+`secondCashFlowPrimaryKey` = ? OR +`liabilitiesPrimaryKey` = ?)";
        const QString key = account->primaryKey();
        QList<BoundValue> values{
            qint64(std::floor(datewithstring::timeInterval(startOfDayAfter(to.date())))), key, key,
            key};
        if (!condition.text.isEmpty()) {
            sql += " AND " + condition.text.toUtf8();
            for (const QString& bound : condition.keys)
                values.append(bound);
        }
        // One order whatever plan the database picks, so the sums add up alike every time.
        sql += " ORDER BY `date`, `rowid`";
        TransactionList open;
        for (const auto& plan : readTransactions(sql, values)) {
            // A template whose repetition rule is gone has no occurrences.
            if (!plan->periodicity())
                continue;
            open.append(transactions->arrayChildPlanTransaction(plan, from, to, true));
            open.append(transactions->arrayChildPlanTransaction(plan, from, to, false));
        }
        return open;
    });
}

DiagramReportItemLogic::PointList
DiagramReportItemLogic::futureBalancePoints(const SeriesPtr& series)
{
    return guarded("futureBalancePoints", PointList(), [&]() -> PointList {
        BaseProvider* store = provider();
        const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
        const auto account = series ? series->item() : nullptr;
        if (!settings || !account)
            return {};
        const QDateTime begin = settings->reportsBeginDate();
        const QDateTime end = settings->reportsEndDate();
        if (!begin.isValid() || !end.isValid() || end < begin)
            return {};

        const QList<std::pair<QDateTime, QDateTime>> spans = futureBalanceSpans(begin, end);

        const double sign = account->balanceType() == Balance::kCreditCard ? -1.0 : 1.0;
        const double rate = usableRate(account->currency());
        const QDateTime today = periodmethods::today();
        // The account's balance holds every registered transaction. A point that ended before
        // today shows the balance it had then instead, so a report over past years follows the
        // account's history rather than drawing today's balance back to its first day. Those
        // balances come from one read of the account's rows, not one query per point.
        auto* balances = store->logicFor<BalanceLogic, Balance>();
        const QList<QDateTime> pastEnds = futureBalancePastEnds(spans, today);
        std::optional<QList<double>> pastSums;
        const FutureBalancePastSums* read = t_futureBalancePastSums;
        if (read != nullptr && read->ends == pastEnds &&
            read->byAccount.contains(account->primaryKey()))
            pastSums = read->byAccount.value(account->primaryKey());
        else if (balances != nullptr && !pastEnds.isEmpty())
            pastSums = registeredSumsBeforeDates(*balances, account, pastEnds);
        if (CancelToken::currentIsCancelled())
            return {};
        const auto registeredBefore = [&](qsizetype pastIndex, const QDateTime& next) {
            double sum = account->sum();
            if (pastSums && pastIndex < pastSums->size())
                sum = pastSums->at(pastIndex);
            else if (balances != nullptr)
                sum = balances->getSumForObject(account, nullptr, next, false, false);
            return sign * sum / rate;
        };
        const double current = sign * account->defaultCurrencySum();
        double running = 0;
        const Condition condition = conditionForReportOnlyRegisterWithOutCash(false);
        // Still open before the period: everything due through the end of the day before it.
        for (const auto& t : arrayPlannedTransaction(account, condition, QDateTime(),
                                                     begin.date().addDays(-1).startOfDay()))
            running += localChangeBalance(*t, *account);
        const TransactionList pending = arrayPlannedTransaction(account, condition, begin, end);
        if (CancelToken::currentIsCancelled())
            return {};
        // The occurrences by date, each point taking the run of them within its days; a point's
        // own occurrences are then counted in the order they came, as they always were.
        QList<qsizetype> byDate(pending.size());
        for (qsizetype i = 0; i < pending.size(); ++i)
            byDate[i] = i;
        std::stable_sort(byDate.begin(), byDate.end(), [&pending](qsizetype a, qsizetype b) {
            return pending.at(a)->date() < pending.at(b)->date();
        });
        qsizetype nextPending = 0;

        const QString symbol = defaultSymbol();
        const QFont captionFont = reportcolors::systemFontOfSize(reportcolors::kSystemFontSize);
        PointList points;
        points.reserve(spans.size());
        qsizetype pastIndex = 0;
        for (const auto& [start, next] : std::as_const(spans)) {
            const QDateTime last = next.addSecs(-1);
            auto point = std::make_shared<FutureBalanceValueReportItem>();
            point->setBalanceReportItem(series);
            point->setDate(start);
            point->setEndDate(std::min(last, end));
            point->setIsPast(start.secsTo(today) > kPastAfterSeconds);

            // Occurrences dated before this point's start fell between two points (a fraction
            // of a second before a day began) and count in none.
            while (nextPending < byDate.size() &&
                   pending.at(byDate.at(nextPending))->date() < start)
                ++nextPending;
            QList<qsizetype> taken;
            while (nextPending < byDate.size() &&
                   pending.at(byDate.at(nextPending))->date() <= last)
                taken.append(byDate.at(nextPending++));
            std::sort(taken.begin(), taken.end());
            TransactionList inPoint;
            inPoint.reserve(taken.size());
            for (const qsizetype i : std::as_const(taken))
                inPoint.append(pending.at(i));
            for (const auto& t : std::as_const(inPoint))
                running += localChangeBalance(*t, *account);
            const double value =
                running + (next <= today ? registeredBefore(pastIndex++, next) : current);
            point->setValue(value);
            point->setTitleString(QStringLiteral("%1: %2").arg(
                account->name(), RoundingMethods::bankingRoundingString(value, symbol)));

            double incoming = 0;
            double outgoing = 0;
            bool anyIncoming = false;
            bool anyOutgoing = false;
            for (const auto& t : std::as_const(inPoint)) {
                const auto type = t->transactionType();
                const bool intoAccount = sameAccount(t->secondCashFlow(), *account);
                if ((type && type->isIncome()) || intoAccount) {
                    incoming +=
                        intoAccount ? t->defaultCurrencySecondSum() : t->defaultCurrencySum();
                    anyIncoming = true;
                } else {
                    const bool repaysAccount =
                        futureIdentifierOf(*t) == TransactionType::Repayment &&
                        sameAccount(t->liabilities(), *account);
                    outgoing += repaysAccount ? t->defaultCurrencyPrincipal() +
                                                    t->defaultCurrencyExtraPayment()
                                              : t->defaultCurrencySum();
                    anyOutgoing = true;
                }
            }
            if (inPoint.size() == 1) {
                const QString title =
                    inPoint.first()->titleStringForWidth(kCaptionWidth, captionFont);
                if (anyIncoming) {
                    point->setIncomeValue(incoming);
                    point->setIncomeString(title);
                } else {
                    point->setExpenseValue(outgoing);
                    point->setExpenseString(title);
                }
            } else if (inPoint.size() > 1) {
                point->setIncomeValue(incoming);
                point->setExpenseValue(outgoing);
                if (anyIncoming)
                    point->setIncomeString(Strings::text("IncomeTitle"));
                if (anyOutgoing)
                    point->setExpenseString(Strings::text("ReportItemOutcome"));
            }
            points.append(point);
        }
        return points;
    });
}

void DiagramReportItemLogic::fillDataFutureBalanceItem(const SeriesPtr& series)
{
    if (!series)
        return;
    PointList points = series->valueArray().value_or(PointList());
    points.append(futureBalancePoints(series));
    series->setValueArray(points);
}

DiagramReportItemLogic::SeriesList DiagramReportItemLogic::dataFutureBalance()
{
    return guarded("dataFutureBalance", SeriesList(), [&] {
        SeriesList result;
        BaseProvider* store = provider();
        const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
        auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
        if (!settings || balances == nullptr)
            return result;
        const auto accounts = balances->arrayCashAssets() + balances->arrayCashLiabilities();
        QSet<QString> checked;
        for (const auto& account :
             settings->futureBalanceArray().value_or(QList<std::shared_ptr<Balance>>())) {
            if (account)
                checked.insert(account->primaryKey());
        }
        // A selection that names no account shows them all.
        const bool all = checked.isEmpty();
        // The past balances of every shown account come from one read of the table: an
        // account's rows lie scattered over all of it, so reading them account by account would
        // read the table once per account.
        FutureBalancePastSums pastSums;
        const QDateTime begin = settings->reportsBeginDate();
        const QDateTime end = settings->reportsEndDate();
        if (begin.isValid() && end.isValid() && begin <= end)
            pastSums.ends =
                futureBalancePastEnds(futureBalanceSpans(begin, end), periodmethods::today());
        QList<std::shared_ptr<Balance>> shown;
        for (const auto& account : accounts) {
            if (account && (all || checked.contains(account->primaryKey())))
                shown.append(account);
        }
        if (!pastSums.ends.isEmpty() && !shown.isEmpty()) {
            if (auto read = registeredSumsBeforeDates(*balances, shown, pastSums.ends))
                pastSums.byAccount = std::move(*read);
        }
        const FutureBalancePastSumsScope useRead(pastSums);
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            // A load nobody waits for any more ends here; what it answers is dropped.
            if (CancelToken::currentIsCancelled())
                return result;
            const auto& account = accounts.at(i);
            if (!account)
                continue;
            auto series = std::make_shared<FutureBalanceReportItem>();
            series->setItem(account);
            series->setColor(reportcolors::reportItemContrastColorAtIndex(unsigned(i)));
            series->setLightColor(reportcolors::lightColor(series->color()));
            series->setIsChecked(all || checked.contains(account->primaryKey()));
            if (series->isChecked())
                series->setValueArray(futureBalancePoints(series));
            result.append(series);
        }
        return result;
    });
}

DiagramReportItemLogic::SeriesList
DiagramReportItemLogic::dataOnlyCheckedFutureBalance(const SeriesList& series)
{
    SeriesList checked;
    for (const auto& one : series) {
        if (one && one->isChecked())
            checked.append(one);
    }
    return checked;
}

DiagramReportItemLogic::SeriesList
DiagramReportItemLogic::dataMergeFutureBalance(const SeriesList& series)
{
    SeriesList inputs;
    for (const auto& one : series) {
        if (one)
            inputs.append(one);
    }
    if (inputs.isEmpty())
        return {};
    auto merged = std::make_shared<FutureBalanceReportItem>();
    merged->setColor(inputs.first()->color());
    merged->setLightColor(inputs.first()->lightColor());
    // Only the positions every series has can be summed.
    qsizetype count = std::numeric_limits<qsizetype>::max();
    for (const auto& one : std::as_const(inputs))
        count = std::min(count, one->valueArray().value_or(PointList()).size());

    const QString symbol = defaultSymbol();
    PointList points;
    for (qsizetype c = 0; c < count; ++c) {
        const auto& first = inputs.first()->valueArray()->at(c);
        auto point = std::make_shared<FutureBalanceValueReportItem>();
        point->setDate(first->date());
        point->setEndDate(first->endDate());
        point->setIsPast(first->isPast());
        point->setBalanceReportItem(merged);
        double value = 0;
        int incomeCaptions = 0;
        int expenseCaptions = 0;
        for (const auto& one : std::as_const(inputs)) {
            const auto& p = one->valueArray()->at(c);
            value += p->value();
            if (!p->incomeString().isEmpty()) {
                point->setIncomeValue(point->incomeValue() + p->incomeValue());
                point->setIncomeString(p->incomeString());
                ++incomeCaptions;
            }
            if (!p->expenseString().isEmpty()) {
                point->setExpenseValue(point->expenseValue() + p->expenseValue());
                point->setExpenseString(p->expenseString());
                ++expenseCaptions;
            }
        }
        point->setValue(value);
        point->setTitleString(
            QStringLiteral("%1: %2").arg(Strings::text("FiltrTypeAllTitle"),
                                         RoundingMethods::bankingRoundingString(value, symbol)));
        if (incomeCaptions > 1)
            point->setIncomeString(Strings::text("IncomeTitle"));
        if (expenseCaptions > 1)
            point->setExpenseString(Strings::text("ReportItemOutcome"));
        points.append(point);
    }
    merged->setValueArray(points);
    return {merged};
}

} // namespace dorvask
