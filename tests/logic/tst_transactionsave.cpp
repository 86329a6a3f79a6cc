/*
 * Checks how the values of the transaction editor are validated, stored and reported back. A test
 * builds a SaveFixture, fills TransactionEditorValues through newEntry() or valuesOf(), and hands
 * them to the logic. saveTransaction() works through the loading queue, so waitForSave() must run
 * before its result is read; saveToBaseTransaction() returns the stored object directly. The
 * outcome is then compared in the objects, the tables, the lists and the alerts. Failure tests
 * plant an SQLite trigger after their set-up, so that the save itself is what hits it.
 */
#include "BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "logic/AttachmentLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/TransactionEditorValues.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/ImageAttachment.h"
#include "storage/SettingsHandler.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QtTest>

#include <memory>
#include <optional>

using namespace dorvask;
using test::day;

namespace {

// A picture the editor attached, in its temporary folder.
std::shared_ptr<ImageAttachment> attachPicture(const QString& token)
{
    // A new QImage has uninitialised pixels; the fill gives the picture defined content before it
    // is handed on.
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return AttachmentLogic::addImage(image, token);
}

// What a list shows: occurrence objects are made again at every build, so an entry is its
// series (or its own key), its date and its class.
QStringList entries(const TransactionLogic::TransactionList& list)
{
    // Two builds of a list can be compared through this text even though their objects differ. The
    // arg() with two strings fills %1 and %2 in one pass, and the class number then takes %3.
    QStringList shown;
    for (const auto& t : list) {
        shown << QStringLiteral("%1 %2 %3")
                     .arg(t->hasPlanTransaction() ? t->planPrimaryKey() : t->primaryKey(),
                          t->date().toString(Qt::ISODate))
                     .arg(t->transactionClassType());
    }
    return shown;
}

// The editor after it opened the transaction: every value as the transaction holds it.
TransactionEditorValues valuesOf(const Transaction& t)
{
    TransactionEditorValues values;
    values.transactionType = t.transactionType();
    values.category = t.category();
    values.cashFlow = t.cashFlow();
    values.secondCashFlow = t.secondCashFlow();
    values.assets = t.assets();
    values.liabilities = t.liabilities();
    values.transactionClassType = t.transactionClassType();
    values.sum = t.sum();
    values.secondSum = t.secondSum();
    values.interest = t.interest();
    values.principal = t.principal();
    values.extraPayment = t.extraPayment();
    values.date = t.date();
    // The rule is a copy, so a test can change values.periodicity as the editor would without
    // touching the transaction. The series tests rely on this when they set an end date and then
    // look at the template's own rule.
    auto rule = std::make_shared<Periodicity>();
    if (const auto own = t.periodicity()) {
        rule->setPeriodicityType(own->periodicityType());
        rule->setCount(own->count());
        rule->setEndDate(own->endDate());
    } else {
        // A transaction without a rule is shown as type 0, the same value newEntry() gives to an
        // entry that does not repeat.
        rule->setPeriodicityType(0);
    }
    values.periodicity = rule;
    values.payee = t.payee();
    values.description = t.description();
    values.classType = t.classType();
    values.isCleared = t.isCleared();
    values.checkNumber = t.checkNumber();
    // Tells these values from those of newEntry(), which leaves the flag at its default.
    values.isEditing = true;
    return values;
}

// Adds categories, editor values and table queries to the balance fixture. A test must check
// isValid() first, because the helpers use the profile and its provider without checking them.
struct SaveFixture : test::BalanceFixture
{
    // With an invalid profile categories stays null, and addCategory() then returns null instead
    // of calling through it.
    SaveFixture()
    {
        if (profile->isValid())
            categories = profile->provider().logicFor<CategoryLogic, Categories>();
    }

    // Flow type 1 serves as income and 2 as expense in these tests. The running number gives C1,
    // C2 and so on, so no two categories of a fixture share a name. Null means that the category
    // was not stored.
    std::shared_ptr<Categories> addCategory(qint32 flowType,
                                            const std::shared_ptr<Categories>& parent = nullptr)
    {
        auto category = std::make_shared<Categories>();
        category->setName(QStringLiteral("C%1").arg(++m_names));
        category->setFlowType(flowType);
        if (parent)
            category->setParentCategory(parent);
        if (categories == nullptr || !categories->addObject(category))
            return nullptr;
        return category;
    }

    // A new entry of the type on the account, as the editor hands it over.
    TransactionEditorValues newEntry(qint32 identifier, const std::shared_ptr<Balance>& account,
                                     double sum, const QDateTime& date)
    {
        // Leaves out the category, the second account and the liability. Some refusal cases depend
        // on these gaps, so filling one in here would change what they test.
        TransactionEditorValues values;
        values.transactionType = types->getTransactionTypeByIdentifier(identifier);
        values.cashFlow = account;
        values.classType = profile->provider().defaultClassType();
        values.sum = sum;
        values.date = date;
        // A rule object per entry lets a test turn the entry into a series by setting type and
        // count on it.
        values.periodicity = std::make_shared<Periodicity>();
        values.periodicity->setPeriodicityType(0);
        return values;
    }

