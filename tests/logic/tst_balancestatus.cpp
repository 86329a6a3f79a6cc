#include "BalanceTestFixture.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Strings.h"
#include "logic/OfxTransactionLoader.h"
#include "logic/RequesPasswordBalance.h"
#include "model/BankError.h"
#include "model/Categories.h"
#include "model/OfxBalance.h"
#include "model/Payee.h"
#include "storage/BaseProvider.h"
#include "storage/ImportTransactionLogLookup.h"
#include "storage/LogicFactory.h"
#include "storage/LogicObject.h"
#include "support/FakeNetworkReachability.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using namespace dorvask;
using namespace dorvask::test;

namespace {

// What the fake bank-balance store and import log answer, by account key. Read on the status
// queue, written by the test between computations.
struct BankRecords
{
    // Guards both collections below. The fakes hold it for the lookup only, so a record already
    // handed out is not protected and must not be changed while a status is being computed.
    QMutex mutex;
    // A key that is absent yields a null pointer, which stands for an account without a bank
    // balance.
    QHash<QString, std::shared_ptr<OfxBalance>> balances;
    QSet<QString> duplicates;

    void clear()
    {
        QMutexLocker lock(&mutex);
        balances.clear();
        duplicates.clear();
    }
};

// Global because the factory callbacks build the fakes from a provider alone and have no way to
// receive a test's own object.
BankRecords g_bank;

class FakeOfxBalanceLogic : public LogicObject, public OfxBalanceLookup
{
public:
    std::shared_ptr<OfxBalance> getObjectByBalancePrimaryKey(const QString& key) override
    {
        QMutexLocker lock(&g_bank.mutex);
        return g_bank.balances.value(key);
    }
    // The fake keeps nothing itself, so dropping its caches does nothing: the records in g_bank
    // stay until clear() is called.
    void setProvider(BaseProvider*) override {}
    void removeAllTarget() override {}
    void clearArrays() override {}
};

class FakeImportLog : public LogicObject, public ImportTransactionLogLookup
{
public:
    // No transaction has an import entry here; the status tests need only the duplicates answer
    // below.
    KeyedObjectPtr getObjectByTransactionPrimaryKey(const QString&) override { return nullptr; }
    bool hasLastImportedTransactionsDuplicatesForCashFlow(const QString& key) override
    {
        QMutexLocker lock(&g_bank.mutex);
        return g_bank.duplicates.contains(key);
    }
    void setProvider(BaseProvider*) override {}
    void removeAllTarget() override {}
    void clearArrays() override {}
};

// Hears the account logic on the main thread.
struct RecordingDelegate : BalanceLogicDelegate
{
    // The counters and lists have no lock, so they rely on being called and read on the same
    // thread.
    void balanceChange() override { ++changes; }
    void directConnectSyncCompleteAndShowItem(const std::shared_ptr<Balance>& account) override
    {
        shownAccounts.append(account);
    }
    void directConnectSyncCompleteAndShowText(const QString& text) override
    {
        shownTexts.append(text);
    }

    int changes = 0;
    QList<std::shared_ptr<Balance>> shownAccounts;
    QStringList shownTexts;
};

// A statement download whose outcome each test chooses; runs on the download queue.
struct BankScript
{
    QMutex mutex;
    QStringList downloadedKeys;
    std::optional<BankError> error;
    // Run for each download before it answers: it may store transactions and say how many.
    std::function<qint32(const std::shared_ptr<Balance>&)> import;
};

// The download side of the script: it reports the outcome the test chose and leaves the account's
// key in the shared record. The import count belongs to the single loader object, the keys to the
// whole test.
class ScriptedLoader : public OfxTransactionLoader
{
public:
    explicit ScriptedLoader(BankScript& script)
        : m_script(script)
    {}
    bool loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& balance,
                                             std::optional<BankError>& error) override
    {
        // Copied under the lock and called after it is released, so an import that stores
        // transactions and takes its time does not hold the script's mutex.
        std::function<qint32(const std::shared_ptr<Balance>&)> import;
        {
            QMutexLocker lock(&m_script.mutex);
            // Noted before the outcome is decided, so a download that fails is listed as well.
            m_script.downloadedKeys.append(balance->primaryKey());
            // Also clears whatever the caller passed in when the script holds no error.
            error = m_script.error;
            import = m_script.import;
        }
        if (error)
            return false;
        // Without an import function the download succeeds with zero new transactions, which is
        // the case the "no update data" message is tested with.
        m_count = import ? import(balance) : 0;
        return true;
    }
    qint32 countImportedTransaction() const override { return m_count; }

private:
    BankScript& m_script;
    qint32 m_count = 0;
};

// Kept outside the request objects, because the logic owns those and may drop them before the test
// looks.
struct PasswordRequests
{
    QList<QList<std::shared_ptr<Balance>>> itemArrays;
    int requests = 0;
};

class RecordingPasswordRequest : public RequesPasswordBalance
{
public:
    explicit RecordingPasswordRequest(PasswordRequests& record)
        : m_record(record)
    {}
    void setItemArray(const QList<std::shared_ptr<Balance>>& accounts) override
    {
        m_record.itemArrays.append(accounts);
    }
    // Never reports itself done, so the test sees a request that was asked and left open.
    void request() override { ++m_record.requests; }

private:
    PasswordRequests& m_record;
};

