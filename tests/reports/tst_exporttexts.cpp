/*
 * Checks the CSV and QIF texts that the report logic writes from transactions: against exact
 * strings, against a strict reader, and against a second, plain computation of the balances. A
 * typical test builds an ExportFixture, saves transactions with store(), turns them into report
 * rows with rowsOf(), has createReportCSV() or createReportQIF() write them and compares the text
 * or one column of it. The tests list transactions oldest first and the texts come out in that
 * order, while the rows handed to the writers run newest first. Region, time zone and language are
 * shared by the tests, so they must be in place before a fixture is built, and cleanup() loads
 * English again after each test.
 */
#include "ReportTestFixture.h"
#include "foundation/RoundingMethods.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "logic/TransactionFilter.h"
#include "reports/ReportTransaction.h"
#include "support/ScopedTimeZone.h"

#include <QLocale>
#include <QObject>
#include <QtTest>

#include <memory>
#include <optional>

using namespace dorvask;
using T = TransactionType::Identifier;
using Logic = DiagramReportItemLogic;

namespace {

// The expected texts depend on these two regions: the American one separates CSV fields with a
// comma and writes $1,234.50, the German one separates them with a semicolon and writes 1.234,50.
const QLocale kAmerican(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Gives local time in whatever zone is in force when it is called, so a test that sets its own
// zone must do so before it calls this. Without an hour the time is noon.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// A strict RFC 4180 reader for the texts the writers make (records end with "\n"): a quote may
// only open a field or, doubled, stand inside a quoted one, and a bare field holds no quote, CR
// or LF. Nothing for a text it refuses.
std::optional<QList<QStringList>> readCsv(const QString& text, QChar separator)
{
    // The index i moves over the text once. Each turn of the outer loop reads one field and the
    // character that ends it, and record gathers fields until a line break closes it. An empty
    // text gives an empty list, which is not the same as the refusal.
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        field.clear();
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            // Inside quotes, separators, CR and LF are plain content; only a quote needs a
            // decision. If the text ends before the closing quote, it is refused.
            for (;;) {
                if (i >= n)
                    return std::nullopt;
                if (text.at(i) == QLatin1Char('"')) {
                    // Two quotes in a row stand for one quote of content, so both are skipped and
                    // one is kept: "5"" pipe" reads as 5" pipe. The bound on i + 1 matters when
                    // the quote is the last character of the text.
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text.at(i++);
            }
            // After the closing quote only a separator or a line break may follow, so "ab"c is
            // refused. The end of the text passes here and is caught by the check after the field
            // is stored.
            if (i < n && text.at(i) != separator && text.at(i) != QLatin1Char('\n'))
                return std::nullopt;
        } else {
            // A bare field may be empty: in a,,b the loop stops at once on the second comma and an
            // empty field is stored.
            while (i < n && text.at(i) != separator && text.at(i) != QLatin1Char('\n')) {
                const QChar c = text.at(i);
                if (c == QLatin1Char('"') || c == QLatin1Char('\r'))
                    return std::nullopt;
                field += c;
                ++i;
            }
        }
        record.append(field);
        if (i >= n)
            return std::nullopt; // every record ends with a line break
        if (text.at(i) == QLatin1Char('\n')) {
            records.append(record);
            record.clear();
        }
        // Steps over the separator or the line break that ended the field, so the next turn starts
        // on the first character of the next field.
        ++i;
        // A separator right before the line break leaves one empty last field.
        if (text.at(i - 1) == separator && i < n && text.at(i) == QLatin1Char('\n')) {
            record.append(QString());
            records.append(record);
            record.clear();
            ++i;
        }
    }
    return records;
}

// A profile in the region, with the report logic and its helpers; built inside the region so
// its amount and date texts are the region's.
struct ExportFixture : test::ReportFixture
{
    // The tests fill this with designated initialisers, which C++ accepts only in the order of
    // declaration. Moving a member breaks the callers that name it after one that now follows it.
    // Members left out keep the defaults given here: an expense of 0 without accounts, with an
    // invalid date.
    struct Entry
    {
        qint32 type = T::Expense;
        std::shared_ptr<Balance> account{};
        double sum = 0;
        QDateTime date{};
        std::shared_ptr<Balance> second{};
        double secondSum = -1; // -1: the sum
        std::shared_ptr<Categories> category{};
        std::shared_ptr<Payee> payee{};
        QString memo{};
        std::shared_ptr<Balance> liability{};
        std::shared_ptr<Balance> asset{};
        qint32 rowClass = Transaction::Registered;
    };

    // Builds a transaction from the entry and saves it through the transaction logic. It returns
    // null when the logic does not take the transaction, so the tests check the result before they
    // use it.
    TransactionPtr store(const Entry& entry)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(entry.type));
        t->setTransactionClassType(entry.rowClass);
        t->setCashFlow(entry.account);
        t->setSecondCashFlow(entry.second);
        t->setLiabilities(entry.liability);
        t->setAssets(entry.asset);
        // Naming an asset or a liability is enough to mark the transaction as a balance change;
        // the tests never set the flag themselves.
        t->setIsBalanceChange(entry.asset || entry.liability);
        t->setSum(entry.sum);
        // A second sum given in the entry wins, even 0. Otherwise a transaction with a second
        // account moves the same amount there, and one without has none. So a transfer of 40 gets
        // 40, a transfer of 20 with secondSum 25 gets 25, and an expense gets 0.
        t->setSecondSum(entry.secondSum >= 0 ? entry.secondSum : entry.second ? entry.sum : 0);
        // The whole repayment counts as principal, so no part of it is left over as something
        // else.
        if (entry.type == T::Repayment)
            t->setPrincipal(entry.sum);
        t->setCategory(entry.category);
        t->setPayee(entry.payee);
        t->setDescription(entry.memo);
        t->setDate(entry.date);
        t->setPeriodicity(nullptr);
        return logic->addObject(t, true, SyncPtr(), false, false) ? t : nullptr;
    }

    // Adds a credit card account and then sets its limit, from which the balance column of a card
    // is worked out. Null when the account could not be added.
    std::shared_ptr<Balance> card(const QString& name, double limit)
    {
        auto account = addAccount(Balance::kCreditCard, name);
        if (account)
            account->setLimit(limit);
        return account;
    }

    // Sets the rate of the currency first and then gives the account that currency. Amounts are
    // divided by the rate to reach the default currency: at a rate of 2, an income of 300 shows as
    // $150.00. Null when the account is missing or the rate cannot be set.
    std::shared_ptr<Balance> inCurrency(std::shared_ptr<Balance> account, const QString& code,
                                        double rate)
    {
        if (!account || !setRate(code, rate))
            return nullptr;
        account->setCurrency(currencies->getCurrency(code));
        return account;
    }
};