    // A template of the class and rule stored through the logic.
    TransactionPtr addSeries(qint32 classType, const std::shared_ptr<Balance>& account,
                             const QDateTime& start, qint32 ruleType)
    {
        // The interval is 1; the tests pass rule type 4 for a monthly series and 0 for a one-off.
        // Null means that the logic did not store the template.
        auto t = make(classType, start, ruleType, 1, account);
        t->setClassType(profile->provider().defaultClassType());
        return logic->addObject(t, true, SyncPtr(), false, false) ? t : nullptr;
    }

    // toInt() makes 0 of an empty text, so a query without a result counts as 0.
    int count(const QString& sql) const { return profile->firstText(sql).toInt(); }
    int rows() const { return count(QStringLiteral("SELECT COUNT(*) FROM `transactions`")); }
    int syncRows() const { return count(QStringLiteral("SELECT COUNT(*) FROM `sync`")); }
    // The value comes back as SQLite's text for it. An amount of 20 therefore reads "20.0", and
    // expected values have to be written that way.
    QString column(const QString& name, const QString& key) const
    {
        return profile->firstText(
            QStringLiteral("SELECT `%1` FROM `transactions` WHERE `primaryKey` = '%2'")
                .arg(name, key));
    }

    // The loading queue ran dry and what it handed to the main thread ran too.
    void waitForSave()
    {
        // The order matters: the queue posts its completion to the main thread when the work is
        // done, so settling first could return before there is anything to run.
        profile->provider().q_loadData().waitUntilIdle();
        settle();
    }

    int databaseAlerts() const
    {
        // Counts this one message, so a test can tell a failed write from a refusal by one of the
        // checks.
        return int(shell->errorAlerts().count(Strings::text("ErrorWorkDatabaseMessage")));
    }

    CategoryLogic* categories = nullptr;

private:
    int m_names = 0;
};

} // namespace

// Each test function builds its own SaveFixture, so accounts, rows and alerts are not carried from
// one to the next. The fixed clock is the one thing they have in common.
class TransactionSaveTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before each function and data row, so the clock stands at 10 April 2024
    // before the fixture is built. Which dates of a series are due depends on that day.
    void init() { m_clock = std::make_unique<ScopedFixedClock>(day(2024, 4, 10)); }
    // Runs after a failed check too, and after the test's fixture has gone out of scope, so the
    // fixture still sees the fixed time while it is torn down.
    void cleanup() { m_clock.reset(); }

    void checksRefuseWithTheirAlert_data();
    void checksRefuseWithTheirAlert();
    void storedFieldsFollowTheType_data();
    void storedFieldsFollowTheType();
    void completionGetsTheStoredObjectAfterTheEditorLetGo();
    void completionIsSkippedWhenTheEditorIsGone();
    void profileClosedWhileTheSaveWaitsKeepsTheSave();
    void newPicturesAreStoredWhenAnOldOneCannotBeRemoved();
    void onlyAnEditOfAmountDateOrAccountRefreshesFully_data();
    void onlyAnEditOfAmountDateOrAccountRefreshesFully();
    void failedWriteChangesNothing_data();
    void failedWriteChangesNothing();
    void failedSeriesEditChangesNothing_data();
    void failedSeriesEditChangesNothing();
    void changedOccurrenceEndsTheSeriesAndStartsANewOne();
    void unchangedOccurrenceOnlyMovesTheSeriesEnd();
    void oneOffPlannedTransactionIsEditedInPlace();
    void savedAutomaticTemplateRegistersItsDueDates();

private:
    // Held by pointer so that the clock can be set and released around each run rather than for
    // the life of the test object.
    std::unique_ptr<ScopedFixedClock> m_clock;
};

void TransactionSaveTest::checksRefuseWithTheirAlert_data()
{
    // A row names one fault, the key of the text it must raise, and whether that text arrives
    // among the error alerts (titled) or the plain ones.
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("titled");

    QTest::newRow("income with an expense category")
        << qint32(TransactionType::Income) << "expense category"
        << "ErrorValidationTransactionTypeAndCategory" << false;
    QTest::newRow("expense with an income category")
        << qint32(TransactionType::Expense) << "income category"
        << "ErrorValidationTransactionTypeAndCategory" << false;
    QTest::newRow("parent category") << qint32(TransactionType::Expense) << "parent category"
                                     << "ParentCategoryUseError" << false;
    QTest::newRow("no class") << qint32(TransactionType::Expense) << "no class"
                              << "ClassTypeErrorMessage" << true;
    // No branch of the test handles "no target", and the repayment row below has an empty fault:
    // newEntry() sets neither a second account nor a liability, so both entries are incomplete
    // from the start.
    QTest::newRow("transfer without target") << qint32(TransactionType::Transfer) << "no target"
                                             << "TransactionErrorSecondCashFlowText" << true;
    QTest::newRow("repayment without liability") << qint32(TransactionType::Repayment) << ""
                                                 << "TransactionErrorLiabilitiesText" << true;
    QTest::newRow("expense without account") << qint32(TransactionType::Expense) << "no account"
                                             << "TransactionErrorCashFlowText" << true;
}