// A password dialog whose "update all" button starts every download again, either while it
// asks or once it has closed; it notes afterwards that it was asked.
class ReenteringPasswordRequest : public RequesPasswordBalance
{
public:
    ReenteringPasswordRequest(BalanceLogic& logic, PasswordRequests& record, bool whileAsking)
        : m_logic(logic)
        , m_record(record)
        , m_whileAsking(whileAsking)
    {}
    void setItemArray(const QList<std::shared_ptr<Balance>>& accounts) override
    {
        m_record.itemArrays.append(accounts);
    }
    // The first call starts all downloads again, at once or through the event loop. Later calls
    // are only counted.
    void request() override
    {
        // Starting the downloads again can lead to another request, since the account still has no
        // password. Without this stop the "after its dialog closed" case would go round for ever.
        if (++m_record.requests > 1)
            return;
        if (m_whileAsking) {
            updateAll();
            return;
        }
        // Its dialog closes first, which ends the queue; the button's call comes after.
        auto self = std::static_pointer_cast<ReenteringPasswordRequest>(shared_from_this());
        // Queued, so request() returns to the logic before the dialog ends. The lambda holds a
        // shared pointer because doneRequest() may make the logic let go of this object, and
        // updateAll() still needs it. Taking that pointer requires that a shared_ptr already owns
        // the request.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                self->doneRequest();
                self->updateAll();
            },
            Qt::QueuedConnection);
    }

private:
    void updateAll()
    {
        // A null account means every direct-connect account.
        m_logic.downloadOfxTransactionsForItem(nullptr);
        // Written after the nested call on purpose: it touches this object, so the request has to
        // survive a download that is started from inside it.
        m_answered = true;
    }

    BalanceLogic& m_logic;
    PasswordRequests& m_record;
    const bool m_whileAsking;
    bool m_answered = false;
};

// The bank loader and the password request of one test, put back to the defaults after it.
struct BankSeams
{
    // Both makers capture this object, so it must stay at its address and outlive every loader and
    // request made through them.
    BankSeams()
    {
        OfxTransactionLoader::setMaker([this] { return std::make_unique<ScriptedLoader>(script); });
        RequesPasswordBalance::setMaker([this](BalanceLogic&) {
            return std::make_unique<RecordingPasswordRequest>(passwords);
        });
    }
    ~BankSeams()
    {
        OfxTransactionLoader::setMaker({});
        RequesPasswordBalance::setMaker({});
    }
    // A copy would leave the makers pointing at the first object, and the destructor of either one
    // would reset them for both.
    BankSeams(const BankSeams&) = delete;
    BankSeams& operator=(const BankSeams&) = delete;

    BankScript script;
    PasswordRequests passwords;
};

// An open profile whose account logic downloads through the test's bank and password request,
// with the network reachable and a delegate listening.
struct DownloadScene
{
    DownloadScene()
    {
        if (f.isValid()) {
            // Work left over from opening the profile is finished before the delegate is attached,
            // so only what the test causes is recorded.
            f.settle();
            f.balances->setDelegate(&delegate);
        }
    }
    ~DownloadScene()
    {
        // The logic holds the delegate's plain address, so it is detached before the members go.
        if (f.isValid())
            f.balances->setDelegate(nullptr);
    }
    DownloadScene(const DownloadScene&) = delete;
    DownloadScene& operator=(const DownloadScene&) = delete;

    [[nodiscard]] bool isValid() const { return f.isValid(); }

    // A stored direct-connect account, with the password in the keychain unless it is empty;
    // null when it could not be stored.
    std::shared_ptr<Balance> storedDirectAccount(const QString& name, const QString& password)
    {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setUseDirectConnect(true);
        // The password is set before the account is stored; if it cannot be kept, nothing is
        // written to the profile.
        if (!password.isEmpty() && !account->setOfxPassword(password))
            return nullptr;
        if (!f.balances->addObject(account, true, SyncPtr(), false, false))
            return nullptr;
        return account;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the profile
    // goes first, while the script, the network fake and the delegate it uses still exist.
    RecordingDelegate delegate;
    FakeNetworkReachability network;
    BankSeams seams;
    BalanceFixture f;
};

// Builds what the bank says about an account. Without a date the record still carries an amount,
// which lets a test show that such an amount is not compared.
std::shared_ptr<OfxBalance> bankRecord(const QString& key, double amount, bool dated,
                                       bool ignoreDuplicate)
{
    auto record = std::make_shared<OfxBalance>();
    record->setBalancePrimaryKey(key);
    record->setOfxBalance(amount);
    if (dated)
        record->setOfxBalanceDate(day(2024, 3, 1));
    record->setIgnoreDuplicate(ignoreDuplicate);
    return record;
}

// Looked up by key instead of spelled out, so the checks do not depend on the wording.
QString text(const char* key)
{
    return Strings::text(key);
}

} // namespace

