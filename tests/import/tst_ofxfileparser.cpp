/*
 * Checks how a bank's OFX statement becomes rows a user can import. Most tests build statement
 * bytes with the fixture's helpers, let the parser read them against a temporary profile with a
 * checking account, and compare the rows, balance and period, or the refusal when the file is
 * malformed. Others first put transactions into the profile, so that the read has stored rows to
 * recognise or to offer as possible duplicates. A few call splitting, matching or memo parsing
 * directly, without a full read.
 */
#include "StatementTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Strings.h"
#include "import/OfxStatementScanner.h"
#include "model/TransactionType.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtTest>

#include <limits>

using namespace dorvask;
using test::day;
using test::ledgerBalance;
using test::sgmlStatement;
using test::statementRow;

// QtTest carries column values in QVariant, so both enums must be declared as metatypes, at global
// scope and before the first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(StatementRefusal::Kind)
Q_DECLARE_METATYPE(StatementRefusal::Damage)

namespace {

// What a user sees of a line, as one text.
QString describe(const OfxTransaction& line)
{
    // The fields are date, sum, direction, type, line id, payee, memo and key, so a row may read
    // "2024-03-05T12:00:00|42.50|out|0|9001|...". A row without a type shows -1 and does not crash
    // the test.
    const auto t = line.transaction();
    const auto type = t->transactionType();
    // The four texts go into the last arg call together. Passed one by one, a payee holding
    // something like "%7" would be taken as a placeholder for the next text.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(t->date().toString(Qt::ISODate))
        .arg(line.sum(), 0, 'f', 2)
        .arg(line.income() ? QStringLiteral("in") : QStringLiteral("out"))
        .arg(type ? type->identifier() : -1)
        .arg(line.ofx()->FITID(), line.ofx()->PAYEE(), line.ofx()->MEMO(), t->ofxId());
}

// Keeps the parser's order, so comparing the list also checks how the rows are ordered.
QStringList describeAll(const OfxFileParser& parser)
{
    QStringList lines;
    for (const auto& line : parser.transactions())
        lines.append(describe(*line));
    return lines;
}

} // namespace

class OfxFileParserTest : public QObject
{
    Q_OBJECT

private slots:
    void everyFormGivesTheSameRows_data();
    void everyFormGivesTheSameRows();
    void valuesReadAsBanksWriteThem_data();
    void valuesReadAsBanksWriteThem();
    void emptyElementLeavesTheNextTagForTheScan();
    void longTokenIsCutAndReadingGoesOn();
    void malformedFilesAreRefusedAndLeaveNothing_data();
    void malformedFilesAreRefusedAndLeaveNothing();
    void bankAndCardStatementsSplitIntoFilesReadAlone();
    void rowsAreTypedBySignAndKind_data();
    void rowsAreTypedBySignAndKind();
    void rowKeysJoinAccountIdLineIdAndAccount();
    void reReadFileShowsImportedRowsOnCopies();
    void movingAnImportedRowRenewsItsKey();
    void availableBalanceWinsOverLedger_data();
    void availableBalanceWinsOverLedger();
    void duplicateCandidatesAreSharedOneAtATime();
    void balanceThatAccountsForTheRowsFindsNoCandidates();
    void selectionSkipsRowsWithCandidatesAndRefusesNothingTicked();
    void nearMatchAndExactMatch();
    void memoWordsLeaveOutNumbersAndDates_data();
    void memoWordsLeaveOutNumbersAndDates();
};

// ---- Forms --------------------------------------------------------------------------------

void OfxFileParserTest::everyFormGivesTheSameRows_data()
{
    QTest::addColumn<QString>("fixture");
    // True where the read is expected to leave a converted copy at tmpFilePath; of the three forms
    // only XML does.
    QTest::addColumn<bool>("keepsCopy");
    QTest::newRow("SGML with header") << "statement1.sgml" << false;
    QTest::newRow("XML with declaration") << "statement1.xml" << true;
    QTest::newRow("QFX with byte-order mark and CRLF") << "statement1.qfx" << false;
}

