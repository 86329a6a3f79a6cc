#include "logic/PayeeLogic.h"

#include "model/Payee.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QMutexLocker>

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

namespace {

// Columns of table `payee` as `SELECT *` returns them.
enum Column
{
    PrimaryKeyColumn = 0,
    NameColumn = 1,
    ImageNameColumn = 2,
    EmailColumn = 3,
    DescriptionColumn = 4,
    IsDeletedColumn = 5,
};

void applyRow(Payee& payee, sqlite3_stmt* statement, sqlite3* database)
{
    payee.setName(sqliteColumnString(statement, NameColumn, database));
    payee.setImageName(sqliteColumnString(statement, ImageNameColumn, database));
    payee.setEmail(sqliteColumnString(statement, EmailColumn, database));
    payee.setDescription(sqliteColumnString(statement, DescriptionColumn, database));
    payee.setIsDeleted(sqliteColumnInt(statement, IsDeletedColumn, database) != 0);
}

// What the user typed is matched as text: its own "%", "_" and "\" must not act as LIKE
// wildcards or escapes.
QString escapedForLike(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

} // namespace

PayeeLogic::PayeeLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
{}

void PayeeLogic::registerLogic()
{
    LogicFactory::registerLogic(Payee::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<PayeeLogic>(provider));
    });
}

KeyedObjectPtr PayeeLogic::getObjectWithStatement(Statement& statement, bool cash)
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
    if (auto payee = std::dynamic_pointer_cast<Payee>(known); payee && payee->primaryKey() == key)
        return payee;
    auto payee = std::make_shared<Payee>(BaseObject::blank);
    payee->setPrimaryKey(key);
    applyRow(*payee, statement.get(), database);
    // Another kind of object under the key keeps its place; this one is only answered.
    if (cash && !known) {
        store->setObject(payee, key);
        checkContainsObject(payee);
    }
    return payee;
}

void PayeeLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto payee = std::dynamic_pointer_cast<Payee>(object);
    BaseProvider* store = provider();
    if (!payee || store == nullptr)
        return;
    Statement statement = store->prepareStatement("SELECT * FROM `payee` WHERE `primaryKey` = ?");
    if (!statement)
        return;
    sqliteBindString(statement.get(), 1, payee->primaryKey());
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return;
    applyRow(*payee, statement.get(), store->database());
    if (store->getObject(payee->primaryKey()) == object)
        checkContainsObject(object);
}

bool PayeeLogic::checkForUse(const KeyedObjectPtr& object)
{
    BaseProvider* store = provider();
    if (store == nullptr || !object)
        return true;
    Statement statement = store->prepareStatement(
        "SELECT EXISTS (SELECT 1 FROM `transactions` WHERE `payeePrimaryKey` = ?1) "
        "OR EXISTS (SELECT 1 FROM `planItem` WHERE `payeePrimaryKey` = ?1)");
    if (!statement)
        return true;
    sqliteBindString(statement.get(), 1, object->primaryKey());
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return true;
    return sqliteColumnInt(statement.get(), 0, store->database()) != 0;
}

int PayeeLogic::reportsCount()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return 0;
    Statement statement = store->prepareStatement("SELECT count(*) FROM `payee`");
    if (!statement || store->sqlite3_step(statement) != SQLITE_ROW)
        return 0;
    return sqliteColumnInt(statement.get(), 0, store->database());
}

QList<std::shared_ptr<Payee>> PayeeLogic::getArray(bool includeDeleted)
{
    QList<std::shared_ptr<Payee>> payees;
    BaseProvider* store = provider();
    if (store == nullptr)
        return payees;
    Statement statement = store->prepareStatement("SELECT * FROM `payee`");
    if (!statement)
        return payees;
    while (store->sqlite3_step(statement) == SQLITE_ROW) {
        const auto payee =
            std::dynamic_pointer_cast<Payee>(getObjectWithStatement(statement, true));
        if (payee && (includeDeleted || !payee->isDeleted()))
            payees.append(payee);
    }
    std::stable_sort(payees.begin(), payees.end(),
                     [](const std::shared_ptr<Payee>& a, const std::shared_ptr<Payee>& b) {
                         return a->name() < b->name();
                     });
    return payees;
}

std::shared_ptr<Payee> PayeeLogic::searchPayee(const QString& text, bool increment)
{
    BaseProvider* store = provider();
    if (store == nullptr || text.isEmpty())
        return nullptr;
    QString pattern = escapedForLike(text);
    if (increment)
        pattern.append(QLatin1Char('%'));
    Statement statement = store->prepareStatement(
        "SELECT * FROM `payee` WHERE `name` LIKE ? ESCAPE '\\' ORDER BY `name` LIMIT 1");
    if (!statement)
        return nullptr;
    sqliteBindString(statement.get(), 1, pattern);
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Payee>(getObjectWithStatement(statement, false));
}

