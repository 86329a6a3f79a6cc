/*
 * Exercises the settings store against a real property list file in a temporary directory. Before
 * each test a profile is opened on an empty directory. A test then either changes settings through
 * the store and reads the file back, or writes the file itself and reopens the profile so a new
 * store loads it. Setters change memory at once while the file follows in the background, so
 * checks on the file come after a flush, a close or a timed wait. The clock, time zone and
 * registered entity logics are shared by the whole run, and a test that changes them has to put
 * them back.
 */
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Formatters.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/ProfileServices.h"
#include "model/TransactionType.h"
#include "storage/CashAccountLists.h"
#include "storage/EntityLogic.h"
#include "storage/IdentityMapLogic.h"
#include "storage/LogicFactory.h"
#include "storage/SettingsHandler.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

using namespace dorvask;

namespace {

using NumberGetter = std::function<qint64(const SettingsHandler&)>;
using DateGetter = std::function<QDateTime(const SettingsHandler&)>;
using Setter = std::function<void(SettingsHandler&)>;

// Carries no zone of its own, so the value is wall-clock time in the process's local zone.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// "Now" for every test: mid-March 2013, so the month defaults are 1 and 31 March.
const QDateTime kNow = local(2013, 3, 15, 12, 30);
const QDateTime kMonthBegin = local(2013, 3, 1);
// Midnight at the start of the last day, not its last moment; the default end dates are compared
// with exactly this value.
const QDateTime kMonthEnd = local(2013, 3, 31);

// A file that is absent, unreadable or not a dictionary gives an empty map, so a poll that starts
// before the first write simply sees no keys.
QVariantMap readSettingsFile(const QString& path)
{
    return propertylist::readFile(path).value_or(QVariant()).toMap();
}

// QVERIFY needs a void function and on failure returns from this helper only; the test that called
// it is marked failed but runs on.
void writeSettingsFile(const QString& path, const QVariantMap& values)
{
    QVERIFY(propertylist::writeFile(path, values, propertylist::Format::Xml));
}

// Bypasses the property list writer, so a test can plant content that no save would produce.
// Opening with WriteOnly also cuts off whatever the file held before.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An absent file reads as empty bytes, the same as an empty file.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The key is set in two places because both directions are tested: setters take it from the entity
// to store it, and getters look the entity up in the provider by the stored key.
template <class Entity>
std::shared_ptr<Entity> entityWithKey(BaseProvider& provider, const QString& key)
{
    auto entity = std::make_shared<Entity>();
    entity->setPrimaryKey(key);
    provider.setObject(entity, key);
    return entity;
}

// Counts "UpdateSettings" and, at each, what the store then answers.
class SettingsObserver
{
public:
    // The probe runs inside the notification, so it records what a listener could read at that
    // moment rather than after the setter has returned.
    explicit SettingsObserver(std::function<QVariant()> probe = {})
    {
        // The callback captures this, so the observer must stay where it is for as long as it is
        // registered.
        m_token = NotificationCenter::defaultCenter().addObserver(
            notifications::kUpdateSettings, &m_context,
            [this, probe = std::move(probe)](const Notification&) {
                ++count;
                if (probe)
                    values.append(probe());
            });
    }
    // Without this a later notification would call into a destroyed observer, since the
    // notification center outlives every test.
    ~SettingsObserver() { NotificationCenter::defaultCenter().removeObserver(m_token); }

    int count = 0;
    QVariantList values;

private:
    QObject m_context;
    ObserverToken m_token;
};

// An account logic that keys through the identity map and knows the live cash accounts and
// credit cards.
class AccountListsLogic : public EntityLogic, public CashAccountLists
{
public:
    explicit AccountListsLogic(BaseProvider& provider)
        : m_provider(&provider)
    {}
    // Keys resolve through the provider, as they do with the identity map logic this class stands
    // in for.
    KeyedObjectPtr getObject(const QString& key) override { return m_provider->getObject(key); }
    void setProvider(BaseProvider* provider) override { m_provider = provider; }
    void removeAllTarget() override {}
    void clearArrays() override {}
    // Both lists come from the static members, so a test can change them after the factory has
    // built the logic.
    QList<std::shared_ptr<Balance>> arrayCashAssets() override { return cash; }
    QList<std::shared_ptr<Balance>> arrayCashLiabilities() override { return cards; }

    // Static because the factory creates the instance and the test never holds it. They last for
    // the whole process and share ownership of their accounts, so a test that fills them has to
    // clear them too.
    static inline QList<std::shared_ptr<Balance>> cash;
    static inline QList<std::shared_ptr<Balance>> cards;

private:
    // Borrowed, not owned; the provider has to outlive this logic.
    BaseProvider* m_provider;
};

} // namespace

// Needed before these function types can be test data columns. The macro has to stand outside any
// namespace, which is why the anonymous one is closed above.
Q_DECLARE_METATYPE(NumberGetter)
Q_DECLARE_METATYPE(DateGetter)
Q_DECLARE_METATYPE(Setter)

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase and cleanupTestCase once for the class, but init and cleanup
    // around each data row as well, so rows never share a settings file. A slot whose name ends in
    // _data supplies the rows for the slot of the same name without it.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void numbersReadDefaultsAndTheirKeys_data();
    void numbersReadDefaultsAndTheirKeys();
    void emptyStoreAnswersTheCurrentMonth_data();
    void emptyStoreAnswersTheCurrentMonth();
    void storedDatesReadByTheirKind_data();
    void storedDatesReadByTheirKind();
    void emptyStoreWritesNothingAndResolvesNothing();

    void unknownKeysSurviveASave();
    void settersNotifyOnceAndReachTheFile_data();
    void settersNotifyOnceAndReachTheFile();
    void reportAccountsAndChartChangeInOneWrite();
    void firstChoiceOfDayIsStoredAndRepeatsAreNot();
    void damagedFileIsKeptAsideAndReplaced_data();
    void damagedFileIsKeptAsideAndReplaced();
    void leftoversOfCutShortWritesAreRemovedAtOpen();
    void failedSaveIsLoggedAndKeptInMemory();
    void datesTheFileCannotHoldAreRefused();
    void nestedHoldWritesAndNotifiesOnceAtTheOutermostRelease_data();
    void nestedHoldWritesAndNotifiesOnceAtTheOutermostRelease();
    void sameValuesDoNotRewriteTheFile_data();
    void sameValuesDoNotRewriteTheFile();
    void failedOrMissingFileIsWrittenByTheNextSameValue();
    void manyChangesInARowCostFewWritesAndCloseWritesTheLast();
    void closingTheProfileWritesWhatAStoreHolderStillWaitsFor();
    void aKillAfterAFlushLosesNothingFlushed();

    void entityKeysResolveToTheLiveObjects();
    void transactionTypeFallsBackToExpenseAndRefusesOthers();
    void listsSkipUnknownKeysAndAccountListsReadAsNothing();
    void addingToAnUnsetChartSelectionStartsFromCashAccountsAndCards();

    void periodicityReadsEitherStoredForm_data();
    void periodicityReadsEitherStoredForm();
    void filterTypesMapToCalendarUnits_data();
    void filterTypesMapToCalendarUnits();
    void periodLengthCountsCalendarDays_data();
    void periodLengthCountsCalendarDays();

    void openProfileFillsEveryProfileSlot();

