#include "ProfileListTestSupport.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/AccountDataProvider.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// The profile holds the digest of its PIN and not the digits: after setPassword("2468") the tests
// expect password() to answer this text.
const QString kDigestOf2468 = QStringLiteral("e82c4b19b8151ddc25d4d93baf7b908f");
const QString kDigestOfAbc = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
// A successful reset leaves this digest in the keychain while hasPassword() answers false, so a
// PIN can be absent although an entry is stored.
const QString kDigestOfNothing = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

// Keeps the order of the events, so comparing the list checks which events were sent, how many,
// and in what sequence.
QStringList eventNames(const RecordingAnalyticsSink& sink)
{
    QStringList names;
    for (const AnalyticsEvent& event : sink.events())
        names.append(event.name);
    return names;
}

// Seconds since 1970, the stored form of a transaction's date.
double storedDate(const QDateTime& moment)
{
    // The count is taken in UTC whatever the zone of the moment, and milliseconds are dropped. In
    // Berlin, 00:30 on 14 May 2013 is 22:30 UTC on 13 May and is stored as 1368484200.
    return double(moment.toSecsSinceEpoch());
}

} // namespace

class ProfileLoginTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every data row, not just around every slot, so
    // wrong-entry counts and recorded alerts never carry over from one row to the next.
    void init();
    void cleanup();

    void typedPinIsComparedWithTheHeldDigest_data();
    void typedPinIsComparedWithTheHeldDigest();
    void wrongEntriesInARowTurnIntoTheRecoveryOffer_data();
    void wrongEntriesInARowTurnIntoTheRecoveryOffer();
    void recoveryOfferOpensTheRecoveryScreenOnlyFromItsButton_data();
    void recoveryOfferOpensTheRecoveryScreenOnlyFromItsButton();
    void knownTransactionClearsThePin_data();
    void knownTransactionClearsThePin();
    void recoveryWithoutProofMaterialFailsAndCreatesNothing_data();
    void recoveryWithoutProofMaterialFailsAndCreatesNothing();
    void recoveryRefusedByTheKeychainKeepsThePin();

private:
    // The last profile, PIN "2468", with a profile database holding three accounts and one
    // transaction as given.
    std::shared_ptr<UserAccount> makeLastProfile(int type, const QString& plan,
                                                 const QDateTime& date, const QString& account);

    // Also gives access to the test keychain, through which
    // recoveryRefusedByTheKeychainKeepsThePin() makes changes fail.
    std::unique_ptr<test::TestDocuments> m_documents;
    // Shared with ShellHooks, which gets the same object as its current hooks; the test keeps its
    // own pointer to read what was recorded.
    std::shared_ptr<RecordingShellHooks> m_hooks;
    std::shared_ptr<RecordingAnalyticsSink> m_events;
    std::unique_ptr<AccountDataProvider> m_provider;
};

void ProfileLoginTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    m_events = std::make_shared<RecordingAnalyticsSink>();
    Analytics::instance().setSink(m_events);
    // Registered before the provider is made, so that the logic it later answers from
    // accountLogic() is the fake one, which knownTransactionClearsThePin() casts to and reads.
    test::FakeAccountLogic::registerForTests();
    m_provider = std::make_unique<AccountDataProvider>();
}

// Undoes init() backwards. The provider goes first, while the logic, hooks and sink it may use are
// still in place, and the folder goes last, after everything that could have files in it.
void ProfileLoginTest::cleanup()
{
    m_provider.reset();
    test::FakeAccountLogic::unregisterForTests();
    Analytics::instance().setSink(nullptr);
    ShellHooks::setCurrent(nullptr);
    m_events.reset();
    m_hooks.reset();
    m_documents.reset();
}

