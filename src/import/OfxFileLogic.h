#pragma once

#include "import/StatementAccount.h"
#include "logic/BaseLogic.h"
#include "logic/OfxStatementImport.h"
#include "storage/ProfileRefreshLogic.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class Categories;
class ClassType;
class ImportedCategoryHistory;
class KeyWord;
class KeyWordLogic;
class OfxFile;
class OfxFileParser;
class OfxTransaction;
class Payee;
class TransactionLogic;

// The statement logic's category guessing: a new statement line gets the category that earlier
// imports with the same merchant code, memo words or payee ended up in. Nothing comes from a
// fixed table; the guesses read the register and the learned words afresh each time, on the
// caller's thread.
class OfxFileLogic : public BaseLogic, public OfxFilesRefreshLogic, public OfxStatementImport
{
public:
    using CategoryPtr = std::shared_ptr<Categories>;
    using CategoryList = QList<CategoryPtr>;

    explicit OfxFileLogic(BaseProvider& provider);
    ~OfxFileLogic() override;

    static void registerLogic();

    // Proposes a category for every line that is not imported and has none yet.
    void fillParser(OfxFileParser& parser);
    // By merchant code, else by memo words, else by payee; null when nothing fits.
    [[nodiscard]] CategoryPtr findCategory(const OfxTransaction& line) override;
    // Guesses for one statement's lines, with the answers kept as fillParser keeps them.
    [[nodiscard]] std::unique_ptr<CategoryGuesses> categoryGuesses() override;
    [[nodiscard]] CategoryPtr findCategoryBySIC(const OfxTransaction& line);
    [[nodiscard]] CategoryPtr findCategoryByKeyWords(const OfxTransaction& line,
                                                     const CategoryList& categoryArray);
    [[nodiscard]] CategoryPtr findCategoryByPAYEE(const OfxTransaction& line,
                                                  const CategoryList& categoryArray);
    // The categories of the memo's learned words, in memo order, on the line's side and among
    // the given ones (any when none are given); a category found twice is listed twice.
    [[nodiscard]] CategoryList
    KeyWordsCategoryArrayByCategoryArray(const CategoryList& categoryArray,
                                         const OfxTransaction& line);
    // Tie-breaks between two candidates: more imported rows wins; on equal counts the newest
    // import with the code (or payee) decides.
    [[nodiscard]] CategoryPtr SICLastImportCategory(const CategoryPtr& category1,
                                                    const CategoryPtr& category2,
                                                    const QString& SIC);
    [[nodiscard]] CategoryPtr ofxNameLastImportCategory(const CategoryPtr& category1,
                                                        const CategoryPtr& category2,
                                                        const QString& ofxName);
    // The category of the newest import in either.
    [[nodiscard]] CategoryPtr KeyWordsLastImportCategory(const CategoryPtr& category1,
                                                         const CategoryPtr& category2);

    // Learns from the line's memo, for the category its transaction has now: a word that an
    // earlier memo of the category also holds becomes a keyword of it; a keyword of another
    // category met this way is forgotten.
    void addKeyWord(const OfxTransaction& line);
    // The memos of the imported rows of the category, empty ones left out.
    [[nodiscard]] QStringList getOfxMEMOArrayByCategory(const QString& categoryKey);
    // Line breaks, control characters and punctuation become spaces, one for one.
    [[nodiscard]] static QString clearMEMO(const QString& text);

    // ==== Import into the register (OfxFileLogicImport*.cpp) ================================
    // The ticked lines of a statement become imported transactions of the statement's account,
    // with what the bank said about that account. An import is one database transaction: when
    // a write fails nothing of it stays, memory (transactions, account sums, the lines' flags)
    // is put back, the storage alert shows once and the answer is false.

    using BalancePtr = std::shared_ptr<Balance>;
    using LinePtr = std::shared_ptr<OfxTransaction>;

