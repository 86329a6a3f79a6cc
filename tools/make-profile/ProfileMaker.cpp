/*
 * Builds a complete finance profile from a seed and a size: reference lists, accounts, templates,
 * household data and twenty years of transactions. make() first fixes the clock and the key
 * source, opens the databases, then runs the filling steps in an order where later ones use what
 * earlier ones left in the shared Profile. Rows are drawn by entry(); save() stores them through
 * the program's own logic until their accounts are known, after which BulkRows may write the
 * tables directly. inOneTransaction() brackets most steps, and settle() lets background work run
 * dry. One Random passes through the steps, so the order of draws shapes the result.
 */
#include "make-profile/ProfileMaker.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/DeviceGetId.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/RoundingMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/UserDefaults.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionEditorValues.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "make-profile/ProfileMakerParts.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListLogic.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace dorvask {

namespace profilemaker {

// The SplitMix64 step. The addition, each shift-xor and each multiplication by an odd constant can
// be undone modulo 2^64, so two different inputs never give the same output. KeySource relies on
// that for keys that do not repeat.
quint64 mix(quint64 value)
{
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

// Draws whole cents, both ends included, and needs high to be no less than low. For amount(1, 300)
// cents is 29900, the remainder runs from 0 to 29900, and the result from 1.00 to 300.00.
double Random::amount(double low, double high)
{
    const auto cents = static_cast<qint64>((high - low) * 100);
    return low + static_cast<double>(static_cast<qint64>(next() % (cents + 1))) / 100.0;
}

namespace {

// Keys in the program's own form, counted from the seed.
class KeySource
{
public:
    explicit KeySource(quint64 seed)
        : m_seed(mix(seed ^ 0x6B6579734B657973ULL))
    {}
    // Each key takes two consecutive inputs: the first uses m_seed and m_seed + 1, the second
    // m_seed + 2 and m_seed + 3. No input is shared between keys, and mix() maps different inputs
    // to different values, so the keys stay distinct until the counter wraps.
    QString next()
    {
        const quint64 high = mix(m_seed + 2 * m_count);
        const quint64 low = mix(m_seed + 2 * m_count + 1);
        ++m_count;
        // Both halves are padded to 16 hex digits, so there are always 32 to cut into groups of 8,
        // 4, 4, 4 and 12. Without the zero padding a small value would shift the groups.
        const QString digits = QStringLiteral("%1%2")
                                   .arg(high, 16, 16, QLatin1Char('0'))
                                   .arg(low, 16, 16, QLatin1Char('0'))
                                   .toUpper();
        return digits.left(8) + QLatin1Char('-') + digits.mid(8, 4) + QLatin1Char('-') +
               digits.mid(12, 4) + QLatin1Char('-') + digits.mid(16, 4) + QLatin1Char('-') +
               digits.mid(20, 12);
    }

private:
    quint64 m_seed;
    std::atomic<quint64> m_count{0};
};

// Puts the random key source back however make() ends.
class ScopedKeys
{
public:
    explicit ScopedKeys(quint64 seed)
        : m_source(std::make_shared<KeySource>(seed))
    {
        // The lambda holds its own share of the source, so the source lives as long as the
        // installed key maker does.
        BaseObject::setKeyMaker([source = m_source] { return source->next(); });
    }
    ~ScopedKeys() { BaseObject::setKeyMaker({}); }
    // Not copyable, because the destructor of a copy would remove the key maker while the first
    // object still counts on it.
    ScopedKeys(const ScopedKeys&) = delete;
    ScopedKeys& operator=(const ScopedKeys&) = delete;

private:
    std::shared_ptr<KeySource> m_source;
};

// memo() picks by position and takes the range from size(), so words can be added without touching
// other code. Adding or moving one does change the memos a given seed produces.
constexpr std::array kMemoWords = {
    "weekly shop", "fuel",       "lunch",    "rent",     "pharmacy", "books",  "cinema",
    "train",       "parking",    "gift",     "repair",   "bakery",   "market", "haircut",
    "insurance",   "electric",   "water",    "phone",    "internet", "taxi",   "coffee",
    "clothes",     "shoes",      "garden",   "hotel",    "flight",   "museum", "concert",
    "tools",       "stationery", "vet",      "dentist",  "school",   "sports", "salary",
    "bonus",       "refund",     "interest", "dividend", "savings",
};

QString memo(Random& random)
{
    // This draw comes before the one for an empty memo, so the search word's share does not depend
    // on how many memos are left blank.
    if (random.chance(1))
        return QStringLiteral("%1 %2").arg(
            ProfileMaker::memoSearchWord(),
            QLatin1String(kMemoWords[random.below(static_cast<int>(kMemoWords.size()))]));
    if (random.chance(30))
        return {};
    return QStringLiteral("%1 %2").arg(
        QLatin1String(kMemoWords[random.below(static_cast<int>(kMemoWords.size()))]),
        QString::number(random.below(1000)));
}

// Fills classList, payeeList and the two leaf lists that entry() draws from. It needs a profile
// that already has top categories, since each new subcategory picks its parent among them.
bool addReferences(Profile& p, Random& random)
{
    const auto classes = p.classes->getArray();
    p.classList = classes;
    // Tops the classes up to four and continues the numbering. With one class present it adds
    // Class 2, Class 3 and Class 4; with four or more it adds none.
    for (int i = static_cast<int>(classes.size()); i < 4; ++i) {
        auto classType = std::make_shared<ClassType>();
        classType->setName(QStringLiteral("Class %1").arg(i + 1));
        if (!p.classes->addObject(classType))
            return false;
        p.classList.append(classType);
    }
    for (int i = 0; i < 300; ++i) {
        auto payee = std::make_shared<Payee>();
        payee->setName(QStringLiteral("Payee %1").arg(i + 1, 3, 10, QLatin1Char('0')));
        if (!p.payees->addObject(payee))
            return false;
        p.payeeList.append(payee);
    }

    QList<CategoryPtr> tops = p.categories->arrayIncomeCategory();
    tops += p.categories->arrayOutcomeCategory();
    for (int i = 0; i < 100; ++i) {
        const CategoryPtr& parent = tops.at(random.below(static_cast<int>(tops.size())));
        auto category = std::make_shared<Categories>();
        category->setName(QStringLiteral("Subcategory %1").arg(i + 1));
        // The flow type is copied from the parent, so a subcategory stays on the same income or
        // expense side as the top category it hangs under.
        category->setFlowType(parent->flowType());
        category->setParentCategory(parent);
        if (!p.categories->addObject(category))
            return false;
        parent->addCategory(category);
    }
    for (const CategoryPtr& top : tops) {
        const auto children = p.categories->arrayChildCategory(top);
        // Only the lowest level is offered to entry(): a top category with children is replaced by
        // those children, and it stands for itself only when it has none.
        auto& leaves = top->flowType() == Categories::kIncome ? p.incomeLeaves : p.expenseLeaves;
        if (children.isEmpty())
            leaves.append(top);
        else
            leaves += children;
    }
    // entry() draws an index from the size of these lists, so an empty one has to stop the run
    // here.
    return !p.incomeLeaves.isEmpty() && !p.expenseLeaves.isEmpty();
}

// Adds the accounts outside a surrounding transaction, one at a time, and sorts out which of them
// entry() may use. Position i fixes everything about an account: i = 0 becomes Account 02, cash,
// USD, reconciling; i = 9 becomes Account 11, the first credit card, also USD but not reconciling.
bool addAccounts(Profile& p)
{
    const std::array<std::shared_ptr<Currency>, 3> currencies = {
        p.currencies->getCurrency(QStringLiteral("USD")),
        p.currencies->getCurrency(QStringLiteral("EUR")),
        p.currencies->getCurrency(QStringLiteral("GBP")),
    };
    for (const auto& currency : currencies) {
        if (!currency)
            return false;
    }
    // The new profile's wallet is the first cash account.
    p.accounts = p.balances->arrayAllCashAssets();
    // Kinds of the 24 accounts added to it: cash, credit cards, other assets, liabilities.
    constexpr std::array kKinds = {
        Balance::kCash,           Balance::kCash,           Balance::kCash,
        Balance::kCash,           Balance::kCash,           Balance::kCash,
        Balance::kCash,           Balance::kCash,           Balance::kCash,
        Balance::kCreditCard,     Balance::kCreditCard,     Balance::kCreditCard,
        Balance::kCreditCard,     Balance::kCreditCard,     Balance::kCreditCard,
        Balance::kOtherAsset,     Balance::kOtherAsset,     Balance::kOtherAsset,
        Balance::kOtherAsset,     Balance::kOtherAsset,     Balance::kOtherLiability,
        Balance::kOtherLiability, Balance::kOtherLiability, Balance::kOtherLiability};
    for (int i = 0; i < static_cast<int>(kKinds.size()); ++i) {
        auto balance = std::make_shared<Balance>();
        balance->setName(QStringLiteral("Account %1").arg(i + 2, 2, 10, QLatin1Char('0')));
        balance->setBalanceType(kKinds[static_cast<std::size_t>(i)]);
        // Dealing the three currencies in turn gives each of them three of the added cash accounts
        // and two of the credit cards. Transfers depend on this, as entry() looks for a second
        // everyday account in the same currency.
        balance->setCurrency(currencies[static_cast<std::size_t>(i % 3)]);
        balance->setUseReconcile(i % 2 == 0);
        if (!p.balances->addObject(balance, true, SyncPtr(), false, false))
            return false;
        // Lets the work set off by this account finish before the next one is added;
        // inOneTransaction(), which otherwise does this, is not used here.
        settle(p);
        p.accounts.append(balance);
    }
    // Only cash and credit card accounts become everyday ones. Other assets and liabilities stay
    // in accounts but are never picked from this list by entry().
    for (const BalancePtr& account : p.accounts) {
        if (account->balanceType() == Balance::kCash ||
            account->balanceType() == Balance::kCreditCard)
            p.everyday.append(account);
    }
    // One wallet plus the 24 added accounts. A new profile that starts with no cash account, or
    // with more than one, fails here.
    return p.accounts.size() == 25;
}

// Saves sixty recurring entries that start after moment(): 36 monthly, 14 weekly and 10 yearly.
// entry() supplies the ordinary fields, then its one-time periodicity and class type are replaced.
bool addTemplates(Profile& p, Random& random)
{
    const QDateTime now = ProfileMaker::moment();
    for (int i = 0; i < 60; ++i) {
        // Monthly bills, then weekly items, then yearly ones; every third one automatic.
        const qint32 rule = i < 36   ? Periodicity::TypeMonthly
                            : i < 50 ? Periodicity::TypeWeekly
                                     : Periodicity::TypeYearly;
        const bool automatic = i % 3 == 0;
        // Starts one to 27 days after moment(), two hours earlier in the day, so 07:00 against a
        // moment of 09:00. Even the nearest start therefore lies in the future.
        const QDateTime start = now.addDays(1 + random.below(27)).addSecs(-3600 * 2);
        TransactionEditorValues values = entry(
            p, random, i % 10 == 9 ? TransactionType::Income : TransactionType::Expense, start);
        values.transactionClassType = automatic ? Transaction::Automatic : Transaction::Planned;
        values.isCleared = false;
        values.periodicity = std::make_shared<Periodicity>();
        values.periodicity->setPeriodicityType(rule);
        values.periodicity->setCount(1);
        // Called directly rather than through save(), so these accounts are not noted in seenFrom
        // or openedFrom. Those maps decide when BulkRows may take over, and a template must not
        // count as an account's first row.
        if (!p.transactions->saveToBaseTransaction(std::make_shared<Transaction>(), values, nullptr,
                                                   false))
            return false;
    }
    return true;
}

// Writes plain everyday rows the way the editor's save stores them, through statements
// prepared once. What the save does besides (the opening balance of an account's first row, the
// editor's remembered choices, the default class) is left to the saves of the rows before.
class BulkRows
{
public:
    // The prepared statements live as long as this object, which addRegistered() makes anew for
    // each batch. If a statement cannot be prepared or there is no sync logic, m_ok stays or turns
    // false, takes() refuses every row, and the batch goes through save() instead.
    explicit BulkRows(Profile& p)
        : m_p(p)
        , m_db(p.provider->database())
    {
        m_ok = prepare("INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, "
                       "`count`, `endDate`) VALUES (?, ?, ?, ?, ?)",
                       &m_rule) &&
               prepare("INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `description`, "
                       "`date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                       "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey`, "
                       "`secondSum`, `categoryPrimaryKey`, `classTypePrimaryKey`, `indexNumber`, "
                       "`interest`, `principal`, `extraPayment`, `isQuantitative`, `ofxId`, "
                       "`payeePrimaryKey`, `transactionClassType`, `isBalanceChange`, "
                       "`periodicityPrimaryKey`, `planPrimaryKey`, `planDate`, `isDeleted`, "
                       "`isCleared`, `checkNumber`, `balanceAdjasmentPK`) VALUES (?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       &m_row) &&
               prepare("INSERT INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`,"
                       "`itemId`) VALUES (?, ?, ?, ?, ?)",
                       &m_journal);
        // The journal stamp is read once here and shared by all the rows this object writes.
        if (SyncLogic* journal = p.balances->syncLogic()) {
            auto stamp = std::make_shared<Sync>();
            journal->fillSyncNow(stamp);
            m_systemDate = static_cast<qint64>(datewithstring::timeInterval(stamp->systemDate()));
            m_syncCount = stamp->syncCount();
        } else {
            m_ok = false;
        }
    }
    ~BulkRows()
    {
        // The pointers start as null and sqlite3_finalize does nothing with null, so this also
        // works when preparing stopped halfway. It runs when the batch function returns, before
        // the commit.
        sqlite3_finalize(m_rule);
        sqlite3_finalize(m_row);
        sqlite3_finalize(m_journal);
    }
    BulkRows(const BulkRows&) = delete;
    BulkRows& operator=(const BulkRows&) = delete;

    // A plain row whose accounts have met the save already.
    [[nodiscard]] bool takes(const TransactionEditorValues& values) const
    {
        const auto reached = [&values](const QHash<QString, QDateTime>& from,
                                       const BalancePtr& account) {
            const auto it = from.constFind(account->primaryKey());
            return it != from.constEnd() && values.date >= it.value();
        };
        // The paying account must have had a save as cashFlow no later than this row; for the
        // second account any role will do. Say an account's first save is dated 10 March 14:00: a
        // row for 10 March 09:00 still goes through save(), which moves the start back to 09:00,
        // and a row for 11 March can be written here.
        return m_ok && m_p.bulkRows && values.imageArray.isEmpty() && !values.assets &&
               !values.liabilities && reached(m_p.openedFrom, values.cashFlow) &&
               (!values.secondCashFlow || reached(m_p.seenFrom, values.secondCashFlow));
    }

    // Call only for values that takes() accepted: assets, liabilities and images are not looked at
    // here. The values must carry a transaction type, a periodicity and a cashFlow, and a transfer
    // also needs its secondCashFlow.
    [[nodiscard]] bool write(const TransactionEditorValues& values)
    {
        const QString key = newKey();
        const QString ruleKey = newKey();
        const qint32 type = values.transactionType->identifier();
        const bool transfer = type == TransactionType::Transfer;
        const bool reconciles =
            values.cashFlow->useReconcile() || (transfer && values.secondCashFlow->useReconcile());

        sqliteBindString(m_rule, 1, ruleKey);
        sqliteBindInt(m_rule, 2, values.periodicity->periodicityType());
        sqliteBindInt(m_rule, 3, values.periodicity->isCustom() ? 1 : 0);
        sqliteBindInt(m_rule, 4, values.periodicity->count());
        sqliteBindInt64(m_rule, 5, 0);

        // The running index follows the column order of the INSERT in the constructor, 29 in all.
        // Adding, dropping or moving a column means changing the column list, the placeholders and
        // these calls together.
        int i = 1;
        sqliteBindString(m_row, i++, key);
        sqliteBindDouble(m_row, i++, RoundingMethods::bankingRounding(values.sum));
        sqliteBindInt(m_row, i++, 0);
        sqliteBindString(m_row, i++, values.description);
        sqliteBindInt64(m_row, i++, static_cast<qint64>(datewithstring::timeInterval(values.date)));
        sqliteBindString(m_row, i++, values.transactionType->primaryKey());
        sqliteBindString(m_row, i++, values.cashFlow->primaryKey());
        if (transfer)
            sqliteBindString(m_row, i++, values.secondCashFlow->primaryKey());
        else
            sqliteBindText(m_row, i++, nullptr, -1);
        sqliteBindText(m_row, i++, nullptr, -1);
        sqliteBindText(m_row, i++, nullptr, -1);
        sqliteBindDouble(m_row, i++,
                         transfer ? RoundingMethods::bankingRounding(values.secondSum) : 0.0);
        sqliteBindString(m_row, i++,
                         !transfer && values.category ? values.category->primaryKey() : QString());
        sqliteBindString(m_row, i++, values.classType ? values.classType->primaryKey() : QString());
        sqliteBindInt(m_row, i++, 0);
        sqliteBindDouble(m_row, i++, 0.0);
        sqliteBindDouble(m_row, i++, 0.0);
        sqliteBindDouble(m_row, i++, 0.0);
        sqliteBindInt(m_row, i++, 1);
        sqliteBindString(m_row, i++, QString());
        sqliteBindString(m_row, i++, values.payee ? values.payee->primaryKey() : QString());
        sqliteBindInt(m_row, i++, Transaction::Registered);
        sqliteBindInt(m_row, i++, 0);
        // The same key as the periodicity row bound above, which ties the transaction to its own
        // rule.
        sqliteBindString(m_row, i++, ruleKey);
        sqliteBindString(m_row, i++, QString());
        sqliteBindInt64(m_row, i++, 0);
        sqliteBindInt(m_row, i++, 0);
        // A row is stored as uncleared only when an account involved reconciles. An unchecked
        // expense on Account 03, which does not reconcile, stores 1; on Account 02 it stores 0.
        // For a transfer, either side is enough.
        sqliteBindInt(m_row, i++, values.isCleared || !reconciles ? 1 : 0);
        sqliteBindString(m_row, i++, values.checkNumber);
        sqliteBindString(m_row, i++, QString());

        sqliteBindString(m_journal, 1, QStringLiteral("transactions"));
        sqliteBindInt64(m_journal, 2, m_systemDate);
        sqliteBindInt(m_journal, 3, Sync::Add);
        sqliteBindInt(m_journal, 4, m_syncCount);
        sqliteBindString(m_journal, 5, key);

        // Rule, row and journal entry belong together. The first failure skips the rest and
        // returns false, and inOneTransaction() then rolls back the whole batch, so no partial set
        // remains.
        return step(m_rule) && step(m_row) && step(m_journal);
    }

private:
    bool prepare(const char* sql, sqlite3_stmt** statement)
    {
        return sqlite3_prepare_v2(m_db, sql, -1, statement, nullptr) == SQLITE_OK;
    }
    static bool step(sqlite3_stmt* statement)
    {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        // A statement has to be reset before it can be bound and run again. The bindings are
        // cleared as well, so no value carries over from one row to the next.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done;
    }

    Profile& m_p;
    sqlite3* m_db;
    sqlite3_stmt* m_rule = nullptr;
    sqlite3_stmt* m_row = nullptr;
    sqlite3_stmt* m_journal = nullptr;
    qint64 m_systemDate = 0;
    qint32 m_syncCount = 0;
    bool m_ok = false;
};

// While the bulk of the rows goes in, the connection keeps the tables' pages in memory and its
// undo journal too: random keys touch pages all over a file that grows to gigabytes, and every
// batch would otherwise copy the pages it changes into a journal file first. A folder the
// generator fails to finish is thrown away anyway; the file written is the same.
class BulkConnection
{
public:
    explicit BulkConnection(sqlite3* db)
        : m_db(db)
    {
        // A negative cache size is counted in KiB, so this is 256 MiB. The destructor goes back to
        // 2000 KiB and to the DELETE journal, SQLite's usual settings.
        run("PRAGMA cache_size = -262144");
        run("PRAGMA journal_mode = MEMORY");
    }
    ~BulkConnection()
    {
        run("PRAGMA journal_mode = DELETE");
        run("PRAGMA cache_size = -2000");
    }
    BulkConnection(const BulkConnection&) = delete;
    BulkConnection& operator=(const BulkConnection&) = delete;

private:
    void run(const char* sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    sqlite3* m_db;
};

// Writes count rows in batches, each in its own transaction. An imported row counts as one of them
// like any other.
bool addRegistered(Profile& p, Random& random, int count)
{
    // Made before the first batch and kept until the last one is committed, because SQLite does
    // not change the journal mode inside an open transaction.
    const BulkConnection connection(p.provider->database());
    // Ending a day early keeps every row in the past: the latest date is 1 June 2025, and even at
    // 19:59 that is before moment() at 09:00 on 2 June.
    const QDateTime last = ProfileMaker::moment().addDays(-1);
    const QDateTime first = last.addYears(-20);
    const qint64 span = first.secsTo(last);
    // Large enough that the queues run dry only a few times, each time after a commit: what a
    // commit sets off reads the lists, whose cost grows with the rows already stored.
    constexpr int kBatch = 50000;
    for (int done = 0; done < count;) {
        // For 120000 rows the batches end at 50000, 100000 and 120000. done is advanced inside the
        // lambda, so each batch continues where the last one stopped.
        const int end = std::min(count, done + kBatch);
        const bool stored = inOneTransaction(p, [&] {
            BulkRows bulk(p);
            for (; done < end; ++done) {
                // Spread evenly over the years, at a daytime hour.
                QDateTime date = first.addSecs(span * done / count);
                date.setTime(QTime(8 + random.below(12), random.below(60)));
                const int kind = random.below(100);
                // Of the hundred values, 10 give a transfer, 12 an income and 78 an expense.
                const qint32 type = kind < 10   ? TransactionType::Transfer
                                    : kind < 22 ? TransactionType::Income
                                                : TransactionType::Expense;
                TransactionEditorValues values = entry(p, random, type, date);
                // A row that belongs to a statement account goes to addImported() and skips both
                // writers below. The values are moved away there, so they must not be used
                // afterwards.
                if (StatementAccount* statement = importedInto(p, random, values)) {
                    if (!addImported(p, random, *statement, std::move(values)))
                        return false;
                    continue;
                }
                // Both ways run inside the same transaction. save() also notes the account's
                // earliest date, so the first rows of an account pass through it and later ones
                // can go to bulk.
                if (bulk.takes(values) ? !bulk.write(values) : !save(p, values))
                    return false;
            }
            return true;
        });
        if (!stored)
            return false;
    }
    return true;
}

// Why the documents folder cannot take a new profile; empty when it can.
QString occupiedFolderReason()
{
    const QDir documents(DocumentsFolder::path());
    if (QFileInfo::exists(documents.filePath(AccountDataProvider::databaseFileName())))
        return QStringLiteral("%1 already holds a profile list").arg(documents.absolutePath());
    if (QFileInfo::exists(documents.filePath(QLatin1Char('.') + ProfileMaker::profileKey())))
        return QStringLiteral("%1 already holds a profile").arg(documents.absolutePath());
    return {};
}

} // namespace

// Waits for the queues and the thread pool, then delivers the events they posted. Handlers of
// those events can queue new work, which the next round waits for, hence more than one pass. It
// needs the logic objects in p to be set and a running QCoreApplication.
void settle(Profile& p)
{
    for (int round = 0; round < 3; ++round) {
        p.balances->getSumQueue().waitUntilIdle();
        p.balances->statusQueue().waitUntilIdle();
        p.transactions->qReloadNotification().waitUntilIdle();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Commits only if fill returns true, otherwise rolls back. The rollback covers the database alone:
// objects that fill has put into the Profile lists stay there, so callers give up on false rather
// than try again.
bool inOneTransaction(Profile& p, const std::function<bool()>& fill)
{
    if (!p.provider->beginTransaction())
        return false;
    if (!fill()) {
        p.provider->rollbackTransaction();
        return false;
    }
    if (!p.provider->commitTransaction())
        return false;
    // Only after the commit, so that the waiting work finds the new rows stored.
    settle(p);
    return true;
}

// Goes through BaseObject, where ScopedKeys has installed its source, so rows written in bulk take
// their keys from the same sequence as objects made by the program's logic.
QString newKey()
{
    return BaseObject::generateNewPrimaryKey();
}

// Stores one row through the program's own logic and returns null if that fails. On success it
// records the earliest date per account, which BulkRows::takes() compares against; a failed save
// leaves both maps alone.
TransactionPtr save(Profile& p, const TransactionEditorValues& values)
{
    TransactionPtr saved = p.transactions->saveToBaseTransaction(std::make_shared<Transaction>(),
                                                                 values, nullptr, false);
    if (saved) {
        // Keeps the minimum: a later date changes nothing, an earlier one replaces the stored one.
        const auto note = [&values](QHash<QString, QDateTime>& from, const BalancePtr& account) {
            if (!account)
                return;
            auto it = from.find(account->primaryKey());
            if (it == from.end())
                from.insert(account->primaryKey(), values.date);
            else if (values.date < it.value())
                it.value() = values.date;
        };
        for (const auto& account :
             {values.cashFlow, values.secondCashFlow, values.assets, values.liabilities})
            note(p.seenFrom, account);
        // openedFrom holds only accounts used as cashFlow, a stricter condition than seenFrom,
        // which takes an account in any role.
        note(p.openedFrom, values.cashFlow);
    }
    return saved;
}

// Draws a one-time entry of the given type. The lists in p must be filled first, as each index is
// drawn from a list's size. The draws form one sequence, so adding, removing or reordering one
// changes everything drawn after it for the same seed.
TransactionEditorValues entry(Profile& p, Random& random, qint32 type, const QDateTime& date)
{
    TransactionEditorValues values;
    values.transactionType = p.types->getTransactionTypeByIdentifier(type);
    values.cashFlow = p.everyday.at(random.below(static_cast<int>(p.everyday.size())));
    values.classType = p.classList.at(random.below(static_cast<int>(p.classList.size())));
    values.payee = p.payeeList.at(random.below(static_cast<int>(p.payeeList.size())));
    values.date = date;
    values.description = memo(random);
    values.periodicity = std::make_shared<Periodicity>();
    values.periodicity->setPeriodicityType(Periodicity::TypeOnce);
    values.periodicity->setCount(1);
    if (type == TransactionType::Income) {
        values.category = p.incomeLeaves.at(random.below(static_cast<int>(p.incomeLeaves.size())));
        values.sum = random.amount(200, 4000);
    } else if (type == TransactionType::Expense) {
        values.category =
            p.expenseLeaves.at(random.below(static_cast<int>(p.expenseLeaves.size())));
        values.sum = random.amount(1, 300);
    } else {
        // Between two everyday accounts of one currency, so both sides carry the same amount.
        QList<BalancePtr> targets;
        for (const BalancePtr& account : p.everyday) {
            if (account != values.cashFlow && account->currency() == values.cashFlow->currency())
                targets.append(account);
        }
        // Needs at least one match. addAccounts() provides for that by giving every currency
        // several everyday accounts.
        values.secondCashFlow = targets.at(random.below(static_cast<int>(targets.size())));
        values.sum = random.amount(20, 1500);
        values.secondSum = values.sum;
        // A transfer has no payee. The one drawn above is dropped, and the category is left unset.
        values.payee = nullptr;
    }
    // Older rows of the accounts that reconcile have mostly been checked off.
    values.isCleared = values.cashFlow->useReconcile() &&
                       date.daysTo(ProfileMaker::moment()) > 45 && random.chance(80);
    return values;
}

} // namespace profilemaker

using namespace profilemaker;

QString ProfileMaker::profileKey()
{
    return QStringLiteral("00000000-0000-0000-0000-000000000001");
}

QDateTime ProfileMaker::moment()
{
    return QDateTime(QDate(2025, 6, 2), QTime(9, 0));
}

QString ProfileMaker::memoSearchWord()
{
    // This word is not in kMemoWords, so among the texts memo() builds it appears only in those
    // from its first branch.
    return QStringLiteral("anniversary");
}

// Reports failure through result.error, with ok left as it was for early returns. The size and the
// folder are checked before anything is set up, so those refusals leave no trace.
ProfileMaker::Result ProfileMaker::make(int transactionCount, quint64 seed, RowWriter writer)
{
    Result result;
    if (transactionCount < kMinTransactionCount || transactionCount > kMaxTransactionCount) {
        result.error = QStringLiteral("the size must be from %L1 to %L2 transactions, not %L3")
                           .arg(kMinTransactionCount)
                           .arg(kMaxTransactionCount)
                           .arg(transactionCount);
        return result;
    }
    result.error = occupiedFolderReason();
    if (!result.error.isEmpty())
        return result;
    // The clock and key objects last until make() returns, on every path, so all rows below see
    // the same moment and take counted keys.
    ScopedFixedClock clock(moment());
    ScopedKeys keys(seed);
    // Random and KeySource start from different values and advance separately. An extra random
    // draw shifts later amounts and names but not the sequence of keys.
    Random random(mix(seed));
    // The device's identifier goes into every journal record.
    UserDefaults::standard().setObject(KeySource(seed ^ 0x646576696365ULL).next(),
                                       DeviceGetId::uniqueIdentifierKey());

    auto list = std::make_shared<AccountDataProvider>();
    OpenProfile::setAccountProvider(list);
    if (list->accountLogic() != nullptr)
        list->accountLogic()->checkForAccount();
    auto provider = DatabaseProvider::open(profileKey());
    if (!provider) {
        // The list provider was already made global above, so it has to be withdrawn again before
        // leaving.
        OpenProfile::setAccountProvider(nullptr);
        result.error = QStringLiteral("the profile could not be opened");
        return result;
    }
    OpenProfile::setDataProvider(provider);

    Profile p;
    p.bulkRows = writer == RowWriter::Bulk;
    p.provider = provider.get();
    p.balances = provider->logicFor<BalanceLogic, Balance>();
    p.categories = provider->logicFor<CategoryLogic, Categories>();
    p.classes = provider->logicFor<ClassTypeLogic, ClassType>();
    p.currencies = provider->logicFor<CurrencyLogic, Currency>();
    p.payees = provider->logicFor<PayeeLogic, Payee>();
    p.planItems = provider->logicFor<PlanItemLogic, PlanItem>();
    p.transactions = provider->logicFor<TransactionLogic, Transaction>();
    p.types = provider->logicFor<TransactionTypeLogic, TransactionType>();

    // Keeps the first error only. In the chain below, && stops at the first false, so the message
    // names the step that failed.
    const auto step = [&](bool ok, const char* what) {
        if (!ok && result.error.isEmpty())
            result.error = QStringLiteral("could not add the %1").arg(QLatin1String(what));
        return ok;
    };
    // Tested as the first step of the chain: if one of these is null, no filling function runs,
    // and the settle() after the block, which uses them, is skipped too.
    const bool logics = p.balances && p.categories && p.classes && p.currencies && p.payees &&
                        p.planItems && p.transactions && p.types;
    {
        // Every save remembers the editor's last choices; the file gets them once, at the end.
        const std::shared_ptr<SettingsHandler> settings = provider->settingsHandler();
        // Declared after settings and inside this block, so the hold ends while the handler still
        // exists and before the provider is closed.
        BaseSettingsHandler::WriteHold settingsHold(settings.get());
        const auto together = [&](bool (*fill)(Profile&, Random&)) {
            return inOneTransaction(p, [&] { return fill(p, random); });
        };
        // The order matters: entry() needs the lists from the references and the everyday
        // accounts, and the statements are finished only after addRegistered() has handed over the
        // imported rows. addRegistered() is not wrapped in together() because it commits batch by
        // batch.
        result.ok = step(logics, "logics") && step(together(addReferences), "references") &&
                    step(addAccounts(p), "accounts") &&
                    step(addHouseholdAccounts(p), "household accounts") &&
                    step(together(addTemplates), "templates") &&
                    step(together(addBudget), "budget lines") &&
                    step(together(addHouseholdRows), "household plan") &&
                    step(addRegistered(p, random, transactionCount), "transactions") &&
                    step(finishStatements(p), "statements") &&
                    step(writeStatementFile(p), "statement file");
    }
    // Background work has to finish while the provider and its logic objects are still open.
    if (logics)
        settle(p);
    result.databasePath = provider->databasePath();

    // The global references go first, then the local ones. Waiting for the pool and delivering
    // posted events afterwards lets what the closing set off finish before the result is returned.
    OpenProfile::setDataProvider(nullptr);
    provider.reset();
    OpenProfile::setAccountProvider(nullptr);
    list.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    return result;
}

// An empty date with a zero amount marks an asset that is still held. First car ends on 14 May
// 2016, the day Car begins.
QList<ProfileMaker::AssetPlan> ProfileMaker::assetPlan()
{
    return {
        {QStringLiteral("House"), QDate(2006, 3, 15), 240000.00, QDate(), 0},
        {QStringLiteral("First car"), QDate(2008, 9, 20), 18500.00, QDate(2016, 5, 14), 6200.00},
        {QStringLiteral("Car"), QDate(2016, 5, 14), 26000.00, QDate(), 0},
    };
}

// The second name and the date of each loan match an entry in assetPlan(), so the two tables
// should be edited together. The fourth value is a whole multiple of the fifth: 300, 48 and 120
// times.
QList<ProfileMaker::LoanPlan> ProfileMaker::loanPlan()
{
    return {
        {QStringLiteral("Mortgage"), QStringLiteral("House"), QDate(2006, 3, 15), 180000.00, 600.00,
         4.2},
        {QStringLiteral("First car loan"), QStringLiteral("First car"), QDate(2008, 9, 20),
         14400.00, 300.00, 5.9},
        {QStringLiteral("Car loan"), QStringLiteral("Car"), QDate(2016, 5, 14), 20160.00, 168.00,
         3.5},
    };
}

// The account addAccounts() makes at i = 0: cash, in USD and reconciling. Changing the numbering
// or the order of kinds there means changing this name.
QString ProfileMaker::checkingAccountName()
{
    return QStringLiteral("Account 02");
}

// Made at i = 9 in addAccounts(), the first credit card in kKinds.
QString ProfileMaker::creditCardName()
{
    return QStringLiteral("Account 11");
}

QString ProfileMaker::statementFileName()
{
    return QStringLiteral("Checking statement.ofx");
}

// These rows come on top of the count given to make(), which only addRegistered() uses.
int ProfileMaker::planTransactionCount()
{
    return householdRowCount();
}

} // namespace dorvask