// Answers nullptr when any step fails, because QVERIFY returns without a value and cannot be used
// in a function that has a result. Callers must check the pointer before they go on.
std::shared_ptr<UserAccount> ProfileLoginTest::makeLastProfile(int type, const QString& plan,
                                                               const QDateTime& date,
                                                               const QString& account)
{
    auto profile = std::make_shared<UserAccount>();
    profile->setPassword(QStringLiteral("2468"));
    // The PIN has to be in the keychain before a recovery test starts, since those tests compare
    // the entry afterwards. The folder must exist too, because SQLite creates a missing file but
    // not a missing directory.
    if (!profile->savePasswordToKeychain() || !QDir().mkpath(profile->accountPath()))
        return nullptr;

    // Only the columns the proof reads.
    test::SqlFile database(profile->accountPath() + QStringLiteral("/database.sql"));
    // Two of the three names contain "Bank", which gives the row about the first matching account
    // a second candidate to pass over.
    if (!database.exec("CREATE TABLE balance (primaryKey TEXT, name TEXT);"
                       "CREATE TABLE transactions (sum DOUBLE, date DOUBLE, planPrimaryKey TEXT, "
                       "transactionTypePrimaryKey TEXT, cashFlowPrimaryKey TEXT);"
                       "INSERT INTO balance VALUES ('B1', 'Main Bank'), ('B2', 'Visa'), "
                       "('B3', 'Bank Two');"))
        return nullptr;
    // The prepare is not checked on its own: if it fails, the statement stays null, the step does
    // not answer SQLITE_DONE, and the helper returns nullptr.
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database.handle(), "INSERT INTO transactions VALUES (42.5, ?, ?, ?, ?)", -1,
                       &insert, nullptr);
    // Parameters count from 1 and the sum is a literal, so parameter 1 is the second column, the
    // date, and parameter 4 is the account's key.
    sqliteBindDouble(insert, 1, storedDate(date));
    sqliteBindString(insert, 2, plan);
    sqliteBindString(insert, 3, TransactionType::primaryKeyForIndentifier(type));
    sqliteBindString(insert, 4, account);
    const bool inserted = sqlite3_step(insert) == SQLITE_DONE;
    // Finalized before the result is judged, so that the statement is released on both paths and
    // cannot keep the connection open.
    sqlite3_finalize(insert);
    if (!inserted)
        return nullptr;

    // Set only once the whole fixture stands. resetLastAccountPassword() takes no profile argument
    // and works on this one.
    m_provider->setLastAccount(profile);
    return profile;
}

void ProfileLoginTest::typedPinIsComparedWithTheHeldDigest_data()
{
    QTest::addColumn<QString>("heldDigest");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("the PIN") << kDigestOf2468 << "2468" << true;
    QTest::newRow("one digit off") << kDigestOf2468 << "2469" << false;
    QTest::newRow("letter case counts") << kDigestOfAbc << "ABC" << false;
    QTest::newRow("same letters") << kDigestOfAbc << "abc" << true;
    QTest::newRow("no PIN takes nothing") << ""
                                          << "" << true;
    // The form a reset leaves behind, so a profile whose PIN was cleared must still be able to log
    // in.
    QTest::newRow("no PIN kept as a digest") << kDigestOfNothing << "" << true;
    QTest::newRow("no PIN refuses a PIN") << ""
                                          << "0" << false;
}

void ProfileLoginTest::typedPinIsComparedWithTheHeldDigest()
{
    QFETCH(QString, heldDigest);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    auto profile = std::make_shared<UserAccount>();
    // Puts the digest in place directly instead of going through setPassword(), so only
    // checkPassword() has to digest anything here.
    profile->setPasswordDigest(heldDigest);

    QCOMPARE(m_provider->checkPassword(typed, profile), accepted);
    // The provider is new for each row, so the count starts at 0: one refused entry makes it 1 and
    // brings one alert, an accepted one leaves both at 0.
    QCOMPARE(m_provider->countInvalidPasswordEntry(), accepted ? 0 : 1);
    QCOMPARE(m_hooks->errorAlerts().size(), accepted ? 0 : 1);
}

void ProfileLoginTest::wrongEntriesInARowTurnIntoTheRecoveryOffer_data()
{
    QTest::addColumn<bool>("recoveryAllowed");
    QTest::addColumn<QString>("entries"); // x wrong, o right
    QTest::addColumn<QString>("shown");   // p plain alert, o offer

    // Wrong entries one to three bring the plain alert, the fourth and fifth the offer.
    QTest::newRow("fourth and later wrong entries offer recovery") << true << "xxxxx"
                                                                   << "pppoo";
    // Eight entries but seven alerts: three plain ones, nothing for the correct entry, three plain
    // ones again, and the offer only at the fourth wrong entry after it. Without the restart the
    // offer would come at the fifth entry.
    QTest::newRow("a correct entry starts the count again") << true << "xxxoxxxx"
                                                            << "ppppppo";
    QTest::newRow("two wrong, one right, one wrong") << true << "xxox"
                                                     << "ppp";
    QTest::newRow("without recovery only plain alerts") << false << "xxxxx"
                                                        << "ppppp";
}

