/*
 * Keeps one table of keyed entries in step with the entities in memory, building its SQL from the
 * table and column names the hooks return. Rows come in through getObjectWithStatement(), which
 * finds or makes the entity for a key and files a newly registered one in the lists;
 * fillArrayFromDatabase() and entries() both read through it. Entities go out through insertRow(),
 * updateRow() and deleteRow(), where bindValues() has to follow the order of valueColumns().
 * deleteObject() runs prepareDelete(), the use check and then the removal or the hiding edit in
 * one transaction, and repairs memory when that fails.
 */
#include "logic/ReferenceSyncLogic.h"

#include "schema/DatabaseProvider.h"
#include "schema/SystemInfo.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QMutexLocker>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

namespace {

// The column name is also spelled out in the SQL of keyOfName(), updateRow() and deleteRow(), so a
// rename has to reach those as well.
constexpr QLatin1String kPrimaryKey("primaryKey");

} // namespace

bool ReferenceSyncLogic::deleteObject(const KeyedObjectPtr& object, bool editSync,
                                      const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    const std::shared_ptr<BaseGuideObject> entry = asEntry(object);
    if (!entry || entry->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    // Kept from before the transaction, because a failed delete has to put back the flag the entry
    // had, which may already have been true.
    const bool wasDeleted = entry->isDeleted();

    if (!beginTransaction())
        return false;
    std::function<void()> undo;
    bool hard = false;
    const auto deleteInTransaction = [&] {
        // The hook comes before the use check, so checkForUse() judges the rows as the hook left
        // them.
        if (!prepareDelete(entry, undo))
            return false;
        // Stays false when prepareDelete() fails, which sends the repair below down the branch for
        // entries that were not removed.
        hard = !checkForUse(entry) && isNeverSynchronised();
        // The base is named explicitly here and for editObject(); an unqualified deleteObject()
        // would dispatch back into this override and recurse.
        if (hard)
            return BaseSyncLogic::deleteObject(entry, editSync, syncFromICloud, perform,
                                               sendICloud);
        // Set before the edit, so the entry handed on already carries the hidden flag.
        entry->setIsDeleted(true);
        return BaseSyncLogic::editObject(entry, editSync, syncFromICloud, perform, sendICloud);
    };
    const bool deleted = deleteInTransaction();
    // A commit that fails falls through to the same repair of memory as a failed step.
    if (deleted && commitTransaction())
        return true;
    if (!deleted)
        rollbackTransaction();

    // The rows are as they were; memory follows them.
    if (undo)
        undo();
    // Both flags true means the removal itself worked and only the commit failed, so the entity is
    // added back to memory. A removal that failed by itself needs neither branch.
    if (hard && deleted) {
        BaseLogic::addObject(entry);
    } else if (!hard) {
        // The flag is put back by hand first, since reloadObject() changes nothing when it finds
        // no row.
        entry->setIsDeleted(wasDeleted);
        reloadObject(entry);
    }
    return false;
}

bool ReferenceSyncLogic::prepareDelete(const std::shared_ptr<BaseGuideObject>& /*entry*/,
                                       std::function<void()>& /*undo*/)
{
    return true;
}

KeyedObjectPtr ReferenceSyncLogic::getObjectWithStatement(Statement& statement, bool cash)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    // Registration and filing under one lock: a reader that finds the new entity in the map
    // also finds it in the lists.
    QMutexLocker lock(&listMutex());
    // The first callback accepts a known object only if it is of this logic's kind; the second
    // builds an entity for a key. The key is set there separately because applyRow() leaves it
    // out.
    const RowObject row = rowObject(
        statement, [this](const KeyedObjectPtr& known) { return asEntry(known) != nullptr; },
        [&](const QString& key) -> KeyedObjectPtr {
            const std::shared_ptr<BaseGuideObject> entry = makeEntry();
            if (!entry)
                return nullptr;
            entry->setPrimaryKey(key);
            applyRow(*entry, statement.get(), store->database());
            return entry;
        },
        cash);
    // An object that was not registered by this call is returned without touching the lists.
    if (row.registered)
        checkContainsObject(row.object);
    return row.object;
}