// Every slot opens its own profile, so tests share only g_bank and the factory registrations. A
// slot ending in _data supplies the rows for the slot of the same name.
class BalanceStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void statusBitsFollowAccountAndBank_data();
    void statusBitsFollowAccountAndBank();
    void unchangedStatusCallsNoCompletion();
    void statusReadsAccountAsItWasWhenAsked();

    void noNetworkShowsAlertAndQueuesNothing_data();
    void noNetworkShowsAlertAndQueuesNothing();
    void downloadAllAsksPasswordsAndDownloadsTheOthers();
    void passwordRequestMayStartEveryDownloadAgain_data();
    void passwordRequestMayStartEveryDownloadAgain();
    void downloadOfNoNewTransactionsSaysSo();
    void failedDownloadKeepsAccountLogWithoutSignOnValues_data();
    void failedDownloadKeepsAccountLogWithoutSignOnValues();

    void directConnectOfferedOnceAnyAccountUsedIt();
    void lastTransactionDateSkipsSystemAndDeletedRows();

    void categoryGoesToLookAlikesOfLastImport();
    void categoryStaysWithoutLastImportMode_data();
    void categoryStaysWithoutLastImportMode();
};

// Must run before any profile is opened that should use the fakes. The names given here are the
// ones under which the provider's logic is looked up.
void BalanceStatusTest::initTestCase()
{
    LogicFactory::registerLogic(OfxBalance::staticGetClassLogic(), [](BaseProvider&) {
        return std::unique_ptr<LogicObject>(std::make_unique<FakeOfxBalanceLogic>());
    });
    LogicFactory::registerLogic(QStringLiteral("ImportTransactionLogLogic"), [](BaseProvider&) {
        return std::unique_ptr<LogicObject>(std::make_unique<FakeImportLog>());
    });
}

// The factory is shared by the whole process, so the registrations are taken back.
void BalanceStatusTest::cleanupTestCase()
{
    LogicFactory::unregisterLogic(OfxBalance::staticGetClassLogic());
    LogicFactory::unregisterLogic(QStringLiteral("ImportTransactionLogLogic"));
}

// Qt Test calls this before every data row too, so one row's bank record cannot reach the next.
void BalanceStatusTest::init()
{
    g_bank.clear();
}

// ---- Status ------------------------------------------------------------------------------

void BalanceStatusTest::statusBitsFollowAccountAndBank_data()
{
    QTest::addColumn<bool>("directConnect");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("fileFed");
    QTest::addColumn<bool>("sumComputed");
    // NaN: no bank-balance record.
    QTest::addColumn<double>("bankBalance");
    QTest::addColumn<bool>("bankDated");
    QTest::addColumn<bool>("ignoreDuplicate");
    QTest::addColumn<bool>("duplicates");
    // The sum of the bits the rows establish: 1 for an account fed by files, 2 for a difference
    // from the bank, 4 for direct connect in order, 8 for a failed download, 16 for duplicates.
    QTest::addColumn<qint32>("expected");

    const double none = qQNaN();
    // The account's sum is 100 throughout.
    QTest::newRow("direct connect, last download failed")
        << true << true << false << true << none << false << false << false << 8;
    QTest::newRow("direct connect, good")
        << true << false << false << true << none << false << false << false << 4;
    // The sum is 100 and the bank says 95, so the difference bit joins the direct-connect bit: 4 +
    // 2 = 6.
    QTest::newRow("bank balance 5.00 away")
        << true << false << false << true << 95.0 << true << false << false << 6;
    // Duplicates add 16 to the 6 above, giving 22.
    QTest::newRow("and duplicates reported")
        << true << false << false << true << 95.0 << true << false << true << 22;
    // The flag on the bank record removes only the duplicates bit; the difference is still shown.
    QTest::newRow("duplicates ignored")
        << true << false << false << true << 95.0 << true << true << true << 6;
    // A sum that has not been computed yet is not compared, so neither the difference nor the
    // duplicates that depend on it appear.
    QTest::newRow("difference before the first sum computation")
        << true << false << false << false << 95.0 << true << false << true << 4;
    // 2^-23 is about 1.19e-7, so 1e-7 falls just under the tolerance and counts as equal.
    QTest::newRow("difference below 2^-23")
        << true << false << false << true << 100.0 + 1e-7 << true << false << true << 4;
    // An undated bank balance is not compared, although it is 5 away.
    QTest::newRow("bank balance without date")
        << true << false << false << true << 95.0 << false << false << true << 4;
    // Duplicates are reported only as an explanation of a difference: with equal sums the bit
    // stays off.
    QTest::newRow("duplicates without difference")
        << true << false << false << true << 100.0 << true << false << true << 4;
    QTest::newRow("file-fed without bank record")
        << false << false << true << true << none << false << false << false << 1;
    QTest::newRow("file-fed, bank agrees")
        << false << false << true << true << 100.0 << true << false << false << 1;
    // One cent is far above the tolerance, so 1 + 2 = 3.
    QTest::newRow("file-fed, 0.01 away")
        << false << false << true << true << 100.01 << true << false << false << 3;
    // The file-fed case treats duplicates like direct connect does: 1 + 2 + 16 = 19.
    QTest::newRow("file-fed, 0.01 away with duplicates")
        << false << false << true << true << 100.01 << true << false << true << 19;
    // An account with no bank source still shows the difference, but its duplicates are left out,
    // so the result is 2 and not 18.
    QTest::newRow("neither direct connect nor file, with duplicates")
        << false << false << false << true << 95.0 << true << false << true << 2;
}

