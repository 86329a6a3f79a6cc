/*
 * Tests CloudSyncLogic on one installation and a temporary cloud folder: where a change file goes,
 * how a start stages unsent records, and what a pass opens, applies, retries or skips. Other
 * machines are played by change files that record() builds and writeChangeFile() dates. Fixture
 * connects the installation to recorders for the shell and the profile list, and FakeScanner can
 * replace the folder listing. Work runs on queues and through the event loop, so tests drain both
 * with processEvents() and waitForIdle(), or poll with QTRY macros, before they look at a result.
 */
#include "CloudInstallation.h"
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/PropertyList.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ChangeFile.h"
#include "logic/CurrencyLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "storage/CloudUserAccountSync.h"
#include "support/ArchiveForger.h"
#include "support/TestDocuments.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <atomic>
#include <tuple>

using namespace dorvask;

namespace {

// The profile list's cloud work as far as the change files tell it something.
class RecordingCloudUserAccountSync : public CloudUserAccountSync
{
public:
    void stopiCloud() override {}
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>&) override {}
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>&) override {}
    // Status calls are logged as text, "+8" for raising 8 and "-32" for lowering 32, so a test can
    // check the value, the direction and the order.
    void increaseStatusiCloudSync(int status) override
    {
        record(QStringLiteral("+%1").arg(status));
    }
    void decreaseStatusiCloudSync(int status) override
    {
        record(QStringLiteral("-%1").arg(status));
    }
    void checkDateWriteCurrentProfile() override { record(QStringLiteral("check date")); }

    // Hands out a copy made under the lock, so a test can search it while the sync goes on
    // recording.
    static QStringList calls()
    {
        QMutexLocker lock(&mutex());
        return log();
    }
    // The log outlives a fixture because it is static; each Fixture clears it, and tests clear it
    // again to see just the calls of the next step.
    static void clear()
    {
        QMutexLocker lock(&mutex());
        log().clear();
    }

private:
    static void record(const QString& call)
    {
        QMutexLocker lock(&mutex());
        log().append(call);
    }
    // Lock and log are static because the maker creates the recorders and a test holds no pointer
    // to them. Whatever number of recorders is made, their calls end up in one list in the order
    // they came.
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& log()
    {
        static QStringList l;
        return l;
    }
};

// A cloud folder whose listing the test decides; it records what it was asked to download.
class FakeScanner : public CloudScanner
{
public:
    // Ignores which folder is asked for: the answer is the last list set, which may name files
    // that do not exist or lie outside the profile's folder.
    QList<CloudMetadataItem> scan(const QString&, const QString&) override
    {
        QMutexLocker lock(&mutex);
        return items;
    }
    // Notes the path and fetches nothing. The item stays undownloaded until the test changes it
    // and sets the list again.
    void startDownloading(const CloudMetadataItem& item) override
    {
        QMutexLocker lock(&mutex);
        downloadRequests.append(item.path);
    }
    void setItems(QList<CloudMetadataItem> list)
    {
        QMutexLocker lock(&mutex);
        items = std::move(list);
    }
    QStringList requests()
    {
        QMutexLocker lock(&mutex);
        return downloadRequests;
    }

private:
    // Guards both lists, since the sync may call the scanner from a thread of its own while the
    // test swaps the listing.
    QMutex mutex;
    QList<CloudMetadataItem> items;
    QStringList downloadRequests;
};

// One installation with its documents, its container and the recorders. The state is handed to
// CloudInstallation: 2, the default, sends changes straight to the cloud folder, while 0 parks
// them locally, which lets a test look at the files before they leave.
struct Fixture
{
    test::TestDocuments docs;
    QTemporaryDir container;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::unique_ptr<test::CloudInstallation> app;

    explicit Fixture(int state = 2)
    {
        // Hooks and maker are set before the installation is built, so that whatever it creates
        // from then on already finds the recorders.
        ShellHooks::setCurrent(shell);
        RecordingCloudUserAccountSync::clear();
        CloudUserAccountSync::setMaker(
            [] { return std::make_unique<RecordingCloudUserAccountSync>(); });
        app = std::make_unique<test::CloudInstallation>(container.path(), state);
    }
    // The installation is closed and destroyed first, while the hooks and makers it may still call
    // are in place; then the static settings are cleared. As this is a destructor, it also runs
    // when a failed check returns from a test early.
    ~Fixture()
    {
        if (app)
            app->closeAll();
        app.reset();
        CloudContainer::setScanner(nullptr);
        CloudUserAccountSync::setMaker(nullptr);
        SyncTransport::setMaker(nullptr);
        CloudSyncLogic::setAfterStagingRecordHookForTesting(nullptr);
        CloudSyncLogic::setAfterReplaceHookForTesting(nullptr);
        BaseSettingsHandler::setUseiCloud(false);
        ShellHooks::setCurrent(nullptr);
    }

    CloudSyncLogic& cloud() { return app->cloud(); }
    QString profileFolder() const
    {
        return QDir(container.path())
            .filePath(QStringLiteral("Dorvask/") + app->account()->primaryKey());
    }
    QString containerFile(const QString& key) const
    {
        return QDir(profileFolder()).filePath(key + QStringLiteral(".data"));
    }
    // Every file below the documents' two staging trees and the cloud folder.
    QStringList allChangeFiles() const
    {
        QStringList files;
        // Hidden files count too, so a comparison of two listings also notices dot files such as
        // the marker of a running sync.
        for (const QString& root :
             {BaseProvider::tmpiCloudPath(), BaseProvider::firstiCloudPath(), container.path()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
        }
        return files;
    }
    // Starts and lets the first pass and its follow-ups run.
    bool start()
    {
        // False when the start is refused, as it is while a run is already going.
        if (!cloud().startiCloud())
            return false;
        // Finished queue work may post events, and handling those may queue more work, so both are
        // drained five times in turn. Work waiting on a timer can still be open afterwards, which
        // is why many tests poll for their result.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            cloud().waitForIdle();
        }
        return true;
    }
};

// Builds a record without entering it in the journal. A delete may go without an object; an add or
// edit without one is not written by sendToiCloud(). Tests that need a date or a schema version of
// their own set it on the result.
SyncPtr record(const QString& table, const QString& itemId, int action,
               KeyedObjectPtr object = nullptr)
{
    auto sync = std::make_shared<Sync>();
    sync->setTableName(table);
    sync->setItemId(itemId);
    sync->setAction(action);
    sync->setObject(std::move(object));
    return sync;
}

// Random keys keep the files of one test apart, and an upper-case UUID without braces can be used
// as a file name as it is.
QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Whole seconds, because file systems differ in how finely they keep a modification time.
qint64 seconds(const QDateTime& date)
{
    return date.toSecsSinceEpoch();
}

