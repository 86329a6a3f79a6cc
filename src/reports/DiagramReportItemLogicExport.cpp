// The CSV and QIF texts of an export: one complete text per batch of rows, oldest row first.

#include "foundation/DateWithString.h"
#include "foundation/Formatters.h"
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/ReportTransaction.h"
#include "storage/BaseProvider.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QHash>
#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace dorvask {

namespace {

using TextRowTransactionPtr = std::shared_ptr<Transaction>;
using TextRowAccountPtr = std::shared_ptr<Balance>;

// A row that has something to write: its transaction and the account it is seen from.
struct TextRow
{
    TextRowTransactionPtr transaction;
    TextRowAccountPtr viewpoint;
};

// The rows oldest first (they arrive newest first), without those that carry no transaction.
std::vector<TextRow> textRowsOldestFirst(const DiagramReportItemLogic::RowList& rows)
{
    std::vector<TextRow> ordered;
    ordered.reserve(std::size_t(rows.size()));
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const auto& row = rows.at(i);
        if (row && row->transaction())
            ordered.push_back({row->transaction(), row->cashFlow()});
    }
    return ordered;
}

bool isSameTextRowAccount(const TextRowAccountPtr& a, const TextRowAccountPtr& b)
{
    return a && b && a->primaryKey() == b->primaryKey();
}

qint32 textRowTypeOf(const Transaction& t)
{
    const auto type = t.transactionType();
    return type ? type->identifier() : -1;
}

QString textRowTypeName(const Transaction& t)
{
    const auto type = t.transactionType();
    return type ? type->name() : QString();
}

// What the row shows as its amount: seen from the target of a transfer, what arrived there.
double textRowAmountOf(const Transaction& t, const TextRowAccountPtr& viewpoint,
                       bool defaultCurrency)
{
    if (textRowTypeOf(t) == TransactionType::Transfer &&
        isSameTextRowAccount(t.secondCashFlow(), viewpoint))
        return defaultCurrency ? t.defaultCurrencySecondSum() : t.secondSum();
    return defaultCurrency ? t.defaultCurrencySum() : t.sum();
}

// Whole seconds since 1970, as the stored rows and the balance cuts count them.
qint64 textRowSecondsOf(const QDateTime& date)
{
    return qint64(datewithstring::timeInterval(date));
}

// ---- Running balances ----------------------------------------------------------------------

// One account's balance cuts: the distinct seconds of its rows, ascending, each with a date of
// that second, and the balance before each.
struct CsvAccountCuts
{
    TextRowAccountPtr account;
    std::vector<std::pair<qint64, QDateTime>> cuts;
    std::vector<double> before;

    [[nodiscard]] double beforeSecond(qint64 second) const
    {
        const auto found =
            std::lower_bound(cuts.cbegin(), cuts.cend(), second,
                             [](const auto& cut, qint64 value) { return cut.first < value; });
        if (found == cuts.cend() || found->first != second)
            return 0;
        return before.at(std::size_t(found - cuts.cbegin()));
    }
};

// Signed effects on one account, each at the stored date of its row.
using CsvAccountEffects = std::vector<std::pair<double, double>>;

// An asset's balance restarts at its latest sale, which only the balance query itself knows;
// every other kind is the plain sum of its rows' effects.
bool csvBalanceWalksInMemory(const Balance& account)
{
    return account.balanceType() != Balance::kOtherAsset;
}

// "?, ?, …" for n values.
QByteArray csvPlaceholders(qsizetype count)
{
    QByteArray list;
    for (qsizetype i = 0; i < count; ++i)
        list += i == 0 ? "?" : ", ?";
    return list;
}

