/*
 * Checks how TransactionLogic selects, counts, orders and pages transactions against a real SQLite
 * profile. Most tests write raw rows through Fixture::insert or insertMany, query them through the
 * logic and compare keys, dates or counts, so the storing code stays out of the result.
 * SmallProfile instead stores a fixed set of accounts and rows through the logic itself, and its
 * table test runs one function per data row and compares the answer as text. Each test builds its
 * own profile; shared is only the time zone, set before the first data function runs because row
 * dates are local times.
 */
#include "BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "logic/TransactionFilter.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "schema/ReportProvider.h"
#include "storage/BaseProvider.h"
#include "storage/Statement.h"
#include "support/ScopedTimeZone.h"

#include <QHash>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace dorvask;

namespace {

using TransactionPtr = TransactionLogic::TransactionPtr;
using TransactionList = TransactionLogic::TransactionList;
using test::day;

// Local time to the second, for rows at the very edge of a day. The epoch second it yields depends
// on the time zone in force when it is converted, so the values are meant for use after
// initTestCase.
QDateTime at(int year, int month, int dayOfMonth, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, minute, second));
}

// The transactions table refers to a type by its primary key, not by its number, so raw rows need
// this translation.
QString typeKey(qint32 identifier)
{
    return TransactionType::primaryKeyForIndentifier(identifier);
}

// One row as the queries meet it; written straight to the table, so what is tested is the
// selection, not how rows get stored.
struct Row
{
    // Made anew for each default-constructed Row, but a copy of a Row takes the key along. Tests
    // that derive one row from another therefore assign a fresh key before inserting it.
    QString key = BaseObject::generateNewPrimaryKey();
    QDateTime date;
    // The defaults describe a plain cleared expense that is not deleted; a test sets just the
    // fields its case is about. Keys left empty are stored as empty text, not as NULL.
    qint32 classType = Transaction::Registered;
    QString type = typeKey(TransactionType::Expense);
    QString cashFlow;
    QString secondCashFlow;
    QString assets;
    QString payee;
    QString category;
    QString periodicity;
    // Stored as integers, like the columns: 1 is cleared, 0 is open.
    int cleared = 1;
    int deleted = 0;
};

struct Fixture : test::BalanceFixture
{
    // The placeholders are filled from the lowest number up, so the chain must keep the column
    // order: key as %1, seconds as %2, the seven texts together as %3 to %9, then the three
    // numbers as %10 to %12. The sum is fixed at 10. Returns false when the statement fails.
    bool insert(const Row& r)
    {
        return profile->exec(
            QStringLiteral(
                "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
                "`assetsPrimaryKey`, `payeePrimaryKey`, `categoryPrimaryKey`, "
                "`periodicityPrimaryKey`, `transactionClassType`, `isCleared`, `isDeleted`) "
                "VALUES ('%1', 10, %2, '%3', '%4', '%5', '%6', '%7', '%8', '%9', %10, %11, %12)")
                .arg(r.key)
                .arg(r.date.toSecsSinceEpoch())
                .arg(r.type, r.cashFlow, r.secondCashFlow, r.assets, r.payee, r.category,
                     r.periodicity)
                .arg(r.classType)
                .arg(r.cleared)
                .arg(r.deleted));
    }

    // A monthly rule row; its key.
    QString monthlyRule()
    {
        // On failure the caller gets an empty key, and a row stored with it counts as having no
        // rule, so the occurrences a test expects would be absent from its list.
        const QString key = BaseObject::generateNewPrimaryKey();
        // Type 4 is what reads back as Periodicity::TypeMonthly, and a count of 1 makes it every
        // month: a template from 15 January repeats on 15 February, 15 March and so on.
        if (!profile->exec(QStringLiteral("INSERT INTO `periodicity` (`primaryKey`, "
                                          "`periodicityType`, `isCustom`, `count`) VALUES "
                                          "('%1', 4, 0, 1)")
                               .arg(key)))
            return {};
        return key;
    }

    // Every row "ROW-n" its own rule "RULE-n" of the type, with n as its count and, when given,
    // the end date.
    bool giveEveryRowARule(int type, bool custom, qint64 endDate = 0)
    {
        // Without an end date the column is left out of the INSERT altogether, so the table's
        // default applies instead of a stored 0.
        const QString endColumn = endDate != 0 ? QStringLiteral(", `endDate`") : QString();
        const QString endValue = endDate != 0 ? QStringLiteral(", %1").arg(endDate) : QString();
        // SQLite counts characters from 1, so substr from 5 drops the four of "ROW-": "ROW-12"
        // gets rule "RULE-12" with count 12. The count thus tells the rules apart and shows
        // whether a row got its own. Neither statement has a WHERE, so rows the profile already
        // held get a rule too. The keys must be unique from the fifth character on.
        return profile->exec(QStringLiteral("UPDATE `transactions` SET `periodicityPrimaryKey` = "
                                            "'RULE-' || substr(`primaryKey`, 5)")) &&
               profile->exec(QStringLiteral("INSERT INTO `periodicity` (`primaryKey`, "
                                            "`periodicityType`, `isCustom`, `count`%1) SELECT "
                                            "'RULE-' || substr(`primaryKey`, 5), %2, %3, "
                                            "CAST(substr(`primaryKey`, 5) AS INTEGER)%4 FROM "
                                            "`transactions`")
                                 .arg(endColumn)
                                 .arg(type)
                                 .arg(custom ? 1 : 0)
                                 .arg(endValue));
    }

    // `count` registered expenses on the account in one statement: keys "ROW-1"...; every
    // row on one date, or dates in an order unrelated to the row order.
    bool insertMany(int count, const QString& account, bool sameDate)
    {
        // The earliest date of the batch; the other rows lie whole minutes after it.
        const qint64 base = day(2024, 5, 1).toSecsSinceEpoch();
        // The offset (i * 7919) % count visits each value below count once as long as the two
        // share no factor, so the dates are distinct but shuffled: with 1000 rows, row 1 lies 919
        // minutes after the base and row 2 lies 838. With one shared date the factor %3 is 0. The
        // recursion emits its first row unconditionally, so count must be at least 1. Columns not
        // named here take the table's defaults.
        return profile->exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO `transactions` (`primaryKey`, `date`, `transactionTypePrimaryKey`, "
                "`cashFlowPrimaryKey`, `transactionClassType`) "
                "SELECT 'ROW-' || i, %2 + %3 * ((i * 7919) % %1) * 60, '%4', '%5', 0 "
                "FROM n")
                .arg(count)
                .arg(base)
                .arg(sameDate ? 0 : 1)
                .arg(typeKey(TransactionType::Expense), account));
    }
};

// A small profile for the table of look-ups, proposals and lists, the clock at 15 June 2024
// noon: cash with its opening on 1 January, a card, a house with its opening on 1 February and a
// loan; a monthly planned rent from 5 January whose February date is paid; in March groceries,
// a transfer to the card (whose zero opening the card lunch of 10 April then makes) and a loan;
// an imported coffee on 2 April; a row whose account is gone on 10 May and an adjustment on
// 20 May. Rows are told apart by their memo.
struct SmallProfile : Fixture
{
    // The base fixture is complete before the clock member is made, and the clock is in place
    // before the body runs build(). What counts as past or future while the rows are stored is
    // therefore measured from 15 June.
    SmallProfile()
        : clock(at(2024, 6, 15, 12, 0, 0))
    {
        // The base check is named explicitly: a plain isValid() here would read `built`, which is
        // still false, and build() would never run.
        built = Fixture::isValid() && build();
    }

    // Stands for the base fixture and for each row of build() alike, so a test need not check
    // single rows before it reads `rent` or the accounts.
    [[nodiscard]] bool isValid() const { return built; }

