/*
 * Supplies the shared reference logic with what is particular to payees: the table, its columns,
 * how an entry is bound to a statement and how a row is read back. The base class drives these
 * overrides, so the column list, the binding and the reading have to agree with each other. The
 * search by name runs its own query and leaves turning the row into an object to the base class.
 * Registration gives the factory the function that makes this logic for a provider.
 */
#include "logic/PayeeLogic.h"

#include "foundation/LikeEscape.h"
#include "model/Payee.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

namespace dorvask {

namespace {

// Columns of table `payee` as `SELECT *` returns them.
enum Column
{
    // SQLite counts result columns from 0, and column 0 is not read here. The numbers follow the
    // column order of the table, so a change of that order has to be made here too.
    NameColumn = 1,
    ImageNameColumn = 2,
    EmailColumn = 3,
    DescriptionColumn = 4,
    IsDeletedColumn = 5,
};

} // namespace

PayeeLogic::PayeeLogic(BaseProvider& provider)
    : ReferenceSyncLogic(provider)
{}

void PayeeLogic::registerLogic()
{
    LogicFactory::registerLogic(Payee::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<PayeeLogic>(provider));
    });
}

QList<std::shared_ptr<Payee>> PayeeLogic::getArray(bool includeDeleted)
{
    return entriesAs<Payee>(entries(includeDeleted, false));
}

std::shared_ptr<Payee> PayeeLogic::searchPayee(const QString& text, bool increment)
{
    if (text.isEmpty())
        return nullptr;
    // The text is escaped before the wildcard is added, so a % typed in a name such as "50% Shop"
    // stands for itself and only the appended one matches a longer name.
    QString pattern = escapedForLike(text);
    if (increment)
        pattern.append(QLatin1Char('%'));
    // Of several matches the first by name is taken. The query does not look at isDeleted, so a
    // payee marked deleted can be found as well.
    std::shared_ptr<Payee> found;
    (void)forEachRow(
        "SELECT * FROM `payee` WHERE `name` LIKE ? ESCAPE '\\' ORDER BY `name` LIMIT 1", {pattern},
        [&](Statement& statement) {
            found = std::dynamic_pointer_cast<Payee>(getObjectWithStatement(statement, false));
        });
    return found;
}

QString PayeeLogic::checkPayeeForExisting(const QString& name)
{
    return keyOfName(name);
}

bool PayeeLogic::existPayee(const std::shared_ptr<Payee>& payee)
{
    return payee && rowExists(payee->primaryKey());
}

QLatin1String PayeeLogic::referenceTable() const
{
    return QLatin1String("payee");
}

QList<QLatin1String> PayeeLogic::valueColumns() const
{
    return {QLatin1String("name"), QLatin1String("imageName"), QLatin1String("email"),
            QLatin1String("description"), QLatin1String("isDeleted")};
}

// Binds in the order of valueColumns, from first to first + 4; a column added there needs its
// binding at the same place.
void PayeeLogic::bindValues(const BaseGuideObject& entry, sqlite3_stmt* statement, int first) const
{
    const auto& payee = static_cast<const Payee&>(entry);
    sqliteBindString(statement, first, payee.name());
    sqliteBindString(statement, first + 1, payee.imageName());
    sqliteBindString(statement, first + 2, payee.email());
    sqliteBindString(statement, first + 3, payee.description());
    sqliteBindInt(statement, first + 4, payee.isDeleted() ? 1 : 0);
}

QList<ReferenceSyncLogic::UseColumn> PayeeLogic::useColumns() const
{
    return {{QLatin1String("transactions"), QLatin1String("payeePrimaryKey")},
            {QLatin1String("planItem"), QLatin1String("payeePrimaryKey")}};
}

QLatin1String PayeeLogic::listOrderColumn() const
{
    return QLatin1String("name");
}

std::shared_ptr<BaseGuideObject> PayeeLogic::makeEntry() const
{
    return std::make_shared<Payee>(BaseObject::blank);
}

std::shared_ptr<BaseGuideObject> PayeeLogic::asEntry(const KeyedObjectPtr& object) const
{
    return std::dynamic_pointer_cast<Payee>(object);
}

void PayeeLogic::applyRow(BaseGuideObject& entry, sqlite3_stmt* statement, sqlite3* database) const
{
    auto& payee = static_cast<Payee&>(entry);
    payee.setName(sqliteColumnString(statement, NameColumn, database));
    payee.setImageName(sqliteColumnString(statement, ImageNameColumn, database));
    payee.setEmail(sqliteColumnString(statement, EmailColumn, database));
    payee.setDescription(sqliteColumnString(statement, DescriptionColumn, database));
    payee.setIsDeleted(sqliteColumnInt(statement, IsDeletedColumn, database) != 0);
}

} // namespace dorvask
