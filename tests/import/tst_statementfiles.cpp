// Statement files as banks and other programs write them, each read to its exact rows or refused
// for its named reason.

#include "StatementTestFixture.h"
#include "foundation/Strings.h"
#include "import/OfxStatementScanner.h"

#include <QRegularExpression>
#include <QtTest>

using namespace dorvask;

// Checks a statement scanner by feeding it whole fixture files, parts cut from them and texts
// built or edited in the test. Each table row names a fixture and what must come out: either a
// read statement or a refusal with its kind, damage and message. Expected rows are single strings,
// so the scanned rows are flattened to text before they are compared. Two further tests rewrite
// tag names in other letter cases and edit fixtures to find where splitting must succeed or give
// up. The refusal enums are declared as metatypes because the table carries them as column values.
Q_DECLARE_METATYPE(StatementRefusal::Kind)
Q_DECLARE_METATYPE(StatementRefusal::Damage)

namespace {

// A row as one text: local date and time, amount, FITID, name, memo.
QString describe(const ScannedStatementRow& row)
{
    // The date and amount are filled in first, then the three texts in a single pass, so a percent
    // sign and digit inside a FITID or name is not taken for a placeholder. Amounts are rounded to
    // two decimals: -42.5 becomes "-42.50".
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(row.date.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
        .arg(row.amount, 0, 'f', 2)
        .arg(row.FITID, row.NAME, row.MEMO);
}

// Keeps the scanner's order, so comparing two lists checks the count and sequence of rows as well
// as their content.
QStringList describeAll(const ScannedStatement& statement)
{
    QStringList rows;
    for (const ScannedStatementRow& row : statement.rows)
        rows.append(describe(row));
    return rows;
}

// The fixture whole, or its part when it holds several statements.
QByteArray statementBytes(const QString& fixture, int part)
{
    // A negative part means the whole file; otherwise parts count from 0. A file that does not
    // split, or a part past the end, gives empty bytes, which the calling test rejects before
    // scanning.
    const QByteArray bytes = test::fixtureBytes(fixture);
    if (part < 0)
        return bytes;
    const auto parts = OfxStatementScanner::splitStatements(bytes);
    return parts && part < parts->size() ? parts->at(part) : QByteArray();
}

// Shared by every fixture that holds this same statement in another format or tag case. The later
// date stands first, so a scanner that sorted its rows by ascending date would fail. The two
// amounts add up to the 1157.50 expected as balance.
const QStringList kStatement1Rows{
    QStringLiteral("2024-03-05T12:00:00.000|-42.50|9001|ACMEHARDWARE|POS PURCHASE STORE 12"),
    QStringLiteral("2024-03-03T12:00:00.000|1200.00|9002|EMPLOYER INC|SALARY MARCH")};

} // namespace

class StatementFilesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. The slot ending in _data fills the table for the
    // slot of the same name, so the two must be renamed together.
    void eachFixtureReadsOrIsRefusedForItsReason_data();
    void eachFixtureReadsOrIsRefusedForItsReason();
    void tagsReadTheSameInAnyCase();
    void statementsSplitOnlyWhereTheyCanBeToldApart();
};