void ProfileLoginTest::wrongEntriesInARowTurnIntoTheRecoveryOffer()
{
    QFETCH(bool, recoveryAllowed);
    QFETCH(QString, entries);
    QFETCH(QString, shown);

    auto profile = std::make_shared<UserAccount>();
    profile->setPassword(QStringLiteral("2468"));
    profile->setEnableResetPassword(recoveryAllowed);
    for (const QChar entry : entries) {
        const bool right = entry == QLatin1Char('o');
        QCOMPARE(m_provider->checkPassword(right ? QStringLiteral("2468") : QStringLiteral("1111"),
                                           profile),
                 right);
    }

    const QString title = Strings::text("ErrorLoginMessage");
    QStringList expected;
    for (const QChar kind : shown) {
        expected.append(kind == QLatin1Char('p') ? QStringLiteral("error: ") + title
                                                 : QStringLiteral("offer 2453: ") + title);
    }
    // The calls form one sequence over both kinds of alert, so an offer out of turn, or anything
    // shown for a correct entry, breaks the comparison.
    QCOMPARE(m_hooks->calls(), expected);
}

void ProfileLoginTest::recoveryOfferOpensTheRecoveryScreenOnlyFromItsButton_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("opens");

    QTest::newRow("forgot password") << 1 << true;
    QTest::newRow("close") << 0 << false;
}

void ProfileLoginTest::recoveryOfferOpensTheRecoveryScreenOnlyFromItsButton()
{
    QFETCH(int, button);
    QFETCH(bool, opens);

    auto profile = std::make_shared<UserAccount>();
    profile->setPassword(QStringLiteral("2468"));
    // Four wrong entries are the fewest that bring the offer. Recovery is not switched on here, so
    // the test also relies on a new account allowing it.
    for (int i = 0; i < 4; ++i)
        QVERIFY(!m_provider->checkPassword(QStringLiteral("1111"), profile));

    QCOMPARE(m_hooks->offers().size(), 1);
    const AlertOffer offer = m_hooks->offers().first();
    QCOMPARE(offer.title, Strings::text("ErrorLoginMessage"));
    QVERIFY(offer.message.isEmpty());
    QCOMPARE(offer.cancelButtonTitle, Strings::text("CloseButtonTitle"));
    QCOMPARE(offer.otherButtonTitles, QStringList{Strings::text("ForgotPassword")});
    QCOMPARE(offer.tag, AccountDataProvider::kForgotPasswordOfferTag);

    // The first argument picks the first recorded offer, the second the button: 0 is the close
    // button and 1 the first of the other buttons. The stray answer that follows also uses button
    // 1, so only its tag can keep the screen shut.
    QVERIFY(m_hooks->answerOffer(0, button));
    // Another alert's answer never opens the screen.
    m_provider->alertViewClickedButtonAtIndex(888, 1);

    QCOMPARE(m_hooks->forgotPasswordCount(), opens ? 1 : 0);
    QCOMPARE(eventNames(*m_events),
             opens ? QStringList{QStringLiteral("Forgot Password - Open View")} : QStringList{});
}