private:
    // Asks the profile at each call, so after reopen() it gives the new store. Don't keep the
    // reference across a reopen.
    [[nodiscard]] SettingsHandler& settings() { return *m_profile->settingsHandler(); }
    // Makes the profile again, so its store reads the file as it now is.
    void reopen();

    // The zone and the clock last for the whole run; the members after them are rebuilt for every
    // test and row.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
    std::unique_ptr<ScopedFixedClock> m_clock;
    std::unique_ptr<test::TestDocuments> m_documents;
    std::unique_ptr<test::ScopedOpenProfile> m_open;
    std::shared_ptr<test::TestProfile> m_profile;
    QString m_path;
};

namespace {

// Keys of types, classes, payees and categories resolve through the identity map here, as the
// storage tests have no entity logics of their own.
void registerIdentityMapLogics()
{
    // Registration is global and outlasts the test that made it.
    for (const char* name : {"TransactionTypeLogic", "ClassTypeLogic", "PayeeLogic",
                             "CategoryLogic", "BalanceLogic"}) {
        // Skipping names already taken lets a test register its own logic first and then call this
        // to fill in the rest.
        if (LogicFactory::isRegistered(QLatin1String(name)))
            continue;
        LogicFactory::registerLogic(QLatin1String(name), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<IdentityMapLogic>(provider));
        });
    }
}

} // namespace

void SettingsStoreTest::initTestCase()
{
    // A zone with daylight saving is needed: Berlin put its clocks back on 27 October 2013, inside
    // one of the periods whose days are counted below. Fixing the zone and locale also keeps the
    // results the same on any machine.
    m_zone = std::make_unique<test::ScopedTimeZone>(
        "Europe/Berlin", QLocale(QLocale::English, QLocale::UnitedStates));
    // Month defaults are taken from this clock, so the expected dates don't depend on the day the
    // tests run.
    m_clock = std::make_unique<ScopedFixedClock>(kNow);
    registerIdentityMapLogics();
}

void SettingsStoreTest::cleanupTestCase()
{
    // Undone in the reverse order of initTestCase.
    m_clock.reset();
    m_zone.reset();
}

void SettingsStoreTest::init()
{
    // A new directory for each run of init, so no settings file exists until a test or the store
    // writes one.
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    // The same path the profile's store uses, which lets tests plant or inspect the file behind
    // its back.
    m_path = m_documents->filePath(QStringLiteral("SettingsData.plist"));
    reopen();
}

void SettingsStoreTest::cleanup()
{
    // The order matters. Closing the profile can still write pending settings, so the directory
    // must be the last to go.
    m_open.reset();
    m_profile.reset();
    m_documents.reset();
}

void SettingsStoreTest::reopen()
{
    // The old profile goes completely before the new one is made. Closing writes what its store
    // still holds, and a new store created earlier would have loaded the file without those
    // changes.
    m_open.reset();
    m_profile.reset();
    // The new profile has its own identity map, so entities registered before a reopen have to be
    // registered again.
    m_profile = std::make_shared<test::TestProfile>(m_documents->path());
    m_open = std::make_unique<test::ScopedOpenProfile>(m_profile);
}

void SettingsStoreTest::numbersReadDefaultsAndTheirKeys_data()
{
    QTest::addColumn<NumberGetter>("getter");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("defaultValue");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("expected");

    // Widens a bool getter to qint64, so flags and numbers can share the same columns and the same
    // test body.
    const auto flag = [](bool (SettingsHandler::*getter)() const) {
        return NumberGetter([getter](const SettingsHandler& s) { return qint64((s.*getter)()); });
    };
    // Does the same for qint32 getters; the member pointer is captured by value because the rows
    // outlive this function.
    const auto number = [](qint32 (SettingsHandler::*getter)() const) {
        return NumberGetter([getter](const SettingsHandler& s) { return qint64((s.*getter)()); });
    };

    // Except in the last row, the stored value is chosen to read differently from the default, so
    // a getter that used the wrong key would fail.
    QTest::newRow("ShowNotPlanBudget") << flag(&SettingsHandler::showNotPlanBudget)
                                       << "ShowNotPlanBudget" << 1LL << QVariant(0) << 0LL;
    // Only the low byte of a stored flag counts. 256 is 0x100, whose low byte is 0, so it reads as
    // false although the number isn't zero.
    QTest::newRow("ShowCategoryListHint, low byte clear")
        << flag(&SettingsHandler::showCategoryListHint) << "ShowCategoryListHint" << 1LL
        << QVariant(256) << 0LL;
    // 257 is 0x101: the low byte is 1, so the flag reads as true.
    QTest::newRow("ShowDeletedRecords, low byte set")
        << flag(&SettingsHandler::showDeletedRecords) << "ShowDeletedRecords" << 0LL
        << QVariant(257) << 1LL;
    QTest::newRow("FutureBalanceShowMergedData")
        << flag(&SettingsHandler::futureBalanceShowMergedData) << "FutureBalanceShowMergedData"
        << 0LL << QVariant(1) << 1LL;
    QTest::newRow("OpenMoreSectionInTransaction")
        << flag(&SettingsHandler::openMoreSectionInTransaction) << "OpenMoreSectionInTransaction"
        << 0LL << QVariant(1) << 1LL;
    QTest::newRow("QIFDateFormatType") << number(&SettingsHandler::qifDateFormatType)
                                       << "QIFDateFormatType" << 0LL << QVariant(1) << 1LL;
    QTest::newRow("QifAccountType") << number(&SettingsHandler::qifAccountType) << "QifAccountType"
                                    << 0LL << QVariant(2) << 2LL;
    QTest::newRow("ReportsGroup") << number(&SettingsHandler::reportsGroup) << "ReportsGroup" << 0LL
                                  << QVariant(4) << 4LL;
    QTest::newRow("ReportsClearedType") << number(&SettingsHandler::reportsClearedType)
                                        << "ReportsClearedType" << 0LL << QVariant(2) << 2LL;
    QTest::newRow("ExportClearedType") << number(&SettingsHandler::exportClearedType)
                                       << "ExportClearedType" << 0LL << QVariant(1) << 1LL;
    // A stored 0 is a value of its own and must not be taken for an absent key, which reads as 2.
    QTest::newRow("BalancePeriodType") << number(&SettingsHandler::balancePeriodType)
                                       << "BalancePeriodType" << 2LL << QVariant(0) << 0LL;
    QTest::newRow("BudgetFiltrPeriod") << number(&SettingsHandler::budgetFiltrPeriod)
                                       << "BudgetFiltrPeriod" << 1LL << QVariant(3) << 3LL;
    // A number kept as text is still converted: "7" reads as 7.
    QTest::newRow("CountDirectConnectButtonTap, older text form")
        << number(&SettingsHandler::countDirectConnectButtonTap) << "CountDirectConnectButtonTap"
        << 0LL << QVariant(QStringLiteral("7")) << 7LL;
    // A date is not turned into a number; the getter answers its default as if the key weren't
    // there.
    QTest::newRow("ReportsGroup holding a date reads as absent")
        << number(&SettingsHandler::reportsGroup) << "ReportsGroup" << 0LL << QVariant(kNow) << 0LL;
}

