#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace dorvask {

// Writes a large, realistic profile, the way twenty years of use would leave it, through the
// program's own logics: 25 everyday accounts of the four kinds in three currencies, the default
// category tree with 100 more subcategories, 300 payees, four classes, 60 repeating templates (20
// of them automatic, all starting after the moment the profile is written), budget lines for
// every leaf category over the twenty years (some changed mid-way), and the registered
// transactions, about one in ten a transfer, some cleared.
//
// Beside them the household's plan: a house bought with a mortgage, a car bought on a loan and
// sold for the next one bought on another loan, each asset linked to its loan, monthly repayments
// split into interest and principal, and a credit card paid every month from the checking
// account it is linked to. About a fifth of the rows of the five bank accounts came in from the
// bank's statements, with their statement details, import log and now and then a hand-typed
// copy that gave way to the imported row; each bank account has the balance its last statement
// reported, and the memos of the imports taught the keywords of the category guess. A few rows
// carry a small picture of their receipt.
//
// The same seed and size write the same bytes: the clock stands still, every key comes from the
// seed, and nothing reads the wall clock or a random source.
//
// Works on the documents folder and user defaults set by the caller, with the logics
// registered; main thread.
class ProfileMaker
{
public:
    static constexpr int kDefaultTransactionCount = 100000;
    static constexpr int kSmallTransactionCount = 2000;
    static constexpr int kLargeTransactionCount = 1000000;
    // The sizes the generator accepts.
    static constexpr int kMinTransactionCount = 1;
    static constexpr int kMaxTransactionCount = 10000000;
    static constexpr quint64 kDefaultSeed = 20;

    // An asset of the household's plan: bought from the checking account, sold again when
    // saleDate is valid.
    struct AssetPlan
    {
        QString name;
        QDate purchaseDate;
        double price = 0;
        QDate saleDate;
        double salePrice = 0;
    };
    // A loan of the household's plan, paid into the checking account and repaid from it: one
    // repayment a month on the day it was taken, from the month after, of a fixed principal and
    // the interest on what is still owed (rate a year, rounded to cents), until it is paid off
    // or the profile's moment comes.
    struct LoanPlan
    {
        QString name;
        // The asset it financed, linked to it.
        QString assetName;
        QDate takenDate;
        double amount = 0;
        double monthlyPrincipal = 0;
        double yearlyRatePercent = 0;
    };
    [[nodiscard]] static QList<AssetPlan> assetPlan();
    [[nodiscard]] static QList<LoanPlan> loanPlan();
    // The checking account (the statements' first bank account) and the credit card paid from
    // it on the 25th of every month.
    [[nodiscard]] static QString checkingAccountName();
    [[nodiscard]] static QString creditCardName();
    // The registered rows of the plan, written beside the requested number of everyday ones.
    [[nodiscard]] static int planTransactionCount();

    // How the everyday rows are written. Through the editor's save, one by one; or in bulk:
    // once a row's accounts have met the save (which gives them their opening balance, dated
    // before every later row), a plain row goes straight into the tables the save writes (the
    // row, its repetition rule and its journal record) with the values the save would write,
    // through statements prepared once. Both write the same rows.
    enum class RowWriter
    {
        Bulk,
        EditorSave
    };

    struct Result
    {
        bool ok = false;
        QString error;
        QString databasePath;
    };

    // The profile written: the one a new profile list makes first, so the program opens it.
    [[nodiscard]] static QString profileKey();
    // "now" while the profile is written. The registered transactions end before it; the
    // templates start after it.
    [[nodiscard]] static QDateTime moment();
    // A word found in about one memo in a hundred.
    [[nodiscard]] static QString memoSearchWord();
    // The statement file of the checking account written into the documents folder: 2,000 rows,
    // the newest half of its imported rows (all of them when it has fewer) and new rows after
    // its last statement.
    [[nodiscard]] static QString statementFileName();
    static constexpr int kStatementFileRows = 2000;

    // Writes the profile list and the profile into the documents folder, which must hold
    // neither yet: a folder that already holds one, or a size outside kMinTransactionCount …
    // kMaxTransactionCount, is refused with a message and nothing written.
    [[nodiscard]] static Result make(int transactionCount, quint64 seed,
                                     RowWriter writer = RowWriter::Bulk);
};

} // namespace dorvask
