/*
 * Seeds, reads and writes the rows of `classType` and looks after which class is the default. The
 * column, binding and conversion methods describe this table to the ReferenceSyncLogic base. The
 * default lives in two places, the `isDefault` column and the open DatabaseProvider;
 * updateDefaultClassType() changes the column first and the provider once that is committed.
 * prepareDelete() uses the same path to hand the default to another class before the current one
 * goes.
 */
#include "logic/ClassTypeLogic.h"

#include "foundation/Strings.h"
#include "model/ClassType.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

#include <iterator>

namespace dorvask {

namespace {

// Columns of table `classType` as `SELECT *` returns them.
enum Column
{
    // Positions count from 0 and depend on the table's column order, so a column added before
    // these shifts them. `isDefault` has no entry because applyRow() does not put it on the
    // object; isDefault() queries it instead.
    NameColumn = 1,
    ImageNameColumn = 2,
    IsDeletedColumn = 4,
};

struct SeedClass
{
    QLatin1String key;
    const char* nameKey;
    QLatin1String imageName;
    // Exactly one seed row has this set, so a new profile starts with a single default.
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
    : ReferenceSyncLogic(provider)
{}

void ClassTypeLogic::registerLogic()
{
    LogicFactory::registerLogic(ClassType::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<ClassTypeLogic>(provider));
    });
}

QString ClassTypeLogic::personalClassTypePrimaryKey()
{
    // Picked by position, so reordering kSeedClasses would swap the personal and business keys.
    return QString(kSeedClasses[0].key);
}

QString ClassTypeLogic::businessClassTypePrimaryKey()
{
    return QString(kSeedClasses[1].key);
}

bool ClassTypeLogic::fillNewDatabase()
{
    return replaceRows(
        QStringLiteral("classType"),
        "INSERT INTO `classType` (`primaryKey`, `name`, `imageName`, `isDefault`, "
        "`isDeleted`) VALUES (?, ?, ?, ?, 0)",
        int(std::size(kSeedClasses)),
        [](sqlite3_stmt* insert, int index) {
            // The index counts seed rows from 0, while bind positions start at 1. `isDeleted` is a
            // literal 0 in the statement and needs no binding.
            const SeedClass& seedClass = kSeedClasses[index];
            sqliteBindString(insert, 1, QString(seedClass.key));
            sqliteBindString(insert, 2, Strings::text(seedClass.nameKey));
            sqliteBindString(insert, 3, QString(seedClass.imageName));
            sqliteBindInt(insert, 4, seedClass.isDefault ? 1 : 0);
        },
        QStringLiteral("The classes of the new profile were not written"));
}

QList<std::shared_ptr<ClassType>> ClassTypeLogic::getArray(bool includeDeleted)
{
    // The list screens show what is stored, even where an unsaved edit changed the object.
    return entriesAs<ClassType>(entries(includeDeleted, true));
}

// Asks the database rather than the object. False also covers a missing store, a null class, a
// failed query and a key with no row, so it does not prove that the class exists.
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
    // A marked row sorts first; when none is marked, the first by name serves as the default.
    Statement statement = store->prepareStatement(
        "SELECT * FROM `classType` ORDER BY `isDefault` DESC, `name` LIMIT 1");
    if (!statement)
        return nullptr;
    std::shared_ptr<ClassType> classType;
    const int result = store->sqlite3_step(statement);
    // An empty table (SQLITE_DONE) is a valid answer and sets the provider's default to null. Any
    // other result is an error, which returns early and leaves that default alone.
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
        // The inner scope ends the life of tx before afterCommit() is called below.
        ProviderTransaction tx(*store);
        if (!tx)
            return false;
        // Unmarking every row for a class without one would leave the profile with no default.
        if (!rowExists(classType->primaryKey()))
            return false;
        // One statement moves the mark, and the WHERE limits it to rows whose value changes. Going
        // from personal to business sets business from 0 to 1 and personal from 1 to 0. Choosing
        // the current default again changes no row and still succeeds.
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
    // Inside a caller's transaction the mark is not stored until that commits; a rollback must
    // leave the provider's default where the rows still have it.
    if (DatabaseProvider* open = databaseProvider())
        store->afterCommit([open, classType] { open->setDefaultClassType(classType); });
    return true;
}

QString ClassTypeLogic::checkForExisting(const QString& name)
{
    return keyOfName(name);
}

QLatin1String ClassTypeLogic::referenceTable() const
{
    return QLatin1String("classType");
}

// The order must match bindValues(), which binds name, image and deleted flag at first, first + 1
// and first + 2; with first = 2 these are positions 2, 3 and 4.
QList<QLatin1String> ClassTypeLogic::valueColumns() const
{
    // `isDefault` is left to its column default: only updateDefaultClassType() moves the
    // default.
    return {QLatin1String("name"), QLatin1String("imageName"), QLatin1String("isDeleted")};
}

void ClassTypeLogic::bindValues(const BaseGuideObject& entry, sqlite3_stmt* statement,
                                int first) const
{
    sqliteBindString(statement, first, entry.name());
    sqliteBindString(statement, first + 1, entry.imageName());
    sqliteBindInt(statement, first + 2, entry.isDeleted() ? 1 : 0);
}

// Pairs of table and column that hold a class key; another table that refers to classes belongs in
// this list.
QList<ReferenceSyncLogic::UseColumn> ClassTypeLogic::useColumns() const
{
    return {{QLatin1String("transactions"), QLatin1String("classTypePrimaryKey")},
            {QLatin1String("planItem"), QLatin1String("classTypePrimaryKey")}};
}

std::shared_ptr<BaseGuideObject> ClassTypeLogic::makeEntry() const
{
    return std::make_shared<ClassType>(BaseObject::blank);
}

// Gives null for an object of another type, so the result must be tested before use.
std::shared_ptr<BaseGuideObject> ClassTypeLogic::asEntry(const KeyedObjectPtr& object) const
{
    return std::dynamic_pointer_cast<ClassType>(object);
}

void ClassTypeLogic::applyRow(BaseGuideObject& entry, sqlite3_stmt* statement,
                              sqlite3* database) const
{
    entry.setName(sqliteColumnString(statement, NameColumn, database));
    entry.setImageName(sqliteColumnString(statement, ImageNameColumn, database));
    entry.setIsDeleted(sqliteColumnInt(statement, IsDeletedColumn, database) != 0);
}

bool ClassTypeLogic::prepareDelete(const std::shared_ptr<BaseGuideObject>& entry,
                                   std::function<void()>& undo)
{
    const auto classType = std::dynamic_pointer_cast<ClassType>(entry);
    if (!classType)
        return false;
    DatabaseProvider* open = databaseProvider();
    if (open != nullptr) {
        // Captured before anything changes. It restores only the provider's default and does not
        // touch the marks in the rows.
        undo = [open, previousDefault = open->defaultClassType()] {
            open->setDefaultClassType(previousDefault);
        };
    }
    // Both places are checked because the provider can hold a default that no row marks:
    // getDefaultClassType() falls back to the first class by name.
    const bool isTheDefault =
        isDefault(classType) ||
        (open != nullptr && BaseObject::isEqual(open->defaultClassType(), classType));
    if (!isTheDefault)
        return true;
    // With no other live class the default stays where it is: a profile always has one.
    for (const std::shared_ptr<ClassType>& other : getArray()) {
        if (other->primaryKey() == classType->primaryKey())
            continue;
        // The first other class takes over, and a failure to move the default becomes the result
        // here. With only the two seed classes stored and personal as the default, deleting
        // personal makes business the default.
        return updateDefaultClassType(other);
    }
    return true;
}

} // namespace dorvask
