/*
 * Stores budget lines and keeps the lines of one category and flow from overlapping. A save runs
 * in one transaction: changeBudget() cuts, splits or deletes the other lines around the new dates,
 * storeLine() writes the line itself, and updateInfo() spreads its class, payee, currency and rule
 * over its siblings. Since these steps change live objects before the commit, rollback callbacks
 * put the objects back, while observers are told from commit callbacks. Reading a row resolves its
 * references through the logics that findRowLogics() caches, so that call has to come before
 * fillFromRow().
 */
#include "logic/PlanItemLogic.h"

#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/PeriodicityLogic.h"
#include "logic/SyncLogic.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "schema/DatabaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QCoreApplication>

#include <sqlite3.h>

namespace dorvask {

using namespace periodmethods;

PlanItemLogic::PlanItemLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
{}

PlanItemLogic::~PlanItemLogic() = default;

void PlanItemLogic::registerLogic()
{
    LogicFactory::registerLogic(PlanItem::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<PlanItemLogic>(provider));
    });
}

namespace {

using logichelpers::keyOf;
using logichelpers::wholeSeconds;

// Columns of table `planItem` as `SELECT *` returns them.
enum Column
{
    // The values 1 to 9 are also the parameter numbers writeRow() binds these columns to; the key
    // is the exception, column 0 here and parameter 10 there.
    PrimaryKeyColumn = 0,
    ParentPrimaryKeyColumn,
    SumColumn,
    BeginDateColumn,
    EndDateColumn,
    PeriodicityColumn,
    IsIncomeColumn,
    CurrencyColumn,
    ClassTypeColumn,
    PayeeColumn,
};

std::shared_ptr<PlanItem> asPlanItem(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<PlanItem>(object);
}

// A missing logic, an empty key, an object that is not found and one of another type all give
// null, so a reference that leads nowhere reads as absent.
template <class Entity>
std::shared_ptr<Entity> resolveKey(EntityLogic* logic, const QString& key)
{
    if (logic == nullptr || key.isEmpty())
        return nullptr;
    return std::dynamic_pointer_cast<Entity>(logic->getObject(key));
}

// Everything the save sets on the line, to put back when the save does not go through: a line
// the editor made afresh has no row to read it back from.
struct LineState
{
    explicit LineState(const PlanItem& line)
        : parentPrimaryKey(line.parentPrimaryKey())
        , sum(line.sum())
        , beginDate(line.beginDate())
        , endDate(line.endDate())
        , isIncome(line.isIncome())
        , currency(line.currency())
        , classType(line.classType())
        , payee(line.payee())
        , periodicity(line.periodicity())
    {
        // The rule's values are copied besides its pointer because takeRule() changes the rule in
        // place. If a count of 1 becomes 2 during the save, putting back the pointer alone would
        // leave the 2.
        if (periodicity) {
            periodicityType = periodicity->periodicityType();
            isCustom = periodicity->isCustom();
            count = periodicity->count();
        }
    }

    void restore(PlanItem& line) const
    {
        line.setParentPrimaryKey(parentPrimaryKey);
        line.setSum(sum);
        line.setBeginDate(beginDate);
        line.setEndDate(endDate);
        line.setIsIncome(isIncome);
        line.setCurrency(currency);
        line.setClassType(classType);
        line.setPayee(payee);
        line.setPeriodicity(periodicity);
        // A line that had no rule gets its null pointer back above, which detaches a rule made
        // during the save; there are then no earlier values to write.
        if (periodicity) {
            periodicity->setPeriodicityType(periodicityType);
            periodicity->setIsCustom(isCustom);
            periodicity->setCount(count);
        }
    }

    QString parentPrimaryKey;
    double sum = 0;
    QDateTime beginDate;
    QDateTime endDate;
    bool isIncome = true;
    std::shared_ptr<Currency> currency;
    std::shared_ptr<ClassType> classType;
    std::shared_ptr<Payee> payee;
    std::shared_ptr<Periodicity> periodicity;
    qint32 periodicityType = 0;
    bool isCustom = false;
    qint32 count = 0;
};

// Gives the line its own rule object with the type, custom flag and count of the other rule.
void takeRule(PlanItem& line, const std::shared_ptr<Periodicity>& rule)
{
    // Without a rule to take from, the line keeps the one it has.
    if (!rule)
        return;
    // Values are copied instead of the pointer being shared, because deleteRow() removes the rule
    // together with its line: a rule shared by two lines would vanish from under the second. The
    // end date of the other rule is not carried over.
    auto own = line.periodicity();
    if (!own) {
        own = std::make_shared<Periodicity>();
        line.setPeriodicity(own);
    }
    own->setPeriodicityType(rule->periodicityType());
    own->setIsCustom(rule->isCustom());
    own->setCount(rule->count());
}

// Whether the lines a save carves or updates besides the saved one get journal records. A
// merged change brings the record of its own line only: the store it came from carved and
// journaled the other lines itself, and their records come with the merge. Filing them here
// under the merged line's record would rewrite or duplicate that record.
bool journalsOtherLines(bool editSync, const SyncPtr& syncFromICloud)
{
    return editSync && !syncFromICloud;
}

} // namespace