// The export's rows from transactions listed oldest first, each seen from its own account.
Logic::RowList rowsOf(const QList<test::TransactionFixture::TransactionPtr>& oldestFirst)
{
    // Prepending turns the order round, so a, b, c becomes c, b, a, and the writers put the rows
    // back to oldest first. A null transaction gives a row without transaction, date or account
    // rather than a crash.
    Logic::RowList rows;
    for (const auto& t : oldestFirst) {
        auto row = std::make_shared<ReportTransaction>();
        row->setTransaction(t);
        row->setDate(t ? t->date() : QDateTime());
        row->setCashFlow(t ? t->cashFlow() : nullptr);
        rows.prepend(row);
    }
    return rows;
}

// Reads one column of a CSV text without its header. A text that readCsv() refuses gives a single
// marker value, so the comparison fails and shows why; a column that a record does not have gives
// an empty string.
QStringList csvColumn(const QString& text, QChar separator, int column)
{
    QStringList values;
    const auto records = readCsv(text, separator);
    if (!records)
        return {QStringLiteral("<unreadable>")};
    for (qsizetype i = 1; i < records->size(); ++i)
        values.append(records->at(i).value(column));
    return values;
}

// The QIF records as lists of lines, the header apart; nothing when a line is not one of the
// record's fields or a record does not end with "^".
std::optional<QList<QStringList>> qifRecords(const QString& text, QString* header)
{
    // Splitting a text that ends with a line break leaves an empty last piece. That piece is the
    // proof that the last line was closed, and it is dropped once checked.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || !lines.last().isEmpty())
        return std::nullopt;
    lines.removeLast();
    *header = lines.takeFirst();
    QList<QStringList> records;
    QStringList record;
    for (const QString& line : std::as_const(lines)) {
        if (line == QLatin1String("^")) {
            records.append(record);
            record.clear();
            continue;
        }
        // Each line must start with one of the five field letters. This is how a break left inside
        // a field shows up: a memo written as "Mone" and "two" on two lines fails, since "two"
        // starts with a small t.
        if (line.isEmpty() || !QStringLiteral("DTPML").contains(line.at(0)) ||
            line.contains(QLatin1Char('\r')))
            return std::nullopt;
        record.append(line);
    }
    // Lines left over here belong to a record that was never closed with "^".
    if (!record.isEmpty())
        return std::nullopt;
    return records;
}

// The balance column by the rule as written: per row the balance of its account before it, its
// own effect and the effects of the rows of that account and second written before it.
QStringList literalBalances(ExportFixture& f,
                            const QList<test::TransactionFixture::TransactionPtr>& rows)
{
    // Works each balance out on its own, slowly and without the shortcuts the export may take, so
    // the two can be compared. Each row needs an account, and the rows must come in the order they
    // are written, because the totals per second build up along the way.
    QStringList texts;
    QHash<QString, double> sameSecond;
    for (const auto& t : rows) {
        const auto account = t->cashFlow();
        const double effect = TransactionLogic::transactionSumForBalance(account, t);
        // Account and whole second together form the key, so rows of different accounts in one
        // second do not add to each other.
        const QString slot = account->primaryKey() + QString::number(t->date().toSecsSinceEpoch());
        // The running total of the slot brings in the earlier rows of the same second, and a key
        // not seen yet counts as 0. With 500 before the second, rows of -12.50 and -4.25 give
        // 487.50 and then 483.25. The total must grow only after value is taken, or the row's own
        // effect would count twice.
        double value = f.balances->getSumForObject(account, t) + effect + sameSecond[slot];
        sameSecond[slot] += effect;
        // On a card the value is what is owed, so the column shows the limit less that: 1000 with
        // 200 spent gives 800. This comes before the division by the rate because the limit is in
        // the account's own currency too.
        if (account->balanceType() == Balance::kCreditCard)
            value = account->limit() - value;
        // Brings the amount to the default currency: 260 at a rate of 2 becomes 130. This is why
        // the dollar sign below is fixed, and why this helper suits only texts that show the
        // default currency in the American region.
        if (const auto currency = account->currency())
            value /= currency->usableRate();
        texts.append(RoundingMethods::bankingRoundingString(value, QStringLiteral("$")));
    }
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase(), which runs once before them,
// and cleanup(), which runs after each. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row.
class ExportTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void noRowsGiveNoText();
    void fieldsAreQuotedOnlyWhenTheyMustBe_data();
    void fieldsAreQuotedOnlyWhenTheyMustBe();
    void csvLineFollowsTheRegion_data();
    void csvLineFollowsTheRegion();
    void csvReadsBackAsWritten_data();
    void csvReadsBackAsWritten();
    void oneAccountBalanceStartsBeforeItsOldestRow();
    void cardShowsWhatIsLeftOfItsLimit();
    void severalAccountsShowTheDefaultCurrency();
    void severalAccountsBalancesFollowTheRuleRowByRow();
    void pagedCsvBalancesWalkOnFromFileToFile();
    void qifRecordsOfEachKind();
    void qifHeaderIsAlwaysAKnownType_data();
    void qifHeaderIsAlwaysAKnownType();
    void qifHeaderOfTheReportFilter_data();
    void qifHeaderOfTheReportFilter();
    void qifDateForms_data();
    void qifDateForms();
    void qifFieldsStayOnTheirLines();

private:
    // Keeps New York and the American region in force for as long as the test object lives. Three
    // tests put a zone of their own on top; the tests after them expect dollars again, so they
    // count on that inner zone being undone at the end of its scope.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
};