void ProfileLoginTest::knownTransactionClearsThePin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("sum");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<QString>("storedPlan");
    QTest::addColumn<QDate>("storedDay");
    QTest::addColumn<QTime>("storedTime");
    QTest::addColumn<QString>("storedAccount");
    QTest::addColumn<bool>("found");

    const QDate may14(2013, 5, 14);
    const QDate may15(2013, 5, 15);
    const QTime noon(12, 0);
    const QString main = QStringLiteral("B1");
    // Kept as an int because Qt Test insists that a streamed value has exactly the type its column
    // was declared with; the other types are cast in their rows for the same reason.
    const int expense = TransactionType::Expense;

    QTest::newRow("name in other letter case")
        << "main bank" << 42.50 << may14 << expense << "" << may14 << noon << main << true;
    QTest::newRow("name without its blank")
        << "MainBank" << 42.50 << may14 << expense << "" << may14 << noon << main << true;
    QTest::newRow("part of the name")
        << "ain Ba" << 42.50 << may14 << expense << "" << may14 << noon << main << true;
    QTest::newRow("an income") << "main bank" << 42.50 << may14 << int(TransactionType::Income)
                               << "" << may14 << noon << main << true;
    // In UTC this moment still belongs to 13 May, so a search by UTC day would miss it.
    QTest::newRow("just after local midnight")
        << "main bank" << 42.50 << may14 << expense << "" << may14 << QTime(0, 30) << main << true;
    QTest::newRow("last second of the day") << "main bank" << 42.50 << may14 << expense << ""
                                            << may14 << QTime(23, 59, 59) << main << true;

    QTest::newRow("one cent more")
        << "main bank" << 42.51 << may14 << expense << "" << may14 << noon << main << false;
    QTest::newRow("the next day") << "main bank" << 42.50 << may15 << expense << "" << may14 << noon
                                  << main << false;
    // Together with the row for 23:59:59 this fixes the range searched: from local midnight of the
    // day, included, up to the next midnight, excluded.
    QTest::newRow("stored at the next midnight")
        << "main bank" << 42.50 << may14 << expense << "" << may15 << QTime(0, 0) << main << false;
    QTest::newRow("another account's name")
        << "Visa" << 42.50 << may14 << expense << "" << may14 << noon << main << false;
    // As a LIKE pattern, a percent sign would match every account name and let anyone past the
    // name question.
    QTest::newRow("percent is no wildcard")
        << "%" << 42.50 << may14 << expense << "" << may14 << noon << main << false;
    QTest::newRow("underscore is no wildcard")
        << "_" << 42.50 << may14 << expense << "" << may14 << noon << main << false;
    // Blanks are ignored when names are compared, as the "MainBank" row shows. This entry would
    // then shrink to nothing, which is part of every name, so it has to be refused.
    QTest::newRow("blanks only") << "   " << 42.50 << may14 << expense << "" << may14 << noon
                                 << main << false;
    QTest::newRow("an asset purchase")
        << "main bank" << 42.50 << may14 << int(TransactionType::AssetPurchase) << "" << may14
        << noon << main << false;
    QTest::newRow("an occurrence of a plan")
        << "main bank" << 42.50 << may14 << expense << "P1" << may14 << noon << main << false;
    // "Bank" is part of both "Main Bank" and "Bank Two". The search settles on B1 and does not go
    // on to B3, where the transaction is.
    QTest::newRow("only the first account that matches is searched")
        << "Bank" << 42.50 << may14 << expense << "" << may14 << noon << "B3" << false;
}

void ProfileLoginTest::knownTransactionClearsThePin()
{
    QFETCH(QString, name);
    QFETCH(double, sum);
    QFETCH(QDate, day);
    QFETCH(int, storedType);
    QFETCH(QString, storedPlan);
    QFETCH(QDate, storedDay);
    QFETCH(QTime, storedTime);
    QFETCH(QString, storedAccount);
    QFETCH(bool, found);

    // Midnight here is 22:00 the day before in UTC, so a day taken in UTC misses.
    test::ScopedTimeZone zone("Europe/Berlin");
    // QDateTime takes its date and time as local, so the zone has to be set before the stored
    // moment and the one asked for are built.
    const std::shared_ptr<UserAccount> profile =
        makeLastProfile(storedType, storedPlan, QDateTime(storedDay, storedTime), storedAccount);
    QVERIFY(profile != nullptr);

    // Asks for 18:30 while no row stores that time: only the day may count.
    const bool reset =
        m_provider->resetLastAccountPassword(name, sum, QDateTime(day, QTime(18, 30)));

    QCOMPARE(reset, found);
    test::FakeAccountLogic* logic =
        dynamic_cast<test::FakeAccountLogic*>(m_provider->accountLogic());
    QVERIFY(logic != nullptr);
    // Success has to show in every place at once: the profile in memory, the one edit passed on
    // with sending, the keychain, the message to the user and the analytics event.
    if (found) {
        QVERIFY(!profile->hasPassword());
        QCOMPARE(logic->editedWithSending, QList<bool>{true});
        QCOMPARE(KeychainItemWrapper(profile->primaryKey(), KeychainItemWrapper::ProfilePin{})
                     .password(),
                 kDigestOfNothing);
        QCOMPARE(m_hooks->alerts(), QStringList{Strings::text("ForgotPasswordSuccessful")});
        QCOMPARE(eventNames(*m_events),
                 QStringList{QStringLiteral("Forgot Password - Successfully Reset Password")});
    } else {
        QCOMPARE(profile->password(), kDigestOf2468);
        QVERIFY(logic->editedWithSending.isEmpty());
        QCOMPARE(m_hooks->alerts(), QStringList{Strings::text("ForgotMessageTransactionNotFound")});
        QVERIFY(m_events->events().isEmpty());
    }
    // A transaction that is not found is an ordinary answer, told by a plain alert; error alerts
    // are for failures such as a refused keychain.
    QVERIFY(m_hooks->errorAlerts().isEmpty());
}

