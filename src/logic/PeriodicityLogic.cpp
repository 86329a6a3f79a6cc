/*
 * Keeps the repetition rules of the open profile in step between their rows and the shared objects
 * of the identity map. Reads look in the map first and go to the table just for what is missing
 * there, so an object with unsaved edits wins over its row. Writes go the other way: the row
 * first, then the map through the BaseLogic methods, then the observers through perform().
 * applyRow() and bindValues() are the two places where the value columns are turned into a rule
 * and back. The rule lookup by key, the existence check and the insert run on statements kept
 * prepared between calls.
 */
#include "logic/PeriodicityLogic.h"

#include "foundation/DateWithString.h"
#include "model/Periodicity.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QMutexLocker>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

namespace {

constexpr QLatin1String kTable("periodicity");
constexpr QLatin1String kPrimaryKey("primaryKey");

// Keys bound in one statement, well inside SQLite's older default limit of 999 parameters.
constexpr qsizetype kKeysPerStatement = 500;

// Columns of table `periodicity` as `SELECT *` returns them, counted from its key.
enum Column
{
    // Counting starts at 1 because the key itself takes offset 0; applyRow() adds these values to
    // the position of the key.
    PeriodicityTypeColumn = 1,
    IsCustomColumn = 2,
    CountColumn = 3,
    EndDateColumn = 4,
};

// Reads the columns after the key, which sits in column `keyColumn`.
void applyRow(Periodicity& rule, sqlite3_stmt* statement, sqlite3* database, int keyColumn = 0)
{
    rule.setPeriodicityType(
        sqliteColumnInt(statement, keyColumn + PeriodicityTypeColumn, database));
    rule.setIsCustom(sqliteColumnInt(statement, keyColumn + IsCustomColumn, database) != 0);
    rule.setCount(sqliteColumnInt(statement, keyColumn + CountColumn, database));
    // 0 is "no end".
    rule.setEndDate(datewithstring::dateWithTimeInterval(
        sqliteColumnDouble(statement, keyColumn + EndDateColumn, database)));
}

// Binds the four columns after the key from `first` on.
void bindValues(sqlite3_stmt* statement, int first, const Periodicity& rule)
{
    // The caller chooses where the values start: the insert has its key in parameter 1 and passes
    // 2, so the values fill 2 to 5, while the update passes 1, fills 1 to 4 and binds its key as
    // 5.
    sqliteBindInt(statement, first, rule.periodicityType());
    sqliteBindInt(statement, first + 1, rule.isCustom() ? 1 : 0);
    sqliteBindInt(statement, first + 2, rule.count());
    // The cast drops fractions of a second, so an end date comes back from its row in whole
    // seconds.
    sqliteBindInt64(statement, first + 3, qint64(datewithstring::timeInterval(rule.endDate())));
}

// Answers null both for a null object and for one of another type, which lets the callers cover
// the two cases with one test.
std::shared_ptr<Periodicity> asRule(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<Periodicity>(object);
}

} // namespace

PeriodicityLogic::PeriodicityLogic(BaseProvider& provider)
    : BaseLogic(provider)
{}

void PeriodicityLogic::registerLogic()
{
    LogicFactory::registerLogic(Periodicity::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<PeriodicityLogic>(provider));
    });
}

KeyedObjectPtr PeriodicityLogic::getObject(const QString& key)
{
    // The map is asked before the provider and the key are checked, so a rule already in memory is
    // answered without touching the table.
    if (const auto known = asRule(mappedObject(key)))
        return known;
    BaseProvider* store = provider();
    if (store == nullptr || key.isEmpty())
        return nullptr;
    // Every plan line and planned transaction read asks for its rule by key.
    CachedStatement::Use use = m_ruleByKey.use(
        *store, QByteArrayLiteral("SELECT * FROM `periodicity` WHERE `primaryKey` = ?1"));
    if (!use)
        return nullptr;
    sqliteBindString(use.statement().get(), 1, key);
    // A missing row and a failed step both end here as null; a caller that has to tell them apart
    // needs rowExists().
    if (store->sqlite3_step(use.statement()) != SQLITE_ROW)
        return nullptr;
    return getObjectWithStatement(use.statement());
}

KeyedObjectPtr PeriodicityLogic::getObjectWithStatement(Statement& statement)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    // The first callback accepts an object already mapped under the row's key when it really is a
    // rule. The second builds a new one from the row, setting the key by hand since applyRow()
    // reads just the columns after it.
    return rowObject(
               statement, [](const KeyedObjectPtr& known) { return asRule(known) != nullptr; },
               [&](const QString& key) -> KeyedObjectPtr {
                   auto rule = std::make_shared<Periodicity>(BaseObject::blank);
                   rule->setPrimaryKey(key);
                   applyRow(*rule, statement.get(), store->database());
                   return rule;
               },
               true)
        .object;
}