void StatementFilesTest::eachFixtureReadsOrIsRefusedForItsReason_data()
{
    // The order of the columns must match the order of the values streamed in by both lambdas
    // below, and their names and types must match the QFETCH lines of the test.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("part");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("balanceDate");
    QTest::addColumn<StatementRefusal::Kind>("kind");
    QTest::addColumn<StatementRefusal::Damage>("damage");
    QTest::addColumn<QString>("message");

    // Adds a row for a file that must be read. The empty message at the end marks it as such; the
    // refusal kind and damage merely fill their columns and are not compared.
    const auto reads = [](const char* name, const char* fixture, int part, const char* account,
                          const char* currency, const QStringList& rows, double balance,
                          const char* balanceDate) {
        QTest::newRow(name) << QString::fromLatin1(fixture) << part << QString::fromLatin1(account)
                            << QString::fromLatin1(currency) << rows << balance
                            << QString::fromLatin1(balanceDate) << StatementRefusal::Unreadable
                            << StatementRefusal::NoDamage << QString();
    };
    // Adds a row for a whole file that must be refused. Account, rows and balance are fillers
    // here; the message is the key of the expected text and must not be empty, or the row would be
    // tested as a readable file.
    const auto refused = [](const char* name, const char* fixture, StatementRefusal::Kind kind,
                            StatementRefusal::Damage damage, const char* message) {
        QTest::newRow(name) << QString::fromLatin1(fixture) << -1 << QString() << QString()
                            << QStringList() << 0.0 << QString() << kind << damage
                            << QString::fromLatin1(message);
    };

    reads("SGML", "statement1.sgml", -1, "77", "USD", kStatement1Rows, 1157.50,
          "2024-03-15T00:00:00");
    reads("XML", "statement1.xml", -1, "77", "USD", kStatement1Rows, 1157.50,
          "2024-03-15T00:00:00");
    reads("QFX", "statement1.qfx", -1, "77", "USD", kStatement1Rows, 1157.50,
          "2024-03-15T00:00:00");
    reads("lower-case tags", "lowercase.sgml", -1, "77", "USD", kStatement1Rows, 1157.50,
          "2024-03-15T00:00:00");
    reads("mixed-case tags", "mixedcase.xml", -1, "77", "USD", kStatement1Rows, 1157.50,
          "2024-03-15T00:00:00");
    reads("text between header and document", "header_text.sgml", -1, "77", "USD", kStatement1Rows,
          1157.50, "2024-03-15T00:00:00");
    // No balance shows as a sum of 0 with an invalid date, which formats as the empty string
    // expected here.
    reads("empty balance amounts are no balance", "empty_balance.sgml", -1, "77", "USD",
          {QStringLiteral("2024-03-05T12:00:00.000|-10.00|EB1|SHOP|")}, 0, "");
    // The ledger's -250 and its date must survive; taking the empty amount as a number would give
    // 0 instead.
    reads("empty available balance leaves the ledger's", "empty_balance.xml", -1, "4111", "EUR",
          {QStringLiteral("2024-03-04T12:00:00.000|-5.00|EX1|CAFE|")}, -250, "2024-03-15T12:00:00");
    // D3 and D6 carry milliseconds, .250 and .125, which is why rows are described down to three
    // decimals of a second.
    reads("every date precision", "date_forms.sgml", -1, "77", "USD",
          {QStringLiteral("2024-03-05T14:30:00.000|-1.00|D1|MINUTES|"),
           QStringLiteral("2024-03-06T00:00:00.000|-2.00|D2|DAY GMT|"),
           QStringLiteral("2024-03-07T10:15:30.250|-3.00|D3|MILLIS EST|"),
           QStringLiteral("2024-03-08T12:00:00.000|-4.00|D4|MINUTES IST|"),
           QStringLiteral("2024-03-09T10:15:30.000|-5.00|D5|SECONDS|"),
           QStringLiteral("2024-03-10T10:15:30.125|-6.00|D6|MILLIS|")},
          500, "2024-03-15T23:59:00");
    // Inside CDATA the angle brackets are not a tag and "&amp;" stays five characters instead of
    // becoming "&". The second row also shows that a missing name leaves its field empty while the
    // memo is kept.
    reads("CDATA is text as written", "cdata.xml", -1, "4111", "USD",
          {QStringLiteral("2024-03-05T12:00:00.000|-80.00|CD1|AT&T <WIRELESS>|Bill &amp; more"),
           QStringLiteral("2024-03-06T12:00:00.000|-9.50|CD2||R&D lab")},
          -89.50, "2024-03-15T00:00:00");
    // The missing end must cost neither the last row nor the balance of the statement.
    reads("list left open", "unclosed_list.sgml", -1, "77", "USD",
          {QStringLiteral("2024-03-05T12:00:00.000|-11.00|UL1|FIRST|"),
           QStringLiteral("2024-03-06T12:00:00.000|22.00|UL2|SECOND|")},
          311, "2024-03-15T00:00:00");
    // The accented letters show whether the bytes were decoded as they really are; following the
    // declared encoding would pair them up into other characters.
    reads("UTF-16 declared over single bytes", "utf16_declared.xml", -1, "4111", "EUR",
          {QStringLiteral("2024-03-05T12:00:00.000|-3.20|U1|CAF\u00c9 M\u00dcNCHEN|")}, -3.20,
          "2024-03-15T00:00:00");
    reads("end tag of another element", "wrong_end_tag.xml", -1, "4111", "USD",
          {QStringLiteral("2024-03-05T12:00:00.000|-4.00|WE1|KIOSK|")}, -4, "2024-03-15T00:00:00");
    reads("bank and card: the bank", "bank_and_card.sgml", 0, "77", "USD", kStatement1Rows, 1157.50,
          "2024-03-15T00:00:00");
    reads("bank and card: the card", "bank_and_card.sgml", 1, "4111", "USD",
          {QStringLiteral("2024-03-07T12:00:00.000|-19.99|C1|BOOKSHOP|")}, -19.99,
          "2024-03-15T00:00:00");
    // Cycles of one card share the account, so the row, balance and date show that the right part
    // came out. Parts 0 and 2 are the first and third, in order of period.
    reads("card cycle 1", "card_cycles.sgml", 0, "4111", "USD",
          {QStringLiteral("2024-01-15T12:00:00.000|-10.00|CY1|CYCLE 1|")}, -10,
          "2024-01-31T00:00:00");
    reads("card cycle 3", "card_cycles.sgml", 2, "4111", "USD",
          {QStringLiteral("2024-03-15T12:00:00.000|-30.00|CY3|CYCLE 3|")}, -30,
          "2024-03-31T00:00:00");
    // Both accounts expect the same balance and date, so the account, currency and row are what
    // reveal a mix-up between the two.
    reads("one wrapper, first account", "two_in_one_wrapper.sgml", 0, "77", "USD",
          {QStringLiteral("2024-03-05T12:00:00.000|-7.00|TW1|SEVENTY-SEVEN|")}, 100,
          "2024-03-15T00:00:00");
    reads("one wrapper, second account", "two_in_one_wrapper.sgml", 1, "88", "EUR",
          {QStringLiteral("2024-03-06T12:00:00.000|-8.00|TW2|EIGHTY-EIGHT|")}, 100,
          "2024-03-15T00:00:00");

    refused("balance not a number", "dollar_balance.sgml", StatementRefusal::Damaged,
            StatementRefusal::BadBalance, "OfxFileBadBalanceMessage");
    refused("no account", "no_account.sgml", StatementRefusal::NoAccount,
            StatementRefusal::NoDamage, "OfxFileNoAccountMessage");
    refused("no transaction list", "no_list.sgml", StatementRefusal::NoTransactionList,
            StatementRefusal::NoDamage, "OfxFileNoTransactionListMessage");
    refused("balances only", "balances_only.sgml", StatementRefusal::BalancesOnly,
            StatementRefusal::NoDamage, "OfxFileBalancesOnlyMessage");
    // Having nothing to import outweighs holding several statements: the kind is BalancesOnly, not
    // SeveralStatements.
    refused("several statements of balances only", "balances_only_two.sgml",
            StatementRefusal::BalancesOnly, StatementRefusal::NoDamage,
            "OfxFileBalancesOnlyMessage");
    refused("rows of another name", "unknown_rows.sgml", StatementRefusal::Damaged,
            StatementRefusal::UnknownRows, "OfxFileUnknownRowsMessage");
    // The same file is read part by part above; only scanning it unsplit is refused.
    refused("several statements, whole", "card_cycles.sgml", StatementRefusal::SeveralStatements,
            StatementRefusal::NoDamage, "OfxFileSeveralStatementsMessage");
}