// Written as another machine's sync program leaves it: with the given modification time when
// valid.
bool writeChangeFile(const SyncPtr& sync, const QString& path, const QDateTime& modified)
{
    // A record that cannot be encoded leaves no file behind, and the caller sees false.
    const auto bytes = ChangeFile::encode(sync);
    if (!bytes || !CloudContainer::coordinatedWrite(path, *bytes))
        return false;
    QFile file(path);
    // An invalid date, passed as {}, leaves the time of writing. A valid one gives the file the
    // record's own date, which the tests of what a pass opens depend on. The file has to be open
    // for setFileTime() to work.
    return !modified.isValid() || (file.open(QIODevice::ReadWrite) &&
                                   file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// An account another machine made, and an expense on it.
std::shared_ptr<Balance> newAccount(DatabaseProvider& provider)
{
    // The account is not added to the provider: a transaction that refers to it lacks its account
    // here until the account's record arrives or the test adds it. Just the currency is one this
    // installation already has.
    auto account = std::make_shared<Balance>();
    account->setName(QStringLiteral("Far away"));
    account->setCurrency(provider.defaultCurrency());
    return account;
}

std::shared_ptr<Transaction> newExpense(DatabaseProvider& provider,
                                        const std::shared_ptr<Balance>& account)
{
    // Without the type logic the expense has no type; a test that needs one checks for it.
    auto* types = provider.logicFor<TransactionTypeLogic, TransactionType>();
    auto transaction = std::make_shared<Transaction>();
    transaction->setTransactionType(
        types != nullptr ? types->getTransactionTypeByIdentifier(TransactionType::Expense)
                         : nullptr);
    transaction->setClassType(provider.defaultClassType());
    transaction->setCashFlow(account);
    // 12.5 has an exact binary form, so it can be compared for equality after the trip through a
    // file and the database.
    transaction->setSum(12.5);
    transaction->setDate(Clock::now());
    return transaction;
}

// Null means no such row, a row of another type or no transaction logic, so a test can use it
// directly as "not stored".
std::shared_ptr<Transaction> storedTransaction(DatabaseProvider& provider, const QString& key)
{
    auto* transactions = provider.logicFor<TransactionLogic, Transaction>();
    return transactions != nullptr
               ? std::dynamic_pointer_cast<Transaction>(transactions->getObject(key))
               : nullptr;
}

} // namespace

// Much of what these tests touch is static: settings, hooks, makers. Each test therefore builds
// its own Fixture, so that it does not depend on what the one before it left.
class CloudSyncLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void changeGoesWhereTheProfileStateSays_data();
    void changeGoesWhereTheProfileStateSays();
    void parkedTransactionTakesItsAccount();
    void recordsAreWrittenOnlyInTheirOwnForms_data();
    void recordsAreWrittenOnlyInTheirOwnForms();
    void switchedOffCloudParksOnlyLocally();
    void olderStagedFileLeavesNewerContainerRecord();

    void secondStartDoesNothingAndStopStartsAgain();
    void unsentRecordsAreStagedFromTheLastSendOn();
    void subcategoryEditsTravelInsideTheirParent();
    void stagingCutShortLeavesProfileUnsent();
    void smallProfilesAreStagedAgain_data();
    void smallProfilesAreStagedAgain();
    void startAfterUnstoppedRunStagesItsChangesAgain();

    void downloadsAreAskedForAndTheOlderQueryWaits();
    void transactionBeforeItsAccountIsAppliedByTheRetry();
    void startReportsTheTimedSyncEvent();
    void failedReadRaisesErrorBitUntilTheNextPass();

    void firstRunFilesAreMergedStagedAndDeleted();
    void partlyAppliedFirstRunFileIsKeptUntilTheRetriesEnd();
    void incomingDefaultCurrency_data();
    void incomingDefaultCurrency();
    void missingCurrencyEntryIsWritten();
    void sendingCurrencyKeepsOtherEntries();

    void hostileFilesAreSkippedBesideAGoodOne();
    void resultOutsideTheProfileFolderIsNotRead();
    void newerSchemaRecordsAreSkippedWithOneAlert();
    void conflictCopyIsReadAsOneMoreChangeAndRemoved();

    void onlyFilesNewerThanTheLocalRecordAreOpened_data();
    void onlyFilesNewerThanTheLocalRecordAreOpened();
    void losingRecordOfTheSameSecondIsReplacedByTheWinner_data();
    void losingRecordOfTheSameSecondIsReplacedByTheWinner();
    void recordLandingJustAfterOursIsNotTakenForOurs();
    void cutShortFileWaitsUntilWhole();
    void stagedFilesWaitWhileTheCloudFolderIsGone();
};

// ---- Routing

void CloudSyncLogicTest::changeGoesWhereTheProfileStateSays_data()
{
    // State 2 is the one row in which the change must reach the cloud folder at once. In the other
    // four the folder must stay as it was and the change must wait in the local first-run folder.
    QTest::addColumn<int>("state");
    QTest::newRow("in step") << 2;
    QTest::newRow("just switched on") << 0;
    QTest::newRow("download waits") << 1;
    QTest::newRow("restoring") << 3;
    QTest::newRow("taking over") << 4;
}

void CloudSyncLogicTest::changeGoesWhereTheProfileStateSays()
{
    QFETCH(int, state);
    Fixture f(state);
    const QString key = newKey();
    // An older record of the item is already in the cloud folder.
    {
        // The clock is two days back just for this block, so the record already in the folder is
        // clearly older than the payee saved after it. Within the same second the dates would not
        // tell the two apart.
        ScopedFixedClock past(Clock::now().addDays(-2));
        auto old = record(QStringLiteral("payee"), key, Sync::Add);
        auto payee = std::make_shared<Payee>();
        payee->setPrimaryKey(key);
        payee->setName(QStringLiteral("Old"));
        old->setObject(payee);
        QVERIFY(writeChangeFile(old, f.containerFile(key), old->systemDate()));
    }
    auto payee = std::make_shared<Payee>();
    payee->setPrimaryKey(key);
    payee->setName(QStringLiteral("Ann"));
    // No send is called here: adding the payee through its logic journals the change and hands it
    // to the cloud by itself. The wait then lets the queued file work finish.
    QVERIFY(f.app->payees().addObject(payee));
    f.cloud().waitForIdle();

    // Two local places matter: the staging folder for files on their way to the cloud folder, and
    // the first-run folder for changes that have to wait.
    const QString staged = f.cloud().tmpPathForiCloudURL(key);
    const QString parked = f.cloud().firstiCloudUrliCloudURL(key);
    const auto there = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(f.containerFile(key)));
    QVERIFY(there);
    if (state == 2) {
        QVERIFY(!QFileInfo::exists(staged));
        QVERIFY(!QFileInfo::exists(parked));
        const auto sent = std::dynamic_pointer_cast<Payee>(there->object());
        QVERIFY(sent);
        QCOMPARE(sent->name(), QStringLiteral("Ann"));
        // The file takes the journal's date, not the moment it was written. Other machines can
        // then tell from the listing whether it is newer than their own record without opening it.
        QCOMPARE(seconds(QFileInfo(f.containerFile(key)).lastModified()),
                 seconds(f.app->journal().getSync(key)->systemDate()));
    } else {
        QVERIFY(QFileInfo::exists(parked));
        QVERIFY(!QFileInfo::exists(staged));
        // "Old" must still be there: a change that is held back may not touch what other machines
        // read.
        QCOMPARE(std::dynamic_pointer_cast<Payee>(there->object())->name(), QStringLiteral("Old"));
    }
}

void CloudSyncLogicTest::parkedTransactionTakesItsAccount()
{
    Fixture f(0);
    auto account = std::make_shared<Balance>();
    account->setName(QStringLiteral("Cash"));
    // The account is not saved; it is known from this journal row and through the transaction's
    // cash flow. Sending the transaction must park the account as well, or another machine would
    // get a transaction whose account it has never seen.
    const QByteArray journalRow =
        "INSERT OR REPLACE INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
        "`syncCount`) VALUES ('" +
        account->primaryKey().toUtf8() + "', 'balance', 1, 1000000, 0);";
    QCOMPARE(sqlite3_exec(f.app->provider->database(), journalRow.constData(), nullptr, nullptr,
                          nullptr),
             SQLITE_OK);
    auto transaction = std::make_shared<Transaction>();
    transaction->setCashFlow(account);
    f.cloud().sendToiCloud(
        record(QStringLiteral("transactions"), transaction->primaryKey(), Sync::Add, transaction));
    f.cloud().waitForIdle();
    QVERIFY(QFileInfo::exists(f.cloud().firstiCloudUrliCloudURL(transaction->primaryKey())));
    const auto parkedAccount = std::dynamic_pointer_cast<Sync>(
        SyncLogic::readObject(f.cloud().firstiCloudUrliCloudURL(account->primaryKey())));
    QVERIFY(parkedAccount);
    // A record without its Balance would be of no use to the reader, so the object is checked and
    // not just the file.
    QVERIFY(std::dynamic_pointer_cast<Balance>(parkedAccount->object()));
    QVERIFY(!QFileInfo::exists(f.cloud().tmpPathForiCloudURL(transaction->primaryKey())));
}