// -- row logics

void PlanItemLogic::findRowLogics()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    struct Name
    {
        QString className;
        QString logicName;
    };
    // The position in this array is the index that rowLogic() is asked with, so the order here has
    // to agree with the row logic constants: rule, currency, class, payee.
    const Name names[kRowLogicCount] = {
        {Periodicity::staticClassName(), Periodicity::staticGetClassLogic()},
        {Currency::staticClassName(), Currency::staticGetClassLogic()},
        {ClassType::staticClassName(), ClassType::staticGetClassLogic()},
        {Payee::staticClassName(), Payee::staticGetClassLogic()},
    };
    // Slots already filled are skipped, which makes repeated calls cheap. A slot left null is
    // tried again on the next call, so a logic that becomes available later is still picked up.
    for (int index = 0; index < kRowLogicCount; ++index) {
        if (m_rowLogics[index].load() != nullptr)
            continue;
        // Asking without a logic name only looks; a maker that is not registered would only
        // log its absence on every row.
        LogicObject* logic = store->getLogicForType(names[index].className, QString());
        if (logic == nullptr && LogicFactory::isRegistered(names[index].logicName))
            logic = store->getLogicForType(names[index].className, names[index].logicName);
        m_rowLogics[index].store(dynamic_cast<EntityLogic*>(logic));
    }
}

EntityLogic* PlanItemLogic::rowLogic(int index) const
{
    // This is a plain look into the cache and never searches: it answers null until
    // findRowLogics() has filled the slot.
    if (index < 0 || index >= kRowLogicCount || provider() == nullptr)
        return nullptr;
    return m_rowLogics[index].load();
}

// -- reading

bool PlanItemLogic::fillFromRow(PlanItem& planItem, Statement& statement)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return false;
    sqlite3_stmt* row = statement.get();
    sqlite3* db = store->database();
    const auto text = [&](int column) { return sqliteColumnString(row, column, db); };
    const auto date = [&](int column) {
        return datewithstring::dateWithTimeInterval(sqliteColumnDouble(row, column, db));
    };
    // A line is only meaningful with its rule: without it no period can be cut or summed.
    const auto rule = resolveKey<Periodicity>(rowLogic(RuleRowLogic), text(PeriodicityColumn));
    // The rule is resolved before the first setter runs, so a refused row leaves the line exactly
    // as it was. Currency, class and payee may be null and do not stop the read.
    if (!rule)
        return false;
    planItem.setParentPrimaryKey(text(ParentPrimaryKeyColumn));
    planItem.setSum(sqliteColumnDouble(row, SumColumn, db));
    planItem.setBeginDate(date(BeginDateColumn));
    planItem.setEndDate(date(EndDateColumn));
    planItem.setPeriodicity(rule);
    planItem.setIsIncome(sqliteColumnInt(row, IsIncomeColumn, db) != 0);
    planItem.setCurrency(resolveKey<Currency>(rowLogic(CurrencyRowLogic), text(CurrencyColumn)));
    planItem.setClassType(resolveKey<ClassType>(rowLogic(ClassRowLogic), text(ClassTypeColumn)));
    planItem.setPayee(resolveKey<Payee>(rowLogic(PayeeRowLogic), text(PayeeColumn)));
    return true;
}

KeyedObjectPtr PlanItemLogic::getObjectWithStatement(Statement& statement, bool cash)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    return guarded("getObjectWithStatement:cash:", KeyedObjectPtr(), [&]() -> KeyedObjectPtr {
        const QString key =
            sqliteColumnString(statement.get(), PrimaryKeyColumn, store->database());
        if (key.isEmpty())
            return nullptr;
        // A mapped line is answered before the row's other columns are read, whatever `cash` says,
        // so edits not yet written are not replaced by stored values.
        if (const auto known = asPlanItem(mappedObject(key)))
            return known;
        findRowLogics();
        // Built outside the list lock: the references are asked of other logics.
        auto fresh = std::make_shared<PlanItem>(PlanItem::blank);
        fresh->setPrimaryKey(key);
        if (!fillFromRow(*fresh, statement))
            return nullptr;
        // Without `cash` the new line is handed out but not entered into the identity map, so a
        // later read of the same key builds another object.
        if (!cash)
            return fresh;
        // Enters the line just built; the callback tells whether an object already standing under
        // that key is a budget line.
        return enterBuiltObject(
            fresh, [](const KeyedObjectPtr& known) { return asPlanItem(known) != nullptr; });
    });
}

void PlanItemLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto planItem = asPlanItem(object);
    BaseProvider* store = provider();
    if (!planItem || planItem->primaryKey().isEmpty() || store == nullptr)
        return;
    guardedCall("reloadObject:", [&] {
        findRowLogics();
        Statement row = selectRow(QStringLiteral("planItem"), QStringLiteral("primaryKey"),
                                  planItem->primaryKey());
        if (!row)
            return;
        // The line keeps its own rule object, read again in place, when the row still names it.
        const auto rule = planItem->periodicity();
        // The key is taken from the row before fillFromRow() runs, because that call replaces the
        // line's rule with whatever object the rule logic answers for it.
        const QString ruleKey = sqliteColumnString(row.get(), PeriodicityColumn, store->database());
        if (rule && rule->primaryKey() == ruleKey) {
            if (auto* rules = dynamic_cast<PeriodicityLogic*>(rowLogic(RuleRowLogic)))
                rules->reloadObject(rule);
        }
        if (!fillFromRow(*planItem, row))
            return;
        // Puts the former rule object back, so that others holding it go on seeing the line's real
        // rule. If the row names a different rule, the one fillFromRow() set stays.
        if (rule && rule->primaryKey() == ruleKey)
            planItem->setPeriodicity(rule);
    });
}

// Answers the live objects of the identity map, so a change made to a line of this list is seen by
// whoever else holds it. Lines that begin together are ordered by key, which keeps the order
// stable. A row whose rule cannot be resolved is left out.
PlanItemLogic::PlanItemList PlanItemLogic::linesOf(const QString& categoryKey, bool isIncome)
{
    PlanItemList lines;
    findRowLogics();
    const bool read = forEachRow(
        "SELECT * FROM `planItem` WHERE `parentPrimaryKey` = ? AND `isIncome` = ? ORDER BY "
        "`beginDate`, `primaryKey`",
        {categoryKey, isIncome ? QStringLiteral("1") : QStringLiteral("0")}, [&](Statement& row) {
            if (auto line = asPlanItem(getObjectWithStatement(row, true)))
                lines.append(std::move(line));
        });
    if (!read)
        logMessage(QStringLiteral("The budget lines of %1 were not all read").arg(categoryKey));
    return lines;
}

// Nullopt stands for an unknown answer, as for an empty key, and must not be read as "no row".
std::optional<bool> PlanItemLogic::rowExists(const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    return askExists("SELECT EXISTS (SELECT 1 FROM `planItem` WHERE `primaryKey` = ?1)", key);
}

// The return value tells whether the read worked, and `type` what it found: true with an empty
// `type` means that no line is stored. With lines beginning on 1 March and 1 June, the rule type
// of the March line is answered.
bool PlanItemLogic::storedFirstLineType(const QString& categoryKey, bool isIncome,
                                        std::optional<qint32>& type)
{
    type.reset();
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    // Read from the rows, not from the live objects: the line being saved may be the earliest
    // one and already carry its new rule.
    return forEachRow(
        "SELECT `periodicity`.`periodicityType` FROM `planItem` JOIN `periodicity` "
        "ON `periodicity`.`primaryKey` = `planItem`.`periodicityPrimaryKey` WHERE "
        "`planItem`.`parentPrimaryKey` = ? AND `planItem`.`isIncome` = ? ORDER BY "
        "`planItem`.`beginDate`, `planItem`.`primaryKey` LIMIT 1",
        {categoryKey, isIncome ? QStringLiteral("1") : QStringLiteral("0")},
        [&](Statement& row) { type = sqliteColumnInt(row.get(), 0, store->database()); });
}

// -- rows

