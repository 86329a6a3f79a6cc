/*
 * Tests password items against an in-memory keychain that can refuse changes, answer late, answer
 * twice or not at all. init() installs a fresh store before each test, and items built afterwards
 * read and write through it, so a second item with the same service and account shows what was
 * really stored rather than what the first one remembers. The tests keep three outcomes apart: a
 * value found, no value stored, and a keychain that gave no usable answer. The backend and the
 * answer bound are static, so they are reset between tests.
 */
#include "foundation/Log.h"
#include "platform/KeychainItem.h"

#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>
#include <vector>

using namespace dorvask;

namespace {

// A keychain that cannot be read, the way a store that is not running answers.
class UnreadableKeychain final : public KeychainBackend
{
public:
    KeychainReadResult read(const QString&, const QString&) override { return failedRead(); }
    // Changes succeed although reads fail, so a test can see that clearing a password works even
    // when the old value is unknown.
    KeychainResult write(const QString&, const QString&, const QString&) override
    {
        return {KeychainStatus::Ok, {}};
    }
    KeychainResult remove(const QString&, const QString&) override
    {
        return {KeychainStatus::Ok, {}};
    }
    KeychainReadResult readFirst(const QString&) override { return failedRead(); }

private:
    // Failed, not NotFound: the caller must not conclude that no password exists. The text gives
    // lastError() something to report.
    static KeychainReadResult failedRead()
    {
        KeychainReadResult result;
        result.status = KeychainStatus::Failed;
        result.error = "no secret service";
        return result;
    }
};

} // namespace

class KeychainItemTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void passwordLivesUnderItsServiceAndAccount_data();
    void passwordLivesUnderItsServiceAndAccount();
    void profileItemsLiveUnderTheProgramsIdentifier();
    void missingItemReadsAsNoPassword();
    void refusedWriteIsReportedAndOldValueStays();
    void refusedResetIsReportedAndOldValueStays();
    void unreadableKeychainIsNotTakenForNoPassword();
    void samePasswordTwiceWritesTheKeychainOnce();
    void nullPasswordStoresNothing();
    void itemWithoutAccountReadsTheFirstItemOfItsIdentifier();
    void failuresNeverLogThePassword();
    void itemsWrittenFromManyThreadsAreAllKept();
    void callerRunsNoEventsWhileTheKeychainAnswersLate_data();
    void callerRunsNoEventsWhileTheKeychainAnswersLate();
    void keychainThatAnswersLateTwiceOrNeverGivesOneAnswer_data();
    void keychainThatAnswersLateTwiceOrNeverGivesOneAnswer();

private:
    // The same store the items work on, kept here so that tests can steer it, read it directly and
    // count its changes.
    std::shared_ptr<InMemoryKeychainBackend> m_keychain;
};

void KeychainItemTest::init()
{
    // A new store for each test starts its counts at zero, and installing it also displaces the
    // unreadable keychain that some tests leave behind.
    m_keychain = std::make_shared<InMemoryKeychainBackend>();
    KeychainItem::setBackend(m_keychain);
}

void KeychainItemTest::cleanup()
{
    // The bound is shared by all backends, so the 200 ms set by one test would otherwise still
    // apply in the next.
    KeychainBackend::setAnswerBound(std::chrono::milliseconds(0));
}

void KeychainItemTest::cleanupTestCase()
{
    KeychainItem::setBackend(nullptr);
}

void KeychainItemTest::passwordLivesUnderItsServiceAndAccount_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("newPassword");

    QTest::newRow("profile password") << "ZembrikiPadPassword"
                                      << "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"
                                      << "secret"
                                      << "other";
    QTest::newRow("bank password") << "ZembrikiPadPassword"
                                   << "ACCOUNT-KEY-PROFILE-KEY"
                                   << "bank pass"
                                   << "bank pass 2";
    QTest::newRow("another service") << "OtherService"
                                     << "key"
                                     << "one"
                                     << "two";
    QTest::newRow("non-latin text")
        << "ZembrikiPadPassword"
        << "key" << QString::fromUtf8("пароль €") << QString::fromUtf8("密码");
    // An empty text is a value like any other here: after the overwrite a fresh item must report
    // Ok, not NotFound.
    QTest::newRow("overwritten with the empty text") << "ZembrikiPadPassword"
                                                     << "key"
                                                     << "secret"
                                                     << "";
}