void SettingsStoreTest::numbersReadDefaultsAndTheirKeys()
{
    QFETCH(NumberGetter, getter);
    QFETCH(QString, key);
    QFETCH(qint64, defaultValue);
    QFETCH(QVariant, stored);
    QFETCH(qint64, expected);

    // First the default, while no file exists.
    QCOMPARE(getter(settings()), defaultValue);

    // The store loads the file when it is opened, so the planted value shows only after the
    // reopen.
    writeSettingsFile(m_path, {{key, stored}});
    reopen();
    QCOMPARE(getter(settings()), expected);
}

void SettingsStoreTest::emptyStoreAnswersTheCurrentMonth_data()
{
    // The flag picks the expected side of the month, as begin and end getters run through the same
    // test body.
    QTest::addColumn<DateGetter>("getter");
    QTest::addColumn<bool>("isEnd");

    QTest::newRow("register begin")
        << DateGetter(&SettingsHandler::transactionPeriodBeginDate) << false;
    QTest::newRow("register end") << DateGetter(&SettingsHandler::transactionPeriodEndDate) << true;
    QTest::newRow("budget begin") << DateGetter(&SettingsHandler::budgetPeriodBeginDate) << false;
    QTest::newRow("budget end") << DateGetter(&SettingsHandler::budgetPeriodEndDate) << true;
    QTest::newRow("reports begin") << DateGetter(&SettingsHandler::reportsBeginDate) << false;
    QTest::newRow("reports end") << DateGetter(&SettingsHandler::reportsEndDate) << true;
    QTest::newRow("export begin") << DateGetter(&SettingsHandler::exportBeginDate) << false;
    QTest::newRow("export end") << DateGetter(&SettingsHandler::exportEndDate) << true;
}

void SettingsStoreTest::emptyStoreAnswersTheCurrentMonth()
{
    QFETCH(DateGetter, getter);
    QFETCH(bool, isEnd);

    // An end date defaults to midnight at the start of the month's last day.
    QCOMPARE(getter(settings()), isEnd ? kMonthEnd : kMonthBegin);

    // Taken at each read: a month on, the defaults are that month's.
    ScopedFixedClock nextMonth(local(2013, 4, 10, 9, 0));
    // April has 30 days, so an end date that was remembered from March or fixed at 31 would fail
    // here.
    QCOMPARE(getter(settings()), isEnd ? local(2013, 4, 30) : local(2013, 4, 1));
}

void SettingsStoreTest::storedDatesReadByTheirKind_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<DateGetter>("getter");
    QTest::addColumn<QDateTime>("expected");

    // Has a time of day on purpose, so the rows show which getters keep it and which cut it off.
    const QDateTime afternoon = local(2012, 11, 20, 15, 45);
    const DateGetter exportEnd(&SettingsHandler::exportEndDate);
    const DateGetter reportsBegin(&SettingsHandler::reportsBeginDate);

    // Report dates are stored as text rather than as a date, and come back as midnight: 15:45 on
    // 20 November reads as 00:00 that day.
    QTest::newRow("report text date")
        << "ReportsBeginDate" << QVariant(datewithstring::description(afternoon)) << reportsBegin
        << local(2012, 11, 20);
    // Text that can't be read as a date gives the month default, here 31 March, and not an invalid
    // date.
    QTest::newRow("export end of a word")
        << "ExportEndDate" << QVariant("yesterday") << exportEnd << kMonthEnd;
    QTest::newRow("export end empty") << "ExportEndDate" << QVariant("") << exportEnd << kMonthEnd;
    // The number 5 isn't taken as a date of any sort; the default applies.
    QTest::newRow("export end not a text")
        << "ExportEndDate" << QVariant(5) << exportEnd << kMonthEnd;
    // The register's end date loses its time when read, even though 15:45 is what the file holds.
    QTest::newRow("register end at midnight")
        << "TransactionPeriodEndDate" << QVariant(afternoon)
        << DateGetter(&SettingsHandler::transactionPeriodEndDate) << local(2012, 11, 20);
    // The budget's end date keeps its time, unlike the register's in the row above. Code that
    // compares the two has to allow for that.
    QTest::newRow("budget end as stored")
        << "BudgetPeriodEndDate" << QVariant(afternoon)
        << DateGetter(&SettingsHandler::budgetPeriodEndDate) << afternoon;
    // The account's key is appended to a fixed prefix, so each account has an entry of its own in
    // the file.
    QTest::newRow("direct-connect date of one account")
        << "lastDirectConnectDateForCashFlowPKA-1" << QVariant(afternoon)
        << DateGetter([](const SettingsHandler& s) {
               return s.lastDirectConnectDateForCashFlowPK(QStringLiteral("A-1"));
           })
        << afternoon;
    // Only the entry for A-1 exists, and A-12 must not match it by its beginning. A date never
    // stored is invalid here, with no month default.
    QTest::newRow("direct-connect date of another account")
        << "lastDirectConnectDateForCashFlowPKA-1" << QVariant(afternoon)
        << DateGetter([](const SettingsHandler& s) {
               return s.lastDirectConnectDateForCashFlowPK(QStringLiteral("A-12"));
           })
        << QDateTime();
}

void SettingsStoreTest::storedDatesReadByTheirKind()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(DateGetter, getter);
    QFETCH(QDateTime, expected);

    writeSettingsFile(m_path, {{key, stored}});
    reopen();
    QCOMPARE(getter(settings()), expected);
}

void SettingsStoreTest::emptyStoreWritesNothingAndResolvesNothing()
{
    // Opening a profile must not create the file by itself; the same check at the end shows that
    // reading doesn't either.
    QVERIFY(!QFile::exists(m_path));
    // An unset list is told apart from an empty one by having no value at all.
    QVERIFY(!settings().reportsCashFlow().has_value());
    QVERIFY(!settings().futureBalanceArray().has_value());
    QVERIFY(!settings().reportsCategory().has_value());
    QVERIFY(!settings().incomeCategory());
    // Null and not merely empty, so callers can tell that nothing was ever chosen.
    QVERIFY(settings().incomeCategoryPrimaryKey().isNull());
    QVERIFY(settings().lastVersionNumber().isNull());
    QVERIFY(!settings().dateSendAnalyticsStatistics().isValid());
    // These two flags are on until the file says otherwise.
    QVERIFY(settings().showBalanceAdjasment());
    QVERIFY(settings().createBackupBeforeSync());
    QVERIFY(!QFile::exists(m_path));
}

