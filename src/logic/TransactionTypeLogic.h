#pragma once

#include "logic/BaseLogic.h"

#include <QList>
#include <QString>

#include <memory>

namespace dorvask {

class TransactionType;

// The nine fixed transaction types of the open profile (table `transactionType`). They never
// change between devices, so they are not journaled.
//
// The live list holds only the seven types a user picks, in the order of their identifiers;
// the opening balance and the balance adjustment, which the program makes by itself, are
// reached by identifier or key.
class TransactionTypeLogic : public BaseLogic
{
public:
    explicit TransactionTypeLogic(BaseProvider& provider);

    // Registers the maker under the name the type entity names as its logic.
    static void registerLogic();

    // The identity map's type, else its row, registered and filed. Null when there is none.
    KeyedObjectPtr getObject(const QString& key) override;
    // The type of the current row: the identity map's when it holds one, else a new one,
    // registered and filed.
    KeyedObjectPtr getObjectWithStatement(Statement& statement) override;
    // Files the type; the live list then leaves out the system types and stays in order.
    void checkContainsObject(const KeyedObjectPtr& object) override;

    // Looked up in the lists first, then in the table. Null when no type has it.
    [[nodiscard]] std::shared_ptr<TransactionType>
    getTransactionTypeByIdentifier(qint32 identifier);
    // The seven user types by identifier.
    [[nodiscard]] QList<std::shared_ptr<TransactionType>> getArray();
    // All nine by identifier.
    [[nodiscard]] QList<std::shared_ptr<TransactionType>> getArrayWithSystemTransaction();
    // The user types among those loaded so far, in the order loaded.
    [[nodiscard]] QList<std::shared_ptr<TransactionType>> arrayWithoutSystem();
    // Income (1): identifiers 1, 2, 4, 5; expense (2): 0, 2, 3, 6; nothing for another flow.
    [[nodiscard]] QList<std::shared_ptr<TransactionType>> getArrayByFlowType(qint32 flowType);

    // Writes the name, picture and identifier, then tells the observers. A failed write reads
    // the type back from its row.
    [[nodiscard]] bool editObject(const KeyedObjectPtr& object) override;
    void reloadObject(const KeyedObjectPtr& object) override;

    [[nodiscard]] static QString getTransactionTypePrimaryKeyByIndentifier(qint32 identifier);
    [[nodiscard]] std::shared_ptr<TransactionType> transactionTypeOpeningBalance();
    [[nodiscard]] std::shared_ptr<TransactionType> transactionTypeBalanceAdjasment();

    // The report filters offer only the seven user types.
    [[nodiscard]] int reportsCount() override;
    // Replaces every row by the nine types, named in the interface language.
    [[nodiscard]] bool fillNewDatabase() override;

protected:
    void fillArrayFromDatabase() override;

private:
    [[nodiscard]] QList<std::shared_ptr<TransactionType>> typesOfQuery(const char* sql,
                                                                       bool bindSystemKeys);
};

} // namespace dorvask