void TransactionSaveTest::checksRefuseWithTheirAlert()
{
    QFETCH(qint32, identifier);
    QFETCH(QString, fault);
    QFETCH(QString, key);
    QFETCH(bool, titled);

    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    TransactionEditorValues values = f.newEntry(identifier, cash, 20, day(2024, 4, 1));
    if (fault == QLatin1String("expense category"))
        values.category = f.addCategory(2);
    if (fault == QLatin1String("income category"))
        values.category = f.addCategory(1);
    if (fault == QLatin1String("parent category")) {
        // The category has the right flow type for an expense and becomes a parent through the
        // child added next, which leaves its being a parent as the reason to refuse.
        values.category = f.addCategory(2);
        QVERIFY(f.addCategory(2, values.category));
    }
    if (fault == QLatin1String("no class"))
        values.classType = nullptr;
    if (fault == QLatin1String("no account"))
        values.cashFlow = nullptr;
    const int before = f.rows();

    bool called = false;
    // The refusal is the direct return value. Waiting afterwards gives a save that was queued all
    // the same the time to add a row or call the completion.
    QVERIFY(!f.logic->saveTransaction(
        std::make_shared<Transaction>(), values, nullptr, nullptr,
        [&called](const TransactionLogic::TransactionPtr&) { called = true; }));
    f.waitForSave();

    const QStringList shown = titled ? f.shell->errorAlerts() : f.shell->alerts();
    // The UTF-8 buffer is a temporary that lives until the end of the full expression, so the
    // pointer stays valid for the call.
    QCOMPARE(shown, QStringList{Strings::text(key.toUtf8().constData())});
    // Together with the line above, this shows that the one alert is in the expected list and that
    // the other list is empty.
    QCOMPARE(f.shell->errorAlerts().size() + f.shell->alerts().size(), 1);
    QCOMPARE(f.rows(), before);
    QVERIFY(!called);
}

void TransactionSaveTest::storedFieldsFollowTheType_data()
{
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<bool>("reconciles");
    // Columns expected in the row, as stored text.
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("secondSum");
    QTest::addColumn<QString>("interest");
    QTest::addColumn<bool>("hasCategory");
    QTest::addColumn<bool>("hasSecondAccount");
    QTest::addColumn<bool>("cleared");

    // The editor values are the same for each row of this table. What differs is the type, and
    // with it which of them reach the columns: here the second amount of 19.5 stays while category
    // and interest are dropped.
    QTest::newRow("transfer keeps no category")
        << qint32(TransactionType::Transfer) << false << "20.0"
        << "19.5"
        << "0.0" << false << true << true;
    QTest::newRow("expense keeps no second account")
        << qint32(TransactionType::Expense) << false << "20.0"
        << "0.0"
        << "0.0" << true << false << true;
    // The entered sum of 20.004 is not used: 50 principal, 10 extra payment and 4.125 interest
    // make 64.125, stored as 64.12. The interest is an exact half in binary and is stored as 4.12,
    // not 4.13.
    QTest::newRow("repayment is the total of its parts")
        << qint32(TransactionType::Repayment) << false << "64.12"
        << "0.0"
        << "4.12" << true << false << true;
    // The editor hands over isCleared as false. It is kept with a reconciling account, whereas the
    // other rows expect the stored flag to be set.
    QTest::newRow("reconciling account keeps the flag")
        << qint32(TransactionType::Expense) << true << "20.0"
        << "0.0"
        << "0.0" << true << false << false;
}

void TransactionSaveTest::storedFieldsFollowTheType()
{
    QFETCH(qint32, identifier);
    QFETCH(bool, reconciles);

    SaveFixture f;
    QVERIFY(f.isValid());
    // Cash and card take the flag together, so the result does not depend on which of the two
    // accounts is asked.
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), reconciles);
    const auto card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"), reconciles);
    const auto loan = f.addAccount(Balance::kOtherLiability, QStringLiteral("Loan"));
    const auto category = f.addCategory(2);
    QVERIFY(cash && card && loan && category);

    // Everything the editor could hold, whatever the type carries.
    TransactionEditorValues values = f.newEntry(identifier, cash, 20.004, day(2024, 4, 1));
    values.category = category;
    values.secondCashFlow = card;
    values.liabilities = loan;
    values.secondSum = 19.5;
    values.interest = 4.125;
    values.principal = 50;
    values.extraPayment = 10;
    values.isCleared = false;

    const auto t = std::make_shared<Transaction>();
    const auto stored = f.logic->saveToBaseTransaction(t, values, nullptr, false);
    QVERIFY(stored);
    // A new transaction is stored as the very object passed in, which is why its key can be used
    // for the queries that follow.
    QCOMPARE(stored, t);
    const QString key = t->primaryKey();
    // QTEST compares the value with the column of that name in the current data row.
    QTEST(f.column(QStringLiteral("sum"), key), "sum");
    QTEST(f.column(QStringLiteral("secondSum"), key), "secondSum");
    QTEST(f.column(QStringLiteral("interest"), key), "interest");
    QTEST(!f.column(QStringLiteral("categoryPrimaryKey"), key).isEmpty(), "hasCategory");
    QTEST(!f.column(QStringLiteral("secondCashFlowPrimaryKey"), key).isEmpty(), "hasSecondAccount");
    QTEST(f.column(QStringLiteral("isCleared"), key) == QLatin1String("1"), "cleared");
    QCOMPARE(f.databaseAlerts(), 0);
}