void OfxFileParserTest::everyFormGivesTheSameRows()
{
    QFETCH(QString, fixture);
    QFETCH(bool, keepsCopy);
    test::StatementFixture f;
    QVERIFY(f.isValid());

    const auto parser = f.read(test::fixtureBytes(fixture), fixture);
    // On failure the message is the parser's own reason for refusing, which says more than the
    // bare flag.
    QVERIFY2(f.parsed, qPrintable(OfxFileParser::refusalText(parser->refusal())));
    const QString key = f.checking->primaryKey();
    // Sums carry no sign here; direction and type show it. The row's key is the statement's
    // account id, the line id and the primary key of the profile's account, joined by "#".
    QCOMPARE(describeAll(*parser),
             (QStringList{
                 QStringLiteral("2024-03-03T12:00:00|1200.00|in|1|9002|EMPLOYER INC|SALARY "
                                "MARCH|77#9002#") +
                     key,
                 QStringLiteral("2024-03-05T12:00:00|42.50|out|0|9001|ACMEHARDWARE|POS PURCHASE "
                                "STORE 12|77#9001#") +
                     key}));
    QCOMPARE(parser->accountId(), QStringLiteral("77"));
    QCOMPARE(parser->currencyKey(), QStringLiteral("USD"));
    QCOMPARE(parser->balance()->primaryKey(), key);
    // The amount equals 1200.00 less 42.50, the net of the two rows.
    QCOMPARE(parser->availableBalanceSum(), 1157.50);
    QCOMPARE(parser->getdateStart(), day(2024, 3, 1, 0));
    QCOMPARE(parser->getdateEnd(), day(2024, 3, 15, 0));
    // The parser's own flag is already true after a read, while freshly read rows answer false to
    // imported(), so the two must not be taken for one another.
    QVERIFY(parser->imported());

    QCOMPARE(QFile::exists(parser->tmpFilePath()), keepsCopy);
    if (keepsCopy) {
        QFile copy(parser->tmpFilePath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy is compared byte for byte, so a change in how XML is converted needs a new
        // fixture file as well.
        QCOMPARE(copy.readAll(), test::fixtureBytes(QStringLiteral("statement1.xml.tmp")));
        QCOMPARE(QFileInfo(parser->tmpFilePath()).absolutePath(),
                 QFileInfo(f.profile->provider().accountPath()).absoluteFilePath());
    }
}

void OfxFileParserTest::valuesReadAsBanksWriteThem_data()
{
    QTest::addColumn<QByteArray>("memo");
    QTest::addColumn<QByteArray>("charsetLine");
    QTest::addColumn<QString>("expected");
    const QByteArray windows = "CHARSET:1252\n";
    // A line break inside a value vanishes without leaving a space, while a run of spaces in the
    // next row shrinks to one.
    QTest::newRow("two lines join") << QByteArray("ACME\nHARDWARE") << windows << "ACMEHARDWARE";
    QTest::newRow("space run is one")
        << QByteArray("ACME    HARDWARE") << windows << "ACME HARDWARE";
    QTest::newRow("predefined entity") << QByteArray("AT&amp;T") << windows << "AT&T";
    QTest::newRow("numeric reference") << QByteArray("CAF&#233;") << windows << "CAFé";
    QTest::newRow("hex reference") << QByteArray("CAF&#xE9;") << windows << "CAFé";
    // Only the predefined and the numeric references are expected to be decoded; another named
    // entity passes through as it was written.
    QTest::newRow("other entity stays") << QByteArray("A&nbsp;B") << windows << "A&nbsp;B";
    QTest::newRow("Windows-1252 declared") << QByteArray("CAF\xC9") << windows << "CAFÉ";
    QTest::newRow("nothing declared") << QByteArray("CAF\xC9") << QByteArray() << "CAFÉ";
    // In ISO-8859-1 the byte 0x80 is a control code; only Windows-1252 makes it the euro sign. The
    // declaration is therefore read as the Windows set.
    QTest::newRow("ISO-8859-1 declared")
        << QByteArray("\x80 5") << QByteArray("CHARSET:ISO-8859-1\n") << "€ 5";
    // Bytes that form valid UTF-8 win over the declared charset. Read as Windows-1252, C3 89 would
    // have given two characters in place of É.
    QTest::newRow("UTF-8 under any declaration") << QByteArray("CAF\xC3\x89") << windows << "CAFÉ";
    // The literal is split because a hex escape takes in all hex digits that follow: "\x01B" would
    // be the single byte 0x1B. The row after this one is split for the same reason.
    QTest::newRow("control byte") << QByteArray("A\x01"
                                                "B")
                                  << windows << "A B";
    // Windows-1252 assigns no character to 0x81, so it becomes a space, just as a control byte
    // does.
    QTest::newRow("unassigned Windows byte") << QByteArray("A\x81"
                                                           "B")
                                             << windows << "A B";
}

void OfxFileParserTest::valuesReadAsBanksWriteThem()
{
    QFETCH(QByteArray, memo);
    QFETCH(QByteArray, charsetLine);
    QFETCH(QString, expected);
    test::StatementFixture f;
    QVERIFY(f.isValid());

    // An amount no word of the texts reads as, so the payee text keeps every word.
    const auto parser = f.read(sgmlStatement(
        statementRow("1", "-7.00", "20240305", "<MEMO>" + memo + "\n<NAME>" + memo + "\n"), {},
        charsetLine));
    QVERIFY2(f.parsed, qPrintable(OfxFileParser::refusalText(parser->refusal())));
    QCOMPARE(parser->transactions().size(), 1);
    QCOMPARE(parser->transactions().first()->ofx()->MEMO(), expected);
    QCOMPARE(parser->transactions().first()->ofx()->PAYEE(), expected);
    // The description holds the text once, although memo and payee both carry it.
    QCOMPARE(parser->transactions().first()->transaction()->description(), expected);
}

void OfxFileParserTest::emptyElementLeavesTheNextTagForTheScan()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    // An SGML memo without text right before the line's id, and an XML name element closed at
    // once.
    const QByteArray rows = "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240305\n<TRNAMT>-5\n<MEMO>\n"
                            "<FITID>9002\n<NAME></NAME>\n</STMTTRN>\n";
    // The empty DTASOF stands right before a closing tag, the third shape of an empty element in
    // this file.
    const auto parser =
        f.read(sgmlStatement(rows, "<AVAILBAL>\n<BALAMT>3\n<DTASOF>\n</AVAILBAL>\n"));
    QVERIFY(f.parsed);
    QCOMPARE(parser->transactions().size(), 1);
    const auto record = parser->transactions().first()->ofx();
    // If the reader took whatever follows an empty tag as its value, the memo would swallow the
    // FITID tag and the row would lose its id.
    QCOMPARE(record->MEMO(), QString());
    QCOMPARE(record->FITID(), QStringLiteral("9002"));
    QCOMPARE(record->PAYEE(), QString());
    QCOMPARE(parser->availableBalanceSum(), 3.0);
    // An empty date leaves the balance undated but does not cost it the amount.
    QVERIFY(!parser->availableBalanceDate().isValid());
}