// The effects on the given accounts of every row that counts in a balance (registered or
// imported, not deleted), dated from `from` to before `to`, read in one statement. Each effect
// is what the transaction logic reckons for that account, which is what the balance query adds
// up for cash accounts, cards and liabilities. Nothing when the rows could not be read.
std::optional<QHash<QString, CsvAccountEffects>>
readCsvAccountEffects(BaseProvider& store, TransactionTypeLogic& types,
                      const QHash<QString, TextRowAccountPtr>& accounts, qint64 from, qint64 to)
{
    const QStringList keys = accounts.keys();
    const QByteArray inKeys = csvPlaceholders(keys.size());
    const QByteArray sql =
        "SELECT `date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
        "`secondCashFlowPrimaryKey`, `liabilitiesPrimaryKey`, `sum`, `secondSum`, `principal`, "
        "`extraPayment`, `isBalanceChange` FROM `transactions` WHERE `transactionClassType` IN "
        "(?, ?) AND `isDeleted` = ? AND `date` >= ? AND `date` < ? AND (`cashFlowPrimaryKey` IN (" +
        inKeys + ") OR `secondCashFlowPrimaryKey` IN (" + inKeys +
        ") OR `liabilitiesPrimaryKey` IN (" + inKeys + "))";
    Statement statement = store.prepareStatement(sql);
    if (!statement)
        return std::nullopt;
    int index = 1;
    sqliteBindInt64(statement.get(), index++, Transaction::Registered);
    sqliteBindInt64(statement.get(), index++, Transaction::Imported);
    sqliteBindInt64(statement.get(), index++, 0);
    sqliteBindInt64(statement.get(), index++, from);
    sqliteBindInt64(statement.get(), index++, to);
    for (int column = 0; column < 3; ++column) {
        for (const QString& key : keys)
            sqliteBindString(statement.get(), index++, key);
    }

    QHash<QString, std::shared_ptr<TransactionType>> typeByKey;
    for (qint32 identifier = TransactionType::Expense;
         identifier <= TransactionType::BalanceAdjustment; ++identifier) {
        if (auto type = types.getTransactionTypeByIdentifier(identifier))
            typeByKey.insert(TransactionType::primaryKeyForIndentifier(identifier), type);
    }

    // One stand-in, refilled per row and account: only what decides the effect is set, and the
    // account it is reckoned for stands in every column that names it.
    const auto standIn = Transaction::initForStoredRow();
    QHash<QString, CsvAccountEffects> effects;
    sqlite3* database = store.database();
    for (;;) {
        const int rc = store.sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return std::nullopt;
        sqlite3_stmt* row = statement.get();
        const auto type = typeByKey.value(sqliteColumnString(row, 1, database));
        if (!type)
            continue;
        const std::array<QString, 3> columns = {sqliteColumnString(row, 2, database),
                                                sqliteColumnString(row, 3, database),
                                                sqliteColumnString(row, 4, database)};
        const double date = sqliteColumnDouble(row, 0, database);
        standIn->setTransactionType(type);
        standIn->setSum(sqliteColumnDouble(row, 5, database));
        standIn->setSecondSum(sqliteColumnDouble(row, 6, database));
        standIn->setPrincipal(sqliteColumnDouble(row, 7, database));
        standIn->setExtraPayment(sqliteColumnDouble(row, 8, database));
        standIn->setIsBalanceChange(sqliteColumnInt(row, 9, database) != 0);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const QString& key = columns.at(i);
            // A transfer within one account is reckoned once.
            if (key.isEmpty() || std::find(columns.cbegin(), columns.cbegin() + qsizetype(i),
                                           key) != columns.cbegin() + qsizetype(i))
                continue;
            const TextRowAccountPtr account = accounts.value(key);
            if (!account)
                continue;
            standIn->setCashFlow(columns.at(0) == key ? account : nullptr);
            standIn->setSecondCashFlow(columns.at(1) == key ? account : nullptr);
            standIn->setLiabilities(columns.at(2) == key ? account : nullptr);
            const double effect = TransactionLogic::transactionSumForBalance(account, standIn);
            if (effect != 0)
                effects[key].emplace_back(date, effect);
        }
    }
    return effects;
}

using CsvCarry = DiagramReportItemLogic::CsvBalanceCarry;