void StatementFilesTest::eachFixtureReadsOrIsRefusedForItsReason()
{
    QFETCH(QString, fixture);
    QFETCH(int, part);
    QFETCH(QString, account);
    QFETCH(QString, currency);
    QFETCH(QStringList, rows);
    QFETCH(double, balance);
    QFETCH(QString, balanceDate);
    QFETCH(StatementRefusal::Kind, kind);
    QFETCH(StatementRefusal::Damage, damage);
    QFETCH(QString, message);

    const QByteArray bytes = statementBytes(fixture, part);
    // Stops at a missing fixture or a failed split, which could otherwise pass for a refusal by
    // the scanner.
    QVERIFY(!bytes.isEmpty());
    const OfxStatementScanner::Result read = OfxStatementScanner::scan(bytes);
    // A refusal must come without a statement, so this branch returns before the code below
    // dereferences one. Kind, damage and the text shown to the user are each checked, since
    // several refusals share the same damage value.
    if (!message.isEmpty()) {
        QVERIFY(!read.statement);
        QCOMPARE(read.refusal.kind, kind);
        QCOMPARE(read.refusal.damage, damage);
        const QByteArray key = message.toLatin1();
        QCOMPARE(OfxFileParser::refusalText(read.refusal), Strings::text(key.constData()));
        return;
    }
    // On failure the log shows the refusal text, which tells why the file was not read.
    QVERIFY2(read.statement, qPrintable(OfxFileParser::refusalText(read.refusal)));
    const ScannedStatement& statement = *read.statement;
    QCOMPARE(statement.accountId, account);
    QCOMPARE(statement.currencyKey, currency);
    QCOMPARE(describeAll(statement), rows);
    QCOMPARE(statement.availableBalanceSum, balance);
    // The ISO form drops milliseconds and gives an empty string for an invalid date, matching the
    // rows that expect no balance.
    QCOMPARE(statement.availableBalanceDate.toLocalTime().toString(Qt::ISODate), balanceDate);
    QVERIFY(statement.dateStart.isValid());
    QVERIFY(statement.dateEnd.isValid());
}