    // Gives every line the statement's account (and its currency, except incoming transfers)
    // and chooses the counter-account of the transfers not set by hand. Within one statement
    // the transfers whose memos name no account share one remembered counter-account per side.
    void fillCashForTransfers(OfxFileParser& parser, const BalancePtr& currentCash, bool isFirst);
    // The counter-account of one transfer line: an account the memo names, else the slot of
    // its side (filled from the account's latest transfer that way when still empty), else any
    // other cash account or card; then its second amount.
    void fillCashFlowForTransfer(OfxTransaction& line, const BalancePtr& currentCash,
                                 BalancePtr& cashFlow, BalancePtr& secondCashFlow,
                                 OfxFileParser& parser);
    // The row editor's values written into the line's transaction, and its chosen match.
    void insertDataToTransaction(const LinePtr& line, double sum, double secondSum,
                                 const BalancePtr& secondCashFlowCellValue,
                                 const BalancePtr& assetsCellValue,
                                 const BalancePtr& liabilitiesCellValue, const QString& description,
                                 const std::shared_ptr<Payee>& payee,
                                 const std::shared_ptr<ClassType>& classType,
                                 const QString& checkNumber, const LinePtr& confirmationTransaction,
                                 OfxFileParser& parser);
    // Whether the row editor's values differ from the line's transaction.
    [[nodiscard]] static bool checkIsChangedDataToTransaction(
        const OfxTransaction& line, double sum, double secondSum,
        const BalancePtr& secondCashFlowCellValue, const BalancePtr& assetsCellValue,
        const BalancePtr& liabilitiesCellValue, const QString& description,
        const std::shared_ptr<Payee>& payee, const std::shared_ptr<ClassType>& classType,
        const QString& checkNumber, const LinePtr& confirmationTransaction);
    // A ticked line needs the accounts its kind uses; the first one missing is told to the user
    // and the answer is false.
    [[nodiscard]] static bool checkOfxTransactionBeforeImport(const OfxTransaction& line);
    // The line's category to the statement's other new lines of the same payee and side that
    // have none yet.
    static void changeTransactionCategory(const OfxTransaction& line, OfxFileParser& parser);
    // One line stored in a database transaction of its own: new, skipped (already imported,
    // without replace) or replaced. Repeated and unticked lines and lines without an account are
    // passed over. False when a write failed; the line and the register are then as they were.
    [[nodiscard]] bool importOfxTransaction(const LinePtr& line, bool replace);
    // The whole statement into the account: the lines, an import-log entry for every line
    // (stamped with the date), the reported balance (for a card the limit less it), the opening
    // balance of a first import, and the account's bank fields. False when nothing was stored.
    // Off the main thread the bank's balance record, which the screens read, is written on the
    // main thread once the import is stored (and not at all when it is not).
    [[nodiscard]] bool importArray(const QList<LinePtr>& lines, bool replace, const QDateTime& date,
                                   const BalancePtr& forCashFlow, const QString& ofxAccountId,
                                   const QDateTime& ofxBalanceDate, double ofxBalance) override;
    // The same for a statement file, which names its bank and type beside the account id: the
    // account keeps all three, so that later statements find it.
    [[nodiscard]] bool importArray(const QList<LinePtr>& lines, bool replace, const QDateTime& date,
                                   const BalancePtr& forCashFlow,
                                   const StatementAccount& statementAccount,
                                   const QDateTime& ofxBalanceDate, double ofxBalance);
    // The counter-accounts of a downloaded statement's new transfers, chosen as for a statement
    // on screen.
    void fillCashForDownloadedTransfers(const QList<LinePtr>& lines,
                                        const BalancePtr& account) override;

private:
    // The steps of importOfxTransaction inside the caller's database transaction.
    [[nodiscard]] bool storeLine(const LinePtr& line, bool replace);
    // The steps of importArray after the lines, inside its database transaction.
    [[nodiscard]] bool writeImportLog(const QList<LinePtr>& lines, const QDateTime& date,
                                      const BalancePtr& account);
    [[nodiscard]] bool settleAccount(const BalancePtr& account, bool hadRows, const QDateTime& date,
                                     const StatementAccount& statementAccount,
                                     const QDateTime& ofxBalanceDate, double ofxBalance);
    // The balance record of an import stored off the main thread, on the main thread: the
    // reported balance, settled at once when the account already meets it (matched) or when it
    // is zero and the import brought no possible duplicates (settleZero).
    void writeReportedBalance(const BalancePtr& account, const QDateTime& ofxBalanceDate,
                              double reported, bool matched, bool settleZero);
    // The words of the memos of the category's imported transactions. Within one import they
    // are read once per category and kept up to date as its lines are stored.
    [[nodiscard]] QSet<QString> memoWordsOfCategory(const QString& categoryKey);
    void noteStoredMemo(const QString& categoryKey, const QString& memo);
    // Reads the memo words of every category the lines will learn for, in one pass.
    void prefetchMemoWords(const QList<LinePtr>& lines);
    void forgetMemoWords();
    // ==== end of the import block ===============================================================

private:
    [[nodiscard]] TransactionLogic* transactionLogic() const;
    [[nodiscard]] KeyWordLogic* keyWordLogic() const;
    [[nodiscard]] qint64 importedCount(const CategoryPtr& category);
    [[nodiscard]] CategoryList sicCandidates(const OfxTransaction& line);
    [[nodiscard]] CategoryList payeeCandidates(const OfxTransaction& line,
                                               const CategoryList& categoryArray);
    [[nodiscard]] std::shared_ptr<KeyWord> keyWordOf(const QString& word);

public:
    // While one statement is guessed the register does not change, so its answers are kept for
    // the statement's other lines: most lines share their merchants and memo words. Kept only
    // for the thread that guesses the statement.
    struct GuessAnswers
    {
        QHash<QString, CategoryList> bySic;
        QHash<QString, CategoryList> byPayee;
        QHash<QString, std::shared_ptr<KeyWord>> keyWords;
        QHash<QString, qint64> counts;
        // The imported rows, read in one pass at the statement's first question that needs
        // them; null when that read failed, and the questions go to the register one by one.
        std::shared_ptr<const ImportedCategoryHistory> history;
        bool historyRead = false;
        QHash<QString, CategoryPtr> categories;
        // Every learned word with its category's key, read at the first word asked; nothing
        // when that read failed, and each word is then asked on its own.
        std::optional<QHash<QString, QString>> keyWordRows;
        bool keyWordRowsRead = false;
    };

private:
    [[nodiscard]] GuessAnswers* answers() const;
    // The statement's imported rows; null outside a statement's guesses or when they could not
    // be read.
    [[nodiscard]] const ImportedCategoryHistory* history();
    [[nodiscard]] std::shared_ptr<const ImportedCategoryHistory> readHistory();
    // The statement's learned words; null outside a statement's guesses or when unread.
    [[nodiscard]] const QHash<QString, QString>* keyWordRows();
    // A category by key as the register's rows resolve it: null for an empty key or a category
    // that is gone.
    [[nodiscard]] CategoryPtr categoryOfKey(const QString& key);
    // The keys' categories on the line's side, in order; keys without one left out.
    [[nodiscard]] CategoryList categoriesOnSide(const QStringList& keys, bool income);
    // The payee rows' categories on the line's side, each once, among the given ones (any when
    // none are given).
    [[nodiscard]] CategoryList payeeCategoriesOf(const QStringList& keys,
                                                 const CategoryList& categoryArray, bool income);
    // Context of what an import off the main thread posts there; it goes with the logic.
    std::unique_ptr<QObject> m_mainContext;

public:
    // ---- Statement files ----------------------------------------------------------------------
    //
    // The statement files are the .ofx and .qfx files lying in the documents folder itself,
    // shared by every profile and listed by name. Each is known by its content through the
    // imported-file memory; the list hashes only files it has not seen in this run, and never
    // on the main thread.