// Sorts the keys into rules in memory and keys still to be read, then reads the latter in runs.
// With 1200 unread keys the loop makes three statements, for 500, 500 and 200 keys.
QHash<QString, std::shared_ptr<Periodicity>> PeriodicityLogic::getObjects(const QStringList& keys)
{
    QHash<QString, std::shared_ptr<Periodicity>> found;
    QStringList unread;
    QSet<QString> asked;
    for (const QString& key : keys) {
        // Duplicates have to go before the split, or one key could take several places in the IN
        // list.
        if (key.isEmpty() || asked.contains(key))
            continue;
        asked.insert(key);
        // Rules already in memory may carry edits their rows do not have yet.
        if (const auto known = asRule(mappedObject(key)))
            found.insert(key, known);
        else
            unread.append(key);
    }
    for (qsizetype first = 0; first < unread.size(); first += kKeysPerStatement) {
        const QStringList run =
            unread.mid(first, std::min(kKeysPerStatement, unread.size() - first));
        QByteArray sql = "SELECT * FROM `periodicity` WHERE `primaryKey` IN (?";
        // The first placeholder is already in the text, so counting starts at 1: three keys give
        // "(?, ?, ?)". A run has at least one key, because the loop is not entered when nothing is
        // unread.
        for (qsizetype i = 1; i < run.size(); ++i)
            sql += ", ?";
        sql += ')';
        // A run that fails leaves its keys out, as a failed single read answers no rule.
        (void)forEachRow(sql, run, [&](Statement& row) {
            if (const auto rule = asRule(getObjectWithStatement(row)))
                found.insert(rule->primaryKey(), rule);
        });
    }
    return found;
}

QList<std::shared_ptr<Periodicity>> PeriodicityLogic::getArray()
{
    return {};
}

bool PeriodicityLogic::addObject(const KeyedObjectPtr& object)
{
    const auto rule = asRule(object);
    BaseProvider* store = provider();
    if (!rule || rule->primaryKey().isEmpty() || store == nullptr)
        return false;
    CachedStatement::Use use = m_insertRule.use(
        *store, QByteArrayLiteral("INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, "
                                  "`isCustom`, `count`, `endDate`) VALUES (?, ?, ?, ?, ?)"));
    if (!use)
        return false;
    sqliteBindString(use.statement().get(), 1, rule->primaryKey());
    bindValues(use.statement().get(), 2, *rule);
    if (!store->stepDone(use.statement(), BaseProvider::WriteKind::Insert))
        return false;
    // The call names the base class on purpose: unqualified it would come back to this override
    // and insert the row a second time.
    BaseLogic::addObject(rule);
    perform();
    return true;
}

bool PeriodicityLogic::editObject(const KeyedObjectPtr& object)
{
    const auto rule = asRule(object);
    BaseProvider* store = provider();
    if (!rule || rule->primaryKey().isEmpty() || store == nullptr)
        return false;
    Statement statement = store->prepareStatement(
        "UPDATE `periodicity` SET `periodicityType` = ?, `isCustom` = ?, `count` = ?, "
        "`endDate` = ? WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    bindValues(statement.get(), 1, *rule);
    sqliteBindString(statement.get(), 5, rule->primaryKey());
    if (!store->stepDone(statement)) {
        // The caller has usually changed the rule before asking for the edit, so after a failed
        // write its values are read back from the row into the same object.
        reloadObject(rule);
        return false;
    }
    // The owner may hand in a rule it made afresh under the old key; that one is live now.
    BaseLogic::addObject(rule);
    perform();
    return true;
}

bool PeriodicityLogic::deleteObject(const KeyedObjectPtr& object)
{
    const auto rule = asRule(object);
    BaseProvider* store = provider();
    if (!rule || store == nullptr)
        return false;
    Statement statement =
        store->prepareStatement("DELETE FROM `periodicity` WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, rule->primaryKey());
    if (!store->stepDone(statement, BaseProvider::WriteKind::Delete))
        return false;
    BaseLogic::deleteObject(rule);
    perform();
    return true;
}

bool PeriodicityLogic::saveObject(const KeyedObjectPtr& object)
{
    const auto rule = asRule(object);
    if (!rule)
        return false;
    // An unknown answer, from an empty key or a failed read, stops the save, since choosing
    // between insert and update would then be a guess.
    const std::optional<bool> exists = rowExists(rule->primaryKey());
    if (!exists)
        return false;
    return *exists ? editObject(rule) : addObject(rule);
}

void PeriodicityLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto rule = asRule(object);
    BaseProvider* store = provider();
    if (!rule || store == nullptr)
        return;
    // The values are replaced inside the given object, so whoever holds the rule sees them at
    // once. Without a row the rule stays as it is.
    if (Statement row = selectRow(kTable, kPrimaryKey, rule->primaryKey()))
        applyRow(*rule, row.get(), store->database());
}

bool PeriodicityLogic::checkForUse(const KeyedObjectPtr& /*object*/)
{
    return false;
}

std::optional<bool> PeriodicityLogic::rowExists(const QString& key)
{
    BaseProvider* store = provider();
    if (key.isEmpty() || store == nullptr)
        return std::nullopt;
    CachedStatement::Use use = m_ruleExists.use(
        *store,
        QByteArrayLiteral("SELECT EXISTS (SELECT 1 FROM `periodicity` WHERE `primaryKey` = ?1)"));
    if (!use)
        return std::nullopt;
    sqliteBindString(use.statement().get(), 1, key);
    // SELECT EXISTS yields one row whether or not the key is found, so no row here means that the
    // read failed; an absent key arrives as 0 in that row.
    if (store->sqlite3_step(use.statement()) != SQLITE_ROW)
        return std::nullopt;
    return sqliteColumnInt(use.statement().get(), 0, store->database()) != 0;
}

} // namespace dorvask