void StatementFilesTest::tagsReadTheSameInAnyCase()
{
    // Tag names in every mix of cases: the statement of its upper-case original, row for row.
    const QByteArray upper = test::sgmlStatement(
        test::statementRow("1", "-5.00", "20240305", "<NAME>SHOP\n<MEMO>A&amp;B\n") +
            test::statementRow("2", "7.25", "20240306120000"),
        test::ledgerBalance("12.50"));
    const auto original = OfxStatementScanner::scan(upper);
    QVERIFY(original.statement);
    QCOMPARE(original.statement->rows.size(), 2);
    // Matches opening and closing tags alike, with the slash captured apart from the name. Text
    // between tags, such as SHOP, is left alone, so the values must come out unchanged.
    QRegularExpression tag(QStringLiteral("<(/?)([A-Z0-9.]+)>"));
    // Style 0 is all lower case, 1 raises the first letter, 2 raises every second one: NAME
    // becomes "name", "Name" and "NaMe".
    for (const int style : {0, 1, 2}) {
        QString text = QString::fromLatin1(upper);
        QString changed;
        qsizetype cursor = 0;
        for (auto match = tag.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            QString name = found.captured(2).toLower();
            if (style == 1)
                name[0] = name[0].toUpper();
            else if (style == 2)
                for (qsizetype i = 0; i < name.size(); i += 2)
                    name[i] = name[i].toUpper();
            // Copies the text since the previous tag and then the rewritten tag. The result grows
            // in a separate string, so match positions in the source stay valid.
            changed += text.mid(cursor, found.capturedStart() - cursor) + u'<' + found.captured(1) +
                       name + u'>';
            cursor = found.capturedEnd();
        }
        // The text after the last tag has no match to carry it over and would be lost without
        // this.
        changed += text.mid(cursor);
        const auto read = OfxStatementScanner::scan(changed.toLatin1());
        QVERIFY2(read.statement, qPrintable(changed.left(300)));
        QCOMPARE(describeAll(*read.statement), describeAll(*original.statement));
        QCOMPARE(read.statement->accountId, original.statement->accountId);
        QCOMPARE(read.statement->availableBalanceSum, 12.50);
        QCOMPARE(read.statement->dateEnd, original.statement->dateEnd);
    }
}