void CloudSyncLogicTest::recordsAreWrittenOnlyInTheirOwnForms_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("itemId");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("objectKey"); // empty: no object
    QTest::addColumn<QString>("writtenAs"); // empty: nothing written

    // In the rows below, action 1 is an add, 2 an edit and 3 a delete. A delete needs no more than
    // its key, while an add or edit without an object carries no values and must not be written.
    const QString key = QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    const QString other = QStringLiteral("6FA459EA-EE8A-3CA4-894E-DB77E160355E");
    // Statement keys are no UUIDs: they hold '#', '.' and '-', and must still pass as file names.
    const QString statement = QStringLiteral("12#20130514-001.A#") + other;
    QTest::newRow("delete without object") << "payee" << key << 3 << "" << key;
    QTest::newRow("edit without object") << "payee" << key << 2 << ""
                                         << "";
    QTest::newRow("add without object") << "payee" << key << 1 << ""
                                        << "";
    // The record names one key and its object another. File name and stored item id must both
    // follow the object, or a reader would look for the row under the wrong key.
    QTest::newRow("object's own key") << "payee" << key << 2 << other << other;
    QTest::newRow("statement delete") << "ofx" << statement << 3 << "" << statement;
    // The key becomes part of a file name. With "../x" or "a/b" the file would land in another
    // folder, so such a record must leave no file at all.
    QTest::newRow("key climbing out") << "payee"
                                      << "../x" << 3 << ""
                                      << "";
    QTest::newRow("key with a folder") << "payee"
                                       << "a/b" << 3 << ""
                                       << "";
}

void CloudSyncLogicTest::recordsAreWrittenOnlyInTheirOwnForms()
{
    QFETCH(QString, table);
    QFETCH(QString, itemId);
    QFETCH(int, action);
    QFETCH(QString, objectKey);
    QFETCH(QString, writtenAs);
    Fixture f(0);
    KeyedObjectPtr object;
    if (!objectKey.isEmpty()) {
        auto payee = std::make_shared<Payee>();
        payee->setPrimaryKey(objectKey);
        payee->setName(QStringLiteral("Ann"));
        object = payee;
    }
    // Both staging trees and the container are listed, so a file in an unexpected place or under
    // an unexpected name is noticed as well.
    const QStringList before = f.allChangeFiles();
    f.cloud().sendToiCloud(record(table, itemId, action, object));
    f.cloud().waitForIdle();
    const QStringList after = f.allChangeFiles();
    if (writtenAs.isEmpty()) {
        QCOMPARE(after, before);
        return;
    }
    // Exactly one more file: the change is parked once and is neither staged nor sent besides.
    QCOMPARE(after.size(), before.size() + 1);
    const QString path = f.cloud().firstiCloudUrliCloudURL(writtenAs);
    QVERIFY(after.contains(path));
    const auto back = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    QVERIFY(back);
    QCOMPARE(back->itemId(), writtenAs);
}

void CloudSyncLogicTest::switchedOffCloudParksOnlyLocally()
{
    Fixture f(2);
    // State 2 would send at once, so here it is the switch that holds the change back.
    // sendToiCloud() then writes nothing anywhere, whereas sendToLocal() parks the change
    // regardless of the switch.
    BaseSettingsHandler::setUseiCloud(false);
    const QString key = newKey();
    const QStringList before = f.allChangeFiles();
    f.cloud().sendToiCloud(record(QStringLiteral("payee"), key, Sync::Delete));
    f.cloud().waitForIdle();
    QCOMPARE(f.allChangeFiles(), before);
    f.cloud().sendToLocal(record(QStringLiteral("payee"), key, Sync::Delete));
    QVERIFY(QFileInfo::exists(f.cloud().firstiCloudUrliCloudURL(key)));
}

void CloudSyncLogicTest::olderStagedFileLeavesNewerContainerRecord()
{
    Fixture f(2);
    const QString key = newKey();
    auto staged = record(QStringLiteral("payee"), key, Sync::Delete);
    QVERIFY(writeChangeFile(staged, f.cloud().tmpPathForiCloudURL(key), staged->systemDate()));
    // Made elsewhere a minute later.
    auto newer = record(QStringLiteral("payee"), key, Sync::Edit);
    auto payee = std::make_shared<Payee>();
    payee->setPrimaryKey(key);
    payee->setName(QStringLiteral("Elsewhere"));
    newer->setObject(payee);
    // The staged delete is from second T and the edit in the folder from T + 60. Moving the staged
    // file over it would lose the newer change on every machine that reads the folder.
    newer->setSystemDate(staged->systemDate().addSecs(60));
    QVERIFY(writeChangeFile(newer, f.containerFile(key), newer->systemDate()));

    QVERIFY(f.start());
    // The staged file has to go although it was not sent; left there, it would be tried again in
    // later passes. After that the edit in the folder is applied here like any other incoming
    // change.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(f.cloud().tmpPathForiCloudURL(key)), 60000);
    f.cloud().waitForIdle();
    const auto there = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(f.containerFile(key)));
    QVERIFY(there);
    QCOMPARE(there->action(), int(Sync::Edit));
    QTRY_COMPARE_WITH_TIMEOUT(f.app->payeeName(key), QStringLiteral("Elsewhere"), 60000);
}

// ---- Start and staging

void CloudSyncLogicTest::secondStartDoesNothingAndStopStartsAgain()
{
    Fixture f;
    QVERIFY(f.cloud().startiCloud());
    QVERIFY(!f.cloud().startiCloud());
    // Still 1 after the refused second start: it returns before it raises the indicator.
    QCOMPARE(f.shell->syncIndicatorCount(), 1);
    // The query appears some time after startiCloud() has returned, so it is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().newQuery() != nullptr, 60000);
    QVERIFY(f.cloud().hasTimer());
    CloudMetadataQuery* first = f.cloud().newQuery();
    QVERIFY(!f.cloud().startiCloud());
    QCoreApplication::processEvents();
    // The same pointer shows that the refused start left the running query alone and did not
    // replace it.
    QCOMPARE(f.cloud().newQuery(), first);

    f.cloud().stopiCloud();
    QVERIFY(!f.cloud().isRunning());
    QVERIFY(f.cloud().newQuery() == nullptr);
    QVERIFY(!f.cloud().hasTimer());
    f.shell->showSyncIndicator(); // someone else's count, which the start clears
    QVERIFY(f.cloud().startiCloud());
    // A start that merely raised the count would leave 2 here, so it has to begin from zero.
    QCOMPARE(f.shell->syncIndicatorCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().newQuery() != nullptr, 60000);
    QVERIFY(f.cloud().hasTimer());
}

void CloudSyncLogicTest::unsentRecordsAreStagedFromTheLastSendOn()
{
    Fixture f(0);
    // With the switch off, both payees enter the journal but get no change file, which leaves them
    // for the staging below to find.
    BaseSettingsHandler::setUseiCloud(false);
    ScopedFixedClock clock(QDateTime::currentDateTime());
    const auto early = f.app->addPayee(QStringLiteral("Early"));
    Clock::advance(100);
    const auto late = f.app->addPayee(QStringLiteral("Late"));
    QVERIFY(early && late);
    BaseSettingsHandler::setUseiCloud(true);
    // The boundary is exactly the date of the late record. That it is staged shows the limit
    // itself counts, while the early one, 100 seconds before, is taken as already sent.
    f.app->account()->setDateLastSendiCloud(
        f.app->journal().getSync(late->primaryKey())->systemDate());
    f.app->account()->setAllDataSendToiCloud(false);

    f.cloud().archiveLocalNotSyncData();
    QVERIFY(QFileInfo::exists(f.cloud().firstiCloudUrliCloudURL(late->primaryKey())));
    QVERIFY(!QFileInfo::exists(f.cloud().firstiCloudUrliCloudURL(early->primaryKey())));
    // Set at the end of a complete staging; without it the whole range would be staged again.
    QVERIFY(f.app->account()->allDataSendToiCloud());
}