void BalanceStatusTest::statusBitsFollowAccountAndBank()
{
    QFETCH(bool, directConnect);
    QFETCH(bool, failed);
    QFETCH(bool, fileFed);
    QFETCH(bool, sumComputed);
    QFETCH(double, bankBalance);
    QFETCH(bool, bankDated);
    QFETCH(bool, ignoreDuplicate);
    QFETCH(bool, duplicates);
    QFETCH(qint32, expected);

    // Declared before the fixture so that it outlives it, even when a failed check leaves the
    // function early and the detaching line at the end is not reached.
    RecordingDelegate delegate;
    BalanceFixture f;
    QVERIFY(f.isValid());
    // Settling first keeps changes from opening the profile out of the count, which must be
    // exactly 1 below.
    f.settle();
    f.balances->setDelegate(&delegate);

    auto account = std::make_shared<Balance>();
    account->setUseDirectConnect(directConnect);
    if (failed)
        account->setUpdateError(BankError(QStringLiteral("refused")));
    // The date of the last update is what makes the account count as file-fed; there is no
    // separate flag.
    if (fileFed)
        account->setOfxLastUpdateDate(day(2024, 3, 2));
    account->setSum(100);
    account->setCalculateSum(sumComputed);
    {
        QMutexLocker lock(&g_bank.mutex);
        // NaN is not equal even to itself, so the marker for "no record" needs this test and not a
        // comparison.
        if (!qIsNaN(bankBalance)) {
            g_bank.balances.insert(
                account->primaryKey(),
                bankRecord(account->primaryKey(), bankBalance, bankDated, ignoreDuplicate));
        }
        if (duplicates)
            g_bank.duplicates.insert(account->primaryKey());
    }

    QList<qint32> received;
    // The second argument is the status known so far. No combination of bits is -1, so the
    // completion has to be called for every row.
    f.balances->calcStatus(account, -1, [&received](qint32 bits) { received.append(bits); });
    f.settle();

    // Comparing the whole list checks the bits and also that the completion came exactly once.
    QCOMPARE(received, QList<qint32>{expected});
    QCOMPARE(delegate.changes, 1);
    f.balances->setDelegate(nullptr);
}

// When the computed bits equal the ones passed in, neither the completion nor the delegate is
// called, so screens are not redrawn for nothing.
void BalanceStatusTest::unchangedStatusCallsNoCompletion()
{
    RecordingDelegate delegate;
    BalanceFixture f;
    QVERIFY(f.isValid());
    f.settle();
    f.balances->setDelegate(&delegate);
    auto account = std::make_shared<Balance>();
    account->setUseDirectConnect(true);

    int calls = 0;
    // Direct connect without an error or bank record computes to the same value that is passed in
    // here.
    f.balances->calcStatus(account, Balance::kStatusDirectConnect, [&calls](qint32) { ++calls; });
    f.settle();

    QCOMPARE(calls, 0);
    QCOMPARE(delegate.changes, 0);
    f.balances->setDelegate(nullptr);
}

void BalanceStatusTest::statusReadsAccountAsItWasWhenAsked()
{
    BalanceFixture f;
    QVERIFY(f.isValid());
    auto account = std::make_shared<Balance>();
    account->setUseDirectConnect(true);

    // Holding the status queue shows that the fields are read when the status is asked for,
    // not whenever the queue gets to it.
    QMutex gate;
    // Locked before the waiting job is queued; the other way round the job could run through
    // before the gate is closed.
    gate.lock();
    f.balances->statusQueue().async([&gate] { QMutexLocker wait(&gate); });
    qint32 received = -1;
    // The status job now stands behind the waiting one, so the error set on the next line is in
    // place before the job can run.
    f.balances->calcStatus(account, 0, [&received](qint32 bits) { received = bits; });
    account->setUpdateError(BankError(QStringLiteral("refused")));
    gate.unlock();
    f.settle();

    // Reading the error late would have given the failed bit instead, as in the table's first row.
    QCOMPARE(received, Balance::kStatusDirectConnect);
}

// ---- Downloads ---------------------------------------------------------------------------

void BalanceStatusTest::noNetworkShowsAlertAndQueuesNothing_data()
{
    QTest::addColumn<bool>("oneAccount");
    QTest::newRow("every account") << false;
    QTest::newRow("one account") << true;
}

// Without a network the call must end with an alert and the message for no new data, before any
// download is queued or password asked.
void BalanceStatusTest::noNetworkShowsAlertAndQueuesNothing()
{
    QFETCH(bool, oneAccount);
    DownloadScene scene;
    QVERIFY(scene.isValid());
    BalanceFixture& f = scene.f;
    scene.network.setReachable(false);
    auto account = std::make_shared<Balance>();
    account->setUseDirectConnect(true);

    f.balances->downloadOfxTransactionsForItem(oneAccount ? account : nullptr);

    // Checked before settling, because a download that was queued and finished would also leave
    // the count at zero afterwards.
    QCOMPARE(f.balances->directConnectQueue().operationCount(), 0);
    f.settle();
    QCOMPARE(f.shell->alerts(), QStringList{text("NoInternetConnection")});
    QCOMPARE(scene.delegate.shownTexts, QStringList{text("DirectConnectNoUpdateDataMessage")});
    QVERIFY(scene.seams.script.downloadedKeys.isEmpty());
    QCOMPARE(scene.seams.passwords.requests, 0);
}