void KeychainItemTest::passwordLivesUnderItsServiceAndAccount()
{
    QFETCH(QString, service);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, newPassword);

    KeychainItem item(service, account);
    QVERIFY(item.setPassword(password));
    QCOMPARE(item.password(), password);
    // A second item has nothing remembered, so this value must come from the store.
    QCOMPARE(KeychainItem(service, account).password(), password);

    // Neither a neighbour account nor the same account under another service sees it.
    QCOMPARE(KeychainItem(service, account + "-other").loadStatus(), KeychainStatus::NotFound);
    QCOMPARE(KeychainItem(service + "Other", account).loadStatus(), KeychainStatus::NotFound);

    QVERIFY(item.setPassword(newPassword));
    QCOMPARE(item.password(), newPassword);
    KeychainItem reread(service, account);
    QCOMPARE(reread.loadStatus(), KeychainStatus::Ok);
    QCOMPARE(reread.password(), newPassword);
    // Overwriting replaces the entry; a count of 2 would mean that the new value was added beside
    // the old one.
    QCOMPARE(m_keychain->itemCount(), 1);

    QVERIFY(item.resetKeychainItem());
    // QString compares null and empty as equal, so this accepts either; the NotFound status below
    // is what shows that the entry is gone.
    QCOMPARE(item.password(), QString());
    KeychainItem afterReset(service, account);
    QCOMPARE(afterReset.loadStatus(), KeychainStatus::NotFound);
    QCOMPARE(afterReset.password(), QString());
    QCOMPARE(m_keychain->itemCount(), 0);

    // Deleting what is already gone is not a failure.
    QVERIFY(afterReset.resetKeychainItem());
}

void KeychainItemTest::profileItemsLiveUnderTheProgramsIdentifier()
{
    // With one argument, the text is the account and the service is the default identifier.
    KeychainItem item("PROFILE-KEY");
    QCOMPARE(item.identifier(), QString("ZembrikiPadPassword"));
    QVERIFY(item.setPassword("secret"));

    // Reads past KeychainItem, so an item that saved and loaded under the same wrong name would
    // still be caught.
    const KeychainReadResult stored = m_keychain->read("ZembrikiPadPassword", "PROFILE-KEY");
    QCOMPARE(stored.status, KeychainStatus::Ok);
    QCOMPARE(stored.password, QString("secret"));
}

void KeychainItemTest::missingItemReadsAsNoPassword()
{
    KeychainItem item("NEVER-STORED");
    QCOMPARE(item.loadStatus(), KeychainStatus::NotFound);
    QVERIFY(item.password().isEmpty());
    // Storing "no password" for an item that has none writes nothing.
    QVERIFY(item.setPassword(""));
    QCOMPARE(m_keychain->changeCount(), 0);
}

void KeychainItemTest::refusedWriteIsReportedAndOldValueStays()
{
    KeychainItem item("PROFILE-KEY");
    QVERIFY(item.setPassword("old"));

    m_keychain->setRefusingChanges(true);
    // The item may take over the new value only once the keychain has accepted it. If it
    // remembered "new" after this refusal, the retry below would look like an unchanged password
    // and be skipped without writing.
    QVERIFY(!item.setPassword("new"));
    QVERIFY(!item.lastError().isEmpty());
    QCOMPARE(item.password(), QString("old"));
    QCOMPARE(KeychainItem("PROFILE-KEY").password(), QString("old"));

    // Once the keychain takes changes again the same call goes through.
    m_keychain->setRefusingChanges(false);
    QVERIFY(item.setPassword("new"));
    QCOMPARE(KeychainItem("PROFILE-KEY").password(), QString("new"));
}

void KeychainItemTest::refusedResetIsReportedAndOldValueStays()
{
    KeychainItem item("PROFILE-KEY");
    QVERIFY(item.setPassword("old"));

    m_keychain->setRefusingChanges(true);
    // As with a refused write, the item must not forget its password while the keychain still
    // holds it.
    QVERIFY(!item.resetKeychainItem());
    QCOMPARE(item.password(), QString("old"));
    QCOMPARE(KeychainItem("PROFILE-KEY").password(), QString("old"));
}