void OfxFileParserTest::longTokenIsCutAndReadingGoesOn()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    // A two-byte letter straddles the cut, which must not split it.
    const QByteArray token = QByteArray(OfxStatementScanner::kMaximumValueBytes - 1, 'A') +
                             QByteArray("\xC3\x89") + QByteArray(50000, 'B');
    // With a limit of N bytes, the letters A fill N-1, the first byte of É is byte N and its
    // second is byte N+1. The 50,000 letters B and the word TAIL lie past the cut and must be
    // skipped, not read as the next value.
    const auto parser = f.read(sgmlStatement(
        statementRow("1", "-5.00", "20240305", "<MEMO>" + token + " TAIL\n<NAME>SHOP\n") +
        statementRow("2", "-6.00")));
    QVERIFY2(f.parsed, qPrintable(OfxFileParser::refusalText(parser->refusal())));
    // The second row proves that the reader found its place again after the skipped text.
    QCOMPARE(parser->transactions().size(), 2);
    const auto first = parser->transactions().first()->ofx();
    // N-1 letters and no more: the É is dropped whole, since keeping its first byte alone would
    // leave broken UTF-8.
    QCOMPARE(first->MEMO(), QString(OfxStatementScanner::kMaximumValueBytes - 1, u'A'));
    QCOMPARE(first->PAYEE(), QStringLiteral("SHOP"));
}

// ---- Refusals -----------------------------------------------------------------------------

void OfxFileParserTest::malformedFilesAreRefusedAndLeaveNothing_data()
{
    // Here detail is "code:message" for a bank's error and otherwise the row the refusal points
    // at, empty when it points at none.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<StatementRefusal::Kind>("kind");
    QTest::addColumn<StatementRefusal::Damage>("damage");
    QTest::addColumn<QString>("detail");

    // A good statement with two rows and a balance; many of the rows below damage it in one place,
    // so the damage alone explains the refusal.
    const QByteArray whole =
        sgmlStatement(statementRow("1", "-5.00") + statementRow("2", "-6"), ledgerBalance("1"));
    QByteArray random(4096, 0);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator generator(62);
    for (char& c : random)
        c = char(generator.bounded(256));

    // Adding 4 to the position keeps "<TRN", so the file stops in the middle of a tag.
    QTest::newRow("cut inside a row's tag")
        << whole.left(whole.indexOf("<TRNAMT>-6") + 4) << StatementRefusal::Damaged
        << StatementRefusal::CutShort << "";
    // The closing tag is 15 characters long, so the cut falls right after it. Both rows are
    // complete, yet the file is refused because its outer elements never close.
    QTest::newRow("ends after the transaction list")
        << whole.left(whole.indexOf("</BANKTRANLIST>") + 15) << StatementRefusal::Damaged
        << StatementRefusal::CutShort << "";
    QTest::newRow("2,000-character tag")
        << QByteArray(whole).replace("<SEVERITY>", "<" + QByteArray(2000, 'S') + ">")
        << StatementRefusal::Damaged << StatementRefusal::OverlongTag << "";
    // The second list is empty; its mere presence is enough for the refusal.
    QTest::newRow("second transaction list")
        << QByteArray(whole).replace("</STMTRS>", "<BANKTRANLIST>\n</BANKTRANLIST>\n</STMTRS>")
        << StatementRefusal::Damaged << StatementRefusal::SecondTransactionList << "";
    QTest::newRow("random bytes") << random << StatementRefusal::NotStatement
                                  << StatementRefusal::NoDamage << "";
    QTest::newRow("empty file") << QByteArray() << StatementRefusal::NotStatement
                                << StatementRefusal::NoDamage << "";
    QTest::newRow("investment statement")
        << QByteArray(whole).replace("<STMTRS>", "<INVSTMTRS>").replace("</STMTRS>", "</INVSTMTRS>")
        << StatementRefusal::NotStatement << StatementRefusal::NoDamage << "";
    // Copies the whole STMTTRNRS element, whose closing tag has 12 characters, and puts the copy
    // in before the end of the bank messages.
    QTest::newRow("two statements of one account")
        << QByteArray(whole).replace(
               "</BANKMSGSRSV1>",
               whole.mid(whole.indexOf("<STMTTRNRS>"),
                         whole.indexOf("</STMTTRNRS>") + 12 - whole.indexOf("<STMTTRNRS>")) +
                   "\n</BANKMSGSRSV1>")
        << StatementRefusal::SeveralStatements << StatementRefusal::NoDamage << "";
    QByteArray signOnRefused = whole;
    const QByteArray signOnStatus = "<CODE>0\n<SEVERITY>INFO\n</STATUS>";
    // Replaces by position, which changes the first status only, the one for the sign-on.
    // Replacing by text would also change the status of the statement.
    signOnRefused.replace(signOnRefused.indexOf(signOnStatus), signOnStatus.size(),
                          "<CODE>15500\n<SEVERITY>ERROR\n<MESSAGE>Invalid sign-on\n</STATUS>");
    QTest::newRow("sign-on refused") << signOnRefused << StatementRefusal::BankError
                                     << StatementRefusal::NoDamage << "15500:Invalid sign-on";
    QByteArray statusOnly = whole;
    // The STMTRS tag at the end of the search text picks out the statement's status and leaves the
    // sign-on status at 0.
    statusOnly.replace("<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<STMTRS>",
                       "<CODE>2003\n<SEVERITY>ERROR\n<MESSAGE>Account not found\n</STATUS>\n"
                       "<STMTRS>");
    // Cuts the statement away and closes the outer elements again, so the file is whole and the
    // bank's error is the only thing wrong with it.
    statusOnly = statusOnly.left(statusOnly.indexOf("<STMTRS>")) + "</STMTTRNRS>\n" +
                 "</BANKMSGSRSV1>\n</OFX>\n";
    QTest::newRow("statement status without statement")
        << statusOnly << StatementRefusal::BankError << StatementRefusal::NoDamage
        << "2003:Account not found";
    // FF FE marks little-endian UTF-16, and the mark alone leads to the refusal; the bytes behind
    // it are the ordinary statement.
    QTest::newRow("UTF-16 byte-order mark")
        << (QByteArray("\xFF\xFE") + whole) << StatementRefusal::Charset
        << StatementRefusal::NoDamage << "";
    // C9 C0 is not valid UTF-8, so the bytes cannot be read without the declared charset, and the
    // reader does not know that one. Plain ASCII text would not force the question.
    QTest::newRow("undecodable declared charset")
        << sgmlStatement(statementRow("1", "-5", "20240305", "<MEMO>\xC9\xC0\n"), {},
                         "CHARSET:8859-5\n")
        << StatementRefusal::Charset << StatementRefusal::NoDamage << "";
    // Words such as nan and inf are accepted by many number readers, so they are tried here along
    // with a thousands comma, a stray letter and no amount at all. The good row in front does not
    // save the file, and the refusal names row 77X.
    for (const char* amount : {"2,500.00", "nan", "inf", "12A", ""}) {
        QTest::addRow("amount \"%s\"", amount)
            << sgmlStatement(statementRow("1", "-5") + statementRow("77X", amount))
            << StatementRefusal::Damaged << StatementRefusal::BadAmount << "77X";
    }
    // There is no month 13, so the row has no usable date and is named by its id, 88.
    QTest::newRow("undated row") << sgmlStatement(statementRow("1", "-5") +
                                                  statementRow("88", "-5", "2024-13-45"))
                                 << StatementRefusal::Damaged << StatementRefusal::UndatedRow
                                 << "88";
    // A row without an id is named by its place in the list, counted from 1, so the second row is
    // "#2".
    QTest::newRow("undated row without id")
        << sgmlStatement(statementRow("1", "-5") + statementRow(QByteArray(), "-5", QByteArray()))
        << StatementRefusal::Damaged << StatementRefusal::UndatedRow << "#2";
    QTest::newRow("bad balance") << sgmlStatement(statementRow("1", "-5"), ledgerBalance("1.2.3"))
                                 << StatementRefusal::Damaged << StatementRefusal::BadBalance << "";
}