// How many stored rows lie before the second and how many from it on, counted in the date
// index alone; nothing when they could not be counted.
std::optional<std::pair<qint64, qint64>> csvRowsAround(BaseProvider& store, qint64 second)
{
    const auto count = [&](const char* sql) -> std::optional<qint64> {
        Statement statement = store.prepareStatement(sql);
        if (!statement)
            return std::nullopt;
        sqliteBindInt64(statement.get(), 1, second);
        if (store.sqlite3_step(statement) != SQLITE_ROW)
            return std::nullopt;
        return sqlite3_column_int64(statement.get(), 0);
    };
    const auto before = count("SELECT count(*) FROM `transactions` WHERE `date` < ?");
    const auto after = count("SELECT count(*) FROM `transactions` WHERE `date` >= ?");
    if (!before || !after)
        return std::nullopt;
    return std::pair{*before, *after};
}

// The balance of each account before each of its cuts. The cuts of an account whose balance is
// the sum of its rows come from its balance before its oldest cut and one read of the rows
// between the cuts, shared by all accounts; an asset's cuts, and every cut when that read fails,
// are read one by one. The balance before the oldest cut is read from the store, unless the
// carry of the batch before already holds the account: then the read starts at the carry's
// second and walks on from there. The carry leaves holding every walked account's balance
// before the newest cut.
void fillCsvBalancesBefore(BaseProvider& store, BalanceLogic& balances, TransactionTypeLogic& types,
                           QHash<QString, CsvAccountCuts>& accounts, CsvCarry& carry)
{
    QHash<QString, TextRowAccountPtr> walked;
    qint64 from = 0;
    qint64 to = 0;
    for (const CsvAccountCuts& cuts : std::as_const(accounts)) {
        if (!csvBalanceWalksInMemory(*cuts.account))
            continue;
        if (walked.isEmpty() || cuts.cuts.front().first < from)
            from = cuts.cuts.front().first;
        if (walked.isEmpty() || cuts.cuts.back().first > to)
            to = cuts.cuts.back().first;
        walked.insert(cuts.account->primaryKey(), cuts.account);
    }
    // A batch older than the carry cannot walk on from it.
    const bool carried = carry.valid && (walked.isEmpty() || from >= carry.second);
    if (carried) {
        from = carry.second;
        to = walked.isEmpty() ? carry.second : std::max(to, carry.second);
    }
    // Without a carry each account's balance before its oldest cut is the kept total less every
    // row after the cut, read account by account through its indexes. An export from the first
    // years on has next to no rows before its cut: then one read of those rows, shared by all
    // accounts, is far cheaper.
    bool fromStart = false;
    if (!carried && !walked.isEmpty()) {
        const auto around = csvRowsAround(store, from);
        fromStart = around && around->first <= around->second;
        if (fromStart)
            from = std::numeric_limits<qint64>::min();
    }
    QHash<QString, TextRowAccountPtr> read = walked;
    if (carried) {
        // Accounts without rows in this batch move on to its second too.
        for (auto entry = carry.before.cbegin(); entry != carry.before.cend(); ++entry)
            read.insert(entry.key(), entry->first);
    }
    std::optional<QHash<QString, CsvAccountEffects>> effects;
    if (!read.isEmpty()) {
        effects = readCsvAccountEffects(store, types, read, from, to);
        if (!effects)
            logMessage(QStringLiteral("createReportCSV: the balance rows could not be read at "
                                      "once; reading the balances one by one"));
    }

    // Only the balances are built here; the same-second effects are the caller's.
    CsvCarry next;
    next.valid = effects.has_value() && !read.isEmpty();
    next.second = to;
    for (CsvAccountCuts& cuts : accounts) {
        cuts.before.assign(cuts.cuts.size(), 0.0);
        const QString key = cuts.account->primaryKey();
        if (!effects || !walked.contains(key)) {
            for (std::size_t i = 0; i < cuts.cuts.size(); ++i)
                cuts.before[i] = balances.getSumForObject(cuts.account, nullptr,
                                                          cuts.cuts[i].second, false, false);
            continue;
        }
        CsvAccountEffects own = effects->value(key);
        std::sort(own.begin(), own.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto known = carried ? carry.before.constFind(key) : carry.before.cend();
        double balance = 0;
        auto walk = own.cbegin();
        if (known != carry.before.cend()) {
            // Every effect read lies after the carry's second.
            balance = known->second;
        } else if (fromStart) {
            // Every effect before the oldest cut was read; the walk below adds them up.
        } else {
            const qint64 first = cuts.cuts.front().first;
            balance = balances.getSumForObject(cuts.account, nullptr, cuts.cuts.front().second,
                                               false, false);
            walk = std::lower_bound(
                own.cbegin(), own.cend(), double(first),
                [](const auto& effect, double value) { return effect.first < value; });
        }
        for (std::size_t i = 0; i < cuts.cuts.size(); ++i) {
            const double cut = double(cuts.cuts[i].first);
            for (; walk != own.cend() && walk->first < cut; ++walk)
                balance += walk->second;
            cuts.before[i] = balance;
        }
        for (; walk != own.cend(); ++walk)
            balance += walk->second;
        next.before.insert(key, {cuts.account, balance});
    }
    if (next.valid && carried) {
        for (auto entry = carry.before.cbegin(); entry != carry.before.cend(); ++entry) {
            if (next.before.contains(entry.key()))
                continue;
            double balance = entry->second;
            for (const auto& effect : effects->value(entry.key()))
                balance += effect.second;
            next.before.insert(entry.key(), {entry->first, balance});
        }
    }
    carry.valid = next.valid;
    carry.second = next.second;
    carry.before = std::move(next.before);
}

// The running balance of each row when the filter names no account or several: the balance of
// the row's own account before the row's second, its own effect, and the effects of the rows of
// the same account and second written before it.
std::vector<double> csvSeveralAccountsBalances(BaseProvider& store, BalanceLogic& balances,
                                               TransactionTypeLogic& types,
                                               const std::vector<TextRow>& rows, CsvCarry& carry)
{
    QHash<QString, CsvAccountCuts> accounts;
    for (const TextRow& row : rows) {
        const TextRowAccountPtr account = row.transaction->cashFlow();
        if (!account)
            continue;
        CsvAccountCuts& cuts = accounts[account->primaryKey()];
        cuts.account = account;
        cuts.cuts.emplace_back(textRowSecondsOf(row.transaction->date()), row.transaction->date());
    }
    for (CsvAccountCuts& cuts : accounts) {
        std::stable_sort(cuts.cuts.begin(), cuts.cuts.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        cuts.cuts.erase(
            std::unique(cuts.cuts.begin(), cuts.cuts.end(),
                        [](const auto& a, const auto& b) { return a.first == b.first; }),
            cuts.cuts.end());
    }
    fillCsvBalancesBefore(store, balances, types, accounts, carry);

    std::vector<double> running;
    running.reserve(rows.size());
    QHash<std::pair<QString, qint64>, double> sameSecond;
    if (!rows.empty() && textRowSecondsOf(rows.front().transaction->date()) >= carry.newestSecond) {
        for (auto entry = carry.newestSecondEffects.cbegin();
             entry != carry.newestSecondEffects.cend(); ++entry)
            sameSecond.insert({entry.key(), carry.newestSecond}, entry.value());
    }
    for (const TextRow& row : rows) {
        const TextRowAccountPtr account = row.transaction->cashFlow();
        if (!account) {
            running.push_back(0);
            continue;
        }
        const std::pair<QString, qint64> slot{account->primaryKey(),
                                              textRowSecondsOf(row.transaction->date())};
        const double effect = TransactionLogic::transactionSumForBalance(account, row.transaction);
        const auto cuts = accounts.constFind(slot.first);
        const double before = cuts != accounts.cend() ? cuts->beforeSecond(slot.second) : 0;
        double& earlier = sameSecond[slot];
        running.push_back(before + effect + earlier);
        earlier += effect;
    }
    carry.newestSecondEffects.clear();
    if (!rows.empty()) {
        carry.newestSecond = textRowSecondsOf(rows.back().transaction->date());
        for (auto entry = sameSecond.cbegin(); entry != sameSecond.cend(); ++entry) {
            if (entry.key().second == carry.newestSecond)
                carry.newestSecondEffects.insert(entry.key().first, entry.value());
        }
    }
    return running;
}

// The running balance of each row when the filter names one account: its balance before the
// oldest row, then each row's effect on it.
std::vector<double> csvOneAccountBalances(BalanceLogic& balances, const TextRowAccountPtr& account,
                                          const std::vector<TextRow>& rows)
{
    BalanceLogic::TransactionList newestFirst;
    newestFirst.reserve(qsizetype(rows.size()));
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        newestFirst.append(row->transaction);
    const QList<double> values =
        balances.runningBalancesForTransactionsInArray(newestFirst, account);
    std::vector<double> running(rows.size(), 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        running[i] = values.value(qsizetype(rows.size() - 1 - i));
    return running;
}

// ---- Texts ---------------------------------------------------------------------------------

// A QIF field is one line: a line break from a name typed elsewhere would start a new field.
QString qifLineField(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

QString qifAmountText(double value)
{
    if (!std::isfinite(value))
        value = 0;
    QString text = QString::asprintf("%.2f", value);
    // A value that rounds to nothing is no debit.
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return text;
}

QString qifTypeOfAccount(const Balance& account)
{
    switch (account.balanceType()) {
    case Balance::kCreditCard:
        return QStringLiteral("CCard");
    case Balance::kOtherAsset:
        return QStringLiteral("Bank");
    case Balance::kOtherLiability:
        return QStringLiteral("Oth L");
    default:
        return QStringLiteral("Cash");
    }
}

} // namespace

QString DiagramReportItemLogic::wrapperCSVString(const QString& field, const QString& separator)
{
    const bool needsQuotes = (!separator.isEmpty() && field.contains(separator)) ||
                             field.contains(QLatin1Char('"')) ||
                             field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DiagramReportItemLogic::createReportCSV(const RowList& rows)
{
    CsvBalanceCarry alone;
    return createReportCSV(rows, alone);
}

QString DiagramReportItemLogic::createReportCSV(const RowList& rows, CsvBalanceCarry& carry)
{
    return guarded("createReportCSV:", QString(), [&] {
        const std::vector<TextRow> ordered = textRowsOldestFirst(rows);
        BaseProvider* store = provider();
        if (ordered.empty() || store == nullptr)
            return QString();
        const auto settings = store->settingsHandler();
        const auto formatters = store->formatters();
        auto* balances = store->logicFor<BalanceLogic, Balance>();
        auto* types = store->logicFor<TransactionTypeLogic, TransactionType>();
        if (!settings || !formatters || balances == nullptr || types == nullptr)
            return QString();

        const bool defaultCurrency = isDefaultCurrency(rows);
        const QString symbol = defaultCurrency ? defaultCurrencySymbol() : getCurrencySymbol(rows);
        const QString separator = QLocale().decimalPoint() == QLatin1String(",")
                                      ? QStringLiteral(";")
                                      : QStringLiteral(",");

        const auto filter = settings->exportCashFlow();
        const TextRowAccountPtr oneAccount =
            filter && filter->size() == 1 ? filter->first() : TextRowAccountPtr();
        const std::vector<double> running =
            oneAccount ? csvOneAccountBalances(*balances, oneAccount, ordered)
                       : csvSeveralAccountsBalances(*store, *balances, *types, ordered, carry);

        QString text;
        text.reserve(qsizetype(ordered.size() + 1) * 160);
        const auto field = [&](const QString& value) {
            text += wrapperCSVString(value, separator);
            text += separator;
        };
        for (const char* title :
             {"DateItem", "SumCellTitle", "CashFlowCellName", "BalanceAmountTitle",
              "CategoryTypeName", "DescriptionCellTitle", "TransactionTypeName", "PayeeTitle"})
            field(Strings::text(title));
        text += QLatin1Char('\n');

        for (std::size_t i = 0; i < ordered.size(); ++i) {
            const Transaction& t = *ordered[i].transaction;
            const TextRowAccountPtr first = t.cashFlow();
            const TextRowAccountPtr second = t.secondCashFlow();

            QString accountName = first ? first->name() : QString();
            if (textRowTypeOf(t) == TransactionType::Transfer && second)
                accountName = QStringLiteral("%1 > %2").arg(accountName, second->name());

            // The balance is the account's whose rows are walked: with one account in the
            // filter that account, even on a transfer into it from another.
            const TextRowAccountPtr balanceAccount = oneAccount ? oneAccount : first;
            double balance = running[i];
            if (balanceAccount && balanceAccount->balanceType() == Balance::kCreditCard)
                balance = balanceAccount->limit() - balance;
            if (defaultCurrency && balanceAccount && balanceAccount->currency())
                balance /= balanceAccount->currency()->usableRate();

            const auto category = t.category();
            const auto payee = t.payee();
            field(formatters->mediumDateTimeString(t.date()));
            field(RoundingMethods::bankingRoundingString(
                textRowAmountOf(t, ordered[i].viewpoint, defaultCurrency), symbol));
            field(accountName);
            field(RoundingMethods::bankingRoundingString(balance, symbol));
            field(category ? category->fullName() : QString());
            field(stringhelpers::deleteTransfer(t.description()));
            field(textRowTypeName(t));
            field(payee ? payee->name() : QString());
            text += QLatin1Char('\n');
        }
        return text;
    });
}

QString DiagramReportItemLogic::createReportQIF(const RowList& rows, bool forExport)
{
    return guarded("createReportQIF:forExport:", QString(), [&] {
        const std::vector<TextRow> ordered = textRowsOldestFirst(rows);
        BaseProvider* store = provider();
        if (ordered.empty() || store == nullptr)
            return QString();
        const auto settings = store->settingsHandler();
        const auto formatters = store->formatters();
        if (!settings || !formatters)
            return QString();

        // Readers refuse a register without one of the QIF account types, so anything unknown
        // is written as cash.
        QString accountType = QStringLiteral("Cash");
        if (forExport) {
            const qint32 stored = settings->qifAccountType();
            if (stored == 1)
                accountType = QStringLiteral("Bank");
            else if (stored == 2)
                accountType = QStringLiteral("CCard");
        } else {
            const auto filter = settings->reportsCashFlow();
            if (filter && filter->size() == 1 && filter->first())
                accountType = qifTypeOfAccount(*filter->first());
        }
        const bool monthDayYear = settings->qifDateFormatType() == 0;
        const bool defaultCurrency = isDefaultCurrency(rows);

        QString text;
        text.reserve(qsizetype(ordered.size()) * 80 + 16);
        text += QStringLiteral("!Type:") + accountType + QLatin1Char('\n');
        for (const TextRow& row : ordered) {
            const Transaction& t = *row.transaction;
            const qint32 type = textRowTypeOf(t);

            if (monthDayYear) {
                const QDate day = t.date().toLocalTime().date();
                text += QString::asprintf("D%d/%02d/%02d\n", day.month(), day.day(), day.year());
            } else {
                text +=
                    QLatin1Char('D') + formatters->shortDateString(t.date()) + QLatin1Char('\n');
            }

            double amount = textRowAmountOf(t, row.viewpoint, defaultCurrency);
            if (type == TransactionType::Expense || type == TransactionType::AssetPurchase ||
                type == TransactionType::Repayment ||
                (type == TransactionType::Transfer &&
                 isSameTextRowAccount(t.cashFlow(), row.viewpoint)))
                amount = -amount;
            else if (type == TransactionType::BalanceAdjustment)
                amount = t.secondSum() - amount;
            text += QLatin1Char('T') + qifAmountText(amount) + QLatin1Char('\n');

            QString payee;
            if (type == TransactionType::OpeningBalance)
                payee = QStringLiteral("OpeningBalance");
            else if (type == TransactionType::BalanceAdjustment)
                payee = QStringLiteral("Balance Adjustment");
            else if (const auto named = t.payee())
                payee = named->name();
            text += QLatin1Char('P') + qifLineField(payee) + QLatin1Char('\n');

            text += QLatin1Char('M') +
                    qifLineField(stringhelpers::deleteTransfer(t.description())) +
                    QLatin1Char('\n');

            QString category;
            if (const auto named = t.category())
                category = named->fullName();
            else if (type == TransactionType::Transfer)
                category = textRowTypeName(t);
            text += QLatin1Char('L') + qifLineField(category) + QStringLiteral("\n^\n");
        }
        return text;
    });
}

} // namespace dorvask