void ExportTextsTest::initTestCase()
{
    m_zone = std::make_unique<test::ScopedTimeZone>("America/New_York", kAmerican);
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
}

// csvLineFollowsTheRegion() leaves German loaded after its second row, while later tests compare
// English texts. Qt Test calls this even when a check has ended the test early, so a failure there
// does not spread.
void ExportTextsTest::cleanup()
{
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
}

void ExportTextsTest::noRowsGiveNoText()
{
    ExportFixture f;
    QVERIFY(f.isValid());
    // Not even a header is written: the CSV titles and the QIF type line appear only when there is
    // a row to follow them.
    QCOMPARE(f.report->createReportCSV({}), QString());
    QCOMPARE(f.report->createReportQIF({}, true), QString());
    // Rows without a transaction have nothing to write either.
    const Logic::RowList empty{std::make_shared<ReportTransaction>(), nullptr};
    QCOMPARE(f.report->createReportCSV(empty), QString());
    QCOMPARE(f.report->createReportQIF(empty, true), QString());
}

// The table pairs a raw field with the separator in use. Whether a field is enclosed depends on
// that separator, on quotes and on line breaks, and enclosed quotes are doubled.
void ExportTextsTest::fieldsAreQuotedOnlyWhenTheyMustBe_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Acme"
                           << ","
                           << "Acme";
    QTest::newRow("empty") << ""
                           << ","
                           << "";
    // A comma is plain text where the semicolon separates, so quoting here would be one enclosure
    // too many.
    QTest::newRow("other separator") << "a,b"
                                     << ";"
                                     << "a,b";
    QTest::newRow("separator") << "a;b"
                               << ";"
                               << "\"a;b\"";
    QTest::newRow("quotes and separator") << "Joe \"Best\", Inc"
                                          << ","
                                          << "\"Joe \"\"Best\"\", Inc\"";
    QTest::newRow("quote alone") << "5\" pipe"
                                 << ";"
                                 << "\"5\"\" pipe\"";
    QTest::newRow("line feed") << "a\nb"
                               << ","
                               << "\"a\nb\"";
    // A lone CR must be enclosed as well, since readCsv() takes it in a quoted field only.
    QTest::newRow("carriage return") << "a\rb"
                                     << ","
                                     << "\"a\rb\"";
    // Neither the leading blank nor characters beyond ASCII are a reason to enclose the field, and
    // both must come through unchanged.
    QTest::newRow("non-ASCII untouched") << " Müller € 5"
                                         << ","
                                         << " Müller € 5";
}

void ExportTextsTest::fieldsAreQuotedOnlyWhenTheyMustBe()
{
    QFETCH(QString, field);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    QCOMPARE(Logic::wrapperCSVString(field, separator), expected);
}

void ExportTextsTest::csvLineFollowsTheRegion_data()
{
    QTest::addColumn<QLocale>("region");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    // The medium date and the grouped amount hold commas, so they are enclosed; the memo's
    // line break becomes a blank.
    QTest::newRow("en_US") << kAmerican << "en"
                           << "Date,Amount,Account,Balance,Categories,Description,Transaction "
                              "Type,Payee,\n"
                              "\"Dec 25, 2014, 3:45:00\u202FPM\",\"$1,234.50\",Cash,"
                              "\"$1,234.50\",Salary, rent May,Income,Acme,\n";
    // The placeholders stand for the eight titles and the name of the transaction type, which the
    // test fills in once German is loaded. The date needs no quotes here although it holds a
    // comma, because the separator is a semicolon. The blank before the euro sign is a no-break
    // space and has to match exactly.
    QTest::newRow("de_DE") << kGerman << "de"
                           << QString("%1;%2;%3;%4;%5;%6;%7;%8;\n"
                                      "25.12.2014, 15:45:00;1.234,50\u00A0€;Cash;"
                                      "1.234,50\u00A0€;Salary; rent May;%9;Acme;\n");
}

void ExportTextsTest::csvLineFollowsTheRegion()
{
    QFETCH(QLocale, region);
    QFETCH(QString, language);
    QFETCH(QString, expected);

    // Zone and language come before the fixture and before at(), so 15:45 is a Berlin time and is
    // written as such. Every record ends with a separator, which makes a ninth, empty field.
    test::ScopedTimeZone zone("Europe/Berlin", region);
    QVERIFY(Strings::loadLanguage(language));
    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto salary = f.addCategory(QStringLiteral("Salary"), 1);
    const auto t = f.store({.type = T::Income,
                            .account = cash,
                            .sum = 1234.5,
                            .date = at(2014, 12, 25, 15, 45),
                            .category = salary,
                            .payee = f.addPayee(QStringLiteral("Acme")),
                            .memo = QStringLiteral("rent\nMay")});
    QVERIFY(t);

    if (language == QLatin1String("de")) {
        // Only the German row has placeholders. Passing the nine texts in one call replaces them
        // in a single pass, so a percent sign inside one of them could not be taken for a
        // placeholder.
        expected =
            expected.arg(Strings::text("DateItem"), Strings::text("SumCellTitle"),
                         Strings::text("CashFlowCellName"), Strings::text("BalanceAmountTitle"),
                         Strings::text("CategoryTypeName"), Strings::text("DescriptionCellTitle"),
                         Strings::text("TransactionTypeName"), Strings::text("PayeeTitle"),
                         Strings::text("TransactionType_1"));
    }
    QCOMPARE(f.report->createReportCSV(rowsOf({t})), expected);
}