    // Stores a row through the logic, as the application would, and returns null if the logic
    // refuses it, so that calls can be chained as conditions. `more` runs after the defaults are
    // set and before the row is stored, so what it sets wins over them and is saved with the row.
    TransactionPtr add(qint32 identifier, const std::shared_ptr<Balance>& cashFlow,
                       const QDateTime& date, const QString& memo,
                       qint32 classType = Transaction::Registered,
                       const std::function<void(Transaction&)>& more = {})
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(identifier));
        t->setTransactionClassType(classType);
        t->setCashFlow(cashFlow);
        t->setSum(10);
        t->setDate(date);
        t->setDescription(memo);
        // Cleared ahead of `more`, so a plain row has no rule while addMonthly can still set one.
        t->setPeriodicity(nullptr);
        if (more)
            more(*t);
        return logic->addObject(t, true, SyncPtr(), false, false) ? t : nullptr;
    }

    // A template of the class repeating every month from `start`.
    TransactionPtr addMonthly(const QDateTime& start, const QString& memo, qint32 classType)
    {
        // A new rule object for each template, so two templates never share one and a look-up by
        // rule leads to a single row.
        return add(TransactionType::Expense, cash, start, memo, classType, [](Transaction& t) {
            auto rule = std::make_shared<Periodicity>();
            rule->setPeriodicityType(Periodicity::TypeMonthly);
            rule->setCount(1);
            t.setPeriodicity(rule);
        });
    }

    // The order matters: accounts, then openings, then the rent template, whose key the paid
    // February row needs. Returns false at the first thing that fails.
    bool build()
    {
        cash = addAccount(Balance::kCash, QStringLiteral("Cash"));
        card = addAccount(Balance::kCreditCard, QStringLiteral("Card"));
        house = addAccount(Balance::kOtherAsset, QStringLiteral("House"));
        loan = addAccount(Balance::kOtherLiability, QStringLiteral("Loan"));
        if (!cash || !card || !house || !loan)
            return false;
        // The openings first: a first row of an account without one would make a zero one.
        if (!add(TransactionType::OpeningBalance, cash, day(2024, 1, 1, 9),
                 QStringLiteral("opening")) ||
            !add(TransactionType::OpeningBalance, house, day(2024, 2, 1, 9),
                 QStringLiteral("house opening")))
            return false;
        // Kept as members because the table test asks about these two rows directly; they must
        // exist before the chain below uses the rent's key.
        rent = addMonthly(day(2024, 1, 5), QStringLiteral("rent"), Transaction::Planned);
        groceries =
            add(TransactionType::Expense, cash, day(2024, 3, 10), QStringLiteral("groceries"));
        if (!rent || !groceries)
            return false;
        const qint32 registered = Transaction::Registered;
        // The && chain stores the rows from top to bottom and stops at the first refusal. The
        // order is part of the data: the card has no opening of its own until the logic makes one,
        // and that unnamed row shows up in the expected lists as "opening of Card".
        const bool rows =
            add(TransactionType::Expense, cash, day(2024, 2, 5), QStringLiteral("rent paid"),
                registered,
                [this](Transaction& t) {
                    // Plan key and plan date together mark the rent of 5 February as settled.
                    // Without both, that date would still be open and the overdue count of five
                    // would become six.
                    t.setPlanPrimaryKey(rent->primaryKey());
                    t.setPlanDate(day(2024, 2, 5));
                }) &&
            add(TransactionType::Transfer, cash, day(2024, 3, 12), QStringLiteral("card payment"),
                registered, [this](Transaction& t) { t.setSecondCashFlow(card); }) &&
            add(TransactionType::Borrowing, cash, day(2024, 3, 14), QStringLiteral("loan"),
                registered, [this](Transaction& t) { t.setLiabilities(loan); }) &&
            add(TransactionType::Expense, cash, day(2024, 4, 2), QStringLiteral("statement coffee"),
                Transaction::Imported,
                [](Transaction& t) { t.setOfxId(QStringLiteral("FIT-1")); }) &&
            add(TransactionType::Expense, card, day(2024, 4, 10), QStringLiteral("card lunch")) &&
            add(TransactionType::BalanceAdjustment, cash, day(2024, 5, 20),
                QStringLiteral("adjustment"), registered,
                [](Transaction& t) { t.setBalanceAdjasmentPK(QStringLiteral("ADJ-1")); });
        // Inserted as raw SQL because no Balance object exists for the key "GONE". Row has no memo
        // field, so the memo is set by a second statement once the row is there.
        Row gone;
        gone.date = day(2024, 5, 10);
        gone.cashFlow = QStringLiteral("GONE");
        return rows && insert(gone) &&
               profile->exec(QStringLiteral("UPDATE `transactions` SET `description` = 'gone' "
                                            "WHERE `primaryKey` = '%1'")
                                 .arg(gone.key));
    }

    // The memo of the row, or what an unnamed opening balance opens.
    static QString label(const TransactionPtr& t)
    {
        // Openings the logic makes by itself have no memo, so they are named by their account. A
        // row with neither memo nor account still yields text and does not crash the comparison.
        if (!t->description().isEmpty())
            return t->description();
        return QStringLiteral("opening of ") + (t->cashFlow() ? t->cashFlow()->name() : QString());
    }
    // Keeps the order of the list, so an expected text checks the sorting as well as the
    // selection.
    static QString labels(const TransactionList& list)
    {
        QStringList names;
        for (const TransactionPtr& t : list)
            names.append(label(t));
        return names.join(QStringLiteral(", "));
    }
    // Occurrences of one template share its memo, so only the date tells them apart.
    static QString dated(const TransactionList& list)
    {
        QStringList names;
        for (const TransactionPtr& t : list)
            names.append(label(t) + QLatin1Char(' ') +
                         t->date().toString(QStringLiteral("yyyy-MM-dd")));
        return names.join(QStringLiteral(", "));
    }
    // An invalid date is spelled out as "none", so that a function finding nothing has an answer
    // of its own in the table and does not compare as an empty text.
    static QString moment(const QDateTime& date)
    {
        return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              : QStringLiteral("none");
    }
    // Reads the journal table directly, so a test sees what was recorded for the row and not just
    // what the object in memory says.
    [[nodiscard]] QString journalAction(const QString& key) const
    {
        return profile->firstText(
            QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'").arg(key));
    }

    // As the first member it is destroyed after the accounts and rows below, so the fixed time
    // holds for as long as they live.
    ScopedFixedClock clock;
    bool built = false;
    std::shared_ptr<Balance> cash;
    std::shared_ptr<Balance> card;
    std::shared_ptr<Balance> house;
    std::shared_ptr<Balance> loan;
    TransactionPtr rent;
    TransactionPtr groceries;
};

// A set drops order and repeats. Tests that care about either compare the list itself or set the
// number of keys against the number of rows.
QSet<QString> keysOf(const TransactionList& list)
{
    QSet<QString> keys;
    for (const TransactionPtr& t : list)
        keys.insert(t->primaryKey());
    return keys;
}

// Never saved: the queries under test go by the account's key, so an object with a key is enough
// and the accounts table stays as the new profile made it.
std::shared_ptr<Balance> unstoredAccount()
{
    return std::make_shared<Balance>();
}

// Planned and automatic templates are left out by the class list. The remaining filter fields keep
// their defaults, and tests narrow the copy they get back.
TransactionFilter registeredFilter(const QDateTime& from, const QDateTime& to)
{
    TransactionFilter filter;
    filter.classes = {Transaction::Registered, Transaction::Imported};
    filter.from = from;
    filter.to = to;
    return filter;
}

// What one call of the reader's callback received. The tests collect these and compare after the
// reading, since a failed check inside the callback leaves only the callback.
struct ReaderCall
{
    qsizetype size = 0;
    bool last = false;
    bool error = false;
};

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row
// given there. A test that needs several functions to agree asks them about the same rows.
class TransactionQueriesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void periodBoundsOfRegistersAndClassQueries_data();
    void periodBoundsOfRegistersAndClassQueries();
    void transferBetweenAccountRunsListedOnce();
    void registerGivesEveryRowItsOwnRuleAndKeepsRulesHeldInMemory();
    void registerRowRuleAskedOnTwoThreadsIsOneObject();
    void filteredSelection_data();
    void filteredSelection();
    void categoryListAddsOpenOccurrencesOfTemplates();
    void reportListUsesReportPeriod();
    void countsForStatistics();
    void readerPagesAreDisjointAndComplete_data();
    void readerPagesAreDisjointAndComplete();
    void readerPagesMatchTheSelectionsOrderAcrossSharedDates();
    void readerEndsWithErrorWhenPageFails();
    void readerEndsWithErrorWhenFilterIsTooLargeForOneStatement();
    void smallProfileAnswers_data();
    void smallProfileAnswers();

