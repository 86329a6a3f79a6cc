#pragma once

#include "logic/BaseSyncLogic.h"
#include "model/ProfileServices.h"

#include <QString>

#include <functional>
#include <memory>

struct sqlite3;

namespace dorvask {

class Balance;
class OfxBalance;
class TransactionLogic;

// The balances the banks last reported for the profile's accounts (table `ofxBalance`), and what
// the user does with a difference between one and the account's own balance: book it as a
// balance adjustment or leave it be. Either way the statement's date is cleared, which marks the
// difference as handled, and the account's status is computed again.
//
// Records are journalled like every other entity. A change is one database transaction: when a
// write fails, nothing stays changed (rows, journal, the record and the account in memory), the
// caller hears false and the profile's database alert shows once.
//
// The statement import brings a fuller logic of its own; until it is installed, this one answers.
class OfxBalanceLogic : public BaseSyncLogic, public OfxBalanceLookup
{
public:
    using BalancePtr = std::shared_ptr<Balance>;
    using OfxBalancePtr = std::shared_ptr<OfxBalance>;

    explicit OfxBalanceLogic(BaseProvider& provider);

    // Registers the maker under the name the record names as its logic, unless a logic is
    // already registered under it.
    static void registerLogic();

    using BaseSyncLogic::getObjectWithStatement;
    // The account's record; null when the bank never reported a balance for it, for an empty
    // key or when it cannot be read. Safe from any thread: off the main thread the answer is a
    // copy of the stored row, not the record itself.
    OfxBalancePtr getObjectByBalancePrimaryKey(const QString& key) override;
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override;
    void reloadObject(const KeyedObjectPtr& object) override;

    // Books the difference between the bank's balance and the account's sum, when it is 2^-23
    // or more: added to the adjustment already booked for the same statement (dated now), or
    // as a new balance adjustment on the account, dated now. The account's sum becomes the
    // bank's balance. The statement is marked handled whether or not anything was booked.
    // False, with nothing changed, without an account or record, or when a write failed.
    // Main thread only.
    [[nodiscard]] bool createAdjustmentForBalance(const BalancePtr& balance);
    // Marks the account's statement handled without booking. False, with nothing changed,
    // without an account or record, or when the write failed. Main thread only.
    [[nodiscard]] bool ignoreAdjustmentForBalance(const BalancePtr& balance);

    // The key of the adjustment booked for a statement dated so.
    [[nodiscard]] static QString adjustmentKey(const QDateTime& ofxBalanceDate);

protected:
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;

private:
    [[nodiscard]] TransactionLogic* transactionLogic() const;
    [[nodiscard]] bool writeRow(const KeyedObjectPtr& object, bool insert);
    // Clears the statement date, stores the record and books through `book` inside one
    // transaction; the record's date comes back when anything fails.
    [[nodiscard]] bool markHandled(const OfxBalancePtr& record, const char* operation,
                                   const std::function<bool()>& book);
    static void fillFromRow(OfxBalance& record, Statement& statement, sqlite3* database);
};

} // namespace dorvask
