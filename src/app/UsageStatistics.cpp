/*
 * Turns a profile's counts into named analytics events and hands them to the analytics client. The
 * sending method takes the open profile, lets collect() decide whether anything is due, and passes
 * the finished events to the main thread, where they are logged before the sending date is stored.
 * collect() reads through the profile's logic objects and its settings, and each early return
 * means there is nothing to send. The stored date links one run to the next: it is set at the
 * first look and again after a sending.
 */
#include "app/UsageStatistics.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "logic/BalanceLogic.h"
#include "logic/OfxBankInfoLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/OfxBankInfo.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"

#include <exception>
#include <mutex>
#include <utility>

namespace dorvask {

namespace {

struct Range
{
    qint64 upTo;
    const char* text;
};

// Ordered by rising upper bound, because the lookup takes the first entry that fits. The lower end
// of a range exists only in its text, so a changed bound means changing the text of that entry and
// of the next one.
constexpr Range kTransactionRanges[] = {
    {0, "0"},         {10, "1-10"},     {20, "11-20"},    {30, "21-30"},
    {40, "31-40"},    {70, "41-70"},    {100, "71-100"},  {200, "101-200"},
    {300, "201-300"}, {400, "301-400"}, {500, "401-500"}, {1000, "501-1000"},
};

// Banks the user entered by hand; the presets and the demo bank are the program's.
int userBankCount(BaseProvider& profile)
{
    auto* banks = profile.logicFor<OfxBankInfoLogic, OfxBankInfo>();
    return banks != nullptr ? int(banks->getUserBankInfoArray().size()) : 0;
}

// The date as ISO 8601 text with its offset, since event parameters are texts.
QString dateParameter(const QDateTime& date)
{
    // The ISO text of a plain local time carries no offset. Converting to a fixed offset from UTC
    // keeps the clock time and makes Qt append it, as in 12:00:00+02:00.
    const QDateTime local = date.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

int profileCount()
{
    // The shared pointer is held to the end of the function so that the raw pointer from the cast
    // stays valid. No list, or a list of another type, counts as 0 profiles.
    const std::shared_ptr<ProfileListAccess> list = OpenProfile::accountProvider();
    auto* provider = dynamic_cast<AccountDataProvider*>(list.get());
    return provider != nullptr ? provider->getStatisticProfileCount() : 0;
}

} // namespace

QString UsageStatistics::transactionAnalyticsString(qint64 count)
{
    // Without this check a negative count would match the first entry and come out as "0".
    if (count < 0)
        return QStringLiteral("1-10");
    // A count of 25 passes over 0, 10 and 20 and stops at 30, giving "21-30"; 1000 still matches
    // the last entry, while 1001 falls through.
    for (const Range& range : kTransactionRanges) {
        if (count <= range.upTo)
            return QString::fromLatin1(range.text);
    }
    return QStringLiteral(">1000");
}

QString UsageStatistics::balanceAnalyticsString(qint64 count)
{
    if (count <= 5)
        return QString::number(count);
    if (count <= 7)
        return QStringLiteral("6-7");
    if (count <= 10)
        return QStringLiteral("8-10");
    // From 11 on the shared table takes over without a gap: 10 gives "8-10" and 11 gives "11-20".
    return transactionAnalyticsString(count);
}

QString UsageStatistics::plannedTransactionAnalyticsString(qint64 count)
{
    // Planned transactions use the finer scale, so 4 comes out as "4" and not as "1-10".
    return balanceAnalyticsString(count);
}

std::optional<QList<UsageStatistics::Event>> UsageStatistics::collect(BaseProvider& profile,
                                                                      const QDateTime& now)
{
    const std::shared_ptr<SettingsHandler> settings = profile.settingsHandler();
    auto* transactions = profile.logicFor<TransactionLogic, Transaction>();
    auto* accounts = profile.logicFor<BalanceLogic, Balance>();
    // Settings, transactions and accounts are required. The budget lines and the change journal
    // fetched further down are optional and have fallbacks.
    if (!settings || transactions == nullptr || accounts == nullptr)
        return std::nullopt;

    const QDateTime lastSent = settings->dateSendAnalyticsStatistics();
    if (!lastSent.isValid()) {
        // The first look only starts the period.
        settings->setDateSendAnalyticsStatistics(now);
        return std::nullopt;
    }
    // If the clock was set back, the difference is negative and also counts as too early, so
    // nothing goes out until the stored date is a full period old.
    if (lastSent.secsTo(now) < kPeriodSeconds)
        return std::nullopt;

    // The window is measured back from now, not from the last sending: after a pause of 45 days
    // only the last 30 are counted.
    const QDateTime from = now.addSecs(-kPeriodSeconds);
    const qint64 registered = transactions->getStatisticRegisteredTransactionsCountFrom(from, now);
    const qint64 imported = transactions->getStatisticImportedTransactionsCountFrom(from, now);
    // A profile nobody used this month sends nothing, and asks again at the next refresh.
    if (registered + imported < 1)
        return std::nullopt;

    auto* lines = profile.logicFor<PlanItemLogic, PlanItem>();
    // A profile without plan items reports 0 for both budget figures instead of leaving them out.
    const int budgetLines = lines != nullptr ? lines->getStatisticPlanItemCount() : 0;
    const int cashAccounts = accounts->getStatisticBalanceCount(Balance::kCash);

    const AnalyticsParameters data = {
        {QStringLiteral("Number of Planned Transactions (all)"),
         plannedTransactionAnalyticsString(transactions->getStatisticPlannedTransactionsCount())},
        {QStringLiteral("Number of Automatic Transactions (all)"),
         plannedTransactionAnalyticsString(transactions->getStatisticAutomaticTransactionsCount())},
        {QStringLiteral("Number of Transactions (last month)"),
         transactionAnalyticsString(registered)},
        {QStringLiteral("Number of Imported Transactions (last month)"),
         transactionAnalyticsString(imported)},
        {QStringLiteral("Number of Accounts(Cash Assets)"), balanceAnalyticsString(cashAccounts)},
        {QStringLiteral("Number of Accounts(Credit card)"),
         balanceAnalyticsString(accounts->getStatisticBalanceCount(Balance::kCreditCard))},
        {QStringLiteral("Number of Accounts(Assets)"),
         balanceAnalyticsString(accounts->getStatisticBalanceCount(Balance::kOtherAsset))},
        {QStringLiteral("Number of Accounts(Liabilities)"),
         balanceAnalyticsString(accounts->getStatisticBalanceCount(Balance::kOtherLiability))},
        {QStringLiteral("Number of Budget"), balanceAnalyticsString(budgetLines)},
        {QStringLiteral("Number of Budgeted Category"),
         balanceAnalyticsString(lines != nullptr ? lines->getStatisticDifferentPlanItemCount()
                                                 : 0)},
    };

    // The taps are counted afresh from now on, whatever happens to this sending.
    const qint32 taps = settings->countDirectConnectButtonTap();
    // The counter is read before it is cleared. Both steps come after the last early return, so a
    // run that finds nothing due leaves the taps alone.
    settings->setCountDirectConnectButtonTap(0);
    auto* journal = profile.logicFor<SyncLogic, Sync>();
    // Without a journal the date stays invalid, and the parameters built from it below are left
    // out.
    const QDateTime firstChange = journal != nullptr ? journal->earlySystemDate() : QDateTime();

    AnalyticsParameters directConnect = {
        {QStringLiteral("Number of Accounts(Cash Assets) use direct connect"),
         balanceAnalyticsString(accounts->getStatisticDirectConnectBalanceCount(Balance::kCash))},
        {QStringLiteral("Number of Accounts(Credit card) use direct connect"),
         balanceAnalyticsString(
             accounts->getStatisticDirectConnectBalanceCount(Balance::kCreditCard))},
        {QStringLiteral("Count Direct Connect Sync"), balanceAnalyticsString(taps)},
        {QStringLiteral("Count User Add Bank"), balanceAnalyticsString(userBankCount(profile))},
    };
    if (firstChange.isValid())
        directConnect.insert(QStringLiteral("System Date First Transactions"),
                             dateParameter(firstChange));

    // Accounts of one bank share its entry; the last one stays.
    AnalyticsParameters banks;
    for (const std::shared_ptr<Balance>& account : accounts->getArrayDirectConnect())
        banks.insert(account->ofxBankName(),
                     transactionAnalyticsString(
                         transactions->transactionsImportedCountForBalance(account, from, now)));

    // The bank event is in the list even if no account uses direct connect; its parameters are
    // then empty.
    QList<Event> events = {
        {QStringLiteral("Statistics data"), data},
        {QStringLiteral("Statistics Direct Connect data"), directConnect},
        {QStringLiteral("Statistics Direct Connect Bank data"), banks},
    };
    // Exactly one cash account is the whole condition. Accounts of other kinds are not looked at,
    // so a profile with one cash account and three credit cards gets this event too.
    if (cashAccounts == 1) {
        AnalyticsParameters oneCash = {
            {QStringLiteral("Number of Transactions (all)"),
             transactionAnalyticsString(transactions->getTransactionsCount())},
            {QStringLiteral("Number of Budget"), balanceAnalyticsString(budgetLines)},
        };
        if (firstChange.isValid())
            oneCash.insert(QStringLiteral("System Date First Transactions"),
                           dateParameter(firstChange));
        events.append({QStringLiteral("Statistics One Cash Account"), oneCash});
    }
    // This figure comes from the list of profiles, not from the profile being examined.
    events.append(
        {QStringLiteral("Statistics data 2"),
         {{QStringLiteral("Count of Profiles"), balanceAnalyticsString(profileCount())}}});
    return events;
}

void UsageStatistics::sendAnalyticsStatisticsDataIfNeed()
{
    // An exception from reading the profile ends in the log instead of reaching the caller, which
    // only wanted a refresh.
    try {
        const std::shared_ptr<BaseProvider> profile = OpenProfile::dataProvider();
        if (!profile)
            return;
        // One instant serves the due check, the counting window and the stored date, so the three
        // agree.
        const QDateTime now = Clock::now();
        std::optional<QList<Event>> events = collect(*profile, now);
        if (!events)
            return;
        // The store outlives the provider's release; the provider itself is not kept here.
        onMain([settings = profile->settingsHandler(), events = std::move(*events), now] {
            for (const Event& event : events)
                Analytics::instance().logEvent(event.first, event.second);
            // Stores the moment the events were built for, not the moment this runs, so the next
            // period starts where the counted window ended.
            if (settings)
                settings->setDateSendAnalyticsStatistics(now);
        });
    } catch (const std::exception& error) {
        logMessage(QStringLiteral("CRASH sendAnalyticsStatisticsDataIfNeed %1")
                       .arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        logMessage(QStringLiteral("CRASH sendAnalyticsStatisticsDataIfNeed"));
    }
}

} // namespace dorvask