private:
    // The last day of the period, 31 March 2024, has 23 hours in this zone.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
};

// Runs before the first data function, which matters because those already build local times.
void TransactionQueriesTest::initTestCase()
{
    // On 31 March 2024 clocks here jump from 02:00 to 03:00. Midnight plus 86399 s is then
    // 00:59:59 on 1 April, so code that adds a fixed day length would take in rows of the next
    // day.
    m_zone = std::make_unique<test::ScopedTimeZone>("Europe/Berlin");
}

void TransactionQueriesTest::cleanupTestCase()
{
    // Ends the zone's scope while the test run is still in order, not at the destruction of the
    // test object.
    m_zone.reset();
}

// Each row is one transaction against the period 1 to 31 March 2024. The two expectations differ
// where the register of an account and the query for one class disagree on purpose.
void TransactionQueriesTest::periodBoundsOfRegistersAndClassQueries_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<qint32>("classType");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<bool>("inRegister");
    QTest::addColumn<bool>("inClassQuery");

    QTest::newRow("first second of the first day")
        << at(2024, 3, 1, 0, 0, 0) << qint32(Transaction::Registered) << 0 << true << true;
    // 2024 is a leap year, so 29 February is the day before, and this row lies one second before
    // the period.
    QTest::newRow("day before") << at(2024, 2, 29, 23, 59, 59) << qint32(Transaction::Registered)
                                << 0 << false << false;
    // The test passes an end of 31 March at 10:00, so this row is found only if the end is taken
    // as the whole day and not as the moment given.
    QTest::newRow("last second of the last day")
        << at(2024, 3, 31, 23, 59, 59) << qint32(Transaction::Registered) << 0 << true << true;
    // A day end taken as midnight plus 86399 s would still hold this row: the day has 23 hours.
    QTest::newRow("next day, within 86399 s of the last midnight")
        << at(2024, 4, 1, 0, 30, 0) << qint32(Transaction::Registered) << 0 << false << false;
    // The end is exclusive at midnight: one second after the last accepted row, the next one is
    // already out.
    QTest::newRow("midnight of the next day")
        << at(2024, 4, 1, 0, 0, 0) << qint32(Transaction::Registered) << 0 << false << false;
    // An account's register shows imported rows beside registered ones, while the class query was
    // asked for registered rows alone.
    QTest::newRow("imported") << day(2024, 3, 10) << qint32(Transaction::Imported) << 0 << true
                              << false;
    // A template is no booking: its own row stays out of the register even though its date lies in
    // the period.
    QTest::newRow("planned template")
        << day(2024, 3, 10) << qint32(Transaction::Planned) << 0 << false << false;
    // Same date and class as an accepted row, so the deleted flag alone keeps it out.
    QTest::newRow("deleted") << day(2024, 3, 10) << qint32(Transaction::Registered) << 1 << false
                             << false;
}

void TransactionQueriesTest::periodBoundsOfRegistersAndClassQueries()
{
    QFETCH(QDateTime, date);
    QFETCH(qint32, classType);
    QFETCH(int, deleted);
    QFETCH(bool, inRegister);
    QFETCH(bool, inClassQuery);

    Fixture f;
    QVERIFY(f.isValid());
    // The new profile may hold rows of its own, so the test looks for its one key and does not
    // count results.
    const auto account = unstoredAccount();
    Row row;
    row.date = date;
    row.classType = classType;
    row.deleted = deleted;
    row.cashFlow = account->primaryKey();
    QVERIFY(f.insert(row));

    // The start is a midnight while the end is a time during the last day. Rows later on that day
    // must still be found.
    const QDateTime from = at(2024, 3, 1, 0, 0, 0);
    const QDateTime to = day(2024, 3, 31);
    QCOMPARE(keysOf(f.logic->getTransactionArrayByBalance(account, from, to)).contains(row.key),
             inRegister);
    QCOMPARE(keysOf(f.logic->getTransactionArrayOfType(Transaction::Registered, from, to))
                 .contains(row.key),
             inClassQuery);
    // The filter query asked for the single class must give the same answer as the plain class
    // query, although it is a separate entry into the logic.
    TransactionFilter filter;
    filter.classes = {Transaction::Registered};
    filter.from = from;
    filter.to = to;
    QCOMPARE(keysOf(f.logic->getTransactionArrayOfTypes(filter)).contains(row.key), inClassQuery);
}

// An account list this long is read in several runs. A row whose two accounts fall into different
// runs is found by both, and must still be listed once and in its place by date.
void TransactionQueriesTest::transferBetweenAccountRunsListedOnce()
{
    Fixture f;
    QVERIFY(f.isValid());
    QList<std::shared_ptr<Balance>> accounts;
    for (int i = 0; i < 300; ++i)
        accounts.append(unstoredAccount());

    // Its two sides are the first and the last account, so they are as far apart in the list as
    // they can be.
    Row transfer;
    transfer.date = day(2024, 3, 5);
    transfer.type = typeKey(TransactionType::Transfer);
    transfer.cashFlow = accounts.first()->primaryKey();
    transfer.secondCashFlow = accounts.last()->primaryKey();
    // The second side of a purchase stands in the assets column and not in the second cash flow
    // column, so this covers the other way a row can belong to two accounts.
    Row purchase;
    purchase.date = day(2024, 3, 7);
    purchase.type = typeKey(TransactionType::AssetPurchase);
    purchase.cashFlow = accounts.at(10)->primaryKey();
    purchase.assets = accounts.at(260)->primaryKey();
    // Dated between the two other rows but on an account outside the list, so it would show up in
    // the middle if the account condition were lost.
    Row elsewhere;
    elsewhere.date = day(2024, 3, 6);
    elsewhere.cashFlow = unstoredAccount()->primaryKey();
    QVERIFY(f.insert(transfer));
    QVERIFY(f.insert(purchase));
    QVERIFY(f.insert(elsewhere));

    const TransactionList list =
        f.logic->getTransactionArrayByBalanceArray(accounts, day(2024, 3, 1), day(2024, 3, 31));
    // Newest first over the whole list: 7 March before 5 March. Results simply appended run by run
    // would put the transfer of the first account ahead.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0)->primaryKey(), purchase.key);
    QCOMPARE(list.at(1)->primaryKey(), transfer.key);
}

