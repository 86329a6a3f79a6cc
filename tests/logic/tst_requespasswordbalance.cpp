#include "BalanceTestFixture.h"
#include "foundation/Strings.h"
#include "logic/OfxTransactionLoader.h"
#include "logic/RequesPasswordBalance.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "support/FakeNetworkReachability.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <memory>

using namespace dorvask;
using namespace dorvask::test;

namespace {

// What each download found: the account's name and the password the keychain held for it when
// its download ran.
struct DownloadRecord
{
    // Guards the list, so a loader may append from another thread than the one the test reads on.
    QMutex mutex;
    QStringList downloads;
};

class KeychainReadingLoader final : public OfxTransactionLoader
{
public:
    // Both references are borrowed: the record and the keychain must outlive every loader the
    // maker hands out.
    KeychainReadingLoader(DownloadRecord& record, KeychainBackend& keychain)
        : m_record(record)
        , m_keychain(keychain)
    {}
    bool loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& balance,
                                             std::optional<BankError>& /*error*/) override
    {
        // Reads the keychain afresh instead of asking the balance for its password, so the record
        // proves that the password was stored before the download began. A failed read is noted as
        // "C=" rather than left out.
        const KeychainReadResult stored =
            m_keychain.read(KeychainItem::defaultIdentifier(), balance->keychainKey());
        QMutexLocker lock(&m_record.mutex);
        m_record.downloads.append(balance->name() + "=" + (stored.ok() ? stored.password : ""));
        return true;
    }
    qint32 countImportedTransaction() const override { return 0; }

private:
    DownloadRecord& m_record;
    KeychainBackend& m_keychain;
};

// An open profile whose direct-connect accounts download through the loader above, with the
// network reachable and the real password queue asking through the recorded alerts.
struct QueueScene
{
    // A constructor cannot report failure, so an invalid fixture leaves the scene without its
    // loader; each test checks isValid() before going on.
    QueueScene()
    {
        if (!f.isValid())
            return;
        InMemoryKeychainBackend& keychain = f.profile->documents().keychain();
        // The maker is static and captures this scene, so it must not outlive it. Every loader it
        // makes writes into the same record.
        OfxTransactionLoader::setMaker([this, &keychain] {
            return std::make_unique<KeychainReadingLoader>(record, keychain);
        });
        RequesPasswordBalance::setMaker({});
        f.settle();
    }
    // Runs before the members are destroyed, so the maker is gone while the record and the
    // keychain it refers to still exist.
    ~QueueScene() { OfxTransactionLoader::setMaker({}); }
    // The installed maker holds the address of this scene, which a copy would not take over.
    QueueScene(const QueueScene&) = delete;
    QueueScene& operator=(const QueueScene&) = delete;

    [[nodiscard]] bool isValid() const { return f.isValid(); }

    // A stored direct-connect account, its password in the keychain unless it is empty.
    std::shared_ptr<Balance> account(const QString& name, const QString& password = QString())
    {
        auto balance = std::make_shared<Balance>();
        balance->setName(name);
        balance->setUseDirectConnect(true);
        // Null means that either the keychain or the table refused the account; the tests check
        // for it before they start an update.
        if (!password.isEmpty() && !balance->setOfxPassword(password))
            return nullptr;
        if (!f.balances->addObject(balance, true, SyncPtr(), false, false))
            return nullptr;
        return balance;
    }

    // The titles of the password alerts shown so far, as account names.
    [[nodiscard]] QStringList askedAccounts() const
    {
        const QString prefix = Strings::text("CashFlowCellName") + ": ";
        QStringList names;
        // "<CashFlowCellName>: C" becomes "C". A title without the prefix is kept whole, so an
        // unexpected alert shows up in the comparison instead of vanishing from it.
        for (const AlertOffer& offer : f.shell->offers())
            names.append(offer.title.startsWith(prefix) ? offer.title.mid(prefix.size())
                                                        : offer.title);
        return names;
    }

    [[nodiscard]] QStringList downloads()
    {
        // Settles before taking the lock: a loader needs the same mutex to append, so settling
        // under it could wait for a download that cannot finish.
        f.settle();
        QMutexLocker lock(&record.mutex);
        return record.downloads;
    }

