#include "logic/ClassTypeLogic.h"

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "model/ClassType.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QMutexLocker>

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

namespace {

// Columns of table `classType` as `SELECT *` returns them.
enum Column
{
    PrimaryKeyColumn = 0,
    NameColumn = 1,
    ImageNameColumn = 2,
    IsDeletedColumn = 4,
};

void applyRow(ClassType& classType, sqlite3_stmt* statement, sqlite3* database)
{
    classType.setName(sqliteColumnString(statement, NameColumn, database));
    classType.setImageName(sqliteColumnString(statement, ImageNameColumn, database));
    classType.setIsDeleted(sqliteColumnInt(statement, IsDeletedColumn, database) != 0);
}

struct SeedClass
{
    QLatin1String key;
    const char* nameKey;
    QLatin1String imageName;
    bool isDefault;
};

// Shared by every profile and every device, so they never change.
constexpr SeedClass kSeedClasses[] = {
    {QLatin1String("83910FBC-FFF0-4EE0-95CB-839DAABA7035"), "ClassTypeItemPersonal",
     QLatin1String("111"), true},
    {QLatin1String("02A760C2-B192-4C5B-8AB4-4A2DB0BFBA21"), "ClassTypeItemBusiness",
     QLatin1String("112"), false},
};

} // namespace

ClassTypeLogic::ClassTypeLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
{}

void ClassTypeLogic::registerLogic()
{
    LogicFactory::registerLogic(ClassType::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<ClassTypeLogic>(provider));
    });
}

QString ClassTypeLogic::personalClassTypePrimaryKey()
{
    return QString(kSeedClasses[0].key);
}

QString ClassTypeLogic::businessClassTypePrimaryKey()
{
    return QString(kSeedClasses[1].key);
}

KeyedObjectPtr ClassTypeLogic::getObjectWithStatement(Statement& statement, bool cash)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    sqlite3* database = store->database();
    const QString key = sqliteColumnString(statement.get(), PrimaryKeyColumn, database);
    if (key.isEmpty())
        return nullptr;
    // Held across the look-up and the registration, so two readers of one row on different
    // threads end up sharing one object.
    QMutexLocker lock(&listMutex());
    const KeyedObjectPtr known = store->getObject(key);
    if (auto classType = std::dynamic_pointer_cast<ClassType>(known);
        classType && classType->primaryKey() == key)
        return classType;
    auto classType = std::make_shared<ClassType>(BaseObject::blank);
    classType->setPrimaryKey(key);
    applyRow(*classType, statement.get(), database);
    // Another kind of object under the key keeps its place; this one is only answered.
    if (cash && !known) {
        store->setObject(classType, key);
        checkContainsObject(classType);
    }
    return classType;
}

void ClassTypeLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto classType = std::dynamic_pointer_cast<ClassType>(object);
    BaseProvider* store = provider();
    if (!classType || store == nullptr)
        return;
    Statement statement =
        store->prepareStatement("SELECT * FROM `classType` WHERE `primaryKey` = ?");
    if (!statement)
        return;
    sqliteBindString(statement.get(), 1, classType->primaryKey());
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return;
    applyRow(*classType, statement.get(), store->database());
    if (store->getObject(classType->primaryKey()) == object)
        checkContainsObject(object);
}

bool ClassTypeLogic::checkForUse(const KeyedObjectPtr& object)
{
    BaseProvider* store = provider();
    if (store == nullptr || !object)
        return true;
    Statement statement = store->prepareStatement(
        "SELECT EXISTS (SELECT 1 FROM `transactions` WHERE `classTypePrimaryKey` = ?1) "
        "OR EXISTS (SELECT 1 FROM `planItem` WHERE `classTypePrimaryKey` = ?1)");
    if (!statement)
        return true;
    sqliteBindString(statement.get(), 1, object->primaryKey());
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return true;
    return sqliteColumnInt(statement.get(), 0, store->database()) != 0;
}

int ClassTypeLogic::reportsCount()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return 0;
    Statement statement = store->prepareStatement("SELECT count(*) FROM `classType`");
    if (!statement || store->sqlite3_step(statement) != SQLITE_ROW)
        return 0;
    return sqliteColumnInt(statement.get(), 0, store->database());
}