void SettingsStoreTest::unknownKeysSurviveASave()
{
    // A mixed list and a nested dictionary, so the check covers structure and value types as well
    // as the keys.
    const QVariantMap older{{"SomeOlderKey", QVariantList{"a", 2}},
                            {"AnotherOne", QVariantMap{{"x", 1}}}};
    writeSettingsFile(m_path, older);
    reopen();

    // Changing one known setting makes the store write the whole file again, which is when unknown
    // entries could get lost.
    settings().setQifAccountType(2);
    QVERIFY(settings().flush());

    const QVariantMap file = readSettingsFile(m_path);
    QCOMPARE(file.value("SomeOlderKey"), older.value("SomeOlderKey"));
    QCOMPARE(file.value("AnotherOne"), older.value("AnotherOne"));
    QCOMPARE(file.value("QifAccountType").toInt(), 2);
}

void SettingsStoreTest::settersNotifyOnceAndReachTheFile_data()
{
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<QString>("key");
    // Whether the setter posts a notification. Every row must reach the file either way.
    QTest::addColumn<bool>("notifies");

    QTest::newRow("report cleared type")
        << Setter([](SettingsHandler& s) { s.setReportsClearedType(2); }) << "ReportsClearedType"
        << true;
    QTest::newRow("budget period kind")
        << Setter([](SettingsHandler& s) { s.setBudgetFiltrPeriod(2); }) << "BudgetFiltrPeriod"
        << true;
    QTest::newRow("register begin")
        << Setter([](SettingsHandler& s) { s.setTransactionPeriodBeginDate(local(2013, 2, 3)); })
        << "TransactionPeriodBeginDate" << true;
    QTest::newRow("budget end") << Setter([](SettingsHandler& s) {
        s.setBudgetPeriodEndDate(local(2013, 2, 3));
    }) << "BudgetPeriodEndDate" << true;
    // An empty list is a stored choice: its key must appear in the file, which sets it apart from
    // a list that was never set.
    QTest::newRow("report payees")
        << Setter([](SettingsHandler& s) { s.setReportsPayee({}); }) << "ReportsPayee" << true;
    QTest::newRow("QIF account type")
        << Setter([](SettingsHandler& s) { s.setQifAccountType(1); }) << "QifAccountType" << false;
    QTest::newRow("export payees")
        << Setter([](SettingsHandler& s) { s.setExportPayee({}); }) << "ExportPayee" << false;
    QTest::newRow("report begin") << Setter([](SettingsHandler& s) {
        s.setReportsBeginDate(local(2013, 2, 3));
    }) << "ReportsBeginDate" << false;
    QTest::newRow("bank list version")
        << Setter([](SettingsHandler& s) { s.setLastUpdateBankInfoAppVersion("2.1"); })
        << "LastUpdateBankInfoAppVersion" << false;
    QTest::newRow("budget rows without a plan")
        << Setter([](SettingsHandler& s) { s.setShowNotPlanBudget(false); }) << "ShowNotPlanBudget"
        << false;
    // The account's key becomes part of the entry's name, matching what the getter looks up.
    QTest::newRow("direct-connect date, under the account's own key")
        << Setter([](SettingsHandler& s) {
               s.setLastDirectConnectDate(local(2013, 2, 3, 9, 30), QStringLiteral("A-1"));
           })
        << "lastDirectConnectDateForCashFlowPKA-1" << false;
}

void SettingsStoreTest::settersNotifyOnceAndReachTheFile()
{
    QFETCH(Setter, setter);
    QFETCH(QString, key);
    QFETCH(bool, notifies);

    // Has to exist before the setter runs, because the notification is posted during that call.
    SettingsObserver observer;
    setter(settings());
    // Observers hear of the change at once; the file follows.
    QCOMPARE(observer.count, notifies ? 1 : 0);

    QVERIFY(settings().flush());
    QVERIFY(readSettingsFile(m_path).contains(key));
    // Writing the file posts nothing more, so the count is the same as before the flush.
    QCOMPARE(observer.count, notifies ? 1 : 0);
}

// Choosing the report accounts also sets the chart's accounts. Both must be in place before the
// one notification goes out, and both must go into the same write.
void SettingsStoreTest::reportAccountsAndChartChangeInOneWrite()
{
    const auto cash = entityWithKey<Balance>(*m_profile, "CASH-1");
    const auto card = entityWithKey<Balance>(*m_profile, "CARD-1");
    SettingsObserver observer([this] {
        const auto chart = settings().futureBalanceArray();
        // An unset chart answers -1, so it can't be mistaken for one that is set but empty.
        return QVariant::fromValue(chart ? chart->size() : -1);
    });
    // Counted as a difference, so the check doesn't depend on what the store wrote before.
    const int writesBefore = settings().fileWrites();

    settings().setReportsCashFlow({card, cash});

    QCOMPARE(observer.count, 1);
    // Two accounts seen from inside the notification prove the chart was already updated when
    // observers were told.
    QCOMPARE(observer.values.value(0).toInt(), 2);
    QVERIFY(settings().flush());
    QCOMPARE(settings().fileWrites(), writesBefore + 1);
    // The order given to the setter is kept in the file: the card stays ahead of the cash account.
    const QVariantList keys{"CARD-1", "CASH-1"};
    QCOMPARE(readSettingsFile(m_path).value("FutureBalanceArray").toList(), keys);
    QCOMPARE(readSettingsFile(m_path).value("ReportsCashFlow").toList(), keys);
    const auto reports = settings().reportsCashFlow();
    QVERIFY(reports.has_value());
    QCOMPARE(*reports, (QList<std::shared_ptr<Balance>>{card, cash}));
}

// Relies on an absent entry reading as 2, so the first 0 is a real change: it notifies and is
// stored. A second 0 does neither, and 3 counts as a change again.
void SettingsStoreTest::firstChoiceOfDayIsStoredAndRepeatsAreNot()
{
    SettingsObserver observer;

    settings().setBalancePeriodType(0);
    QCOMPARE(settings().balancePeriodType(), 0);
    QCOMPARE(observer.count, 1);
    QVERIFY(settings().flush());
    QCOMPARE(readSettingsFile(m_path).value("BalancePeriodType").toInt(), 0);

    settings().setBalancePeriodType(0);
    // The count stays at 1 because 0 is already stored.
    QCOMPARE(observer.count, 1);
    settings().setBalancePeriodType(3);
    QCOMPARE(observer.count, 2);
    QVERIFY(settings().flush());
    QCOMPARE(readSettingsFile(m_path).value("BalancePeriodType").toInt(), 3);
}