void ProfileLoginTest::recoveryWithoutProofMaterialFailsAndCreatesNothing_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("no last profile") << "profile";
    QTest::newRow("no profile database") << "database";
    QTest::newRow("no date") << "date";
}

// Starts from a fixture and a question that would succeed, then takes one thing away, so the
// failure can only come from what is missing.
void ProfileLoginTest::recoveryWithoutProofMaterialFailsAndCreatesNothing()
{
    QFETCH(QString, missing);

    const QDateTime noon(QDate(2013, 5, 14), QTime(12, 0));
    const std::shared_ptr<UserAccount> profile =
        makeLastProfile(TransactionType::Expense, QString(), noon, QStringLiteral("B1"));
    QVERIFY(profile != nullptr);
    const QString database = profile->accountPath() + QStringLiteral("/database.sql");
    // The local pointer keeps the profile alive after the provider lets go of it, so its PIN can
    // still be compared below.
    if (missing == QLatin1String("profile"))
        m_provider->setLastAccount(nullptr);
    if (missing == QLatin1String("database"))
        QVERIFY(QFile::remove(database));

    QVERIFY(!m_provider->resetLastAccountPassword(
        QStringLiteral("Main Bank"), 42.50, missing == QLatin1String("date") ? QDateTime() : noon));

    QCOMPARE(profile->password(), kDigestOf2468);
    QCOMPARE(m_hooks->alerts(), QStringList{Strings::text("ForgotMessageTransactionNotFound")});
    // Opening a missing file with SQLite's create flag would leave an empty database behind; the
    // removed file must still be absent after the search.
    QCOMPARE(QFileInfo::exists(database), missing != QLatin1String("database"));
}

void ProfileLoginTest::recoveryRefusedByTheKeychainKeepsThePin()
{
    const QDateTime noon(QDate(2013, 5, 14), QTime(12, 0));
    const std::shared_ptr<UserAccount> profile =
        makeLastProfile(TransactionType::Expense, QString(), noon, QStringLiteral("B1"));
    QVERIFY(profile != nullptr);
    // Set after makeLastProfile(), which needs the keychain to accept the PIN first.
    m_documents->keychain().setRefusingChanges(true);

    QVERIFY(!m_provider->resetLastAccountPassword(QStringLiteral("Main Bank"), 42.50, noon));

    // The transaction matches, so only the save fails. Memory and keychain must then agree on the
    // old PIN: clearing one alone would change which PIN works after a restart.
    QCOMPARE(profile->password(), kDigestOf2468);
    QCOMPARE(
        KeychainItemWrapper(profile->primaryKey(), KeychainItemWrapper::ProfilePin{}).password(),
        kDigestOf2468);
    QCOMPARE(m_hooks->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
    QVERIFY(m_hooks->alerts().isEmpty());
    QVERIFY(m_events->events().isEmpty());
}

QTEST_GUILESS_MAIN(ProfileLoginTest)
#include "tst_profilelogin.moc"