void StatementFilesTest::statementsSplitOnlyWhereTheyCanBeToldApart()
{
    const auto parts =
        OfxStatementScanner::splitStatements(test::fixtureBytes(QStringLiteral("cards_16.sgml")));
    QVERIFY(parts);
    QCOMPARE(parts->size(), 16);
    for (const QByteArray& part : *parts) {
        const auto read = OfxStatementScanner::scan(part);
        QVERIFY(read.statement);
        // Sixteen parts share two account ids, so the id alone cannot be what separates them.
        QVERIFY(read.statement->accountId == QLatin1String("4111") ||
                read.statement->accountId == QLatin1String("5500"));
    }

    // The same card for the same period twice cannot be told apart.
    const QByteArray cycles = test::fixtureBytes(QStringLiteral("card_cycles.sgml"));
    QByteArray twice = cycles;
    // Gives the February cycle the period of January, so two statements agree in both card and
    // period. The pattern must match the fixture byte for byte, line ends included; otherwise
    // nothing changes and the file still splits.
    twice.replace("<DTSTART>20240201\n<DTEND>20240229", "<DTSTART>20240101\n<DTEND>20240131");
    QVERIFY(!OfxStatementScanner::splitStatements(twice));
    const auto read = OfxStatementScanner::scan(twice);
    QCOMPARE(read.refusal.kind, StatementRefusal::SeveralStatements);

    // One bank gives a checking and a savings account one id: the account type tells their
    // statements of one period apart, and so does the bank for one id at two banks.
    const QByteArray oneId = test::fixtureBytes(QStringLiteral("checking_savings_one_id.sgml"));
    QByteArray twoBanks = oneId;
    // Makes both accounts CHECKING, so that in this copy only the bank can tell them apart.
    twoBanks.replace("<ACCTTYPE>SAVINGS\n</BANKACCTFROM>", "<ACCTTYPE>CHECKING\n</BANKACCTFROM>");
    // Replaces the last occurrence alone, leaving the first statement at its own bank. The length
    // 17 is the tag's 8 characters plus 9 digits.
    twoBanks.replace(twoBanks.lastIndexOf("<BANKID>021000089"), 17, "<BANKID>026009593");
    for (const QByteArray& file : {oneId, twoBanks}) {
        const auto accounts = OfxStatementScanner::splitStatements(file);
        QVERIFY(accounts);
        QCOMPARE(accounts->size(), 2);
        QStringList seen;
        for (const QByteArray& part : *accounts) {
            const auto read = OfxStatementScanner::scan(part);
            QVERIFY(read.statement);
            QCOMPARE(read.statement->accountId, QStringLiteral("5550001"));
            QVERIFY(!read.statement->creditCard);
            // Bank and type together must differ between the two parts: by type in the first file,
            // by bank in the second.
            seen << read.statement->bankId + u' ' + read.statement->accountType;
        }
        QCOMPARE(seen.size(), 2);
        QVERIFY2(seen.first() != seen.last(), qPrintable(seen.join(u',')));
    }
    // Parts keep the order of the file, so the savings account is the second one. The loop above
    // has already proved that this split and scan succeed.
    QCOMPARE(OfxStatementScanner::scan(OfxStatementScanner::splitStatements(oneId)->at(1))
                 .statement->accountType,
             QStringLiteral("SAVINGS"));

    // Balance-only statements of two accounts split, though neither part could be imported.
    const auto balancesOnly = OfxStatementScanner::splitStatements(
        test::fixtureBytes(QStringLiteral("balances_only_two.sgml")));
    // The table above refuses this same file when scanned whole, so splitting must not depend on
    // there being rows.
    QVERIFY(balancesOnly);
    QCOMPARE(balancesOnly->size(), 2);
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StatementFilesTest)
#include "tst_statementfiles.moc"