void TransactionSaveTest::completionGetsTheStoredObjectAfterTheEditorLetGo()
{
    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    // The token names the editor's temporary folder. It counts as owned until a save has taken the
    // pictures over, which the last check looks at.
    const QString token = AttachmentLogic::takeToken();
    const auto picture = attachPicture(token);
    QVERIFY(picture);

    QObject editor;
    // The optional separates a completion that never ran from one that ran with a null
    // transaction, as happens after a failed write.
    std::optional<TransactionLogic::TransactionPtr> received;
    QString key;
    {
        // The editor's variables, gone as soon as the save has started.
        auto t = std::make_shared<Transaction>();
        // Kept apart because t is released before the result arrives.
        key = t->primaryKey();
        auto values =
            std::make_unique<TransactionEditorValues>(f.newEntry(0, cash, 12.5, day(2024, 4, 1)));
        values->imageArray = {picture};
        values->attachmentToken = token;
        QVERIFY(f.logic->saveTransaction(
            t, *values, nullptr, &editor,
            [&received](const TransactionLogic::TransactionPtr& s) { received = s; }));
        // After this the test holds neither the values nor the transaction. A save that kept a
        // reference to them instead of its own copies would read freed memory.
        values.reset();
        t.reset();
    }
    f.waitForSave();

    QVERIFY(received.has_value());
    QVERIFY(*received);
    QCOMPARE((*received)->primaryKey(), key);
    QCOMPARE(f.column(QStringLiteral("sum"), key), QStringLiteral("12.5"));
    // The next new transaction proposes this account.
    const auto settings = f.profile->provider().settingsHandler();
    QVERIFY(settings && settings->balance());
    QCOMPARE(settings->balance()->primaryKey(), cash->primaryKey());
    // The picture moved from the editor's folder to the transaction's own.
    QCOMPARE((*received)->imageArray().size(), 1);
    // Both must go: the folder, since its picture has moved, and the ownership of the token.
    QVERIFY(!QDir(AttachmentLogic::tempFolder(token)).exists());
    QVERIFY(!AttachmentLogic::isTokenOwned(token));
}

void TransactionSaveTest::completionIsSkippedWhenTheEditorIsGone()
{
    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);

    bool called = false;
    auto editor = std::make_unique<QObject>();
    // The transaction stays alive here; its key is needed to find the row at the end.
    const auto t = std::make_shared<Transaction>();
    QVERIFY(f.logic->saveTransaction(
        t, f.newEntry(0, cash, 5, day(2024, 4, 1)), nullptr, editor.get(),
        [&called](const TransactionLogic::TransactionPtr&) { called = true; }));
    // The editor is deleted on the main thread before waitForSave() lets that thread run what the
    // queue posted, so it is gone by the time the completion could be called.
    editor.reset();
    f.waitForSave();

    QVERIFY(!called);
    // The save itself went through.
    QCOMPARE(f.column(QStringLiteral("sum"), t->primaryKey()), QStringLiteral("5.0"));
}

void TransactionSaveTest::profileClosedWhileTheSaveWaitsKeepsTheSave()
{
    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);

    // Earlier work still holds the loading queue when the save is posted behind it.
    f.profile->provider().q_loadData().async([] { QThread::msleep(200); });
    // Declared outside the save because the completion writes to it by reference, and that happens
    // after the reopen.
    std::optional<TransactionLogic::TransactionPtr> received;
    QObject editor;
    const auto t = std::make_shared<Transaction>();
    QVERIFY(f.logic->saveTransaction(
        t, f.newEntry(0, cash, 8, day(2024, 4, 1)), nullptr, &editor,
        [&received](const TransactionLogic::TransactionPtr& s) { received = s; }));
    // The pause of 200 ms keeps the save waiting behind it at this point. Closing the profile must
    // finish the waiting work, not drop it.
    QVERIFY(f.profile->reopen());
    // These pointers came from the provider as it was before the reopen, so they are fetched again
    // before the fixture is used further.
    f.logic = f.profile->provider().logicFor<TransactionLogic, Transaction>();
    f.balances = f.profile->provider().logicFor<BalanceLogic, Balance>();
    f.categories = f.profile->provider().logicFor<CategoryLogic, Categories>();
    f.waitForSave();

    // The completion still has to deliver the stored object, and the row must be found through the
    // reopened profile.
    QVERIFY(received.has_value() && *received);
    QCOMPARE(f.column(QStringLiteral("sum"), t->primaryKey()), QStringLiteral("8.0"));
}

