#pragma once

#include "import/OfxStatementScanner.h"
#include "import/StatementAccount.h"
#include "logic/TransactionLogic.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class BaseProvider;
class CategoryLogic;
class OfxTransaction;
class Payee;

// Reads one statement file of the documents folder into import lines, or refuses it saying why,
// and then carries the lines through the checks before an import: lines already imported,
// stored rows that may be the same payments, and which lines are ticked.
//
// A refused file leaves nothing behind: no lines, no normalised copy. Main thread only.
class OfxFileParser
{
public:
    using Lines = QList<std::shared_ptr<OfxTransaction>>;

    // A reader only for the text helpers.
    OfxFileParser();
    // A reader of the file, working in the open profile.
    explicit OfxFileParser(const QString& filePath);
    ~OfxFileParser();
    OfxFileParser(const OfxFileParser&) = delete;
    OfxFileParser& operator=(const OfxFileParser&) = delete;

    [[nodiscard]] QString filePath() const { return m_filePath; }
    // The name the normalised copy takes, with ".tmp" added; the file's own name when empty.
    // Only a plain file name is taken.
    [[nodiscard]] QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }

    // Reads the file. False with refusal() set when it was not read; nothing is kept then.
    [[nodiscard]] bool parse();
    [[nodiscard]] const StatementRefusal& refusal() const { return m_refusal; }
    // The reason as the user reads it.
    [[nodiscard]] static QString refusalText(const StatementRefusal& refusal);

    // Where the normalised copy goes (the open profile's folder); empty when there is no such
    // place or the name is not a plain file name.
    [[nodiscard]] QString tmpFilePath() const;

    [[nodiscard]] QString currencyKey() const { return m_currencyKey; }
    [[nodiscard]] QString accountId() const { return m_accountId; }
    [[nodiscard]] QString accountType() const { return m_accountType; }
    [[nodiscard]] QString bankId() const { return m_bankId; }
    // The bank account the statement is for: its bank, id and type.
    [[nodiscard]] StatementAccount statementAccount() const;
    [[nodiscard]] QDateTime getdateStart() const { return m_dateStart; }
    [[nodiscard]] QDateTime getdateEnd() const { return m_dateEnd; }
    void setDateStart(const QDateTime& date) { m_dateStart = date; }
    void setDateEnd(const QDateTime& date) { m_dateEnd = date; }
    // Sorted by date, oldest first.
    [[nodiscard]] const Lines& transactions() const { return m_transactions; }
    [[nodiscard]] bool imported() const { return m_imported; }
    [[nodiscard]] double availableBalanceSum() const { return m_availableBalanceSum; }
    [[nodiscard]] QDateTime availableBalanceDate() const { return m_availableBalanceDate; }
    // The account's balance once the ticked lines are imported, in the account's currency: its
    // balance now, with the ticked new lines, the ticked lines imported before in place of what
    // they replace, and without the hand-entered transactions the ticked lines are tied to; a
    // first import into an account ends at the bank's balance. 0 without an account.
    [[nodiscard]] double sumAfterImport() const;

    // ---- Checks before an import ----------------------------------------------------------

    // Matches the line against the register: already imported (a copy of the stored
    // transaction, with the statement's date and amount) or new, typed by sign and kind.
    std::shared_ptr<OfxTransaction> insertData(const std::shared_ptr<OfxTransaction>& line);
    // The account of the last imported line on a live cash account or card; else the account of
    // the last import; else the profile's default account.
    [[nodiscard]] std::shared_ptr<Balance> getOfxCashForTransactionsArray(const Lines& lines);
    [[nodiscard]] std::shared_ptr<Balance> balance() const { return m_balance; }
    // Chooses the account and, when the reported balance is not what the new lines add up to,
    // looks for stored rows they may duplicate. The same account again changes nothing.
    void setBalance(const std::shared_ptr<Balance>& balance);
    [[nodiscard]] bool needShowWarningDuplicate() const { return m_needShowWarningDuplicate; }
    [[nodiscard]] bool showDuplicateWarning() const { return m_showDuplicateWarning; }
    // Turning it on puts the lines with candidates first.
    void setShowDuplicateWarning(bool show);
    [[nodiscard]] const Lines& confirmationTransactionsArray() const
    {
        return m_confirmationTransactionsArray;
    }
    // The duplicate windows of the lines that are not imported, in line order.
    [[nodiscard]] QList<TransactionLogic::ConfirmationCondition> getConfirmationConditions() const;
    void calculateConfirmationTransactionsArray();
    void reloadConfirmationTransactionsArray();
    // Records the candidate (null: none) as the line's match; one stored row matches one line.
    void selectConfirmationTransaction(const std::shared_ptr<OfxTransaction>& candidate,
                                       const std::shared_ptr<OfxTransaction>& line);
    void selectAll();
    // Ticks the lines that are new: neither imported before, nor repeated, nor possibly in the
    // register already. What a statement shows when it is opened.
    void selectNewLines();
    // True when a line is ticked; otherwise the user is told and the answer is false.
    [[nodiscard]] bool checkSelectedTransaction();

    // ---- Imported-file memory ---------------------------------------------------------------
    //
    // One property list in the documents folder, shared by every profile: for each statement
    // file seen, keyed by the MD5 of its bytes, the account it went to, its period and whether
    // it was imported. Every read-change-write of the file holds one process-wide lock (one
    // program runs per documents folder) and the file is replaced atomically. A memory that
    // cannot be read is moved aside as "<name>.damaged-<local time>" and counts as missing.
    // A file without a digest (unreadable) is never looked up or stored. Safe from any thread.

    // The record of the file's content; nullopt when there is none.
    [[nodiscard]] static std::optional<QVariantMap>
    getPreferenceForOFXFilePath(const QString& path);
    // Remembers this reader's file: its name, account id, account, period and the flag. False
    // when nothing was stored (no digest, the memory could not be written).
    [[nodiscard]] bool createPreferenceOfOFXFile(bool imported);
    // Stores the record under the digest of the documents folder's file named by its
    // "fileName"; false when there is no such file or nothing was written.
    [[nodiscard]] static bool addFileToDictionaryOfHashs(const QVariantMap& record);
    // Removes the hidden per-file record an earlier version kept beside the statement file.
    // True when there is none left.
    [[nodiscard]] bool deletePreferenceFile();

    // The record under a digest; nullopt for none and for an empty digest.
    [[nodiscard]] static std::optional<QVariantMap> preferenceForDigest(const QString& digest);
    // Every record by digest; empty when there is no memory.
    [[nodiscard]] static QVariantMap allPreferences();
    // Stores the record under the digest, replacing an earlier one; values a property list
    // cannot carry are left out. False for an empty digest or when nothing was written.
    [[nodiscard]] static bool storePreference(const QString& digest, const QVariantMap& record);
    // Writes the records as a new memory, only while there is none (a damaged one counts as
    // none); a record stored meanwhile wins over the one given here. False when a memory
    // already existed or nothing could be written.
    [[nodiscard]] static bool createMemory(const QVariantMap& recordsByDigest);
    // True when there is a memory, or one that cannot be opened now; false when there is
    // none, a damaged one included (it is moved aside here).
    [[nodiscard]] static bool memoryExists();
    // The record without the values a property list cannot carry: dates outside the years
    // the format holds, texts with control characters, values of other types.
    [[nodiscard]] static QVariantMap writableRecord(const QVariantMap& record);

    // The file's MD5 as statement files are known by; empty when it cannot be read. Kept by
    // path, size and modification time for the life of the program, so an unchanged file is
    // read once.
    [[nodiscard]] static QString cachedFileMD5(const QString& path);
    // The kept digest when the file is unchanged since it was hashed; empty otherwise. Reads
    // nothing but the file's size and time.
    [[nodiscard]] static QString knownFileMD5(const QString& path);
    // Forgets every kept digest.
    static void clearDigestCache();
    // Told (on the hashing thread) of each file actually hashed; for tests. Empty: nobody.
    static void setDigestRecorder(std::function<void(const QString& path)> recorder);

    // Record keys.
    static const QString kRecordFileName;
    static const QString kRecordAccountId;
    static const QString kRecordBalance;
    static const QString kRecordDateStart;
    static const QString kRecordDateEnd;
    static const QString kRecordImported;

    // ---- Text helpers -----------------------------------------------------------------------

    // The words of a memo that may name a category: numbers and dates left out, except the
    // last word when the memo does not end in a separator.
    [[nodiscard]] static QStringList MEMOParse(const QString& text);
    [[nodiscard]] static bool testOnlyNumeralCharacters(const QString& word);

    // A file of several statements as one file per statement (see OfxStatementScanner).
    [[nodiscard]] static std::optional<QList<QByteArray>>
    splitStatements(const QByteArray& fileBytes);