void TransactionQueriesTest::registerGivesEveryRowItsOwnRuleAndKeepsRulesHeldInMemory()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto account = unstoredAccount();
    // More rows than the rules read in one statement, each with a rule told apart by its count.
    constexpr int kRows = 1201;
    // Shuffled dates make the list order differ from the row order, so a rule handed out by
    // position instead of by key would land on the wrong row.
    QVERIFY(f.insertMany(kRows, account->primaryKey(), false));
    QVERIFY(f.giveEveryRowARule(4, false));
    // One rule row missing; one rule held in memory with an edit its row does not have; one row
    // without a rule.
    QVERIFY(
        f.profile->exec(QStringLiteral("DELETE FROM `periodicity` WHERE `primaryKey` = 'RULE-7'")));
    QVERIFY(f.profile->exec(QStringLiteral(
        "UPDATE `transactions` SET `periodicityPrimaryKey` = '' WHERE `primaryKey` = 'ROW-9'")));
    // Put into the identity map before the first read. The stored RULE-3 is monthly, so a yearly
    // rule on ROW-3 proves that the object in memory was kept and not overwritten from the table.
    auto held = std::make_shared<Periodicity>();
    held->setPrimaryKey(QStringLiteral("RULE-3"));
    held->setPeriodicityType(Periodicity::TypeYearly);
    f.profile->provider().setObject(held, held->primaryKey());

    // Null dates mean no bounds, so each row of the account is expected.
    const TransactionList list = f.logic->getTransactionArrayByBalance(account, {}, {});
    QCOMPARE(list.size(), kRows);
    for (const TransactionPtr& t : list) {
        // Drops "ROW-", leaving the number that the rule's key and count must repeat.
        const QString number = t->primaryKey().mid(4);
        const auto rule = t->periodicity();
        if (number == QLatin1String("7")) {
            // The row names a rule that is not in the table: the answer is null, and the list
            // itself is still complete.
            QVERIFY(!rule);
        } else if (number == QLatin1String("9")) {
            QVERIFY(!rule);
        } else if (number == QLatin1String("3")) {
            // Compares pointers, so an equal copy of the held rule would fail.
            QCOMPARE(rule, held);
        } else {
            // The row's key is given as the message, since a bare failure among 1201 rows would
            // not tell which one lost its rule.
            QVERIFY2(rule, qPrintable(t->primaryKey()));
            QCOMPARE(rule->primaryKey(), QStringLiteral("RULE-") + number);
            QCOMPARE(rule->count(), number.toInt());
            QCOMPARE(rule->periodicityType(), qint32(Periodicity::TypeMonthly));
        }
    }
    // Rows and rules read are the identity map's from now on.
    const TransactionList again = f.logic->getTransactionArrayByBalance(account, {}, {});
    // Lists of shared pointers compare by address, so this demands the same objects in the same
    // order and not merely equal rows.
    QCOMPARE(again, list);
    const TransactionPtr last = list.last();
    QCOMPARE(f.profile->provider().getObject(last->primaryKey()), KeyedObjectPtr(last));
    QCOMPARE(f.profile->provider().getObject(last->periodicity()->primaryKey()),
             KeyedObjectPtr(last->periodicity()));
}

// Rules of listed rows may be asked for from another thread than the one that read the list. Both
// must get the same object, and a rule not yet asked for must survive an edit of its row.
void TransactionQueriesTest::registerRowRuleAskedOnTwoThreadsIsOneObject()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto account = unstoredAccount();
    constexpr int kRows = 400;
    QVERIFY(f.insertMany(kRows, account->primaryKey(), true));
    // Type 0 reads back as Periodicity::TypeOnce. Together with the custom flag, the count and an
    // end date, each rule field read later has a value that can be checked.
    QVERIFY(f.giveEveryRowARule(0, true, 1700000000));
    const TransactionList list = f.logic->getTransactionArrayByBalance(account, {}, {});
    QCOMPARE(list.size(), kRows);
    // A rule set before the stored one was asked for wins over it.
    auto own = std::make_shared<Periodicity>();
    // Set before either thread asks, so the stored RULE of this row must not replace it when
    // periodicity() is called.
    list.first()->setPeriodicity(own);

    // One list per thread, so the appending itself needs no lock and only the rules are contended
    // for.
    QList<std::shared_ptr<Periodicity>> seen[2];
    const auto askAll = [&list](QList<std::shared_ptr<Periodicity>>& rules) {
        for (const TransactionPtr& t : list)
            rules.append(t->periodicity());
    };
    // QThread::create stores copies of its arguments; std::ref hands over the list itself, so the
    // results are there after the thread has ended.
    std::unique_ptr<QThread> other(QThread::create(askAll, std::ref(seen[1])));
    other->start();
    // The calling thread asks for the same rows while the other one runs, which is what lets both
    // meet at a rule nobody has loaded yet.
    askAll(seen[0]);
    // The second list may be read only once the thread has finished. The limit of 60 s turns a
    // deadlock into a failure.
    QVERIFY(other->wait(60000));

    // Pointer equality: two equal rules loaded separately would fail here.
    QCOMPARE(seen[0], seen[1]);
    QCOMPARE(seen[0].first(), own);
    // Starts at 1 because the first row carries the rule set by hand, which has no number to
    // check.
    for (qsizetype i = 1; i < list.size(); ++i) {
        const auto& rule = seen[0].at(i);
        const QString number = list.at(i)->primaryKey().mid(4);
        QVERIFY2(rule, qPrintable(number));
        QCOMPARE(rule->primaryKey(), QStringLiteral("RULE-") + number);
        QCOMPARE(rule->periodicityType(), qint32(Periodicity::TypeOnce));
        QVERIFY(rule->isCustom());
        QCOMPARE(rule->count(), number.toInt());
        QCOMPARE(rule->endDate(), QDateTime::fromSecsSinceEpoch(1700000000));
        QCOMPARE(list.at(i)->periodicity(), rule);
        QCOMPARE(f.profile->provider().getObject(rule->primaryKey()), KeyedObjectPtr(rule));
    }

    // A row whose rule nobody asked for yet is written back with its stored rule unchanged.
    const auto rules = [&f] {
        // All rules as one text, ordered by key so that two calls can be compared. A NULL in a
        // column would make that rule's text NULL, and group_concat skips those, so the check
        // relies on the end date being set. Null is returned on failure, and for that reason the
        // first result is checked for not being empty.
        Statement all = f.profile->provider().prepareStatement(
            "SELECT group_concat(`primaryKey` || ' ' || `periodicityType` || ' ' || `isCustom` "
            "|| ' ' || `count` || ' ' || `endDate`, ';') FROM (SELECT * FROM `periodicity` "
            "ORDER BY `primaryKey`)");
        return all && f.profile->provider().sqlite3_step(all) == SQLITE_ROW
                   ? QString::fromUtf8(
                         reinterpret_cast<const char*>(sqlite3_column_text(all.get(), 0)))
                   : QString();
    };
    const QString before = rules();
    QVERIFY(!before.isEmpty());
    // The new keys are unknown to the identity map, so the next list builds new row objects whose
    // rules nobody has asked for. The rule keys in the rows stay as they were.
    QVERIFY(f.profile->exec(QStringLiteral(
        "UPDATE `transactions` SET `primaryKey` = 'NEW-' || substr(`primaryKey`, 5)")));
    const TransactionPtr unread = f.logic->getTransactionArrayByBalance(account, {}, {}).first();
    unread->setDescription(QStringLiteral("edited"));
    // Writing the row must not touch its rule merely because the rule was never loaded. The table
    // is compared before periodicity() is called below, since that call would load it.
    QVERIFY(f.logic->editObject(unread, false, SyncPtr(), false, false));
    QCOMPARE(rules(), before);
    // The link to the rule survived the edit as well. The number comes from the row itself, as any
    // of the rows sharing one date may be first.
    QCOMPARE(unread->periodicity()->primaryKey(),
             QStringLiteral("RULE-") + unread->primaryKey().mid(4));
}

// The columns switch the conditions of the filter on one by one. For `cleared`, 0 takes both
// states, 1 only cleared rows and 2 only uncleared ones.
void TransactionQueriesTest::filteredSelection_data()
{
    QTest::addColumn<int>("cleared");
    QTest::addColumn<bool>("byPayee");
    QTest::addColumn<bool>("byAccount");
    QTest::addColumn<bool>("showSystem");
    QTest::addColumn<QStringList>("expected");

    // Rows: "paidP" cleared with payee P on account A; "openP" uncleared with payee P on account
    // B; "openQ" uncleared with payee Q, a transfer from B to A; "opening" an uncleared opening
    // balance of A.
    QTest::newRow("all") << 0 << false << false << false
                         << QStringList{QStringLiteral("paidP"), QStringLiteral("openP"),
                                        QStringLiteral("openQ")};
    // The opening balance is the system row here; it appears in no other case, not even where its
    // account is chosen.
    QTest::newRow("with system rows")
        << 0 << false << false << true
        << QStringList{QStringLiteral("paidP"), QStringLiteral("openP"), QStringLiteral("openQ"),
                       QStringLiteral("opening")};
    QTest::newRow("cleared only") << 1 << false << false << false
                                  << QStringList{QStringLiteral("paidP")};
    QTest::newRow("uncleared only")
        << 2 << false << false << false
        << QStringList{QStringLiteral("openP"), QStringLiteral("openQ")};
    // An empty account list sets no limit; it does not mean "no account". P's rows are found on A
    // and on B.
    QTest::newRow("payee, no accounts")
        << 0 << true << false << false
        << QStringList{QStringLiteral("paidP"), QStringLiteral("openP")};
    // "openQ" has A as its receiving side and still counts. "opening" also lies on A, but system
    // rows are hidden in this case.
    QTest::newRow("account on either side")
        << 0 << false << true << false
        << QStringList{QStringLiteral("paidP"), QStringLiteral("openQ")};
    // Conditions are combined with "and": P on A matches only "paidP", which is cleared, while
    // uncleared rows are asked for. So nothing is left.
    QTest::newRow("payee and account") << 2 << true << true << false << QStringList{};
}