void BalanceStatusTest::downloadAllAsksPasswordsAndDownloadsTheOthers()
{
    DownloadScene scene;
    QVERIFY(scene.isValid());
    BalanceFixture& f = scene.f;

    // The two accounts differ only in name and password, so the password alone decides which is
    // downloaded and which is asked about.
    const auto withPassword =
        scene.storedDirectAccount(QStringLiteral("Checking"), QStringLiteral("secret"));
    const auto withoutPassword = scene.storedDirectAccount(QStringLiteral("Savings"), QString());
    QVERIFY(withPassword && withoutPassword);
    // An old error is planted so that the check further down proves a good download clears it.
    withPassword->setUpdateError(BankError(QStringLiteral("refused before")));
    f.settle();

    // The bank brings three transactions into the account downloaded.
    scene.seams.script.import = [&f](const std::shared_ptr<Balance>& account) {
        // Stores 30 + 20 + 5 = 55, the sum expected below. A row that cannot be stored makes the
        // import report 0, and the account is then not shown.
        for (const double amount : {30.0, 20.0, 5.0}) {
            if (!f.addTransaction(TransactionType::Income, account, amount, day(2024, 3, 1)))
                return 0;
        }
        return 3;
    };
    int accountRefreshes = 0;
    QObject observer;
    // The observer only ties the callback to an object with a lifetime; it must be declared after
    // the counter the callback writes to.
    f.balances->addTarget(&observer, [&accountRefreshes] { ++accountRefreshes; });

    f.balances->downloadOfxTransactionsForItem(nullptr);
    f.settle();

    // One request that lists just the account without a password.
    QCOMPARE(scene.seams.passwords.itemArrays,
             QList<QList<std::shared_ptr<Balance>>>{{withoutPassword}});
    QCOMPARE(scene.seams.passwords.requests, 1);
    QCOMPARE(scene.seams.script.downloadedKeys, QStringList{withPassword->primaryKey()});
    QCOMPARE(scene.delegate.shownAccounts, QList<std::shared_ptr<Balance>>{withPassword});
    QVERIFY(scene.delegate.shownTexts.isEmpty());
    // Only a lower limit: how many refreshes are merged into one is not part of this test.
    QVERIFY(accountRefreshes >= 1);
    // What the download found is on the account: no error, its new sum, its good status.
    QVERIFY(!withPassword->updateError());
    // The download must have recomputed the sums and the status on the object the test already
    // holds, without reading it again.
    QCOMPARE(withPassword->sum(), 55.0);
    QCOMPARE(withPassword->clearedSum(), 55.0);
    QCOMPARE(withPassword->lastStatus(), Balance::kStatusDirectConnect);
}

void BalanceStatusTest::passwordRequestMayStartEveryDownloadAgain_data()
{
    QTest::addColumn<bool>("whileAsking");
    QTest::addColumn<int>("requests");
    // A request already asking is not replaced nor asked again from inside itself.
    QTest::newRow("while it asks") << true << 1;
    QTest::newRow("after its dialog closed") << false << 2;
}

// Covers a request that calls back into the logic. In both cases the account with a password is
// downloaded twice, once for the test's call and once for the request's.
void BalanceStatusTest::passwordRequestMayStartEveryDownloadAgain()
{
    QFETCH(bool, whileAsking);
    QFETCH(int, requests);

    DownloadScene scene;
    QVERIFY(scene.isValid());
    BalanceFixture& f = scene.f;
    // Set after the scene exists, since the scene's constructor installs its own maker. The
    // scene's destructor resets this one as well.
    RequesPasswordBalance::setMaker([&scene, whileAsking](BalanceLogic& logic) {
        return std::make_unique<ReenteringPasswordRequest>(logic, scene.seams.passwords,
                                                           whileAsking);
    });
    const auto withoutPassword = scene.storedDirectAccount(QStringLiteral("Savings"), QString());
    const auto withPassword =
        scene.storedDirectAccount(QStringLiteral("Checking"), QStringLiteral("secret"));
    QVERIFY(withPassword && withoutPassword);
    f.settle();

    f.balances->downloadOfxTransactionsForItem(nullptr);
    f.settle();

    QCOMPARE(scene.seams.passwords.requests, requests);
    // A list of two equal keys: the account without a password is never downloaded, however often
    // it is asked about.
    QCOMPARE(scene.seams.script.downloadedKeys, QStringList(2, withPassword->primaryKey()));
    // Both downloads bring nothing, yet the message appears once, for the last of them.
    QCOMPARE(scene.delegate.shownTexts, QStringList{text("DirectConnectNoUpdateDataMessage")});
}