void OfxFileParserTest::malformedFilesAreRefusedAndLeaveNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(StatementRefusal::Kind, kind);
    QFETCH(StatementRefusal::Damage, damage);
    QFETCH(QString, detail);
    test::StatementFixture f;
    QVERIFY(f.isValid());
    // Counted before the read, so that the check at the end compares with the profile as the
    // fixture set it up.
    const int storedBefore =
        f.profile->firstText(QStringLiteral("SELECT count(*) FROM `transactions`")).toInt();

    const auto parser = f.read(bytes);
    QVERIFY(!f.parsed);
    QCOMPARE(parser->refusal().kind, kind);
    QCOMPARE(parser->refusal().damage, damage);
    // A bank's error fills code and message; every other refusal here is compared by its row.
    if (kind == StatementRefusal::BankError)
        QCOMPARE(parser->refusal().code + u':' + parser->refusal().message, detail);
    else
        QCOMPARE(parser->refusal().row, detail);
    QVERIFY(!OfxFileParser::refusalText(parser->refusal()).isEmpty());
    // Several of these files hold a good first row. None of it may stay in the parser, or a screen
    // could offer half a statement for import.
    QVERIFY(parser->transactions().isEmpty());
    QVERIFY(!parser->balance());
    QCOMPARE(parser->availableBalanceSum(), 0.0);
    QVERIFY(!QFile::exists(parser->tmpFilePath()));
    QCOMPARE(f.profile->firstText(QStringLiteral("SELECT count(*) FROM `transactions`")).toInt(),
             storedBefore);
}