void SettingsStoreTest::damagedFileIsKeptAsideAndReplaced_data()
{
    // Each row gives the bad content, whether a copy set aside earlier already exists, and the
    // name the new copy must get.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("earlierCopy");
    QTest::addColumn<QString>("asideName");

    // A well-formed property list whose root is an array, so that only the type of the root is
    // wrong.
    const QByteArray arrayRoot =
        *propertylist::write(QVariantList{1, 2}, propertylist::Format::Xml);
    QTest::newRow("not a property list")
        << QByteArray("settings? no") << false << "SettingsData.plist.damaged";
    QTest::newRow("root is not a dictionary") << arrayRoot << false << "SettingsData.plist.damaged";
    // The plain .damaged name is taken, so the new copy gets -1 appended instead of overwriting
    // the first one.
    QTest::newRow("an earlier copy is kept too")
        << QByteArray("<plist><dict><key>") << true << "SettingsData.plist.damaged-1";
}

void SettingsStoreTest::damagedFileIsKeptAsideAndReplaced()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, earlierCopy);
    QFETCH(QString, asideName);

    const QString earlier = m_path + ".damaged";
    if (earlierCopy)
        writeBytes(earlier, "the first damaged copy");
    writeBytes(m_path, content);
    // Installed before the reopen, because the alert is raised while the store is being opened.
    auto shell = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(shell);

    reopen();
    // Told once, with the name the old file is kept under; the next open is quiet.
    const QStringList told{Strings::text("SettingsResetMessage").arg(asideName)};
    QCOMPARE(shell->alerts(), told);
    // By now the bad file has been replaced by a readable one, so this open adds no alert and the
    // list stays as it was.
    reopen();
    QCOMPARE(shell->alerts(), told);
    ShellHooks::setCurrent(nullptr);

    // The copy must match byte for byte, so nothing of the old content is lost.
    QCOMPARE(readBytes(m_documents->filePath(asideName)), content);
    if (earlierCopy)
        QCOMPARE(readBytes(earlier), QByteArray("the first damaged copy"));
    const QVariantMap file = readSettingsFile(m_path);
    // The replacement holds this single entry and nothing else. It has to be stored as 0, since an
    // absent one would read as true.
    QCOMPARE(file.keys(), QStringList{"ShowCategoryListHint"});
    QCOMPARE(file.value("ShowCategoryListHint").toInt(), 0);
    QVERIFY(!settings().showCategoryListHint());
}

void SettingsStoreTest::leftoversOfCutShortWritesAreRemovedAtOpen()
{
    settings().setQifAccountType(2);
    QVERIFY(settings().flush());
    QVERIFY(QFile::exists(m_path));
    // The settings file's own time is the dividing line between leftovers to remove and writes
    // that may still be running.
    const QDateTime written = QFileInfo(m_path).lastModified();
    // The time is set after the content has been written and through a second open, as writing
    // would move it again. ReadWrite doesn't truncate, so the content stays.
    const auto writeAt = [](const QString& path, const QDateTime& when) {
        writeBytes(path, "partial");
        QFile file(path);
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(when, QFileDevice::FileModificationTime);
    };
    // Ends in six letters and digits after the settings file's name and is a minute older than the
    // file, so it goes.
    const QString older = m_path + ".aB3dE9";
    // Has the same form of name but is a minute newer, so it must be left alone.
    const QString newer = m_path + ".Zz0Yy1";
    // Old enough to be removed, but its ending has a different form. Age alone must not be enough
    // to delete a file.
    const QString notOurs = m_path + ".notes.txt";
    QVERIFY(writeAt(older, written.addSecs(-60)));
    QVERIFY(writeAt(newer, written.addSecs(60)));
    QVERIFY(writeAt(notOurs, written.addSecs(-60)));

    reopen();

    QVERIFY(!QFile::exists(older));
    // A write newer than the file may still be under way.
    QVERIFY(QFile::exists(newer));
    QVERIFY(QFile::exists(notOurs));
    QCOMPARE(settings().qifAccountType(), 2);
}

void SettingsStoreTest::failedSaveIsLoggedAndKeptInMemory()
{
    // The directory doesn't exist and the store doesn't create it, so every write fails.
    const QString path = m_documents->filePath("missing/SettingsData.plist");
    SettingsHandler store(path);
    // In place before the setter, since the background write may fail at any time after it.
    ScopedLogCapture log;

    store.setQifAccountType(2);

    // The write behind fails on its own and says so, as the write in place did.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Could not write the settings file"), 10000);
    QVERIFY(!QFile::exists(path));
    // The change is kept for readers although it never reached the file.
    QCOMPARE(store.qifAccountType(), 2);
    // Only writes that succeed are counted.
    QCOMPARE(store.fileWrites(), 0);
    // Explicit saves report the failure through their result, while the background write can only
    // log it.
    QVERIFY(!store.flush());
    QVERIFY(!store.saveData(false));
    QVERIFY(!QFile::exists(path));
}

void SettingsStoreTest::datesTheFileCannotHoldAreRefused()
{
    // The file keeps 32-bit seconds from 2001; a later date would fail every save after it.
    settings().setBudgetPeriodEndDate(local(2090, 1, 1));
    // An invalid date is refused in the same way as one that is too late.
    settings().setBudgetPeriodBeginDate(QDateTime());
    QVERIFY(!QFile::exists(m_path));
    // The refused date isn't kept in memory either; the getter still gives the month default.
    QCOMPARE(settings().budgetPeriodEndDate(), kMonthEnd);

    // 2^31 seconds are about 68 years, so the range ends in January 2069: 2060 still fits, while
    // 2090 above doesn't.
    settings().setBudgetPeriodEndDate(local(2060, 1, 1));
    QVERIFY(settings().flush());
    QCOMPARE(readSettingsFile(m_path).value("BudgetPeriodEndDate").toDateTime(), local(2060, 1, 1));
}

void SettingsStoreTest::nestedHoldWritesAndNotifiesOnceAtTheOutermostRelease_data()
{
    // Changes made under the hold, in addition to the test's own. Each row has to leave 2 under
    // its key, because the test body compares with that number.
    QTest::addColumn<Setter>("more");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("notices");

    // Neither this setter nor the one for the account type posts a notification, so the release
    // must stay silent as well.
    QTest::newRow("quiet changes only")
        << Setter([](SettingsHandler& s) { s.setQifDateFormatType(2); }) << "QIFDateFormatType"
        << 0;
    // Both setters would notify if called on their own; under the hold the two become one.
    QTest::newRow("several ask for a notice") << Setter([](SettingsHandler& s) {
        s.setReportsClearedType(2);
        s.setBudgetFiltrPeriod(2);
    }) << "BudgetFiltrPeriod" << 1;
}