private:
    [[nodiscard]] bool refuse(const StatementRefusal& refusal);
    void offerCandidates();
    void clearRows();

    std::shared_ptr<BaseProvider> m_provider;
    TransactionLogic* m_transactionLogic = nullptr;
    CategoryLogic* m_categoryLogic = nullptr;

    QString m_filePath;
    QString m_fileName = QStringLiteral("");
    QString m_currencyKey;
    QString m_accountId;
    QString m_accountType;
    QString m_bankId;
    bool m_creditCardStatement = false;
    QDateTime m_dateStart;
    QDateTime m_dateEnd;
    Lines m_transactions;
    bool m_imported = false;
    bool m_needShowWarningDuplicate = false;
    bool m_showDuplicateWarning = false;
    Lines m_confirmationTransactionsArray;
    std::shared_ptr<Balance> m_balance;
    QDateTime m_availableBalanceDate;
    double m_availableBalanceSum = 0;
    // What the new lines change of the account's balance, as the duplicate check compares it
    // with the bank's.
    double m_changeOfNewLines = 0;
    StatementRefusal m_refusal;
    // While a file is read: the payees found for the statement's names so far. A statement
    // names the same few payees on many lines, and the payees do not change while it is read.
    QHash<QString, std::shared_ptr<Payee>>* m_payeesByText = nullptr;
};

} // namespace dorvask