void ReferenceSyncLogic::reloadObject(const KeyedObjectPtr& object)
{
    const std::shared_ptr<BaseGuideObject> entry = asEntry(object);
    BaseProvider* store = provider();
    if (!entry || store == nullptr)
        return;
    Statement row = selectRow(referenceTable(), kPrimaryKey, entry->primaryKey());
    if (!row)
        return;
    applyRow(*entry, row.get(), store->database());
    // Only the very object the provider holds under this key is filed. Another instance with the
    // same key gets fresh fields but stays out of the lists.
    if (store->getObject(entry->primaryKey()) == object)
        checkContainsObject(object);
}

bool ReferenceSyncLogic::checkForUse(const KeyedObjectPtr& object)
{
    BaseProvider* store = provider();
    // True is the cautious answer here too: without a store or an object, nothing shows that the
    // entry is unused.
    if (store == nullptr || !object)
        return true;
    const QList<UseColumn> uses = useColumns();
    // Without this return the SQL would be a bare "SELECT " with no expression, fail to prepare
    // and report the entry as used.
    if (uses.isEmpty())
        return false;
    QStringList exists;
    // Each pair adds one EXISTS term. For pairs (a, x) and (b, y) the text becomes SELECT EXISTS
    // (SELECT 1 FROM `a` WHERE `x` = ?1) OR EXISTS (SELECT 1 FROM `b` WHERE `y` = ?1). The
    // numbered ?1 is one shared parameter, so a single bind serves all terms.
    for (const UseColumn& use : uses) {
        exists.append(QStringLiteral("EXISTS (SELECT 1 FROM `%1` WHERE `%2` = ?1)")
                          .arg(use.table, use.column));
    }
    Statement statement = store->prepareStatement(
        (QStringLiteral("SELECT ") + exists.join(QStringLiteral(" OR "))).toUtf8());
    // A delete is guarded by this answer: what cannot be read counts as used.
    if (!statement)
        return true;
    sqliteBindString(statement.get(), 1, object->primaryKey());
    // A SELECT without a FROM of its own yields one row whether or not the key is used, so any
    // other result is a failed read.
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return true;
    return sqliteColumnInt(statement.get(), 0, store->database()) != 0;
}

int ReferenceSyncLogic::reportsCount()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return 0;
    // Stays 0 when the read delivers no row, so a failed count looks the same as an empty table.
    int count = 0;
    (void)forEachRow(QStringLiteral("SELECT count(*) FROM `%1`").arg(referenceTable()).toUtf8(), {},
                     [&](Statement& statement) {
                         count = sqliteColumnInt(statement.get(), 0, store->database());
                     });
    return count;
}

QList<std::shared_ptr<BaseGuideObject>> ReferenceSyncLogic::entries(bool includeDeleted,
                                                                    bool rereadRows)
{
    QList<std::shared_ptr<BaseGuideObject>> list;
    BaseProvider* store = provider();
    if (store == nullptr)
        return list;
    (void)forEachRow(QStringLiteral("SELECT * FROM `%1`").arg(referenceTable()).toUtf8(), {},
                     [&](Statement& statement) {
                         const std::shared_ptr<BaseGuideObject> entry =
                             asEntry(getObjectWithStatement(statement, true));
                         if (!entry)
                             return;
                         // Comes before the hidden test below, so that test sees the flag as the
                         // row has it and not an older one from memory.
                         if (rereadRows) {
                             applyRow(*entry, statement.get(), store->database());
                             checkContainsObject(entry);
                         }
                         if (includeDeleted || !entry->isDeleted())
                             list.append(entry);
                     });
    // Stable, so entries of equal name keep the order in which the table returned them.
    std::stable_sort(
        list.begin(), list.end(),
        [](const std::shared_ptr<BaseGuideObject>& a, const std::shared_ptr<BaseGuideObject>& b) {
            return a->name() < b->name();
        });
    return list;
}

QString ReferenceSyncLogic::keyOfName(const QString& name)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return QString();
    // Stays empty when no row matches. The query has no ORDER BY, so with several rows of the same
    // name SQLite chooses which one counts.
    QString key;
    (void)forEachRow(QStringLiteral("SELECT `primaryKey` FROM `%1` WHERE `name` = ? LIMIT 1")
                         .arg(referenceTable())
                         .toUtf8(),
                     {name}, [&](Statement& statement) {
                         key = sqliteColumnString(statement.get(), 0, store->database());
                     });
    return key;
}

