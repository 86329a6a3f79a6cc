#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace dorvask {

// Why a statement file is not read. The reader shows the reason and stores nothing.
struct StatementRefusal
{
    enum Kind
    {
        // The file cannot be read, or its normalised copy cannot be written.
        Unreadable,
        // No sign-on, no bank or card transaction list, or an investment statement.
        NotStatement,
        // The bank answered with an error: `code` and `message` are its own.
        BankError,
        // More than one statement that could not be told apart.
        SeveralStatements,
        // Text in a character set this program cannot read.
        Charset,
        // Cut short, an over-long tag, a second transaction list, a bad amount or an undated row.
        Damaged,
        // A statement without the account it is for.
        NoAccount,
        // A statement without a transaction list, and without balances either.
        NoTransactionList,
        // A statement of balances alone.
        BalancesOnly,
    };
    enum Damage
    {
        NoDamage,
        CutShort,
        OverlongTag,
        SecondTransactionList,
        BadAmount,
        BadBalance,
        UndatedRow,
        // Rows the reader does not know, inside the transaction list or after it.
        UnknownRows,
    };

    Kind kind = Unreadable;
    Damage damage = NoDamage;
    QString code;
    QString message;
    // The first bad row: its FITID, else "#" and its place in the file (from 1).
    QString row;
};

// One <STMTTRN> as the file wrote it, values decoded; amount and date are checked.
struct ScannedStatementRow
{
    QString TRNTYPE;
    QString FITID;
    QString SIC;
    QString PAYEEID;
    QString NAME;
    QString MEMO;
    QString CHECKNUM;
    QString REFNUM;
    // <DTPOSTED>, else <DTAVAIL>.
    QDateTime date;
    // Signed as in the file.
    double amount = 0;
};

struct ScannedStatement
{
    QString currencyKey;
    QString accountId;
    // <BANKID> and <ACCTTYPE> (in upper case) of a bank statement; empty when the file names none.
    QString bankId;
    QString accountType;
    // A card statement (<CCSTMTRS>) rather than a bank statement.
    bool creditCard = false;
    QDateTime dateStart;
    QDateTime dateEnd;
    // In file order.
    QList<ScannedStatementRow> rows;
    // The available balance, else the ledger balance; 0 and no date when the file has none.
    double availableBalanceSum = 0;
    QDateTime availableBalanceDate;
    // The normalised copy is kept only for files that do not begin with <OFX>.
    bool firstTagIsOfx = false;
};

// The byte-level reading of an OFX or QFX statement file, SGML or XML alike: a normalised copy
// with every tag on its own line and its value on the next, then a scan for tags in a fixed
// order. Uses nothing of the open profile, so it can be run on any bytes.
class OfxStatementScanner
{
public:
    // Longer tags damage the file.
    static constexpr qsizetype kMaximumTagLength = 1000;
    // What a value keeps of its text, in bytes; the rest of its line is skipped.
    static constexpr qsizetype kMaximumValueBytes = 10000;

    struct Result
    {
        // Set when the file was read.
        std::optional<ScannedStatement> statement;
        // Why not, when it was not.
        StatementRefusal refusal;
        // The normalised copy; empty when the file was refused before it was made.
        QByteArray normalised;
    };

    // The normalised copy of the bytes: a line break before every "<" and after every tag, line
    // breaks and tabs dropped, runs of spaces kept as two and spaces at line ends dropped.
    [[nodiscard]] static QByteArray structureFile(const QByteArray& bytes);

    [[nodiscard]] static Result scan(const QByteArray& fileBytes);

    // A file of several statements, one file of the same form per statement, each with the
    // header and sign-on and that statement alone. Statements are told apart by the kind of
    // statement, bank id, account type and account id, and those of one account by their
    // period. One entry (the bytes themselves)
    // for a file of at most one statement; nullopt when the statements cannot be told apart
    // (one account twice for the same period, one without an account id) or do not close.
    [[nodiscard]] static std::optional<QList<QByteArray>>
    splitStatements(const QByteArray& fileBytes);
};

} // namespace dorvask