bool PlanItemLogic::writeRow(const PlanItemPtr& planItem, bool insert)
{
    BaseProvider* store = provider();
    if (!planItem || store == nullptr)
        return false;
    // A line that cannot be read back without its rule is not written.
    const auto rule = planItem->periodicity();
    if (!rule || rule->primaryKey().isEmpty())
        return false;
    // The rule logic is looked up before anything is written, so that a line is not stored when
    // there is no way to store its rule.
    findRowLogics();
    auto* rules = dynamic_cast<PeriodicityLogic*>(rowLogic(RuleRowLogic));
    if (rules == nullptr)
        return false;

    // Both statements take the same ten parameters in the same order, with the key last, so the
    // binding below serves either one.
    Statement statement = store->prepareStatement(
        insert ? "INSERT INTO `planItem` (`parentPrimaryKey`, `sum`, `beginDate`, `endDate`, "
                 "`periodicityPrimaryKey`, `isIncome`, `currencyKey`, `classTypePrimaryKey`, "
                 "`payeePrimaryKey`, `primaryKey`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
               : "UPDATE `planItem` SET `parentPrimaryKey` = ?, `sum` = ?, `beginDate` = ?, "
                 "`endDate` = ?, `periodicityPrimaryKey` = ?, `isIncome` = ?, `currencyKey` = ?, "
                 "`classTypePrimaryKey` = ?, `payeePrimaryKey` = ? WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqlite3_stmt* row = statement.get();
    // An absent reference is NULL in a new row and the empty text in an updated one; both read
    // back as absent.
    const auto bindReference = [&](int index, const QString& key) {
        if (insert && key.isEmpty())
            sqliteBindText(row, index, nullptr, -1);
        else
            sqliteBindString(row, index, key);
    };
    sqliteBindString(row, 1, planItem->parentPrimaryKey());
    sqliteBindDouble(row, 2, planItem->sum());
    // Dates are stored as whole seconds, the form in which fillFromRow() reads them back.
    sqliteBindInt64(row, 3, wholeSeconds(planItem->beginDate()));
    sqliteBindInt64(row, 4, wholeSeconds(planItem->endDate()));
    bindReference(5, rule->primaryKey());
    sqliteBindInt(row, 6, planItem->isIncome() ? 1 : 0);
    bindReference(7, keyOf(planItem->currency()));
    bindReference(8, keyOf(planItem->classType()));
    bindReference(9, keyOf(planItem->payee()));
    sqliteBindString(row, 10, planItem->primaryKey());
    if (!store->stepDone(statement, insert ? BaseProvider::WriteKind::Insert
                                           : BaseProvider::WriteKind::Update))
        return false;
    // This has to be asked before saveObject(), which enters the rule into memory itself; asked
    // afterwards, the rule would look known and the rollback callback would not be set.
    const bool ruleKnown = store->getObject(rule->primaryKey()) != nullptr;
    // By now the line's row is written. A failure here does not take it back; that is left to the
    // rollback of the surrounding transaction.
    if (!rules->saveObject(rule))
        return false;
    // A rule that joined memory with this write leaves it again should the write be rolled
    // back; its row goes with the rollback.
    if (!ruleKnown)
        store->onRollback([rules, rule] { rules->BaseLogic::deleteObject(rule); });
    return true;
}

bool PlanItemLogic::insertRow(const KeyedObjectPtr& object)
{
    const auto planItem = asPlanItem(object);
    // A new line makes its class the default one as well. The item can be used without a check
    // because writeRow() fails for null and the right side is then not evaluated.
    return writeRow(planItem, true) && applyDefaultClass(planItem->classType());
}

bool PlanItemLogic::updateRow(const KeyedObjectPtr& object)
{
    return writeRow(asPlanItem(object), false);
}

bool PlanItemLogic::deleteRow(const KeyedObjectPtr& object)
{
    const auto planItem = asPlanItem(object);
    BaseProvider* store = provider();
    if (!planItem || store == nullptr)
        return false;
    if (!execute("DELETE FROM `planItem` WHERE `primaryKey` = ?", {planItem->primaryKey()},
                 BaseProvider::WriteKind::Delete))
        return false;
    // A line without a rule is fully deleted at this point. Otherwise the rule goes too, since it
    // belongs to this line alone and nothing else would remove its row.
    const auto rule = planItem->periodicity();
    if (!rule || rule->primaryKey().isEmpty())
        return true;
    findRowLogics();
    auto* rules = dynamic_cast<PeriodicityLogic*>(rowLogic(RuleRowLogic));
    if (rules == nullptr || !rules->deleteObject(rule))
        return false;
    // The rule's row comes back with a rollback; its object goes back where readers find it.
    store->onRollback([rules, rule] { rules->BaseLogic::addObject(rule); });
    return true;
}

// Marks the class as the profile's default. Having nothing to mark counts as success, so a line
// without a class does not make its save fail; false comes just from an update that was tried and
// did not work.
bool PlanItemLogic::applyDefaultClass(const std::shared_ptr<ClassType>& classType)
{
    BaseProvider* store = provider();
    DatabaseProvider* open = databaseProvider();
    if (!classType || classType->primaryKey().isEmpty() || store == nullptr || open == nullptr)
        return true;
    // When the class is already the default, both the count query and the write are spared.
    // updateInfo() comes through here on each save, so this is the usual way out.
    const auto current = open->defaultClassType();
    if (current && current->primaryKey() == classType->primaryKey())
        return true;
    // A class without a row cannot be marked; the line keeps it all the same.
    if (countOf("SELECT COUNT(*) FROM `classType` WHERE `primaryKey` = ?",
                {classType->primaryKey()}) < 1)
        return true;
    auto* classes = store->logicFor<ClassTypeLogic, ClassType>();
    return classes == nullptr || classes->updateDefaultClassType(classType);
}

// Runs a query whose first column is a number and answers that number. Zero also stands for a read
// that failed, so use it where the two may be treated alike.
int PlanItemLogic::countOf(const char* sql, const QStringList& values)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return 0;
    int count = 0;
    if (!forEachRow(QByteArray(sql), values, [&](Statement& row) {
            count = sqliteColumnInt(row.get(), 0, store->database());
        }))
        return 0;
    return count;
}