void BalanceStatusTest::downloadOfNoNewTransactionsSaysSo()
{
    DownloadScene scene;
    QVERIFY(scene.isValid());
    BalanceFixture& f = scene.f;
    // Neither stored nor given a password: an account named directly is downloaded all the same.
    auto account = std::make_shared<Balance>();
    account->setUseDirectConnect(true);

    // Two downloads queued back to back: only the last one's outcome reaches the screen.
    f.balances->downloadOfxTransactionsForItem(account);
    f.balances->downloadOfxTransactionsForItem(account);
    f.settle();

    // Both downloads do run; only the report on the screen is limited to the last.
    QCOMPARE(scene.seams.script.downloadedKeys.size(), 2);
    QVERIFY(scene.delegate.shownAccounts.isEmpty());
    QCOMPARE(scene.delegate.shownTexts, QStringList{text("DirectConnectNoUpdateDataMessage")});
}

void BalanceStatusTest::failedDownloadKeepsAccountLogWithoutSignOnValues_data()
{
    // An empty key leaves the one the account was created with.
    QTest::addColumn<QString>("accountKey");
    QTest::addColumn<bool>("generalLog");
    QTest::addColumn<bool>("keepsLog");
    QTest::newRow("log of both forms") << QString() << true << true;
    QTest::newRow("no general log") << QString() << false << false;
    // This key contains path parts. The error must still reach the account, but no log file may be
    // made from such a key.
    QTest::newRow("account key of a foreign form") << QStringLiteral("../Evil") << true << false;
}

void BalanceStatusTest::failedDownloadKeepsAccountLogWithoutSignOnValues()
{
    QFETCH(QString, accountKey);
    QFETCH(bool, generalLog);
    QFETCH(bool, keepsLog);

    DownloadScene scene;
    QVERIFY(scene.isValid());
    BalanceFixture& f = scene.f;
    auto account = std::make_shared<Balance>();
    if (!accountKey.isEmpty())
        account->setPrimaryKey(accountKey);
    account->setUseDirectConnect(true);

    if (generalLog) {
        // Puts the general log in place before the download, as its failure is the moment the
        // account's own copy is taken.
        QFile log(BaseProvider::getOfxLogFilePath(true));
        QVERIFY(log.open(QIODevice::WriteOnly));
        // Holds the sign-on twice, once in the form with unclosed tags ended by line breaks and
        // once as XML with closing tags, because the end of a value is found differently in each.
        log.write("OFXHEADER:100\n<SIGNONMSGSRQV1><SONRQ>\n<USERID>jdoe42\n<USERPASS>s3cret!\n"
                  "<LANGUAGE>ENG\n</SONRQ>\n"
                  "<?xml version=\"1.0\"?><OFX><SONRQ><USERID>jdoe42</USERID>"
                  "<USERPASS>s3cret!</USERPASS><LANGUAGE>ENG</LANGUAGE></SONRQ></OFX>\n");
    }
    scene.seams.script.error = BankError(QStringLiteral("bank.connection"), 2000,
                                         QStringLiteral("The bank refused the sign-on."),
                                         QVariantMap{{QStringLiteral("status"), 15500}});

    f.balances->downloadOfxTransactionsForItem(account);
    f.settle();

    // The whole error must survive being stored on the account: domain, code and the extra values,
    // not just its text.
    const std::optional<BankError> error = account->updateError();
    QVERIFY(error);
    QCOMPARE(error->domain, QStringLiteral("bank.connection"));
    QCOMPARE(error->code, 2000);
    QCOMPARE(error->userInfo.value(QStringLiteral("status")).toInt(), 15500);
    QCOMPARE(f.shell->alerts(), QStringList{QStringLiteral("The bank refused the sign-on.")});
    QCOMPARE(account->lastStatus(), Balance::kStatusDownloadFailed);
    QCOMPARE(scene.delegate.shownTexts, QStringList{text("DirectConnectNoUpdateDataMessage")});

    if (!keepsLog) {
        QVERIFY(error->logPath().isEmpty());
        // Hidden files must be asked for because the names begin with a dot. The pattern wants at
        // least one character after .OfxLog, so a plain .OfxLog.txt does not match.
        QCOMPARE(QDir(DocumentsFolder::path())
                     .entryList({QStringLiteral(".OfxLog?*.txt")}, QDir::Files | QDir::Hidden),
                 QStringList());
    } else {
        // The account's log lies directly in the documents folder, not in a folder below or beside
        // it.
        QCOMPARE(QFileInfo(error->logPath()).absolutePath(),
                 QDir(DocumentsFolder::path()).absolutePath());
        QFile own(error->logPath());
        QVERIFY(own.open(QIODevice::ReadOnly));
        const QByteArray kept = own.readAll();
        QVERIFY(!kept.contains("jdoe42"));
        QVERIFY(!kept.contains("s3cret!"));
        // Two values in each of the two forms make four masks. Overlapping matches are counted
        // too, so a longer mask would raise the number: each must be eight characters whatever the
        // length of the value it replaces.
        QCOMPARE(kept.count("xxxxxxxx"), 4);
        // Tags next to the masked ones keep their text, including the line break in the first
        // form, so the log stays readable.
        QVERIFY(kept.contains("<LANGUAGE>ENG\n"));
        QVERIFY(kept.contains("<LANGUAGE>ENG</LANGUAGE>"));
    }
}

// ---- Offering direct connect and the download start date ---------------------------------

