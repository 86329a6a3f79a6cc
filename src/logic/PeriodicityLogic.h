#pragma once

#include "logic/BaseLogic.h"
#include "storage/CachedStatement.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace dorvask {

class Periodicity;

// The repetition rules of the open profile (table `periodicity`). A rule belongs to the one
// transaction or budget line that names it and travels inside it, so rules are neither listed
// nor journaled; their owners save, read and delete them here.
class PeriodicityLogic : public BaseLogic
{
public:
    explicit PeriodicityLogic(BaseProvider& provider);

    // Registers the maker under the name the rule entity names as its logic.
    static void registerLogic();

    // The identity map's rule, else its row, registered. Null when there is none.
    KeyedObjectPtr getObject(const QString& key) override;
    KeyedObjectPtr getObjectWithStatement(Statement& statement) override;
    // getObject() of every key at once, reading the rules not in the identity map in a few
    // statements. Keys without a rule, or whose rows could not be read, are left out.
    [[nodiscard]] QHash<QString, std::shared_ptr<Periodicity>> getObjects(const QStringList& keys);
    // Always empty: rules are reached through their owners.
    [[nodiscard]] QList<std::shared_ptr<Periodicity>> getArray();

    // Each writes its row and only then changes memory and tells the observers; false, with
    // memory as before, when the write failed (a failed edit reads the rule back from its row).
    [[nodiscard]] bool addObject(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool editObject(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteObject(const KeyedObjectPtr& object) override;
    // An edit when the rule's key has a row, else an add.
    [[nodiscard]] bool saveObject(const KeyedObjectPtr& object);

    void reloadObject(const KeyedObjectPtr& object) override;
    // A rule is never shared, so nothing else can be using it.
    [[nodiscard]] bool checkForUse(const KeyedObjectPtr& object) override;

private:
    // Nullopt when the table could not be read.
    [[nodiscard]] std::optional<bool> rowExists(const QString& key);

    // Every saved transaction saves its rule: kept prepared.
    CachedStatement m_ruleExists;
    CachedStatement m_insertRule;
    CachedStatement m_ruleByKey;
};

} // namespace dorvask