QString PayeeLogic::checkPayeeForExisting(const QString& name)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return QString();
    Statement statement =
        store->prepareStatement("SELECT `primaryKey` FROM `payee` WHERE `name` = ? LIMIT 1");
    if (!statement)
        return QString();
    sqliteBindString(statement.get(), 1, name);
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return QString();
    return sqliteColumnString(statement.get(), 0, store->database());
}

bool PayeeLogic::existPayee(const std::shared_ptr<Payee>& payee)
{
    BaseProvider* store = provider();
    if (store == nullptr || !payee)
        return false;
    Statement statement = store->prepareStatement("SELECT 1 FROM `payee` WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, payee->primaryKey());
    return store->sqlite3_step(statement) == SQLITE_ROW;
}

bool PayeeLogic::deleteObject(const KeyedObjectPtr& object, bool editSync,
                              const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    const auto payee = std::dynamic_pointer_cast<Payee>(object);
    if (!payee || payee->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    const bool wasDeleted = payee->isDeleted();

    if (!beginTransaction())
        return false;
    const bool hard = !checkForUse(payee) && isNeverSynchronised();
    bool deleted = false;
    if (hard) {
        deleted = BaseSyncLogic::deleteObject(payee, editSync, syncFromICloud, perform, sendICloud);
    } else {
        payee->setIsDeleted(true);
        deleted = BaseSyncLogic::editObject(payee, editSync, syncFromICloud, perform, sendICloud);
    }
    if (deleted && commitTransaction())
        return true;
    if (!deleted)
        rollbackTransaction();

    // The row is as it was; memory follows it.
    if (hard && deleted) {
        BaseLogic::addObject(payee);
    } else if (!hard) {
        payee->setIsDeleted(wasDeleted);
        reloadObject(payee);
    }
    return false;
}

bool PayeeLogic::isNeverSynchronised() const
{
    const DatabaseProvider* open = databaseProvider();
    if (open == nullptr)
        return false;
    const std::optional<SystemInfo> info = open->systemInfoSnapshot();
    return info && info->syncCount() < 1;
}

void PayeeLogic::fillArrayFromDatabase()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    Statement statement = store->prepareStatement("SELECT * FROM `payee` ORDER BY `name`");
    if (!statement)
        return;
    while (store->sqlite3_step(statement) == SQLITE_ROW)
        checkContainsObject(getObjectWithStatement(statement, true));
}

bool PayeeLogic::insertRow(const KeyedObjectPtr& object)
{
    const auto payee = std::dynamic_pointer_cast<Payee>(object);
    BaseProvider* store = provider();
    if (!payee || store == nullptr)
        return false;
    Statement statement =
        store->prepareStatement("INSERT INTO `payee` (`primaryKey`, `name`, `imageName`, "
                                "`email`, `description`, `isDeleted`) VALUES (?, ?, ?, ?, ?, ?)");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, payee->primaryKey());
    sqliteBindString(statement.get(), 2, payee->name());
    sqliteBindString(statement.get(), 3, payee->imageName());
    sqliteBindString(statement.get(), 4, payee->email());
    sqliteBindString(statement.get(), 5, payee->description());
    sqliteBindInt(statement.get(), 6, payee->isDeleted() ? 1 : 0);
    return store->stepDone(statement, BaseProvider::WriteKind::Insert);
}

bool PayeeLogic::updateRow(const KeyedObjectPtr& object)
{
    const auto payee = std::dynamic_pointer_cast<Payee>(object);
    BaseProvider* store = provider();
    if (!payee || store == nullptr)
        return false;
    Statement statement = store->prepareStatement(
        "UPDATE `payee` SET `name` = ?, `imageName` = ?, `email` = ?, `description` = ?, "
        "`isDeleted` = ? WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, payee->name());
    sqliteBindString(statement.get(), 2, payee->imageName());
    sqliteBindString(statement.get(), 3, payee->email());
    sqliteBindString(statement.get(), 4, payee->description());
    sqliteBindInt(statement.get(), 5, payee->isDeleted() ? 1 : 0);
    sqliteBindString(statement.get(), 6, payee->primaryKey());
    return store->stepDone(statement, BaseProvider::WriteKind::Update);
}

bool PayeeLogic::deleteRow(const KeyedObjectPtr& object)
{
    BaseProvider* store = provider();
    if (!object || store == nullptr)
        return false;
    Statement statement = store->prepareStatement("DELETE FROM `payee` WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, object->primaryKey());
    return store->stepDone(statement, BaseProvider::WriteKind::Delete);
}

} // namespace dorvask
