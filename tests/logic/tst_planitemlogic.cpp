/*
 * Tests how a category's budget lines are saved, cut around each other, journaled in the `sync`
 * table and read back. Each test builds its own fixture and seeds lines either by direct insert,
 * which leaves no journal record, or through saveLine, which takes the real path. The results are
 * mostly read by SQL as text rows. Lines are written as "begin..end" with both days included, and
 * storedLines produces the same form that beginOf and endOf parse, so table cases compare directly
 * with what is stored.
 */
#include "BudgetTestFixture.h"
#include "foundation/Strings.h"
#include "logic/ClassTypeLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/Sync.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"

#include <QtTest>

#include <sqlite3.h>

using namespace dorvask;
using test::BudgetFixture;

namespace {

// Local midnight, which storedLines turns back with 'localtime', so the days agree in whatever
// time zone the test runs. A malformed date gives an invalid value, which as an end would read as
// open.
QDateTime midnight(const QString& isoDate)
{
    return QDateTime(QDate::fromString(isoDate, Qt::ISODate), QTime(0, 0));
}

// "2024-03-01..2024-03-10", or "2024-03-21..open" for a line without end.
QDateTime endOf(const QString& line)
{
    const QString end = line.section(QStringLiteral(".."), 1);
    // An invalid QDateTime stands for an open end in memory; in the table it is an `endDate` of 0.
    return end == QLatin1String("open") ? QDateTime() : midnight(end);
}

QDateTime beginOf(const QString& line)
{
    // The second 0 stops at the first field; without it section would return the whole text.
    return midnight(line.section(QStringLiteral(".."), 0, 0));
}

// Builds a new object on each call, so two saves do not share a rule by accident. The custom flag
// goes with counts above one: type monthly, count 3, custom means a period of three months.
std::shared_ptr<Periodicity> rule(qint32 type, qint32 count = 1, bool custom = false)
{
    auto periodicity = std::make_shared<Periodicity>();
    periodicity->setPeriodicityType(type);
    periodicity->setCount(count);
    periodicity->setIsCustom(custom);
    return periodicity;
}

// Every row the query answers, its columns joined by "|".
QStringList rows(BudgetFixture& fixture, const QString& sql)
{
    QStringList result;
    sqlite3_stmt* statement = nullptr;
    // When the SQL cannot be prepared, the statement stays null and needs no finalizing. The error
    // comes back as a row, so a comparison fails with the SQL in view and does not pass for an
    // empty result.
    if (sqlite3_prepare_v2(fixture.profile->provider().database(), sql.toUtf8().constData(), -1,
                           &statement, nullptr) != SQLITE_OK)
        return {QStringLiteral("cannot read: ") + sql};
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        // The text belongs to SQLite only until the next step, so it is copied into a QString at
        // once. A NULL column becomes empty text.
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            columns.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column))));
        result.append(columns.join(QLatin1Char('|')));
    }
    // A statement left open would keep the database from closing properly when the fixture ends.
    sqlite3_finalize(statement);
    return result;
}

// The category's stored lines by begin, written as the table rows of the cases.
QStringList storedLines(BudgetFixture& fixture, const QString& categoryKey)
{
    // Converts the stored seconds back to local days. A line from 1 March 2024 with `endDate` 0
    // reads "2024-03-01..open". Expected lists must follow the order of the begin dates.
    return rows(fixture,
                QStringLiteral("SELECT date(`beginDate`, 'unixepoch', 'localtime') || '..' || "
                               "CASE `endDate` WHEN 0 THEN 'open' ELSE date(`endDate`, "
                               "'unixepoch', 'localtime') END FROM `planItem` WHERE "
                               "`parentPrimaryKey` = '%1' ORDER BY `beginDate`")
                    .arg(categoryKey));
}

// Everything a save may write.
QStringList storedState(BudgetFixture& fixture)
{
    // Whole rows are read, each table sorted by its key, so comparing two snapshots shows a change
    // in whatever column it happens and does not depend on the physical order of rows.
    return rows(fixture, QStringLiteral("SELECT * FROM `planItem` ORDER BY `primaryKey`")) +
           rows(fixture, QStringLiteral("SELECT * FROM `periodicity` ORDER BY `primaryKey`")) +
           rows(fixture, QStringLiteral("SELECT * FROM `sync` ORDER BY `itemId`"));
}

