#pragma once

#include "logic/BaseSyncLogic.h"
#include "storage/ProfileDefaultsLogic.h"

#include <QList>
#include <QString>

#include <memory>

namespace dorvask {

class ClassType;

// The transaction classes of the open profile (table `classType`) and the default class: the
// class used last, marked by its row's `isDefault` and held by the provider as
// defaultClassType().
//
// A class loses its row only when nothing refers to it and the profile was never synchronised;
// otherwise it is hidden (`isDeleted`) and journaled as an edit, because other devices may
// still hold transactions of it. Deleting the default class first hands the default to the
// first other live class by name. The use check, the hand-over and the delete are one database
// transaction, so nothing can start using the class in between and a failure undoes all of it.
class ClassTypeLogic : public BaseSyncLogic, public ClassTypeDefaultsLogic
{
public:
    explicit ClassTypeLogic(BaseProvider& provider);

    // Registers the maker under the name the class entity names as its logic.
    static void registerLogic();

    // The fixed keys of the two classes every new profile starts with.
    [[nodiscard]] static QString personalClassTypePrimaryKey();
    [[nodiscard]] static QString businessClassTypePrimaryKey();

    using BaseSyncLogic::deleteObject;
    bool deleteObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                      bool perform, bool sendICloud) override;

    using BaseSyncLogic::getObjectWithStatement;
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override;
    // Overwrites the stored fields from the row; nothing when there is no row.
    void reloadObject(const KeyedObjectPtr& object) override;
    // True when a transaction or a budget line names the class, and when that cannot be read.
    [[nodiscard]] bool checkForUse(const KeyedObjectPtr& object) override;
    // Every row, hidden ones included.
    [[nodiscard]] int reportsCount() override;
    // Replaces every row by the two classes of a new profile, "personal" as the default.
    void fillNewDatabase() override;

    // Every class, each read again from its row, hidden ones only when asked, by name.
    [[nodiscard]] QList<std::shared_ptr<ClassType>> getArray(bool includeDeleted = false);
    // Whether the class's row is marked as the default.
    [[nodiscard]] bool isDefault(const std::shared_ptr<ClassType>& classType);
    // The marked class (any class when none is marked) made the provider's default; null for
    // an empty table.
    std::shared_ptr<ClassType> getDefaultClassType() override;
    // Marks the class's row alone as the default and makes it the provider's default. False,
    // with rows and provider as they were, when the class has no row or the write failed.
    [[nodiscard]] bool updateDefaultClassType(const std::shared_ptr<ClassType>& classType);
    // The key of the first class, hidden ones included, whose name is exactly the text; empty
    // when there is none.
    [[nodiscard]] QString checkForExisting(const QString& name);

protected:
    void fillArrayFromDatabase() override;
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

private:
    // The delete without the surrounding transaction: hand-over, then hard or soft.
    [[nodiscard]] bool deleteInTransaction(const std::shared_ptr<ClassType>& classType,
                                           bool editSync, const SyncPtr& syncFromICloud,
                                           bool perform, bool sendICloud, bool& hard);
    [[nodiscard]] bool isNeverSynchronised() const;
};

} // namespace dorvask