void BalanceStatusTest::directConnectOfferedOnceAnyAccountUsedIt()
{
    if (BalanceLogic::isDirectConnectSupportedCountry())
        QSKIP("the device's region offers direct connect anyway");
    BalanceFixture f;
    QVERIFY(f.isValid());
    // Asked once before the row is added, which also shows that a "no" is not remembered.
    QVERIFY(!f.balances->isDirectConnectSupported());

    // Written straight into the table as an account that used direct connect and was then deleted.
    QVERIFY(f.profile->exec(QStringLiteral(
        "INSERT INTO `balance` (`primaryKey`, `name`, `isDeleted`, `useDirectConnect`) "
        "VALUES ('GONE-1', 'Old bank', 1, 1)")));

    QVERIFY(f.balances->isDirectConnectSupported());
    // The deleted account is enough for the offer, but it does not count as one in use and is not
    // listed for download.
    QVERIFY(!f.balances->existUseDirectConnect());
    QVERIFY(f.balances->getArrayDirectConnect().isEmpty());
}

void BalanceStatusTest::lastTransactionDateSkipsSystemAndDeletedRows()
{
    BalanceFixture f;
    QVERIFY(f.isValid());
    const auto account = f.account();
    const auto other = f.account();
    QVERIFY(account && other);
    // With no transactions the result is an invalid date, which callers have to check for.
    QVERIFY(!f.balances->getDateLastTransactions(account).isValid());

    QVERIFY(f.addTransaction(TransactionType::Expense, account, 10, day(2024, 1, 5)));
    // A transfer into the account is its latest movement.
    auto transfer = f.addTransaction(TransactionType::Transfer, other, 10, day(2024, 1, 9));
    QVERIFY(transfer);
    // The transfer is booked on the other account, so it is found only if the second side is
    // searched as well.
    transfer->setSecondCashFlow(account);
    QVERIFY(f.logic->editObject(transfer, true, SyncPtr(), false, false));
    // Neither an adjustment nor a deleted row counts, however late.
    QVERIFY(f.addTransaction(TransactionType::BalanceAdjustment, account, 5, day(2024, 2, 1)));
    auto deleted = f.addTransaction(TransactionType::Income, account, 5, day(2024, 2, 2));
    QVERIFY(deleted);
    // Marked as deleted in the table itself, so the row remains there with the latest date of all,
    // 2 February.
    QVERIFY(f.profile->exec(
        QStringLiteral("UPDATE `transactions` SET `isDeleted` = 1 WHERE `primaryKey` = '%1'")
            .arg(deleted->primaryKey())));

    // Of 5 January, 9 January, 1 February and 2 February, the last two are skipped and the
    // transfer's date wins.
    QCOMPARE(f.balances->getDateLastTransactions(account), day(2024, 1, 9));
}

// ---- Category propagation within the last import -----------------------------------------

namespace {

// The last import of an account: an expense from ACME the user gives a category, and the
// rows around it.
struct LastImport
{
    explicit LastImport(BalanceFixture& f)
        : fixture(f)
    {
        account = f.account();
        acme = std::make_shared<Payee>();
        acme->setName(QStringLiteral("ACME"));
        auto corner = std::make_shared<Payee>();
        corner->setName(QStringLiteral("Corner shop"));
        food = std::make_shared<Categories>();
        food->setName(QStringLiteral("Food"));
        auto other = std::make_shared<Categories>();
        other->setName(QStringLiteral("Other"));

        // Every row is an expense of 12 on the same day unless noted, so type, payee, category and
        // payee id are what tells them apart.
        picked = add(TransactionType::Expense, acme, nullptr);
        sameExpense = add(TransactionType::Expense, acme, nullptr);
        income = add(TransactionType::Income, acme, nullptr);
        transfer = add(TransactionType::Transfer, acme, nullptr);
        // Already has a category, which must not be overwritten.
        categorised = add(TransactionType::Expense, acme, other);
        otherPayee = add(TransactionType::Expense, corner, nullptr);
        // Has no payee at all and can be matched only by the payee id set below.
        samePayeeId = add(TransactionType::Expense, nullptr, nullptr);
        if (picked && samePayeeId) {
            // Set in memory after the rows were stored, as is the category of the picked row: this
            // is the state when the user has just chosen it.
            picked->setOfxPAYEEID(QStringLiteral("P-77"));
            samePayeeId->setOfxPAYEEID(QStringLiteral("P-77"));
            picked->setCategory(food);
        }
    }

    [[nodiscard]] bool isValid() const
    {
        return account && picked && sameExpense && income && transfer && categorised &&
               otherPayee && samePayeeId;
    }
    [[nodiscard]] BalanceLogic::TransactionList all() const
    {
        // The picked row stands in the middle, so look-alikes both before and after it have to be
        // found.
        return {sameExpense, income, picked, transfer, categorised, otherPayee, samePayeeId};
    }
    [[nodiscard]] QString storedCategory(const TransactionFixture::TransactionPtr& t) const
    {
        // Reads the table and not the object, so a change that was never saved is noticed.
        return fixture.profile->firstText(
            QStringLiteral("SELECT `categoryPrimaryKey` FROM `transactions` WHERE "
                           "`primaryKey` = '%1'")
                .arg(t->primaryKey()));
    }

