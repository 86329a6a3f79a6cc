/*
 * Rebuilds the opening and adjustment transactions so that opening, flows and adjustments together
 * explain the balance stored with an account, asset, liability or card. Whole-table statements
 * first link and tidy the rows; then the items and the transactions are loaded into memory, and
 * the phases of Step31 work on that copy through Ledger, which writes a change to the file before
 * mirroring it. The stored balances are the fixed targets: missing openings are computed backwards
 * from them, and a remaining difference becomes an adjustment. The phases depend on their order,
 * because later ones read amounts in the form earlier ones left them.
 */
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/BaseObject.h"
#include "schema/DatabaseUpdater.h"
#include "schema/MigrationStatements.h"
#include "storage/BaseProvider.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dorvask {

using namespace migration;

namespace {

// The transaction types by their identifier.
enum Type
{
    // The values are positions in kTypeKeys: typeOf() turns a position into a type and
    // Ledger::insert() turns the type back into its key. A new type needs its key at the same
    // position.
    Expense = 0,
    Income = 1,
    Transfer = 2,
    Purchase = 3,
    Sale = 4,
    Borrowing = 5,
    Repayment = 6,
    Opening = 7,
    Adjustment = 8,
    // Lies outside kTypeKeys. A loaded row may have it and then adds to no flow, but insert() must
    // not be given it, since it uses the type as an index.
    OtherType = -1,
};

const char* const kTypeKeys[] = {
    "CEAFD00D-D319-4311-B405-A58CC28848D6", "24715B86-D04C-48E5-9D64-97C7281ECDF4",
    "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E", "18FA1777-6B4C-497D-83FE-8AA32E54D470",
    "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC", "09867C96-F234-4B34-8A3B-E907F087D318",
    "34B65126-F1C7-4093-B3A3-704AB4130CFC", "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593",
    "F9EA3B78-2BED-11DE-829A-8CA455D89593"};

constexpr double kTolerance = 0.01;
// Room for binary rounding. It is also the whole tolerance for unit counts in
// quantitativeAdjustments(), where a small fraction of a unit still matters and a cent-sized limit
// would hide it.
constexpr double kNoise = 1e-9;

bool differs(double a, double b)
{
    return std::fabs(a - b) >= kTolerance - kNoise;
}

// The match is exact, including letter case. An unknown or empty key gives OtherType instead of an
// error, so a strange row is carried along without stopping the upgrade.
Type typeOf(const QString& key)
{
    for (int i = 0; i < int(std::size(kTypeKeys)); ++i) {
        if (key == QLatin1String(kTypeKeys[i]))
            return Type(i);
    }
    return OtherType;
}

// One row of `transactions` with the columns the balance phases need. What a field means can
// change during the step: an adjustment's sum is first a recorded amount and later a difference,
// and its count is first a holding and later a change.
struct Txn
{
    qint64 rowid = 0;
    double sum = 0;
    double count = 0;
    // Kept as the stored text and mostly compared as text, which follows time as far as the stored
    // forms sort that way. It is parsed only where seconds are added or two moments are compared
    // in moveOpenings().
    QString date;
    Type type = OtherType;
    QString cashFlow;
    QString secondCashFlow;
    QString asset;
    QString liability;
    double secondSum = 0;
    double principal = 0;
    double extraPayment = 0;
    int classType = 0;
    int isBalanceChange = 0;
    // Set instead of erasing the row, because the lookup lists hold positions in the vector and
    // erasing would shift them.
    bool deleted = false;

    // Decides whether a row takes part in flows and dates: it must be live and of class 0 or 3.
    // Rows made by insert() have class 0 and therefore count at once.
    [[nodiscard]] bool counted() const { return !deleted && (classType == 0 || classType == 3); }
};

// A snapshot of one account, asset or liability taken after the tidying. Its amounts are the
// targets the transactions must add up to, so no phase changes them.
struct Item
{
    QString key;
    double sum = 0;
    double count = 0;
    // Filled for liabilities only; accounts and assets keep 0.
    double limitSum = 0;
    bool isQuantitative = false;
    // The number means something different in each table. An account with 2 is the face of a card
    // and with 1 the face of a linked asset; a liability with 1 is a card; an asset with 0 is
    // linked to an account, and one with 1 stands alone.
    int balanceType = 0;
    // The key of the account that serves as the item's face, empty without one. It is not filled
    // for accounts.
    QString link;
};

using Index = QHash<QString, std::vector<int>>;

// The profile's transactions held in memory for the balance phases, which look them up by
// owner instead of reading the whole table once per item. Every change goes to the file at
// once and is mirrored here.
class Ledger
{
public:
    explicit Ledger(DatabaseUpdater& updater)
        : m_updater(updater)
    {}

    bool load()
    {
        // Has to run after the whole-table statements, which change the file without going through
        // this copy. Reading in rowid order makes a smaller position mean an earlier row, and
        // joined() and sortNewestFirst() rely on that.
        return forEachRow(m_updater,
                          "SELECT rowid, sum, count, date, transactionTypePrimaryKey, "
                          "cashFlowPrimaryKey, secondCashFlowPrimaryKey, assetsPrimaryKey, "
                          "liabilitiesPrimaryKey, secondSum, principal, extraPayment, "
                          "transactionClassType, isBalanceChange FROM `transactions` ORDER BY "
                          "rowid",
                          {}, [this](const Row& row) {
                              Txn t;
                              t.rowid = row.integer64(0);
                              t.sum = row.real(1);
                              t.count = row.real(2);
                              t.date = row.text(3);
                              t.type = typeOf(row.text(4));
                              t.cashFlow = row.text(5);
                              t.secondCashFlow = row.text(6);
                              t.asset = row.text(7);
                              t.liability = row.text(8);
                              t.secondSum = row.real(9);
                              t.principal = row.real(10);
                              t.extraPayment = row.real(11);
                              t.classType = row.integer(12);
                              t.isBalanceChange = row.integer(13);
                              add(std::move(t));
                              return true;
                          });
    }

    // The reference ends with the next insert(), which may move the vector's storage. The position
    // itself stays good for the whole step, so callers keep positions and not references.
    const Txn& at(int index) const { return m_rows[size_t(index)]; }

    // The live rows of the owner in file order.
    std::vector<int> byCashFlow(const QString& key) const { return live(m_byCashFlow, key); }
    std::vector<int> bySecondCashFlow(const QString& key) const
    {
        return live(m_bySecondCashFlow, key);
    }
    std::vector<int> byAsset(const QString& key) const { return live(m_byAsset, key); }
    std::vector<int> byLiability(const QString& key) const { return live(m_byLiability, key); }

    // The file comes first: when the delete fails the row stays live in memory and the caller
    // gives up. Lists of positions handed out earlier still contain the row, so a list that must
    // not show it has to be fetched again.
    bool remove(int index, Write kind = Write::Update)
    {
        Txn& t = m_rows[size_t(index)];
        if (!run(m_updater, "DELETE FROM `transactions` WHERE rowid = ?", {t.rowid}, kind))
            return false;
        t.deleted = true;
        return true;
    }