void ExportTextsTest::csvReadsBackAsWritten_data()
{
    QTest::addColumn<QLocale>("region");
    QTest::newRow("comma") << kAmerican;
    QTest::newRow("semicolon") << kGerman;
}

void ExportTextsTest::csvReadsBackAsWritten()
{
    QFETCH(QLocale, region);

    test::ScopedTimeZone zone("Europe/Berlin", region);
    ExportFixture f;
    QVERIFY(f.isValid());
    // The names, payees and memos carry quotes, both separators and line breaks, so whichever
    // region is in use, some fields must be enclosed and others only look as if they should be.
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Kasse, \"Haupt\"; 1"));
    const auto visa = f.addAccount(Balance::kCash, QStringLiteral("Visa\rCard"));
    const auto parent = f.addCategory(QStringLiteral("Café; \"Ü\""), 2);
    const auto child = f.addCategory(QStringLiteral("Brötchen, süß"), 2, parent);
    const QStringList payees = {QStringLiteral("Joe \"Best\", Inc"), QStringLiteral("5\" pipe"),
                                QStringLiteral("Bäcker;Söhne"), QStringLiteral("Line\rBreak €")};
    const QStringList memos = {QStringLiteral("a,b;c"), QStringLiteral("say \"hi\""),
                               QStringLiteral("two\nlines"), QStringLiteral("cr\rhere ü")};
    QList<test::TransactionFixture::TransactionPtr> stored;
    // The first row has the parent category, the next two the child, and the last is a transfer
    // with a second account and no category. The sums run from 1000.25 to 4001.00, so the American
    // amounts hold a grouping comma and must be enclosed as well.
    for (int i = 0; i < payees.size(); ++i) {
        stored.append(f.store({.type = i == 3 ? T::Transfer : T::Expense,
                               .account = cash,
                               .sum = 1000.25 * (i + 1),
                               .date = at(2020, 3, 1 + i),
                               .second = i == 3 ? visa : nullptr,
                               .category = i == 3   ? nullptr
                                           : i == 0 ? parent
                                                    : child,
                               .payee = f.addPayee(payees.at(i)),
                               .memo = memos.at(i)}));
        QVERIFY(stored.last());
    }

    const QString text = f.report->createReportCSV(rowsOf(stored));
    const QChar separator = region == kGerman ? QLatin1Char(';') : QLatin1Char(',');
    const auto records = readCsv(text, separator);
    QVERIFY2(records, qPrintable(text));
    // One record more than there are rows, for the header. An unquoted line break would split a
    // record and change this count.
    QCOMPARE(records->size(), stored.size() + 1);
    for (const QStringList& record : *records)
        QCOMPARE(record.size(), 9);
    // Record i + 1 belongs to stored row i, which also checks that the text runs oldest first
    // although rowsOf() hands the rows over the other way round.
    for (int i = 0; i < stored.size(); ++i) {
        const QStringList& record = records->at(i + 1);
        const auto& t = stored.at(i);
        // A transfer names both accounts, joined by " > ". The CR in the second account's name and
        // in the last payee is kept in the CSV; only the memo has its breaks replaced.
        QCOMPARE(record.at(2),
                 i == 3 ? cash->name() + QStringLiteral(" > ") + visa->name() : cash->name());
        QCOMPARE(record.at(4), t->category() ? t->category()->fullName() : QString());
        // The memo is written through deleteTransfer(), which turns a break into a blank and puts
        // one blank in front, so "two\nlines" is read back as " two lines".
        QCOMPARE(record.at(5), stringhelpers::deleteTransfer(memos.at(i)));
        QCOMPARE(record.at(7), payees.at(i));
        QCOMPARE(record.at(8), QString());
    }
    QCOMPARE(records->at(4).at(4), QString()); // a transfer without category
    // A child category is written with its parent in front, joined by a colon and a blank, here
    // for the second stored row.
    QCOMPARE(records->at(2).at(4), QStringLiteral("Café; \"Ü\": Brötchen, süß"));
    QCOMPARE(records->at(3).at(5), QStringLiteral(" two lines"));
    // The text survives the UTF-8 file as it is.
    QCOMPARE(QString::fromUtf8(text.toUtf8()), text);
}

void ExportTextsTest::oneAccountBalanceStartsBeforeItsOldestRow()
{
    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto other = f.addAccount(Balance::kCash, QStringLiteral("Other"));
    QVERIFY(
        f.store({.type = T::OpeningBalance, .account = cash, .sum = 100, .date = at(2021, 1, 1)}));
    // Opening 100 less this 30 leaves 70, the balance from which the first exported row starts.
    QVERIFY(f.store({.type = T::Expense, .account = cash, .sum = 30, .date = at(2021, 1, 5)}));
    const auto income =
        f.store({.type = T::Income, .account = cash, .sum = 50, .date = at(2021, 1, 10)});
    // Not exported: a filter on categories or payees leaves it out, and so does the balance.
    QVERIFY(f.store({.type = T::Expense, .account = cash, .sum = 7, .date = at(2021, 1, 11)}));
    const auto expense =
        f.store({.type = T::Expense, .account = cash, .sum = 20, .date = at(2021, 1, 12)});
    const auto incoming = f.store(
        {.type = T::Transfer, .account = other, .sum = 5, .date = at(2021, 1, 13), .second = cash});
    QVERIFY(income && expense && incoming);
    // With cash as the only account of the export, the incoming transfer is seen from cash and
    // adds 5, although its row carries the other account.
    f.settings->setExportCashFlow({cash});

    const QString text = f.report->createReportCSV(rowsOf({income, expense, incoming}));
    // From 70 the column goes +50 to 120, -20 to 100 and +5 to 105. The 7 spent between the first
    // two rows is not taken off, so the column agrees with the rows a reader can see.
    QCOMPARE(csvColumn(text, QLatin1Char(','), 3), QStringList({"$120.00", "$100.00", "$105.00"}));
}