    [[nodiscard]] QString journalAction(const TransactionFixture::TransactionPtr& t) const
    {
        return fixture.profile->firstText(
            QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'")
                .arg(t->primaryKey()));
    }

    // Stores an imported row first and gives it payee and category by a second save. That save
    // passes false as its second argument and leaves the journal entry as an add, which the check
    // on the income row relies on.
    TransactionFixture::TransactionPtr add(qint32 identifier, const std::shared_ptr<Payee>& payee,
                                           const std::shared_ptr<Categories>& category)
    {
        auto t =
            fixture.addTransaction(identifier, account, 12, day(2024, 3, 4), Transaction::Imported);
        if (!t)
            return nullptr;
        t->setPayee(payee);
        t->setCategory(category);
        if (!fixture.logic->editObject(t, false, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    // Only a reference: the fixture has to outlive this object.
    BalanceFixture& fixture;
    std::shared_ptr<Balance> account;
    std::shared_ptr<Payee> acme;
    std::shared_ptr<Categories> food;
    TransactionFixture::TransactionPtr picked, sameExpense, income, transfer, categorised,
        otherPayee, samePayeeId;
};

} // namespace

void BalanceStatusTest::categoryGoesToLookAlikesOfLastImport()
{
    BalanceFixture f;
    QVERIFY(f.isValid());
    LastImport import(f);
    QVERIFY(import.isValid());
    // Taken beforehand, since the check is that the stored value does not change, whatever it is.
    const QString categorisedBefore = import.storedCategory(import.categorised);
    int lightRefreshes = 0;
    QObject observer;
    f.logic->addTarget(
        &observer, [] {}, [&lightRefreshes] { ++lightRefreshes; });

    f.balances->setLastImportedArray(import.all());
    // Both the list and the mode are needed; the other test shows that nothing spreads when either
    // is lacking.
    f.balances->setShowLastImportedMode(true);
    QVERIFY(f.balances->checkTransactionIfContainsLastImported(import.picked));
    // Lets notifications waiting in the event loop arrive before the counter is read.
    QCoreApplication::processEvents();

    const QString food = import.food->primaryKey();
    QCOMPARE(import.sameExpense->category(), import.food);
    QCOMPARE(import.storedCategory(import.sameExpense), food);
    QCOMPARE(import.storedCategory(import.samePayeeId), food);
    // Another type or another payee is enough to keep a row out, even though these rows have no
    // category of their own.
    QVERIFY(!import.income->category());
    QVERIFY(!import.transfer->category());
    QVERIFY(!import.otherPayee->category());
    QCOMPARE(import.storedCategory(import.categorised), categorisedBefore);
    // The look-alikes are journaled as edits; the rows left alone keep their add.
    QCOMPARE(import.journalAction(import.sameExpense), QStringLiteral("2"));
    QCOMPARE(import.journalAction(import.samePayeeId), QStringLiteral("2"));
    QCOMPARE(import.journalAction(import.income), QStringLiteral("1"));
    // Two rows were changed, but observers hear of it once.
    QCOMPARE(lightRefreshes, 1);
    // The mode ends with its first use, so a later choice of category does not spread unless it is
    // switched on again.
    QVERIFY(!f.balances->showLastImportedMode());
}

void BalanceStatusTest::categoryStaysWithoutLastImportMode_data()
{
    // The text selects the one condition the test breaks; everything else stays as in the
    // successful case.
    QTest::addColumn<QString>("situation");
    QTest::newRow("mode off") << QStringLiteral("mode off");
    QTest::newRow("not in the last import") << QStringLiteral("not listed");
    QTest::newRow("planned transaction") << QStringLiteral("planned");
    QTest::newRow("no category chosen") << QStringLiteral("no category");
}

void BalanceStatusTest::categoryStaysWithoutLastImportMode()
{
    QFETCH(QString, situation);
    BalanceFixture f;
    QVERIFY(f.isValid());
    LastImport import(f);
    QVERIFY(import.isValid());

    BalanceLogic::TransactionList listed = import.all();
    if (situation == QStringLiteral("not listed"))
        listed.removeOne(import.picked);
    if (situation == QStringLiteral("planned"))
        import.picked->setTransactionClassType(Transaction::Planned);
    // With no category on the picked row there is nothing to hand on.
    if (situation == QStringLiteral("no category"))
        import.picked->setCategory(nullptr);
    f.balances->setLastImportedArray(listed);
    f.balances->setShowLastImportedMode(situation != QStringLiteral("mode off"));

    // The result is false and the look-alike stays empty both in memory and in the table.
    QVERIFY(!f.balances->checkTransactionIfContainsLastImported(import.picked));
    QVERIFY(!import.sameExpense->category());
    QVERIFY(import.storedCategory(import.sameExpense).isEmpty());
    // The mode is off afterwards in these cases too, even when nothing was changed.
    QVERIFY(!f.balances->showLastImportedMode());
}

// Runs with a core application and no windows; the queued calls above need that application object
// and its event loop.
QTEST_GUILESS_MAIN(BalanceStatusTest)
#include "tst_balancestatus.moc"
