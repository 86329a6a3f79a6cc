#pragma once

#include "logic/ReferenceSyncLogic.h"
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
// A class in use by a transaction or a budget line is hidden rather than removed (see
// ReferenceSyncLogic). Deleting the default class first hands the default to the first other
// live class by name, inside the delete's transaction.
class ClassTypeLogic : public ReferenceSyncLogic, public ClassTypeDefaultsLogic
{
public:
    explicit ClassTypeLogic(BaseProvider& provider);

    // Registers the maker under the name the class entity names as its logic.
    static void registerLogic();

    // The fixed keys of the two classes every new profile starts with.
    [[nodiscard]] static QString personalClassTypePrimaryKey();
    [[nodiscard]] static QString businessClassTypePrimaryKey();

    // Replaces every row by the two classes of a new profile, "personal" as the default.
    [[nodiscard]] bool fillNewDatabase() override;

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
    [[nodiscard]] QLatin1String referenceTable() const override;
    [[nodiscard]] QList<QLatin1String> valueColumns() const override;
    void bindValues(const BaseGuideObject& entry, sqlite3_stmt* statement,
                    int first) const override;
    [[nodiscard]] QList<UseColumn> useColumns() const override;
    [[nodiscard]] std::shared_ptr<BaseGuideObject> makeEntry() const override;
    [[nodiscard]] std::shared_ptr<BaseGuideObject>
    asEntry(const KeyedObjectPtr& object) const override;
    void applyRow(BaseGuideObject& entry, sqlite3_stmt* statement,
                  sqlite3* database) const override;
    // Hands the default over when the class holds it; undo gives the provider its previous
    // default back.
    [[nodiscard]] bool prepareDelete(const std::shared_ptr<BaseGuideObject>& entry,
                                     std::function<void()>& undo) override;
};

} // namespace dorvask