void OfxFileParserTest::bankAndCardStatementsSplitIntoFilesReadAlone()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    const QByteArray both = test::fixtureBytes(QStringLiteral("bank_and_card.sgml"));

    const auto whole = f.read(both);
    QVERIFY(!f.parsed);
    QCOMPARE(whole->refusal().kind, StatementRefusal::SeveralStatements);

    // A file with several statements cannot be read as it is; splitting makes one file from each,
    // and these are then read one at a time.
    const auto files = OfxFileParser::splitStatements(both);
    QVERIFY(files);
    QCOMPARE(files->size(), 2);
    struct Expected
    {
        QString accountId;
        double balance;
        QStringList fitids;
    };
    const QList<Expected> expected = {{QStringLiteral("77"), 1157.50, {"9002", "9001"}},
                                      {QStringLiteral("4111"), -19.99, {"C1"}}};
    for (int i = 0; i < 2; ++i) {
        // The header is repeated in every part; without it the part could not be read as a file of
        // its own.
        QVERIFY(files->at(i).startsWith("OFXHEADER:100"));
        const auto parser = f.read(files->at(i), QStringLiteral("part%1.ofx").arg(i));
        QVERIFY2(f.parsed, qPrintable(OfxFileParser::refusalText(parser->refusal())));
        // Each part must bring its own account, balance and rows. If the first part kept the
        // card's statement as well, its read would fail as the whole file did.
        QCOMPARE(parser->accountId(), expected.at(i).accountId);
        QCOMPARE(parser->availableBalanceSum(), expected.at(i).balance);
        QStringList fitids;
        for (const auto& line : parser->transactions())
            fitids.append(line->ofx()->FITID());
        QCOMPARE(fitids, expected.at(i).fitids);
    }

    // A bank's and a card's statement of one number are two accounts' statements.
    QByteArray bankAndCard = both;
    // Gives the card the bank account's number, so only the kind of statement still tells the two
    // apart.
    bankAndCard.replace("<ACCTID>4111", "<ACCTID>77");
    const auto sameNumber = OfxFileParser::splitStatements(bankAndCard);
    QVERIFY(sameNumber);
    QCOMPARE(sameNumber->size(), 2);
    // Two statements of one account and period cannot be told apart.
    const QByteArray one = test::fixtureBytes(QStringLiteral("statement1.sgml"));
    const qsizetype from = one.indexOf("<STMTTRNRS>");
    const qsizetype to = one.indexOf("</STMTTRNRS>") + 12;
    QByteArray twice = one;
    // Puts a second copy of the only statement in before the end of the bank messages, which gives
    // two with the same account and period.
    twice.replace("</BANKMSGSRSV1>", one.mid(from, to - from) + "\n</BANKMSGSRSV1>");
    QVERIFY(!OfxFileParser::splitStatements(twice));
    // One statement is its own file.
    QCOMPARE(OfxFileParser::splitStatements(one), QList<QByteArray>{one});
}

// ---- Rows ---------------------------------------------------------------------------------

void OfxFileParserTest::rowsAreTypedBySignAndKind_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<double>("sum");
    QTest::addColumn<bool>("income");
    QTest::addColumn<int>("type");
    QTest::addColumn<QDateTime>("date");

    // The helper's plain row is posted on 5 March 2024 at noon, so most cases share this date.
    const QDateTime posted = day(2024, 3, 5, 12);
    // The comma is read as a decimal point, so "-89,90" gives 89.90 and not 8990. With "2,500.00",
    // which has both signs, the whole file is refused.
    QTest::newRow("comma decimal point is an expense")
        << statementRow("1", "-89,90") << 89.90 << false << int(TransactionType::Expense) << posted;
    // Only an amount below zero counts as an expense, so zero falls on the income side.
    QTest::newRow("zero is an income")
        << statementRow("1", "0.00") << 0.0 << true << int(TransactionType::Income) << posted;
    // The kind is compared without regard to case. It sets the type only; the direction still
    // comes from the sign, as the transfer of 7 in the next row shows.
    QTest::newRow("transfer in lower case")
        << QByteArray(statementRow("1", "-5")).replace("DEBIT", "transfer") << 5.0 << false
        << int(TransactionType::Transfer) << posted;
    QTest::newRow("Transfer") << QByteArray(statementRow("1", "7")).replace("DEBIT", "Transfer")
                              << 7.0 << true << int(TransactionType::Transfer) << posted;
    // Only the full word makes a transfer; any other kind, such as this one, is typed by its sign.
    QTest::newRow("XFER is no transfer")
        << QByteArray(statementRow("1", "-5")).replace("DEBIT", "XFER") << 5.0 << false
        << int(TransactionType::Expense) << posted;
    // DTPOSTED wins even when DTAVAIL stands before it, so the order of the tags must not decide
    // the date.
    QTest::newRow("available date before posted date")
        << QByteArray("<STMTTRN>\n<DTAVAIL>20240301\n<DTPOSTED>20240305120000\n<TRNAMT>-1\n"
                      "<FITID>1\n</STMTTRN>\n")
        << 1.0 << false << int(TransactionType::Expense) << posted;
    // DTAVAIL steps in when DTPOSTED cannot be read. It has no time of day, so the row falls at
    // midnight.
    QTest::newRow("available date when posted is unreadable")
        << QByteArray("<STMTTRN>\n<DTPOSTED>garbage\n<DTAVAIL>20240301\n<TRNAMT>-1\n"
                      "<FITID>1\n</STMTTRN>\n")
        << 1.0 << false << int(TransactionType::Expense) << day(2024, 3, 1, 0);
}

void OfxFileParserTest::rowsAreTypedBySignAndKind()
{
    QFETCH(QByteArray, row);
    QFETCH(double, sum);
    QFETCH(bool, income);
    QFETCH(int, type);
    QFETCH(QDateTime, date);
    test::StatementFixture f;
    QVERIFY(f.isValid());

    const auto parser = f.read(sgmlStatement(row));
    QVERIFY2(f.parsed, qPrintable(OfxFileParser::refusalText(parser->refusal())));
    QCOMPARE(parser->transactions().size(), 1);
    const auto& line = *parser->transactions().first();
    QCOMPARE(line.sum(), sum);
    // The line and its transaction both hold the amount without a sign, so code that adds up rows
    // must take the direction from income().
    QCOMPARE(line.transaction()->sum(), sum);
    QCOMPARE(line.income(), income);
    QCOMPARE(line.transaction()->transactionType()->identifier(), type);
    QCOMPARE(line.transaction()->transactionClassType(), qint32(Transaction::Imported));
    QCOMPARE(line.transaction()->date(), date);
    // Rows come out of a read unticked; ticking is left to the selection calls.
    QVERIFY(!line.selected());
    QVERIFY(!line.imported());
}