// -- saving

void PlanItemLogic::touch(const PlanItemPtr& planItem)
{
    BaseProvider* store = provider();
    if (!planItem || store == nullptr)
        return;
    // Call this before changing a stored line: after a rollback the line is read again from its
    // row. The callback holds the line by shared pointer, which keeps it alive until then. The
    // line being saved is covered by LineState instead, as it may have no row yet.
    store->onRollback([this, planItem] { reloadObject(planItem); });
}

void PlanItemLogic::showParentCategoryAlert()
{
    const QString text = Strings::text("ParentCategoryUseError");
    // On the main thread, or without an application object, the alert is shown directly. From
    // another thread it is handed to the main one, with the text captured by value because this
    // function may have returned by then.
    if (QCoreApplication::instance() == nullptr || isMainThread()) {
        ShellHooks::current()->showAlertWithMessage(text);
        return;
    }
    onMain([text] { ShellHooks::current()->showAlertWithMessage(text); });
}

bool PlanItemLogic::savePlanItem(const PlanItemPtr& planItem,
                                 const std::shared_ptr<Categories>& category, double sum,
                                 const std::shared_ptr<ClassType>& classType,
                                 const std::shared_ptr<Payee>& payee,
                                 const std::shared_ptr<Currency>& currency,
                                 const QDateTime& beginDate, const QDateTime& endDate,
                                 const std::shared_ptr<Periodicity>& periodicity)
{
    // The short form is a local save: it is journaled, carries no merged record, tells the
    // observers and has the iCloud flag set.
    return savePlanItem(planItem, category, sum, classType, payee, currency, beginDate, endDate,
                        periodicity, true, SyncPtr(), true, true);
}

// Returns false, with the line's former values back in place, when a step of the save fails. A
// null category is allowed and stands for the budget of a whole flow; an invalid end date means
// that the line runs on without end.
bool PlanItemLogic::savePlanItem(const PlanItemPtr& planItem,
                                 const std::shared_ptr<Categories>& category, double sum,
                                 const std::shared_ptr<ClassType>& classType,
                                 const std::shared_ptr<Payee>& payee,
                                 const std::shared_ptr<Currency>& currency,
                                 const QDateTime& beginDate, const QDateTime& endDate,
                                 const std::shared_ptr<Periodicity>& periodicity, bool editSync,
                                 const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    BaseProvider* store = provider();
    if (!planItem || planItem->primaryKey().isEmpty() || store == nullptr)
        return false;
    // Nothing can be carved around a line without a begin or one that ends before it begins.
    if (!beginDate.isValid() || (endDate.isValid() && endDate < beginDate))
        return false;
    // Budgets are planned on leaf categories; another store already accepted its line.
    if (category && !syncFromICloud && category->hasSubcategories()) {
        showParentCategoryAlert();
        return false;
    }

    if (!beginTransaction()) {
        store->showDatabaseErrorAlertOnce();
        return false;
    }
    // The snapshot is taken and its callback registered before the first setter, so a failure in
    // any later step finds the old values ready.
    const LineState before(*planItem);
    store->onRollback([planItem, before] { before.restore(*planItem); });

    planItem->setParentPrimaryKey(category ? category->primaryKey() : QString());
    planItem->setSum(sum);
    // Without a category there is no flow to take over, so the line keeps the direction it came
    // with. changeBudget() relies on it to find the lines to carve.
    if (category)
        planItem->setIsIncome(category->flowType() == Categories::kIncome);
    planItem->setClassType(classType);
    planItem->setPayee(payee);
    planItem->setCurrency(currency);
    planItem->setBeginDate(beginDate);
    planItem->setEndDate(endDate);
    // The values are copied into the line's own rule, so the line does not end up holding the
    // caller's rule object.
    takeRule(*planItem, periodicity);

    const bool written = guarded("savePlanItem", false, [&] {
        // The order matters. changeBudget() compares the new rule with the stored rows, so it has
        // to run before storeLine() and updateInfo() overwrite them. updateInfo() comes last
        // because it lists the lines from the table and should find the saved one there. The first
        // step that fails keeps the rest from running, and the whole save is rolled back.
        return changeBudget(planItem, editSync, syncFromICloud, false, sendICloud) &&
               storeLine(planItem, editSync, syncFromICloud, sendICloud) &&
               updateInfo(planItem, editSync, syncFromICloud, false, sendICloud);
    });
    if (!written) {
        rollbackTransaction();
        store->showDatabaseErrorAlertOnce();
        return false;
    }

    // What the screens hold is refreshed only once the change is stored.
    store->afterCommit([this, category, withPerform] {
        if (category)
            category->clearActualCurrency();
        if (!withPerform)
            return;
        perform();
        // The provider is asked for again when the callback runs, instead of capturing the pointer
        // from the time of the save.
        if (BaseProvider* still = provider()) {
            if (auto* categories = still->logicFor<CategoryLogic, Categories>())
                categories->perform();
        }
    });
    if (!commitTransaction()) {
        store->showDatabaseErrorAlertOnce();
        return false;
    }
    return true;
}