void ClassTypeLogic::fillNewDatabase()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    const auto seed = [store] {
        ProviderTransaction tx(*store);
        if (!tx)
            return false;
        Statement clear = store->prepareStatement("DELETE FROM `classType`");
        if (!clear || !store->stepDone(clear, BaseProvider::WriteKind::Delete))
            return false;
        for (const SeedClass& seedClass : kSeedClasses) {
            Statement insert = store->prepareStatement(
                "INSERT INTO `classType` (`primaryKey`, `name`, `imageName`, `isDefault`, "
                "`isDeleted`) VALUES (?, ?, ?, ?, 0)");
            if (!insert)
                return false;
            sqliteBindString(insert.get(), 1, QString(seedClass.key));
            sqliteBindString(insert.get(), 2, Strings::text(seedClass.nameKey));
            sqliteBindString(insert.get(), 3, QString(seedClass.imageName));
            sqliteBindInt(insert.get(), 4, seedClass.isDefault ? 1 : 0);
            if (!store->stepDone(insert, BaseProvider::WriteKind::Insert))
                return false;
        }
        return tx.commit();
    };
    if (!seed())
        logMessage(QStringLiteral("The classes of the new profile were not written"));
    clearArrays();
}

QList<std::shared_ptr<ClassType>> ClassTypeLogic::getArray(bool includeDeleted)
{
    QList<std::shared_ptr<ClassType>> classes;
    BaseProvider* store = provider();
    if (store == nullptr)
        return classes;
    Statement statement = store->prepareStatement("SELECT * FROM `classType`");
    if (!statement)
        return classes;
    while (store->sqlite3_step(statement) == SQLITE_ROW) {
        const auto classType =
            std::dynamic_pointer_cast<ClassType>(getObjectWithStatement(statement, true));
        if (!classType)
            continue;
        // The list screens show what is stored, even where an unsaved edit changed the object.
        applyRow(*classType, statement.get(), store->database());
        checkContainsObject(classType);
        if (includeDeleted || !classType->isDeleted())
            classes.append(classType);
    }
    std::stable_sort(classes.begin(), classes.end(),
                     [](const std::shared_ptr<ClassType>& a, const std::shared_ptr<ClassType>& b) {
                         return a->name() < b->name();
                     });
    return classes;
}

bool ClassTypeLogic::isDefault(const std::shared_ptr<ClassType>& classType)
{
    BaseProvider* store = provider();
    if (store == nullptr || !classType)
        return false;
    Statement statement =
        store->prepareStatement("SELECT `isDefault` FROM `classType` WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, classType->primaryKey());
    return store->sqlite3_step(statement) == SQLITE_ROW &&
           sqliteColumnInt(statement.get(), 0, store->database()) != 0;
}

std::shared_ptr<ClassType> ClassTypeLogic::getDefaultClassType()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    Statement statement = store->prepareStatement(
        "SELECT * FROM `classType` ORDER BY `isDefault` DESC, `name` LIMIT 1");
    if (!statement)
        return nullptr;
    std::shared_ptr<ClassType> classType;
    const int result = store->sqlite3_step(statement);
    if (result == SQLITE_ROW)
        classType = std::dynamic_pointer_cast<ClassType>(getObjectWithStatement(statement, true));
    else if (result != SQLITE_DONE)
        return nullptr;
    if (DatabaseProvider* open = databaseProvider())
        open->setDefaultClassType(classType);
    return classType;
}

bool ClassTypeLogic::updateDefaultClassType(const std::shared_ptr<ClassType>& classType)
{
    BaseProvider* store = provider();
    if (store == nullptr || !classType || classType->primaryKey().isEmpty())
        return false;
    {
        ProviderTransaction tx(*store);
        if (!tx)
            return false;
        // Unmarking every row for a class without one would leave the profile with no default.
        Statement exists =
            store->prepareStatement("SELECT 1 FROM `classType` WHERE `primaryKey` = ?");
        if (!exists)
            return false;
        sqliteBindString(exists.get(), 1, classType->primaryKey());
        if (store->sqlite3_step(exists) != SQLITE_ROW)
            return false;
        exists.finalize();
        Statement mark =
            store->prepareStatement("UPDATE `classType` SET `isDefault` = (`primaryKey` = ?) "
                                    "WHERE `isDefault` <> (`primaryKey` = ?)");
        if (!mark)
            return false;
        sqliteBindString(mark.get(), 1, classType->primaryKey());
        sqliteBindString(mark.get(), 2, classType->primaryKey());
        if (!store->stepDone(mark) || !tx.commit())
            return false;
    }
    if (DatabaseProvider* open = databaseProvider())
        open->setDefaultClassType(classType);
    return true;
}

QString ClassTypeLogic::checkForExisting(const QString& name)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return QString();
    Statement statement =
        store->prepareStatement("SELECT `primaryKey` FROM `classType` WHERE `name` = ? LIMIT 1");
    if (!statement)
        return QString();
    sqliteBindString(statement.get(), 1, name);
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return QString();
    return sqliteColumnString(statement.get(), 0, store->database());
}