bool ReferenceSyncLogic::rowExists(const QString& key)
{
    return bool(selectRow(referenceTable(), kPrimaryKey, key));
}

bool ReferenceSyncLogic::isNeverSynchronised() const
{
    const DatabaseProvider* open = databaseProvider();
    if (open == nullptr)
        return false;
    const std::optional<SystemInfo> info = open->systemInfoSnapshot();
    // A count of 0 gives true, 1 or more gives false. A missing record also gives false, which
    // makes deleteObject() hide the entry instead of removing it.
    return info && info->syncCount() < 1;
}

void ReferenceSyncLogic::fillArrayFromDatabase()
{
    QString sql = QStringLiteral("SELECT * FROM `%1`").arg(referenceTable());
    if (const QLatin1String order = listOrderColumn(); !order.isEmpty())
        sql += QStringLiteral(" ORDER BY `%1`").arg(order);
    (void)forEachRow(sql.toUtf8(), {}, [this](Statement& statement) {
        // Files entities that were already registered too, which getObjectWithStatement() leaves
        // alone.
        checkContainsObject(getObjectWithStatement(statement, true));
    });
}

bool ReferenceSyncLogic::insertRow(const KeyedObjectPtr& object)
{
    const std::shared_ptr<BaseGuideObject> entry = asEntry(object);
    BaseProvider* store = provider();
    if (!entry || store == nullptr)
        return false;
    // The key takes the first place, which is why bindValues() starts at parameter 2. With value
    // columns a and b the text ends in (`primaryKey`, `a`, `b`) VALUES (?, ?, ?); the joining "`,
    // `" closes one quoted name and opens the next.
    QStringList columns{kPrimaryKey};
    QStringList parameters{QStringLiteral("?")};
    for (const QLatin1String column : valueColumns()) {
        columns.append(column);
        parameters.append(QStringLiteral("?"));
    }
    Statement statement =
        store->prepareStatement(QStringLiteral("INSERT INTO `%1` (`%2`) VALUES (%3)")
                                    .arg(referenceTable(), columns.join(QStringLiteral("`, `")),
                                         parameters.join(QStringLiteral(", ")))
                                    .toUtf8());
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, entry->primaryKey());
    bindValues(*entry, statement.get(), 2);
    return store->stepDone(statement, BaseProvider::WriteKind::Insert);
}

bool ReferenceSyncLogic::updateRow(const KeyedObjectPtr& object)
{
    const std::shared_ptr<BaseGuideObject> entry = asEntry(object);
    BaseProvider* store = provider();
    if (!entry || store == nullptr)
        return false;
    const QList<QLatin1String> values = valueColumns();
    QStringList assignments;
    for (const QLatin1String column : values)
        assignments.append(QStringLiteral("`%1` = ?").arg(column));
    Statement statement =
        store->prepareStatement(QStringLiteral("UPDATE `%1` SET %2 WHERE `primaryKey` = ?")
                                    .arg(referenceTable(), assignments.join(QStringLiteral(", ")))
                                    .toUtf8());
    if (!statement)
        return false;
    bindValues(*entry, statement.get(), 1);
    // The key's "?" stands last in the text, after those of the SET list: with three value columns
    // they take parameters 1 to 3 and the key takes 4.
    sqliteBindString(statement.get(), int(values.size()) + 1, entry->primaryKey());
    return store->stepDone(statement, BaseProvider::WriteKind::Update);
}

bool ReferenceSyncLogic::deleteRow(const KeyedObjectPtr& object)
{
    BaseProvider* store = provider();
    // The key is all this needs, so unlike the other two writes it does not ask asEntry() for the
    // kind.
    if (!object || store == nullptr)
        return false;
    Statement statement = store->prepareStatement(
        QStringLiteral("DELETE FROM `%1` WHERE `primaryKey` = ?").arg(referenceTable()).toUtf8());
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, object->primaryKey());
    return store->stepDone(statement, BaseProvider::WriteKind::Delete);
}

} // namespace dorvask