void TransactionQueriesTest::filteredSelection()
{
    QFETCH(int, cleared);
    QFETCH(bool, byPayee);
    QFETCH(bool, byAccount);
    QFETCH(bool, showSystem);
    QFETCH(QStringList, expected);

    Fixture f;
    QVERIFY(f.isValid());
    const auto a = unstoredAccount();
    const auto b = unstoredAccount();
    const auto p = std::make_shared<Payee>();
    const auto q = std::make_shared<Payee>();

    // Turns the random keys back into the names used in the data table.
    QHash<QString, QString> names;
    // The date follows from how many rows were added before: "paidP" gets 1 March, "opening" 4
    // March. All lie within the period, so dates never decide a case. The row is taken by value
    // because its date is changed.
    const auto add = [&](const QString& name, Row r) {
        r.date = day(2024, 3, 1 + int(names.size()));
        names.insert(r.key, name);
        return f.insert(r);
    };
    Row paidP;
    paidP.cashFlow = a->primaryKey();
    paidP.payee = p->primaryKey();
    QVERIFY(add(QStringLiteral("paidP"), paidP));
    Row openP;
    openP.cashFlow = b->primaryKey();
    openP.payee = p->primaryKey();
    openP.cleared = 0;
    QVERIFY(add(QStringLiteral("openP"), openP));
    Row openQ;
    openQ.type = typeKey(TransactionType::Transfer);
    openQ.cashFlow = b->primaryKey();
    openQ.secondCashFlow = a->primaryKey();
    openQ.payee = q->primaryKey();
    openQ.cleared = 0;
    QVERIFY(add(QStringLiteral("openQ"), openQ));
    Row opening;
    opening.type = typeKey(TransactionType::OpeningBalance);
    opening.cashFlow = a->primaryKey();
    opening.cleared = 0;
    QVERIFY(add(QStringLiteral("opening"), opening));

    TransactionFilter filter = registeredFilter(day(2024, 3, 1), day(2024, 3, 31));
    filter.clearedTransaction = cleared;
    filter.showSystemTransaction = showSystem;
    if (byPayee)
        filter.payees = {p};
    if (byAccount)
        filter.accounts = {a};

    QStringList got;
    for (const TransactionPtr& t : f.logic->getTransactionArrayOfTypes(filter))
        got.append(names.value(t->primaryKey()));
    // Both lists are sorted because this test is about which rows are chosen, not about their
    // order.
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);

    // With the last argument true the same filter yields a single row holding the number of
    // matches. It must agree with the list, or a count shown beside the list would be wrong.
    Statement count = f.logic->statementTransactionArrayOfTypes(filter, 0, 0, true);
    QVERIFY(count);
    QCOMPARE(f.profile->provider().sqlite3_step(count), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(count.get(), 0), int(expected.size()));
}

void TransactionQueriesTest::categoryListAddsOpenOccurrencesOfTemplates()
{
    // Fixed before the profile is made. With 1 April as today, the March dates of the templates
    // are overdue and the April ones lie ahead.
    ScopedFixedClock clock(day(2024, 4, 1, 12));
    Fixture f;
    QVERIFY(f.isValid());
    const QString category = BaseObject::generateNewPrimaryKey();
    const QString account = unstoredAccount()->primaryKey();

    Row planned;
    planned.date = day(2024, 1, 15);
    planned.classType = Transaction::Planned;
    planned.category = category;
    planned.cashFlow = account;
    planned.periodicity = f.monthlyRule();
    // Copies the category and account along with the key, so a new key is needed, and a rule of
    // its own keeps the two templates apart.
    Row automatic = planned;
    automatic.key = BaseObject::generateNewPrimaryKey();
    automatic.date = day(2024, 2, 20);
    automatic.classType = Transaction::Automatic;
    automatic.periodicity = f.monthlyRule();
    Row registered;
    registered.date = day(2024, 3, 10);
    registered.category = category;
    registered.cashFlow = account;
    // Same category, date and account but income. The query asks for one direction of flow, so
    // this row must stay out.
    Row otherFlow = registered;
    otherFlow.key = BaseObject::generateNewPrimaryKey();
    otherFlow.type = typeKey(TransactionType::Income);
    Row beforePeriod = registered;
    beforePeriod.key = BaseObject::generateNewPrimaryKey();
    beforePeriod.date = day(2024, 2, 28);
    for (const Row& r : {planned, automatic, registered, otherFlow, beforePeriod})
        QVERIFY(f.insert(r));

    const TransactionList list =
        f.logic->getTransactionArrayByCategory(category, false, day(2024, 3, 1), day(2024, 4, 30));

    QList<QDateTime> dates;
    for (const TransactionPtr& t : list) {
        // The list holds occurrences made from the templates, never the template rows themselves;
        // those start in January and February, before the period.
        QVERIFY(t->primaryKey() != planned.key && t->primaryKey() != automatic.key);
        dates.append(t->date());
    }
    // Newest first: each open date once, past (overdue) and future alike.
    const QList<QDateTime> expected{day(2024, 4, 20), day(2024, 4, 15), day(2024, 3, 20),
                                    day(2024, 3, 15), day(2024, 3, 10)};
    QCOMPARE(dates, expected);
}

void TransactionQueriesTest::reportListUsesReportPeriod()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto report = f.profile->provider().reportProvider();
    QVERIFY(report);
    // A report without its dates set yields an empty list, even though a new profile has rows of
    // its own.
    QVERIFY(f.logic->getTransactionArrayForReport().isEmpty());

    // The two rows sit exactly on the bounds: the begin belongs to the period, the end does not.
    // Unlike the register's end date, this one is a moment and is not widened to its whole day.
    Row atBegin;
    atBegin.date = at(2024, 3, 1, 0, 0, 0);
    Row atEnd;
    atEnd.date = at(2024, 4, 1, 0, 0, 0);
    Row opening;
    opening.date = day(2024, 3, 2);
    opening.type = typeKey(TransactionType::OpeningBalance);
    Row planned;
    planned.date = day(2024, 3, 3);
    planned.classType = Transaction::Planned;
    for (const Row& r : {atBegin, atEnd, opening, planned})
        QVERIFY(f.insert(r));

    report->setBeginDate(at(2024, 3, 1, 0, 0, 0));
    report->setEndDate(at(2024, 4, 1, 0, 0, 0));
    const TransactionList list = f.logic->getTransactionArrayForReport();
    // The template counts here and the opening balance does not. Newest first, so 3 March stands
    // before 1 March.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0)->primaryKey(), planned.key);
    QCOMPARE(list.at(1)->primaryKey(), atBegin.key);
}