void OfxFileParserTest::rowKeysJoinAccountIdLineIdAndAccount()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    const auto parser =
        f.read(sgmlStatement(statementRow("9001", "-5") + statementRow("9001", "-6")));
    QVERIFY(f.parsed);
    // Both rows have id 9001 and so get the same key, although their amounts differ.
    const QString key = QStringLiteral("77#9001#") + f.checking->primaryKey();
    QCOMPARE(parser->transactions().size(), 2);
    QCOMPARE(parser->transactions().at(0)->ofx()->primaryKey(), key);
    QCOMPARE(parser->transactions().at(0)->transaction()->ofxId(), key);
    QVERIFY(!parser->transactions().at(0)->repeated());
    // The first row with a key stays usable and the later one is marked as repeated.
    QVERIFY(parser->transactions().at(1)->repeated());
    parser->selectAll();
    QVERIFY(parser->transactions().at(0)->selected());
    // Selecting all passes over the repeated row; otherwise two transactions would be imported
    // under one key.
    QVERIFY(!parser->transactions().at(1)->selected());
}

void OfxFileParserTest::reReadFileShowsImportedRowsOnCopies()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    const QString key = QStringLiteral("77#9001#") + f.checking->primaryKey();
    // Stored with another sum and date than the statement gives, 40 on 1 March against 42.50 on 5
    // March, so the checks can tell which of the two a transaction shows.
    const auto stored = f.addImported(f.checking, key, 40, day(2024, 3, 1));
    QVERIFY(stored);

    const auto parser = f.read(
        sgmlStatement(statementRow("9001", "-42.50") + statementRow("9003", "-10", "20240306")));
    QVERIFY(f.parsed);
    QCOMPARE(parser->transactions().size(), 2);
    const auto imported = parser->transactions().at(0);
    QVERIFY(imported->imported());
    QVERIFY(!imported->selected());
    QVERIFY(!imported->hasConfirmation());
    // The same primary key on a different object: the row shows the statement's values on a copy
    // that still stands for the stored transaction.
    QCOMPARE(imported->transaction()->primaryKey(), stored->primaryKey());
    QVERIFY(imported->transaction() != stored);
    QCOMPARE(imported->transaction()->sum(), 42.50);
    QCOMPARE(imported->transaction()->date(), day(2024, 3, 5, 12));
    // The transaction every screen shares keeps what is stored.
    QCOMPARE(stored->sum(), 40.0);
    QCOMPARE(stored->date(), day(2024, 3, 1));
    // The screen ticks the new row only; the balance after the import is the account's now
    // with that row.
    parser->selectNewLines();
    QVERIFY(!imported->selected());
    // The account stands at -40 from the stored expense, and the ticked row takes off 10, which
    // makes -50. The changed 42.50 on the copy does not count.
    QCOMPARE(parser->sumAfterImport(), -50.0);
    parser->selectAll();
    QVERIFY(!imported->selected());
    QVERIFY(parser->transactions().at(1)->selected());
}

void OfxFileParserTest::movingAnImportedRowRenewsItsKey()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    const auto savings = f.addAccount(0, QStringLiteral("Savings"));
    QVERIFY(savings);
    // Built just as the parser builds it, so that the read recognises the stored transaction.
    const QString key = QStringLiteral("77#9001#") + f.checking->primaryKey();
    const auto stored = f.addImported(f.checking, key, 42.5, day(2024, 3, 5));
    QVERIFY(stored);
    const auto parser = f.read(sgmlStatement(statementRow("9001", "-42.50")));
    QVERIFY(f.parsed);
    const auto line = parser->transactions().first();
    QVERIFY(line->imported());

    // The last part of the key is the account, so the move changes it and the stored transaction
    // no longer matches. A new primary key keeps the moved row from standing for the one already
    // stored.
    line->setOfxCashFlow(savings);
    QVERIFY(!line->imported());
    QCOMPARE(line->ofx()->primaryKey(), QStringLiteral("77#9001#") + savings->primaryKey());
    QCOMPARE(line->transaction()->ofxId(), line->ofx()->primaryKey());
    const QString renewed = line->transaction()->primaryKey();
    QVERIFY(renewed != stored->primaryKey());

    // Moving back restores the key and the imported mark but not the old primary key: the
    // transaction keeps the one it got on the first move.
    line->setOfxCashFlow(f.checking);
    QVERIFY(line->imported());
    QCOMPARE(line->ofx()->primaryKey(), key);
    QCOMPARE(line->transaction()->primaryKey(), renewed);
}

// ---- Balance and candidates ---------------------------------------------------------------

void OfxFileParserTest::availableBalanceWinsOverLedger_data()
{
    QTest::addColumn<QByteArray>("balances");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("dated");
    const QByteArray available = "<AVAILBAL>\n<BALAMT>950.00\n<DTASOF>20240315\n</AVAILBAL>\n";
    // The same two balances come in both orders, since a reader that let the last one win would
    // pass only one of these rows.
    QTest::newRow("ledger then available") << ledgerBalance("1200.00") + available << 950.0 << true;
    QTest::newRow("available then ledger") << available + ledgerBalance("1200.00") << 950.0 << true;
    QTest::newRow("ledger only") << ledgerBalance("1200.00") << 1200.0 << true;
    // Without a balance the sum is 0.0, just as for a real balance of zero; only the invalid date
    // tells the two apart.
    QTest::newRow("neither") << QByteArray() << 0.0 << false;
}