// The editor's save of a new line of 100, journaled, neither told nor sent.
bool saveLine(BudgetFixture& fixture, const std::shared_ptr<PlanItem>& line,
              const std::shared_ptr<Categories>& category, const QString& dates,
              const std::shared_ptr<Periodicity>& periodicity, const SyncPtr& incoming = nullptr)
{
    // The three null arguments are the class type, the payee and the currency. A non-null incoming
    // record marks the save as a change that came from another store.
    return fixture.planItems->savePlanItem(line, category, 100, nullptr, nullptr, nullptr,
                                           beginOf(dates), endOf(dates), periodicity, true,
                                           incoming, false, false);
}

} // namespace

// The tests keep no members: each one, and each row of a table, has a local fixture with its own
// profile, so none depends on what another left behind.
class TestPlanItemLogic : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first and then calls the slot without that ending once
    // for each row added.
    void savingCarvesTheOtherLines_data();
    void savingCarvesTheOtherLines();
    void anotherRepetitionTypeStartsTheBudgetAfresh();
    void parentCategoryIsRefusedUnlessFromAnotherStore_data();
    void parentCategoryIsRefusedUnlessFromAnotherStore();
    void storedLineSavedAgainStaysOneRow_data();
    void storedLineSavedAgainStaysOneRow();
    void mergedSaveJournalsOnlyItsOwnLine_data();
    void mergedSaveJournalsOnlyItsOwnLine();
    void failedCarvingChangesNothing();
    void linesOfACategoryShareTheLastSavedSettings();
    void lineWithoutItsRuleRowIsNeverRead();
    void proposalWithoutLinesOrTransactionsUsesTheSettingsRule();
    void existingBudgetIsTheCoveringLineOrANewOneOverTransactions();
    void pickerDatesFollowTheRule();
    void usageFiguresAndLastChangeReadTheStoredLines();
};

// The saved line keeps its dates and the older ones give way, cut to whole periods counted from
// their own begin. Depending on the overlap an older line is shortened, moved, split in two or
// deleted. Days that no longer make a whole period stay without a budget.
void TestPlanItemLogic::savingCarvesTheOtherLines_data()
{
    // A row's values must have exactly the column's type, hence the qint32 casts around the enum
    // values below.
    QTest::addColumn<qint32>("type");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("expected");

    // Counted from 1 March the periods are 1 to 10, 11 to 20 and 21 to 30. The new line takes the
    // second, so the old one splits: its head ends on the 10th and an open tail begins on the
    // 21st.
    QTest::newRow("ten-day line around a new one") // the tail starts at its next whole period
        << qint32(Periodicity::TypeDaily) << 10 << QStringList{"2024-03-01..open"}
        << "2024-03-11..2024-03-20"
        << QStringList{"2024-03-01..2024-03-10", "2024-03-11..2024-03-20", "2024-03-21..open"};
    // 25 March falls inside the third period, 21 to 30. The last whole one ends on the 20th, and
    // 21 to 24 March are left without a line.
    QTest::newRow("ten-day line before a new open one ends at a whole period")
        << qint32(Periodicity::TypeDaily) << 10 << QStringList{"2024-03-01..open"}
        << "2024-03-25..open" << QStringList{"2024-03-01..2024-03-20", "2024-03-25..open"};
    // The new line begins on a month's first day, so May remains whole and no gap appears.
    QTest::newRow("open monthly line ends before a later open one")
        << qint32(Periodicity::TypeMonthly) << 1 << QStringList{"2024-01-01..open"}
        << "2024-06-01..open" << QStringList{"2024-01-01..2024-05-31", "2024-06-01..open"};
    // An open line leaves no room behind it, so August to October goes. January to April ended
    // before June and is not touched.
    QTest::newRow("lines after a new open one go, earlier ones stay")
        << qint32(Periodicity::TypeMonthly) << 1
        << QStringList{"2024-01-01..2024-04-30", "2024-08-01..2024-10-31"} << "2024-06-01..open"
        << QStringList{"2024-01-01..2024-04-30", "2024-06-01..open"};
    // The weeks run 4 to 10 and 11 to 17 March. The 14th breaks the second, so the old line keeps
    // just the first.
    QTest::newRow("open weekly line ends at its last whole week")
        << qint32(Periodicity::TypeWeekly) << 1 << QStringList{"2024-03-04..open"}
        << "2024-03-14..open" << QStringList{"2024-03-04..2024-03-10", "2024-03-14..open"};
    // Only 1 to 9 April would be left, less than a month, so the row is removed and not kept as a
    // fragment.
    QTest::newRow("a cut leaving no whole period deletes the line")
        << qint32(Periodicity::TypeMonthly) << 1 << QStringList{"2024-04-01..2024-04-30"}
        << "2024-04-10..2024-05-09" << QStringList{"2024-04-10..2024-05-09"};
    QTest::newRow("an enclosed line is deleted")
        << qint32(Periodicity::TypeMonthly) << 1 << QStringList{"2024-03-01..2024-03-31"}
        << "2024-02-01..2024-04-30" << QStringList{"2024-02-01..2024-04-30"};
    // The old line loses March and April and restarts on 1 May, a whole number of months after its
    // begin. Its end stays.
    QTest::newRow("a line reaching past the new one begins after it")
        << qint32(Periodicity::TypeMonthly) << 1 << QStringList{"2024-03-01..2024-08-31"}
        << "2024-01-01..2024-04-30"
        << QStringList{"2024-01-01..2024-04-30", "2024-05-01..2024-08-31"};
    // Both dates are the same midnight, which counts as an overlap. Without 31 March the month is
    // not whole, so the old line falls back to the end of February, the 29th in 2024.
    QTest::newRow("a line ending on the new begin's day is cut") // they share that day
        << qint32(Periodicity::TypeMonthly) << 1 << QStringList{"2024-01-01..2024-03-31"}
        << "2024-03-31..open" << QStringList{"2024-01-01..2024-02-29", "2024-03-31..open"};
}