void SettingsStoreTest::nestedHoldWritesAndNotifiesOnceAtTheOutermostRelease()
{
    QFETCH(Setter, more);
    QFETCH(QString, key);
    QFETCH(int, notices);
    // Records the account type as seen during the notification, to prove that it comes after the
    // last change.
    SettingsObserver observer([this] { return settings().qifAccountType(); });
    {
        // Holds are counted. This one ends with the block, and the one taken by hand below is
        // nested inside it.
        BaseSettingsHandler::WriteHold outer(&settings());
        settings().holdWrites();
        settings().setQifAccountType(1);
        more(settings());
        settings().setQifAccountType(3);
        // Ends the inner hold only. The outer one still stands, so there is no write and no
        // notification yet, though readers already see 3.
        settings().releaseWrites();

        QCOMPARE(settings().qifAccountType(), 3);
        QVERIFY(!QFile::exists(m_path));
        QCOMPARE(observer.count, 0);
    }

    QCOMPARE(observer.count, notices);
    // The observer saw 3, the final value, and not the 1 that was set first.
    if (notices > 0)
        QCOMPARE(observer.values.value(0).toInt(), 3);
    QVERIFY(settings().flush());
    const QVariantMap file = readSettingsFile(m_path);
    QCOMPARE(file.value("QifAccountType").toInt(), 3);
    QCOMPARE(file.value(key).toInt(), 2);

    // The hold is gone: the next change reaches the file by itself, without a flush.
    settings().setQifAccountType(4);
    QTRY_COMPARE_WITH_TIMEOUT(readSettingsFile(m_path).value("QifAccountType").toInt(), 4, 10000);
}

void SettingsStoreTest::sameValuesDoNotRewriteTheFile_data()
{
    QTest::addColumn<Setter>("first");
    QTest::addColumn<Setter>("second");
    // Whether the second setter should cause the file to be written again.
    QTest::addColumn<bool>("rewritten");

    const auto qif = [](int type) {
        return Setter([type](SettingsHandler& s) { s.setQifAccountType(type); });
    };
    const auto begin = [](const QDateTime& date) {
        return Setter([date](SettingsHandler& s) { s.setReportsBeginDate(date); });
    };
    // Setting an empty list twice counts as no change, just like a repeated number or date.
    const Setter payees = [](SettingsHandler& s) { s.setReportsPayee({}); };
    QTest::newRow("same number") << qif(2) << qif(2) << false;
    QTest::newRow("other number") << qif(2) << qif(3) << true;
    QTest::newRow("same date") << begin(local(2013, 2, 3)) << begin(local(2013, 2, 3)) << false;
    QTest::newRow("other date") << begin(local(2013, 2, 3)) << begin(local(2013, 2, 4)) << true;
    QTest::newRow("same list") << payees << payees << false;
}

void SettingsStoreTest::sameValuesDoNotRewriteTheFile()
{
    QFETCH(Setter, first);
    QFETCH(Setter, second);
    QFETCH(bool, rewritten);
    first(settings());
    QVERIFY(settings().flush());
    QVERIFY(QFile::exists(m_path));
    // A rewrite replaces the file, so it would carry a time of now again.
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-30);
    {
        // The block closes the file before the store gets a chance to replace it.
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }

    second(settings());
    QVERIFY(settings().flush());

    // A rewrite would move the time about 30 days forward. The 60 seconds of slack allow for file
    // systems that round file times.
    QCOMPARE(QFileInfo(m_path).lastModified().toUTC() > past.addSecs(60), rewritten);
}

// Skipping equal values is right only while the file really holds them. After a failed write, or
// once the file has been deleted, setting the same value has to write it.
void SettingsStoreTest::failedOrMissingFileIsWrittenByTheNextSameValue()
{
    // The directory is created further down, so the first write fails.
    const QString path = m_documents->filePath("later/SettingsData.plist");
    {
        SettingsHandler store(path);
        store.setQifAccountType(2);
        QVERIFY(!store.flush());
        QVERIFY(!QFile::exists(path));

        QVERIFY(QDir(m_documents->path()).mkdir("later"));
        // Memory already holds 2 but the file doesn't, so this repeat can't be skipped.
        store.setQifAccountType(2);
        QVERIFY(store.flush());
        QCOMPARE(readSettingsFile(path).value("QifAccountType").toInt(), 2);

        QVERIFY(QFile::remove(path));
        // The last write succeeded, yet the file has gone since, so again the same value must be
        // written.
        store.setQifAccountType(2);
        QVERIFY(store.flush());
        QCOMPARE(readSettingsFile(path).value("QifAccountType").toInt(), 2);
    }
}

void SettingsStoreTest::manyChangesInARowCostFewWritesAndCloseWritesTheLast()
{
    QVERIFY(QDir(m_documents->path()).mkdir("burst"));
    const QString path = m_documents->filePath("burst/SettingsData.plist");
    // Held by pointer so the test can destroy the store halfway and then look at the file.
    auto store = std::make_unique<SettingsHandler>(path);
    // Makes 200 changes in all, two for each pass.
    for (int i = 1; i <= 100; ++i) {
        store->setQifAccountType(i);
        store->setReportsBeginDate(local(2013, 1, 1).addDays(i));
        // Readers see each value at once, whether or not the file has it yet.
        QCOMPARE(store->qifAccountType(), i);
    }
    QVERIFY(store->flush());
    // A burst folds into one write each time the worker comes round, plus the flush: far fewer
    // than one per change, even on a slow machine.
    QVERIFY2(store->fileWrites() >= 1 && store->fileWrites() <= 10,
             qPrintable(QString::number(store->fileWrites())));
    QVariantMap file = readSettingsFile(path);
    // The last value wins however the changes were folded together: 100 for the number, and 1
    // January plus 100 days, which is 11 April, for the date.
    QCOMPARE(file.value("QifAccountType").toInt(), 100);
    QCOMPARE(file.value("ReportsBeginDate").toString(),
             datewithstring::description(local(2013, 4, 11)));

    // Changed under a hold, which asks the worker for nothing: only the close can write it.
    store->holdWrites();
    store->setQifAccountType(101);
    // Destroying the store writes the pending change although the hold was never released.
    store.reset();
    QCOMPARE(readSettingsFile(path).value("QifAccountType").toInt(), 101);
}

void SettingsStoreTest::closingTheProfileWritesWhatAStoreHolderStillWaitsFor()
{
    // A second owner keeps the store alive past the closing of its profile, and its hold keeps the
    // change from being written until then.
    const std::shared_ptr<SettingsHandler> held = m_profile->settingsHandler();
    held->holdWrites();
    held->setQifAccountType(6);
    QVERIFY(!QFile::exists(m_path));

    // Another profile (here none) becomes the open one while the store lives on.
    m_open.reset();

    // Closing has to write in spite of the hold, or whatever opens this file next would miss the
    // change.
    QCOMPARE(readSettingsFile(m_path).value("QifAccountType").toInt(), 6);
    // Balances the hold taken above, now that the profile is no longer open.
    held->releaseWrites();
}

void SettingsStoreTest::aKillAfterAFlushLosesNothingFlushed()
{
    QProcess helper;
    // The build supplies the helper's path. The helper writes the same settings file this test
    // reads, while the test's own store has no changes to write over it.
    helper.start(QStringLiteral(SETTINGS_KILL_HELPER), {m_path});
    QVERIFY(helper.waitForFinished(120000));
    // The helper must end by being killed. A normal exit would mean the case was never tested.
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

    // What was flushed is there; the change after it may or may not be, but the file is whole.
    const QVariantMap file = readSettingsFile(m_path);
    QCOMPARE(file.value("QifAccountType").toInt(), 1);
    // 2 and 3 are both accepted because the kill may come before or after the last background
    // write.
    const int format = file.value("QIFDateFormatType").toInt();
    QVERIFY2(format == 2 || format == 3, qPrintable(QString::number(format)));
    // The store opened in init() never saw the helper's file, so it has to be made again.
    reopen();
    QCOMPARE(settings().qifAccountType(), 1);
}