void TransactionSaveTest::newPicturesAreStoredWhenAnOldOneCannotBeRemoved()
{
    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    const QString token = AttachmentLogic::takeToken();
    const auto picture = attachPicture(token);
    QVERIFY(picture);
    // A stored picture whose file lies outside the transaction's folder is never removed.
    auto foreign = std::make_shared<ImageAttachment>();
    // The path lies below the profile's data folder but under "other", which is not the folder of
    // the transaction being saved.
    foreign->setPath(f.profile->provider().getObjectsDataPath() + QStringLiteral("/other/x.png"));

    TransactionEditorValues values = f.newEntry(0, cash, 3, day(2024, 4, 1));
    // The save gets a removal that cannot succeed together with a new picture. The removal must
    // neither stop the save nor cost the new picture.
    values.deleteArray = {foreign};
    values.imageArray = {picture};
    values.attachmentToken = token;
    const auto stored =
        f.logic->saveToBaseTransaction(std::make_shared<Transaction>(), values, nullptr, false);
    QVERIFY(stored);

    QCOMPARE(stored->imageArray().size(), 1);
    // The token is released as after an ordinary save, so the refused removal leaves no temporary
    // folder claimed.
    QVERIFY(!AttachmentLogic::isTokenOwned(token));
}

void TransactionSaveTest::onlyAnEditOfAmountDateOrAccountRefreshesFully_data()
{
    // The first column is the one value the test changes, the second the kind of refresh a
    // registered target must be told about.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("refresh");

    QTest::newRow("memo") << "memo"
                          << "lite";
    QTest::newRow("amount") << "sum"
                            << "full";
    QTest::newRow("date") << "date"
                          << "full";
    QTest::newRow("account") << "account"
                             << "full";
}

void TransactionSaveTest::onlyAnEditOfAmountDateOrAccountRefreshesFully()
{
    QFETCH(QString, edit);

    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    const auto other = f.addAccount(Balance::kCash, QStringLiteral("Other"));
    QVERIFY(cash && other);
    // Already registered with an amount of 10 on 2 April, so the edits to 11, to 3 April or to the
    // other account are real changes.
    auto existing = f.make(Transaction::Registered, day(2024, 4, 2), 0, 1, cash);
    existing->setClassType(f.profile->provider().defaultClassType());
    QVERIFY(f.logic->addWithRegisteredObject(existing, false));
    // Lets the notices of the set-up run out before the target is added; otherwise they could be
    // mistaken for those of the edit.
    f.settle();

    TransactionEditorValues values = valuesOf(*existing);
    if (edit == QLatin1String("memo"))
        values.description = QStringLiteral("lunch");
    if (edit == QLatin1String("sum"))
        values.sum = 11;
    if (edit == QLatin1String("date"))
        values.date = day(2024, 4, 3);
    if (edit == QLatin1String("account"))
        values.cashFlow = other;
    QObject screen;
    QStringList told;
    // The first callback stands for the full refresh and the second for the light one. Each writes
    // down its word, which also records how often it was called.
    f.logic->addTarget(
        &screen, [&told] { told << QStringLiteral("full"); },
        [&told] { told << QStringLiteral("lite"); });

    // The edit goes to a copy, with the original passed as the old transaction, so the save can
    // compare the two.
    QVERIFY(f.logic->saveToBaseTransaction(existing->copyTransaction(), values, existing, false));
    f.settle();

    // The joined text also catches a wrong number of notices: none gives an empty text, and both
    // kinds give "full lite".
    QTEST(told.join(QLatin1Char(' ')), "refresh");
}

void TransactionSaveTest::failedWriteChangesNothing_data()
{
    QTest::addColumn<bool>("editing");

    QTest::newRow("new transaction") << false;
    QTest::newRow("edited registered transaction") << true;
}