bool PlanItemLogic::storeLine(const PlanItemPtr& planItem, bool editSync,
                              const SyncPtr& syncFromICloud, bool sendICloud)
{
    // A stored line saved again keeps its one row, whatever its old dates were.
    const std::optional<bool> exists = rowExists(planItem->primaryKey());
    // Asked after changeBudget(), so the choice between edit and add follows the rows as that step
    // left them. An unknown answer fails the save. Both calls pass false for the notification,
    // since savePlanItem() tells the observers after the commit.
    if (!exists)
        return false;
    return *exists ? editObject(planItem, editSync, syncFromICloud, false, sendICloud)
                   : addObject(planItem, editSync, syncFromICloud, false, sendICloud);
}

// Gives the lines of the same category and flow the class, currency, payee and repetition of the
// saved one. Sum and dates stay each line's own. It opens a transaction itself, so a failure
// halfway through undoes the lines already edited.
bool PlanItemLogic::updateInfo(const PlanItemPtr& planItem, bool editSync,
                               const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    if (!planItem || provider() == nullptr)
        return false;
    if (!beginTransaction())
        return false;
    const bool othersJournaled = journalsOtherLines(editSync, syncFromICloud);
    const bool written = guarded("updateInfo", false, [&] {
        const PlanItemList lines = linesOf(planItem->parentPrimaryKey(), planItem->isIncome());
        for (const PlanItemPtr& line : lines) {
            // Registered before the setters, so that a rollback also restores lines that were
            // changed in memory but not yet written.
            touch(line);
            line->setClassType(planItem->classType());
            line->setCurrency(planItem->currency());
            line->setPayee(planItem->payee());
            takeRule(*line, planItem->periodicity());
            // The saved line is in the list too and is written with the caller's own journal
            // settings. For a merged change with journaling on, it gets (true, record) while its
            // siblings get (false, null).
            const bool own = line->primaryKey() == planItem->primaryKey();
            if (!editObject(line, own ? editSync : othersJournaled,
                            own ? syncFromICloud : SyncPtr(), withPerform, sendICloud))
                return false;
        }
        // insertRow() does this just for new lines; repeating it here covers a stored line that
        // was given another class.
        return applyDefaultClass(planItem->classType());
    });
    if (!written) {
        rollbackTransaction();
        return false;
    }
    return commitTransaction();
}

// Expects a line whose dates were just cut. If validPeriod() still accepts them the line is
// stored, otherwise it is deleted, so a cut that leaves nothing usable does not leave an empty
// line behind.
bool PlanItemLogic::keepOrDelete(const PlanItemPtr& line, bool editSync,
                                 const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    return line->validPeriod()
               ? editObject(line, editSync, syncFromICloud, withPerform, sendICloud)
               : deleteObject(line, editSync, syncFromICloud, withPerform, sendICloud);
}