bool ClassTypeLogic::deleteObject(const KeyedObjectPtr& object, bool editSync,
                                  const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    const auto classType = std::dynamic_pointer_cast<ClassType>(object);
    if (!classType || classType->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    DatabaseProvider* open = databaseProvider();
    const std::shared_ptr<ClassType> previousDefault =
        open != nullptr ? open->defaultClassType() : nullptr;
    const bool wasDeleted = classType->isDeleted();

    if (!beginTransaction())
        return false;
    bool hard = false;
    const bool deleted =
        deleteInTransaction(classType, editSync, syncFromICloud, perform, sendICloud, hard);
    if (deleted && commitTransaction())
        return true;
    if (!deleted)
        rollbackTransaction();

    // The rows are as they were; memory follows them.
    if (open != nullptr)
        open->setDefaultClassType(previousDefault);
    if (hard && deleted) {
        BaseLogic::addObject(classType);
    } else if (!hard) {
        classType->setIsDeleted(wasDeleted);
        reloadObject(classType);
    }
    return false;
}

bool ClassTypeLogic::deleteInTransaction(const std::shared_ptr<ClassType>& classType, bool editSync,
                                         const SyncPtr& syncFromICloud, bool perform,
                                         bool sendICloud, bool& hard)
{
    DatabaseProvider* open = databaseProvider();
    const bool isTheDefault =
        isDefault(classType) ||
        (open != nullptr && BaseObject::isEqual(open->defaultClassType(), classType));
    if (isTheDefault) {
        // With no other live class the default stays where it is: a profile always has one.
        for (const std::shared_ptr<ClassType>& other : getArray()) {
            if (other->primaryKey() == classType->primaryKey())
                continue;
            if (!updateDefaultClassType(other))
                return false;
            break;
        }
    }
    hard = !checkForUse(classType) && isNeverSynchronised();
    if (hard)
        return BaseSyncLogic::deleteObject(classType, editSync, syncFromICloud, perform,
                                           sendICloud);
    classType->setIsDeleted(true);
    return BaseSyncLogic::editObject(classType, editSync, syncFromICloud, perform, sendICloud);
}

bool ClassTypeLogic::isNeverSynchronised() const
{
    const DatabaseProvider* open = databaseProvider();
    if (open == nullptr)
        return false;
    const std::optional<SystemInfo> info = open->systemInfoSnapshot();
    return info && info->syncCount() < 1;
}

void ClassTypeLogic::fillArrayFromDatabase()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    Statement statement = store->prepareStatement("SELECT * FROM `classType`");
    if (!statement)
        return;
    while (store->sqlite3_step(statement) == SQLITE_ROW)
        checkContainsObject(getObjectWithStatement(statement, true));
}

bool ClassTypeLogic::insertRow(const KeyedObjectPtr& object)
{
    const auto classType = std::dynamic_pointer_cast<ClassType>(object);
    BaseProvider* store = provider();
    if (!classType || store == nullptr)
        return false;
    // `isDefault` takes its column default: only updateDefaultClassType() moves the default.
    Statement statement =
        store->prepareStatement("INSERT INTO `classType` (`primaryKey`, `name`, `imageName`, "
                                "`isDeleted`) VALUES (?, ?, ?, ?)");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, classType->primaryKey());
    sqliteBindString(statement.get(), 2, classType->name());
    sqliteBindString(statement.get(), 3, classType->imageName());
    sqliteBindInt(statement.get(), 4, classType->isDeleted() ? 1 : 0);
    return store->stepDone(statement, BaseProvider::WriteKind::Insert);
}

bool ClassTypeLogic::updateRow(const KeyedObjectPtr& object)
{
    const auto classType = std::dynamic_pointer_cast<ClassType>(object);
    BaseProvider* store = provider();
    if (!classType || store == nullptr)
        return false;
    Statement statement = store->prepareStatement("UPDATE `classType` SET `name` = ?, "
                                                  "`imageName` = ?, `isDeleted` = ? "
                                                  "WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, classType->name());
    sqliteBindString(statement.get(), 2, classType->imageName());
    sqliteBindInt(statement.get(), 3, classType->isDeleted() ? 1 : 0);
    sqliteBindString(statement.get(), 4, classType->primaryKey());
    return store->stepDone(statement, BaseProvider::WriteKind::Update);
}

bool ClassTypeLogic::deleteRow(const KeyedObjectPtr& object)
{
    BaseProvider* store = provider();
    if (!object || store == nullptr)
        return false;
    Statement statement = store->prepareStatement("DELETE FROM `classType` WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, object->primaryKey());
    return store->stepDone(statement, BaseProvider::WriteKind::Delete);
}

} // namespace dorvask