void TransactionSaveTest::failedWriteChangesNothing()
{
    QFETCH(bool, editing);

    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    // A registered expense already in the list and in the account's sum.
    auto existing = f.make(Transaction::Registered, day(2024, 4, 2), 0, 1, cash);
    existing->setClassType(f.profile->provider().defaultClassType());
    QVERIFY(f.logic->addWithRegisteredObject(existing, false));
    // Opens April as the period, so that there is a loaded list which a failed save could wrongly
    // change.
    QVERIFY(f.logic->setBillsPeriod(day(2024, 4, 1, 0), day(2024, 4, 30, 0)));
    const auto listed = f.logic->arrayRegisteredTransactionOfPeriod();
    QVERIFY(listed.contains(existing));
    f.settle();
    const double sum = cash->sum();
    // The starting point is pinned: the stored expense of 10 is in the account's sum, so the later
    // comparison is not between two zeros.
    QCOMPARE(sum, -10.0);
    const int rows = f.rows();
    const int syncRows = f.syncRows();

    const QString token = AttachmentLogic::takeToken();
    const auto picture = attachPicture(token);
    QVERIFY(picture);

    TransactionLogic::TransactionPtr t;
    TransactionLogic::TransactionPtr old;
    TransactionEditorValues values;
    if (editing) {
        // The same split as in the editor: a working copy takes the changes, and the original must
        // still read 10 after the failure.
        t = existing->copyTransaction();
        old = existing;
        values = valuesOf(*existing);
        values.sum = 99;
    } else {
        t = std::make_shared<Transaction>();
        values = f.newEntry(0, cash, 30, day(2024, 4, 3));
    }
    values.imageArray = {picture};
    values.attachmentToken = token;
    // An edit updates its row and a new transaction inserts one, so the trigger has to match the
    // case. It is created after the set-up, whose own insert it would otherwise abort.
    QVERIFY(f.profile->exec(
        editing ? QStringLiteral("CREATE TRIGGER f BEFORE UPDATE ON `transactions` BEGIN "
                                 "SELECT RAISE(ABORT, 'x'); END")
                : QStringLiteral("CREATE TRIGGER f BEFORE INSERT ON `transactions` BEGIN "
                                 "SELECT RAISE(ABORT, 'x'); END")));

    std::optional<TransactionLogic::TransactionPtr> received;
    QObject editor;
    QVERIFY(f.logic->saveTransaction(
        t, values, old, &editor,
        [&received](const TransactionLogic::TransactionPtr& s) { received = s; }));
    f.waitForSave();

    // The completion must run even though nothing was stored, and the null it receives is how the
    // editor learns of the failure.
    QVERIFY(received.has_value());
    QVERIFY(!*received);
    QCOMPARE(f.databaseAlerts(), 1);
    QCOMPARE(f.rows(), rows);
    // The journal must not name a change that did not reach the transactions table.
    QCOMPARE(f.syncRows(), syncRows);
    QCOMPARE(f.column(QStringLiteral("sum"), existing->primaryKey()), QStringLiteral("10.0"));
    QCOMPARE(existing->sum(), 10.0);
    QCOMPARE(cash->sum(), sum);
    // The lists hold shared pointers, so this compares the objects themselves and their order.
    QCOMPARE(f.logic->arrayRegisteredTransactionOfPeriod(), listed);
    // The picture still waits in the editor's folder; nothing reached the transaction's own.
    QVERIFY(QFile::exists(picture->path()));
    QVERIFY(!QDir(f.profile->provider().getObjectsDataPath() + QLatin1Char('/') + t->primaryKey())
                 .exists());
    // A failed save leaves the folder to the editor for another attempt; with no editor here, the
    // test clears it.
    AttachmentLogic::clearTempAttachmentDirectory(token);
}

void TransactionSaveTest::failedSeriesEditChangesNothing_data()
{
    QTest::addColumn<qint32>("seriesClass");
    QTest::addColumn<QString>("edit");
    // The statement of the transactions table that fails.
    QTest::addColumn<QString>("failing");

    // Paying, changing and rolling back write different statements, so each row names the one that
    // its edit cannot do without.
    QTest::newRow("occurrence paid from the editor") << qint32(Transaction::Planned) << "pay"
                                                     << "INSERT";
    QTest::newRow("changed occurrence closes the series")
        << qint32(Transaction::Planned) << "change"
        << "INSERT";
    QTest::newRow("unchanged occurrence moves the series end")
        << qint32(Transaction::Planned) << "end date"
        << "UPDATE";
    QTest::newRow("payment of a planned series rolled back")
        << qint32(Transaction::Planned) << "roll back"
        << "UPDATE";
    // The same roll-back as in the row above, but for an automatic series it is an INSERT that has
    // to fail.
    QTest::newRow("payment of an automatic series rolled back")
        << qint32(Transaction::Automatic) << "roll back"
        << "INSERT";
}