void TestPlanItemLogic::savingCarvesTheOtherLines()
{
    QFETCH(qint32, type);
    QFETCH(qint32, count);
    QFETCH(QStringList, existing);
    QFETCH(QString, saved);
    QFETCH(QStringList, expected);

    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const auto food = fixture.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    // Inserted and saved lines get the same type, count and flag. A different type would remove
    // the older lines and leave nothing to cut.
    const bool custom = count > 1;
    // std::as_const keeps the loop from detaching the shared list. insertPlanLine answers the new
    // row's key, or an empty text when the insert failed.
    for (const QString& line : std::as_const(existing))
        QVERIFY(!fixture
                     .insertPlanLine(food->primaryKey(), 100, beginOf(line), endOf(line), type,
                                     count, false, QString(), custom)
                     .isEmpty());

    QVERIFY(
        saveLine(fixture, std::make_shared<PlanItem>(), food, saved, rule(type, count, custom)));
    QCOMPARE(storedLines(fixture, food->primaryKey()), expected);
    // Every line still has its own rule row.
    QCOMPARE(rows(fixture, QStringLiteral("SELECT COUNT(*) FROM `planItem` LEFT JOIN "
                                          "`periodicity` ON `periodicity`.`primaryKey` = "
                                          "`periodicityPrimaryKey` WHERE "
                                          "`periodicity`.`primaryKey` IS NULL")),
             QStringList{"0"});
}

// A change of repetition type clears the whole category, not just the lines that overlap the new
// one: January to February ends before 4 March and is still expected to go.
void TestPlanItemLogic::anotherRepetitionTypeStartsTheBudgetAfresh()
{
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const auto food = fixture.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    const QString key = food->primaryKey();
    QVERIFY(!fixture
                 .insertPlanLine(key, 100, midnight("2024-01-01"), midnight("2024-02-29"),
                                 Periodicity::TypeMonthly)
                 .isEmpty());
    QVERIFY(!fixture
                 .insertPlanLine(key, 50, midnight("2024-05-01"), QDateTime(),
                                 Periodicity::TypeMonthly, 1, true)
                 .isEmpty());

    QVERIFY(saveLine(fixture, std::make_shared<PlanItem>(), food, "2024-03-04..open",
                     rule(Periodicity::TypeWeekly)));
    // The one line left is the new one; neither monthly line is cut to fit in beside it.
    QCOMPARE(storedLines(fixture, key), QStringList{"2024-03-04..open"});
}

void TestPlanItemLogic::parentCategoryIsRefusedUnlessFromAnotherStore_data()
{
    QTest::addColumn<bool>("fromAnotherStore");
    QTest::newRow("from the editor") << false;
    QTest::newRow("from another store") << true;
}