void CloudSyncLogicTest::subcategoryEditsTravelInsideTheirParent()
{
    Fixture f(0);
    // A top-level category with two subcategories, one edited and one deleted since.
    const QString parentKey = newKey();
    const QString editedChild = newKey();
    const QString deletedChild = newKey();
    QByteArray sql;
    // Each tuple is key, parent and action. Plain SQL is used because saving through the logic
    // would make change files by itself, and the test must see what the staging alone produces.
    for (const auto& [key, parent, action] :
         {std::tuple{parentKey, QString(), 2}, std::tuple{editedChild, parentKey, 2},
          std::tuple{deletedChild, parentKey, 3}}) {
        sql += "INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) "
               "VALUES ('" +
               key.toUtf8() + "', 'C', 2, '" + parent.toUtf8() +
               "'); INSERT OR REPLACE INTO `sync` (`itemId`, `tableName`, `action`, "
               "`systemDate`, `syncCount`) VALUES ('" +
               key.toUtf8() + "', 'category', " + QByteArray::number(action) + ", 2000000000, 0);";
    }
    QCOMPARE(sqlite3_exec(f.app->provider->database(), sql.constData(), nullptr, nullptr, nullptr),
             SQLITE_OK);
    // No last send means no lower limit, so the journal's whole content is up for staging.
    f.app->account()->setDateLastSendiCloud({});
    f.app->account()->setAllDataSendToiCloud(false);

    f.cloud().archiveLocalNotSyncData();
    // The edited child gets no file, as its parent's record carries it. The deleted child needs
    // one of its own to tell the others that it is gone.
    QVERIFY(!QFileInfo::exists(f.cloud().firstiCloudUrliCloudURL(editedChild)));
    QVERIFY(QFileInfo::exists(f.cloud().firstiCloudUrliCloudURL(deletedChild)));
    QVERIFY(QFileInfo::exists(f.cloud().firstiCloudUrliCloudURL(parentKey)));
}

void CloudSyncLogicTest::stagingCutShortLeavesProfileUnsent()
{
    Fixture f(0);
    SyncLogic& journal = f.app->journal();
    BaseProvider* provider = journal.provider();
    f.app->account()->setDateLastSendiCloud({});
    f.app->account()->setAllDataSendToiCloud(false);
    // Taking the provider away at index 1 stops the staging with records still left, much as
    // closing the profile halfway would.
    CloudSyncLogic::setAfterStagingRecordHookForTesting([&](int index) {
        if (index == 1)
            journal.setProvider(nullptr);
    });
    f.cloud().archiveLocalNotSyncData();
    CloudSyncLogic::setAfterStagingRecordHookForTesting(nullptr);
    // Put back before any check can return, because closing the installation still works with the
    // journal.
    journal.setProvider(provider);
    // The flag must stay false after a partial run. If it were set, the records not reached would
    // count as sent and be left out of later stagings.
    QVERIFY(!f.app->account()->allDataSendToiCloud());
}

void CloudSyncLogicTest::smallProfilesAreStagedAgain_data()
{
    QTest::addColumn<int>("registered");
    QTest::addColumn<bool>("staged");
    // The limit lies between these rows: 99 registered transactions still count as a small
    // profile, 100 do not.
    QTest::newRow("99 transactions") << 99 << true;
    QTest::newRow("100 transactions") << 100 << false;
}

void CloudSyncLogicTest::smallProfilesAreStagedAgain()
{
    QFETCH(int, registered);
    QFETCH(bool, staged);
    Fixture f(0);
    auto* transactions = f.app->provider->logicFor<TransactionLogic, Transaction>();
    QVERIFY(transactions);
    const qint64 present = transactions->getStatisticRegisteredTransactionsCountFrom({}, {});
    // Fills up to the wanted number: with 4 transactions present and 99 wanted, n runs from 1 to
    // 95. The first SELECT yields a row in any case, so the profile must start with fewer
    // transactions than the row asks for.
    const QByteArray sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
        QByteArray::number(registered - present) +
        ") INSERT INTO `transactions` (`primaryKey`, `transactionClassType`) SELECT "
        "'T' || i, 0 FROM n;";
    char* error = nullptr;
    QCOMPARE(sqlite3_exec(f.app->provider->database(), sql.constData(), nullptr, nullptr, &error),
             SQLITE_OK);
    f.app->account()->setAllDataSendToiCloud(true);

    QCOMPARE(f.cloud().archiveLocalIfSmallData(), staged);
    // The caller goes on at once; the queued staging still runs.
    f.cloud().waitForIdle();
    // A folder that was never made also lists as empty, so the 100 row passes whether or not it
    // exists.
    const QStringList parked = QDir(f.cloud().firstiCloudBaseUrl()).entryList(QDir::Files);
    QCOMPARE(!parked.isEmpty(), staged);
    QVERIFY(f.app->account()->allDataSendToiCloud());
}

void CloudSyncLogicTest::startAfterUnstoppedRunStagesItsChangesAgain()
{
    Fixture f(2);
    QVERIFY(f.start());
    // With everything marked as sent, the usual staging of an unsent profile has no reason to run.
    // It is then the marker of the unfinished run that has to bring the lost change back.
    f.app->account()->setAllDataSendToiCloud(true);
    // A save whose change file never got staged: the program died in between.
    BaseSettingsHandler::setUseiCloud(false);
    const auto payee = f.app->addPayee(QStringLiteral("Lost"));
    BaseSettingsHandler::setUseiCloud(true);
    QVERIFY(payee);
    QVERIFY(!QFileInfo::exists(f.containerFile(payee->primaryKey())));

    // The next program finds the run never stopped.
    const QString marker = BaseProvider::firstiCloudPath() + QStringLiteral("/.") +
                           f.app->account()->primaryKey() + QStringLiteral(".running");
    QVERIFY(QFileInfo::exists(marker));
    // stopiCloud() ends the run in order, so a copy of the marker is put aside and moved back
    // afterwards. The next start then meets the same files as after a program that died.
    QFile::copy(marker, marker + QStringLiteral(".kept"));
    f.cloud().stopiCloud();
    QFile::rename(marker + QStringLiteral(".kept"), marker);
    QVERIFY(f.start());
    f.app->settle();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.containerFile(payee->primaryKey())), 60000);
}

// ---- Fake scanner

void CloudSyncLogicTest::downloadsAreAskedForAndTheOlderQueryWaits()
{
    auto scanner = std::make_shared<FakeScanner>();
    // Set before the fixture, so that the installation works with this listing from its first
    // query on; the fixture's destructor removes it again.
    CloudContainer::setScanner(scanner);
    Fixture f(2);
    CloudMetadataItem item;
    item.path = f.containerFile(newKey());
    item.url = item.path;
    item.displayName = QFileInfo(item.path).fileName();
    item.changeDate = Clock::now();
    // Listed but not on this disk yet: the pass can ask for the file and must not try to read it.
    item.downloaded = false;
    scanner->setItems({item});

    QVERIFY(f.start());
    QTRY_VERIFY_WITH_TIMEOUT(scanner->requests().contains(item.path), 60000);
    // 8 is raised while a download is outstanding and lowered once the file has been taken in, as
    // the "-8" further down shows.
    QVERIFY(RecordingCloudUserAccountSync::calls().contains(QStringLiteral("+8")));
    QCOMPARE(f.shell->syncIndicatorCount(), 1);
    // While a file is outstanding the first pass is not complete, so the query for older files is
    // not started and the indicator stays on.
    QVERIFY(f.cloud().oldQuery() == nullptr);

    // Arrived: a delete of an item this profile never had.
    auto arrived =
        record(QStringLiteral("payee"), QFileInfo(item.path).completeBaseName(), Sync::Delete);
    QVERIFY(writeChangeFile(arrived, item.path, arrived->systemDate()));
    item.downloaded = true;
    item.size = QFileInfo(item.path).size();
    scanner->setItems({item});
    RecordingCloudUserAccountSync::clear();
    f.cloud().newQuery()->rescan();
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().oldQuery() != nullptr, 60000);
    f.cloud().waitForIdle();
    QTRY_VERIFY_WITH_TIMEOUT(RecordingCloudUserAccountSync::calls().contains(QStringLiteral("-8")),
                             60000);
    // The date check belongs to the complete pass that follows the arrival. It must happen once,
    // and looking again at an unchanged listing must not repeat it.
    QCOMPARE(RecordingCloudUserAccountSync::calls().count(QStringLiteral("check date")), 1);
    // The older query took the count the recent one let go, and its complete pass lets it go.
    QTRY_COMPARE_WITH_TIMEOUT(f.shell->syncIndicatorCount(), 0, 60000);
    f.cloud().newQuery()->rescan();
    f.cloud().waitForIdle();
    QCOMPARE(RecordingCloudUserAccountSync::calls().count(QStringLiteral("check date")), 1);
}