void TransactionQueriesTest::countsForStatistics()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto account = unstoredAccount();
    // Taken before rows are added, so the count without dates can be checked as a difference
    // whatever the new profile already holds.
    const qint64 registeredBefore =
        f.logic->getStatisticRegisteredTransactionsCountFrom(QDateTime(), QDateTime());
    Row registered;
    registered.date = day(2024, 3, 1);
    registered.cashFlow = account->primaryKey();
    // Each variant is a copy that changes one thing, given a new key since the copied one is
    // already taken.
    Row deleted = registered;
    deleted.key = BaseObject::generateNewPrimaryKey();
    deleted.deleted = 1;
    Row opening = registered;
    opening.key = BaseObject::generateNewPrimaryKey();
    opening.type = typeKey(TransactionType::OpeningBalance);
    Row imported = registered;
    imported.key = BaseObject::generateNewPrimaryKey();
    imported.classType = Transaction::Imported;
    Row importedLater = imported;
    importedLater.key = BaseObject::generateNewPrimaryKey();
    importedLater.date = day(2024, 5, 1);
    Row planned = registered;
    planned.key = BaseObject::generateNewPrimaryKey();
    planned.classType = Transaction::Planned;
    // Deleted and still expected in the planned count below: the statistics count by class,
    // without looking at the deleted flag.
    planned.deleted = 1;
    for (const Row& r : {registered, deleted, opening, imported, importedLater, planned})
        QVERIFY(f.insert(r));

    // Within these dates the registered count of 3 is made of `registered`, `deleted` and
    // `opening`; imported rows have a count of their own. `importedLater`, dated 1 May, falls
    // outside, which leaves one import.
    const QDateTime from = day(2024, 2, 1);
    const QDateTime to = day(2024, 4, 1);
    QCOMPARE(f.logic->getTransactionsCount(), qint64(3));
    QCOMPARE(f.logic->getStatisticRegisteredTransactionsCountFrom(from, to), qint64(3));
    // Without dates every registered row counts, the new profile's own opening balance too.
    QCOMPARE(f.logic->getStatisticRegisteredTransactionsCountFrom(QDateTime(), QDateTime()),
             registeredBefore + 3);
    QCOMPARE(f.logic->getStatisticImportedTransactionsCountFrom(from, to), qint64(1));
    QCOMPARE(f.logic->getStatisticPlannedTransactionsCount(), qint64(1));
    QCOMPARE(f.logic->getStatisticAutomaticTransactionsCount(), qint64(0));
    QCOMPARE(f.logic->transactionsImportedCountForBalance(account, from, to), qint64(1));
}

// Pages hold up to 1000 rows. A first page that is not full ends the reading at once, as with 999
// rows. After a full first page it goes on until an empty page: 2300 rows give 1000, 1000, 300 and
// then 0.
void TransactionQueriesTest::readerPagesAreDisjointAndComplete_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("sameDate");
    QTest::addColumn<QList<int>>("pages");

    QTest::newRow("2300 rows") << 2300 << false << QList<int>{1000, 1000, 300, 0};
    // With one date for all rows, a page boundary that went by the date alone would repeat or skip
    // rows; a second sort key has to decide.
    QTest::newRow("2300 rows on one date") << 2300 << true << QList<int>{1000, 1000, 300, 0};
    QTest::newRow("1000 rows") << 1000 << false << QList<int>{1000, 0};
    QTest::newRow("999 rows") << 999 << false << QList<int>{999};
    // Even without rows the callback is called once, so the receiver learns that the reading is
    // over.
    QTest::newRow("no rows") << 0 << false << QList<int>{0};
}

void TransactionQueriesTest::readerPagesAreDisjointAndComplete()
{
    QFETCH(int, rows);
    QFETCH(bool, sameDate);
    QFETCH(QList<int>, pages);

    Fixture f;
    QVERIFY(f.isValid());
    const auto account = unstoredAccount();
    // insertMany would store one row even for a count of 0, so the empty case must not call it.
    if (rows > 0)
        QVERIFY(f.insertMany(rows, account->primaryKey(), sameDate));

    QList<int> sizes;
    QList<bool> lasts;
    QSet<QString> seen;
    int total = 0;
    bool sortedPages = true;
    const bool read = f.logic->transactionArrayOfTypes(
        registeredFilter(day(2024, 1, 1), day(2024, 12, 31)),
        [&](const TransactionList& page, bool last, bool error) {
            // A failed QVERIFY returns from the callback only. The failure is recorded, but the
            // reader carries on with the next page.
            QVERIFY(!error);
            sizes.append(int(page.size()));
            lasts.append(last);
            total += int(page.size());
            seen.unite(keysOf(page));
            // Checks the order inside a page; equal dates are allowed. The order across page ends
            // is the subject of the next test.
            for (qsizetype i = 1; i < page.size(); ++i)
                sortedPages = sortedPages && page.at(i - 1)->date() >= page.at(i)->date();
        });

    QVERIFY(read);
    QCOMPARE(sizes, pages);
    // Exactly the final call may say it is the last, otherwise a receiver would close its output
    // too early or never.
    QList<bool> expectedLasts(pages.size(), false);
    expectedLasts.last() = true;
    QCOMPARE(lasts, expectedLasts);
    // The two checks complement each other: the total shows that no row is missing in number, and
    // the number of distinct keys shows that none came twice in place of another.
    QCOMPARE(total, rows);
    QCOMPARE(int(seen.size()), rows);
    QVERIFY(sortedPages);
}

void TransactionQueriesTest::readerPagesMatchTheSelectionsOrderAcrossSharedDates()
{
    Fixture f;
    QVERIFY(f.isValid());
    // Dates in runs of seven (1000 is no multiple of seven, so runs straddle the page ends),
    // stored out of date order and with keys that sort neither by date nor by row id.
    const int count = 2500;
    // Row 1 gets key "ROW-389" and, as 7919 % 2500 is 419 and 419 / 7 is 59 in whole numbers, a
    // date 59 minutes after the base. 389 and 2500 share no factor, so the keys stay unique.
    // Dividing by 7 puts seven neighbouring offsets on one minute.
    const qint64 base = day(2024, 5, 1).toSecsSinceEpoch();
    QVERIFY(f.profile->exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO `transactions` (`primaryKey`, `date`, `transactionTypePrimaryKey`, "
            "`cashFlowPrimaryKey`, `transactionClassType`) "
            "SELECT 'ROW-' || ((i * 389) % %1), %2 + (((i * 7919) % %1) / 7) * 60, '%3', '%4', 0 "
            "FROM n")
            .arg(count)
            .arg(base)
            .arg(typeKey(TransactionType::Expense), unstoredAccount()->primaryKey())));

    const TransactionFilter filter = registeredFilter(day(2024, 1, 1), day(2024, 12, 31));
    QList<QStringList> pages;
    const bool read = f.logic->transactionArrayOfTypes(
        filter, [&](const TransactionList& page, bool, bool error) {
            QVERIFY(!error);
            QStringList keys;
            for (const TransactionPtr& t : page)
                keys.append(t->primaryKey());
            pages.append(keys);
        });
    QVERIFY(read);
    // 2500 rows make pages of 1000, 1000 and 500 and the closing empty one.
    QCOMPARE(pages.size(), 4);
    // Each page holds the rows the selection's own order puts there, in the same order.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Reads the same stretch by limit and offset, for page 1 the rows from offset 1000. The
        // reader must agree with it row by row, also where one date runs over a page end. For the
        // last page both are empty.
        QStringList expected;
        for (const TransactionPtr& t :
             f.logic->getTransactionArrayOfTypes(filter, TransactionLogic::kExportPageSize,
                                                 int(i) * TransactionLogic::kExportPageSize))
            expected.append(t->primaryKey());
        QCOMPARE(pages.at(i), expected);
    }
}

// A failure halfway must reach the receiver as an error, or a cut-off export would look like a
// complete one.
void TransactionQueriesTest::readerEndsWithErrorWhenPageFails()
{
    Fixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.insertMany(2300, unstoredAccount()->primaryKey(), false));

    QList<ReaderCall> calls;
    const bool read = f.logic->transactionArrayOfTypes(
        registeredFilter(day(2024, 1, 1), day(2024, 12, 31)),
        [&](const TransactionList& page, bool last, bool error) {
            // Recorded before the table is renamed, so the size of the list at that point tells
            // which call this is and the renaming happens once.
            calls.append({page.size(), last, error});
            // The table is gone before the second page is read.
            if (calls.size() == 1)
                QVERIFY(
                    f.profile->exec(QStringLiteral("ALTER TABLE `transactions` RENAME TO `gone`")));
        });

    // The first page was delivered normally and is not taken back. The failure then comes as one
    // more call that is empty, last and marked as an error, beside the return value false.
    QVERIFY(!read);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).size, qsizetype(1000));
    QVERIFY(!calls.at(0).last && !calls.at(0).error);
    QCOMPARE(calls.at(1).size, qsizetype(0));
    QVERIFY(calls.at(1).last && calls.at(1).error);
}