void KeychainItemTest::unreadableKeychainIsNotTakenForNoPassword()
{
    KeychainItem::setBackend(std::make_shared<UnreadableKeychain>());
    KeychainItem item("PROFILE-KEY");
    // Unlike a missing item, which reports NotFound, an unreadable one has an unknown value.
    QCOMPARE(item.loadStatus(), KeychainStatus::Failed);
    QVERIFY(!item.reload());
    QVERIFY(!item.lastError().isEmpty());
    // The item may hold a password, so clearing it must still reach the keychain.
    QVERIFY(item.setPassword(""));
    // This backend's reads always fail, so Ok can only stem from the accepted write, not from
    // reading again.
    QCOMPARE(item.loadStatus(), KeychainStatus::Ok);
}

void KeychainItemTest::samePasswordTwiceWritesTheKeychainOnce()
{
    KeychainItem item("PROFILE-KEY");
    QVERIFY(item.setPassword("secret"));
    QVERIFY(item.setPassword("secret"));
    // The second call succeeds without reaching the keychain, because the item already holds that
    // value.
    QCOMPARE(m_keychain->changeCount(), 1);

    // A fresh item holds the stored value, so it does not write it again either.
    KeychainItem again("PROFILE-KEY");
    QVERIFY(again.setPassword("secret"));
    QCOMPARE(m_keychain->changeCount(), 1);
}

void KeychainItemTest::nullPasswordStoresNothing()
{
    KeychainItem item("PROFILE-KEY");
    QVERIFY(item.setPassword("secret"));
    // A null string means that no password was given, unlike an empty one, which overwrites. The
    // call reports success and leaves the stored value alone.
    QVERIFY(item.setPassword(QString()));
    QCOMPARE(item.password(), QString("secret"));
    QCOMPARE(KeychainItem("PROFILE-KEY").password(), QString("secret"));
}

void KeychainItemTest::itemWithoutAccountReadsTheFirstItemOfItsIdentifier()
{
    // Stored first of all but under another service, so "elsewhere" would come back if the search
    // ignored the identifier.
    QVERIFY(KeychainItem("OtherService", QString("FIRST")).setPassword("elsewhere"));
    // The names sort the opposite way to the order of adding, so getting "first" shows that
    // insertion order decides and not the account's name.
    QVERIFY(KeychainItem("SECOND-ADDED-FIRST").setPassword("first"));
    QVERIFY(KeychainItem("FIRST-ADDED-SECOND").setPassword("second"));

    // nullopt means that no account is named, so the item looks up the first entry of its
    // identifier.
    KeychainItem any(KeychainItem::defaultIdentifier(), std::nullopt);
    QCOMPARE(any.loadStatus(), KeychainStatus::Ok);
    QCOMPARE(any.password(), QString("first"));

    // Without an account the item cannot say where a new value belongs.
    QVERIFY(!any.setPassword("changed"));
    QCOMPARE(KeychainItem("SECOND-ADDED-FIRST").password(), QString("first"));

    QCOMPARE(KeychainItem("EmptyService", std::nullopt).loadStatus(), KeychainStatus::NotFound);
}

void KeychainItemTest::failuresNeverLogThePassword()
{
    const QString password = "correct horse battery staple";
    // Capturing starts before any failure is provoked. The calls below then fail in three ways: a
    // refused add, a refused delete and an unreadable store.
    ScopedLogCapture log;

    KeychainItem item("PROFILE-KEY");
    m_keychain->setRefusingChanges(true);
    QVERIFY(!item.setPassword(password));
    QVERIFY(!item.resetKeychainItem());
    KeychainItem::setBackend(std::make_shared<UnreadableKeychain>());
    QVERIFY(!item.reload());

    // These two checks prove that the failures were logged at all; without them an empty log would
    // pass the password check.
    QVERIFY(log.contains("Couldn't add the Keychain Item."));
    QVERIFY(log.contains("Problem deleting current dictionary."));
    QVERIFY(!log.contains(password));
    QVERIFY(!item.lastError().contains(password));
}

void KeychainItemTest::itemsWrittenFromManyThreadsAreAllKept()
{
    constexpr int threadCount = 8;
    constexpr int itemsPerThread = 25;
    std::vector<std::thread> threads;
    // A failed QVERIFY would only return from the thread's lambda, so the threads count failures
    // and the test checks the total after joining them.
    std::atomic<int> failures = 0;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < itemsPerThread; ++i) {
                // Each thread and index gives its own account, such as K-3-7 for thread 3 and item
                // 7. No two writes share an entry, so 8 threads with 25 items must leave exactly
                // 200.
                const QString account = QString("K-%1-%2").arg(t).arg(i);
                KeychainItem item(account);
                if (!item.setPassword("p" + account))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    QCOMPARE(failures.load(), 0);
    QCOMPARE(m_keychain->itemCount(), threadCount * itemsPerThread);
    QCOMPARE(KeychainItem("K-3-7").password(), QString("pK-3-7"));
}