void CloudSyncLogicTest::transactionBeforeItsAccountIsAppliedByTheRetry()
{
    auto scanner = std::make_shared<FakeScanner>();
    CloudContainer::setScanner(scanner);
    Fixture f(2);
    const auto account = newAccount(*f.app->provider);
    const auto transaction = newExpense(*f.app->provider, account);
    QVERIFY(transaction->transactionType());
    const auto accountRecord =
        record(QStringLiteral("balance"), account->primaryKey(), Sync::Add, account);
    const auto transactionRecord =
        record(QStringLiteral("transactions"), transaction->primaryKey(), Sync::Add, transaction);
    // The listing names the transaction first, so the pass meets it before its account.
    QList<CloudMetadataItem> items;
    // The order in this list becomes the order of the listing.
    for (const SyncPtr& sync : {transactionRecord, accountRecord}) {
        CloudMetadataItem item;
        item.path = f.containerFile(sync->itemId());
        QVERIFY(writeChangeFile(sync, item.path, sync->systemDate()));
        item.url = item.path;
        item.displayName = QFileInfo(item.path).fileName();
        item.changeDate = sync->systemDate();
        item.size = QFileInfo(item.path).size();
        items.append(item);
    }
    // The scanner lists nothing yet, although both files are on disk. The first pass thus ends
    // without them, and the older query appears before the pass under test begins.
    QVERIFY(f.start());
    QTRY_VERIFY(f.cloud().oldQuery() != nullptr);
    f.cloud().waitForIdle();

    // One pass, so only its own retry can bring the transaction in.
    scanner->setItems(items);
    f.cloud().newQuery()->rescan();
    QCoreApplication::processEvents();
    f.cloud().waitForIdle();
    const auto arrived = storedTransaction(*f.app->provider, transaction->primaryKey());
    QVERIFY(arrived);
    // A transaction stored without its account would also be found, so the link is checked too and
    // not just the row.
    QVERIFY(arrived->cashFlow());
    QCOMPARE(arrived->cashFlow()->primaryKey(), account->primaryKey());
    QCOMPARE(arrived->sum(), 12.5);
}

void CloudSyncLogicTest::startReportsTheTimedSyncEvent()
{
    const auto events = std::make_shared<RecordingAnalyticsSink>();
    // Set before the fixture and its start, because the event to be recorded begins with the
    // start.
    Analytics::instance().setSink(events);
    Fixture f(2);
    QVERIFY(f.start());
    // Other events may reach the sink as well, so they are filtered by name; the order is kept,
    // which the checks by position below rely on.
    const auto named = [&] {
        QList<AnalyticsEvent> found;
        for (const AnalyticsEvent& event : events->events()) {
            if (event.name == QLatin1String("StartSyncData"))
                found.append(event);
        }
        return found;
    };
    // Ended once the first listing is gathered.
    QTRY_VERIFY(named().size() >= 2);
    // Taken off before the comparisons, since a failing QCOMPARE returns at once and would leave
    // this sink set. The recorder itself lives on through the shared pointer.
    Analytics::instance().setSink(nullptr);
    const QList<AnalyticsEvent> found = named();
    QCOMPARE(found.first().kind, AnalyticsEvent::Kind::TimedStart);
    QCOMPARE(found.first().parameters,
             AnalyticsParameters({{QStringLiteral("ProfileID"), f.app->account()->primaryKey()}}));
    QCOMPARE(found.at(1).kind, AnalyticsEvent::Kind::TimedEnd);
}

void CloudSyncLogicTest::failedReadRaisesErrorBitUntilTheNextPass()
{
    auto scanner = std::make_shared<FakeScanner>();
    CloudContainer::setScanner(scanner);
    Fixture f(2);
    CloudMetadataItem item;
    item.path = f.containerFile(newKey()); // reported, yet not there to read
    item.url = item.path;
    item.displayName = QFileInfo(item.path).fileName();
    item.changeDate = Clock::now();
    scanner->setItems({item});
    QVERIFY(f.start());
    QTRY_VERIFY_WITH_TIMEOUT(RecordingCloudUserAccountSync::calls().contains(QStringLiteral("+32")),
                             60000);

    RecordingCloudUserAccountSync::clear();
    // One second later makes the entry differ from the one already handled, so the rescan leads to
    // a new pass.
    item.changeDate = item.changeDate.addSecs(1);
    scanner->setItems({item});
    f.cloud().newQuery()->rescan();
    QTRY_VERIFY_WITH_TIMEOUT(!RecordingCloudUserAccountSync::calls().isEmpty(), 60000);
    f.cloud().waitForIdle();
    // The file is still missing, so the bit may well be raised again. What counts is that the new
    // pass lowers it before it reports anything else.
    QCOMPARE(RecordingCloudUserAccountSync::calls().first(), QStringLiteral("-32"));
}

// ---- First run and the shared values

void CloudSyncLogicTest::firstRunFilesAreMergedStagedAndDeleted()
{
    Fixture f(2);
    const QString key = newKey();
    auto payee = std::make_shared<Payee>();
    payee->setPrimaryKey(key);
    payee->setName(QStringLiteral("Parked"));
    const QString parked = f.cloud().firstiCloudUrliCloudURL(key);
    QVERIFY(writeChangeFile(record(QStringLiteral("payee"), key, Sync::Add, payee), parked, {}));

    // Called directly, without a start, so the merge alone must account for the stored payee and
    // the removed file.
    f.cloud().writeToBaseFromFirstRun();
    QCOMPARE(f.app->payeeName(key), QStringLiteral("Parked"));
    QVERIFY(!QFileInfo::exists(parked));
    // The parked file is gone by now. If the merge had not staged the change for sending before
    // deleting it, it could not turn up in the container.
    f.app->settle();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.containerFile(key)), 60000);
}