    bool setAmounts(int index, double sum, double secondSum)
    {
        // Both amounts are passed by value, so a caller may compute them from the very row that is
        // changed here.
        Txn& t = m_rows[size_t(index)];
        if (!run(m_updater, "UPDATE `transactions` SET sum = ?, secondSum = ? WHERE rowid = ?",
                 {sum, secondSum, t.rowid}))
            return false;
        t.sum = sum;
        t.secondSum = secondSum;
        return true;
    }

    bool setDate(int index, const QString& date)
    {
        Txn& t = m_rows[size_t(index)];
        if (!run(m_updater, "UPDATE `transactions` SET date = ? WHERE rowid = ?", {date, t.rowid}))
            return false;
        t.date = date;
        return true;
    }

    // A quantity adjustment turned into a change of quantity, held by its item alone.
    bool setChange(int index, double count, bool ofAsset)
    {
        Txn& t = m_rows[size_t(index)];
        // Only the owner on the item's side survives. The lookup lists are not touched; live()
        // compares the cleared columns with the key it was asked for and so skips the row under
        // its former owners.
        const char* sql = ofAsset ? "UPDATE `transactions` SET count = ?, liabilitiesPrimaryKey = "
                                    "'', cashFlowPrimaryKey = '' WHERE rowid = ?"
                                  : "UPDATE `transactions` SET count = ?, assetsPrimaryKey = '', "
                                    "cashFlowPrimaryKey = '' WHERE rowid = ?";
        if (!run(m_updater, sql, {count, t.rowid}))
            return false;
        t.count = count;
        t.cashFlow.clear();
        (ofAsset ? t.liability : t.asset).clear();
        return true;
    }

    bool cardOpening(int index, double limit)
    {
        Txn& t = m_rows[size_t(index)];
        // Turns what was still available on the card into what was owed, and keeps the limit in
        // secondSum. With a limit of 1000 and an opening of 700 the row becomes sum 300 and
        // secondSum 1000. Applying it twice would turn the 300 back into 700, so it runs once per
        // opening.
        const double sum = limit - t.sum;
        if (!run(m_updater,
                 "UPDATE `transactions` SET sum = ?, secondSum = ?, assetsPrimaryKey = '', "
                 "liabilitiesPrimaryKey = '' WHERE rowid = ?",
                 {sum, limit, t.rowid}))
            return false;
        t.sum = sum;
        t.secondSum = limit;
        t.asset.clear();
        t.liability.clear();
        return true;
    }