void KeychainItemTest::callerRunsNoEventsWhileTheKeychainAnswersLate_data()
{
    QTest::addColumn<bool>("writing");
    QTest::newRow("read") << false;
    QTest::newRow("write") << true;
}

void KeychainItemTest::callerRunsNoEventsWhileTheKeychainAnswersLate()
{
    QFETCH(bool, writing);
    KeychainItem item("ZembrikiPadPassword", "key");
    QVERIFY(item.setPassword("old"));
    // Set only after the first write, so the preparation above doesn't have to wait.
    m_keychain->setAnswerDelay(std::chrono::milliseconds(200));

    QStringList order;
    // Due while the keychain is still thinking: it must wait until the caller is done.
    QTimer::singleShot(20, this, [&order] { order.append("timer"); });
    if (writing) {
        QVERIFY(item.setPassword("new"));
    } else {
        const KeychainItem read("ZembrikiPadPassword", "key");
        QCOMPARE(read.password(), QString("old"));
    }
    order.append("keychain answered");

    // The timer gets its turn here, as this macro runs events until the lists match; the long
    // limit only matters on failure. The extra parentheses keep the comma inside the braces from
    // splitting the macro's arguments.
    QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{"keychain answered", "timer"}), 60000);
}

void KeychainItemTest::keychainThatAnswersLateTwiceOrNeverGivesOneAnswer_data()
{
    using Answering = InMemoryKeychainBackend::Answering;
    // Passing the enum as an int spares declaring it as a metatype; the test casts it back.
    QTest::addColumn<int>("answering");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("answers");
    // The last column counts the answers given to two requests, the read and the write in the
    // test: none here, one each in the next row, and two each in the last.
    QTest::newRow("never") << int(Answering::Never) << 0 << false << 0;
    // 600 ms is beyond the 200 ms bound, so the caller gives up, yet both answers still arrive
    // afterwards and are counted.
    QTest::newRow("after the caller gave up") << int(Answering::Once) << 600 << false << 2;
    // The first answer has to stand; taking the second one would spoil the expected status or
    // value.
    QTest::newRow("twice, contrary the second time") << int(Answering::Twice) << 0 << true << 4;
}

void KeychainItemTest::keychainThatAnswersLateTwiceOrNeverGivesOneAnswer()
{
    QFETCH(int, answering);
    QFETCH(int, delayMs);
    QFETCH(bool, answered);
    QFETCH(int, answers);
    KeychainItem item("ZembrikiPadPassword", "key");
    QVERIFY(item.setPassword("old"));
    // The preparation above has already drawn answers from the keychain, so only the difference
    // from here on is compared.
    const int before = m_keychain->answersGiven();
    m_keychain->setAnswering(InMemoryKeychainBackend::Answering(answering));
    m_keychain->setAnswerDelay(std::chrono::milliseconds(delayMs));
    KeychainBackend::setAnswerBound(std::chrono::milliseconds(200));

    const KeychainItem read("ZembrikiPadPassword", "key");
    // Running out of time counts as Failed, so a slow keychain isn't mistaken for one without the
    // password.
    QCOMPARE(read.loadStatus(), answered ? KeychainStatus::Ok : KeychainStatus::Failed);
    QCOMPARE(read.password(), answered ? QString("old") : QString());
    QCOMPARE(item.setPassword("new"), answered);
    // Without an answer the item can't know whether the write took place, so it keeps its old
    // value, as after a refusal.
    QCOMPARE(item.password(), answered ? QString("new") : QString("old"));

    // Answers that come when nobody waits any more go nowhere.
    QTRY_COMPARE_WITH_TIMEOUT(m_keychain->answersGiven() - before, answers, 60000);
    // Normal answering returns only after the stray answers are in, so the last read shows that
    // they did not disturb a later request.
    m_keychain->setAnswering(InMemoryKeychainBackend::Answering::Once);
    m_keychain->setAnswerDelay(std::chrono::milliseconds(0));
    QCOMPARE(KeychainItem("ZembrikiPadPassword", "key").loadStatus(), KeychainStatus::Ok);
}

QTEST_GUILESS_MAIN(KeychainItemTest)
#include "tst_keychainitem.moc"
