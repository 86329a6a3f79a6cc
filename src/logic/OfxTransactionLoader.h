#pragma once

#include "logic/OfxStatementImport.h"
#include "model/BankError.h"
#include "model/OfxAccount.h"
#include "model/OfxBankInfo.h"
#include "platform/OfxClient.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class BaseProvider;
class OfxFile;
class OfxTransaction;
class Payee;
class PayeeLogic;
class TransactionLogic;
class TransactionTypeLogic;

// Downloads one account's statement from its bank, turns it into import lines (new ones with
// their payee and a guessed category, already imported ones carrying the stored transaction)
// and hands them, with the balance the bank reported, to the statement import. The account
// logic makes one loader per download, on its download queue; a loader is used by one thread.
//
// The requests block until the bank answers, so the download refuses the main thread. Nothing
// that carries the user id or the password leaves in clear: reports and logs hold "xxxxxxxx".
//
// Also re-reads a saved statement file for the statement-file list.
class OfxTransactionLoader
{
public:
    using Maker = std::function<std::unique_ptr<OfxTransactionLoader>()>;
    using BalancePtr = std::shared_ptr<Balance>;
    using LinePtr = std::shared_ptr<OfxTransaction>;

    // A loader working in the provider's profile.
    explicit OfxTransactionLoader(BaseProvider& provider);
    virtual ~OfxTransactionLoader();

    // Downloads from the account's bank (from its update-from date when it has one) and, when
    // that worked, imports what is new. False with error set when the bank or the statement
    // failed; nothing is imported then. An account without a bank or a known kind of bank
    // account sends nothing and imports its empty statement.
    [[nodiscard]] virtual bool
    loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& balance,
                                        std::optional<BankError>& error);
    // How many of the loaded lines are new, that is ticked for import.
    [[nodiscard]] virtual qint32 countImportedTransaction() const;

    // The request of the account's kind (the demo bank's statement for the demo bank) and its
    // lines. A start date only when it lies before now; the end date now unless given.
    void loadTransactionsFromBank(const std::optional<OfxBankInfo>& bankInfo,
                                  const std::optional<OfxAccount>& account,
                                  const QDateTime& startDate, const QDateTime& endDate,
                                  const BalancePtr& forCashFlow, std::optional<BankError>& error);
    // The statement request of one kind; none with error set when a check or the bank failed,
    // none without error when there is no bank or no account to ask for.
    [[nodiscard]] std::optional<OfxStatement> loadBankingTransactionsFromBank(
        const std::optional<OfxBankInfo>& bankInfo, const std::optional<OfxAccount>& account,
        const QDateTime& startDate, const QDateTime& endDate, std::optional<BankError>& error);
    [[nodiscard]] std::optional<OfxStatement> loadCreditCardTransactionsFromBank(
        const std::optional<OfxBankInfo>& bankInfo, const std::optional<OfxAccount>& account,
        const QDateTime& startDate, const QDateTime& endDate, std::optional<BankError>& error);
    [[nodiscard]] std::optional<OfxStatement> loadInvestmentTransactionsFromBank(
        const std::optional<OfxBankInfo>& bankInfo, const std::optional<OfxAccount>& account,
        const QDateTime& startDate, const QDateTime& endDate, std::optional<BankError>& error);
    // The demonstration bank's statement, fetched from its address (it carries no sign-on) and
    // read as a bank statement whatever the account's kind. The copy kept while it is read is
    // removed on every path.
    [[nodiscard]] std::optional<OfxStatement>
    downloadDemo(const std::optional<OfxBankInfo>& bankInfo,
                 const std::optional<OfxAccount>& account, std::optional<BankError>& error);

    // A statement (none: no lines) into lines for the account, with the bank's balance.
    void loadBankingTransactionsFromStatement(const std::optional<OfxStatement>& statement,
                                              const BalancePtr& forCashFlow);
    void loadCreditCardTransactionsFromStatement(const std::optional<OfxStatement>& statement,
                                                 const BalancePtr& forCashFlow);
    void loadInvestmentTransactionsFromStatement(const std::optional<OfxStatement>& statement,
                                                 const BalancePtr& forCashFlow);
    // The lines into the account, stamped now, not replacing what was imported before. False
    // when the import stored nothing.
    [[nodiscard]] bool importTransactionIntoCashFlow(const BalancePtr& forCashFlow);

    // What the last statement read gave.
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] double balance() const { return m_balance; }
    [[nodiscard]] QDateTime balanceDate() const { return m_balanceDate; }
    [[nodiscard]] const QList<LinePtr>& transactions() const { return m_transactions; }
    [[nodiscard]] const std::optional<OfxAccount>& ofxAccount() const { return m_ofxAccount; }

    // Names the payee of a new line after the statement's payee text: a stored payee of that
    // name, else of the text cleaned of card numbers, amounts, dates and currency signs, else a
    // new payee named by the text when nothing had to be cleaned. Lines already imported are
    // left alone. Looks payees up in the open profile, or through the given logic.
    static void fillPayee(OfxTransaction& line);
    static void fillPayee(OfxTransaction& line, PayeeLogic* payees);
    // The same with the look-up of a payee by its whole name given.
    using PayeeSearch = std::function<std::shared_ptr<Payee>(const QString&)>;
    static void fillPayee(OfxTransaction& line, const PayeeSearch& search);

    // Reads a statement file of the documents folder for its period and account id; with
    // accounts, also whether one of them holds a line of the file (the first that does becomes
    // the file's account). The answer is always false: callers read the file record. A file
    // that cannot be read keeps what was filled before.
    static void getShortDopInfoAboutOFXFile(OfxFile& file);
    [[nodiscard]] static bool
    isImportedTransactionsInFile(OfxFile& file,
                                 const QList<std::shared_ptr<Balance>>& balanceArray);

    // A date text of the client: by the pattern, else as an OFX date; none for an empty text.
    [[nodiscard]] static QDateTime dateFromString(const QString& text, const QString& pattern);

    // A loader of the installed maker; a loader of the provider when none is installed or the
    // maker made none. Never null.
    [[nodiscard]] static std::unique_ptr<OfxTransactionLoader> make(BaseProvider& provider);
    // An empty maker puts the default back. Safe from any thread.
    static void setMaker(Maker maker);