void TransactionQueriesTest::readerEndsWithErrorWhenFilterIsTooLargeForOneStatement()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto payee = std::make_shared<Payee>();
    Row row;
    row.date = day(2024, 3, 10);
    row.payee = payee->primaryKey();
    QVERIFY(f.insert(row));

    // One placeholder per key: more payees than SQLite binds in one statement must not read as
    // an export without rows.
    TransactionFilter filter = registeredFilter(day(2024, 1, 1), day(2024, 12, 31));
    // The payee that has a row goes in first, so it is still there when the list is cut to 900
    // below.
    filter.payees.append(payee);
    // Ends at 32767 payees, one more than the limit, so the statement fails for the payees alone.
    while (filter.payees.size() <= 32766)
        filter.payees.append(std::make_shared<Payee>());

    QList<ReaderCall> calls;
    const bool read = f.logic->transactionArrayOfTypes(
        filter, [&](const TransactionList& page, bool last, bool error) {
            calls.append({page.size(), last, error});
        });

    // Nothing was delivered before, so the error call is the only one. An empty last call without
    // the error mark would be the same as for a period without rows.
    QVERIFY(!read);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).size, qsizetype(0));
    QVERIFY(calls.at(0).last && calls.at(0).error);
    // A filter within the limit still reads the row.
    filter.payees.resize(900);
    QCOMPARE(keysOf(f.logic->getTransactionArrayOfTypes(filter)), QSet<QString>{row.key});
}

// Each row names a function, describes the input in words and gives the answer as text. The test
// picks its branch and its arguments by searching these words, so a change of wording here has to
// be matched there.
void TransactionQueriesTest::smallProfileAnswers_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Function and input together form the row's tag, so the pair must be unique for a failure to
    // point to one case.
    auto row = [](const char* function, const char* input, const char* expected) {
        QTest::addRow("%s: %s", function, input)
            << QString::fromLatin1(function) << QString::fromLatin1(input)
            << QString::fromLatin1(expected);
    };
    // The copy turns into the row that settled this date, so its memo afterwards is that of the
    // paid rent. For 5 March nothing is registered, and the copy stays as it is.
    row("registeredPlanObject", "a copy of rent dated 5 Feb", "true rent paid");
    row("registeredPlanObject", "a copy of rent dated 5 Mar", "false rent");
    // The February date is settled here too, but the object is the one the identity map holds for
    // the template's key. It must not take on the data of another row.
    row("registeredPlanObject", "the stored rent itself, dated 5 Feb", "false rent");
    row("objectByBalanceAdjasmentPK", "a copy with ADJ-1 on cash", "true adjustment");
    row("objectByBalanceAdjasmentPK", "a copy of groceries, no adjustment key", "false groceries");
    row("getObjectByPeriodicity", "rent's rule", "rent");
    row("getObjectByPeriodicity", "a rule no row names", "none");
    // With today on 15 June, the date of 5 June is already past and belongs to the overdue list,
    // so the planned ones begin in July.
    row("getPlannedArray", "rent, 1 Jun to 31 Aug", "rent 2024-07-05, rent 2024-08-05");
    // The earliest date allowed is that of the opening of the account involved. With no first
    // account, the asset account takes its place.
    row("minDateByTransaction", "groceries", "2024-01-01 09:00:00");
    row("minDateByTransaction", "a purchase of the house without first account",
        "2024-02-01 09:00:00");
    row("minDateByTransaction", "a transaction without accounts", "none");
    row("checkDateOpeningTransaction", "cash, opening before its first row",
        "2024-01-01 09:00:00 action 1");
    // The card's first row is the payment of 12 March at 10:00, where the card is the receiving
    // side. The opening is moved to 11 seconds before it, and the journal records the change.
    row("checkDateOpeningTransaction", "card, opening moved after its first row",
        "2024-03-12 09:59:49 action 2");
    // The adjustment of 20 May counts for neither question. The row of 10 May gives the last date,
    // but its account no longer exists, so the last account comes from the card lunch of 10 April.
    row("getLastTransactionCashFlow", "", "Card");
    row("getLastTransactionDate", "", "2024-05-10 10:00:00");
    // Without a bills period of its own, the bills take over the panel's period. Once one is set,
    // as in the next case, a change of the panel leaves it alone.
    row("setLeftPanelPeriod", "10 to 31 Mar, no bills period yet", "2024-03-10 to 2024-03-31");
    row("setLeftPanelPeriod", "10 to 31 Mar, bills period 1 Jun to 31 Aug",
        "2024-06-01 to 2024-08-31");
    row("arrayRegisteredTransactionOfLeftPanelPeriod", "10 to 31 Mar",
        "loan, card payment, opening of Card, groceries");
    row("arrayOverdueTransactionOfLeftPanelPeriod", "1 Mar to 30 Apr",
        "rent 2024-03-05, rent 2024-04-05");
    // Both bounds are at work: 5 June lies before today, and 5 August lies within the bills period
    // but after the panel's end.
    row("arrayPlannedTransactionOfLeftPanelPeriod", "1 Jun to 31 Jul, bills period to 31 Aug",
        "rent 2024-07-05");
    // Up to 15 June three dates have come due, and each becomes a registered row.
    row("registerAutomaticTransactionsInBackground", "gym every month from 1 Apr",
        "gym 2024-04-01, gym 2024-05-01, gym 2024-06-01");
    row("statementTransactionByOfxId", "FIT-1 on cash", "statement coffee");
    row("statementTransactionByOfxId", "FIT-1 on the card", "");
    row("getAllTransactionArrayForBalanceFrom", "March",
        "loan, card payment, opening of Card, groceries");
    // Groceries touch only cash and drop out. The other three rows each have the card or the loan
    // on one side.
    row("getAllLiabilitiesFrom", "March", "loan, card payment, opening of Card");
}