void SettingsStoreTest::entityKeysResolveToTheLiveObjects()
{
    const auto food = entityWithKey<Categories>(*m_profile, "FOOD");
    // Used at the end, as a key that exists but belongs to another class.
    entityWithKey<Payee>(*m_profile, "PAYEE-1");

    settings().setIncomeCategory(food);
    QCOMPARE(settings().incomeCategory(), food);
    QCOMPARE(settings().incomeCategoryPrimaryKey(), QString("FOOD"));
    // No flush is needed: closing the old store writes the key. The category object is then
    // registered again, because the new profile starts without it.
    reopen();
    m_profile->setObject(food, "FOOD");
    QCOMPARE(settings().incomeCategory(), food);

    // A category without a key clears the choice, and that reaches the file too.
    settings().setIncomeCategory(std::make_shared<Categories>(Categories::blank));
    QVERIFY(!settings().incomeCategory());
    QVERIFY(settings().flush());
    // The entry is removed altogether, not stored as an empty key.
    QVERIFY(!readSettingsFile(m_path).contains("IncomeCategoryPrimaryKey"));

    // A key of another class's object resolves to nothing.
    settings().setOutcomeCategoryPrimaryKey("PAYEE-1");
    QVERIFY(!settings().outcomeCategory());
}

void SettingsStoreTest::transactionTypeFallsBackToExpenseAndRefusesOthers()
{
    QList<std::shared_ptr<TransactionType>> types;
    // Each type is registered under the fixed key for its identifier, which is how the fallback
    // can be found.
    for (qint32 id = 0; id < TransactionType::kIdentifierCount; ++id) {
        auto type = entityWithKey<TransactionType>(*m_profile,
                                                   TransactionType::primaryKeyForIndentifier(id));
        type->setIdentifier(id);
        types.append(type);
    }

    // With nothing stored, the answer is the type with identifier 0.
    QCOMPARE(settings().transactionType(), types[0]);
    QCOMPARE(settings().transactionType()->primaryKey(),
             QString("CEAFD00D-D319-4311-B405-A58CC28848D6"));

    settings().setTransactionType(types[2]);
    QCOMPARE(settings().transactionType(), types[2]);
    QVERIFY(settings().flush());

    // Both the bytes and the write count are kept, so even a rewrite with identical content would
    // be noticed.
    const QByteArray before = readBytes(m_path);
    const int writes = settings().fileWrites();
    // An object of another class, a blank type and null are all refused and leave the choice as it
    // was. This differs from the income category, where an entity without a key clears the choice.
    settings().setTransactionType(entityWithKey<Payee>(*m_profile, "PAYEE-1"));
    settings().setTransactionType(std::make_shared<TransactionType>(TransactionType::blank));
    settings().setTransactionType(nullptr);
    QVERIFY(settings().flush());
    QCOMPARE(settings().fileWrites(), writes);
    QCOMPARE(readBytes(m_path), before);
    QCOMPARE(settings().transactionType(), types[2]);
}

void SettingsStoreTest::listsSkipUnknownKeysAndAccountListsReadAsNothing()
{
    // Covers keys of no object, a key of another class's object, a text where a list belongs, and
    // a number among the keys.
    writeSettingsFile(m_path, {{"ReportsPayee", QVariantList{"GONE", "PAYEE-1", "GONE-2"}},
                               {"ReportsCategory", QVariantList{"GONE"}},
                               {"ReportsCashFlow", QVariantList{"GONE"}},
                               {"ExportCashFlow", QVariantList{"PAYEE-1"}},
                               {"ExportClassType", "not a list"},
                               {"FutureBalanceArray", QVariantList{"ACCOUNT-1", 7}}});
    reopen();
    // Registered after the reopen, since the old profile's objects don't carry over.
    const auto payee = entityWithKey<Payee>(*m_profile, "PAYEE-1");
    const auto account = entityWithKey<Balance>(*m_profile, "ACCOUNT-1");

    // Unknown keys on both sides are skipped and the known payee between them remains.
    QCOMPARE(settings().reportsPayee(), std::optional(QList<std::shared_ptr<Payee>>{payee}));
    // For categories a list with no known key is still a list, only empty. For accounts, next, the
    // same content reads as not set.
    QCOMPARE(settings().reportsCategory(), std::optional(QList<std::shared_ptr<Categories>>{}));
    QVERIFY(!settings().reportsCashFlow().has_value());
    QVERIFY(!settings().exportCashFlow().has_value());
    QVERIFY(!settings().exportClassType().has_value());
    // The 7 isn't a key and is skipped without spoiling the rest of the list.
    QCOMPARE(settings().futureBalanceArray(),
             std::optional(QList<std::shared_ptr<Balance>>{account}));
}

void SettingsStoreTest::addingToAnUnsetChartSelectionStartsFromCashAccountsAndCards()
{
    // Takes the place of the identity map logic that initTestCase registered under this name,
    // because the chart's starting accounts come from the account lists.
    LogicFactory::registerLogic("BalanceLogic", [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<AccountListsLogic>(provider));
    });
    // A logic registered first keeps its place.
    registerIdentityMapLogics();
    // Comes after the registration, so the new profile works with the new logic.
    reopen();

    const auto wallet = entityWithKey<Balance>(*m_profile, "WALLET");
    const auto purse = entityWithKey<Balance>(*m_profile, "PURSE");
    const auto visa = entityWithKey<Balance>(*m_profile, "VISA");
    const auto savings = entityWithKey<Balance>(*m_profile, "SAVINGS");
    AccountListsLogic::cash = {wallet, purse};
    AccountListsLogic::cards = {visa};

    // With nothing stored, the start is the cash accounts followed by the cards, and the new
    // account goes last.
    settings().futureBalanceArrayAddItem(savings);
    QVERIFY(settings().flush());
    const QVariantList expected{"WALLET", "PURSE", "VISA", "SAVINGS"};
    QCOMPARE(readSettingsFile(m_path).value("FutureBalanceArray").toList(), expected);

    // Once stored, the selection is the start; an account already there is added again.
    settings().futureBalanceArrayAddItem(wallet);
    // Removes only the first match. The list was wallet, purse, visa, savings, wallet; taking out
    // the leading wallet leaves the one just added at the end.
    settings().futureBalanceArrayRemoveItem(wallet);
    QCOMPARE(settings().futureBalanceArray(),
             std::optional(QList<std::shared_ptr<Balance>>{purse, visa, savings, wallet}));

    AccountListsLogic::cash.clear();
    AccountListsLogic::cards.clear();
    // Needed before the call below, which skips registered names and would otherwise leave this
    // test's logic in place for the tests that follow.
    LogicFactory::unregisterLogic("BalanceLogic");
    registerIdentityMapLogics();
}