protected:
    // For loaders of tests, which answer on their own: no profile.
    OfxTransactionLoader();
    OfxTransactionLoader(const OfxTransactionLoader&) = delete;
    OfxTransactionLoader& operator=(const OfxTransactionLoader&) = delete;

private:
    enum class StatementKind
    {
        Bank,
        CreditCard,
        Investment,
    };

    [[nodiscard]] std::optional<OfxStatement>
    requestStatement(StatementKind kind, const std::optional<OfxBankInfo>& bankInfo,
                     const std::optional<OfxAccount>& account, const QDateTime& startDate,
                     const QDateTime& endDate, std::optional<BankError>& error);
    void readStatement(StatementKind kind, const std::optional<OfxStatement>& statement,
                       const BalancePtr& forCashFlow);
    // What making a line asks, looked up once per statement.
    struct LineLogics
    {
        TransactionLogic* transactions = nullptr;
        TransactionTypeLogic* types = nullptr;
        PayeeLogic* payees = nullptr;
        OfxStatementImport::CategoryGuesses* guesses = nullptr;
        // The payees found for the texts met so far: the payees do not change while the lines
        // are made, and a statement names the same few payees on many lines.
        QHash<QString, std::shared_ptr<Payee>> payeesByText;
    };
    [[nodiscard]] LinePtr lineOfRow(StatementKind kind, const OfxStatement& statement,
                                    qsizetype index, LineLogics& logics,
                                    const BalancePtr& forCashFlow);
    [[nodiscard]] OfxStatementImport* statementImport() const;

    BaseProvider* m_provider = nullptr;
    bool m_loaded = false;
    double m_balance = 0;
    QDateTime m_balanceDate;
    QList<LinePtr> m_transactions;
    std::optional<OfxAccount> m_ofxAccount;
};

} // namespace dorvask