void TransactionQueriesTest::smallProfileAnswers()
{
    QFETCH(QString, function);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    // Built anew for each data row, because several of the functions change rows, periods or the
    // journal.
    SmallProfile f;
    QVERIFY(f.isValid());
    TransactionLogic& logic = *f.logic;
    const auto is = [&](const char* name) { return function == QLatin1String(name); };
    // Takes the transaction by reference and reads its label in the body, that is after the
    // function under test has run. The label therefore shows what the transaction has become.
    const auto becameRow = [](bool became, const TransactionPtr& t) {
        return QStringLiteral("%1 %2").arg(became ? "true" : "false", SmallProfile::label(t));
    };

    // Stays if no branch knows the function's name, so a misspelt row fails and does not pass
    // unnoticed.
    QString actual = QStringLiteral("(not run)");
    if (is("registeredPlanObject")) {
        // A copy, so that turning it into another row leaves the fixture's own rent as the rule's
        // template.
        TransactionPtr t = f.rent->copyTransaction();
        if (input.startsWith(QLatin1String("the stored")))
            t = std::dynamic_pointer_cast<Transaction>(logic.getObject(f.rent->primaryKey()));
        QVERIFY(t);
        t->setDate(input.contains(QLatin1String("Feb")) ? day(2024, 2, 5) : day(2024, 3, 5));
        actual = becameRow(logic.registeredPlanObject(t), t);
        // The identity map keeps one object per key, standing for its own row.
        QCOMPARE(logic.getObject(f.rent->primaryKey())->primaryKey(), f.rent->primaryKey());
    } else if (is("objectByBalanceAdjasmentPK")) {
        TransactionPtr t = f.groceries->copyTransaction();
        if (input.contains(QLatin1String("ADJ-1")))
            t->setBalanceAdjasmentPK(QStringLiteral("ADJ-1"));
        actual = becameRow(logic.objectByBalanceAdjasmentPK(t), t);
    } else if (is("getObjectByPeriodicity")) {
        const auto rule = input.startsWith(QLatin1String("rent")) ? f.rent->periodicity()
                                                                  : std::make_shared<Periodicity>();
        // A new rule that no row refers to must give null, not some other row.
        const TransactionPtr t = logic.getObjectByPeriodicity(rule);
        actual = t ? SmallProfile::label(t) : QStringLiteral("none");
    } else if (is("getPlannedArray")) {
        actual =
            SmallProfile::dated(logic.getPlannedArray(f.rent, day(2024, 6, 1), day(2024, 8, 31)));
    } else if (is("minDateByTransaction")) {
        TransactionPtr t = f.groceries;
        if (input.contains(QLatin1String("house"))) {
            // Copied before its accounts are changed, so the stored groceries object keeps its
            // own.
            t = f.groceries->copyTransaction();
            t->setCashFlow(nullptr);
            t->setAssets(f.house);
        } else if (input.contains(QLatin1String("without accounts"))) {
            t = f.groceries->copyTransaction();
            t->setCashFlow(nullptr);
        }
        actual = SmallProfile::moment(logic.minDateByTransaction(t));
    } else if (is("checkDateOpeningTransaction")) {
        auto account = f.cash;
        if (input.startsWith(QLatin1String("card"))) {
            account = f.card;
            // Moved without a journal record, as a stale copy from elsewhere might have it.
            const TransactionPtr opening = logic.openingTransaction(account);
            QVERIFY(opening);
            opening->setDate(day(2024, 3, 20));
            QVERIFY(logic.editObject(opening, false, SyncPtr(), false, false));
        }
        // True is expected in both cases, whether the opening was already early enough or had to
        // be moved.
        QVERIFY(logic.checkDateOpeningTransaction(account));
        const TransactionPtr opening = logic.openingTransaction(account);
        QVERIFY(opening);
        // Read past the identity map, since an object with the right date proves nothing about the
        // table. Going through a double also accepts a number stored with a fraction.
        const QString stored = f.profile->firstText(
            QStringLiteral("SELECT `date` FROM `transactions` WHERE `primaryKey` = '%1'")
                .arg(opening->primaryKey()));
        QCOMPARE(qint64(stored.toDouble()), opening->date().toSecsSinceEpoch());
        actual = SmallProfile::moment(opening->date()) + QStringLiteral(" action ") +
                 f.journalAction(opening->primaryKey());
    } else if (is("getLastTransactionCashFlow")) {
        const auto account = logic.getLastTransactionCashFlow();
        actual = account ? account->name() : QStringLiteral("none");
    } else if (is("getLastTransactionDate")) {
        actual = SmallProfile::moment(logic.getLastTransactionDate());
    } else if (is("setLeftPanelPeriod")) {
        if (input.contains(QLatin1String("bills period 1 Jun")))
            QVERIFY(logic.setBillsPeriod(day(2024, 6, 1), day(2024, 8, 31)));
        logic.setLeftPanelPeriod(day(2024, 3, 10), day(2024, 3, 31));
        actual = logic.beginBillsDate().toString(QStringLiteral("yyyy-MM-dd")) +
                 QStringLiteral(" to ") +
                 logic.endBillsDate().toString(QStringLiteral("yyyy-MM-dd"));
    } else if (is("arrayRegisteredTransactionOfLeftPanelPeriod")) {
        // Before a period is set the list is empty, which also shows that the later content comes
        // from the period given here.
        QVERIFY(logic.arrayRegisteredTransactionOfLeftPanelPeriod().isEmpty());
        // The bills period is made wider than the panel's on purpose: the coffee of 2 April would
        // be listed if the registered rows followed the bills.
        QVERIFY(logic.setBillsPeriod(day(2024, 3, 1), day(2024, 4, 30)));
        logic.setLeftPanelPeriod(day(2024, 3, 10), day(2024, 3, 31));
        actual = SmallProfile::labels(logic.arrayRegisteredTransactionOfLeftPanelPeriod());
    } else if (is("arrayOverdueTransactionOfLeftPanelPeriod")) {
        // The panel's period cuts the list to March and April. The count ignores it: 5 January, 5
        // March, 5 April, 5 May and 5 June are open, while 5 February is paid.
        logic.setLeftPanelPeriod(day(2024, 3, 1), day(2024, 4, 30));
        actual = SmallProfile::dated(logic.arrayOverdueTransactionOfLeftPanelPeriod());
        // The overdue list behind it holds every open past date and gives the badge its count.
        QCOMPARE(logic.overdueTransactionsCount(), 5);
    } else if (is("arrayPlannedTransactionOfLeftPanelPeriod")) {
        QVERIFY(logic.setBillsPeriod(day(2024, 6, 1), day(2024, 8, 31)));
        logic.setLeftPanelPeriod(day(2024, 6, 1), day(2024, 7, 31));
        actual = SmallProfile::dated(logic.arrayPlannedTransactionOfLeftPanelPeriod());
    } else if (is("registerAutomaticTransactionsInBackground")) {
        const TransactionPtr gym =
            f.addMonthly(day(2024, 4, 1), QStringLiteral("gym"), Transaction::Automatic);
        QVERIFY(gym);
        logic.registerAutomaticTransactionsInBackground();
        // The class query gives the newest first, so prepending turns the order into the one
        // expected. The plan key filters out the other registered rows of these months.
        TransactionList occurrences;
        for (const TransactionPtr& t : logic.getTransactionArrayOfType(
                 Transaction::Registered, day(2024, 4, 1), day(2024, 6, 30))) {
            if (t->planPrimaryKey() == gym->primaryKey())
                occurrences.prepend(t);
        }
        // The logic appends a space, a carriage return and a fixed text to the memo of each row it
        // makes. Cutting that away leaves "gym 2024-04-01", so the expected text does not depend
        // on the language.
        actual = SmallProfile::dated(occurrences)
                     .replace(QStringLiteral(" \r") + Strings::text("AutoTransactionDescription"),
                              QString());
        // A second run finds the dates taken.
        logic.registerAutomaticTransactionsInBackground();
        // Counted in the table by plan key, so a fourth row would be noticed whatever its class or
        // date.
        QCOMPARE(f.profile->firstText(QStringLiteral("SELECT count(*) FROM `transactions` WHERE "
                                                     "`planPrimaryKey` = '%1'")
                                          .arg(gym->primaryKey())),
                 QStringLiteral("3"));
    } else if (is("statementTransactionByOfxId")) {
        const auto account = input.endsWith(QLatin1String("cash")) ? f.cash : f.card;
        Statement statement =
            logic.statementTransactionByOfxId(QStringLiteral("FIT-1"), account->primaryKey());
        QVERIFY(statement);
        QStringList memos;
        BaseProvider& store = f.profile->provider();
        // The memo is taken from the fourth result column, so this depends on the column order of
        // the statement. With no match the loop does not run and the joined text is empty, as
        // expected for the card.
        while (store.sqlite3_step(statement) == SQLITE_ROW)
            memos.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 3))));
        actual = memos.join(QStringLiteral(", "));
    } else if (is("getAllTransactionArrayForBalanceFrom")) {
        actual = SmallProfile::labels(
            logic.getAllTransactionArrayForBalanceFrom(day(2024, 3, 1), day(2024, 3, 31)));
    } else if (is("getAllLiabilitiesFrom")) {
        actual =
            SmallProfile::labels(logic.getAllLiabilitiesFrom(day(2024, 3, 1), day(2024, 3, 31)));
    }
    // A single comparison for all branches; Qt Test reports it under the tag of function and
    // input.
    QCOMPARE(actual, expected);
}

// Runs with a core application and no display. The moc file must be included here because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TransactionQueriesTest)
#include "tst_transactionqueries.moc"