void TransactionSaveTest::failedSeriesEditChangesNothing()
{
    QFETCH(qint32, seriesClass);
    QFETCH(QString, edit);
    QFETCH(QString, failing);

    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    // Monthly from 15 May, so nothing of it is due yet.
    const auto plan = f.addSeries(seriesClass, cash, day(2024, 5, 15), 4);
    QVERIFY(plan);
    // Held separately so that the end can check for this very object, not just for an equal rule.
    const std::shared_ptr<Periodicity> rule = plan->periodicity();
    QVERIFY(rule);
    // The second date of the series, after 15 May.
    const QDateTime date = day(2024, 6, 15);

    // The stored payment of the June occurrence, for the roll-backs.
    TransactionLogic::TransactionPtr paid;
    if (edit == QLatin1String("roll back")) {
        paid = f.make(Transaction::Registered, date, 0, 1, cash);
        paid->setClassType(f.profile->provider().defaultClassType());
        paid->setPlanPrimaryKey(plan->primaryKey());
        paid->setPlanDate(date);
        QVERIFY(f.logic->addWithRegisteredObject(paid, false));
    }
    // Spans the dates 15 May, 15 June and 15 July, so the list of planned entries has something to
    // lose.
    QVERIFY(f.logic->setBillsPeriod(day(2024, 5, 1, 0), day(2024, 7, 31, 0)));
    const auto registered = f.logic->arrayRegisteredTransactionOfPeriod();
    const QStringList planned = entries(f.logic->arrayPlannedTransactionOfPeriod());
    QVERIFY(!planned.isEmpty());
    f.settle();
    const double sum = cash->sum();
    const int rows = f.rows();
    const int syncRows = f.syncRows();
    // The rule's end is in another table than the one whose statement fails. Comparing its text
    // later shows whether a write there was undone as well.
    const QString storedEnd = f.profile->firstText(
        QStringLiteral("SELECT `endDate` FROM `periodicity` WHERE `primaryKey` = '%1'")
            .arg(rule->primaryKey()));

    // What the editor hands over: its own working copy and the transaction it was opened on.
    TransactionLogic::TransactionPtr item;
    TransactionLogic::TransactionPtr old;
    if (paid) {
        old = paid;
        item = paid->copyTransaction();
    } else {
        // childTransaction() makes the June occurrence from the template, and the lookup then
        // gives the transaction that the save is told it edits.
        item = TransactionLogic::childTransaction(plan, date);
        old = f.logic->existTransactionByTransaction(item);
        QVERIFY(old);
    }
    // The one call serves both paying an occurrence and taking a payment back. It comes before
    // valuesOf(), so the values are read from the item as it is after the call.
    if (edit != QLatin1String("change") && edit != QLatin1String("end date"))
        (void)f.logic->paidTransaction(item, old);
    TransactionEditorValues values = valuesOf(*item);
    if (edit == QLatin1String("change"))
        values.sum = 25;
    // Set on the copy made by valuesOf(); the template's rule still has no end at this point,
    // which is checked again after the failure.
    if (edit == QLatin1String("end date"))
        values.periodicity->setEndDate(day(2024, 9, 30, 0));
    QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER f BEFORE %1 ON `transactions` BEGIN "
                                           "SELECT RAISE(ABORT, 'x'); END")
                                .arg(failing)));

    QVERIFY(!f.logic->saveToBaseTransaction(item, values, old, false));
    f.settle();

    QCOMPARE(f.databaseAlerts(), 1);
    QCOMPARE(f.rows(), rows);
    QCOMPARE(f.syncRows(), syncRows);
    QCOMPARE(cash->sum(), sum);
    // The series keeps its rule object and what it holds.
    QCOMPARE(plan->periodicity(), rule);
    // An invalid date means a series without an end. A close or a new end that was applied in
    // memory before the write failed would show here.
    QVERIFY(!rule->endDate().isValid());
    QCOMPARE(rule->periodicityType(), 4);
    QCOMPARE(plan->sum(), 10.0);
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `endDate` FROM `periodicity` WHERE `primaryKey` = '%1'")
                     .arg(rule->primaryKey())),
             storedEnd);
    // For a roll-back the payment itself must survive, as an object that is still registered and
    // as a row that is not marked deleted.
    if (paid) {
        QVERIFY(!paid->isDeleted());
        QCOMPARE(paid->transactionClassType(), qint32(Transaction::Registered));
        QCOMPARE(f.column(QStringLiteral("isDeleted"), paid->primaryKey()), QStringLiteral("0"));
    }
    QCOMPARE(f.logic->arrayRegisteredTransactionOfPeriod(), registered);
    // Planned occurrences are made anew at each build, so their text is compared, whereas the
    // registered list above is compared by object.
    QCOMPARE(entries(f.logic->arrayPlannedTransactionOfPeriod()), planned);
}

void TransactionSaveTest::changedOccurrenceEndsTheSeriesAndStartsANewOne()
{
    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    const auto plan = f.addSeries(Transaction::Planned, cash, day(2024, 1, 15), 4);
    QVERIFY(plan);
    // The fifth date of the series, 15 January being the first.
    const QDateTime date = day(2024, 5, 15);
    const auto occurrence = TransactionLogic::childTransaction(plan, date);
    const auto opened = f.logic->existTransactionByTransaction(occurrence);
    QVERIFY(opened);
    TransactionEditorValues values = valuesOf(*occurrence);
    // The amount is what turns this into a new series; with the end date alone changed, the next
    // test expects no new row.
    values.sum = 25;
    const int rows = f.rows();

    const auto stored = f.logic->saveToBaseTransaction(occurrence, values, opened, false);
    QVERIFY(stored);
    QVERIFY(stored->primaryKey() != plan->primaryKey());
    // One row more: the old template stays for its earlier dates, and the new one is added beside
    // it.
    QCOMPARE(f.rows(), rows + 1);
    // The old series ends one second before the occurrence. 15 April remains its last date, and 15
    // May belongs to the new series alone.
    QCOMPARE(plan->periodicity()->endDate(), date.addSecs(-1));
    // The end is stored as seconds since the epoch in a real column, so its text carries a
    // trailing ".0".
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `endDate` FROM `periodicity` WHERE `primaryKey` = '%1'")
                     .arg(plan->periodicity()->primaryKey())),
             QString::number(date.addSecs(-1).toSecsSinceEpoch()) + QStringLiteral(".0"));
    // The new series starts on the occurrence with the new amount and a rule of its own.
    QCOMPARE(f.column(QStringLiteral("sum"), stored->primaryKey()), QStringLiteral("25.0"));
    QCOMPARE(f.column(QStringLiteral("transactionClassType"), stored->primaryKey()),
             QStringLiteral("1"));
    QCOMPARE(stored->date(), date);
    // An empty plan key makes the stored transaction a template in its own right, not an
    // occurrence of the old series.
    QVERIFY(stored->planPrimaryKey().isEmpty());
    // With a shared rule object the end set on the old series would end the new one too.
    QVERIFY(stored->periodicity() != plan->periodicity());
    QCOMPARE(stored->periodicity()->periodicityType(), 4);
}

