#pragma once

#include "model/BankError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class OfxFile;
class OfxTransaction;

// Downloads one account's statements from its bank and imports the new transactions into the
// account. The account logic makes one loader per download, on its download queue.
//
// Until the statement import is built in, the installed maker makes none and the default loader
// imports nothing and reports no error; tests install loaders of their own.
class OfxTransactionLoader
{
public:
    using Maker = std::function<std::unique_ptr<OfxTransactionLoader>()>;

    virtual ~OfxTransactionLoader() = default;

    // Downloads from the account's bank (from its update-from date when it has one) and, when
    // that worked, imports what is new. False with error set when the bank or the statement
    // failed; nothing is imported then.
    [[nodiscard]] virtual bool
    loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& balance,
                                        std::optional<BankError>& error) = 0;
    // How many of the loaded transactions were chosen for import.
    [[nodiscard]] virtual qint32 countImportedTransaction() const = 0;

    // Names the payee of a new line after the statement's payee. Nothing yet: lines keep the
    // payee their transaction was made with.
    static void fillPayee(OfxTransaction& line);

    // Reading a statement file's period and account id through the bank client, and whether
    // one of its transactions is already imported into one of the accounts. Not built in yet:
    // both leave the file as it is, and the second answers false. Each call is noted (its name
    // and the file's name), so the file list's use of them can be followed.
    static void getShortDopInfoAboutOFXFile(OfxFile& file);
    [[nodiscard]] static bool
    isImportedTransactionsInFile(OfxFile& file,
                                 const QList<std::shared_ptr<Balance>>& balanceArray);
    // "getShortDopInfoAboutOFXFile: <file name>" and "isImportedTransactionsInFile: <file
    // name>", oldest first; taking them empties the list. Safe from any thread.
    [[nodiscard]] static QStringList takeFileReadingCalls();

    // A loader of the installed maker; the default loader when none is installed or the maker
    // made none. Never null.
    [[nodiscard]] static std::unique_ptr<OfxTransactionLoader> make();
    // An empty maker puts the default back. Safe from any thread.
    static void setMaker(Maker maker);

protected:
    OfxTransactionLoader() = default;
    OfxTransactionLoader(const OfxTransactionLoader&) = default;
    OfxTransactionLoader& operator=(const OfxTransactionLoader&) = default;
};

} // namespace dorvask
