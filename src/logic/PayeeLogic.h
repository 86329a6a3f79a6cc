#pragma once

#include "logic/BaseSyncLogic.h"

#include <QList>
#include <QString>

#include <memory>

namespace dorvask {

class Payee;

// The payees of the open profile (table `payee`).
//
// A payee loses its row only when nothing refers to it and the profile was never
// synchronised; otherwise it is hidden (`isDeleted`) and journaled as an edit, because other
// devices may still hold transactions of it. The use check and the delete are one database
// transaction, so nothing can start using the payee in between.
class PayeeLogic : public BaseSyncLogic
{
public:
    explicit PayeeLogic(BaseProvider& provider);

    // Registers the maker under the name the payee entity names as its logic.
    static void registerLogic();

    using BaseSyncLogic::deleteObject;
    bool deleteObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                      bool perform, bool sendICloud) override;

    using BaseSyncLogic::getObjectWithStatement;
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override;
    // Overwrites the stored fields from the row; nothing when there is no row.
    void reloadObject(const KeyedObjectPtr& object) override;
    // True when a transaction or a budget line names the payee, and when that cannot be read.
    [[nodiscard]] bool checkForUse(const KeyedObjectPtr& object) override;
    // Every row, hidden ones included.
    [[nodiscard]] int reportsCount() override;

    // Every payee, hidden ones only when asked, by name.
    [[nodiscard]] QList<std::shared_ptr<Payee>> getArray(bool includeDeleted = false);
    // The first payee by name whose name is the text (with increment: begins with it), ASCII
    // letters in either case. The text is matched literally, "%" and "_" included. The payee
    // is not entered into the identity map (one already there is answered). Null for an empty
    // text or no match.
    [[nodiscard]] std::shared_ptr<Payee> searchPayee(const QString& text, bool increment);
    // The key of the first payee, hidden ones included, whose name is exactly the text (case
    // counts); empty when there is none.
    [[nodiscard]] QString checkPayeeForExisting(const QString& name);
    // Whether the payee's key has a row.
    [[nodiscard]] bool existPayee(const std::shared_ptr<Payee>& payee);

protected:
    void fillArrayFromDatabase() override;
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

private:
    [[nodiscard]] bool isNeverSynchronised() const;
};

} // namespace dorvask