void OfxFileParserTest::availableBalanceWinsOverLedger()
{
    QFETCH(QByteArray, balances);
    QFETCH(double, expected);
    QFETCH(bool, dated);
    test::StatementFixture f;
    QVERIFY(f.isValid());
    const auto parser = f.read(sgmlStatement(statementRow("1", "-5"), balances));
    QVERIFY(f.parsed);
    QCOMPARE(parser->availableBalanceSum(), expected);
    QCOMPARE(parser->availableBalanceDate().isValid(), dated);
}

void OfxFileParserTest::duplicateCandidatesAreSharedOneAtATime()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    // One day before the date of the rows and with the same sum, so it is a near match for both of
    // them.
    const auto handEntered =
        f.addTransaction(TransactionType::Expense, f.checking, 42.0, day(2024, 3, 4));
    // An opening balance of the same amount is no payment a statement could repeat.
    QVERIFY(f.addTransaction(TransactionType::OpeningBalance, f.checking, 42.0, day(2024, 3, 4)));
    QVERIFY(handEntered);

    const auto parser =
        f.read(sgmlStatement(statementRow("1", "-42.00") + statementRow("2", "-42.00")));
    QVERIFY(f.parsed);
    QVERIFY(parser->needShowWarningDuplicate());
    // Two rows share the candidate, but it is listed once.
    QCOMPARE(parser->confirmationTransactionsArray().size(), 1);
    const auto first = parser->transactions().at(0);
    const auto second = parser->transactions().at(1);
    QCOMPARE(first->confirmationTransactions().size(), 1);
    QCOMPARE(second->confirmationTransactions().size(), 1);
    const auto candidate = first->confirmationTransactions().first();
    QCOMPARE(candidate->transaction()->primaryKey(), handEntered->primaryKey());
    // A question mark ends the text of a near match; an exact one ends in an exclamation mark.
    QVERIFY(first->confirmationText().endsWith(u'?'));

    // One stored payment can answer for one row only, so choosing it for the first takes it away
    // from the second.
    parser->selectConfirmationTransaction(candidate, first);
    QCOMPARE(first->confirmationObject(), candidate);
    QVERIFY(second->confirmationTransactions().isEmpty());
    // Passing null withdraws the choice, and the candidate is offered to the other row again.
    parser->selectConfirmationTransaction(nullptr, first);
    QVERIFY(!first->confirmationObject());
    QCOMPARE(second->confirmationTransactions().size(), 1);

    // Choosing the other account drops every candidate and choice.
    parser->selectConfirmationTransaction(candidate, first);
    const auto savings = f.addAccount(0, QStringLiteral("Savings"));
    // The candidate belongs to the checking account, so it means nothing once the statement is
    // read as one for savings.
    parser->setBalance(savings);
    QVERIFY(!first->confirmationObject());
    QVERIFY(first->confirmationTransactions().isEmpty());
    QVERIFY(!parser->needShowWarningDuplicate());
}

void OfxFileParserTest::balanceThatAccountsForTheRowsFindsNoCandidates()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addTransaction(TransactionType::Expense, f.checking, 42.0, day(2024, 3, 4)));
    // The rows come to -42.00 + 100 = 58.00, exactly the ledger balance. Nothing is then left to
    // explain, so no candidates are offered, although the stored expense matches the first row in
    // sum and lies one day before it.
    const auto parser = f.read(sgmlStatement(statementRow("1", "-42.00") + statementRow("2", "100"),
                                             ledgerBalance("58.00")));
    QVERIFY(f.parsed);
    QVERIFY(!parser->needShowWarningDuplicate());
    QVERIFY(parser->confirmationTransactionsArray().isEmpty());
    QVERIFY(parser->transactions().first()->confirmationTransactions().isEmpty());
}

void OfxFileParserTest::selectionSkipsRowsWithCandidatesAndRefusesNothingTicked()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addTransaction(TransactionType::Expense, f.checking, 42.0, day(2024, 3, 4)));
    // The stored 42.00 is a candidate for the first row only; the second has another sum.
    const auto parser =
        f.read(sgmlStatement(statementRow("1", "-42.00") + statementRow("2", "-7.00")));
    QVERIFY(f.parsed);

    QVERIFY(!parser->checkSelectedTransaction());
    // The failed check tells the user too, with exactly one alert.
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("NotSelectTransactionForImport")});

    parser->setShowDuplicateWarning(true);
    // Rows with candidates come first.
    QCOMPARE(parser->transactions().first()->ofx()->FITID(), QStringLiteral("1"));
    // While the warning is shown, a row with candidates is left unticked, so the user has to
    // decide on it; the row without any is ticked.
    parser->selectAll();
    QVERIFY(!parser->transactions().at(0)->selected());
    QVERIFY(parser->transactions().at(1)->selected());
    QVERIFY(parser->checkSelectedTransaction());

    // With the warning off, candidates no longer hold a row back.
    parser->setShowDuplicateWarning(false);
    parser->selectAll();
    QVERIFY(parser->transactions().at(0)->selected());
}