void CloudSyncLogicTest::partlyAppliedFirstRunFileIsKeptUntilTheRetriesEnd()
{
    Fixture f(2);
    // One change waits for a category that comes only with itself (its copy stands in on the
    // last attempt), one for an account that never comes, and one applies at once.
    const auto account = newAccount(*f.app->provider);
    const auto orphan = newExpense(*f.app->provider, account);
    auto* categories = f.app->provider->logicFor<CategoryLogic, Categories>();
    QVERIFY(categories);
    auto category = std::make_shared<Categories>();
    category->setName(QStringLiteral("Brought along"));
    category->setFlowType(2);
    const auto localAccount = newAccount(*f.app->provider);
    auto* balances = f.app->provider->logicFor<BalanceLogic, Balance>();
    QVERIFY(balances);
    // This account is stored, so the category is the one thing the waiting transaction lacks.
    QVERIFY(balances->addObject(localAccount));
    const auto waiting = newExpense(*f.app->provider, localAccount);
    // The category is not added anywhere: it exists just inside this transaction's record, and no
    // record of its own will ever bring it.
    waiting->setCategory(category);
    const QString plainKey = newKey();
    auto plain = std::make_shared<Payee>();
    plain->setPrimaryKey(plainKey);
    plain->setName(QStringLiteral("At once"));

    const QMap<QString, SyncPtr> parkedRecords{
        {waiting->primaryKey(),
         record(QStringLiteral("transactions"), waiting->primaryKey(), Sync::Add, waiting)},
        {orphan->primaryKey(),
         record(QStringLiteral("transactions"), orphan->primaryKey(), Sync::Add, orphan)},
        {plainKey, record(QStringLiteral("payee"), plainKey, Sync::Add, plain)},
    };
    for (auto it = parkedRecords.cbegin(); it != parkedRecords.cend(); ++it)
        QVERIFY(writeChangeFile(*it, f.cloud().firstiCloudUrliCloudURL(it.key()), {}));

    QStringList beforeRetries;
    // Notes which parked files are left between the first attempt and the retries. The two
    // incomplete changes must still have theirs, or a program that ended here would lose them; the
    // plain payee's file is already gone.
    CloudSyncLogic::setBeforeFirstRunRetriesHookForTesting([&] {
        for (const QString& key : parkedRecords.keys()) {
            if (QFileInfo::exists(f.cloud().firstiCloudUrliCloudURL(key)))
                beforeRetries.append(key);
        }
    });
    f.cloud().writeToBaseFromFirstRun();
    // Cleared at once, because the hook holds references to locals of this function.
    CloudSyncLogic::setBeforeFirstRunRetriesHookForTesting(nullptr);

    QStringList expectedKept{waiting->primaryKey(), orphan->primaryKey()};
    expectedKept.sort();
    beforeRetries.sort();
    QCOMPARE(beforeRetries, expectedKept);
    // After the last retry the orphan's file goes too, although its change was not applied; kept,
    // it would be tried again at each first run.
    for (const QString& key : parkedRecords.keys())
        QVERIFY2(!QFileInfo::exists(f.cloud().firstiCloudUrliCloudURL(key)), qPrintable(key));
    QCOMPARE(f.app->payeeName(plainKey), QStringLiteral("At once"));
    const auto applied = storedTransaction(*f.app->provider, waiting->primaryKey());
    QVERIFY(applied);
    QVERIFY(applied->category());
    QCOMPARE(applied->category()->primaryKey(), category->primaryKey());
    QVERIFY(!storedTransaction(*f.app->provider, orphan->primaryKey()));
    // Every parked change still leaves for the other machines.
    f.app->settle();
    // The orphan leaves as well: a machine that has the account can still use the change, even
    // though this one could not.
    for (const QString& key : parkedRecords.keys())
        QTRY_VERIFY2(QFileInfo::exists(f.containerFile(key)), qPrintable(key));
}

void CloudSyncLogicTest::incomingDefaultCurrency_data()
{
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<bool>("taken");
    QTest::newRow("known code") << "EUR" << true;
    QTest::newRow("unknown code") << "ZZZ" << false;
}

void CloudSyncLogicTest::incomingDefaultCurrency()
{
    QFETCH(QString, incoming);
    QFETCH(bool, taken);
    Fixture f(2);
    const QString before = f.app->provider->defaultCurrency()->key();
    // If the default already were the incoming one, the result would not tell whether it had been
    // taken.
    if (before == incoming)
        QSKIP("the profile's own default");
    const QString folder = QDir(f.container.path()).filePath(QStringLiteral("Dorvask/keyvalue"));
    QVERIFY(QDir().mkpath(folder));
    // The layout another device writes: profile key, then entry name, then "value" with its time
    // "written".
    const QVariantMap file{
        {f.app->account()->primaryKey(),
         QVariantMap{{QStringLiteral("Currency"),
                      QVariantMap{{QStringLiteral("value"), incoming},
                                  {QStringLiteral("written"), Clock::nowSecondsSince1970()}}}}}};
    QVERIFY(propertylist::writeFile(QDir(folder).filePath(QStringLiteral("OTHER.plist")), file,
                                    propertylist::Format::Binary));
    const QStringList journalBefore = f.app->dump();

    f.cloud().receiveChangeStore();
    f.cloud().waitForIdle();
    QCOMPARE(f.app->provider->defaultCurrency()->key(), taken ? incoming : before);
    // Taking over the default must not show as a change of this profile's rows; otherwise machines
    // could go on answering each other's value.
    QCOMPARE(f.app->dump(), journalBefore);
    // The shared entry stays as received, also for "ZZZ": a code this installation does not know
    // is ignored here and is not overwritten for the others.
    QCOMPARE(CloudKeyValueStore::shared()
                 .dictionaryForKey(f.app->account()->primaryKey())
                 .value(QStringLiteral("Currency"))
                 .toString(),
             incoming);
}

void CloudSyncLogicTest::missingCurrencyEntryIsWritten()
{
    Fixture f(2);
    // No key-value file exists yet, so there is nothing to receive. In that case the profile's own
    // default is written, while an entry that is already there is left as it is, as the test above
    // shows.
    f.cloud().receiveChangeStore();
    f.cloud().waitForIdle();
    QCOMPARE(CloudKeyValueStore::shared()
                 .dictionaryForKey(f.app->account()->primaryKey())
                 .value(QStringLiteral("Currency"))
                 .toString(),
             f.app->provider->defaultCurrency()->key());
}

void CloudSyncLogicTest::sendingCurrencyKeepsOtherEntries()
{
    Fixture f(2);
    const QString key = f.app->account()->primaryKey();
    auto& store = CloudKeyValueStore::shared();
    // "ZZZ" differs from the default, so the replacement is visible. The date beside it shows that
    // sending one entry does not rewrite the profile's dictionary from scratch.
    QVERIFY(store.setDictionary({{QStringLiteral("DateWriteToiCloud"), 1234.0},
                                 {QStringLiteral("Currency"), QStringLiteral("ZZZ")}},
                                key));
    f.cloud().sendDefaultCurrency();
    f.cloud().waitForIdle();
    const QVariantMap values = store.dictionaryForKey(key);
    QCOMPARE(values.value(QStringLiteral("Currency")).toString(),
             f.app->provider->defaultCurrency()->key());
    QCOMPARE(values.value(QStringLiteral("DateWriteToiCloud")).toDouble(), 1234.0);
}

// ---- Hostile container