// Makes room for the line among the stored ones of its category and flow. A different kind of
// repetition clears them first; then an open line removes what follows its begin and shortens what
// precedes it, while a line with an end is carved out of whatever it overlaps.
bool PlanItemLogic::changeBudget(const PlanItemPtr& planItem, bool editSync,
                                 const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    BaseProvider* store = provider();
    if (!planItem || store == nullptr || !planItem->beginDate().isValid())
        return false;
    auto* categories = store->logicFor<CategoryLogic, Categories>();
    if (categories == nullptr)
        return false;

    const QString key = planItem->parentPrimaryKey();
    std::shared_ptr<Categories> category;
    if (!key.isEmpty()) {
        category = std::dynamic_pointer_cast<Categories>(categories->getObject(key));
    } else {
        // A line without a category budgets a whole flow; it is carved against the other lines
        // without a category as if they had one.
        category = std::make_shared<Categories>(Categories::blank);
        category->setFlowType(planItem->isIncome() ? Categories::kIncome : Categories::kExpense);
    }
    // A key that leads to no category gives nothing to carve against; the save goes on without
    // this step.
    if (!category)
        return true;
    const bool isIncome = category->flowType() == Categories::kIncome;

    // The line being saved is never written here, so every write is of another line.
    const bool othersJournaled = journalsOtherLines(editSync, syncFromICloud);
    if (!beginTransaction())
        return false;
    const bool written = guarded("changeBudget", false, [&] {
        std::optional<qint32> firstType;
        if (!storedFirstLineType(key, isIncome, firstType))
            return false;
        // No stored line was found, so there is nothing to make room in.
        if (!firstType)
            return true;
        const auto rule = planItem->periodicity();
        // A line without a rule counts as a single one. If the first stored line has the same
        // type, the others survive and are merely cut; if it differs, they are all cleared before
        // the carving starts.
        const qint32 type = rule ? rule->periodicityType() : Periodicity::TypeOnce;
        // The lines of a category repeat alike; another kind starts its budget afresh.
        if (*firstType != type && !categories->deleteAllPlanItems(category, othersJournaled,
                                                                  SyncPtr(), false, sendICloud))
            return false;
        if (!planItem->endDate().isValid()) {
            if (!categories->deleteAllPlanItemsFrom(planItem->beginDate(), category,
                                                    othersJournaled, SyncPtr(), false, sendICloud))
                return false;
            // linesOf() is called after the deletion, so the list holds what is left: lines that
            // began earlier and may still reach into the new one.
            return cutBefore(planItem, linesOf(key, isIncome), othersJournaled, SyncPtr(),
                             withPerform, sendICloud);
        }
        return carveAround(planItem, linesOf(key, isIncome), othersJournaled, SyncPtr(),
                           withPerform, sendICloud);
    });
    if (!written) {
        rollbackTransaction();
        return false;
    }
    // Waits for the commit, so that observers do not read a state that could still be rolled back.
    if (withPerform)
        store->afterCommit([this] { perform(); });
    return commitTransaction();
}

// Shortens the lines that begin earlier and reach the new begin. With a new begin on 15 March, an
// open line from 1 March gets the end that nearestEndDate() finds for 14 March, while one whose
// last day is 10 March is left alone.
bool PlanItemLogic::cutBefore(const PlanItemPtr& planItem, const PlanItemList& lines, bool editSync,
                              const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    const QDateTime firstDay = calendarDate(planItem->beginDate());
    const QDateTime dayBefore = dateByAddingDays(firstDay, -1);
    for (const PlanItemPtr& line : lines) {
        // The line being saved is written afterwards as a whole.
        if (line->primaryKey() == planItem->primaryKey())
            continue;
        // Ends are the midnight of the last day: a line whose last day is the new begin's day
        // still overlaps it.
        const bool beginsBefore = line->beginDate() < planItem->beginDate();
        // An invalid end means an open line, which reaches any later day. Otherwise the calendar
        // days are compared, so a last day of 15 March still counts as reaching a begin on 15
        // March at 10:00.
        const bool reaches =
            !line->endDate().isValid() || calendarDate(line->endDate()) >= firstDay;
        if (!beginsBefore || !reaches)
            continue;
        touch(line);
        line->setEndDate(line->nearestEndDate(dayBefore));
        if (!keepOrDelete(line, editSync, syncFromICloud, withPerform, sendICloud))
            return false;
    }
    return true;
}

