/*
 * Gives statement import tests a profile with one bank account and builds the statements to read.
 * sgmlStatement() wraps the rows from statementRow() and the blocks from ledgerBalance() into a
 * whole file, and read() writes such bytes into the profile's documents folder and runs
 * OfxFileParser over them. addImported() stores a transaction as an earlier import would have left
 * it. The account id 77 is the default on both sides, in the fixture and in the statement text, so
 * a statement finds the account.
 */
#pragma once

#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "logic/BudgetTestFixture.h"
#include "model/Balance.h"
#include "model/Ofx.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace dorvask::test {

// An open profile with a checking account whose bank account id is "77", and statement files
// written into its documents folder and read there.
struct StatementFixture : BudgetFixture
{
    StatementFixture()
    {
        registerImportLogics();
        // Returning here leaves checking null, so isValid() is false and a test stops at its first
        // check.
        if (!BudgetFixture::isValid())
            return;
        checking = std::make_shared<Balance>();
        checking->setName(QStringLiteral("Checking"));
        checking->setBalanceType(0);
        checking->setOfxAccountId(QStringLiteral("77"));
        // An account that wasn't stored is dropped again, so isValid() also reports a failed
        // insert.
        if (!balances->addObject(checking, true, SyncPtr(), false, false))
            checking.reset();
        settle();
    }

    [[nodiscard]] bool isValid() const { return BudgetFixture::isValid() && checking; }

    // Returns the full path, or an empty string if the file can't be opened or is only partly
    // written. An older file of the same name is overwritten.
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = profile->documents().filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // A reader of the bytes as the file `name`, parsed; parsed tells whether it was read.
    std::unique_ptr<OfxFileParser> read(const QByteArray& bytes,
                                        const QString& name = QStringLiteral("statement.ofx"))
    {
        auto parser = std::make_unique<OfxFileParser>(writeFile(name, bytes));
        parser->setFileName(name);
        // Each call overwrites parsed, so look at it before the next read().
        parsed = parser->parse();
        return parser;
    }

    // An imported expense stored on the account under the statement key.
    TransactionPtr addImported(const std::shared_ptr<Balance>& account, const QString& ofxId,
                               double sum, const QDateTime& date,
                               qint32 type = TransactionType::Expense)
    {
        // Returns null if the insert fails. The transaction is stored without a category; a test
        // that needs one sets it and saves again.
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(type));
        t->setTransactionClassType(Transaction::Imported);
        t->setCashFlow(account);
        t->setSum(sum);
        t->setDate(date);
        t->setOfxId(ofxId);
        t->setPeriodicity(nullptr);
        if (!logic->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    std::shared_ptr<Balance> checking;
    bool parsed = false;
};

// One statement line of an SGML statement.
inline QByteArray statementRow(const QByteArray& fitid, const QByteArray& amount,
                               const QByteArray& posted = "20240305120000",
                               const QByteArray& extra = {})
{
    // A null argument leaves its line out, while an empty one writes the tag without a value. Tags
    // that carry values have no closing tag, as is usual in SGML statements; only the enclosing
    // blocks are closed.
    QByteArray row = "<STMTTRN>\n<TRNTYPE>DEBIT\n";
    if (!posted.isNull())
        row += "<DTPOSTED>" + posted + "\n";
    row += "<TRNAMT>" + amount + "\n";
    if (!fitid.isNull())
        row += "<FITID>" + fitid + "\n";
    return row + extra + "</STMTTRN>\n";
}

inline QByteArray ledgerBalance(const QByteArray& amount)
{
    return "<LEDGERBAL>\n<BALAMT>" + amount + "\n<DTASOF>20240315\n</LEDGERBAL>\n";
}

// An SGML bank statement of account 77 holding the rows and the balance blocks.
inline QByteArray sgmlStatement(const QByteArray& rows, const QByteArray& balances = {},
                                const QByteArray& charsetLine = "CHARSET:1252\n",
                                const QByteArray& accountId = "77")
{
    // charsetLine brings its own line break, so an empty one removes the whole header line. The
    // balances go after the transaction list, inside the same statement.
    return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nENCODING:USASCII\n" + charsetLine +
           "\n<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
           "</SONRS>\n</SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n"
           "<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n<ACCTID>" +
           accountId + "\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240301\n<DTEND>20240315\n" +
           rows + "</BANKTRANLIST>\n" + balances +
           "</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
}

inline QByteArray fixtureBytes(const QString& name)
{
    // A fixture that can't be opened gives empty bytes, the same as an empty file, so callers
    // should check for content.
    QFile file(QStringLiteral(DORVASK_OFX_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace dorvask::test