void ExportTextsTest::cardShowsWhatIsLeftOfItsLimit()
{
    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto visa = f.card(QStringLiteral("Visa"), 1000);
    const auto spent =
        f.store({.type = T::Expense, .account = visa, .sum = 200, .date = at(2021, 2, 1)});
    const auto paid = f.store(
        {.type = T::Transfer, .account = cash, .sum = 50, .date = at(2021, 2, 2), .second = visa});
    QVERIFY(spent && paid);

    // Spending 200 of 1000 leaves 800. The payment of 50 lowers the debt to 150, which leaves 850.
    f.settings->setExportCashFlow({visa});
    // The payment comes from cash but moves the card, so its row shows the card's room too.
    QCOMPARE(csvColumn(f.report->createReportCSV(rowsOf({spent, paid})), QLatin1Char(','), 3),
             QStringList({"$800.00", "$850.00"}));
    // Without accounts in the export filter the card is recognised from the row itself and shows
    // the same 800.
    f.settings->setExportCashFlow({});
    QCOMPARE(csvColumn(f.report->createReportCSV(rowsOf({spent})), QLatin1Char(','), 3),
             QStringList({"$800.00"}));
}

void ExportTextsTest::severalAccountsShowTheDefaultCurrency()
{
    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto euro = f.inCurrency(f.addAccount(Balance::kCash, QStringLiteral("Euro")),
                                   QStringLiteral("EUR"), 2);
    QVERIFY(cash && euro);
    // At a rate of 2 the amounts 300, 40 and 60 become $150.00, $20.00 and $30.00, while the $10
    // on cash stays as it is. The balances on the euro account are 300, 260 and 200, hence
    // $150.00, $130.00 and $100.00; cash counts for itself and shows $10.00.
    const auto first =
        f.store({.type = T::Income, .account = euro, .sum = 300, .date = at(2022, 5, 1, 9)});
    // Two rows of one account in one second: the later includes the earlier.
    const auto second =
        f.store({.type = T::Expense, .account = euro, .sum = 40, .date = at(2022, 5, 2, 9)});
    const auto third =
        f.store({.type = T::Expense, .account = euro, .sum = 60, .date = at(2022, 5, 2, 9)});
    const auto dollars =
        f.store({.type = T::Income, .account = cash, .sum = 10, .date = at(2022, 5, 2, 9)});
    QVERIFY(first && second && third && dollars);

    const QString both = f.report->createReportCSV(rowsOf({first, second, third, dollars}));
    QCOMPARE(csvColumn(both, QLatin1Char(','), 1),
             QStringList({"$150.00", "$20.00", "$30.00", "$10.00"}));
    QCOMPARE(csvColumn(both, QLatin1Char(','), 3),
             QStringList({"$150.00", "$130.00", "$100.00", "$10.00"}));

    // Rows of the foreign account alone keep its currency.
    const QString alone = f.report->createReportCSV(rowsOf({first, second}));
    // A single account needs no common currency, so the amounts stay 300 and 40 with the symbol of
    // that currency, undivided.
    const QString symbol = f.currencies->getCurrency(QStringLiteral("EUR"))->symbol();
    QCOMPARE(csvColumn(alone, QLatin1Char(','), 1),
             QStringList({RoundingMethods::bankingRoundingString(300, symbol),
                          RoundingMethods::bankingRoundingString(40, symbol)}));
}