    [[nodiscard]] KeychainStatus storedStatus(const Balance& balance)
    {
        // Looks under the same identifier and key as the loader does, past anything the balance
        // itself might report.
        return f.profile->documents()
            .keychain()
            .read(KeychainItem::defaultIdentifier(), balance.keychainKey())
            .status;
    }

    // The n-th alert (from 0) answered with the button, after typing the text.
    bool answer(int n, int buttonIndex, const QString& typed = QString())
    {
        // The index runs over all the alerts offered so far, answered ones included: the second
        // alert is 1 even when the first is closed.
        return f.shell->answerOffer(n, buttonIndex, typed);
    }

    // Members are destroyed in reverse order, so the network and the record are there before the
    // fixture and outlast it.
    FakeNetworkReachability network;
    DownloadRecord record;
    BalanceFixture f;
};

// Button 0 is the cancel button; 1 is the first of the other titles.
constexpr int kCancel = 0;
constexpr int kOk = 1;

} // namespace

class RequesPasswordBalanceTest : public QObject
{
    Q_OBJECT

private slots:
    void asksLastToFirstAndDownloadsOnceStored();
    void emptyAnswerAsksAgainAndCancelSkips();
    void secondUpdateWhileAskingAsksNobodyNew();
    void refusedKeychainWriteSkipsTheAccount();
    void answerAfterTheQueueWentChangesNothing();
    void emptyListFinishesWithoutAlert();
};

// Accounts are stored as A, B, C and asked from the end, one alert at a time: C alone at first,
// then B once C is answered, then A.
void RequesPasswordBalanceTest::asksLastToFirstAndDownloadsOnceStored()
{
    QueueScene scene;
    QVERIFY(scene.isValid());
    QVERIFY(scene.account("A") && scene.account("B") && scene.account("C"));

    scene.f.balances->downloadOfxTransactionsForItem(nullptr);

    QCOMPARE(scene.askedAccounts(), QStringList{"C"});
    // Copied out of the list, so it stays good while later alerts are added.
    const AlertOffer alert = scene.f.shell->offers().constFirst();
    QCOMPARE(alert.message, Strings::text("DirectConnectPasswordRequest"));
    QCOMPARE(alert.cancelButtonTitle, Strings::text("CancelButtonTitle"));
    QCOMPARE(alert.otherButtonTitles, QStringList{Strings::text("OkButtonTitle")});
    QVERIFY(alert.hasSecureTextField);
    QCOMPARE(alert.secureTextPlaceholder, Strings::text("PasswordCellTitle"));

    QVERIFY(scene.answer(0, kOk, "pc"));
    QCOMPARE(scene.askedAccounts(), (QStringList{"C", "B"}));
    QVERIFY(scene.answer(1, kOk, "pb"));
    QVERIFY(scene.answer(2, kOk, "pa"));

    QCOMPARE(scene.askedAccounts(), (QStringList{"C", "B", "A"}));
    // Each download found its password in the keychain already.
    QCOMPARE(scene.downloads(), (QStringList{"C=pc", "B=pb", "A=pa"}));
    // No password is ever written into what the shell records.
    QVERIFY(!scene.f.shell->calls().join('|').contains("pb"));
}

// Alerts 0 and 1 are both for B: OK with no text repeats the question, Cancel moves on to A. Alert
// 2 is A's.
void RequesPasswordBalanceTest::emptyAnswerAsksAgainAndCancelSkips()
{
    QueueScene scene;
    QVERIFY(scene.isValid());
    const auto a = scene.account("A");
    const auto b = scene.account("B");
    QVERIFY(a && b);

    scene.f.balances->downloadOfxTransactionsForItem(nullptr);
    QVERIFY(scene.answer(0, kOk, ""));
    // Cancel outranks the typed text, which is neither stored nor used for a download.
    QVERIFY(scene.answer(1, kCancel, "typed but cancelled"));
    QVERIFY(scene.answer(2, kCancel));

    QCOMPARE(scene.askedAccounts(), (QStringList{"B", "B", "A"}));
    QVERIFY(scene.downloads().isEmpty());
    QCOMPARE(scene.storedStatus(*a), KeychainStatus::NotFound);
    QCOMPARE(scene.storedStatus(*b), KeychainStatus::NotFound);

    // The finished queue has gone: the next update asks again from the start.
    scene.f.balances->downloadOfxTransactionsForItem(nullptr);
    QCOMPARE(scene.askedAccounts(), (QStringList{"B", "B", "A", "B"}));
}