    using OfxFilePtr = std::shared_ptr<OfxFile>;
    using OfxFileList = QList<OfxFilePtr>;
    // Called on the main thread: once with each file filled in the background, then once with
    // null after the last of them.
    using FileCompletion = std::function<void(const OfxFilePtr&)>;

    // The names of the statement files, sorted by name; empty when there is none.
    [[nodiscard]] static QStringList getArrayOfOfxFiles();
    // The files, each filled from the memory where it has a record. On the main thread a file
    // not hashed yet stays unfilled; elsewhere it is hashed here.
    [[nodiscard]] OfxFileList getArray();
    // The same list at once; files without a record (or not hashed yet) are read on a queue of
    // their own, their record written, and handed to the completion. A file of several
    // statements found there is filed as one file per statement in its place, and the
    // observers are told to list again.
    [[nodiscard]] OfxFileList getArray(FileCompletion completion);
    // Drops the readings of getArray(completion) that have not started and waits for the ones
    // running; a dropped file is never handed to its completion. Runs by itself as the
    // application object goes away, before the process-wide records the readings write are.
    static void stopReadingStatementFiles();
    // True when a statement file has no record, or has not been hashed in this run yet.
    [[nodiscard]] bool changedListOfOFXFiles();
    // Not imported; imported beginning in this month; imported earlier. Latest end first,
    // files without an end last.
    [[nodiscard]] static QList<OfxFileList> sortedCurrentMonthArray(const OfxFileList& files);
    // Builds the memory from the statement files when there is none yet.
    void firstLoadOfOfxFiles() override;
    // For a statement file: removes it from the folder (its record stays) and tells the
    // observers. Other entities go the base way.
    bool deleteObject(const KeyedObjectPtr& object) override;

    // Files a statement handed over by another program: a copy in the documents folder under
    // its own base name, "-0", "-1" … added while the name is taken; never over a file. A file
    // already in the documents folder is taken as it is. A file of several statements becomes
    // one file per statement. The name to show, or nothing when nothing was filed.
    [[nodiscard]] static std::optional<QString> handleDocumentOpenURL(const QString& path);
    // Whether a statement file of exactly that name is listed.
    [[nodiscard]] static bool checkExist(const QString& fileName);
    // Where an earlier version kept a file's own record; empty for a name that is not plain.
    [[nodiscard]] static QString createDopOfxFilePath(const OfxFile& file);
    [[nodiscard]] static int countOfOFXFiles();
};

// Registers the logics of the statement import beside the profile's own.
void registerImportLogics();

} // namespace dorvask