    // Inserts an opening or an adjustment with its one-off rule.
    bool insert(Type type, double sum, double count, const QDateTime& date, const QString& cashFlow,
                const QString& asset, const QString& liability, double secondSum)
    {
        // Two fresh keys: one for the transaction and one for its periodicity row, which the
        // transaction names in periodicityPrimaryKey. Both rows are needed, as the new transaction
        // brings its own rule.
        const QString key = BaseObject::generateNewPrimaryKey();
        const QString rule = BaseObject::generateNewPrimaryKey();
        const QString description =
            type == Adjustment ? Strings::text("AutoBalanceAdjasment") : QStringLiteral("");
        Txn t;
        t.sum = sum;
        t.count = count;
        t.date = datewithstring::description(date);
        t.type = type;
        t.cashFlow = cashFlow;
        t.asset = asset;
        t.liability = liability;
        t.secondSum = secondSum;
        // The class and isBalanceChange are written as 0, which matches the defaults of the Txn
        // above. If one side changes, the copy in memory no longer describes the row in the file.
        if (!run(m_updater,
                 "INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `description`, "
                 "`date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                 "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey`, "
                 "`secondSum`, `categoryPrimaryKey`, `classTypePrimaryKey`, `indexNumber`, "
                 "`interest`, `principal`, `extraPayment`, `isQuantitative`, `ofxId`, "
                 "`payeePrimaryKey`, `transactionClassType`, `isBalanceChange`, "
                 "`periodicityPrimaryKey`, `planPrimaryKey`, `planDate`) VALUES (?, ?, ?, ?, ?, "
                 "?, ?, '', ?, ?, ?, '', '', 0, 0, 0, 0, 1, '', '', 0, 0, ?, '', '')",
                 {key, sum, count, description, t.date, kTypeKeys[type], cashFlow, asset, liability,
                  secondSum, rule},
                 Write::Insert))
            return false;
        // Must be read before the insert into `periodicity`, which replaces the connection's last
        // rowid. With the wrong rowid, later updates and deletes of this transaction would hit
        // another row.
        t.rowid = sqlite3_last_insert_rowid(m_updater.provider()->database());
        if (!run(m_updater,
                 "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, "
                 "`count`) VALUES (?, 0, 0, 1)",
                 {rule}, Write::Insert))
            return false;
        // The row enters memory only after both inserts worked. From here on the next lookup by
        // its owner finds it, which the second passes of the phases use.
        add(std::move(t));
        return true;
    }

    // Adjustments that record nothing at all.
    bool removeEmptyAdjustments()
    {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            // The comparison with zero is exact, so an adjustment of a fraction of a cent stays.
            // The count is tested too, because an adjustment of a quantitative item may change the
            // units and leave the value alone.
            const Txn& t = m_rows[i];
            if (!t.deleted && t.type == Adjustment && t.sum == 0 && t.secondSum == 0 &&
                t.count == 0 && !remove(int(i)))
                return false;
        }
        return true;
    }

private:
    void add(Txn t)
    {
        // The position the row will take, read before it is appended. A row can be listed under
        // several owners at once, for example a transfer under both of its accounts.
        const int index = int(m_rows.size());
        // Empty owners are not indexed; otherwise unrelated rows without an owner would gather
        // under the empty key.
        if (!t.cashFlow.isEmpty())
            m_byCashFlow[t.cashFlow].push_back(index);
        if (!t.secondCashFlow.isEmpty())
            m_bySecondCashFlow[t.secondCashFlow].push_back(index);
        if (!t.asset.isEmpty())
            m_byAsset[t.asset].push_back(index);
        if (!t.liability.isEmpty())
            m_byLiability[t.liability].push_back(index);
        m_rows.push_back(std::move(t));
    }

    // Returns a copied list, so a caller can remove rows or insert new ones while looping over it.
    // The copy does not follow such changes: a row inserted later appears only in a newly fetched
    // list.
    std::vector<int> live(const Index& index, const QString& key) const
    {
        std::vector<int> result;
        if (key.isEmpty())
            return result;
        const auto found = index.constFind(key);
        if (found == index.constEnd())
            return result;
        for (int i : *found) {
            const Txn& t = m_rows[size_t(i)];
            // Cleared owner columns no longer name the item.
            if (t.deleted)
                continue;
            // The address of the index tells which column to compare. The second account has no
            // such test because no method here changes it after loading, while setChange() and
            // cardOpening() clear the other three.
            if (&index == &m_byCashFlow && t.cashFlow != key)
                continue;
            if (&index == &m_byAsset && t.asset != key)
                continue;
            if (&index == &m_byLiability && t.liability != key)
                continue;
            result.push_back(i);
        }
        return result;
    }

    DatabaseUpdater& m_updater;
    std::vector<Txn> m_rows;
    Index m_byCashFlow;
    Index m_bySecondCashFlow;
    Index m_byAsset;
    Index m_byLiability;
};

// The earliest stored date text among the rows (empty texts name no date).
QString earliestDate(const Ledger& ledger, const std::vector<int>& rows)
{
    // Stays empty when no row has a date, and the callers then choose their own fallback. An empty
    // text must be skipped, since it would sort before any real date and win.
    QString earliest;
    for (int i : rows) {
        const QString& date = ledger.at(i).date;
        if (!date.isEmpty() && (earliest.isEmpty() || date < earliest))
            earliest = date;
    }
    return earliest;
}

// 10 s before the earliest date of the rows, 10 s before now without one, now when it cannot
// be read.
QDateTime openingDate(const Ledger& ledger, const std::vector<int>& rows)
{
    const QString earliest = earliestDate(ledger, rows);
    if (earliest.isEmpty())
        return Clock::now().addSecs(-10);
    // The ten seconds put the opening ahead of the first transaction, so that a history sorted by
    // date starts with it.
    const QDateTime date = datewithstring::dateWithString(earliest);
    return date.isValid() ? date.addSecs(-10) : Clock::now();
}

// 10 s after the earliest opening, 10 s after now without one, now when it cannot be read.
QDateTime adjustmentDate(const Ledger& ledger, const std::vector<int>& openings)
{
    const QString earliest = earliestDate(ledger, openings);
    if (earliest.isEmpty())
        return Clock::now().addSecs(10);
    // The opening already lies ten seconds before the first transaction when openingDate() dated
    // it, so adding ten brings the adjustment to that transaction's own moment and keeps it after
    // the opening.
    const QDateTime date = datewithstring::dateWithString(earliest);
    return date.isValid() ? date.addSecs(10) : Clock::now();
}

// Keeps the order of the rows it is given; several callers take the front of the result as the
// first row in the file.
std::vector<int> ofType(const Ledger& ledger, const std::vector<int>& rows, Type type)
{
    std::vector<int> result;
    for (int i : rows) {
        if (ledger.at(i).type == type)
            result.push_back(i);
    }
    return result;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    // Sorting restores file order and lets unique() find repeats. A transfer from an account to
    // itself is in both lists, and without this step it would be walked twice.
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

// Newest first by date text, later rows first within one date.
void sortNewestFirst(const Ledger& ledger, std::vector<int>& rows)
{
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        const QString& da = ledger.at(a).date;
        const QString& db = ledger.at(b).date;
        // Two different positions are never equal under this order, so std::sort gives the same
        // sequence on every run even when many rows share a date.
        return da != db ? da > db : a > b;
    });
}

// Adds what it is given without asking counted(); callers pass openings or adjustments that they
// have already picked out.
double sumOf(const Ledger& ledger, const std::vector<int>& rows)
{
    double total = 0;
    for (int i : rows)
        total += ledger.at(i).sum;
    return total;
}

// The flows of an account over its counted transactions, as the account's balance sees them.
struct AccountFlows
{
    // Outgoing and incoming amounts are totals still to be given a sign. An ordinary account's
    // balance is opening - out + in + adjustments; a card face is measured as debt, so cards()
    // uses them the other way round.
    double out = 0;
    double in = 0;
    double adjustments = 0;
};

AccountFlows accountFlows(const Ledger& ledger, const QString& key)
{
    AccountFlows flows;
    for (int i : ledger.byCashFlow(key)) {
        const Txn& t = ledger.at(i);
        // Adjustments are taken before the test of counted(), so they enter whatever their class.
        // Openings match no case of the switch below and are left to the caller, who adds them
        // separately.
        if (t.type == Adjustment) {
            flows.adjustments += t.sum;
            continue;
        }
        if (!t.counted())
            continue;
        switch (t.type) {
        case Expense:
        case Transfer:
        case Purchase:
        case Repayment:
            flows.out += t.sum;
            break;
        case Income:
        case Sale:
        case Borrowing:
            flows.in += t.sum;
            break;
        default:
            break;
        }
    }
    // The receiving side of a transfer is credited with secondSum, not with sum, as the row stores
    // an amount of its own for each side. For a transfer of 100 that arrives as 90, the first
    // account has 100 going out and the second has 90 coming in.
    for (int i : ledger.bySecondCashFlow(key)) {
        const Txn& t = ledger.at(i);
        if (t.counted() && t.type == Transfer)
            flows.in += t.secondSum;
    }
    return flows;
}

class Step31
{
public:
    explicit Step31(DatabaseUpdater& updater)
        : m_updater(updater)
        , m_ledger(updater)
    {}

    bool run()
    {
        // The chain stops at the first part that fails, and the false answer makes the runner roll
        // the step back. The tables are tidied before they are loaded, superfluous openings go
        // before missing ones are computed, and dates are moved only when the openings are final.
        return linkAndTidy() && loadItems() && m_ledger.load() && oneOpeningPerItem() &&
               accounts() && assets() && liabilities() && cards() && dropEmptyAdjustments() &&
               openingsFirst() &&
               addColumn(m_updater, "service", "DesktopVersion", "INTEGER DEFAULT 1");
    }

private:
    // Runs the list in order and stops at the first failure, so a later statement may rely on what
    // the earlier ones did.
    bool statements(std::initializer_list<const char*> list)
    {
        for (const char* sql : list) {
            if (!migration::run(m_updater, sql))
                return false;
        }
        return true;
    }

    // Links, field clean-up, rounding and the sign of account adjustments: whole-table
    // statements, each one pass.
    bool linkAndTidy()
    {
        // Links come first, because the copying of names and sums to the faces follows them: a
        // card with limit 1000 and debt 300 gives its face 700. Of several owners on an opening or
        // adjustment, the account is kept before the asset and the asset before the liability.
        // Rounding comes before the last statement, which turns sum 100 and secondSum 130 into a
        // change of 30; repeating it would spoil the amount. Card faces are left out there since
        // cards() still needs their secondSum.
        return statements({
            // Faces of linked pairs by name; the first account of the name wins.
            "UPDATE `liabilities` SET cashFlowPrimaryKey = (SELECT c.primaryKey FROM `cashFlow` "
            "c WHERE c.balanceType = 2 AND c.name = `liabilities`.name ORDER BY c.rowid LIMIT 1) "
            "WHERE balanceType = 1 AND coalesce(cashFlowPrimaryKey, '') = '' AND EXISTS (SELECT 1 "
            "FROM `cashFlow` c WHERE c.balanceType = 2 AND c.name = `liabilities`.name)",
            "UPDATE `assets` SET cashFlowPrimaryKey = (SELECT c.primaryKey FROM `cashFlow` c "
            "WHERE c.balanceType = 1 AND c.name = `assets`.name ORDER BY c.rowid LIMIT 1) WHERE "
            "balanceType = 0 AND coalesce(cashFlowPrimaryKey, '') = '' AND EXISTS (SELECT 1 FROM "
            "`cashFlow` c WHERE c.balanceType = 1 AND c.name = `assets`.name)",
            "UPDATE `cashFlow` SET name = a.name, imageName = a.imageName, sum = a.sum FROM "
            "`assets` a WHERE a.cashFlowPrimaryKey = `cashFlow`.primaryKey AND a.balanceType = 0",
            "UPDATE `cashFlow` SET name = l.name, imageName = l.imageName, sum = l.limitSum - "
            "l.sum FROM `liabilities` l WHERE l.cashFlowPrimaryKey = `cashFlow`.primaryKey AND "
            "l.balanceType = 1",
            // Fields a type does not use.
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "liabilitiesPrimaryKey = '', interest = 0, principal = 0, extraPayment = 0, "
            "secondSum = 0 WHERE transactionTypePrimaryKey IN "
            "('CEAFD00D-D319-4311-B405-A58CC28848D6', '24715B86-D04C-48E5-9D64-97C7281ECDF4')",
            "UPDATE `transactions` SET categoryPrimaryKey = '', assetsPrimaryKey = '', "
            "liabilitiesPrimaryKey = '', interest = 0, principal = 0, extraPayment = 0 WHERE "
            "transactionTypePrimaryKey = '544456D8-7DD7-4ED7-AB13-31FAB5A18E6E'",
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', liabilitiesPrimaryKey = '', "
            "interest = 0, principal = 0, extraPayment = 0, secondSum = 0 WHERE "
            "transactionTypePrimaryKey IN ('18FA1777-6B4C-497D-83FE-8AA32E54D470', "
            "'8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC') AND assetsPrimaryKey NOT IN (SELECT "
            "primaryKey FROM `assets` WHERE isQuantitative = 1)",
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', liabilitiesPrimaryKey = '', "
            "interest = 0, principal = 0, extraPayment = 0 WHERE transactionTypePrimaryKey IN "
            "('18FA1777-6B4C-497D-83FE-8AA32E54D470', '8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC') AND "
            "assetsPrimaryKey IN (SELECT primaryKey FROM `assets` WHERE isQuantitative = 1)",
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "interest = 0, principal = 0, extraPayment = 0, secondSum = 0 WHERE "
            "transactionTypePrimaryKey = '09867C96-F234-4B34-8A3B-E907F087D318' AND "
            "liabilitiesPrimaryKey NOT IN (SELECT primaryKey FROM `liabilities` WHERE "
            "isQuantitative = 1)",
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "interest = 0, principal = 0, extraPayment = 0 WHERE transactionTypePrimaryKey = "
            "'09867C96-F234-4B34-8A3B-E907F087D318' AND liabilitiesPrimaryKey IN (SELECT "
            "primaryKey FROM `liabilities` WHERE isQuantitative = 1)",
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "secondSum = 0 WHERE transactionTypePrimaryKey = "
            "'34B65126-F1C7-4093-B3A3-704AB4130CFC' AND liabilitiesPrimaryKey NOT IN (SELECT "
            "primaryKey FROM `liabilities` WHERE isQuantitative = 1)",
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "interest = 0, principal = 0, extraPayment = 0 WHERE transactionTypePrimaryKey = "
            "'34B65126-F1C7-4093-B3A3-704AB4130CFC' AND liabilitiesPrimaryKey IN (SELECT "
            "primaryKey FROM `liabilities` WHERE isQuantitative = 1)",
            "UPDATE `transactionType` SET imageName = '' WHERE primaryKey IN "
            "('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'F9EA3B78-2BED-11DE-829A-8CA455D89593')",
            // Cents, except the unit values of quantitative items and the unit counts of the
            // four item types.
            "UPDATE `assets` SET sum = bankingRounding(sum) WHERE isQuantitative = 0",
            "UPDATE `liabilities` SET sum = bankingRounding(sum), limitSum = "
            "bankingRounding(limitSum) WHERE isQuantitative = 0",
            "UPDATE `cashFlow` SET sum = bankingRounding(sum)",
            "UPDATE `planItem` SET sum = bankingRounding(sum)",
            "UPDATE `transactions` SET sum = bankingRounding(sum), interest = "
            "bankingRounding(interest), principal = bankingRounding(principal), extraPayment = "
            "bankingRounding(extraPayment), secondSum = CASE WHEN transactionTypePrimaryKey IN "
            "('18FA1777-6B4C-497D-83FE-8AA32E54D470', '8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC', "
            "'09867C96-F234-4B34-8A3B-E907F087D318', '34B65126-F1C7-4093-B3A3-704AB4130CFC') "
            "THEN secondSum ELSE bankingRounding(secondSum) END",
            // Openings and adjustments belong to their item alone.
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
            "liabilitiesPrimaryKey = '', categoryPrimaryKey = '', classTypePrimaryKey = '', ofxId "
            "= '', payeePrimaryKey = '', planPrimaryKey = '', planDate = '', interest = 0, "
            "principal = 0, extraPayment = 0, isQuantitative = 0 WHERE transactionTypePrimaryKey "
            "IN ('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'F9EA3B78-2BED-11DE-829A-8CA455D89593') "
            "AND cashFlowPrimaryKey IN (SELECT primaryKey FROM `cashFlow`)",
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', cashFlowPrimaryKey = '', "
            "liabilitiesPrimaryKey = '', categoryPrimaryKey = '', classTypePrimaryKey = '', ofxId "
            "= '', payeePrimaryKey = '', planPrimaryKey = '', planDate = '', interest = 0, "
            "principal = 0, extraPayment = 0, isQuantitative = 0 WHERE transactionTypePrimaryKey "
            "IN ('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'F9EA3B78-2BED-11DE-829A-8CA455D89593') "
            "AND assetsPrimaryKey IN (SELECT primaryKey FROM `assets` WHERE balanceType = 1)",
            "UPDATE `transactions` SET secondCashFlowPrimaryKey = '', cashFlowPrimaryKey = '', "
            "assetsPrimaryKey = '', categoryPrimaryKey = '', classTypePrimaryKey = '', ofxId = "
            "'', payeePrimaryKey = '', planPrimaryKey = '', planDate = '', interest = 0, "
            "principal = 0, extraPayment = 0, isQuantitative = 0 WHERE transactionTypePrimaryKey "
            "IN ('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'F9EA3B78-2BED-11DE-829A-8CA455D89593') "
            "AND liabilitiesPrimaryKey IN (SELECT primaryKey FROM `liabilities` WHERE balanceType "
            "IS NOT 1)",
            // Every adjustment is registered; those of accounts other than card faces take the
            // difference they recorded.
            "UPDATE `transactions` SET transactionClassType = 0 WHERE transactionTypePrimaryKey = "
            "'F9EA3B78-2BED-11DE-829A-8CA455D89593'",
            "UPDATE `transactions` SET sum = coalesce(secondSum, 0) - sum, secondSum = 0 WHERE "
            "transactionTypePrimaryKey = 'F9EA3B78-2BED-11DE-829A-8CA455D89593' AND "
            "cashFlowPrimaryKey IN (SELECT primaryKey FROM `cashFlow` WHERE balanceType IS NOT 2)",
        });
    }

    bool loadItems()
    {
        // Reads after the tidying, so the items carry the linked keys and the rounded amounts.
        // Rowid order fixes which liability comes first when several share one face, and the
        // vectors do not grow afterwards, which lets cards() keep pointers into them.
        return forEachRow(m_updater,
                          "SELECT primaryKey, sum, balanceType FROM `cashFlow` ORDER BY rowid", {},
                          [this](const Row& row) {
                              Item item;
                              item.key = row.text(0);
                              item.sum = row.real(1);
                              item.balanceType = row.integer(2);
                              m_accounts.push_back(item);
                              return true;
                          }) &&
               forEachRow(m_updater,
                          "SELECT primaryKey, sum, count, isQuantitative, balanceType, "
                          "cashFlowPrimaryKey FROM `assets` ORDER BY rowid",
                          {},
                          [this](const Row& row) {
                              Item item;
                              item.key = row.text(0);
                              item.sum = row.real(1);
                              item.count = row.real(2);
                              item.isQuantitative = row.integer(3) == 1;
                              item.balanceType = row.integer(4);
                              item.link = row.text(5);
                              m_assets.push_back(item);
                              return true;
                          }) &&
               forEachRow(m_updater,
                          "SELECT primaryKey, sum, count, isQuantitative, balanceType, "
                          "cashFlowPrimaryKey, limitSum FROM `liabilities` ORDER BY rowid",
                          {}, [this](const Row& row) {
                              Item item;
                              item.key = row.text(0);
                              item.sum = row.real(1);
                              item.count = row.real(2);
                              item.isQuantitative = row.integer(3) == 1;
                              item.balanceType = row.integer(4);
                              item.link = row.text(5);
                              item.limitSum = row.real(6);
                              m_liabilities.push_back(item);
                              return true;
                          });
    }

    // Keeps the earliest opening of the rows (the first on a tie) and deletes the others.
    bool keepEarliestOpening(const std::vector<int>& rows)
    {
        const std::vector<int> openings = ofType(m_ledger, rows, Opening);
        // None or a single opening needs no choice. A missing opening is not made here but in the
        // phase of its kind.
        if (openings.size() < 2)
            return true;
        int keep = openings.front();
        for (int i : openings) {
            // Dates are compared as text with a strict less-than, so the first row in the file
            // wins a tie. An opening with an empty date sorts before dated ones and is kept.
            if (m_ledger.at(i).date < m_ledger.at(keep).date)
                keep = i;
        }
        for (int i : openings) {
            if (i != keep && !m_ledger.remove(i))
                return false;
        }
        return true;
    }

    bool removeAll(const std::vector<int>& rows, Write kind = Write::Update)
    {
        // The list is the caller's own copy of positions, so deleting while looping over it skips
        // nothing.
        for (int i : rows) {
            if (!m_ledger.remove(i, kind))
                return false;
        }
        return true;
    }

    bool oneOpeningPerItem()
    {
        // Items that stand alone, and the accounts, keep their earliest opening. Openings held by
        // a card or by a linked asset are removed altogether further down, because there the
        // account that is the face carries the opening, and a second one would count the same
        // start twice.
        for (const Item& account : m_accounts) {
            if (!keepEarliestOpening(m_ledger.byCashFlow(account.key)))
                return false;
        }
        for (const Item& asset : m_assets) {
            if (asset.balanceType == 1 && !keepEarliestOpening(m_ledger.byAsset(asset.key)))
                return false;
        }
        for (const Item& liability : m_liabilities) {
            if (liability.balanceType != 1 &&
                !keepEarliestOpening(m_ledger.byLiability(liability.key)))
                return false;
        }
        for (const Item& card : m_liabilities) {
            if (card.balanceType == 1 &&
                !removeAll(ofType(m_ledger, m_ledger.byLiability(card.key), Opening)))
                return false;
        }
        for (const Item& asset : m_assets) {
            if (asset.balanceType == 0 &&
                !removeAll(ofType(m_ledger, m_ledger.byAsset(asset.key), Opening)))
                return false;
        }
        return true;
    }

    std::vector<int> counted(const std::vector<int>& rows) const
    {
        std::vector<int> result;
        for (int i : rows) {
            // Rows can lose their place here by class as well as by deletion, so the result may be
            // empty even when the account has transactions.
            if (m_ledger.at(i).counted())
                result.push_back(i);
        }
        return result;
    }

    bool accounts()
    {
        for (const Item& account : m_accounts) {
            // Card faces are balanced as debt in cards(). An account that already has an opening
            // keeps it, and any mismatch is left to the second loop.
            if (account.balanceType == 2 ||
                !ofType(m_ledger, m_ledger.byCashFlow(account.key), Opening).empty())
                continue;
            const AccountFlows flows = accountFlows(m_ledger, account.key);
            // The balance equation solved for the opening. A balance of 500 with 200 out, 300 in
            // and adjustments of 50 gives 500 + 200 - 300 - 50 = 350, and from there the same
            // flows lead back to 500.
            const double opening = account.sum + flows.out - flows.in - flows.adjustments;
            // Takes the rows of both sides, since money may have arrived by transfer before the
            // account's first own transaction. Only counted rows set the date; openingsFirst()
            // later looks at the others too.
            const QDateTime date =
                openingDate(m_ledger, counted(joined(m_ledger.byCashFlow(account.key),
                                                     m_ledger.bySecondCashFlow(account.key))));
            if (!m_ledger.insert(Opening, opening, 0, date, account.key, QStringLiteral(""),
                                 QStringLiteral(""), 0))
                return false;
        }
        // A separate pass over fresh lists, so it also sees the openings inserted above. For those
        // the equation already holds, and in effect the pass concerns accounts that brought an
        // opening of their own.
        for (const Item& account : m_accounts) {
            if (account.balanceType == 2)
                continue;
            const std::vector<int> openings =
                ofType(m_ledger, m_ledger.byCashFlow(account.key), Opening);
            const AccountFlows flows = accountFlows(m_ledger, account.key);
            const double computed =
                sumOf(m_ledger, openings) - flows.out + flows.in + flows.adjustments;
            // With a stored balance of 500 and a computed one of 480 an adjustment of 20 follows.
            // A gap below a cent gets none, so rounding noise leaves no visible transaction.
            if (!differs(account.sum, computed))
                continue;
            const std::vector<int> allOpenings =
                joined(openings, ofType(m_ledger, m_ledger.bySecondCashFlow(account.key), Opening));
            if (!m_ledger.insert(Adjustment,
                                 RoundingMethods::bankingRounding(account.sum - computed), 0,
                                 adjustmentDate(m_ledger, allOpenings), account.key,
                                 QStringLiteral(""), QStringLiteral(""), 0))
                return false;
        }
        return true;
    }

    // Adjustments of the rows take the difference they recorded.
    bool turnAdjustments(const std::vector<int>& rows)
    {
        for (int i : ofType(m_ledger, rows, Adjustment)) {
            const Txn& t = m_ledger.at(i);
            // The same change the last statement of linkAndTidy() makes for accounts: sum 100 and
            // secondSum 130 become sum 30 and secondSum 0. It must happen once only, before any
            // phase adds up adjustments.
            if (!m_ledger.setAmounts(i, t.secondSum - t.sum, 0))
                return false;
        }
        return true;
    }

    // The value an item's counted transactions add: purchases (with a balance change) up,
    // sales by what they brought down; for liabilities borrowings up and repaid principal down.
    double itemFlow(const std::vector<int>& rows, bool ofAsset) const
    {
        double flow = 0;
        for (int i : rows) {
            const Txn& t = m_ledger.at(i);
            if (!t.counted())
                continue;
            if (ofAsset) {
                if (t.type == Purchase && t.isBalanceChange == 1)
                    flow += t.sum;
                else if (t.type == Sale)
                    flow -= t.secondSum;
            } else {
                // A borrowing raises the debt only when it is marked as a balance change. A
                // repayment lowers it by principal and extra payment, not by its full sum: of 110
                // paid with principal 80, extra payment 20 and interest 10, the debt falls by 100.
                if (t.type == Borrowing && t.isBalanceChange == 1)
                    flow += t.sum;
                else if (t.type == Repayment)
                    flow -= t.principal + t.extraPayment;
            }
        }
        return flow;
    }

    // Units the counted transactions of the rows add, within the date window when given.
    double unitFlow(const std::vector<int>& rows, bool ofAsset, const QString* from,
                    bool fromIncluded, const QString* to) const
    {
        double units = 0;
        // The same walk serves both kinds of item: units come with purchases or borrowings marked
        // as a balance change and go with sales or repayments, which need no mark.
        const Type plus = ofAsset ? Purchase : Borrowing;
        const Type minus = ofAsset ? Sale : Repayment;
        for (int i : rows) {
            const Txn& t = m_ledger.at(i);
            if (!t.counted())
                continue;
            // A null bound leaves that side open. The upper bound is always excluded, and the
            // caller chooses whether the lower one belongs to the window. Both are compared as
            // stored text.
            if (from != nullptr && (fromIncluded ? t.date < *from : t.date <= *from))
                continue;
            if (to != nullptr && !(t.date < *to))
                continue;
            if (t.type == plus && t.isBalanceChange == 1)
                units += t.count;
            else if (t.type == minus)
                units -= t.count;
        }
        return units;
    }

    // Fetches anew on each call, so rows inserted or deleted since the last phase are taken into
    // account.
    std::vector<int> rowsOf(const Item& item, bool ofAsset) const
    {
        return ofAsset ? m_ledger.byAsset(item.key) : m_ledger.byLiability(item.key);
    }

    bool insertFor(const Item& item, bool ofAsset, Type type, double sum, double count,
                   const QDateTime& date)
    {
        // Names the item on its own side alone and no account, so the new row is found under this
        // one owner and does not move an account's balance.
        return m_ledger.insert(type, sum, count, date, QStringLiteral(""),
                               ofAsset ? item.key : QStringLiteral(""),
                               ofAsset ? QStringLiteral("") : item.key, 0);
    }

    // Openings and adjustments of plain items that hold a value.
    bool plainValues(const std::vector<Item>& items, bool ofAsset)
    {
        for (const Item& item : items) {
            if (!isPlain(item, ofAsset) || item.isQuantitative)
                continue;
            const std::vector<int> rows = rowsOf(item, ofAsset);
            // An opening that is already there is trusted as it stands; the second loop covers
            // what it fails to explain.
            if (!ofType(m_ledger, rows, Opening).empty())
                continue;
            // The item's value today less what happened since. A loan standing at 700 after
            // repayments of 300 in principal gives 700 - (-300) - 0 = 1000. The adjustments are
            // differences by now, as turnAdjustments() ran first.
            const double opening = item.sum - itemFlow(rows, ofAsset) -
                                   sumOf(m_ledger, ofType(m_ledger, rows, Adjustment));
            // A loan's opening counts one loan.
            if (!insertFor(item, ofAsset, Opening, opening, ofAsset ? 0 : 1,
                           openingDate(m_ledger, rows)))
                return false;
        }
        for (const Item& item : items) {
            if (!isPlain(item, ofAsset) || item.isQuantitative)
                continue;
            // Fetched again because the first loop may have inserted the opening. With a stored
            // value of 700 and a computed one of 650 an adjustment of 50 is added, ten seconds
            // after the opening.
            const std::vector<int> rows = rowsOf(item, ofAsset);
            const std::vector<int> openings = ofType(m_ledger, rows, Opening);
            const double computed = sumOf(m_ledger, openings) + itemFlow(rows, ofAsset) +
                                    sumOf(m_ledger, ofType(m_ledger, rows, Adjustment));
            if (differs(item.sum, computed) &&
                !insertFor(item, ofAsset, Adjustment,
                           RoundingMethods::bankingRounding(item.sum - computed), 0,
                           adjustmentDate(m_ledger, openings)))
                return false;
        }
        return true;
    }

    // True for items that hold their own opening. The two tests are not symmetrical: an asset must
    // have exactly 1, while a liability qualifies with any value other than 1, the mark of a card.
    static bool isPlain(const Item& item, bool ofAsset)
    {
        return ofAsset ? item.balanceType == 1 : item.balanceType != 1;
    }

    // Openings of plain items held in units, walking back from today's holding.
    bool quantitativeOpenings(const std::vector<Item>& items, bool ofAsset)
    {
        const Type plus = ofAsset ? Purchase : Borrowing;
        const Type minus = ofAsset ? Sale : Repayment;
        for (const Item& item : items) {
            if (!isPlain(item, ofAsset) || !item.isQuantitative)
                continue;
            std::vector<int> rows = rowsOf(item, ofAsset);
            if (!ofType(m_ledger, rows, Opening).empty())
                continue;
            // For a quantitative item the sum is a value per unit, so purchases and sales change
            // only the units on the way back. The value moves with adjustments alone.
            double value = item.sum;
            double units = item.count;
            std::vector<int> walk = counted(rows);
            // The order matters because an adjustment replaces the running units, which cancels
            // whatever newer rows had added up.
            sortNewestFirst(m_ledger, walk);
            for (int i : walk) {
                const Txn& t = m_ledger.at(i);
                if (t.type == plus && t.isBalanceChange == 1) {
                    // Going back in time undoes the trade. With 10 units today, a purchase of 4
                    // leaves 6; an adjustment that recorded 6 sets 6; a sale of 2 before it gives
                    // an opening of 8.
                    units -= t.count;
                } else if (t.type == minus) {
                    units += t.count;
                } else if (t.type == Adjustment) {
                    value -= t.sum;
                    // Here the count is still the recorded holding. This phase must therefore run
                    // before adjustmentsAsChanges(), which overwrites it with a change.
                    units = t.count;
                }
            }
            if (!insertFor(item, ofAsset, Opening, value, units, openingDate(m_ledger, rows)))
                return false;
        }
        return true;
    }

    // Quantity adjustments recorded the holding; they become the change since the holding
    // before them.
    bool adjustmentsAsChanges(const std::vector<Item>& items, bool ofAsset)
    {
        for (const Item& item : items) {
            if (!item.isQuantitative)
                continue;
            const std::vector<int> rows = rowsOf(item, ofAsset);
            // Without an opening the item starts with nothing, and the empty date admits dated
            // rows from the very first one. Linked items take part here too, and they have lost
            // their openings.
            double held = 0;
            QString since;
            for (int i : ofType(m_ledger, rows, Opening)) {
                held = m_ledger.at(i).count;
                since = m_ledger.at(i).date;
            }
            std::vector<int> adjustments = ofType(m_ledger, rows, Adjustment);
            // The holdings build on one another, so they are handled from old to new; on the same
            // date the order in the file decides.
            std::stable_sort(adjustments.begin(), adjustments.end(), [&](int a, int b) {
                return m_ledger.at(a).date < m_ledger.at(b).date;
            });
            for (int i : adjustments) {
                // Both values are copied before setChange() overwrites the count, as the recorded
                // holding is the start of the next round.
                const double recorded = m_ledger.at(i).count;
                const QString date = m_ledger.at(i).date;
                // The holding just before the adjustment: the last known one plus the trades
                // between the two dates. The start date itself belongs to the window for assets
                // and not for liabilities.
                const double before = held + unitFlow(rows, ofAsset, &since, ofAsset, &date);
                // With 10 units held, 5 bought and 12 recorded, the change is 12 - 15 = -3.
                // Fractions are cut towards zero, so 2.5 becomes 2, and for items standing alone
                // quantitativeAdjustments() makes up the rest.
                if (!m_ledger.setChange(i, std::trunc(recorded - before), ofAsset))
                    return false;
                held = recorded;
                since = date;
            }
            // A second look, as only now is it known which adjustments change nothing. One that
            // still moves the value stays, even with a change of 0 units.
            for (int i : ofType(m_ledger, rowsOf(item, ofAsset), Adjustment)) {
                const Txn& t = m_ledger.at(i);
                if (t.sum == 0 && t.count == 0 && !m_ledger.remove(i, Write::Insert))
                    return false;
            }
        }
        return true;
    }

    bool quantitativeAdjustments(const std::vector<Item>& items, bool ofAsset)
    {
        for (const Item& item : items) {
            if (!isPlain(item, ofAsset) || !item.isQuantitative)
                continue;
            const std::vector<int> rows = rowsOf(item, ofAsset);
            const std::vector<int> openings = ofType(m_ledger, rows, Opening);
            const std::vector<int> adjustments = ofType(m_ledger, rows, Adjustment);
            // Relies on the earlier phases: adjustments now hold differences in both sum and
            // count, so they can simply be added to the opening. With recorded holdings still in
            // place the units would be counted several times over.
            double value = openings.empty() ? 0 : m_ledger.at(openings.front()).sum;
            double units = openings.empty() ? 0 : m_ledger.at(openings.front()).count;
            value += sumOf(m_ledger, adjustments);
            // Both bounds are open, so the whole history is taken. Adjustments are no trades and
            // add nothing here, which is why the loop below brings them in separately.
            units += unitFlow(rows, ofAsset, nullptr, true, nullptr);
            for (int i : adjustments)
                units += m_ledger.at(i).count;
            // Value and units are checked apart, but one adjustment settles both. With an opening
            // of 10, 5 bought and a change of -3 the units come to 12; if the item holds 13, an
            // adjustment of 1 unit is added even when the value agrees.
            if ((differs(item.sum, value) || std::fabs(item.count - units) > kNoise) &&
                !insertFor(item, ofAsset, Adjustment,
                           RoundingMethods::bankingRounding(item.sum - value), item.count - units,
                           adjustmentDate(m_ledger, openings)))
                return false;
        }
        return true;
    }

    bool assets()
    {
        // The recorded amounts become differences first, since the four phases below add them up.
        // The openings in units come before adjustmentsAsChanges(), and the final comparison comes
        // after it.
        for (const Item& asset : m_assets) {
            if (!turnAdjustments(m_ledger.byAsset(asset.key)))
                return false;
        }
        return plainValues(m_assets, true) && quantitativeOpenings(m_assets, true) &&
               adjustmentsAsChanges(m_assets, true) && quantitativeAdjustments(m_assets, true);
    }

    bool liabilities()
    {
        for (const Item& liability : m_liabilities) {
            // Cards are passed over: their balance is settled on the face in cards(), which reads
            // adjustments as they were recorded.
            if (liability.balanceType != 1 && !turnAdjustments(m_ledger.byLiability(liability.key)))
                return false;
        }
        return plainValues(m_liabilities, false) && quantitativeOpenings(m_liabilities, false) &&
               adjustmentsAsChanges(m_liabilities, false) &&
               quantitativeAdjustments(m_liabilities, false);
    }

    // The first card in file order that names the face, or null for a face without one. The
    // pointer leads into m_liabilities and stays good because that vector is complete.
    const Item* firstCardOf(const QString& face) const
    {
        for (const Item& card : m_liabilities) {
            if (card.balanceType == 1 && card.link == face)
                return &card;
        }
        return nullptr;
    }

    bool cards()
    {
        for (const Item& card : m_liabilities) {
            if (card.balanceType != 1 || card.link.isEmpty())
                continue;
            // Openings found on the face hold the amount available and become debt with the limit
            // beside it, the form the insert further down uses as well. This comes before that
            // loop, so a converted opening is not confused with one made there.
            for (int i : ofType(m_ledger, m_ledger.byCashFlow(card.link), Opening)) {
                if (!m_ledger.cardOpening(i, card.limitSum))
                    return false;
            }
        }
        for (const Item& face : m_accounts) {
            if (face.balanceType != 2)
                continue;
            const std::vector<int> own = m_ledger.byCashFlow(face.key);
            if (!ofType(m_ledger, own, Opening).empty())
                continue;
            const Item* card = firstCardOf(face.key);
            // The walk starts from today's debt and goes back to the beginning. A face without a
            // card starts with debt and limit at 0.
            double debt = card != nullptr ? card->sum : 0;
            const double limit = card != nullptr ? card->limitSum : 0;
            // A card is touched from three directions: rows on its face, transfers to the face,
            // and borrowings or repayments booked on the liability. joined() keeps a row that is
            // reached in two ways from being undone twice.
            std::vector<int> rows = joined(counted(own), m_ledger.bySecondCashFlow(face.key));
            if (card != nullptr)
                rows = joined(rows, m_ledger.byLiability(card->key));
            sortNewestFirst(m_ledger, rows);
            for (int i : rows) {
                const Txn& t = m_ledger.at(i);
                const bool onFace = t.cashFlow == face.key;
                const bool ofCard = card != nullptr && t.liability == card->key;
                // Undoes spending: before an expense of 50 the debt was 50 lower. Expenses and
                // incomes need no test of the face, because linkAndTidy() left them neither a
                // second account nor a liability and they can only come from the face's own rows.
                if (t.type == Expense || (t.type == Transfer && onFace))
                    debt -= t.sum;
                if (t.type == Income)
                    debt += t.sum;
                // These tests are separate and not one chain because a row may meet two of them,
                // such as a transfer from the face to itself or a repayment paid from the face for
                // its own card.
                if (t.type == Transfer && t.secondCashFlow == face.key)
                    debt += t.secondSum;
                if (t.type == Purchase && onFace)
                    debt -= t.sum;
                if (t.type == Sale && onFace)
                    debt += t.sum;
                if (t.type == Borrowing && onFace)
                    debt += t.sum;
                if (t.type == Repayment && onFace)
                    debt -= t.sum;
                if (t.type == Borrowing && t.isBalanceChange != 0 && ofCard)
                    debt -= t.sum;
                // A repayment of the card's debt had lowered it, so going back raises it by
                // principal and extra payment, the same parts itemFlow() subtracts on the way
                // forward.
                if (t.type == Repayment && ofCard)
                    debt += t.principal + t.extraPayment;
                // An adjustment replaces the running debt: with a limit of 1000 and a recorded 700
                // it is 300 again, whatever the newer rows gave. Hence the newest-first order, and
                // hence linkAndTidy() leaves the secondSum of card faces alone.
                if (t.type == Adjustment)
                    debt = limit - t.secondSum;
            }
            if (!m_ledger.insert(Opening, debt, 0, openingDate(m_ledger, own), face.key,
                                 QStringLiteral(""), QStringLiteral(""), limit))
                return false;
        }
        for (const Item& face : m_accounts) {
            if (face.balanceType != 2)
                continue;
            // The old adjustments recorded available amounts and would not fit a sum kept as debt.
            // They can go only now, since the walk above used them as fixed points; one new
            // adjustment takes their place where it is needed.
            if (!removeAll(ofType(m_ledger, m_ledger.byCashFlow(face.key), Adjustment)))
                return false;
            const std::vector<int> openings =
                ofType(m_ledger, m_ledger.byCashFlow(face.key), Opening);
            const AccountFlows flows = accountFlows(m_ledger, face.key);
            // Debt grows with what leaves the face and shrinks with what arrives, the reverse of
            // an ordinary account. An opening of 300 with 200 out and 100 in gives 400.
            double computed =
                (openings.empty() ? 0 : m_ledger.at(openings.front()).sum) + flows.out - flows.in;
            const Item* first = nullptr;
            for (const Item& liability : m_liabilities) {
                if (liability.link != face.key)
                    continue;
                if (first == nullptr)
                    first = &liability;
                // Borrowings and repayments of every liability linked to the face are added, while
                // the target is the stored debt of the first one alone. Without a linked liability
                // the target is 0.
                computed += itemFlow(m_ledger.byLiability(liability.key), false);
            }
            const double debt = first != nullptr ? first->sum : 0;
            // A positive adjustment raises the debt: 450 stored against 400 computed adds 50.
            if (differs(debt, computed) &&
                !m_ledger.insert(Adjustment, RoundingMethods::bankingRounding(debt - computed), 0,
                                 adjustmentDate(m_ledger, openings), face.key, QStringLiteral(""),
                                 QStringLiteral(""), 0))
                return false;
        }
        return true;
    }

    // Comes after the balancing phases, since an adjustment may turn out empty only once it has
    // been changed into a difference.
    bool dropEmptyAdjustments() { return m_ledger.removeEmptyAdjustments(); }

    // Moves the openings to a minute before the owner's first other transaction when that
    // came earlier.
    bool moveOpenings(const std::vector<int>& openings, const std::vector<int>& considered,
                      const std::vector<int>& others)
    {
        // Without an opening there is nothing to move, and the front of the considered rows is
        // read below, so that list must not be empty.
        if (openings.empty() || considered.empty())
            return true;
        std::vector<int> rest;
        for (int i : others) {
            if (m_ledger.at(i).type != Opening)
                rest.push_back(i);
        }
        // Looks at the live rows of any class, so a row that openingDate() passed over as not
        // counted can still push the opening back.
        const QString first = earliestDate(m_ledger, rest);
        if (first.isEmpty())
            return true;
        const QDateTime opening =
            datewithstring::dateWithString(m_ledger.at(considered.front()).date);
        const QDateTime earliest = datewithstring::dateWithString(first);
        // Compared as points in time and not as text. If either date cannot be read the opening
        // keeps its place, as no sound new date could be derived.
        if (!opening.isValid() || !earliest.isValid() || !(earliest < opening))
            return true;
        // An opening at 12:00:00 whose owner has a transaction at 09:00:00 moves to 08:59:00. The
        // move only ever goes back in time.
        const QString moved = datewithstring::description(earliest.addSecs(-60));
        for (int i : openings) {
            if (!m_ledger.setDate(i, moved))
                return false;
        }
        return true;
    }

    bool openingsFirst()
    {
        for (const Item& account : m_accounts) {
            const std::vector<int> own = m_ledger.byCashFlow(account.key);
            const std::vector<int> second = m_ledger.bySecondCashFlow(account.key);
            const std::vector<int> openings = ofType(m_ledger, own, Opening);
            // Openings naming the account as second account help to choose the date to compare,
            // but only those on the account itself are moved.
            if (!moveOpenings(openings, joined(openings, ofType(m_ledger, second, Opening)),
                              joined(own, second)))
                return false;
        }
        const auto items = [this](const std::vector<Item>& list, bool ofAsset) {
            for (const Item& item : list) {
                const std::vector<int> rows = rowsOf(item, ofAsset);
                std::vector<int> openings = ofType(m_ledger, rows, Opening);
                // The opening of a linked item sits on its face, so the face's openings are
                // fetched as well and must also precede the item's own rows. The accounts were
                // done first, and since openings only move back, this pass cannot undo that order.
                if (!item.link.isEmpty())
                    openings =
                        joined(openings, ofType(m_ledger, m_ledger.byCashFlow(item.link), Opening));
                if (!moveOpenings(openings, openings, rows))
                    return false;
            }
            return true;
        };
        return items(m_assets, true) && items(m_liabilities, false);
    }

    // Declared before the ledger and used by the phases for their own statements; both write
    // through the same runner and so within the same transaction.
    DatabaseUpdater& m_updater;
    Ledger m_ledger;
    // Filled once by loadItems() and only read afterwards. Transactions change during the step,
    // these targets do not.
    std::vector<Item> m_accounts;
    std::vector<Item> m_assets;
    std::vector<Item> m_liabilities;
};

} // namespace

bool DatabaseUpdater::updateDatabaseFromVersion_31()
{
    // The rounding in linkAndTidy() calls bankingRounding() from SQL, and its statements would
    // fail to prepare on a connection that does not know the function.
    if (!registerMigrationFunctions())
        return false;
    // A file that never had one of the account tables balances the others as if it were empty;
    // the account tables are merged into one a few steps on.
    const std::pair<const char*, const char*> tables[] = {
        {"cashFlow", "CREATE TABLE `cashFlow` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL "
                     "NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT, `isDeleted` INTEGER "
                     "DEFAULT 0, `currencyKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0, "
                     "`balanceType` INTEGER DEFAULT 0, `name` TEXT DEFAULT '', `imageName` TEXT "
                     "DEFAULT '')"},
        {"assets", "CREATE TABLE `assets` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT "
                   "NULL DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, `description` TEXT, `date` "
                   "TEXT, `isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT DEFAULT '', "
                   "`isQuantitative` INTEGER DEFAULT 1, `indexNumber` INTEGER DEFAULT 0, "
                   "`balanceType` INTEGER DEFAULT 1, `cashFlowPrimaryKey` TEXT, `name` TEXT "
                   "DEFAULT '', `imageName` TEXT DEFAULT '')"},
        {"liabilities",
         "CREATE TABLE `liabilities` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL "
         "DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT, "
         "`isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT DEFAULT '', `isQuantitative` INTEGER "
         "DEFAULT 1, `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 2, "
         "`cashFlowPrimaryKey` TEXT, `limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT "
         "'', `imageName` TEXT DEFAULT '')"},
    };
    for (const auto& [table, create] : tables) {
        // An empty answer means the look-up itself failed, which is not the same as a missing
        // table. Creating one on that ground would be a guess, so the step fails and is rolled
        // back.
        const std::optional<bool> found = migration::hasTable(*this, table);
        if (!found || (!*found && !migration::run(*this, create)))
            return false;
    }
    return Step31(*this).run();
}

} // namespace dorvask