// The same save is tried with and without an incoming record. From the editor it must fail with an
// alert and write no line; from another store it must be stored without an alert.
void TestPlanItemLogic::parentCategoryIsRefusedUnlessFromAnotherStore()
{
    QFETCH(bool, fromAnotherStore);
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const auto car = fixture.addCategory(QStringLiteral("Car"), Categories::kExpense);
    QVERIFY(car);
    // This child is what makes "Car" a parent category.
    QVERIFY(fixture.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car));

    const auto line = std::make_shared<PlanItem>();
    // Left null, it makes the save look like one from the editor.
    SyncPtr incoming;
    if (fromAnotherStore) {
        incoming = std::make_shared<Sync>();
        // The record names the very line being saved, and its action is Add because that line has
        // no row yet.
        incoming->setItemId(line->primaryKey());
        incoming->setTableName(QStringLiteral("planItem"));
        incoming->setAction(Sync::Add);
        incoming->setSystemDate(midnight("2024-03-01"));
    }
    const bool saved =
        saveLine(fixture, line, car, "2024-03-01..open", rule(Periodicity::TypeMonthly), incoming);
    // Alerts may be posted to the main thread, so pending events are run before the shell's lists
    // are read.
    QCoreApplication::processEvents();

    QCOMPARE(saved, fromAnotherStore);
    QCOMPARE(storedLines(fixture, car->primaryKey()).size(), fromAnotherStore ? 1 : 0);
    QCOMPARE(fixture.shell->alerts(), fromAnotherStore
                                          ? QStringList()
                                          : QStringList{Strings::text("ParentCategoryUseError")});
    // A refusal is a plain alert; the error alerts are for failures such as a database that cannot
    // be written.
    QVERIFY(fixture.shell->errorAlerts().isEmpty());
}

// Each row saves one line twice. The old row must be treated as the line itself and not as a
// sibling to be cut, deleted or kept beside it.
void TestPlanItemLogic::storedLineSavedAgainStaysOneRow_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<qint32>("secondType");
    // The two spans do not touch, so an old row taken for a sibling would survive as a second
    // line.
    QTest::newRow("to dates apart from the old ones")
        << "2024-01-01..2024-03-31"
        << "2024-06-01..2024-08-31" << qint32(Periodicity::TypeMonthly);
    // The new span encloses the old one, so an old row taken for a sibling would be deleted as an
    // enclosed line.
    QTest::newRow("open-ended, from an earlier day")
        << "2024-03-01..open"
        << "2024-01-01..open" << qint32(Periodicity::TypeMonthly);
    // Another repetition type first removes the category's lines, this one's row too.
    QTest::newRow("weekly instead of monthly")
        << "2024-03-01..open"
        << "2024-03-04..open" << qint32(Periodicity::TypeWeekly);
}

void TestPlanItemLogic::storedLineSavedAgainStaysOneRow()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(qint32, secondType);
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const auto food = fixture.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    const auto line = std::make_shared<PlanItem>();
    QVERIFY(saveLine(fixture, line, food, first, rule(Periodicity::TypeMonthly)));
    // The same object with the same key is saved again, so this has to replace the stored row.
    QVERIFY(saveLine(fixture, line, food, second, rule(secondType)));

    // One row with the second dates: neither the first dates nor a cut remainder may be left.
    QCOMPARE(storedLines(fixture, food->primaryKey()), QStringList{second});
    // The join follows the line to its rule, so a single row with the second type shows that the
    // line points at the new rule.
    QCOMPARE(rows(fixture, QStringLiteral("SELECT `periodicityType` FROM `periodicity` JOIN "
                                          "`planItem` ON `periodicityPrimaryKey` = "
                                          "`periodicity`.`primaryKey`")),
             QStringList{QString::number(secondType)});
    // Two saves of one line still leave one journal record.
    QCOMPARE(rows(fixture, QStringLiteral("SELECT COUNT(*) FROM `sync` WHERE `itemId` = '%1'")
                               .arg(line->primaryKey())),
             QStringList{"1"});
    // The logic must hand out the very object that was saved, not another copy read from the
    // table; the pointers are compared.
    QCOMPARE(fixture.planItems->getObject(line->primaryKey()), KeyedObjectPtr(line));
}