void ExportTextsTest::severalAccountsBalancesFollowTheRuleRowByRow()
{
    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto euro = f.inCurrency(f.addAccount(Balance::kCash, QStringLiteral("Euro")),
                                   QStringLiteral("EUR"), 1.25);
    const auto visa = f.card(QStringLiteral("Visa"), 2000);
    const auto loan = f.addAccount(Balance::kOtherLiability, QStringLiteral("Loan"));
    const auto house = f.addAccount(Balance::kOtherAsset, QStringLiteral("House"));
    QVERIFY(cash && euro && visa && loan && house);

    // Every kind of row on every kind of account, with ties in one second, rows the export leaves
    // out, a planned row and a deleted one (neither counts in a balance).
    QList<test::TransactionFixture::TransactionPtr> exported;
    // Saves the row in any case and puts it in the exported list only when asked, so a left-out
    // row is in the database but never in the text. The result tells whether saving worked, not
    // whether the row is exported.
    const auto add = [&](const ExportFixture::Entry& entry, bool exportIt) {
        const auto t = f.store(entry);
        if (t && exportIt)
            exported.append(t);
        return t != nullptr;
    };
    QVERIFY(add({.type = T::OpeningBalance, .account = cash, .sum = 500, .date = at(2023, 1, 1, 8)},
                false));
    QVERIFY(add({.type = T::OpeningBalance, .account = euro, .sum = 80, .date = at(2023, 1, 1, 8)},
                true));
    QVERIFY(
        add({.type = T::OpeningBalance, .account = house, .sum = 1000, .date = at(2023, 1, 1, 8)},
            true));
    QVERIFY(
        add({.type = T::Expense, .account = cash, .sum = 12.5, .date = at(2023, 1, 2, 9)}, true));
    // A left-out row between two exported ones of the same account and second. The running total
    // in literalBalances() passes from the first to the second without it.
    QVERIFY(add({.type = T::Expense, .account = cash, .sum = 3, .date = at(2023, 1, 2, 9)}, false));
    QVERIFY(
        add({.type = T::Expense, .account = cash, .sum = 4.25, .date = at(2023, 1, 2, 9)}, true));
    QVERIFY(add({.type = T::Transfer,
                 .account = cash,
                 .sum = 100,
                 .date = at(2023, 1, 2, 9),
                 .second = visa},
                true));
    QVERIFY(add({.type = T::Expense, .account = visa, .sum = 60, .date = at(2023, 1, 2, 9)}, true));
    QVERIFY(add({.type = T::Borrowing,
                 .account = cash,
                 .sum = 700,
                 .date = at(2023, 1, 3, 10),
                 .liability = loan},
                true));
    QVERIFY(add({.type = T::Repayment,
                 .account = cash,
                 .sum = 50,
                 .date = at(2023, 1, 4, 10),
                 .liability = loan},
                false));
    // The second sum is given outright because the two accounts differ in currency: 20 leaves the
    // euro account and 25 reaches cash.
    QVERIFY(add({.type = T::Transfer,
                 .account = euro,
                 .sum = 20,
                 .date = at(2023, 1, 4, 10),
                 .second = cash,
                 .secondSum = 25},
                true));
    QVERIFY(add({.type = T::AssetPurchase,
                 .account = cash,
                 .sum = 300,
                 .date = at(2023, 1, 5, 11),
                 .asset = house},
                true));
    QVERIFY(add({.type = T::Transfer,
                 .account = house,
                 .sum = 30,
                 .date = at(2023, 1, 5, 11),
                 .second = cash},
                true));
    QVERIFY(add({.type = T::Transfer,
                 .account = loan,
                 .sum = 15,
                 .date = at(2023, 1, 6, 12),
                 .second = cash},
                true));
    QVERIFY(add({.type = T::Income,
                 .account = cash,
                 .sum = 1,
                 .date = at(2023, 1, 6, 12),
                 .rowClass = Transaction::Planned},
                false));
    // Saved first and then deleted, in the same second as the loan transfer and the planned row,
    // so a balance that still counted it would be off by 2.
    const auto gone =
        f.store({.type = T::Income, .account = cash, .sum = 2, .date = at(2023, 1, 6, 12)});
    QVERIFY(gone && f.logic->deleteObject(gone, true, SyncPtr(), false, false));
    QVERIFY(add({.type = T::Income, .account = visa, .sum = 9, .date = at(2023, 1, 7, 13)}, true));
    QVERIFY(add({.type = T::Income, .account = cash, .sum = 11, .date = at(2023, 1, 7, 13)}, true));
    f.settle();

    // The expected balances come from the stored data at the time of the call, so this must be
    // used only after the last row is in.
    const auto literal = [&](const QList<test::TransactionFixture::TransactionPtr>& rows) {
        return literalBalances(f, rows);
    };

    f.settings->setExportCashFlow({cash, visa});
    QCOMPARE(csvColumn(f.report->createReportCSV(rowsOf(exported)), QLatin1Char(','), 3),
             literal(exported));
    // A later batch starts from the balances before its own rows.
    const auto tail = exported.mid(5);
    // Of the 13 exported rows the first five are dropped, so this batch starts with the card
    // expense of 60, in the middle of the second shared by the rows of January 2. The dropped rows
    // of that second no longer count towards the running total.
    QCOMPARE(csvColumn(f.report->createReportCSV(rowsOf(tail)), QLatin1Char(','), 3),
             literal(tail));
    // A batch with most of the file's rows before it takes its balances from the kept totals
    // instead of adding up every earlier row.
    const auto end = exported.mid(exported.size() - 3);
    // The last three rows: the transfer from the loan, the income on the card and the income on
    // cash.
    QCOMPARE(csvColumn(f.report->createReportCSV(rowsOf(end)), QLatin1Char(','), 3), literal(end));
}