void OfxFileParserTest::nearMatchAndExactMatch()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    // Built by hand and not read from a file, so date, sum and memo can be set exactly at the
    // limits.
    const auto line = OfxTransaction::init();
    line->transaction()->setTransactionType(
        f.types->getTransactionTypeByIdentifier(TransactionType::Expense));
    line->transaction()->setDate(day(2024, 3, 1, 9));
    line->transaction()->setSum(25.00);
    line->transaction()->setDescription(QStringLiteral("memo"));
    // Makes a stored-looking expense. The memo is empty unless given, which keeps a candidate from
    // being an exact match.
    const auto candidate = [&](double sum, const QDateTime& date, const QString& memo = {}) {
        auto wrapped = std::make_shared<OfxTransaction>();
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(f.types->getTransactionTypeByIdentifier(TransactionType::Expense));
        t->setSum(sum);
        t->setDate(date);
        t->setDescription(memo);
        wrapped->setTransaction(t);
        return wrapped;
    };

    // Sums may differ by a rounding error: 0.00000005 passes here and 0.0000005 fails in the next
    // line, so the tolerance lies between the two.
    QVERIFY(line->checkConfirmationTransaction(*candidate(25.00000005, day(2024, 3, 2))));
    QVERIFY(!line->checkConfirmationTransaction(*candidate(25.0000005, day(2024, 3, 2))));
    // Dates count in whole days, 14 either way. From 1 March 09:00 the window reaches to the end
    // of 15 March, so 23:00 on that day passes although it is more than 14 times 24 hours away.
    QVERIFY(line->checkConfirmationTransaction(*candidate(25, day(2024, 3, 15, 23))));
    QVERIFY(!line->checkConfirmationTransaction(*candidate(25, day(2024, 3, 16, 0))));
    // 2024 is a leap year, so 14 days before 1 March is 16 February. An hour before that day
    // begins is already too early.
    QVERIFY(line->checkConfirmationTransaction(*candidate(25, day(2024, 2, 16, 0))));
    QVERIFY(!line->checkConfirmationTransaction(*candidate(25, day(2024, 2, 15, 23))));
    const auto window = line->conditionString();
    QVERIFY(window);
    // The window names its last day by its midnight. A search that took this as the closing
    // instant would miss the rest of 15 March, which the match above accepts.
    QCOMPARE(window->end, day(2024, 3, 15, 0));
    QCOMPARE(window->begin, day(2024, 2, 16, 0));
    QCOMPARE(window->amount, 25.0);
    line->transaction()->setSum(std::numeric_limits<double>::infinity());
    // An amount that is not finite gives no window at all, so callers must test the result before
    // using it.
    QVERIFY(!line->conditionString());
    line->transaction()->setSum(25);

    const auto near = candidate(25, day(2024, 3, 2));
    // Exact means that date with time, sum and memo all agree; the other candidate has a later day
    // and no memo.
    const auto exact = candidate(25, day(2024, 3, 1, 9), QStringLiteral("memo"));
    line->addConfirmationTransactionIfNeed(near);
    QVERIFY(line->confirmationText().endsWith(u'?'));
    // An exact match drives out the near ones found before it.
    line->addConfirmationTransactionIfNeed(exact);
    QCOMPARE(line->confirmationTransactions(), OfxTransaction::Candidates{exact});
    QCOMPARE(line->correctDuplicate(), exact);
    QVERIFY(line->confirmationText().endsWith(u'!'));
    QVERIFY(line->confirmationText().startsWith(Strings::text("OfxDuplicateTitle")));
    // The near match does not come back when the exact one goes, so the line is left with no
    // candidates.
    line->removeConfirmationTransactionIfNeed(exact);
    QVERIFY(!line->correctDuplicate());
    QVERIFY(!line->hasConfirmation());
    QCOMPARE(line->confirmationText(), QString());

    line->addConfirmationTransactionIfNeed(near);
    QVERIFY(line->hasConfirmation());
    // Once imported, a line no longer asks for confirmation, even though a candidate was added to
    // it.
    line->setImported(true);
    QVERIFY(!line->hasConfirmation());
}

void OfxFileParserTest::memoWordsLeaveOutNumbersAndDates_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("number and date left out")
        << "DEBIT 2013-03-10 4711 SHELL" << QStringList{"DEBIT", "SHELL"};
    // The last word is not tested, so a number survives there, while the same 4711 in the middle
    // of the row above is dropped.
    QTest::newRow("last word kept untested") << "SHELL 4711" << QStringList{"SHELL", "4711"};
    // Line feed, carriage return and runs of spaces all separate words, and neither a double nor a
    // trailing space yields an empty word.
    QTest::newRow("separators") << "A\nB\rC  D " << QStringList{"A", "B", "C", "D"};
    // Digits joined by signs such as #, -, _ and & count as a number, so the whole of "#12-3_4&"
    // is left out.
    QTest::newRow("id characters") << "#12-3_4& X" << QStringList{"X"};
    QTest::newRow("empty") << "" << QStringList{};
}

void OfxFileParserTest::memoWordsLeaveOutNumbersAndDates()
{
    QFETCH(QString, memo);
    QFETCH(QStringList, words);
    QCOMPARE(OfxFileParser::MEMOParse(memo), words);
}

// QTEST_MAIN creates the application object that suits the Qt modules linked in, which may be a
// GUI one. The moc file follows because the test class is defined in this source file.
QTEST_MAIN(OfxFileParserTest)
#include "tst_ofxfileparser.moc"