// P has its password and downloads at once without an alert, while A and B have to wait for the
// queue.
void RequesPasswordBalanceTest::secondUpdateWhileAskingAsksNobodyNew()
{
    QueueScene scene;
    QVERIFY(scene.isValid());
    QVERIFY(scene.account("A") && scene.account("B") && scene.account("P", "pp"));

    scene.f.balances->downloadOfxTransactionsForItem(nullptr);
    QCOMPARE(scene.askedAccounts(), QStringList{"B"});
    QCOMPARE(scene.downloads(), QStringList{"P=pp"});

    // B's alert is still open.
    scene.f.balances->downloadOfxTransactionsForItem(nullptr);
    QCOMPARE(scene.askedAccounts(), QStringList{"B"});
    // The second update downloads P again, yet adds no alert and does not disturb the open queue.
    QCOMPARE(scene.downloads(), (QStringList{"P=pp", "P=pp"}));

    QVERIFY(scene.answer(0, kOk, "pb"));
    QCOMPARE(scene.askedAccounts(), (QStringList{"B", "A"}));
    QVERIFY(scene.answer(1, kCancel));
    // B's answer still counts after the second update and gives one download, not two; the
    // cancelled A gives none.
    QCOMPARE(scene.downloads(), (QStringList{"P=pp", "P=pp", "B=pb"}));
}

void RequesPasswordBalanceTest::refusedKeychainWriteSkipsTheAccount()
{
    QueueScene scene;
    QVERIFY(scene.isValid());
    const auto a = scene.account("A");
    const auto b = scene.account("B");
    QVERIFY(a && b);
    InMemoryKeychainBackend& keychain = scene.f.profile->documents().keychain();

    scene.f.balances->downloadOfxTransactionsForItem(nullptr);
    // Refuses only while B's answer is stored, so B alone fails and A's write later goes through.
    keychain.setRefusingChanges(true);
    QVERIFY(scene.answer(0, kOk, "pb"));
    keychain.setRefusingChanges(false);

    QCOMPARE(scene.f.shell->errorAlerts(),
             QStringList{Strings::text("ErrorBankPasswordKeychainMessage")});
    QVERIFY(b->ofxPassword().isEmpty());
    // The next account is asked once the message is closed, never on top of it.
    QCOMPARE(scene.askedAccounts(), QStringList{"B"});
    scene.f.shell->dismissErrorAlerts();
    QCOMPARE(scene.askedAccounts(), (QStringList{"B", "A"}));

    // The error message is no offer and takes no index, so A's alert is number 1.
    QVERIFY(scene.answer(1, kOk, "pa"));
    QCOMPARE(scene.downloads(), QStringList{"A=pa"});
    QCOMPARE(scene.storedStatus(*b), KeychainStatus::NotFound);
}

void RequesPasswordBalanceTest::answerAfterTheQueueWentChangesNothing()
{
    QueueScene scene;
    QVERIFY(scene.isValid());
    const auto a = scene.account("A");
    QVERIFY(a);

    std::shared_ptr<RequesPasswordBalance> queue = RequesPasswordBalance::make(*scene.f.balances);
    queue->setItemArray({a});
    queue->request();
    QCOMPARE(scene.askedAccounts(), QStringList{"A"});
    // Drops the test's reference while the alert is still open. The alert takes the answer, but it
    // must not have kept the queue alive, or "pa" would be stored.
    queue.reset();

    QVERIFY(scene.answer(0, kOk, "pa"));
    QVERIFY(scene.downloads().isEmpty());
    QCOMPARE(scene.storedStatus(*a), KeychainStatus::NotFound);
}

void RequesPasswordBalanceTest::emptyListFinishesWithoutAlert()
{
    QueueScene scene;
    QVERIFY(scene.isValid());
    int done = 0;
    std::shared_ptr<RequesPasswordBalance> queue = RequesPasswordBalance::make(*scene.f.balances);
    // Set before the request, because an empty list finishes inside request() itself, with no
    // event processed in between. The second request must not report again.
    queue->setDoneHandler([&done] { ++done; });

    queue->request();
    queue->request();

    QVERIFY(queue->isDone());
    QCOMPARE(done, 1);
    QVERIFY(scene.f.shell->offers().isEmpty());
}

QTEST_GUILESS_MAIN(RequesPasswordBalanceTest)
#include "tst_requespasswordbalance.moc"