void ExportTextsTest::pagedCsvBalancesWalkOnFromFileToFile()
{
    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto visa = f.card(QStringLiteral("Visa"), 2000);
    const auto house = f.addAccount(Balance::kOtherAsset, QStringLiteral("House"));
    QVERIFY(cash && visa && house);

    // Rows in runs of five per second, so that runs straddle the ends of the pages, on a cash
    // account, a card and an asset that is bought, sold and drawn from.
    const QDateTime start = at(2023, 3, 1);
    QVERIFY(f.store(
        {.type = T::OpeningBalance, .account = cash, .sum = 500, .date = start.addSecs(-60)}));
    QVERIFY(f.store(
        {.type = T::OpeningBalance, .account = house, .sum = 10000, .date = start.addSecs(-60)}));
    // Written as plain rows in one statement: saving 2,500 rows one by one takes a minute.
    const auto key = [](qint32 identifier) {
        return TransactionType::primaryKeyForIndentifier(identifier);
    };
    QString sql = QStringLiteral(
        "INSERT INTO `transactions` (`primaryKey`, `date`, `transactionTypePrimaryKey`, "
        "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `assetsPrimaryKey`, "
        "`isBalanceChange`, `sum`, `secondSum`, `transactionClassType`) VALUES ");
    // The three cases with the house are tested first and take precedence over the pattern of
    // four: 7 would otherwise be a card expense. Each comes up 50 times in 2500 rows. The rest go
    // round as income, transfer to the card, card expense and cash expense.
    for (int i = 1; i <= 2500; ++i) {
        qint32 type = T::Expense;
        QString account = cash->primaryKey();
        QString second;
        QString asset;
        if (i % 50 == 7 || i % 50 == 29) {
            type = i % 50 == 7 ? T::AssetSale : T::AssetPurchase;
            asset = house->primaryKey();
        } else if (i % 50 == 13) {
            type = T::Transfer;
            account = house->primaryKey();
            second = cash->primaryKey();
        } else if (i % 4 == 1) {
            type = T::Income;
        } else if (i % 4 == 2) {
            type = T::Transfer;
            second = visa->primaryKey();
        } else if (i % 4 == 3) {
            account = visa->primaryKey();
        }
        // Sums run in quarters from 1 to 17.75; row 7 gets 1 + 7 + 0.75 = 8.75. Quarters are exact
        // in a double, so totals do not depend on the order in which they are added, and the
        // comparisons below cannot fail on rounding.
        const double sum = 1 + i % 17 + 0.25 * (i % 4);
        // Each arg() call fills the lowest placeholders still open, so the calls must keep the
        // order of the columns. The date uses whole division: rows 1 and 2 share the start, rows 3
        // to 7 lie a minute later, and so on in fives. The sum is written with a decimal point
        // whatever the region, as SQL needs.
        sql += QStringLiteral("%1('ROW-%2', %3, '%4', '%5', '%6', '%7', %8, %9, %10, 0)")
                   .arg(i > 1 ? QStringLiteral(", ") : QString())
                   .arg(i)
                   .arg(start.toSecsSinceEpoch() + qint64((i + 2) / 5) * 60)
                   .arg(key(type), account, second, asset)
                   .arg(asset.isEmpty() ? 0 : 1)
                   .arg(sum)
                   .arg(second.isEmpty() ? 0 : sum);
    }
    QVERIFY(f.profile->exec(sql));
    f.settle();

    TransactionFilter filter;
    filter.classes = {Transaction::Registered, Transaction::Imported};
    filter.from = at(2023, 1, 1);
    filter.to = at(2023, 12, 31);
    filter.showSystemTransaction = true;
    QList<test::TransactionFixture::TransactionPtr> written;
    QStringList paged;
    int pages = 0;
    // One carry serves all the pages and must live outside the callback. It takes the balances
    // from one file to the next, where a page may begin in the middle of a second whose first rows
    // are already written.
    Logic::CsvBalanceCarry carry;
    QVERIFY(f.logic->transactionArrayOfTypes(
        filter, [&](const TransactionLogic::TransactionList& page, bool, bool error) {
            // Inside the callback a failed check leaves only the callback. The test is still
            // marked as failed, but the paging goes on.
            QVERIFY(!error);
            ++pages;
            // A page is read from its last row to its first and added after the earlier pages, so
            // written holds the rows in the order of the files. rowsOf() then turns the page round
            // again for the writer.
            QList<test::TransactionFixture::TransactionPtr> oldestFirst;
            for (auto t = page.crbegin(); t != page.crend(); ++t)
                oldestFirst.append(*t);
            written += oldestFirst;
            // Each page becomes a text with a header of its own; csvColumn() drops it, so the
            // values of all pages join into one column.
            paged += csvColumn(f.report->createReportCSV(rowsOf(oldestFirst), carry),
                               QLatin1Char(','), 3);
        }));
    QCOMPARE(pages, 4);
    // The 2500 inserted rows and the two opening balances.
    QCOMPARE(written.size(), qsizetype(2502));

    // File after file the balances are those of one text of all rows, and of the rule.
    const QStringList whole =
        csvColumn(f.report->createReportCSV(rowsOf(written)), QLatin1Char(','), 3);
    // Two checks, since agreement with the single text alone would also hold if both ways of
    // writing shared the same mistake; the second compares with the balances worked out row by
    // row.
    QCOMPARE(paged, whole);
    QCOMPARE(paged, literalBalances(f, written));
}

void ExportTextsTest::qifRecordsOfEachKind()
{
    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto visa = f.card(QStringLiteral("Visa"), 500);
    // Account type 1 gives the Bank header and date form 0 gives month/day/year. The header
    // belongs to the whole text, so the card expense further down stands under Bank as well.
    f.settings->setQifAccountType(1);
    f.settings->setQifDateFormatType(0);

    const auto income = f.store({.type = T::Income,
                                 .account = cash,
                                 .sum = 1234.5,
                                 .date = at(2014, 12, 25),
                                 .payee = f.addPayee(QStringLiteral("Acme"))});
    QVERIFY(income);
    // A record is date, amount, payee, memo and category, closed by "^". Unlike the CSV, the
    // amount has no grouping and no currency sign. Empty fields keep their letter, and the memo
    // its leading blank.
    QCOMPARE(f.report->createReportQIF(rowsOf({income}), true),
             QStringLiteral("!Type:Bank\nD12/25/2014\nT1234.50\nPAcme\nM \nL\n^\n"));

    const auto transfer = f.store({.type = T::Transfer,
                                   .account = cash,
                                   .sum = 40,
                                   .date = at(2014, 12, 26),
                                   .second = visa});
    const auto opening =
        f.store({.type = T::OpeningBalance, .account = cash, .sum = 300, .date = at(2014, 12, 1)});
    const auto adjustment = f.store(
        {.type = T::BalanceAdjustment, .account = cash, .sum = 25, .date = at(2014, 12, 27)});
    const auto expense = f.store({.type = T::Expense,
                                  .account = visa,
                                  .sum = 9.999,
                                  .date = at(2014, 12, 28),
                                  .category = f.addCategory(QStringLiteral("Food"), 2),
                                  .memo = QStringLiteral("a\nb")});
    QVERIFY(transfer && opening && adjustment && expense);
    // The order follows the list passed in, not the order of saving: the opening balance was
    // stored second. Money that leaves is negative, the adjustment of 25 included; the transfer
    // puts the name of its type where the category goes; and 9.999 is rounded to 10.00.
    QCOMPARE(f.report->createReportQIF(rowsOf({opening, transfer, adjustment, expense}), true),
             QStringLiteral("!Type:Bank\n"
                            "D12/01/2014\nT300.00\nPOpeningBalance\nM \nL\n^\n"
                            "D12/26/2014\nT-40.00\nP\nM \nL%1\n^\n"
                            "D12/27/2014\nT-25.00\nPBalance Adjustment\nM \nL\n^\n"
                            "D12/28/2014\nT-10.00\nP\nM a b\nLFood\n^\n")
                 .arg(Strings::text("TransactionType_2")));
}