// An empty storedBefore means the merged line is new here and arrives as an Add; otherwise it is
// saved first and arrives as an Edit. In the first row the open January line is split around June
// to August, which gives a head up to 31 May and a tail from 1 September.
void TestPlanItemLogic::mergedSaveJournalsOnlyItsOwnLine_data()
{
    QTest::addColumn<bool>("siblingJournaled");
    QTest::addColumn<QString>("storedBefore");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<QStringList>("expected");

    // A sibling written before journaling existed: updating it must not file the merged
    // line's record a second time.
    QTest::newRow("sibling without a record")
        << false << QString() << "2024-06-01..2024-08-31"
        << QStringList{"2024-01-01..2024-05-31", "2024-06-01..2024-08-31", "2024-09-01..open"};
    // The carving makes a tail line; the merged line's record already exists.
    QTest::newRow("stored line merged into a sibling's span")
        << true << "2023-01-01..2023-03-31"
        << "2024-03-01..2024-03-31"
        << QStringList{"2024-01-01..2024-02-29", "2024-03-01..2024-03-31", "2024-04-01..open"};
}

void TestPlanItemLogic::mergedSaveJournalsOnlyItsOwnLine()
{
    QFETCH(bool, siblingJournaled);
    QFETCH(QString, storedBefore);
    QFETCH(QString, merged);
    QFETCH(QStringList, expected);
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const auto food = fixture.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    // A fresh rule for each save, so the sibling and the merged line do not hold the same object.
    const auto monthly = [] { return rule(Periodicity::TypeMonthly); };
    // saveLine files a journal record for the sibling; the direct insert leaves it without one.
    if (siblingJournaled)
        QVERIFY(
            saveLine(fixture, std::make_shared<PlanItem>(), food, "2024-01-01..open", monthly()));
    else
        QVERIFY(!fixture
                     .insertPlanLine(food->primaryKey(), 100, midnight("2024-01-01"), QDateTime(),
                                     Periodicity::TypeMonthly)
                     .isEmpty());
    const auto line = std::make_shared<PlanItem>();
    if (!storedBefore.isEmpty())
        QVERIFY(saveLine(fixture, line, food, storedBefore, monthly()));
    // Leaves out the merged line, whose own record is expected to change.
    const QString othersSql =
        QStringLiteral("SELECT * FROM `sync` WHERE `itemId` <> '%1' ORDER BY `itemId`")
            .arg(line->primaryKey());
    // Taken after the seeding and before the merge, so a later difference can only come from the
    // merge.
    const QStringList othersBefore = rows(fixture, othersSql);

    auto incoming = std::make_shared<Sync>();
    incoming->setItemId(line->primaryKey());
    incoming->setTableName(QStringLiteral("planItem"));
    incoming->setAction(storedBefore.isEmpty() ? Sync::Add : Sync::Edit);
    // A fixed past date, so a record stamped with the time of the test run could not be mistaken
    // for the incoming one.
    incoming->setSystemDate(midnight("2024-02-10"));
    QVERIFY(saveLine(fixture, line, food, merged, monthly(), incoming));

    QCOMPARE(storedLines(fixture, food->primaryKey()), expected);
    // The merged line carries the incoming record; the lines carved or updated here are
    // journaled by the store the change came from, so their records stay as they were.
    QCOMPARE(rows(fixture,
                  QStringLiteral("SELECT `action`, CAST(`systemDate` AS INTEGER) FROM `sync` WHERE "
                                 "`itemId` = '%1'")
                      .arg(line->primaryKey())),
             QStringList{QStringLiteral("%1|%2")
                             .arg(incoming->action())
                             .arg(midnight("2024-02-10").toSecsSinceEpoch())});
    // The split also creates a tail line; a record filed for it, or for the shortened sibling,
    // would show up here as a difference.
    QCOMPARE(rows(fixture, othersSql), othersBefore);
}