// Frees the days from the new line's begin to its end, both included. For a new line from 10 to 20
// March: 1 to 31 March is split in two, 1 to 12 March is cut back to the 9th, 15 to 25 March is
// moved to begin from the 21st, and 12 to 18 March is deleted. The nearest-date methods and
// validPeriod() then decide the exact dates and whether a piece stays.
bool PlanItemLogic::carveAround(const PlanItemPtr& planItem, const PlanItemList& lines,
                                bool editSync, const SyncPtr& syncFromICloud, bool withPerform,
                                bool sendICloud)
{
    const QDateTime firstDay = calendarDate(planItem->beginDate());
    const QDateTime lastDay = calendarDate(planItem->endDate());
    const QDateTime dayBefore = dateByAddingDays(firstDay, -1);
    const QDateTime dayAfter = dateByAddingDays(lastDay, 1);
    for (const PlanItemPtr& line : lines) {
        if (line->primaryKey() == planItem->primaryKey())
            continue;
        // Both borders count as overlap: a line that begins on the new line's last day, or ends on
        // its first, shares that day with it.
        const bool overlaps =
            calendarDate(line->beginDate()) <= lastDay &&
            (!line->endDate().isValid() || calendarDate(line->endDate()) >= firstDay);
        if (!overlaps)
            continue;
        const bool beginsBefore = line->beginDate() < planItem->beginDate();
        // An open line ends after any date, so it is split or moved and does not fall into the
        // branch that deletes.
        const bool endsAfter = !line->endDate().isValid() || line->endDate() > planItem->endDate();
        touch(line);
        if (beginsBefore && endsAfter) {
            // The line spans the new one: its part after the new one goes on as a line of its
            // own, beginning at its first whole period there.
            const auto tail = line->copyPlanItem();
            // The tail is copied while the line still has its old end, so this has to stay ahead
            // of the setEndDate() below; copied later, it would carry the shortened end. A tail
            // without a valid period is not stored.
            tail->setBeginDate(tail->nearestBeginDate(dayAfter));
            if (tail->validPeriod() &&
                !addObject(tail, editSync, syncFromICloud, false, sendICloud))
                return false;
        }
        if (beginsBefore) {
            // This handles the part in front of the new line, both for a line that was split above
            // and for one that ends inside the new dates.
            line->setEndDate(line->nearestEndDate(dayBefore));
            if (!keepOrDelete(line, editSync, syncFromICloud, withPerform, sendICloud))
                return false;
        } else if (endsAfter) {
            // The line begins within the new dates and runs past them, so it keeps just the part
            // that starts after the last day.
            line->setBeginDate(line->nearestBeginDate(dayAfter));
            if (!keepOrDelete(line, editSync, syncFromICloud, withPerform, sendICloud))
                return false;
        } else if (!deleteObject(line, editSync, syncFromICloud, false, sendICloud)) {
            return false;
        }
    }
    return true;
}

// -- others

SyncPtr PlanItemLogic::getLastSyncItem(const QString& categoryKey)
{
    SyncLogic* journal = syncLogic();
    if (journal == nullptr)
        return nullptr;
    // The newest journal record by system date among the lines of the category. The join goes
    // through the stored lines, so records of lines already deleted are not considered. Null
    // stands for no record as well as for a failed read.
    SyncPtr last;
    if (!forEachRow("SELECT `sync`.* FROM `sync` JOIN `planItem` ON `sync`.`itemId` = "
                    "`planItem`.`primaryKey` WHERE `planItem`.`parentPrimaryKey` = ? ORDER BY "
                    "`sync`.`systemDate` DESC LIMIT 1",
                    {categoryKey},
                    [&](Statement& row) { last = journal->getSyncWithStatement(row); }))
        return nullptr;
    return last;
}

void PlanItemLogic::clearBudget(const std::shared_ptr<Categories>& /*category*/,
                                const QDateTime& /*from*/, const QDateTime& /*to*/,
                                bool /*isIncome*/)
{}

int PlanItemLogic::getStatisticPlanItemCount()
{
    return countOf("SELECT COUNT(*) FROM `planItem`", {});
}

int PlanItemLogic::getStatisticDifferentPlanItemCount()
{
    // Counts different parent keys, not lines: three lines spread over two categories give 2.
    return countOf("SELECT COUNT(DISTINCT `parentPrimaryKey`) FROM `planItem`", {});
}

int PlanItemLogic::getStatisticDifferentPlanItemCount(bool isIncome)
{
    // The flow is taken from the category and not from the line's own `isIncome`, with 1 asked for
    // income and 2 for expense. The inner join leaves out lines whose parent key has no category
    // row, so the two results need not add up to the count without a flow.
    return countOf("SELECT COUNT(DISTINCT `planItem`.`parentPrimaryKey`) FROM `planItem` JOIN "
                   "`category` ON `category`.`primaryKey` = `planItem`.`parentPrimaryKey` WHERE "
                   "`category`.`flowType` = ?",
                   {isIncome ? QStringLiteral("1") : QStringLiteral("2")});
}

} // namespace dorvask