void SettingsStoreTest::periodicityReadsEitherStoredForm_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<int>("count");

    // Taken from a new object instead of being written as a number, so the rows follow the class's
    // own default.
    const int newCount = Periodicity().count();
    QTest::newRow("nothing stored: monthly") << QVariantMap{} << 4 << false << newCount;
    // The older single number uses a different numbering from the type read back: 0 and 1 both
    // become 2, and 5 stays 5.
    QTest::newRow("older 0: weekly")
        << QVariantMap{{"PeriodicityType", 0}} << 2 << false << newCount;
    QTest::newRow("older 1: weekly")
        << QVariantMap{{"PeriodicityType", 1}} << 2 << false << newCount;
    // The older numbering had one value for this, which now takes three fields: type 2, marked
    // custom, with a count of 2.
    QTest::newRow("older 3: every two weeks")
        << QVariantMap{{"PeriodicityType", 3}} << 2 << true << 2;
    QTest::newRow("older 5: yearly")
        << QVariantMap{{"PeriodicityType", 5}} << 5 << false << newCount;
    // Text isn't converted here, so the default of 4 applies, while the plain number settings do
    // accept digits kept as text.
    QTest::newRow("older as text is ignored")
        << QVariantMap{{"PeriodicityType", "1"}} << 4 << false << newCount;
    // Both forms are present and disagree. If the older 1 were used, the type would be 2 instead
    // of 5.
    QTest::newRow("dictionary wins over the older form")
        << QVariantMap{{"PeriodicityType", 1},
                       {"Periodicity", QVariantMap{{"PeriodicityType", 5},
                                                   {"PeriodicityCustom", 1},
                                                   {"PeriodicityCount", 2}}}}
        << 5 << true << 2;
    // Once the dictionary exists, its absent fields read as 0 and not as the defaults 4 and
    // newCount. 256 has a low byte of 0, so custom is false.
    QTest::newRow("dictionary missing fields reads them as 0")
        << QVariantMap{{"Periodicity", QVariantMap{{"PeriodicityCustom", 256}}}} << 0 << false << 0;
}

void SettingsStoreTest::periodicityReadsEitherStoredForm()
{
    QFETCH(QVariantMap, stored);
    QFETCH(int, type);
    QFETCH(bool, custom);
    QFETCH(int, count);

    // With nothing to store no file is written at all, so the first row tests a store that is
    // really empty.
    if (!stored.isEmpty())
        writeSettingsFile(m_path, stored);
    reopen();

    const std::shared_ptr<Periodicity> rule = settings().periodicityType();
    QVERIFY(rule);
    QCOMPARE(rule->periodicityType(), type);
    QCOMPARE(rule->isCustom(), custom);
    QCOMPARE(rule->count(), count);
}

void SettingsStoreTest::filterTypesMapToCalendarUnits_data()
{
    // Tells which of the two conversions the row is for, since they number the units differently.
    QTest::addColumn<bool>("budget");
    QTest::addColumn<int>("filtrType");
    QTest::addColumn<periodmethods::CalendarUnit>("unit");

    using namespace periodmethods;
    QTest::newRow("register day") << false << 0 << kCalendarUnitDay;
    QTest::newRow("register week") << false << 1 << kCalendarUnitWeek;
    QTest::newRow("register month") << false << 2 << kCalendarUnitMonth;
    QTest::newRow("register year") << false << 3 << kCalendarUnitYear;
    // Numbers past either end of the range give no unit.
    QTest::newRow("register 4") << false << 4 << kCalendarUnitNone;
    QTest::newRow("register -1") << false << -1 << kCalendarUnitNone;
    // The budget's numbering has no day and so starts one unit later: 1 is a month here but a week
    // in the register.
    QTest::newRow("budget week") << true << 0 << kCalendarUnitWeek;
    QTest::newRow("budget month") << true << 1 << kCalendarUnitMonth;
    QTest::newRow("budget year") << true << 2 << kCalendarUnitYear;
    QTest::newRow("budget custom") << true << 3 << kCalendarUnitNone;
}

void SettingsStoreTest::filterTypesMapToCalendarUnits()
{
    QFETCH(bool, budget);
    QFETCH(int, filtrType);
    QFETCH(periodmethods::CalendarUnit, unit);

    // Both conversions are static and need no open store.
    QCOMPARE(budget ? SettingsHandler::convertBudgetFiltrType(filtrType)
                    : SettingsHandler::convertFiltrType(filtrType),
             unit);
}

void SettingsStoreTest::periodLengthCountsCalendarDays_data()
{
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("length");

    // The length is the number of whole days between the two, plus one so that both ends count: 30
    // + 1 = 31.
    QTest::newRow("March, across the spring change")
        << local(2013, 3, 1) << local(2013, 3, 31) << 31;
    // The extra hour on 27 October makes this 721 hours instead of 720, and the result must still
    // be 31.
    QTest::newRow("October, across the autumn change")
        << local(2013, 10, 1) << local(2013, 10, 31) << 31;
    // Less than a whole day lies between the two, so the length is 0 + 1 = 1.
    QTest::newRow("one day") << local(2013, 3, 5) << local(2013, 3, 5, 18, 0) << 1;
    // 36 hours hold one whole day, which gives 1 + 1 = 2 even though the period touches three
    // dates.
    QTest::newRow("end before the begin's hour")
        << local(2013, 3, 1, 18, 0) << local(2013, 3, 3, 6, 0) << 2;
}

void SettingsStoreTest::periodLengthCountsCalendarDays()
{
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(int, length);

    QCOMPARE(SettingsHandler::periodLenght(begin, end), length);
}

void SettingsStoreTest::openProfileFillsEveryProfileSlot()
{
    // Opening a profile sets three global slots, and each must give the very object the profile
    // holds, not a copy.
    QCOMPARE(SettingsHandler::defaultBaseSettingHandler(), m_profile->settingsHandler());
    QCOMPARE(ProfileServices::current(), std::static_pointer_cast<ProfileServices>(m_profile));
    QCOMPARE(Formatters::openProfileFormatters(), m_profile->formatters());

    settings().setBudgetPeriodBeginDate(local(2013, 3, 4));
    settings().setBudgetPeriodEndDate(local(2013, 3, 10));
    // From 4 to 10 March there are six days between the dates, plus one, which gives 7.
    QCOMPARE(settings().budgetPeriodLenght(), 7);

    // The profile object itself is still alive here, so the slots must be emptied by closing it
    // and not by its destruction.
    m_open.reset();
    QVERIFY(!SettingsHandler::defaultBaseSettingHandler());
    QVERIFY(!ProfileServices::current());
    QVERIFY(!Formatters::openProfileFormatters());
}

// Runs with an event loop but no display. The moc output is included below because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