void CloudSyncLogicTest::hostileFilesAreSkippedBesideAGoodOne()
{
    Fixture f(2);
    QVERIFY(QDir().mkpath(f.profileFolder()));
    // Writes raw bytes, past ChangeFile::encode(), which would not produce such files.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(f.profileFolder()).filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Random bytes under a proper name: the file looks like a change file until it is opened.
    QByteArray noise(4096, Qt::Uninitialized);
    for (char& c : noise)
        c = char(QRandomGenerator::global()->generate());
    QVERIFY(write(newKey() + QStringLiteral(".data"), noise));
    // A well-formed archive, but its root is of a class that is no change record. Parsing
    // succeeds, so it has to be turned down by its class.
    const auto unknown = KeyedArchiver::archivedData(
        archivable::toVariant(std::make_shared<test::ArchiveForger>(
            QStringLiteral("NSTask"),
            [](KeyedArchiver& coder) {
                coder.encodeObject(QStringLiteral("/bin/sh"), QStringLiteral("launchPath"));
            })),
        propertylist::Format::Binary);
    QVERIFY(unknown);
    QVERIFY(write(newKey() + QStringLiteral(".data"), *unknown));
    {
        QFile huge(QDir(f.profileFolder()).filePath(newKey() + QStringLiteral(".data")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // One byte over the limit. resize() sets the length without writing the content, and the
        // block closes the file before the pass looks at it.
        QVERIFY(huge.resize(ChangeFile::kMaxFileBytes + 1));
    }
    // Here class, table and action are valid and the file has a proper name; it is the item id
    // inside that cannot be a key. The id therefore has to be checked on reading, not just the
    // file name.
    const auto evil = KeyedArchiver::archivedData(
        archivable::toVariant(std::make_shared<test::ArchiveForger>(
            QStringLiteral("Sync"),
            [](KeyedArchiver& coder) {
                coder.encodeObject(QStringLiteral("../evil"), QStringLiteral("itemId"));
                coder.encodeObject(QStringLiteral("payee"), QStringLiteral("tableName"));
                coder.encodeInt32(3, QStringLiteral("action"));
            })),
        propertylist::Format::Binary);
    QVERIFY(evil);
    QVERIFY(write(newKey() + QStringLiteral(".data"), *evil));
    const QString goodKey = newKey();
    auto payee = std::make_shared<Payee>();
    payee->setPrimaryKey(goodKey);
    payee->setName(QStringLiteral("Good"));
    auto good = record(QStringLiteral("payee"), goodKey, Sync::Add, payee);
    QVERIFY(writeChangeFile(good, f.containerFile(goodKey), good->systemDate()));
    const QStringList before = f.allChangeFiles();

    QVERIFY(f.start());
    // That the good payee arrives shows that a file which is turned down does not end the pass for
    // the rest.
    QTRY_COMPARE_WITH_TIMEOUT(f.app->payeeName(goodKey), QStringLiteral("Good"), 60000);
    f.app->settle();
    QStringList after = f.allChangeFiles();
    // The start shares the profile's own default currency and checks that the folder holds the
    // change files of the profile's own rows; nothing else appears.
    const QString folder = QDir::cleanPath(f.profileFolder());
    // Drops what a normal start adds: key-value files, the running marker, and new files in the
    // profile's folder whose key the journal knows. What is left must equal the first listing, so
    // the bad files were neither removed nor copied and made no others.
    after.removeIf([&](const QString& path) {
        const QFileInfo info(path);
        return path.contains(QStringLiteral("/keyvalue/")) ||
               path.endsWith(QStringLiteral(".running")) ||
               (!before.contains(path) && info.absolutePath() == folder &&
                f.app->journal().getSync(CloudSyncLogic::primaryKeyForFileName(info.fileName())));
    });
    QCOMPARE(after, before);
}

void CloudSyncLogicTest::resultOutsideTheProfileFolderIsNotRead()
{
    auto scanner = std::make_shared<FakeScanner>();
    CloudContainer::setScanner(scanner);
    Fixture f(2);
    const QString key = newKey();
    auto payee = std::make_shared<Payee>();
    payee->setPrimaryKey(key);
    payee->setName(QStringLiteral("Outside"));
    const QString outside =
        QDir(f.container.path())
            .filePath(QStringLiteral("Dorvask/") + key + QStringLiteral(".data"));
    // The record itself is in order, so its place is the one reason to leave it alone.
    QVERIFY(writeChangeFile(record(QStringLiteral("payee"), key, Sync::Add, payee), outside, {}));
    CloudMetadataItem item;
    // The text begins with the profile's folder, but "/../" leads one level up to the file written
    // above. Comparing the beginning of the path would let it pass; the path has to be resolved
    // first.
    item.path = f.profileFolder() + QStringLiteral("/../") + key + QStringLiteral(".data");
    item.url = item.path;
    item.displayName = key + QStringLiteral(".data");
    item.changeDate = Clock::now();
    scanner->setItems({item});
    QVERIFY(f.start());
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().oldQuery() != nullptr, 60000);
    f.cloud().waitForIdle();
    // Zero files opened: the entry is dropped before any reading, not read and then refused.
    QCOMPARE(f.cloud().filesOpened(), 0);
    QCOMPARE(f.app->payeeName(key), QString());
}

void CloudSyncLogicTest::newerSchemaRecordsAreSkippedWithOneAlert()
{
    Fixture f(2);
    const qint32 version = f.app->provider->systemInfoSnapshot()->versionNumber();
    QStringList keys;
    for (int i = 0; i < 3; ++i) {
        const QString key = newKey();
        keys.append(key);
        auto payee = std::make_shared<Payee>();
        payee->setPrimaryKey(key);
        payee->setName(QStringLiteral("Future"));
        auto sync = record(QStringLiteral("payee"), key, Sync::Add, payee);
        // One above this installation's own version is the smallest step that counts as newer.
        sync->setVersionDatabase(version + 1);
        QVERIFY(writeChangeFile(sync, f.containerFile(key), sync->systemDate()));
    }
    QVERIFY(f.start());
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().oldQuery() != nullptr, 60000);
    f.cloud().waitForIdle();
    // Three files but one alert: the count must be exactly 1, so that a folder full of newer
    // records does not bring a message for each.
    QTRY_COMPARE_WITH_TIMEOUT(f.shell->errorAlerts().count(Strings::text("UpdateVersionMessage")),
                              1, 60000);
    for (const QString& key : keys)
        QCOMPARE(f.app->payeeName(key), QString());
}

// A sync program's conflict copy holds one side of two changes that crossed: it is read as one
// more change, the item's own file ends up holding the change that won, and the copy goes.
void CloudSyncLogicTest::conflictCopyIsReadAsOneMoreChangeAndRemoved()
{
    Fixture f(2);
    const QString key = newKey();
    auto payee = std::make_shared<Payee>();
    payee->setPrimaryKey(key);
    payee->setName(QStringLiteral("From the copy"));
    auto sync = record(QStringLiteral("payee"), key, Sync::Add, payee);
    // The item's key comes first in the name and the sync program's addition after it, so the file
    // does not match the item's own file name.
    const QString copy =
        QDir(f.profileFolder()).filePath(key + QStringLiteral(".sync-conflict-1.data"));
    QVERIFY(writeChangeFile(sync, copy, {}));
    QVERIFY(f.start());
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().oldQuery() != nullptr, 60000);
    f.cloud().waitForIdle();
    QTRY_COMPARE_WITH_TIMEOUT(f.app->payeeName(key), QStringLiteral("From the copy"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 60000);
    // Applying the copy stages the winning record; this sends it, so the item's own file exists
    // even though there was none at the start.
    f.cloud().writeToiCloud();
    f.cloud().waitForIdle();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.containerFile(key)), 60000);
    const auto there = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(f.containerFile(key)));
    QVERIFY(there);
    // The record keeps the date it had in the copy. With the date of its arrival it would look
    // like a new change and could beat a later edit from elsewhere.
    QCOMPARE(there->systemDate().toSecsSinceEpoch(), sync->systemDate().toSecsSinceEpoch());
}

// ---- What a pass opens, and files that are not there yet

void CloudSyncLogicTest::onlyFilesNewerThanTheLocalRecordAreOpened_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("opened");
    QTest::newRow("one second older") << -1 << false;
    QTest::newRow("one second newer") << 1 << true;
}

void CloudSyncLogicTest::onlyFilesNewerThanTheLocalRecordAreOpened()
{
    QFETCH(int, offset);
    QFETCH(bool, opened);
    Fixture f(2);
    // A whole second makes the offsets exact: the local record is from T, the remote one and its
    // file from T - 1 or T + 1.
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()));
    const auto payee = f.app->addPayee(QStringLiteral("Local"));
    QVERIFY(payee);
    const QString key = payee->primaryKey();
    QVERIFY(f.start());
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().oldQuery() != nullptr, 60000);
    f.cloud().waitForIdle();
    // Counted after the first passes are done, so that files opened by the start do not blur the
    // result.
    const int before = f.cloud().filesOpened();

    auto remote = std::make_shared<Payee>();
    remote->setPrimaryKey(key);
    remote->setName(QStringLiteral("Remote"));
    auto sync = record(QStringLiteral("payee"), key, Sync::Edit, remote);
    sync->setSystemDate(Clock::now().addSecs(offset));
    QVERIFY(writeChangeFile(sync, f.containerFile(key), sync->systemDate()));
    // Both queries look again, so the result does not depend on which of them covers the file's
    // date.
    f.cloud().newQuery()->rescan();
    f.cloud().oldQuery()->rescan();
    QCoreApplication::processEvents();
    f.cloud().waitForIdle();
    // The older file must not even be opened: its modification time is enough to tell that it
    // cannot win.
    QCOMPARE(f.cloud().filesOpened() > before, opened);
    QCOMPARE(f.app->payeeName(key), opened ? QStringLiteral("Remote") : QStringLiteral("Local"));
}

