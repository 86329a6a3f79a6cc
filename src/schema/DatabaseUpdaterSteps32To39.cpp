/*
 * Carries a personal-finance SQLite database forward through eight consecutive schema steps, 32 to
 * 39, changing both table layouts and stored rows. The steps lean on each other: 33 makes sure the
 * assets and liabilities tables exist, 36 adds the end date that 37 filters on, 37 merges assets,
 * liabilities and cashFlow into one balance table, and 39 checks the accounts found there. Stored
 * sums win over transaction history: where the two disagree, a balancing transaction is added and
 * the sum is left alone. Transaction dates are text until the last statement of step 39 turns them
 * into seconds.
 */
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Formatters.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "model/BaseObject.h"
#include "platform/LocalNotificationCenter.h"
#include "schema/DatabaseUpdater.h"
#include "schema/MigrationStatements.h"
#include "storage/BaseProvider.h"
#include "storage/SettingsKeys.h"

#include <QHash>

#include <cmath>
#include <map>
#include <vector>

namespace dorvask {

using namespace migration;
namespace pm = periodmethods;

namespace {

// Step 35 looks these keys up before adding its two categories, so they have to stay fixed; with a
// generated key an existing category could not be recognised.
const char* const kIncomeImportKey = "2FD6A423-60C8-4B21-BE55-1EDE5AF732T9";
const char* const kOutcomeImportKey = "2FD6A423-60C8-4B21-BE55-1EDE5AF732H9";
// The opening and adjustment types are also spelled out inside several SQL literals below, and
// they are entries 7 and 8 of kTypes in step 39. A change here has to be made in all of those
// places.
const char* const kOpeningType = "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593";
const char* const kAdjustmentType = "F9EA3B78-2BED-11DE-829A-8CA455D89593";
// Step 37 schedules at most this many reminders; the desktop keeps no more either.
constexpr int kMaxReminders = 64;
// The smallest difference between a stored sum and its transactions that earns an adjustment;
// anything smaller counts as equal.
constexpr double kStepTolerance = 0.01;
// Amounts on either side of the tolerance are told apart well above a double's noise.
constexpr double kStepNoise = 1e-9;

// Without the noise allowance a difference of exactly one cent could be missed: 0.03 - 0.02 comes
// out as 0.009999999999999998 in doubles, just under 0.01. Lowering the limit by 1e-9 lets it
// count, while half a cent is still far below it.
bool differsByACent(double a, double b)
{
    return std::fabs(a - b) >= kStepTolerance - kStepNoise;
}

// Rebuilds the table under a new declaration, copying the named columns. A file that never had
// the table gets it empty, so later steps find every account table they move.
bool rebuildTable(DatabaseUpdater& updater, const char* table, const char* create,
                  const char* columns)
{
    // The optional has three outcomes: empty means the lookup itself failed and ends the rebuild,
    // false means there is nothing to copy, and true means the old rows must be carried over.
    const std::optional<bool> had = hasTable(updater, table);
    if (!had)
        return false;
    // A leftover table of this temporary name would make the rename fail, so it is dropped before
    // anything else happens.
    const QByteArray temp = QByteArray("__temp__") + table;
    if (!dropTable(updater, temp.constData()))
        return false;
    // The old table has to step aside under another name before the CREATE, which needs the real
    // name free.
    if (*had && !run(updater, "ALTER TABLE `" + QByteArray(table) + "` RENAME TO `" + temp + '`'))
        return false;
    if (!run(updater, create))
        return false;
    if (!*had)
        return true;
    // The same column list serves the INSERT and the SELECT, so values are matched by name and a
    // different column order in the old table does no harm. Each listed column must exist in both
    // tables or the copy fails. The old table is dropped only after the copy has succeeded.
    return run(updater, "INSERT INTO `" + QByteArray(table) + "` (" + columns + ") SELECT " +
                            columns + " FROM `" + temp + '`') &&
           dropTable(updater, temp.constData());
}

// Gives a generated transaction its own one-off rule: type 0 maps to no repeat interval. The
// caller creates the key and stores the same one in the transaction's periodicityPrimaryKey;
// queries here that join the two tables would otherwise pass over the transaction.
bool insertPeriodicity(DatabaseUpdater& updater, const QString& key)
{
    return run(updater,
               "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, `count`) "
               "VALUES (?, 0, 0, 1)",
               {key}, Write::Insert);
}

// ---- Step 37: the reminders of planned transactions ----

qint32 repeatIntervalOf(int periodicityType)
{
    // Types not listed, 0 and 3 among them, yield 0. writeReminders reads that as a reminder that
    // does not repeat, and drops it once its moment has passed.
    switch (periodicityType) {
    case 1:
        return pm::kCalendarUnitDay;
    case 2:
        return pm::kCalendarUnitWeek;
    case 4:
        return pm::kCalendarUnitMonth;
    case 5:
        return pm::kCalendarUnitYear;
    default:
        return 0;
    }
}

// One shape for five different lookup tables, so the meaning of a field depends on the query that
// filled it. For an account, second is the currency key; for a transaction type it is the numeric
// identifier; for a category, second is the parent key and third the description; for a
// periodicity, name holds the type number as text.
struct NamedRow
{
    QString name;
    QString second;
    QString third;
};

// Column 0 is the key, columns 1 to 3 what is kept of the row.
bool readNamed(DatabaseUpdater& updater, const char* sql, QHash<QString, NamedRow>& into)
{
    // Four columns are read from each row, so a query with less to offer pads its list with empty
    // strings. Rows are added to whatever the hash already holds, and a repeated key replaces the
    // earlier entry.
    return forEachRow(updater, sql, {}, [&](const Row& row) {
        into.insert(row.text(0), {row.text(1), row.text(2), row.text(3)});
        return true;
    });
}

// Stores a reminder for upcoming planned transactions and, if the user wants notifications, hands
// the same reminders to the desktop after the commit. Names are looked up in the balance table and
// rows go into localNotification, so step 37 calls this last, once both exist and the accounts
// have been moved.
bool writeReminders(DatabaseUpdater& updater)
{
    QHash<QString, NamedRow> accounts;
    QHash<QString, NamedRow> currencies;
    QHash<QString, NamedRow> types;
    QHash<QString, NamedRow> categories;
    QHash<QString, NamedRow> rules;
    // The lookup tables are loaded whole up front, so composing a title needs no query per
    // transaction. A key that is missing later gives an empty NamedRow, and with it an empty piece
    // of text, not a failure.
    if (!readNamed(updater, "SELECT primaryKey, name, currencyKey, '' FROM `balance`", accounts) ||
        !readNamed(updater, "SELECT key, symbol, '', '' FROM `currency`", currencies) ||
        !readNamed(updater, "SELECT primaryKey, name, identifier, '' FROM `transactionType`",
                   types) ||
        !readNamed(updater,
                   "SELECT primaryKey, name, parentPrimaryKey, description FROM `category`",
                   categories) ||
        !readNamed(updater, "SELECT primaryKey, periodicityType, '', '' FROM `periodicity`", rules))
        return false;

    struct Planned
    {
        QString key;
        QString date;
        QString rule;
        QString account;
        QString type;
        QString category;
        QString secondAccount;
        QString asset;
        QString liability;
        double sum = 0;
    };
    std::vector<Planned> planned;
    // Read once, so that the query and the later check for past dates agree on the same moment.
    const QDateTime now = Clock::now();
    const QString reminderNow = datewithstring::description(pm::dateByAddingSettingsDays(now));
    // A one-off transaction must lie beyond the shifted present, while a repeating one qualifies
    // whatever its start date. An empty endDate means the rule has no end. The dates are compared
    // as text, which is right only while the stored form sorts in order of time. Row order decides
    // which reminders are kept when there are more than the limit.
    if (!forEachRow(updater,
                    "SELECT t.primaryKey, t.date, t.periodicityPrimaryKey, t.cashFlowPrimaryKey, "
                    "t.transactionTypePrimaryKey, t.categoryPrimaryKey, "
                    "t.secondCashFlowPrimaryKey, t.assetsPrimaryKey, t.liabilitiesPrimaryKey, "
                    "t.sum FROM `transactions` t JOIN `periodicity` p ON p.primaryKey = "
                    "t.periodicityPrimaryKey WHERE t.transactionClassType = 1 AND (t.date > ? "
                    "OR p.periodicityType > 0) AND p.count < 2 AND (p.endDate = '' OR "
                    "p.endDate > ?) ORDER BY t.rowid",
                    {reminderNow, datewithstring::description(now)}, [&](const Row& row) {
                        planned.push_back({row.text(0), row.text(1), row.text(2), row.text(3),
                                           row.text(4), row.text(5), row.text(6), row.text(7),
                                           row.text(8), row.real(9)});
                        return true;
                    }))
        return false;

    // The open profile's formatters are made only after the upgrade, so the amounts get their own.
    const Formatters formatters;
    // Governs only what is passed to the desktop. The localNotification rows are written either
    // way.
    const bool schedule =
        UserDefaults::standard().boolForKey(settingskeys::kShowLocalNotifications);
    std::vector<PlatformNotification> notifications;
    int written = 0;
    for (const Planned& item : planned) {
        // Counts stored reminders, not examined transactions, so items skipped below do not use up
        // the limit.
        if (written >= kMaxReminders)
            break;
        if (item.rule.isEmpty())
            continue;
        const qint32 interval = repeatIntervalOf(rules.value(item.rule).name.toInt());
        const NamedRow account = accounts.value(item.account);
        const QString symbol = currencies.value(account.second).name;
        const NamedRow type = types.value(item.type);
        // An unknown type becomes 0 and so takes the category branch below, where the title stays
        // empty unless the category is known.
        const int identifier = types.contains(item.type) ? type.second.toInt() : 0;
        QString title;
        // The identifier decides what names the reminder: 2 shows both accounts, 3 and 4 the
        // asset, 5 and 6 the liability, and other values below 7 the category. From 7 upwards the
        // title stays empty.
        if (identifier == 2) {
            title = QStringLiteral("%1 > %2").arg(account.name,
                                                  accounts.value(item.secondAccount).name);
        } else if (identifier == 3 || identifier == 4) {
            title = accounts.value(item.asset).name;
        } else if (identifier == 5 || identifier == 6) {
            title = accounts.value(item.liability).name;
        } else if (identifier < 7 && categories.contains(item.category)) {
            const NamedRow category = categories.value(item.category);
            // The title grows outwards from the category name. With the name Cafe, the parent Food
            // and the description lunch it goes from "Cafe" to "Food: Cafe" and then to "Food:
            // Cafe (lunch)". Without a parent or a description the matching part is left out.
            title = category.name;
            const QString parent = categories.value(category.second).name;
            if (!parent.isEmpty())
                title = QStringLiteral("%1: %2").arg(parent, title);
            if (!category.third.isEmpty())
                title = QStringLiteral("%1 (%2)").arg(title, category.third);
        }
        // All three pieces go into a single arg call, which replaces the markers in one pass. With
        // chained calls a "%2" typed into an account or category name would be taken for a marker.
        const QString alert =
            QStringLiteral("%1 (%2): %3")
                .arg(title, type.name, formatters.currencyRoundingString(item.sum, symbol));
        QDateTime fire = pm::dateByAddingSettingsDays(datewithstring::dateWithString(item.date));
        // A date no reader understands has no moment to remind of.
        if (!fire.isValid())
            continue;
        // A past moment without an interval has nothing left to announce. A repeating one moves on
        // by one interval, so both the stored row and the desktop start from that later date.
        if (fire < now) {
            if (interval == 0)
                continue;
            fire = pm::nextDate(fire, interval);
        }
        // The desktop notification gets the same key as its identifier and in its userInfo, which
        // ties it to the stored row.
        const QString key = BaseObject::generateNewPrimaryKey();
        if (!run(updater,
                 "INSERT INTO `localNotification` (`primaryKey`, `transactionPrimaryKey`, "
                 "`fireDate`, `repeatInterval`, `alertBody`) VALUES (?, ?, ?, ?, ?)",
                 {key, item.key, datewithstring::description(fire), interval, alert},
                 Write::Insert))
            return false;
        ++written;
        if (schedule) {
            PlatformNotification notification;
            notification.identifier = key;
            notification.fireDate = fire;
            notification.alertBody = alert;
            notification.repeatInterval = interval;
            notification.userInfo = {{QStringLiteral("primaryKey"), key},
                                     {QStringLiteral("transactionPrimaryKey"), item.key}};
            notifications.push_back(notification);
        }
    }
    // Only a stored reminder may reach the desktop: the step can still roll back.
    if (!notifications.empty()) {
        // The list is moved into the callback because it has to outlive this function; a reference
        // to the local vector would dangle by the time of the commit.
        updater.provider()->afterCommit([notifications = std::move(notifications)] {
            for (const PlatformNotification& notification : notifications)
                LocalNotificationCenter::use([&](LocalNotificationCenter& center) {
                    center.scheduleLocalNotification(notification);
                });
        });
    }
    return true;
}

// ---- Step 37: quantities become values ----

struct QuantitativeItem
{
    // The sum is the value stored on the item and the target to reach. Opening and total are
    // gathered from its transactions, and what separates the two sides becomes the adjustment.
    double sum = 0;
    double opening = 0;
    QString openingDate;
    double total = 0;
};

// Adjusts each quantitative item whose value its transactions do not explain. The column names
// the owner column, plus and minus the types that add and take units.
bool adjustQuantitativeItems(DatabaseUpdater& updater, const char* table, const char* column,
                             const char* plusType, const char* minusType)
{
    // Ordered by key, so the adjustments are inserted in the same item order each time.
    std::map<QString, QuantitativeItem> items;
    const QByteArray itemsSql =
        QByteArray("SELECT primaryKey, sum FROM `") + table + "` WHERE isQuantitative = 1";
    if (!forEachRow(updater, itemsSql.constData(), {}, [&](const Row& row) {
            items[row.text(0)].sum = row.real(1);
            return true;
        }))
        return false;
    if (items.empty())
        return true;
    // One pass over the transactions for all items together.
    const QByteArray transactionsSql =
        QByteArray("SELECT `") + column +
        "`, transactionTypePrimaryKey, transactionClassType, isBalanceChange, sum, date FROM "
        "`transactions` WHERE `" +
        column + "` IN (SELECT primaryKey FROM `" + table +
        "` WHERE isQuantitative = 1) ORDER BY rowid";
    if (!forEachRow(updater, transactionsSql.constData(), {}, [&](const Row& row) {
            // The subquery lets through only owners collected in the first pass, so this lookup
            // finds an existing entry instead of creating one.
            QuantitativeItem& item = items[row.text(0)];
            const QString type = row.text(1);
            const int classType = row.integer(2);
            const bool counted = classType == 0 || classType == 3;
            // An opening is accepted whatever its class type. If an item has several, the last row
            // sets the amount, and the last one with a date sets the date.
            if (type == QLatin1String(kOpeningType)) {
                item.opening = row.real(4);
                if (!row.text(5).isEmpty())
                    item.openingDate = row.text(5);
            } else if (counted && type == QLatin1String(plusType) && row.integer(3) == 1) {
                item.total += row.real(4);
            } else if (counted && type == QLatin1String(minusType)) {
                item.total -= row.real(4);
            }
            return true;
        }))
        return false;
    const bool isAsset = QByteArray(column) == "assetsPrimaryKey";
    for (const auto& [key, item] : items) {
        const double total = item.opening + item.total;
        if (!differsByACent(item.sum, total))
            continue;
        // The adjustment belongs right after the opening, so it takes the opening's date plus one
        // second. A missing or unreadable date falls back to the present.
        QDateTime date = item.openingDate.isEmpty()
                             ? Clock::now()
                             : datewithstring::dateWithString(item.openingDate);
        if (!date.isValid())
            date = Clock::now();
        const QString rule = BaseObject::generateNewPrimaryKey();
        // The owner goes into the column this function searched, and the other owner column stays
        // empty. The closing updates of reshapeAccounts then move the key into cashFlowPrimaryKey,
        // as they do for other opening and adjustment rows. The amount is signed: negative when
        // the transactions explain more than the stored sum.
        if (!run(updater,
                 "INSERT INTO `transactions` (`primaryKey`, `sum`, `description`, `date`, "
                 "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
                 "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `secondSum`, `categoryPrimaryKey`, "
                 "`classTypePrimaryKey`, `indexNumber`, `interest`, `principal`, `extraPayment`, "
                 "`isQuantitative`, `ofxId`, `payeePrimaryKey`, `transactionClassType`, "
                 "`isBalanceChange`, `periodicityPrimaryKey`, `planPrimaryKey`, `planDate`) "
                 "VALUES (?, ?, ?, ?, ?, '', '', ?, ?, 0, '', '', 0, 0, 0, 0, 1, '', '', 0, 0, ?, "
                 "'', '')",
                 {BaseObject::generateNewPrimaryKey(),
                  RoundingMethods::bankingRounding(item.sum - total),
                  Strings::text("AutoBalanceAdjasment"),
                  datewithstring::description(date.addSecs(1)), kAdjustmentType,
                  isAsset ? key : QStringLiteral(""), isAsset ? QStringLiteral("") : key, rule},
                 Write::Insert) ||
            !insertPeriodicity(updater, rule))
            return false;
    }
    return true;
}

// Prepares the three old account tables so that step 37 can copy them into balance with plain
// SELECTs. Cash accounts become assets, references to account halves are redirected to the items,
// loans join the plain liabilities, and quantities are multiplied out. It must not run twice on
// the same data, since sums would be multiplied by their counts again.
bool reshapeAccounts(DatabaseUpdater& updater)
{
    // Cash accounts join the account-like assets, after them.
    int next = 0;
    // With no such assets the coalesce gives 0 and numbering starts at 1. With a highest index of
    // 3, two cash accounts become 4 and 5.
    if (!forEachRow(updater,
                    "SELECT coalesce(max(indexNumber), 0) FROM `assets` WHERE balanceType = 0", {},
                    [&](const Row& row) {
                        next = row.integer(0);
                        return true;
                    }))
        return false;
    std::vector<QString> cash;
    if (!forEachRow(updater,
                    "SELECT primaryKey FROM `cashFlow` WHERE balanceType = 0 ORDER BY indexNumber",
                    {}, [&](const Row& row) {
                        cash.push_back(row.text(0));
                        return true;
                    }))
        return false;
    for (const QString& key : cash) {
        // The account keeps its primary key, so transactions pointing at it remain valid and need
        // no update. It is stored as not quantitative with a count of 1, which keeps it out of the
        // multiplication below.
        if (!run(updater,
                 "INSERT INTO `assets` (primaryKey, sum, count, description, date, isDeleted, "
                 "currencyKey, isQuantitative, indexNumber, balanceType, cashFlowPrimaryKey, name, "
                 "imageName) SELECT primaryKey, sum, 1, description, date, isDeleted, currencyKey, "
                 "0, ?, 0, primaryKey, name, imageName FROM `cashFlow` WHERE primaryKey = ?",
                 {++next, key}, Write::Insert))
            return false;
    }
    // The account halves of assets and cards give way to the items themselves, in one pass each.
    const char* const moves[] = {
        "UPDATE `transactions` SET cashFlowPrimaryKey = (SELECT a.primaryKey FROM `assets` a "
        "WHERE a.cashFlowPrimaryKey = `transactions`.cashFlowPrimaryKey) WHERE cashFlowPrimaryKey "
        "IN (SELECT c.primaryKey FROM `cashFlow` c JOIN `assets` a ON a.cashFlowPrimaryKey = "
        "c.primaryKey WHERE c.balanceType = 1)",
        "UPDATE `transactions` SET secondCashFlowPrimaryKey = (SELECT a.primaryKey FROM `assets` "
        "a WHERE a.cashFlowPrimaryKey = `transactions`.secondCashFlowPrimaryKey) WHERE "
        "secondCashFlowPrimaryKey IN (SELECT c.primaryKey FROM `cashFlow` c JOIN `assets` a ON "
        "a.cashFlowPrimaryKey = c.primaryKey WHERE c.balanceType = 1)",
        "UPDATE `transactions` SET cashFlowPrimaryKey = (SELECT l.primaryKey FROM `liabilities` "
        "l WHERE l.cashFlowPrimaryKey = `transactions`.cashFlowPrimaryKey) WHERE "
        "cashFlowPrimaryKey IN (SELECT c.primaryKey FROM `cashFlow` c JOIN `liabilities` l ON "
        "l.cashFlowPrimaryKey = c.primaryKey WHERE c.balanceType = 2)",
        "UPDATE `transactions` SET secondCashFlowPrimaryKey = (SELECT l.primaryKey FROM "
        "`liabilities` l WHERE l.cashFlowPrimaryKey = `transactions`.secondCashFlowPrimaryKey) "
        "WHERE secondCashFlowPrimaryKey IN (SELECT c.primaryKey FROM `cashFlow` c JOIN "
        "`liabilities` l ON l.cashFlowPrimaryKey = c.primaryKey WHERE c.balanceType = 2)",
    };
    for (const char* sql : moves) {
        if (!run(updater, sql))
            return false;
    }
    // Loans are renumbered to follow the plain liabilities in their old order. Their keys are
    // collected before the first update, because that update changes the very balanceType the
    // query selects by.
    int last = 0;
    std::vector<QString> loans;
    if (!forEachRow(updater,
                    "SELECT coalesce(max(indexNumber), 0) FROM `liabilities` WHERE balanceType = 0",
                    {},
                    [&](const Row& row) {
                        last = row.integer(0);
                        return true;
                    }) ||
        !forEachRow(updater,
                    "SELECT primaryKey FROM `liabilities` WHERE balanceType = 2 ORDER BY "
                    "indexNumber",
                    {}, [&](const Row& row) {
                        loans.push_back(row.text(0));
                        return true;
                    }))
        return false;
    for (const QString& key : loans) {
        if (!run(updater,
                 "UPDATE `liabilities` SET balanceType = 0, indexNumber = ? WHERE primaryKey = ?",
                 {++last, key}))
            return false;
    }

    // Bound to ?1 and ?2, the labels for value and count. Only the statement that contains those
    // markers gets them; the others take no parameters and are run with an empty list.
    const Values titles = {Strings::text("ValueCellTitle"), Strings::text("CountCellTitle")};
    // In an UPDATE the right-hand sides see the old row, so the description still records the unit
    // value while sum becomes the product: a sum of 20 with a count of 3 is noted as 20 and 3 and
    // stored as 60. Opening rows are multiplied the same way so that both sides of the later
    // comparison are values. Old adjustments go last, and adjustQuantitativeItems then creates new
    // ones.
    const char* const assetStatements[] = {
        "UPDATE `assets` SET description = coalesce(description, '') || ' ' || ?1 || ': ' || sum "
        "|| ' ' || ?2 || ': ' || count, sum = sum * count WHERE isQuantitative = 1",
        "UPDATE `transactions` SET sum = sum * count WHERE transactionTypePrimaryKey IN "
        "('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'F9EA3B78-2BED-11DE-829A-8CA455D89593') AND "
        "assetsPrimaryKey <> '' AND assetsPrimaryKey IN (SELECT primaryKey FROM `assets` WHERE "
        "isQuantitative = 1)",
        "UPDATE `transactions` SET secondSum = 0 WHERE assetsPrimaryKey <> '' AND "
        "assetsPrimaryKey IN (SELECT primaryKey FROM `assets` WHERE isQuantitative = 1)",
        "DELETE FROM `transactions` WHERE transactionTypePrimaryKey = "
        "'F9EA3B78-2BED-11DE-829A-8CA455D89593' AND assetsPrimaryKey <> '' AND assetsPrimaryKey "
        "IN (SELECT primaryKey FROM `assets` WHERE isQuantitative = 1)",
    };
    for (const char* sql : assetStatements) {
        if (!run(updater, sql, QByteArray(sql).contains("?1") ? titles : Values()))
            return false;
    }
    // The type that adds units comes first, then the one that takes them. The call has to follow
    // the statements above, which put sums and openings on the same scale.
    if (!adjustQuantitativeItems(updater, "assets", "assetsPrimaryKey",
                                 "18FA1777-6B4C-497D-83FE-8AA32E54D470",
                                 "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC"))
        return false;

    // The same treatment as for assets, with one addition: for the type that reduces a liability
    // the amount is also copied into principal.
    const char* const liabilityStatements[] = {
        "UPDATE `liabilities` SET description = coalesce(description, '') || ' ' || ?1 || ': ' "
        "|| sum || ' ' || ?2 || ': ' || count, sum = sum * count WHERE isQuantitative = 1",
        "UPDATE `transactions` SET sum = sum * count WHERE transactionTypePrimaryKey IN "
        "('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'F9EA3B78-2BED-11DE-829A-8CA455D89593') AND "
        "liabilitiesPrimaryKey <> '' AND liabilitiesPrimaryKey IN (SELECT primaryKey FROM "
        "`liabilities` WHERE isQuantitative = 1)",
        "UPDATE `transactions` SET principal = sum WHERE transactionTypePrimaryKey = "
        "'34B65126-F1C7-4093-B3A3-704AB4130CFC' AND liabilitiesPrimaryKey <> '' AND "
        "liabilitiesPrimaryKey IN (SELECT primaryKey FROM `liabilities` WHERE isQuantitative = 1)",
        "UPDATE `transactions` SET secondSum = 0 WHERE liabilitiesPrimaryKey <> '' AND "
        "liabilitiesPrimaryKey IN (SELECT primaryKey FROM `liabilities` WHERE isQuantitative = 1)",
        "DELETE FROM `transactions` WHERE transactionTypePrimaryKey = "
        "'F9EA3B78-2BED-11DE-829A-8CA455D89593' AND liabilitiesPrimaryKey <> '' AND "
        "liabilitiesPrimaryKey IN (SELECT primaryKey FROM `liabilities` WHERE isQuantitative = 1)",
    };
    for (const char* sql : liabilityStatements) {
        if (!run(updater, sql, QByteArray(sql).contains("?1") ? titles : Values()))
            return false;
    }
    if (!adjustQuantitativeItems(updater, "liabilities", "liabilitiesPrimaryKey",
                                 "09867C96-F234-4B34-8A3B-E907F087D318",
                                 "34B65126-F1C7-4093-B3A3-704AB4130CFC"))
        return false;

    // Opening and adjustment rows now name their item as the account itself. This has to come
    // after both calls of adjustQuantitativeItems, which find and write such rows through
    // assetsPrimaryKey and liabilitiesPrimaryKey.
    return run(updater,
               "UPDATE `transactions` SET cashFlowPrimaryKey = assetsPrimaryKey, "
               "assetsPrimaryKey = '' WHERE transactionTypePrimaryKey IN "
               "('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'F9EA3B78-2BED-11DE-829A-8CA455D89593') "
               "AND assetsPrimaryKey <> ''") &&
           run(updater,
               "UPDATE `transactions` SET cashFlowPrimaryKey = liabilitiesPrimaryKey, "
               "liabilitiesPrimaryKey = '' WHERE transactionTypePrimaryKey IN "
               "('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'F9EA3B78-2BED-11DE-829A-8CA455D89593') "
               "AND liabilitiesPrimaryKey <> ''");
}

// ---- Step 38 ----

struct Occurrence
{
    QString key;
    // The plan date in seconds as first read. It is emptied once the row has been rewritten, and
    // an empty value equals no date, so such a row is passed over from then on.
    std::optional<qint64> seconds;
};

// ---- Step 39 ----

struct AccountTotals
{
    // By transaction type: the amounts booked on the account.
    QHash<QString, double> booked;
    // Transfers name the receiving account in a second column with its own amount, so they cannot
    // be part of booked, which is grouped by the first account.
    double transfersIn = 0;
    double borrowedOnCard = 0;
    double repaidOnCard = 0;
    QString openingDate;
};

} // namespace

// Deletes one-off rows of class types 1 and 2 that are due today or earlier and stored at midnight
// exactly. Rows with another time of day stay, as do repeating ones. The rules of the deleted rows
// are left in periodicity.
bool DatabaseUpdater::updateDatabaseFromVersion_32()
{
    return run(*this,
               "DELETE FROM `transactions` WHERE transactionClassType IN (1, 2) AND date <= ? AND "
               "periodicityPrimaryKey IN (SELECT primaryKey FROM `periodicity` WHERE "
               "periodicityType = 0) AND date LIKE '%00:00:00%'",
               {datewithstring::description(pm::today())});
}

bool DatabaseUpdater::updateDatabaseFromVersion_33()
{
    DatabaseUpdater& self = *this;
    // The chain stops at the first failure, so a later table is not touched after an earlier
    // change went wrong. The rebuilt tables bring declared defaults with them, and later inserts
    // rely on these: the adjustments of step 37 name no count and get 0.
    return addColumn(self, "service", "syncCount", "INTEGER DEFAULT 0") &&
           createTable(self, "deviceSync",
                       "CREATE TABLE `deviceSync` (`deviceId` TEXT PRIMARY KEY NOT NULL, "
                       "`syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0)") &&
           createTable(self, "deletedElements",
                       "CREATE TABLE `deletedElements` (`itemId` TEXT PRIMARY KEY NOT NULL, "
                       "`tableName` TEXT DEFAULT '', `syncCount` INTEGER DEFAULT 0, `systemDate` "
                       "DOUBLE DEFAULT 0)") &&
           createTable(
               self, "sync",
               "CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT "
               "DEFAULT '', `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0)") &&
           addColumn(self, "payee", "isDeleted", "INTEGER DEFAULT 0") &&
           addColumn(self, "classType", "isDeleted", "INTEGER DEFAULT 0") &&
           addColumn(self, "category", "isDeleted", "INTEGER DEFAULT 0") &&
           rebuildTable(self, "liabilities",
                        "CREATE TABLE `liabilities` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` "
                        "REAL NOT NULL DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, `description` "
                        "TEXT, `date` TEXT, `isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT "
                        "DEFAULT '', `isQuantitative` INTEGER DEFAULT 1, `indexNumber` INTEGER "
                        "DEFAULT 0, `balanceType` INTEGER DEFAULT 2, `cashFlowPrimaryKey` TEXT, "
                        "`limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT '', "
                        "`imageName` TEXT DEFAULT '')",
                        "`primaryKey`, `sum`, `count`, `description`, `date`, `isDeleted`, "
                        "`currencyKey`, `isQuantitative`, `indexNumber`, `balanceType`, "
                        "`cashFlowPrimaryKey`, `limitSum`, `name`, `imageName`") &&
           rebuildTable(self, "assets",
                        "CREATE TABLE `assets` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL "
                        "NOT NULL DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, `description` TEXT, "
                        "`date` TEXT, `isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT DEFAULT "
                        "'', `isQuantitative` INTEGER DEFAULT 1, `indexNumber` INTEGER DEFAULT 0, "
                        "`balanceType` INTEGER DEFAULT 1, `cashFlowPrimaryKey` TEXT, `name` TEXT "
                        "DEFAULT '', `imageName` TEXT DEFAULT '')",
                        "`primaryKey`, `sum`, `count`, `description`, `date`, `isDeleted`, "
                        "`currencyKey`, `isQuantitative`, `indexNumber`, `balanceType`, "
                        "`cashFlowPrimaryKey`, `name`, `imageName`") &&
           rebuildTable(
               self, "transactions",
               "CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL "
               "NOT "
               "NULL DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT, "
               "`transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT, "
               "`secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` TEXT, `liabilitiesPrimaryKey` "
               "TEXT, `secondSum` REAL DEFAULT 0, `categoryPrimaryKey` TEXT DEFAULT '', "
               "`classTypePrimaryKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0, "
               "`interest` REAL NOT NULL DEFAULT 0.0, `principal` REAL NOT NULL DEFAULT 0.0, "
               "`extraPayment` REAL NOT NULL DEFAULT 0.0, `isQuantitative` INTEGER DEFAULT 1, "
               "`ofxId` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '', "
               "`transactionClassType` INTEGER DEFAULT 0, `isBalanceChange` INTEGER DEFAULT 0, "
               "`periodicityPrimaryKey` TEXT DEFAULT '', `planPrimaryKey` TEXT DEFAULT '', "
               "`planDate` TEXT DEFAULT '')",
               "`primaryKey`, `sum`, `count`, `description`, `date`, `transactionTypePrimaryKey`, "
               "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `assetsPrimaryKey`, "
               "`liabilitiesPrimaryKey`, `secondSum`, `categoryPrimaryKey`, "
               "`classTypePrimaryKey`, `indexNumber`, `interest`, `principal`, `extraPayment`, "
               "`isQuantitative`, `ofxId`, `payeePrimaryKey`, `transactionClassType`, "
               "`isBalanceChange`, `periodicityPrimaryKey`, `planPrimaryKey`, `planDate`");
}

bool DatabaseUpdater::updateDatabaseFromVersion_34()
{
    // The default covers rows inserted later, while the update lifts the rows already present to
    // 2.
    return addColumn(*this, "service", "DesktopVersion", "INTEGER DEFAULT 1") &&
           run(*this, "UPDATE service set DesktopVersion=2");
}

bool DatabaseUpdater::updateDatabaseFromVersion_35()
{
    const struct
    {
        const char* key;
        const char* name;
        int flowType;
    } imports[] = {{kIncomeImportKey, "CategoryIncomeImport", 1},
                   {kOutcomeImportKey, "CategoryOutcomeImport", 2}};
    for (const auto& import : imports) {
        // Tells a failed lookup, which ends the step, from a missing row, which leads to the
        // insert below.
        const std::optional<bool> found =
            hasRow(*this, "SELECT 1 FROM `category` WHERE primaryKey = ?", {import.key});
        if (!found)
            return false;
        // A category already under the key stays as it is.
        if (*found)
            continue;
        if (!addCategory(QString::fromLatin1(import.key), Strings::text(import.name),
                         QStringLiteral(""), import.flowType, QStringLiteral("")))
            return false;
    }
    return true;
}

bool DatabaseUpdater::updateDatabaseFromVersion_36()
{
    // The empty default keeps existing rules running without an end; the reminder query of step 37
    // accepts an empty endDate before it compares any dates.
    return addColumn(*this, "periodicity", "endDate", "TEXT NOT NULL DEFAULT ''");
}

// Rebuilds the ofx table, then merges the three account tables into balance and writes the
// reminders. The order is strict: reshape the old tables, create balance, copy, drop the old
// tables, and only then call writeReminders.
bool DatabaseUpdater::updateDatabaseFromVersion_37()
{
    DatabaseUpdater& self = *this;
    if (!dropTable(self, "ofxFile"))
        return false;
    const char* const oldOfx = "oXHFcGcd04oXHFcGcd04_ofx";
    // Whether ofx exists is settled before anything is renamed, and a leftover under the old name
    // is dropped so that the rename cannot collide with it.
    const std::optional<bool> hasOfx = hasTable(self, "ofx");
    if (!hasOfx || !dropTable(self, oldOfx))
        return false;
    if (*hasOfx && !run(self, "ALTER TABLE `ofx` RENAME TO `oXHFcGcd04oXHFcGcd04_ofx`"))
        return false;
    if (!run(self, "CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL "
                   "DEFAULT '', `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL "
                   "DEFAULT '', `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT '', "
                   "`date` TEXT NOT NULL DEFAULT '')"))
        return false;
    // Absent texts become empty ones rather than lose their statement line.
    if (*hasOfx && (!run(self, "INSERT INTO `ofx` (FITID, SIC, TRTYPE, PAYEEID, PAYEE, MEMO, date) "
                               "SELECT FITID, coalesce(SIC, ''), coalesce(TRTYPE, ''), "
                               "coalesce(PAYEEID, ''), coalesce(PAYEE, ''), coalesce(MEMO, ''), "
                               "coalesce(date, '') FROM `oXHFcGcd04oXHFcGcd04_ofx` WHERE FITID IS "
                               "NOT NULL") ||
                    !dropTable(self, oldOfx)))
        return false;

    const std::optional<bool> hasAssets = hasTable(self, "assets");
    const std::optional<bool> hasLiabilities = hasTable(self, "liabilities");
    const std::optional<bool> hasCashFlow = hasTable(self, "cashFlow");
    const std::optional<bool> hasBalance = hasTable(self, "balance");
    if (!hasAssets || !hasLiabilities || !hasCashFlow || !hasBalance)
        return false;
    // Moving accounts needs all three sources, since reshapeAccounts and the copies read across
    // them. An existing balance table holds back the reshaping, whose multiplication of sums must
    // not be repeated.
    const bool allThree = *hasAssets && *hasLiabilities && *hasCashFlow;
    if (allThree && !*hasBalance && !reshapeAccounts(self))
        return false;
    if (!createTable(self, "balance",
                     "CREATE TABLE `balance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL "
                     "NOT NULL DEFAULT 0, `description` TEXT, `isDeleted` INTEGER DEFAULT 0, "
                     "`currencyKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0, "
                     "`balanceType` INTEGER DEFAULT 0, `limitSum` REAL NOT NULL DEFAULT 0.0, "
                     "`name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '')"))
        return false;
    if (allThree) {
        // Every item finds its place: an asset of an unknown kind counts as an asset, a
        // liability of one as a plain liability.
        const char* const copies[] = {
            "INSERT INTO `balance` (primaryKey, sum, description, isDeleted, currencyKey, "
            "indexNumber, balanceType, limitSum, name, imageName) SELECT primaryKey, sum, "
            "description, isDeleted, currencyKey, indexNumber, 0, 0, name, imageName FROM `assets` "
            "WHERE balanceType = 0",
            "INSERT INTO `balance` (primaryKey, sum, description, isDeleted, currencyKey, "
            "indexNumber, balanceType, limitSum, name, imageName) SELECT primaryKey, sum, "
            "description, isDeleted, currencyKey, indexNumber, 1, limitSum, name, imageName FROM "
            "`liabilities` WHERE balanceType = 1",
            "INSERT INTO `balance` (primaryKey, sum, description, isDeleted, currencyKey, "
            "indexNumber, balanceType, limitSum, name, imageName) SELECT primaryKey, sum, "
            "description, isDeleted, currencyKey, indexNumber, 2, 0, name, imageName FROM `assets` "
            "WHERE balanceType IS NOT 0",
            "INSERT INTO `balance` (primaryKey, sum, description, isDeleted, currencyKey, "
            "indexNumber, balanceType, limitSum, name, imageName) SELECT primaryKey, sum, "
            "description, isDeleted, currencyKey, indexNumber, 3, limitSum, name, imageName FROM "
            "`liabilities` WHERE balanceType IS NOT 1",
        };
        for (const char* sql : copies) {
            if (!run(self, sql, {}, Write::Insert))
                return false;
        }
    }
    return dropTable(self, "cashFlow") && dropTable(self, "assets") &&
           dropTable(self, "liabilities") &&
           addColumn(self, "transactions", "isDeleted", "INTEGER DEFAULT 0") &&
           createTable(self, "localNotification",
                       "CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
                       "`transactionPrimaryKey` TEXT DEFAULT '', `fireDate` TEXT NOT NULL, "
                       "`repeatInterval` INTEGER DEFAULT 0, `alertBody` TEXT DEFAULT '')") &&
           addColumn(self, "service", "showLocalNotifications", "INTEGER DEFAULT 1") &&
           addColumn(self, "service", "notifiedSettings", "INTEGER DEFAULT 0") &&
           writeReminders(self);
}

// Corrects the plan dates of monthly plans and redirects sync entries to the balance table.
// Stepping month by month can lose the day: if a step clamps to the month's end, as Qt's addMonths
// does, 31 January leads to 28 February and then 28 March. Counting from the start gives 31 March,
// and occurrences stored under the drifted date are moved there.
bool DatabaseUpdater::updateDatabaseFromVersion_38()
{
    if (!addColumn(*this, "service", "autoUpdateCurrency", "INTEGER DEFAULT 0"))
        return false;
    struct Plan
    {
        QString key;
        QString date;
    };
    std::vector<Plan> plans;
    // Type 4 is the monthly rule, as in repeatIntervalOf.
    if (!forEachRow(*this,
                    "SELECT t.primaryKey, t.date FROM `transactions` t JOIN `periodicity` p ON "
                    "p.primaryKey = t.periodicityPrimaryKey WHERE t.transactionClassType IN (1, 2) "
                    "AND p.periodicityType = 4 ORDER BY t.rowid",
                    {}, [&](const Row& row) {
                        plans.push_back({row.text(0), row.text(1)});
                        return true;
                    }))
        return false;
    if (!plans.empty()) {
        // The occurrences of every plan in one pass, grouped here.
        QHash<QString, std::vector<Occurrence>> occurrences;
        QHash<QString, QString> latest;
        // Filters the single pass below, so occurrences of plans that are not monthly are read but
        // not kept.
        QSet<QString> planKeys;
        for (const Plan& plan : plans)
            planKeys.insert(plan.key);
        if (!forEachRow(*this,
                        "SELECT planPrimaryKey, primaryKey, planDate FROM `transactions` WHERE "
                        "planPrimaryKey <> ''",
                        {}, [&](const Row& row) {
                            const QString plan = row.text(0);
                            if (!planKeys.contains(plan))
                                return true;
                            const QString planDate = row.text(2);
                            occurrences[plan].push_back(
                                {row.text(1), DatabaseUpdater::secondsOfStoredDate(planDate)});
                            // The latest date is the greatest text, which relies on the stored
                            // form sorting in order of time.
                            QString& last = latest[plan];
                            if (planDate > last)
                                last = planDate;
                            return true;
                        }))
            return false;
        for (const Plan& plan : plans) {
            QDateTime last = Clock::now();
            if (occurrences.contains(plan.key)) {
                last = datewithstring::dateWithString(latest.value(plan.key));
                // Without a readable latest date there is no end for the walk, so the plan is left
                // as it is.
                if (!last.isValid())
                    continue;
            }
            const QDateTime begin = datewithstring::dateWithString(plan.date);
            if (!begin.isValid() || begin.toSecsSinceEpoch() > last.toSecsSinceEpoch())
                continue;
            std::vector<Occurrence>& list = occurrences[plan.key];
            // Two dates are kept side by side: on entering round k, old is the start stepped k
            // times one month at a time, and moved is the start plus k months in one go.
            // Occurrences are found by the first and rewritten to the second. Raising k without
            // stepping old, or the reverse, would pair the wrong months.
            QDateTime old = begin;
            for (qint32 k = 0;; ++k) {
                const QDateTime moved = pm::dateByAddingMonths(begin, k);
                const qint64 oldSeconds = old.toSecsSinceEpoch();
                // Where both ways of counting agree, the stored date is already right and nothing
                // is written.
                if (moved.isValid() && moved.toSecsSinceEpoch() != oldSeconds) {
                    for (Occurrence& occurrence : list) {
                        if (occurrence.seconds != oldSeconds)
                            continue;
                        if (!run(*this,
                                 "UPDATE `transactions` SET planDate = ? WHERE primaryKey = ?",
                                 {datewithstring::description(moved), occurrence.key}))
                            return false;
                        // Written once: a later month must not move it again.
                        occurrence.seconds.reset();
                    }
                }
                const QDateTime following = pm::nextDate(old, pm::kCalendarUnitMonth);
                // A calendar that cannot step on ends the walk.
                if (!following.isValid() || following <= old || following > last)
                    break;
                old = following;
            }
        }
    }
    int syncCount = 0;
    // A failed read is tolerated here and counts as 0; it does not stop the step.
    if (!forEachRow(*this, "SELECT syncCount FROM `service`", {}, [&](const Row& row) {
            syncCount = row.integer(0);
            return true;
        }))
        syncCount = 0;
    // The three table names vanished with step 37, so sync entries that still carry them are
    // pointed at balance and stamped with the current count.
    return run(*this,
               "UPDATE sync SET syncCount=?, tableName='balance' WHERE tableName='cashFlow' OR "
               "tableName='liabilities' or tableName ='assets'",
               {syncCount});
}

// Compares each account of balance type 0 or 1 with its transactions and books the difference as
// an adjustment, then converts the transaction dates. The conversion has to come last: the
// adjustments read opening dates as text and are themselves written as text.
bool DatabaseUpdater::updateDatabaseFromVersion_39()
{
    DatabaseUpdater& self = *this;
    // The closing UPDATE calls storedDateSeconds, which SQLite does not have built in, so the
    // functions are registered before any other work.
    if (!registerMigrationFunctions() ||
        !addColumn(self, "transactions", "balanceAdjasmentPK", "TEXT DEFAULT ''") ||
        !addColumn(self, "deletedElements", "itemBalanceAdjasmentID", "TEXT DEFAULT ''"))
        return false;

    struct Account
    {
        QString key;
        double sum = 0;
        int type = 0;
    };
    std::vector<Account> accounts;
    if (!forEachRow(self,
                    "SELECT primaryKey, sum, balanceType FROM `balance` WHERE balanceType IN (0, "
                    "1) ORDER BY rowid",
                    {}, [&](const Row& row) {
                        accounts.push_back({row.text(0), row.real(1), row.integer(2)});
                        return true;
                    }))
        return false;
    if (!accounts.empty()) {
        QHash<QString, AccountTotals> totals;
        // Shared by the three sums so that they count the same rows: class types 0 and 3, not
        // deleted, with a NULL flag taken as not deleted.
        const char* const counted = "transactionClassType IN (0, 3) AND coalesce(isDeleted, 0) = 0";
        // SQLite's total() gives 0.0 where sum() would give NULL, so the additions below need no
        // check. Grouping leaves one row for each pair of account and type.
        const QByteArray booked =
            QByteArray("SELECT cashFlowPrimaryKey, transactionTypePrimaryKey, total(sum), "
                       "min(date) FROM `transactions` WHERE ") +
            counted + " GROUP BY 1, 2";
        const QByteArray transfersIn =
            QByteArray("SELECT secondCashFlowPrimaryKey, total(secondSum) FROM `transactions` "
                       "WHERE transactionTypePrimaryKey = '544456D8-7DD7-4ED7-AB13-31FAB5A18E6E' "
                       "AND ") +
            counted + " GROUP BY 1";
        // For the liability types the amount depends on the row: borrowing counts only when
        // flagged as a balance change, and a repayment counts principal plus extra payment, not
        // its sum.
        const QByteArray cards =
            QByteArray("SELECT liabilitiesPrimaryKey, total(CASE WHEN transactionTypePrimaryKey = "
                       "'09867C96-F234-4B34-8A3B-E907F087D318' AND isBalanceChange = 1 THEN sum "
                       "ELSE 0 END), total(CASE WHEN transactionTypePrimaryKey = "
                       "'34B65126-F1C7-4093-B3A3-704AB4130CFC' THEN principal + extraPayment ELSE "
                       "0 END) FROM `transactions` WHERE ") +
            counted + " AND liabilitiesPrimaryKey <> '' GROUP BY 1";
        QHash<QString, QString> openingDates;
        if (!forEachRow(self, booked.constData(), {},
                        [&](const Row& row) {
                            AccountTotals& account = totals[row.text(0)];
                            account.booked[row.text(1)] += row.real(2);
                            return true;
                        }) ||
            !forEachRow(self, transfersIn.constData(), {},
                        [&](const Row& row) {
                            totals[row.text(0)].transfersIn += row.real(1);
                            return true;
                        }) ||
            !forEachRow(self, cards.constData(), {},
                        [&](const Row& row) {
                            AccountTotals& card = totals[row.text(0)];
                            card.borrowedOnCard += row.real(1);
                            card.repaidOnCard += row.real(2);
                            return true;
                        }) ||
            !forEachRow(self,
                        "SELECT cashFlowPrimaryKey, date FROM `transactions` WHERE "
                        "transactionTypePrimaryKey = 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593' "
                        "ORDER BY rowid",
                        {}, [&](const Row& row) {
                            // The first opening in row order sets the date, unlike
                            // adjustQuantitativeItems, where the last one does.
                            if (!openingDates.contains(row.text(0)))
                                openingDates.insert(row.text(0), row.text(1));
                            return true;
                        }))
            return false;
        // Types by their identifier.
        static const char* const kTypes[] = {"CEAFD00D-D319-4311-B405-A58CC28848D6",
                                             "24715B86-D04C-48E5-9D64-97C7281ECDF4",
                                             "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E",
                                             "18FA1777-6B4C-497D-83FE-8AA32E54D470",
                                             "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC",
                                             "09867C96-F234-4B34-8A3B-E907F087D318",
                                             "34B65126-F1C7-4093-B3A3-704AB4130CFC",
                                             kOpeningType,
                                             kAdjustmentType};
        for (const Account& account : accounts) {
            const AccountTotals found = totals.value(account.key);
            // Adds up what is booked on the account for the listed types; a type without any rows
            // contributes 0.
            const auto amount = [&](std::initializer_list<int> types) {
                double sum = 0;
                for (int type : types)
                    sum += found.booked.value(QLatin1String(kTypes[type]));
                return sum;
            };
            double value = 0;
            if (account.type == 0) {
                // With an opening (7) of 1000, 200 under type 1, 150 under type 0, 50 transferred
                // out (2) and 30 in, the value is 1000 + 200 + 30 - 50 - 150 = 1030. A stored sum
                // of 1040 then gets an adjustment of 10. Type 8 is included, so adjustments
                // already present are not made a second time.
                value =
                    amount({4, 5, 8, 7, 1}) + found.transfersIn - amount({2}) - amount({0, 3, 6});
            } else {
                // Balance type 1 comes from the liabilities and grows with what is owed, so the
                // signs turn round: money going out raises it and incoming transfers lower it.
                // With an opening of 100, 40 under type 0, 60 transferred in, 20 borrowed and 10
                // repaid, the value is 100 + 40 - 60 + 20 - 10 = 90.
                value = amount({2, 6, 3, 8, 7, 0}) - found.transfersIn - amount({1, 5, 4}) +
                        found.borrowedOnCard - found.repaidOnCard;
            }
            // Both sides are rounded before they are compared, so long fractions left over from
            // adding doubles do not produce an adjustment by themselves.
            if (!differsByACent(RoundingMethods::bankingRounding(account.sum),
                                RoundingMethods::bankingRounding(value)))
                continue;
            QDateTime date = datewithstring::dateWithString(openingDates.value(account.key));
            // One second after the opening, so that the adjustment follows it in time; without a
            // readable opening date the present is used.
            date = date.isValid() ? date.addSecs(1) : Clock::now();
            const QString rule = BaseObject::generateNewPrimaryKey();
            // The last value marks the row as made by this step for this account: the account key
            // followed by 39. It is derived, not generated, so the same account gives the same
            // mark wherever it is computed.
            if (!insertPeriodicity(self, rule) ||
                !run(self,
                     "INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `description`, "
                     "`date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                     "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey`, "
                     "`secondSum`, `categoryPrimaryKey`, `classTypePrimaryKey`, `indexNumber`, "
                     "`interest`, `principal`, `extraPayment`, `isQuantitative`, `ofxId`, "
                     "`payeePrimaryKey`, `transactionClassType`, `isBalanceChange`, "
                     "`periodicityPrimaryKey`, `planPrimaryKey`, `planDate`, `isDeleted`, "
                     "`balanceAdjasmentPK`) VALUES (?, ?, 1, ?, ?, ?, ?, '', '', '', 0, '', '', "
                     "0, 0, 0, 0, 1, '', '', 0, 0, ?, '', '', 0, ?)",
                     {BaseObject::generateNewPrimaryKey(),
                      RoundingMethods::bankingRounding(account.sum - value),
                      Strings::text("AutoBalanceAdjasment"), datewithstring::description(date),
                      kAdjustmentType, account.key, rule, account.key + QStringLiteral("39")},
                     Write::Insert))
                return false;
        }
    }
    // Dates become seconds; a plan date that is empty stays so, and a date no reader
    // understands becomes absent.
    return run(self, "UPDATE `transactions` SET date = storedDateSeconds(date), planDate = CASE "
                     "WHEN planDate IS NULL OR planDate = '' THEN planDate ELSE "
                     "storedDateSeconds(planDate) END");
}

} // namespace dorvask