// A save that fails halfway must undo its work in the tables and in the objects already held in
// memory, both the older line's and the new line's.
void TestPlanItemLogic::failedCarvingChangesNothing()
{
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const auto food = fixture.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    const auto old = std::make_shared<PlanItem>();
    QVERIFY(saveLine(fixture, old, food, "2024-01-01..open", rule(Periodicity::TypeMonthly)));
    // Taken before the trigger exists, while the old line and its journal record are in place.
    const QStringList before = storedState(fixture);
    // The trigger refuses updates on `planItem` but still lets inserts and deletes through, so a
    // save can get partly done before it fails.
    QVERIFY(fixture.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE UPDATE ON `planItem` BEGIN SELECT RAISE(ABORT, 'x'); END")));

    const auto line = std::make_shared<PlanItem>();
    // The weekly save goes the way that clears the category, the monthly one below the way that
    // shortens the old line to 31 May. Both use the same line object, so the second also starts
    // from what the first left behind.
    QVERIFY(!saveLine(fixture, line, food, "2024-06-01..open", rule(Periodicity::TypeWeekly, 1)));
    QVERIFY(!saveLine(fixture, line, food, "2024-06-01..open", rule(Periodicity::TypeMonthly)));
    QCoreApplication::processEvents();

    QCOMPARE(storedState(fixture), before);
    // One alert is expected for the two failed saves.
    QCOMPARE(fixture.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
    // Memory as before the saves.
    QVERIFY(!old->endDate().isValid());
    // The old line's rule must not have taken on the weekly type from the first attempt.
    QCOMPARE(old->periodicity()->periodicityType(), qint32(Periodicity::TypeMonthly));
    // The new line had no dates or rule before the saves and must have none after them, or the
    // caller would hold a line that looks saved.
    QVERIFY(!line->beginDate().isValid());
    QVERIFY(!line->periodicity());
    // A line that was not stored must not stay known to the provider, where a lookup by key would
    // find it.
    QVERIFY(!fixture.profile->provider().getObject(line->primaryKey()));
    // The old line is still the same object in memory, not a copy read again after the failure.
    QCOMPARE(fixture.planItems->getObject(old->primaryKey()), KeyedObjectPtr(old));
}

// Saving one line passes its class type, currency, payee and rule on to the category's other
// lines, even those it does not overlap. The older line ends on 31 March and the new one starts on
// 1 April.
void TestPlanItemLogic::linesOfACategoryShareTheLastSavedSettings()
{
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    auto& provider = fixture.profile->provider();
    const auto food = fixture.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    QVERIFY(!fixture
                 .insertPlanLine(food->primaryKey(), 100, midnight("2024-01-01"),
                                 midnight("2024-03-31"), Periodicity::TypeMonthly)
                 .isEmpty());
    const auto business = std::dynamic_pointer_cast<ClassType>(
        provider.logicFor<ClassTypeLogic, ClassType>()->getObject(
            ClassTypeLogic::businessClassTypePrimaryKey()));
    QVERIFY(business);
    // If business were the default already, the last check of this test would prove nothing.
    QVERIFY(provider.defaultClassType() != business);
    auto payee = std::make_shared<Payee>();
    payee->setName(QStringLiteral("Market"));
    auto* payees = provider.logicFor<PayeeLogic, Payee>();
    QVERIFY(payees);
    // The payee is stored first, so that the lines refer to a payee with a row of its own.
    QVERIFY(payees->addObject(payee, true, SyncPtr(), false, false));
    const auto euro = fixture.currencies->getCurrency(QStringLiteral("EUR"));
    QVERIFY(euro);

    const auto line = std::make_shared<PlanItem>();
    // The type stays monthly, since another type would delete the older line. Only the count goes
    // from 1 to 3, and January to March is still one whole period of three months.
    QVERIFY(fixture.planItems->savePlanItem(
        line, food, 100, business, payee, euro, midnight("2024-04-01"), midnight("2024-09-30"),
        rule(Periodicity::TypeMonthly, 3, true), true, SyncPtr(), false, false));

    // Reads as class type, currency, payee, type 4 for monthly, custom 1 and count 3. Both rows
    // must match it, the older line's as well as the new one's.
    const QString expected =
        QStringLiteral("%1|EUR|%2|4|1|3").arg(business->primaryKey(), payee->primaryKey());
    QCOMPARE(rows(fixture, QStringLiteral("SELECT `classTypePrimaryKey`, `currencyKey`, "
                                          "`payeePrimaryKey`, `periodicityType`, `isCustom`, "
                                          "`count` FROM `planItem` JOIN `periodicity` ON "
                                          "`periodicity`.`primaryKey` = `periodicityPrimaryKey` "
                                          "ORDER BY `beginDate`")),
             (QStringList{expected, expected}));
    // Saving also makes the chosen class type the default for what comes next.
    QCOMPARE(provider.defaultClassType(), business);
}

// A line whose rule row is missing must come back as null and not as a line without a rule,
// because other code calls periodicity() on a line without a check.
void TestPlanItemLogic::lineWithoutItsRuleRowIsNeverRead()
{
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const QString kept =
        fixture.insertPlanLine(QString(), 10, midnight("2024-01-01"), QDateTime(), 4);
    const QString lost =
        fixture.insertPlanLine(QString(), 10, midnight("2024-01-01"), QDateTime(), 4);
    // The rule row is deleted before the test asks for either line.
    QVERIFY(fixture.profile->exec(
        QStringLiteral("DELETE FROM `periodicity` WHERE `primaryKey` = (SELECT "
                       "`periodicityPrimaryKey` FROM `planItem` WHERE `primaryKey` = '%1')")
            .arg(lost)));

    const auto line = std::dynamic_pointer_cast<PlanItem>(fixture.planItems->getObject(kept));
    QVERIFY(line);
    QCOMPARE(line->beginDate(), midnight("2024-01-01"));
    // The open end, 0 in the table, comes back as an invalid date.
    QVERIFY(!line->endDate().isValid());
    QVERIFY(!line->isIncome());
    QVERIFY(!line->classType() && !line->payee());
    QVERIFY(!fixture.planItems->getObject(lost));
}

// With nothing stored for the category, the proposal is built from the settings: their rule, a sum
// of zero and one period around the given day.
void TestPlanItemLogic::proposalWithoutLinesOrTransactionsUsesTheSettingsRule()
{
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const auto food = fixture.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(food);
    const auto settingsRule = fixture.profile->provider().settingsHandler()->periodicityType();

    const auto line = fixture.planItems->planItemForCategory(food, midnight("2024-03-15"));
    QVERIFY(line);
    QCOMPARE(line->sum(), 0.0);
    QCOMPARE(line->parentPrimaryKey(), food->primaryKey());
    QVERIFY(!line->isIncome());
    // Type and count are compared, not the pointers, so the proposal may hold its own copy of the
    // rule.
    QCOMPARE(line->periodicity()->periodicityType(), settingsRule->periodicityType());
    QCOMPARE(line->periodicity()->count(), settingsRule->count());
    // The line begins with the period that holds 15 March, not on that day; under a monthly rule
    // that would be 1 March.
    QCOMPARE(line->beginDate(), periodmethods::beginPeriodDate(
                                    midnight("2024-03-15"), Periodicity::convertPeriodicityType(
                                                                settingsRule->periodicityType())));
    // The end closes the first period, so the proposal covers a single period and is not open.
    QCOMPARE(line->endDate(), line->getEndPeriondDateFor(line->beginDate()));
}

// Three categories give the three answers: "Food" has a stored line, "Rent" has only an expense
// and "Gifts" has neither.
void TestPlanItemLogic::existingBudgetIsTheCoveringLineOrANewOneOverTransactions()
{
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const auto food = fixture.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto rent = fixture.addCategory(QStringLiteral("Rent"), Categories::kExpense);
    const auto gifts = fixture.addCategory(QStringLiteral("Gifts"), Categories::kExpense);
    QVERIFY(food && rent && gifts);
    // The line ends on 1 March, the first day of the window asked for below. Sharing that one day
    // is enough for it to be found.
    const QString line = fixture.insertPlanLine(food->primaryKey(), 100, midnight("2024-01-01"),
                                                midnight("2024-03-01"), Periodicity::TypeMonthly);
    QVERIFY(!line.isEmpty());
    // An expense on the window's last second.
    QVERIFY(fixture.profile->exec(
        QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `categoryPrimaryKey`, `date`, "
                       "`transactionTypePrimaryKey`, `transactionClassType`, `isDeleted`, `sum`) "
                       "VALUES ('%1', '%2', %3, '%4', 0, 0, 5)")
            .arg(BudgetFixture::newKey(), rent->primaryKey())
            .arg(periodmethods::endDayDate(midnight("2024-03-31")).toSecsSinceEpoch())
            .arg(TransactionTypeLogic::getTransactionTypePrimaryKeyByIndentifier(0))));

    const QDateTime begin = midnight("2024-03-01");
    const QDateTime end = midnight("2024-03-31");
    const auto covering = fixture.planItems->existBudget(food, begin, end);
    QVERIFY(covering);
    QCOMPARE(covering->primaryKey(), line);

    // The window's end is midnight on 31 March, but the expense lies in that day's last second. It
    // is found only when the last day counts in full.
    const auto proposed = fixture.planItems->existBudget(rent, begin, end);
    QVERIFY(proposed);
    QCOMPARE(proposed->parentPrimaryKey(), rent->primaryKey());
    // The proposed line takes the window's own dates, not those of a period from the settings.
    QCOMPARE(proposed->beginDate(), begin);
    QCOMPARE(proposed->endDate(), end);
    // The expense of 5 shows that a budget is wanted but does not become its amount.
    QCOMPARE(proposed->sum(), 0.0);

    // Without a line or a transaction the answer is null.
    QVERIFY(!fixture.planItems->existBudget(gifts, begin, end));
}

void TestPlanItemLogic::pickerDatesFollowTheRule()
{
    const QDateTime date = midnight("2024-03-15");
    const auto monthly = rule(Periodicity::TypeMonthly);
    // The list has the period that holds the date in the middle, at index 5, with five before it
    // and five after: October 2023 to August 2024.
    const QList<QDateTime> begins = PlanItemLogic::loadBeginDatesArrayFrom(date, monthly);
    QCOMPARE(begins.size(), 11);
    QCOMPARE(begins.first(), midnight("2023-10-01"));
    QCOMPARE(begins.at(5), midnight("2024-03-01"));
    QCOMPARE(begins.last(), midnight("2024-08-01"));
    // False extends the list at its early end. Ten more months, December 2022 to September 2023,
    // go in front, so the old entries now begin at index 10.
    const QList<QDateTime> earlier = PlanItemLogic::addIntoBeginDatesArray(begins, false, monthly);
    QCOMPARE(earlier.size(), 21);
    QCOMPARE(earlier.first(), midnight("2022-12-01"));
    QCOMPARE(earlier.mid(10), begins);

    // Three months a step: the first end closes the step that begins with the date's month.
    const auto quarterly = rule(Periodicity::TypeMonthly, 3, true);
    // The step begins on 1 March, so three months end on 31 May, the next on 31 August, and the
    // tenth, 27 months after the first, on 31 August 2026.
    const QList<QDateTime> ends = PlanItemLogic::loadEndDatesArrayFrom(date, quarterly);
    QCOMPARE(ends.size(), 10);
    QCOMPARE(ends.at(0), midnight("2024-05-31"));
    QCOMPARE(ends.at(1), midnight("2024-08-31"));
    QCOMPARE(ends.last(), midnight("2026-08-31"));
    const QList<QDateTime> more = PlanItemLogic::addIntoEndDatesArray(ends, quarterly);
    QCOMPARE(more.size(), 20);
    // The added ends go on from the last one without repeating it. Three months after August is
    // November, and the day follows that month's length, 30.
    QCOMPARE(more.at(10), midnight("2026-11-30"));
}

// Checks the counts of lines and of categories with lines, and that the last change of a category
// is found by the date in the journal and not by the order of saving or of the lines' dates.
void TestPlanItemLogic::usageFiguresAndLastChangeReadTheStoredLines()
{
    BudgetFixture fixture;
    QVERIFY(fixture.isValid());
    const auto food = fixture.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto salary = fixture.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    QVERIFY(food && salary);
    const auto first = std::make_shared<PlanItem>();
    const auto second = std::make_shared<PlanItem>();
    QVERIFY(saveLine(fixture, first, food, "2024-01-01..2024-01-31", rule(4)));
    QVERIFY(saveLine(fixture, second, food, "2024-03-01..2024-03-31", rule(4)));
    // Saving a line rewrites its siblings' records too; the earlier line changed last here.
    QVERIFY(fixture.profile->exec(
        QStringLiteral("UPDATE `sync` SET `systemDate` = `systemDate` + 60 WHERE `itemId` = '%1'")
            .arg(first->primaryKey())));
    // Belongs to another category, so its record must not be picked as the last change of "Food".
    QVERIFY(saveLine(fixture, std::make_shared<PlanItem>(), salary, "2024-01-01..open", rule(4)));

    // Two lines for "Food" and one for "Salary" make three, in two different categories. With the
    // flag given, each value counts one of the two.
    QCOMPARE(fixture.planItems->getStatisticPlanItemCount(), 3);
    QCOMPARE(fixture.planItems->getStatisticDifferentPlanItemCount(), 2);
    QCOMPARE(fixture.planItems->getStatisticDifferentPlanItemCount(true), 1);
    QCOMPARE(fixture.planItems->getStatisticDifferentPlanItemCount(false), 1);
    const SyncPtr last = fixture.planItems->getLastSyncItem(food->primaryKey());
    QVERIFY(last);
    // The second line was saved later and also begins later, but the first one's record now has
    // the newest date.
    QCOMPARE(last->itemId(), first->primaryKey());
    // A key that no line uses as its category gives null.
    QVERIFY(!fixture.planItems->getLastSyncItem(BudgetFixture::newKey()));
}

// Supplies an application object without a GUI, which the processEvents calls above depend on.
QTEST_GUILESS_MAIN(TestPlanItemLogic)
#include "tst_planitemlogic.moc"