// The stored number picks the header; a number outside 0 to 2, on either side, falls back to cash.
void ExportTextsTest::qifHeaderIsAlwaysAKnownType_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("header");
    QTest::newRow("cash") << 0 << "!Type:Cash";
    QTest::newRow("bank") << 1 << "!Type:Bank";
    QTest::newRow("card") << 2 << "!Type:CCard";
    QTest::newRow("unknown") << 5 << "!Type:Cash";
    QTest::newRow("negative") << -1 << "!Type:Cash";
}

void ExportTextsTest::qifHeaderIsAlwaysAKnownType()
{
    QFETCH(int, stored);
    QFETCH(QString, header);

    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto t = f.store({.type = T::Expense, .account = cash, .sum = 1, .date = at(2020, 1, 1)});
    QVERIFY(t);
    f.settings->setQifAccountType(stored);
    // The line break is part of the comparison, so the header must be the whole first line and not
    // just its beginning.
    QVERIFY(f.report->createReportQIF(rowsOf({t}), true).startsWith(header + QLatin1Char('\n')));
}

void ExportTextsTest::qifHeaderOfTheReportFilter_data()
{
    // The kinds of the accounts in the report filter, one digit each.
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("header");
    QTest::newRow("no account") << ""
                                << "!Type:Cash";
    QTest::newRow("cash") << "0"
                          << "!Type:Cash";
    QTest::newRow("card") << "1"
                          << "!Type:CCard";
    QTest::newRow("other asset") << "2"
                                 << "!Type:Bank";
    QTest::newRow("liability") << "3"
                               << "!Type:Oth L";
    QTest::newRow("two accounts") << "01"
                                  << "!Type:Cash";
}

// With false as the second argument the header follows the accounts in the report filter instead
// of the stored QIF type.
void ExportTextsTest::qifHeaderOfTheReportFilter()
{
    QFETCH(QString, kinds);
    QFETCH(QString, header);

    ExportFixture f;
    QVERIFY(f.isValid());
    QList<std::shared_ptr<Balance>> filter;
    // Each digit is used directly as the account type. An empty string adds no account and leaves
    // the filter empty.
    for (const QChar kind : kinds)
        filter.append(f.addAccount(kind.digitValue(), QStringLiteral("Account")));
    // The row sits on a cash account outside the filter, so a header such as CCard can only come
    // from the filter and not from the row.
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto t = f.store({.type = T::Expense, .account = cash, .sum = 1, .date = at(2020, 1, 1)});
    QVERIFY(t);
    f.settings->setReportsCashFlow(filter);
    QVERIFY(f.report->createReportQIF(rowsOf({t}), false).startsWith(header + QLatin1Char('\n')));
}

void ExportTextsTest::qifDateForms_data()
{
    QTest::addColumn<QLocale>("region");
    QTest::addColumn<int>("form");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("expected");

    // The month has no leading zero while the day does, so March 7 is 3/07 and not 03/07 or 3/7.
    QTest::newRow("month/day/year, day in two digits")
        << kAmerican << 0 << at(2015, 3, 7) << "D3/07/2015";
    QTest::newRow("month/day/year whatever the region")
        << kGerman << 0 << at(2014, 12, 25) << "D12/25/2014";
    QTest::newRow("regional short date") << kGerman << 1 << at(2014, 12, 25) << "D25.12.14";
    // Late in the evening the local calendar day counts, not the UTC one.
    QTest::newRow("local day") << kAmerican << 0 << at(2015, 3, 7, 23, 30) << "D3/07/2015";
}

void ExportTextsTest::qifDateForms()
{
    QFETCH(QLocale, region);
    QFETCH(int, form);
    QFETCH(QDateTime, date);
    QFETCH(QString, expected);

    // New York applies to both regions, the zone in which the table's dates were made too. The row
    // at 23:30 on March 7 is 04:30 UTC on March 8, so a conversion to UTC would show as 3/08.
    test::ScopedTimeZone zone("America/New_York", region);
    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto t = f.store({.type = T::Expense, .account = cash, .sum = 1, .date = date});
    QVERIFY(t);
    f.settings->setQifDateFormatType(form);
    const QStringList lines = f.report->createReportQIF(rowsOf({t}), true).split('\n');
    QCOMPARE(lines.value(1), expected);
}

void ExportTextsTest::qifFieldsStayOnTheirLines()
{
    ExportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    // The category and the memo hold CR followed by LF, and the payee a lone LF. Each of these
    // characters becomes a blank of its own, so the pair leaves two blanks and the single one
    // leaves one.
    const auto t = f.store({.type = T::Expense,
                            .account = cash,
                            .sum = 5,
                            .date = at(2020, 6, 1),
                            .category = f.addCategory(QStringLiteral("Café\r\nBar"), 2),
                            .payee = f.addPayee(QStringLiteral("Line\nBreak €")),
                            .memo = QStringLiteral("one\r\ntwo")});
    const auto u = f.store({.type = T::Income,
                            .account = cash,
                            .sum = 7,
                            .date = at(2020, 6, 2),
                            .payee = f.addPayee(QStringLiteral("Müller\rGmbH"))});
    QVERIFY(t && u);

    QString header;
    // A break that stayed inside a field would make qifRecords() refuse the text, or change the
    // number or content of the lines compared below.
    const auto records = qifRecords(f.report->createReportQIF(rowsOf({t, u}), true), &header);
    QVERIFY(records);
    QCOMPARE(header, QStringLiteral("!Type:Cash"));
    QCOMPARE(records->size(), 2);
    QCOMPARE(records->at(0),
             QStringList({"D6/01/2020", "T-5.00", "PLine Break €", "M one  two", "LCafé  Bar"}));
    // Index 2 is the payee, after the date and the amount. A lone CR is replaced here, whereas the
    // CSV keeps it inside quotes.
    QCOMPARE(records->at(1).at(2), QStringLiteral("PMüller GmbH"));
}

// Provides main() for the test program. The moc file is included after it because the Q_OBJECT
// class is declared in this source file, and its generated code needs the full class above it.
QTEST_MAIN(ExportTextsTest)
#include "tst_exporttexts.moc"
