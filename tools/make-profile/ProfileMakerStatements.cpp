// The bank statements the household read in over the years: the imported rows with their
// statement details and import log, the hand-typed rows that gave way to them, each bank
// account's last reported balance, and the keywords the memos taught the category guess.

#include "foundation/DocumentsFolder.h"
#include "logic/BalanceLogic.h"
#include "logic/OfxBalanceLogic.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "make-profile/ProfileMaker.h"
#include "make-profile/ProfileMakerParts.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/OfxBalance.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QDir>
#include <QMap>
#include <QSaveFile>

#include <sqlite3.h>

#include <array>

namespace dorvask::profilemaker {

namespace {

// The shops and payers of the imported rows; each always books to the same category, as a
// household's own shops do.
constexpr std::array kStatementMerchants = {
    "GROCERIA", "BAKEHOUSE", "PHARMA", "PETROLIO", "BOOKSHOP", "CINEPLEX", "RAILWAY", "PARKHAUS",
    "HARDWARE", "MARKTHAL",  "BARBER", "INSURER",  "ELECTRA",  "WATERCO",  "TELCOM",  "NETLINK",
    "TAXICAB",  "ESPRESSO",  "OUTFIT", "SHOEBOX",  "GARDENIA", "HOTELIER", "AIRLINE", "MUSEUM",
};
// The position in the list picks the category, the payee and the SIC code too, so reordering the
// names changes the imported rows. The same goes for the shops above.
constexpr std::array kStatementPayers = {"EMPLOYER", "TAXOFFICE", "DIVIDEND", "REFUNDS"};

// Whole seconds since 1970 in UTC, milliseconds dropped. The columns take them as doubles, which
// hold such numbers exactly.
qint64 statementSeconds(const QDateTime& date)
{
    return date.toSecsSinceEpoch();
}

// A new journal record of an item the generator writes itself, as the logics write theirs.
bool statementJournal(Profile& p, const QString& table, const QString& key)
{
    // The journal is reached through the accounts' logic, though the records are for other tables;
    // the table name and key in the record say which row is meant.
    SyncLogic* journal = p.balances->syncLogic();
    if (journal == nullptr)
        return false;
    auto record = std::make_shared<Sync>();
    record->setTableName(table);
    record->setItemId(key);
    journal->fillSyncNow(record);
    record->setAction(Sync::Add);
    return journal->addSync(record);
}

// The key becomes the primary key of the details and is also the row's ofxId, the only tie between
// the two; writeStatementFile() joins on it. Binding numbers follow the column list, so a new
// column means renumbering.
bool statementDetails(Profile& p, const QString& key, const QString& fitid, const QString& sic,
                      bool income, const QString& payee, const QString& memo, const QDateTime& date)
{
    Statement row = p.provider->prepareStatement(
        "INSERT INTO ofx (FITID, SIC, TRTYPE, PAYEEID, PAYEE, MEMO, date, primaryKey) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    if (!row)
        return false;
    sqliteBindString(row.get(), 1, fitid);
    sqliteBindString(row.get(), 2, sic);
    sqliteBindString(row.get(), 3, income ? QStringLiteral("CREDIT") : QStringLiteral("DEBIT"));
    sqliteBindString(row.get(), 4, QString());
    sqliteBindString(row.get(), 5, payee);
    sqliteBindString(row.get(), 6, memo);
    sqliteBindDouble(row.get(), 7, static_cast<double>(statementSeconds(date)));
    sqliteBindString(row.get(), 8, key);
    // The journal record follows only when the insert worked, so it never names a row that isn't
    // there.
    return p.provider->stepDone(row, BaseProvider::WriteKind::Insert) &&
           statementJournal(p, QStringLiteral("ofx"), key);
}

// Ties the transaction to the account and to the moment of its import. The log entry has a key of
// its own from the seeded source, so moving this call among others that take keys would change the
// bytes written.
bool statementLogEntry(Profile& p, const QString& transactionKey, const QString& accountKey,
                       const QDateTime& importedDate)
{
    const QString key = newKey();
    Statement row = p.provider->prepareStatement(
        "INSERT INTO `importedTransactionLog` (`primaryKey`, `transactionPrimaryKey`, "
        "`balancePrimaryKey`, `importedDate`) VALUES (?, ?, ?, ?)");
    if (!row)
        return false;
    sqliteBindString(row.get(), 1, key);
    sqliteBindString(row.get(), 2, transactionKey);
    sqliteBindString(row.get(), 3, accountKey);
    sqliteBindDouble(row.get(), 4, static_cast<double>(statementSeconds(importedDate)));
    return p.provider->stepDone(row, BaseProvider::WriteKind::Insert) &&
           statementJournal(p, QStringLiteral("importedTransactionLog"), key);
}

// The household reads each month's statement in on the 3rd of the next month, the last one at
// the account's last statement.
QDateTime statementImportStamp(const QDateTime& date, const QDateTime& lastStatement)
{
    // Any day of January becomes 1 January, then 1 February, then 3 February at ten.
    const QDate month(date.date().year(), date.date().month(), 1);
    const QDateTime stamp(month.addMonths(1).addDays(2), QTime(10, 0));
    // A statement can't be read in after the last one: with the last on 20 June, a row of 12 June
    // gets 20 June and not 3 July.
    return std::min(stamp, lastStatement);
}

// What an import of the memo teaches: a word seen before in the memos of the category's imports
// becomes its keyword, and a keyword that turns up with another category is forgotten.
void statementLearn(KeywordLearning& learning, const QString& categoryKey, const QStringList& words)
{
    // Makes an empty set when the category is new, so its first import teaches no keyword. From
    // the second on, a repeated shop name points to the category. Words shared by all memos, such
    // as CARD, are dropped when another category meets them again, and may be learned anew by a
    // later import.
    QSet<QString>& seen = learning.wordsByCategory[categoryKey];
    for (const QString& word : words) {
        if (!seen.contains(word))
            continue;
        // Looked up afresh for each word, because insert() and remove() make the iterator
        // unusable.
        const auto keyword = learning.keywords.constFind(word);
        if (keyword == learning.keywords.constEnd())
            learning.keywords.insert(word, categoryKey);
        else if (keyword.value() != categoryKey)
            learning.keywords.remove(word);
    }
    // Added only after the whole memo was checked; in one loop, a word standing twice in the same
    // memo would count as seen before.
    for (const QString& word : words)
        seen.insert(word);
}

} // namespace

// Must be called once, after p.bank is set: it appends to the list, and the position decides the
// number and the last statement of each account. The checking account has to stay first, as
// writeStatementFile() takes the first entry.
void prepareStatementAccounts(Profile& p)
{
    // The bank accounts are the cash accounts that reconcile; the checking account first.
    QList<BalancePtr> banks{p.bank};
    for (const BalancePtr& account : std::as_const(p.accounts)) {
        if (account != p.bank && account->balanceType() == Balance::kCash &&
            account->useReconcile())
            banks.append(account);
    }
    for (int i = 0; i < static_cast<int>(banks.size()); ++i) {
        StatementAccount statement;
        statement.account = banks.at(i);
        // Ten digits with leading zeros: 0007310024 for the first account, 0007311141 for the
        // second.
        statement.ofxAccountId =
            QStringLiteral("%1").arg(7310024 + 1117 * i, 10, 10, QLatin1Char('0'));
        // Ten days before the profile's moment for the first account, 14 for the second and so on,
        // which leaves each some time for rows typed in by hand.
        statement.lastStatement =
            QDateTime(ProfileMaker::moment().date().addDays(-10 - 4 * i), QTime(7, 30));
        p.statementAccounts.append(statement);
    }
}

// Hands out a pointer into p.statementAccounts, so that list must not change before addImported()
// has used it. A transfer or a row of another account gives null.
StatementAccount* importedInto(Profile& p, Random& random, const TransactionEditorValues& values)
{
    // A row without a type gets -1, which is neither an expense nor an income.
    const qint32 type = values.transactionType ? values.transactionType->identifier() : -1;
    if (type != TransactionType::Expense && type != TransactionType::Income)
        return nullptr;
    for (StatementAccount& statement : p.statementAccounts) {
        if (statement.account != values.cashFlow)
            continue;
        // The draw comes last, so a row too late for the statement takes nothing from the random
        // sequence. Swapping the two tests would change every later row.
        if (values.date >= statement.lastStatement || !random.chance(20))
            return nullptr;
        return &statement;
    }
    return nullptr;
}

// Works on its own copy of the values and replaces their category and payee; account, class, date
// and sum stay. The type must be set, which importedInto() has made sure of. The running state of
// the account goes back through the reference.
bool addImported(Profile& p, Random& random, StatementAccount& statement,
                 TransactionEditorValues values)
{
    const bool income = values.transactionType->identifier() == TransactionType::Income;
    // One index settles who is behind the row. Expense 3 is PETROLIO, with payee 103 and SIC 5111;
    // income 1 is TAXOFFICE, with payee 201 and SIC 5937.
    const int merchant = random.below(
        static_cast<int>(income ? kStatementPayers.size() : kStatementMerchants.size()));
    const QList<CategoryPtr>& leaves = income ? p.incomeLeaves : p.expenseLeaves;
    // The remainder keeps the index in range when there are fewer leaves than shops; some shops
    // then share a category. The list must not be empty.
    values.category = leaves.at(merchant % leaves.size());
    // Expenses reach up to entry 123 and incomes up to 203, so the payee list needs at least 204
    // entries before anything is imported.
    values.payee = p.payeeList.at((income ? 200 : 100) + merchant);
    const QString word =
        QLatin1String(income ? kStatementPayers[merchant] : kStatementMerchants[merchant]);
    // The number at the end is drawn anew for each row, so memos of one shop differ while the
    // shop's name repeats and can be learned.
    const QString memo =
        income ? QStringLiteral("CREDIT TRANSFER %1 REF %2").arg(word).arg(random.below(100000))
               : QStringLiteral("CARD PURCHASE %1 %2")
                     .arg(word)
                     .arg(random.below(10000), 4, 10, QLatin1Char('0'));
    const QString sic = QStringLiteral("%1").arg(5000 + 37 * merchant + (income ? 900 : 0));

    // Now and then the row had been typed in by hand a few days before the statement came; the
    // import matched the two and the hand-typed one gave way.
    if (random.chance(5)) {
        // Copied after category and payee were set, so the typed row agrees with the imported one
        // in both and in the sum. It is dated one to three days earlier.
        TransactionEditorValues typed = values;
        typed.date = values.date.addDays(-1 - random.below(3));
        typed.description = word.toLower();
        typed.isCleared = false;
        // Saved and then deleted through the logics, so both steps leave the traces they leave in
        // the program. A failure of either stops the import of this row.
        const TransactionPtr handTyped = save(p, typed);
        if (!handTyped || !p.transactions->deleteWithUnregisteredObject(handTyped, false))
            return false;
    }

    // The date and a six-digit counter of the account: the 17th import, of 5 March 2024, gets
    // 20240305000017. The counter never restarts, so two rows of one day still differ.
    const QString fitid = QStringLiteral("%1%2")
                              .arg(values.date.date().toString(QStringLiteral("yyyyMMdd")))
                              .arg(++statement.fitidCount, 6, 10, QLatin1Char('0'));
    // Account number, bank id and account key together, since each account counts from one and the
    // bank ids alone could meet.
    const QString key = QStringLiteral("%1#%2#%3")
                            .arg(statement.ofxAccountId, fitid, statement.account->primaryKey());
    // The memo's words, learned before the new row is stored.
    statementLearn(p.learning, values.category->primaryKey(),
                   memo.split(QLatin1Char(' '), Qt::SkipEmptyParts));

    // Built here and not through save(), because an imported row needs its own class type and the
    // key of its statement details.
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(values.transactionType);
    t->setTransactionClassType(Transaction::Imported);
    t->setCashFlow(values.cashFlow);
    t->setCategory(values.category);
    t->setClassType(values.classType);
    t->setPayee(values.payee);
    t->setSum(values.sum);
    t->setDate(values.date);
    t->setDescription(memo);
    t->setOfxId(key);
    t->setPeriodicity(nullptr);
    if (!p.transactions->addWithRegisteredObject(t, false))
        return false;

    // Written after the transaction, whose key the log entry refers to. Details, log entry and
    // transaction belong together, so the counters below move only when all three are stored.
    const QDateTime stamp = statementImportStamp(values.date, statement.lastStatement);
    if (!statementDetails(p, key, fitid, sic, income, values.payee->name().toUpper(), memo,
                          values.date) ||
        !statementLogEntry(p, t->primaryKey(), statement.account->primaryKey(), stamp))
        return false;
    // Rows needn't come in date order, so the earliest date and the latest stamp are kept by
    // comparison. lastImport also tells finishStatements() whether the account had an import at
    // all.
    if (!statement.firstImported.isValid() || values.date < statement.firstImported)
        statement.firstImported = values.date;
    statement.lastImport = std::max(statement.lastImport, stamp);
    ++p.importedCount;
    return true;
}

// Runs after all rows are written, since the reported balances are sums over them and the keywords
// depend on every memo.
bool finishStatements(Profile& p)
{
    auto* reported = p.provider->logicFor<OfxBalanceLogic, OfxBalance>();
    if (reported == nullptr)
        return false;
    return inOneTransaction(p, [&] {
        for (const StatementAccount& statement : std::as_const(p.statementAccounts)) {
            // An account without an import has no valid stamp and keeps its bank fields and
            // balance as they were.
            if (!statement.lastImport.isValid())
                continue;
            const BalancePtr& account = statement.account;
            account->setOfxAccountId(statement.ofxAccountId);
            account->setOfxUpdateFromDate(statement.firstImported);
            account->setOfxLastUpdateDate(statement.lastImport);
            if (!p.balances->editObject(account, true, SyncPtr(), false, false))
                return false;
            // What the bank reported: the account's balance when the last statement was made.
            auto record = std::make_shared<OfxBalance>();
            record->setBalancePrimaryKey(account->primaryKey());
            // Summed up to the last statement, so rows typed in later are left out and show up as
            // a difference between the program's balance and the bank's.
            record->setOfxBalance(p.balances->getSumForObject(
                account, nullptr, statement.lastStatement, false, false));
            record->setOfxBalanceDate(statement.lastStatement);
            record->setIgnoreDuplicate(false);
            if (!reported->addObject(record, true, SyncPtr(), false, false))
                return false;
            // Nothing typed in since: no difference to show.
            const double now = p.balances->getSumForObject(account, false);
            // The two sums are added up as doubles and may differ in the last digits, so a limit
            // far below a cent stands for "equal". The record must be stored by now, as the
            // adjustment is ignored for the account and not for the record.
            if (std::abs(now - record->ofxBalance()) < 1.1920928955078125e-7 &&
                !reported->ignoreAdjustmentForBalance(account))
                return false;
        }
        // Sorted, so the table's rows come out in one order on every run.
        QMap<QString, QString> keywords;
        // A QHash may give its entries in another order on each run, a QMap gives them sorted by
        // word.
        for (auto it = p.learning.keywords.cbegin(); it != p.learning.keywords.cend(); ++it)
            keywords.insert(it.key(), it.value());
        for (auto it = keywords.cbegin(); it != keywords.cend(); ++it) {
            Statement row = p.provider->prepareStatement(
                "INSERT INTO `keyWords` (`keyWord`,`categoryId`) VALUES(?, ?)");
            if (!row)
                return false;
            sqliteBindString(row.get(), 1, it.key());
            sqliteBindString(row.get(), 2, it.value());
            // Keywords go in without a journal record, unlike the statement details and the import
            // log.
            if (!p.provider->stepDone(row, BaseProvider::WriteKind::Insert))
                return false;
        }
        return true;
    });
}

namespace {

// One line of the statement file, as the bank writes it in SGML.
QByteArray statementFileRow(const QString& fitid, const QString& sic, const QString& payee,
                            const QString& memo, const QDateTime& date, double signedAmount)
{
    // Only the STMTTRN block is closed; the fields inside end with their line. The sign decides
    // the type and stays in the amount: -12.5 gives DEBIT and -12.50, and zero counts as CREDIT.
    QByteArray row = "<STMTTRN>\n<TRNTYPE>";
    row += signedAmount < 0 ? "DEBIT" : "CREDIT";
    row += "\n<DTPOSTED>" + date.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    // Always two decimals and a point, whatever the system's language.
    row += "\n<TRNAMT>" + QByteArray::number(signedAmount, 'f', 2);
    row += "\n<FITID>" + fitid.toUtf8();
    if (!sic.isEmpty())
        row += "\n<SIC>" + sic.toUtf8();
    row += "\n<NAME>" + payee.toUtf8() + "\n<MEMO>" + memo.toUtf8() + "\n</STMTTRN>\n";
    return row;
}

} // namespace

// Reads the rows back from the database, so it must come after the imports. It draws nothing at
// random: the new rows follow from their index alone.
bool writeStatementFile(Profile& p)
{
    if (p.statementAccounts.isEmpty())
        return false;
    const StatementAccount& statement = p.statementAccounts.first();
    const int rows = ProfileMaker::kStatementFileRows;

    // The newest imported rows of the account, as the bank sends them again with the next file.
    QList<QByteArray> lines;
    // The join leaves out rows typed in by hand, which have no statement details, and the
    // condition on isDeleted those that gave way. The rowid settles the order of rows with the
    // same date, so the file is the same on every run.
    Statement imported = p.provider->prepareStatement(
        "SELECT `ofx`.`FITID`, `ofx`.`SIC`, `ofx`.`PAYEE`, `ofx`.`MEMO`, `transactions`.`date`, "
        "`transactions`.`sum`, `transactions`.`transactionTypePrimaryKey` FROM `transactions` "
        "JOIN `ofx` ON `ofx`.`primaryKey` = `transactions`.`ofxId` WHERE "
        "`transactions`.`cashFlowPrimaryKey` = ? AND `transactions`.`isDeleted` = 0 ORDER BY "
        "`transactions`.`date` DESC, `transactions`.rowid LIMIT ?");
    if (!imported)
        return false;
    sqliteBindString(imported.get(), 1, statement.account->primaryKey());
    sqliteBindInt(imported.get(), 2, rows / 2);
    const QString incomeType = TransactionType::primaryKeyForIndentifier(TransactionType::Income);
    sqlite3* db = p.provider->database();
    while (p.provider->sqlite3_step(imported) == SQLITE_ROW) {
        sqlite3_stmt* row = imported.get();
        // The table keeps sums without a sign, so the type decides whether the bank's amount is
        // positive.
        const bool income = sqliteColumnString(row, 6, db) == incomeType;
        const double sum = sqliteColumnDouble(row, 5, db);
        // The query gives the newest row first; putting each in front turns the list round, so the
        // file runs from old to new and the new rows can follow at the end.
        lines.prepend(
            statementFileRow(sqliteColumnString(row, 0, db), sqliteColumnString(row, 1, db),
                             sqliteColumnString(row, 2, db), sqliteColumnString(row, 3, db),
                             QDateTime::fromSecsSinceEpoch(qint64(sqliteColumnDouble(row, 4, db))),
                             income ? sum : -sum));
    }
    // And the rows since the last statement, a few a day.
    const int fresh = rows - static_cast<int>(lines.size());
    // Fills the file up to its fixed size: 1,000 imported rows leave 1,000 to make, 300 leave
    // 1,700.
    for (int i = 0; i < fresh; ++i) {
        const bool income = i % 10 == 9;
        // Expenses go round all 24 shops. Incomes come at 9, 19, 29 and so on, all odd, so only
        // the second and fourth payer turn up.
        const int merchant =
            i % static_cast<int>(income ? kStatementPayers.size() : kStatementMerchants.size());
        const QString word =
            QLatin1String(income ? kStatementPayers[merchant] : kStatementMerchants[merchant]);
        // Five hours apart, counted from one so that the first is later than the last statement:
        // after 7:30 come 12:30, 17:30 and 22:30.
        const QDateTime date = statement.lastStatement.addSecs(3600LL * 5 * (i + 1));
        // Incomes lie between 250 and 2,249, expenses between 3.15 and 123.14. Row 9 brings in
        // 583.00 and row 1 costs 3.68.
        const double amount = income ? 250.0 + (i * 37) % 2000 : -(3.15 + (i * 53) % 12000 / 100.0);
        // The letters in front keep these ids apart from those of the imported rows, which are
        // digits only, so none of them can pass for a row already read in.
        lines.append(statementFileRow(
            QStringLiteral("NEW%1").arg(i + 1, 6, 10, QLatin1Char('0')),
            QStringLiteral("%1").arg(5000 + 37 * merchant + (income ? 900 : 0)), word,
            income ? QStringLiteral("CREDIT TRANSFER %1 REF %2").arg(word).arg(7000 + i)
                   : QStringLiteral("CARD PURCHASE %1 %2")
                         .arg(word)
                         .arg(i % 10000, 4, 10, QLatin1Char('0')),
            date, amount));
    }

    // The account number is the one finishStatements() stores with the account, so the file can be
    // matched to it.
    QByteArray file = "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\n"
                      "ENCODING:USASCII\nCHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\n"
                      "NEWFILEUID:NONE\n\n<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n"
                      "<SEVERITY>INFO\n</STATUS>\n<LANGUAGE>ENG\n</SONRS>\n</SIGNONMSGSRSV1>\n"
                      "<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n<CODE>0\n"
                      "<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n"
                      "<BANKID>121000248\n<ACCTID>" +
                      statement.ofxAccountId.toUtf8() +
                      "\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n";
    for (const QByteArray& line : std::as_const(lines))
        file += line;
    // A balance the new rows do not account for, so the import looks for duplicates.
    file += "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>0.00\n<DTASOF>" +
            ProfileMaker::moment().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
            "\n</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";

    // QSaveFile writes to a temporary file and puts it in place on commit. A failed open or a
    // short write returns before that, so no half-written statement is left under the name.
    QSaveFile out(QDir(DocumentsFolder::path()).filePath(ProfileMaker::statementFileName()));
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size() && out.commit();
}

} // namespace dorvask::profilemaker