void TransactionSaveTest::unchangedOccurrenceOnlyMovesTheSeriesEnd()
{
    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    const auto plan = f.addSeries(Transaction::Planned, cash, day(2024, 1, 15), 4);
    QVERIFY(plan);
    const auto occurrence = TransactionLogic::childTransaction(plan, day(2024, 5, 15));
    const auto opened = f.logic->existTransactionByTransaction(occurrence);
    QVERIFY(opened);
    TransactionEditorValues values = valuesOf(*occurrence);
    const QDateTime end = day(2024, 8, 31, 0);
    // The end date is the single difference from what valuesOf() read, so the edit concerns the
    // series as a whole and not this occurrence.
    values.periodicity->setEndDate(end);
    const int rows = f.rows();
    const int syncRows = f.syncRows();

    QVERIFY(f.logic->saveToBaseTransaction(occurrence, values, opened, false));
    // No second template may appear; the end of the existing one is moved instead.
    QCOMPARE(f.rows(), rows);
    QCOMPARE(plan->periodicity()->endDate(), end);
    QCOMPARE(f.column(QStringLiteral("sum"), plan->primaryKey()), QStringLiteral("10.0"));
    // The edit of the series is journaled.
    QCOMPARE(f.syncRows(), syncRows);
    QVERIFY(f.profile->firstText(QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'")
                                     .arg(plan->primaryKey())) == QLatin1String("2"));
}

void TransactionSaveTest::oneOffPlannedTransactionIsEditedInPlace()
{
    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    // Rule type 0 gives a template with a single date, so there are no other dates for a split to
    // preserve.
    const auto plan = f.addSeries(Transaction::Planned, cash, day(2024, 5, 1), 0);
    QVERIFY(plan);
    const auto occurrence = TransactionLogic::childTransaction(plan, plan->date());
    const auto opened = f.logic->existTransactionByTransaction(occurrence);
    QVERIFY(opened);
    TransactionEditorValues values = valuesOf(*occurrence);
    values.sum = 42;
    values.date = day(2024, 5, 3);
    const int rows = f.rows();

    const auto stored = f.logic->saveToBaseTransaction(occurrence, values, opened, false);
    // The stored object is the template itself, in contrast to a changed date of a repeating
    // series, where a new transaction comes back.
    QCOMPARE(stored, plan);
    QCOMPARE(f.rows(), rows);
    QCOMPARE(f.column(QStringLiteral("sum"), plan->primaryKey()), QStringLiteral("42.0"));
    // The text of the real column has a decimal part, which an integer conversion would refuse, so
    // it goes through a double first.
    QCOMPARE(qint64(f.column(QStringLiteral("date"), plan->primaryKey()).toDouble()),
             day(2024, 5, 3).toSecsSinceEpoch());
}

void TransactionSaveTest::savedAutomaticTemplateRegistersItsDueDates()
{
    SaveFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash);
    QVERIFY(cash);
    // Monthly from 15 February: 15 February and 15 March are due on 10 April.
    TransactionEditorValues values = f.newEntry(0, cash, 7, day(2024, 2, 15));
    // newEntry() sets neither the class nor a repeating rule. Both are needed here: the class for
    // registering due dates by itself, the rule for having more than one.
    values.transactionClassType = Transaction::Automatic;
    values.periodicity->setPeriodicityType(4);
    values.periodicity->setCount(1);

    const auto t = std::make_shared<Transaction>();
    std::optional<TransactionLogic::TransactionPtr> received;
    QObject editor;
    QVERIFY(f.logic->saveTransaction(
        t, values, nullptr, &editor,
        [&received](const TransactionLogic::TransactionPtr& s) { received = s; }));
    // The registering follows the save, so the count is taken once the queue and the main thread
    // have both finished.
    f.waitForSave();

    QVERIFY(received.has_value() && *received);
    // Counts rows of class 0 that point to the template, which leaves out the template itself. The
    // next date, 15 April, lies after the fixed 10 April, hence two.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE "
                                    "`planPrimaryKey` = '%1' AND `transactionClassType` = 0")
                         .arg(t->primaryKey())),
             2);
}

// Needs no GUI application: the pictures are QImage objects, which work without one.
QTEST_GUILESS_MAIN(TransactionSaveTest)
#include "tst_transactionsave.moc"