void CloudSyncLogicTest::losingRecordOfTheSameSecondIsReplacedByTheWinner_data()
{
    // With 0 both records have the same date and their content has to decide; with 5 the file's
    // record is older by date, yet it lies where the newer one was.
    QTest::addColumn<int>("secondsOlder");
    QTest::newRow("same second, losing archive") << 0;
    QTest::newRow("older record written over the newer") << 5;
}

void CloudSyncLogicTest::losingRecordOfTheSameSecondIsReplacedByTheWinner()
{
    // Another machine's write raced this one's and left its losing record in the file.
    QFETCH(int, secondsOlder);
    Fixture f(2);
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()));
    const auto payee = f.app->addPayee(QStringLiteral("Bravo"));
    QVERIFY(payee);
    const QString key = payee->primaryKey();
    QVERIFY(f.start());
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().oldQuery() != nullptr, 60000);
    f.cloud().waitForIdle();

    auto remote = std::make_shared<Payee>();
    remote->setPrimaryKey(key);
    remote->setName(QStringLiteral("Alpha"));
    auto sync = record(QStringLiteral("payee"), key, Sync::Add, remote);
    sync->setSystemDate(Clock::now().addSecs(-secondsOlder));
    QVERIFY(writeChangeFile(sync, f.containerFile(key), sync->systemDate()));
    // Checks the premise of the tie: two records alike in all but the object, where "Bravo" must
    // be preferred over "Alpha". The copy shares the old object until setObject() gives it
    // another, so the remote record stays as it was.
    const auto local = std::make_shared<Sync>(*sync);
    local->setObject(payee);
    QVERIFY(SyncLogic::isPreferredRecord(local, sync));

    f.cloud().newQuery()->rescan();
    f.cloud().oldQuery()->rescan();
    QCoreApplication::processEvents();
    f.cloud().waitForIdle();
    // Keeping the local name is half of it: the file must get the winner back too, or other
    // machines would go on reading the loser.
    QCOMPARE(f.app->payeeName(key), QStringLiteral("Bravo"));
    // The lambda runs anew at each poll, so the file is read afresh. A missing or unreadable file
    // counts as not yet and is tried again.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto there =
                std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(f.containerFile(key)));
            const auto object = there ? std::dynamic_pointer_cast<Payee>(there->object()) : nullptr;
            return object && object->name() == QLatin1String("Bravo");
        }(),
        60000);
}

// Another machine's older record moved into the file right after this machine's own write, so
// a look at the file after the move finds theirs. Taken for our own, no pass would ever read it
// or put ours back, and the two machines would keep different records for good.
void CloudSyncLogicTest::recordLandingJustAfterOursIsNotTakenForOurs()
{
    Fixture f(2);
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()));
    const auto payee = f.app->addPayee(QStringLiteral("Bravo"));
    QVERIFY(payee);
    const QString key = payee->primaryKey();
    QVERIFY(f.start());
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().oldQuery() != nullptr, 60000);
    f.cloud().waitForIdle();

    auto remote = std::make_shared<Payee>();
    remote->setPrimaryKey(key);
    remote->setName(QStringLiteral("Alpha"));
    const auto older = record(QStringLiteral("payee"), key, Sync::Add, remote);
    // The dates are T for "Alpha" and, after the clock moves on, T + 5 for "Charlie", so the
    // record that lands last is the older one.
    older->setSystemDate(Clock::now());
    // The hook may run on another thread, hence the atomic. exchange() lets the other machine
    // write once; a second time it would also overwrite the repair that the test waits for.
    std::atomic<bool> raced = false;
    const QString file = f.containerFile(key);
    CloudSyncLogic::setAfterReplaceHookForTesting([&](const QString& target) {
        if (target == file && !raced.exchange(true))
            (void)writeChangeFile(older, target, older->systemDate());
    });

    Clock::advance(5);
    QVERIFY(f.app->renamePayee(key, QStringLiteral("Charlie")));
    f.cloud().writeToiCloud();
    // Waits until the other record has really landed; a rescan before that would find this
    // machine's own file and prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(raced.load(), 60000);
    f.cloud().waitForIdle();

    f.cloud().newQuery()->rescan();
    f.cloud().oldQuery()->rescan();
    QCoreApplication::processEvents();
    f.cloud().waitForIdle();
    QCOMPARE(f.app->payeeName(key), QStringLiteral("Charlie"));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Lets a write that is under way finish before the file is read.
            f.cloud().waitForIdle();
            const auto there = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(file));
            const auto object = there ? std::dynamic_pointer_cast<Payee>(there->object()) : nullptr;
            return object && object->name() == QLatin1String("Charlie");
        }(),
        60000);
}

void CloudSyncLogicTest::cutShortFileWaitsUntilWhole()
{
    Fixture f(2);
    const QString key = newKey();
    auto payee = std::make_shared<Payee>();
    payee->setPrimaryKey(key);
    payee->setName(QStringLiteral("Whole"));
    auto sync = record(QStringLiteral("payee"), key, Sync::Add, payee);
    const QByteArray bytes = *ChangeFile::encode(sync);
    // Half of a valid file, as a sync program still copying may leave it: the name is right, but
    // the archive breaks off.
    QVERIFY(CloudContainer::coordinatedWrite(f.containerFile(key), bytes.left(bytes.size() / 2)));
    QVERIFY(f.start());
    QTRY_VERIFY_WITH_TIMEOUT(f.cloud().oldQuery() != nullptr, 60000);
    f.cloud().waitForIdle();
    // Nothing of a partial record may be applied, not even an empty payee.
    QCOMPARE(f.app->payeeName(key), QString());

    // The whole file arrives under the same name. The failed attempt must not have marked the file
    // as done, or the rescan would pass it over.
    QVERIFY(CloudContainer::coordinatedWrite(f.containerFile(key), bytes));
    f.cloud().newQuery()->rescan();
    QCoreApplication::processEvents();
    f.cloud().waitForIdle();
    QTRY_COMPARE_WITH_TIMEOUT(f.app->payeeName(key), QStringLiteral("Whole"), 60000);
}

void CloudSyncLogicTest::stagedFilesWaitWhileTheCloudFolderIsGone()
{
    Fixture f(2);
    // The folder setting now names a place that does not exist, and the container address already
    // known is cleared, so the cloud has to look for it and finds none.
    UserDefaults::standard().setObject(f.container.filePath(QStringLiteral("unplugged")),
                                       CloudContainer::folderKey());
    f.cloud().setUbiquityContainerUrl(QString());
    const auto payee = f.app->addPayee(QStringLiteral("Waiting"));
    QVERIFY(payee);
    f.cloud().writeToiCloud();
    f.cloud().waitForIdle();
    const QString staged = f.cloud().tmpPathForiCloudURL(payee->primaryKey());
    // The change waits in the staging folder: state 2 means it is to be sent, but a file that
    // could not be moved must not be dropped.
    QVERIFY(QFileInfo::exists(staged));

    // Just the setting is put back. The next write has to find the container by itself and send
    // what waited, without a new save or a new start.
    UserDefaults::standard().setObject(f.container.path(), CloudContainer::folderKey());
    f.cloud().writeToiCloud();
    f.cloud().waitForIdle();
    QVERIFY(!QFileInfo::exists(staged));
    QVERIFY(QFileInfo::exists(f.containerFile(payee->primaryKey())));
}

QTEST_MAIN(CloudSyncLogicTest)
#include "tst_cloudsynclogic.moc"
