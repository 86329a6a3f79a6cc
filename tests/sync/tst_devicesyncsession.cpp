/*
 * Runs whole device syncs in one process and checks what each side holds afterwards. Two profiles
 * in one documents folder get a picker each and meet over loopback; where one side must misbehave,
 * a scripted peer, a bare session or a frame relay takes its place. The usual path is to fill the
 * profiles, start the pickers, connect the lesser side to the port of the greater one, wait for
 * the finished signals and then compare rows, counters, backups and alerts. The backup hook, the
 * clock and the profile list are shared by the whole process, so a test that changes them depends
 * on their being put back.
 */
#include "DeviceSyncFixture.h"
#include "FakeSyncUi.h"
#include "FrameRelay.h"
#include "ScriptedPeer.h"
#include "foundation/Clock.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "platform/PeerSession.h"
#include "schema/SystemInfo.h"
#include "storage/AccountDataProvider.h"
#include "storage/BackupFileInfo.h"
#include "storage/Backuper.h"
#include "storage/OpenProfile.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"
#include "support/ArchiveForger.h"
#include "support/RecordingSyncTransport.h"
#include "support/TestProfile.h"
#include "sync/DeviceSyncStream.h"
#include "sync/MessageSync.h"
#include "sync/SyncPicker.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

// In milliseconds, for each wait and not for a whole test. The waiting macros let events be
// handled while they wait, which is what moves both sides forward; a plain sleep here would stall
// the sync it waits for.
constexpr int kTimeout = 60000;

using test::FakeSyncUi;

// A second profile in the same documents folder, opened beside the fixture's.
struct SecondProfile
{
    // The logics are fetched only when the profile opened. If opening failed, the three pointers
    // stay null and isValid() is false, so a test has to check it before it touches any of them.
    SecondProfile()
        : key(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
        , provider(DatabaseProvider::open(key))
    {
        if (provider) {
            peers = provider->logicFor<DeviceSyncLogic, DeviceSync>();
            journal = provider->logicFor<SyncLogic, Sync>();
            payees = provider->logicFor<PayeeLogic, Payee>();
        }
    }
    ~SecondProfile() { provider.reset(); }

    [[nodiscard]] bool isValid() const { return provider && peers && journal && payees; }

    // Returns the stored payee, or null when the logic refuses it, so a caller can put the call
    // itself inside QVERIFY. The payee gets nothing but a name.
    std::shared_ptr<Payee> addPayee(const QString& name)
    {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        return payees->addObject(payee) ? payee : nullptr;
    }

    // Must stay declared before the provider: members are initialised in the order of their
    // declaration, and the provider is opened with this key.
    QString key;
    std::shared_ptr<DatabaseProvider> provider;
    DeviceSyncLogic* peers = nullptr;
    SyncLogic* journal = nullptr;
    PayeeLogic* payees = nullptr;
};

// Sorted, so the lists of two profiles can be compared directly although their logics may list the
// same payees in another order. Duplicates stay in: a payee taken in twice makes the two lists
// differ.
QStringList payeeNames(PayeeLogic* payees)
{
    QStringList names;
    for (const auto& object : payees->arrayObject()) {
        if (const auto payee = std::dynamic_pointer_cast<Payee>(object))
            names.append(payee->name());
    }
    names.sort();
    return names;
}

// One side of a sync: its screen's stand-in and its picker.
struct Side
{
    // The spy is attached before anyone can call startPicker(), so no finished signal is missed.
    // The device name is the first four characters of the identifier, "FFFF" for the greater
    // machine and "0000" for the lesser.
    Side(std::shared_ptr<DatabaseProvider> provider, const QString& installation)
    {
        SyncPickerContext context;
        context.provider = std::move(provider);
        context.installationId = installation;
        context.deviceName = installation.left(4);
        picker = std::make_unique<SyncPicker>(&ui, context);
        done = std::make_unique<QSignalSpy>(picker.get(), &SyncPicker::finished);
    }

    FakeSyncUi ui;
    std::unique_ptr<SyncPicker> picker;
    std::unique_ptr<QSignalSpy> done;
};

// The packets of changes, as a kind log lists them.
constexpr qint32 kRows = qint32(devicesyncstream::PacketType::Rows);

// The kinds of message one side received, in order; a packet of the data as its type.
class KindLog
{
public:
    // The connection keeps a pointer to this log, so the log must stay where it is and live for as
    // long as packets can still arrive. It sees just what comes in after it was made, so it has to
    // be attached before the two sides are connected.
    explicit KindLog(PeerSession& session)
    {
        QObject::connect(&session, &PeerSession::dataReceived, &session,
                         [this](const QByteArray& packet) {
                             // The data format is tried first and the message archive second. A
                             // packet that is neither is entered as 0 and not dropped, so a stray
                             // packet shows up in the compared order.
                             if (const auto data = devicesyncstream::decodePacket(packet)) {
                                 m_kinds.append(qint32(data->type));
                                 return;
                             }
                             const MessageSyncPtr message = MessageSync::fromData(packet);
                             m_kinds.append(message ? message->type : 0);
                         });
    }
    // The kinds with each run of one kind (the files and their answers) given once.
    [[nodiscard]] QList<qint32> runs() const
    {
        QList<qint32> runs;
        // Only neighbours are folded together. The kinds 2, 8, 8, 1 give 2, 8, 1, while 2, 8, 8, 2
        // gives 2, 8, 2: a kind that comes back later is listed again, so a step out of order is
        // still seen.
        for (const qint32 kind : m_kinds) {
            if (runs.isEmpty() || runs.last() != kind)
                runs.append(kind);
        }
        return runs;
    }
    // Counts single packets, which runs() hides. The two are used together: one for the order of
    // the steps, the other to show that a few changes did not spread over several packets.
    [[nodiscard]] qsizetype count(qint32 kind) const { return m_kinds.count(kind); }

private:
    QList<qint32> m_kinds;
};

// What a user does with one profile: adds, edits and deletes through the logics, each change
// journalled as on screen.
struct Ledger
{
    // The logics are taken from the member and not from the parameter, which is empty after the
    // move. As in SecondProfile they may be null, and isValid() is the check to make before use.
    explicit Ledger(std::shared_ptr<DatabaseProvider> profile)
        : provider(std::move(profile))
    {
        payees = provider->logicFor<PayeeLogic, Payee>();
        balances = provider->logicFor<BalanceLogic, Balance>();
        transactions = provider->logicFor<TransactionLogic, Transaction>();
        types = provider->logicFor<TransactionTypeLogic, TransactionType>();
        categories = provider->logicFor<CategoryLogic, Categories>();
        planItems = provider->logicFor<PlanItemLogic, PlanItem>();
    }
    [[nodiscard]] bool isValid() const
    {
        return payees && balances && transactions && types && categories && planItems;
    }

    // The methods here that add something return the key of the new object, or an empty string
    // when it could not be stored. The callers test for the empty string, in the list of kept
    // transactions too, where one empty entry marks a failed add.
    QString addPayee(const QString& name)
    {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        return payees->addObject(payee) ? payee->primaryKey() : QString();
    }
    // Loads the object by its key, changes it and gives it back to the logic, so the edit goes the
    // way an edit on screen does. False means either that no such payee is here or that the edit
    // was refused.
    bool renamePayee(const QString& key, const QString& name)
    {
        const auto payee = std::dynamic_pointer_cast<Payee>(payees->getObject(key));
        if (!payee)
            return false;
        payee->setName(name);
        return payees->editObject(payee);
    }
    QString addAccount(const QString& name)
    {
        auto balance = std::make_shared<Balance>();
        balance->setName(name);
        balance->setBalanceType(Balance::kCash);
        return balances->addObject(balance, true, SyncPtr(), false, false) ? balance->primaryKey()
                                                                           : QString();
    }
    // An expense without a periodicity, dated by the program's clock. Under a fixed clock, two
    // transactions added without an advance between them have the same date. An unknown account
    // key, the empty string of a failed addAccount() among them, ends here with an empty key.
    QString addTransaction(const QString& accountKey, double sum)
    {
        auto account = std::dynamic_pointer_cast<Balance>(balances->getObject(accountKey));
        if (!account)
            return {};
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(TransactionType::Expense));
        t->setTransactionClassType(Transaction::Registered);
        t->setCashFlow(account);
        t->setSum(sum);
        t->setDate(Clock::now());
        t->setPeriodicity(nullptr);
        return transactions->addObject(t, true, SyncPtr(), false, false) ? t->primaryKey()
                                                                         : QString();
    }
    std::shared_ptr<Transaction> transaction(const QString& key)
    {
        return std::dynamic_pointer_cast<Transaction>(transactions->getObject(key));
    }
    // Changes the sum and leaves the date of the transaction alone. What makes one edit later than
    // another is therefore the clock at the time of the call, which the tests move between edits.
    bool editTransaction(const QString& key, double sum)
    {
        const std::shared_ptr<Transaction> t = transaction(key);
        if (!t)
            return false;
        t->setSum(sum);
        return transactions->editObject(t, true, SyncPtr(), false, false);
    }
    bool deleteTransaction(const QString& key)
    {
        const std::shared_ptr<Transaction> t = transaction(key);
        return t && transactions->deleteObject(t, true, SyncPtr(), false, false);
    }
    // A monthly plan line on a category of its own.
    QString addPlanLine(const QString& categoryName, double sum)
    {
        // The category is stored first, because the plan line is saved with it. If saving the line
        // then fails, the category stays in the profile and the caller gets an empty key.
        auto category = std::make_shared<Categories>();
        category->setName(categoryName);
        category->setFlowType(Categories::kExpense);
        if (!categories->addObject(category))
            return {};
        auto line = std::make_shared<PlanItem>();
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(Periodicity::TypeMonthly);
        rule->setCount(1);
        // Forty days back is more than the longest month, so by now the monthly line has already
        // run for over one whole month. The empty QDateTime given as the end leaves the line
        // without an end date.
        const QDateTime begin = Clock::now().addDays(-40);
        if (!planItems->savePlanItem(line, category, sum, nullptr, nullptr, nullptr, begin,
                                     QDateTime(), rule))
            return {};
        return line->primaryKey();
    }
    bool deletePlanLine(const QString& key)
    {
        const auto line = planItems->getObject(key);
        return line && planItems->deleteObject(line);
    }

    // Every row of the journalled tables, as text, in key order. An account's opening row is
    // made by each profile for itself when the account arrives, under a key of its own: it
    // shows as the account and its sum.
    [[nodiscard]] QStringList dump() const
    {
        // This key splits the transactions into two queries. Ordinary rows are dumped with all
        // their columns; opening rows show just the account, the sum and the deleted mark. Their
        // own keys differ between the profiles, and with them in the dump two equal profiles would
        // never compare equal.
        const QByteArray opening =
            types->getTransactionTypeByIdentifier(TransactionType::OpeningBalance)
                ->primaryKey()
                .toUtf8();
        QStringList rows;
        QStringList queries;
        for (const QString& table : SyncLogic::syncTableNameArray()) {
            // Ordering by the first column gives both profiles the same order for the same rows.
            // The columns are taken as the table has them, so two dumps compare only between
            // profiles whose tables have the same columns in the same order.
            queries.append(table == QLatin1String("transactions")
                               ? "SELECT * FROM `transactions` WHERE `transactionTypePrimaryKey` "
                                 "<> '" +
                                     opening + "' ORDER BY 1"
                               : "SELECT * FROM `" + table.toUtf8() + "` ORDER BY 1");
        }
        queries.append("SELECT 'opening', `cashFlowPrimaryKey`, `sum`, `isDeleted` FROM "
                       "`transactions` WHERE `transactionTypePrimaryKey` = '" +
                       opening + "' ORDER BY 2");
        for (const QString& table : queries) {
            const QByteArray sql = table.toUtf8();
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(provider->database(), sql.constData(), -1, &statement,
                                   nullptr) != SQLITE_OK) {
                rows.append(table + QStringLiteral(": unreadable"));
                continue;
            }
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList columns;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    // SQLite returns a null pointer for a NULL column, and it is written out as
                    // NULL, so a NULL on one side and an empty text on the other count as a
                    // difference. The text belongs to the statement and is valid until the next
                    // step, so it is copied at once.
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                    columns.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
                }
                rows.append(columns.join(QLatin1Char('|')));
            }
            // An unfinished statement would keep the database connection from closing. The branch
            // above that skips this line needs no such call, since a failed prepare leaves the
            // statement null.
            sqlite3_finalize(statement);
        }
        return rows;
    }
    // Every account's sum as the account list shows it.
    [[nodiscard]] QMap<QString, double> accountSums() const
    {
        // Keyed by account, so the order of the list does not matter when two maps are compared.
        // The comparison is exact, without rounding; the sums the tests enter are whole numbers,
        // which a double holds exactly.
        QMap<QString, double> sums;
        for (const auto& object : balances->arrayObject()) {
            if (const auto balance = std::dynamic_pointer_cast<Balance>(object))
                sums.insert(balance->primaryKey(), balances->getSumForObject(balance, false));
        }
        return sums;
    }

    std::shared_ptr<DatabaseProvider> provider;
    PayeeLogic* payees = nullptr;
    BalanceLogic* balances = nullptr;
    TransactionLogic* transactions = nullptr;
    TransactionTypeLogic* types = nullptr;
    CategoryLogic* categories = nullptr;
    PlanItemLogic* planItems = nullptr;
};

// The alerts and wait window of the fixture's shell.
std::shared_ptr<RecordingShellHooks> recorded()
{
    // Null if the hooks in place are not the recording ones. The callers use the result without a
    // check, so this is meant for tests that have a fixture alive.
    return std::dynamic_pointer_cast<RecordingShellHooks>(ShellHooks::current());
}

// A payee's change as a peer sends it.
struct PayeeChange
{
    QString key;
    QString name;
    // In seconds since the epoch, as the callers fill it in from the clock. Adding 3600 makes a
    // change an hour later than one made now, which is how a test puts one side's change clearly
    // after the other's.
    qint64 date = 0;
    qint32 action = Sync::Add;
};

// A packet body as a sender of ours writes it: the payee table's columns, then the changes.
QByteArray payeeBody(DatabaseProvider& provider, const QList<PayeeChange>& changes)
{
    using namespace devicesyncstream;
    // The row of a change holds bare values without column names, so the names go in first, as a
    // record of their own, and each row then follows exactly that order.
    Columns columns;
    columns.table = TablePayee;
    Statement info = provider.prepareStatement("PRAGMA table_info(`payee`)");
    while (info && provider.sqlite3_step(info) == SQLITE_ROW)
        columns.names.append(sqliteColumnString(info.get(), 1, provider.database()));
    BodyWriter body;
    (void)body.add(columns);
    for (const PayeeChange& made : changes) {
        Change change;
        change.table = TablePayee;
        change.action = made.action;
        change.systemDate = made.date;
        change.itemId = made.key;
        Row row;
        for (const QString& column : std::as_const(columns.names)) {
            Value value;
            value.type = Value::Text;
            // For the key K and the name N, the primaryKey column gets K, the name column N, and
            // any other column an empty text, which is not the same as no value. The deleted mark
            // is the exception and is set to the integer 0 just below.
            value.bytes = column == QLatin1String("primaryKey") ? made.key.toUtf8()
                          : column == QLatin1String("name")     ? made.name.toUtf8()
                                                                : QByteArray("");
            if (column == QLatin1String("isDeleted")) {
                value.type = Value::Integer;
                value.integer = 0;
            }
            row.append(value);
        }
        change.row = row;
        (void)body.add(change);
    }
    return body.take();
}

// A payee with a fresh key and the present time: an addition that the receiving profile cannot
// hold yet, so nothing on its side competes with it.
QByteArray newPayeeBody(DatabaseProvider& provider, const QString& name)
{
    return payeeBody(provider, {{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name,
                                 Clock::now().toSecsSinceEpoch(), Sync::Add}});
}

// The manifest a sender of ours ends those records with.
devicesyncstream::Manifest manifestOf(const QByteArray& body)
{
    using namespace devicesyncstream;
    // Reads the body back and counts what is in it, so the manifest follows from the bytes really
    // sent. The record of column names is neither a change nor a file piece and is passed over: a
    // body with two payee changes leads to two calls of add, both for the payee table.
    ManifestCounter counter;
    BodyReader reader(body);
    Record record;
    while (reader.next(record)) {
        // The bytes handed over are those of the record just read, so they have to be taken before
        // the next call of next(). The last argument tells a change from a piece of a file.
        if (const auto* change = std::get_if<Change>(&record))
            counter.add(change->table, reader.lastRecordBytes(), true);
        else if (const auto* piece = std::get_if<FilePiece>(&record))
            counter.add(piece->table, reader.lastRecordBytes(), false);
    }
    return counter.result();
}

// Installation identifiers whose order decides who asks for the merge.
const QString kGreater = QStringLiteral("FFFFFFFF-0000-4000-8000-000000000000");
// A device id is one of these with the profile key appended. The two differ in their very first
// character, so the order of the ids is settled whatever keys the profiles were given.
const QString kLesser = QStringLiteral("00000000-0000-4000-8000-000000000000");

// The same profile on the lesser machine: the scripted peer describes itself so.
DeviceSyncPtr sameProfileThere(test::DeviceSyncFixture& f)
{
    // The profile key is the one open here, so the first sync asks no question and this side goes
    // straight to requesting the merge. The version is copied from this side as well, so that a
    // difference of versions does not end the sync before the part under test.
    auto self = std::make_shared<DeviceSync>();
    self->deviceId = kLesser + f.profile->key();
    self->accountPrimaryKey = f.profile->key();
    self->deviceName = "scripted";
    self->version = f.peers->currentVersion();
    return self;
}

// One sync of the two profiles, the first on the greater machine; the second side answers a
// first-sync question with a merge.
void syncOnce(const std::shared_ptr<DatabaseProvider>& first,
              const std::shared_ptr<DatabaseProvider>& second)
{
    // A failed check in here returns from this function only, not from the test that called it.
    // Each caller therefore has to ask QTest::currentTestFailed() afterwards and stop, or it would
    // go on to compare profiles that never finished their sync.
    Side mine(first, kGreater);
    Side theirs(second, kLesser);
    mine.picker->startPicker();
    theirs.picker->startPicker();
    QVERIFY(mine.ui.session && theirs.ui.session);
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    // A pair that already synced is asked nothing, so waiting for the question alone would run
    // into the timeout. The wait ends on whichever comes first: the question on the lesser side,
    // or both sides being done.
    QTRY_VERIFY_WITH_TIMEOUT(
        theirs.ui.questionOpen || (mine.done->size() == 1 && theirs.done->size() == 1), kTimeout);
    if (theirs.ui.questionOpen)
        theirs.ui.choose(0);
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), true);
    QCOMPARE(theirs.done->first().first().toBool(), true);
}

// The rows only one side holds, for a readable failure.
QStringList differences(const QStringList& mine, const QStringList& theirs)
{
    // Order does not matter, and the result is empty when each row of one list is found in the
    // other. A row that was changed on one side appears twice, once as it is here and once as it
    // is there.
    QStringList only;
    for (const QString& row : mine) {
        if (!theirs.contains(row))
            only.append(QStringLiteral("here:  ") + row);
    }
    for (const QString& row : theirs) {
        if (!mine.contains(row))
            only.append(QStringLiteral("there: ") + row);
    }
    return only;
}

// Two profiles that completed a sync together, then each made one payee: the next sync sends
// exactly one file each way.
struct PairedProfiles
{
    // The backup hook notes the key and reports success, so a test can count the backups that were
    // asked for. It keeps a pointer to this object; a test that wants another answer installs its
    // own hook after this constructor, and cleanup() takes the hook out in the end.
    PairedProfiles()
    {
        Backuper::setCreateBackupForTesting([this](const QString& key, bool) {
            backups.append(key);
            return true;
        });
        if (!f.isValid() || !other.isValid())
            return;
        // Each profile stores the count under the device id of the other one: the installation
        // identifier followed by the profile key. With 3 on both sides the two know each other,
        // and the next sync starts without a question.
        DeviceSync pair;
        pair.syncCount = 3;
        pair.deviceId = kLesser + other.key;
        valid = f.peers->storePairCount(pair, 3);
        pair.deviceId = kGreater + f.profile->key();
        valid = valid && other.peers->storePairCount(pair, 3);
    }

    // The settling sync and the one payee each.
    void prepare()
    {
        // The checks here leave this method only, so the caller has to ask whether the test has
        // failed. The list of backups is cleared and the counters are read after the settling
        // sync, so what a test sees later belongs to its own attempt and not to the preparation.
        QVERIFY(valid);
        syncOnce(f.profile->sharedProvider(), other.provider);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(f.addPayee("Cut here"));
        QVERIFY(other.addPayee("Cut there"));
        backups.clear();
        countHere = f.peers->currentSyncCount();
        countThere = other.peers->currentSyncCount();
    }

    [[nodiscard]] QString otherReceivePath() const
    {
        auto* payload = dynamic_cast<BluetoothSyncLogic*>(other.journal->bluetoothLogic());
        return payload != nullptr ? payload->receivePath() : QString();
    }

    // Must come before the second profile, which opens in the documents folder that belongs to the
    // fixture. Members are built in this order and destroyed in the reverse one, so the folder is
    // there for as long as the second profile is open.
    test::DeviceSyncFixture f;
    SecondProfile other;
    QStringList backups;
    qint32 countHere = 0;
    qint32 countThere = 0;
    bool valid = false;
};

// Puts the profile on this side's list. The list rebuilds itself from the profile folders it
// finds, so a profile whose folder is there is listed already and only takes the new name and PIN.
std::shared_ptr<UserAccount> listProfile(UserAccountSyncLogic* profiles,
                                         const std::shared_ptr<UserAccount>& account)
{
    // Returns the object that is really on the list, which need not be the one passed in, or null
    // if it could not be added or edited. A caller that goes on using the account has to continue
    // with the returned one, as NamedProfiles does before it makes it the last account.
    std::shared_ptr<UserAccount> listed = profiles->getAccount(account->primaryKey());
    if (!listed)
        return profiles->addAccount(account, false) ? account : nullptr;
    listed->setName(account->name());
    listed->setPasswordDigest(account->password());
    return profiles->editAccount(listed, false) ? listed : nullptr;
}

// Both profiles on this machine's profile list, under the names a user gave them; the first is
// the last one used.
struct NamedProfiles
{
    // The list is made known to the whole process before the profiles are entered. If the list's
    // logic is of another type, the constructor stops there and isValid() stays false, and the
    // test has to check for that.
    NamedProfiles(const QString& firstKey, const QString& firstName, const QString& secondKey,
                  const QString& secondName)
        : list(std::make_shared<AccountDataProvider>())
    {
        OpenProfile::setAccountProvider(list);
        profiles = dynamic_cast<UserAccountSyncLogic*>(list->accountLogic());
        if (profiles == nullptr)
            return;
        auto first = std::make_shared<UserAccount>();
        first->setPrimaryKey(firstKey);
        first->setName(firstName);
        auto second = std::make_shared<UserAccount>();
        second->setPrimaryKey(secondKey);
        second->setName(secondName);
        first = listProfile(profiles, first);
        valid = first && listProfile(profiles, second);
        if (valid)
            list->setLastAccount(first);
    }
    // The background work is given the chance to finish first, and the list is withdrawn after it.
    // The other way round, work still under way could look for the profile list and find none.
    ~NamedProfiles()
    {
        (void)test::waitForBackgroundIdle();
        OpenProfile::setAccountProvider(nullptr);
    }
    [[nodiscard]] bool isValid() const { return valid; }

    std::shared_ptr<AccountDataProvider> list;
    UserAccountSyncLogic* profiles = nullptr;
    bool valid = false;
};

// The automatic backups of the profile in the documents folder, newest first.
QList<std::shared_ptr<BackupFileInfo>> autoBackupsOf(const QString& key)
{
    // The filter keeps the order in which the backups are listed, so first() is the newest. Both
    // profiles of a test keep their backups in one documents folder, and the profile key is what
    // tells them apart. Backups the user made are left out.
    QList<std::shared_ptr<BackupFileInfo>> found;
    for (const auto& backup : Backuper::getBackupFileInfoList()) {
        if (backup->accountPrimaryKey == key && backup->autoCreated)
            found.append(backup);
    }
    return found;
}

// Whether the backup holds a row with that text (the database goes in as plain pages).
bool backupHolds(const BackupFileInfo& backup, const QString& text)
{
    // Looks for the UTF-8 bytes anywhere in the file, so the text has to be distinctive enough not
    // to turn up by chance. A file that cannot be opened gives false, the same answer as a missing
    // text.
    QFile file(backup.filePath);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8());
}

} // namespace

// QtTest runs the private slots as tests, in the order of their declaration. A slot whose name
// ends in _data supplies the rows for the test of the same name, which then runs once for each
// row, with cleanup() after each run.
class DeviceSyncSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void twoPeersMergeBothWaysAndStoreOneCount();
    void firstSyncOfDifferentProfilesAsksBothSides();
    void crossedAnswersFollowTheGreaterIdentifier();
    void replaceFillsTheOpenProfileWithThePeersRows();
    void dismissedQuestionEndsBothSidesAndTheNextSyncCompletes_data();
    void dismissedQuestionEndsBothSidesAndTheNextSyncCompletes();
    void refusedCodeTellsBothSidesAndWritesNothing_data();
    void refusedCodeTellsBothSidesAndWritesNothing();
    void tenSyncsKeepThreeSyncBackupsOfEachProfile();
    void otherSchemaVersionMovesNoData();
    void failedBackupStopsBothSidesBeforeAnyWrite();
    void failedCounterWriteEndsWithError();
    void hostilePeerNamesEndTheSession_data();
    void hostilePeerNamesEndTheSession();
    void hostilePeerPacketsEndTheSession_data();
    void hostilePeerPacketsEndTheSession();
    void lostPeerMidTransferBringsPickerBack();
    void replaceRefusesAForeignBackup_data();
    void replaceRefusesAForeignBackup();
    void errorFromThePeerWhileDataIsExpected();
    void interleavedEditsConvergeOverThreeRounds();
    void cutTransferMergesNothingAndNextSyncConverges_data();
    void cutTransferMergesNothingAndNextSyncConverges();
    void cutAfterOneSideBeganMergingConvergesNextTime();
    void peerOfTheFirstProtocolIsToldItsVersionDiffers();
    void manifestThatDiffersFromWhatArrivedMergesNothing_data();
    void manifestThatDiffersFromWhatArrivedMergesNothing();
    void changeThatCannotBeHeldRollsBackTheWholeMerge();
    void journalRecordWithoutItsRowTakesThePeersRow();
};

// Runs after a failed test as well, which is why the resets are here and not just at the end of
// the tests. The backup hooks hold references to a test's local variables, so none may stay in
// place once that test has returned; a clock left advanced would shift the dates of the next test.
void DeviceSyncSessionTest::cleanup()
{
    Backuper::setCreateBackupForTesting({});
    Clock::reset();
}

// Two rounds with new pickers on the same two profiles. The first uses pair counts stored by hand,
// the second the counts the first one left behind, so it also shows that a finished sync leaves a
// state from which the next one can start without a question.
void DeviceSyncSessionTest::twoPeersMergeBothWaysAndStoreOneCount()
{
    test::ScopedRecordingSyncTransport cloud;
    QStringList backups;
    Backuper::setCreateBackupForTesting([&backups](const QString& key, bool) {
        backups.append(key);
        return true;
    });
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    // Earlier syncs brought the two to one pair count; each made changes since.
    const QString mineId = kGreater + f.profile->key();
    const QString theirsId = kLesser + other.key;
    DeviceSync pair;
    pair.syncCount = 3;
    pair.deviceId = theirsId;
    QVERIFY(f.peers->storePairCount(pair, 3));
    pair.deviceId = mineId;
    QVERIFY(other.peers->storePairCount(pair, 3));
    QVERIFY(f.addPayee("Made here"));
    QVERIFY(other.addPayee("Made there"));

    // Before the first round each side has made one payee. Each round ends by adding "Later here",
    // which is what the second round looks for on the other side.
    for (int round = 0; round < 2; ++round) {
        Side mine(f.profile->sharedProvider(), kGreater);
        Side theirs(other.provider, kLesser);
        backups.clear();
        cloud.log->clear();
        mine.picker->startPicker();
        theirs.picker->startPicker();
        QCOMPARE(mine.ui.pickers, 1);
        QVERIFY(mine.ui.session && theirs.ui.session);
        // The cloud sync stops before any peer can reach a side; no backup yet, as nothing has
        // been written.
        QVERIFY(backups.isEmpty());
        QVERIFY(cloud.log->stopCalls >= 2);
        QCOMPARE(cloud.log->startCalls, 0);
        // A session exists only once its picker has started, and the first messages follow as soon
        // as the two are connected, so the logs are attached between these two steps.
        KindLog mineReceived(*mine.ui.session);
        KindLog theirsReceived(*theirs.ui.session);
        theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
        QCOMPARE(mine.done->first().first().toBool(), true);
        QCOMPARE(theirs.done->first().first().toBool(), true);
        // The stored pair counts make this a known pair, so neither user may be asked anything. No
        // call of choose() follows; a question would leave the sync waiting until the timeout.
        QCOMPARE(mine.ui.questions + theirs.ui.questions, 0);
        // One by one: both describe themselves and answer; the greater asks for the merge; the
        // lesser streams its changes and ends with their manifest; then the greater; then the
        // lesser says all of it arrived and merges, the greater merges too, and each says what
        // it holds.
        QCOMPARE(mineReceived.runs(), QList<qint32>({2, 8, kRows, 1, 4, 11}));
        // The two lists differ in two places. The request for the merge, 7, reaches the lesser
        // side only, since the greater one sends it; the 4 reaches the greater side only, since
        // the lesser one says first that all has arrived.
        QCOMPARE(theirsReceived.runs(), QList<qint32>({2, 8, 7, kRows, 1, 11}));
        // A handful of changes go in one packet each way.
        QCOMPARE(mineReceived.count(kRows), 1);
        QCOMPARE(theirsReceived.count(kRows), 1);
        // One backup of each profile, before its merge.
        backups.sort();
        // The two sides work alongside each other, so either backup may come first; both lists are
        // sorted before they are compared. As the lists must be equal, a second backup of one
        // profile fails the check just as a missing one does.
        QStringList keys{f.profile->key(), other.key};
        keys.sort();
        QCOMPARE(backups, keys);

        // Four numbers have to agree: the sync counter of each profile and the count each has
        // stored for the other. If one lagged behind, the next sync would reckon its changes from
        // another point than its peer does.
        const qint32 count = f.peers->currentSyncCount();
        QCOMPARE(other.peers->currentSyncCount(), count);
        QCOMPARE(f.peers->getDeviceSync(theirsId)->syncCount, count);
        QCOMPARE(other.peers->getDeviceSync(mineId)->syncCount, count);
        QCOMPARE(payeeNames(f.payees), payeeNames(other.payees));
        QVERIFY(payeeNames(f.payees).contains("Made there"));
        QVERIFY(payeeNames(other.payees).contains("Made here"));
        QVERIFY(payeeNames(other.payees).contains(round == 0 ? "Made here" : "Later here"));
        // The complete alert rebuilds the interface once it is answered.
        QVERIFY(recorded()->answerOffer(int(recorded()->offers().size()) - 1, 0));
        QVERIFY(mine.ui.closed + theirs.ui.closed >= 1);
        QVERIFY(QDir(f.payload->receivePath()).isEmpty());
        // Leaving the screen starts the cloud sync again, away from the main thread.
        mine.picker->escapeViewController();
        // Just one of the two sides leaves its screen here, hence one start. The log was cleared
        // at the beginning of the round, so the start of an earlier round is not counted.
        QTRY_COMPARE_WITH_TIMEOUT(cloud.log->startCalls, 1, kTimeout);
        QVERIFY(f.addPayee("Later here"));
    }
}

// No pair count is stored and the profile keys differ, so the program cannot tell how the two
// belong together and asks. Both questions are open at once, but a single answer is enough for
// both sides.
void DeviceSyncSessionTest::firstSyncOfDifferentProfilesAsksBothSides()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    QVERIFY(f.addPayee("Only here"));
    QVERIFY(other.addPayee("Only there"));

    Side mine(f.profile->sharedProvider(), kGreater);
    Side theirs(other.provider, kLesser);
    mine.picker->startPicker();
    theirs.picker->startPicker();
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(mine.ui.questionOpen && theirs.ui.questionOpen, kTimeout);
    theirs.ui.choose(0);
    // The user on this side never answers: the other side's choice arrives, and the question here
    // is taken away. Without this the sync would go on behind a question that no longer means
    // anything.
    QTRY_COMPARE_WITH_TIMEOUT(mine.ui.questionsHidden, 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), true);
    QCOMPARE(theirs.done->first().first().toBool(), true);
    QVERIFY(payeeNames(f.payees).contains("Only there"));
    QVERIFY(payeeNames(other.payees).contains("Only here"));
    QCOMPARE(f.peers->currentSyncCount(), other.peers->currentSyncCount());
}

void DeviceSyncSessionTest::crossedAnswersFollowTheGreaterIdentifier()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    QVERIFY(f.addPayee("Only here"));
    QVERIFY(other.addPayee("Only there"));

    Side mine(f.profile->sharedProvider(), kGreater);
    Side theirs(other.provider, kLesser);
    mine.picker->startPicker();
    theirs.picker->startPicker();
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(mine.ui.questionOpen && theirs.ui.questionOpen, kTimeout);
    // Both users answer before either answer arrives.
    mine.ui.choose(0);
    // Nothing handles events between these two calls, so neither side can have heard the other's
    // answer when it gives its own. Both ask for a merge, and each side has to finish the sync
    // once, with the rows of both.
    theirs.ui.choose(0);
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), true);
    QCOMPARE(theirs.done->first().first().toBool(), true);
    QVERIFY(payeeNames(f.payees).contains("Only there"));
    QVERIFY(payeeNames(other.payees).contains("Only here"));
}

// Choice 1 replaces the profile of the side that chooses with the rows of its peer. The profile
// keeps its key and its name; what changes is its contents. The other profile is only read and
// must come out as it went in.
void DeviceSyncSessionTest::replaceFillsTheOpenProfileWithThePeersRows()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    NamedProfiles names(f.profile->key(), "Second", other.key, "User");
    QVERIFY(names.isValid());
    // "Second" is open here; the other machine holds "User".
    test::ScopedOpenProfile open(f.profile->sharedProvider());
    QVERIFY(f.addPayee("Only in Second"));
    QVERIFY(other.addPayee("From User"));

    {
        Side mine(f.profile->sharedProvider(), kGreater);
        Side theirs(other.provider, kLesser);
        mine.picker->startPicker();
        theirs.picker->startPicker();
        theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(mine.ui.questionOpen && theirs.ui.questionOpen, kTimeout);
        // Each user is asked about both profiles by name.
        QCOMPARE(mine.ui.question.ownProfile, QString("Second"));
        // The names come from the profile list that NamedProfiles filled, and each side has to
        // show them its own way round: what is the own profile here is the other one there.
        QCOMPARE(mine.ui.question.otherProfile, QString("User"));
        QCOMPARE(theirs.ui.question.ownProfile, QString("User"));
        QCOMPARE(theirs.ui.question.otherProfile, QString("Second"));
        mine.ui.choose(1);
        QTRY_COMPARE_WITH_TIMEOUT(theirs.ui.questionsHidden, 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
        QCOMPARE(mine.done->first().first().toBool(), true);
        QCOMPARE(theirs.done->first().first().toBool(), true);
    }
    // "Second" holds the other side's rows now, and only those; it is still "Second".
    QCOMPARE(f.count("SELECT count(*) FROM payee WHERE name = 'From User'"), 1);
    // Counted in the database itself and not through the payee logic's list of objects. The
    // replace has to take the old row out of the table, not merely out of view.
    QCOMPARE(f.count("SELECT count(*) FROM payee WHERE name = 'Only in Second'"), 0);
    QCOMPARE(names.list->lastAccount()->primaryKey(), f.profile->key());
    QCOMPARE(names.profiles->getAccount(f.profile->key())->name(), QString("Second"));
    QVERIFY(payeeNames(other.payees).contains("From User"));
    QVERIFY(!payeeNames(other.payees).contains("Only in Second"));
    // The replaced profile was backed up first, with the row it lost.
    const auto replacedBackups = autoBackupsOf(f.profile->key());
    // Both profiles share one documents folder, so a transferred file left there under the other
    // profile's key would be found as a second backup of that profile. That is why the number is
    // checked for both keys and not just for the replaced one.
    QCOMPARE(replacedBackups.size(), 1);
    QVERIFY(backupHolds(*replacedBackups.first(), "Only in Second"));
    // The other computer's file is no backup of any profile here.
    QCOMPARE(autoBackupsOf(other.key).size(), 1);
    // The pair is known on both sides, so the next sync asks nothing.
    QVERIFY(other.peers->getDeviceSync(kGreater + f.profile->key()));
    QVERIFY(f.peers->getDeviceSync(kLesser + other.key));
}

void DeviceSyncSessionTest::dismissedQuestionEndsBothSidesAndTheNextSyncCompletes_data()
{
    QTest::addColumn<bool>("bothDismiss");
    QTest::newRow("dismissed on one side") << false;
    QTest::newRow("dismissed on both sides") << true;
}

// Covers a question closed without a choice. Both sides have to end, each with its own reason, and
// the same two pickers must then be able to start again and complete a merge.
void DeviceSyncSessionTest::dismissedQuestionEndsBothSidesAndTheNextSyncCompletes()
{
    QFETCH(bool, bothDismiss);
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    QVERIFY(f.addPayee("Only here"));
    QVERIFY(other.addPayee("Only there"));

    Side mine(f.profile->sharedProvider(), kGreater);
    Side theirs(other.provider, kLesser);
    mine.picker->startPicker();
    theirs.picker->startPicker();
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(mine.ui.questionOpen && theirs.ui.questionOpen, kTimeout);
    mine.ui.choose(SyncPicker::kFirstSyncCancel);
    // No events are handled between the two dismissals, so when both dismiss, each has cancelled
    // before it can hear of the other. Both then report their own cancelling; with one dismissal
    // the second side reports that its peer cancelled.
    if (bothDismiss)
        theirs.ui.choose(SyncPicker::kFirstSyncCancel);
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), false);
    QCOMPARE(theirs.done->first().first().toBool(), false);
    // Each side ends its session and says why; nothing stays waiting.
    QCOMPARE(mine.picker->lastFailure(), SyncFailure::Cancelled);
    QCOMPARE(theirs.picker->lastFailure(),
             bothDismiss ? SyncFailure::Cancelled : SyncFailure::CancelledByPeer);
    QVERIFY(!mine.picker->session() && !theirs.picker->session());
    QVERIFY(!theirs.ui.questionOpen);
    QVERIFY(!recorded()->isWaitWindowShown());
    QStringList messages;
    for (const AlertOffer& offer : recorded()->offers())
        messages.append(offer.message);
    QVERIFY(messages.contains(Strings::text("SyncCancelledMessage")));
    QCOMPARE(messages.contains(Strings::text("SyncCancelledByPeerMessage")), !bothDismiss);
    QVERIFY(!payeeNames(f.payees).contains("Only there"));
    QVERIFY(!payeeNames(other.payees).contains("Only here"));
    // A question left unanswered is no agreement to write anything, so neither profile may have
    // been backed up yet. No backup hook is installed in this test, so a backup would be found as
    // a file.
    QCOMPARE(autoBackupsOf(f.profile->key()).size() + autoBackupsOf(other.key).size(), 0);

    // Both screens start again, and this time the user merges.
    mine.picker->startPicker();
    theirs.picker->startPicker();
    QVERIFY(mine.ui.session && theirs.ui.session);
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(theirs.ui.questionOpen, kTimeout);
    theirs.ui.choose(0);
    // The spies go on counting over both attempts on the same pickers, so the second result is the
    // second entry, read with last(). Waiting for a size of 1 would be satisfied at once by the
    // cancelled attempt.
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 2, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 2, kTimeout);
    QCOMPARE(mine.done->last().first().toBool(), true);
    QCOMPARE(theirs.done->last().first().toBool(), true);
    QVERIFY(payeeNames(f.payees).contains("Only there"));
    QVERIFY(payeeNames(other.payees).contains("Only here"));
}

void DeviceSyncSessionTest::refusedCodeTellsBothSidesAndWritesNothing_data()
{
    QTest::addColumn<bool>("listeningSideRefuses");
    QTest::newRow("the listening side refuses") << true;
    QTest::newRow("the calling side refuses") << false;
}

// Both users are shown a code before any data moves, and one of them says that it does not match.
// Each row lets the other end of the connection refuse, since the listening and the calling side
// reach this point by different ways.
void DeviceSyncSessionTest::refusedCodeTellsBothSidesAndWritesNothing()
{
    QFETCH(bool, listeningSideRefuses);
    QStringList backups;
    Backuper::setCreateBackupForTesting([&backups](const QString& key, bool) {
        backups.append(key);
        return true;
    });
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    QVERIFY(other.addPayee("Only there"));
    const qint32 before = f.peers->currentSyncCount();

    Side mine(f.profile->sharedProvider(), kGreater);
    Side theirs(other.provider, kLesser);
    Side& refusing = listeningSideRefuses ? mine : theirs;
    Side& trusting = listeningSideRefuses ? theirs : mine;
    refusing.ui.confirmsCodes = false;
    mine.picker->startPicker();
    theirs.picker->startPicker();
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
    // The reason differs by side, so each user reads what really happened: one refused the code,
    // the other was refused. An equal reason on both would tell one of them something untrue.
    QCOMPARE(refusing.picker->lastFailure(), SyncFailure::CodeRefused);
    QCOMPARE(trusting.picker->lastFailure(), SyncFailure::CodeRefusedByPeer);
    QCOMPARE(refusing.picker->lastOutcome(), Strings::text("SyncCodeRefusedMessage"));
    QCOMPARE(trusting.picker->lastOutcome(), Strings::text("SyncCodeRefusedByPeerMessage"));
    QVERIFY(backups.isEmpty());
    QCOMPARE(f.peers->currentSyncCount(), before);
    QVERIFY(!payeeNames(f.payees).contains("Only there"));
}

// Uses real backup files, without the hook that other tests install. Ten syncs make ten backups of
// each profile, and the older ones have to go without touching backups that the sync did not make.
void DeviceSyncSessionTest::tenSyncsKeepThreeSyncBackupsOfEachProfile()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    NamedProfiles names(f.profile->key(), "Here", other.key, "There");
    QVERIFY(names.isValid());
    // A backup the user made, and another automatic one of the program's: neither is the
    // sync's to remove.
    const QString userMade = Backuper::createBackup(f.profile->key(), false).path();
    QVERIFY(!userMade.isEmpty());
    // Moves the second backup to a later minute than the first. With the same time in their names,
    // the two files made by hand here could not be told apart.
    Clock::advance(60);
    const QString otherAutomatic = Backuper::createBackup(f.profile->key(), true).path();
    QVERIFY(!otherAutomatic.isEmpty());

    for (int round = 0; round < 10; ++round) {
        // Backups are named to the second: each round is a minute later.
        Clock::advance(60);
        QVERIFY(f.addPayee(QStringLiteral("Round %1").arg(round)));
        syncOnce(f.profile->sharedProvider(), other.provider);
        if (QTest::currentTestFailed())
            return;
        // The other automatic backup counts here too. After the first round there are 2, then 3,
        // then 4, and from the fourth round on each new one has to push out the oldest of the
        // sync's own.
        QVERIFY(autoBackupsOf(f.profile->key()).size() <= 4);
    }
    QVERIFY(payeeNames(other.payees).contains("Round 9"));
    // Three of the sync's own for each profile, the newest; the others stay.
    const auto here = autoBackupsOf(f.profile->key());
    // One automatic backup made before the loop and the three newest of the sync. The one the user
    // made is not counted, as autoBackupsOf() leaves it out, so its file is checked by its path.
    QCOMPARE(here.size(), 4);
    QVERIFY(QFileInfo::exists(otherAutomatic));
    QVERIFY(QFileInfo::exists(userMade));
    // The payee of a round is added before its sync, and the backup is taken before the merge, so
    // the newest backup already holds the payee of the last round. Finding an older one in first
    // place would mean that the wrong end was removed.
    QVERIFY(backupHolds(*here.first(), "Round 9"));
    QCOMPARE(autoBackupsOf(other.key).size(), 3);
    Clock::reset();
}

void DeviceSyncSessionTest::otherSchemaVersionMovesNoData()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    QVERIFY(other.addPayee("Stays there"));
    // Raising the number on one side is enough to make the two versions differ; the tables
    // themselves stay the same. Each side has to notice the difference, and neither may start to
    // send rows that the other could not place.
    other.provider->systemInfo()->setVersionNumber(other.provider->systemInfo()->versionNumber() +
                                                   1);

    Side mine(f.profile->sharedProvider(), kGreater);
    Side theirs(other.provider, kLesser);
    mine.picker->startPicker();
    theirs.picker->startPicker();
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), false);
    QCOMPARE(theirs.done->first().first().toBool(), false);
    QStringList messages;
    for (const AlertOffer& offer : recorded()->offers())
        messages.append(offer.message);
    QVERIFY(messages.contains(Strings::text("OldVersionSyncDevice")));
    QVERIFY(!payeeNames(f.payees).contains("Stays there"));
}

// The pair is known from the constructor, so no question comes up, and prepare() is not needed. A
// merge must not begin on either side unless both have their backup, since a merge on one side
// alone would leave the pair uneven.
void DeviceSyncSessionTest::failedBackupStopsBothSidesBeforeAnyWrite()
{
    PairedProfiles p;
    QVERIFY(p.valid);
    QVERIFY(p.f.addPayee("Made here"));
    QVERIFY(p.other.addPayee("Made there"));
    // The hook keeps its own copy of this key and refuses just this profile, so the backup of the
    // other one succeeds. It replaces the hook that PairedProfiles installed and so has to be set
    // after that object was made.
    const QString here = p.f.profile->key();
    // Only this side's backup fails.
    Backuper::setCreateBackupForTesting([here](const QString& key, bool) { return key != here; });
    Side mine(p.f.profile->sharedProvider(), kGreater);
    Side theirs(p.other.provider, kLesser);
    mine.picker->startPicker();
    theirs.picker->startPicker();
    // Opening asks for no backup, so the picker comes up.
    QCOMPARE(mine.ui.pickers, 1);
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 1, kTimeout);
    QCOMPARE(mine.picker->lastFailure(), SyncFailure::BackupFailed);
    QCOMPARE(theirs.picker->lastFailure(), SyncFailure::BackupFailedByPeer);
    // Neither profile took anything in, and neither counted the sync.
    QVERIFY(!payeeNames(p.f.payees).contains("Made there"));
    QVERIFY(!payeeNames(p.other.payees).contains("Made here"));
    // Still the 3 stored at the start, on both sides. Had one side counted this sync, the changes
    // left behind now could be taken for already exchanged the next time.
    QCOMPARE(p.f.peers->getDeviceSync(kLesser + p.other.key)->syncCount, 3);
    QCOMPARE(p.other.peers->getDeviceSync(kGreater + here)->syncCount, 3);
}

void DeviceSyncSessionTest::failedCounterWriteEndsWithError()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    // The trigger makes SQLite refuse any update of this table, and with it the writing of the
    // sync counter. The profile opens and reads as usual, so the failure comes at the end of the
    // sync and not at its beginning.
    QVERIFY(f.profile->exec("CREATE TRIGGER refuse BEFORE UPDATE ON service "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const qint32 before = f.peers->currentSyncCount();

    Side mine(f.profile->sharedProvider(), kGreater);
    Side theirs(other.provider, kLesser);
    // Same profile key on both sides would skip the question; here the merge is chosen.
    mine.picker->startPicker();
    theirs.picker->startPicker();
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(theirs.ui.questionOpen, kTimeout);
    theirs.ui.choose(0);
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), false);
    // Neither a record of the pair nor a higher counter may remain. A sync whose counter was not
    // stored has to look as if it had not taken place, so that the next one offers the same
    // changes again.
    QVERIFY(!f.peers->getDeviceSync(kLesser + other.key));
    QCOMPARE(f.peers->currentSyncCount(), before);
    bool errorShown = false;
    for (const AlertOffer& offer : recorded()->offers())
        errorShown = errorShown || (offer.tag == SyncPicker::kErrorAlertTag);
    QVERIFY(errorShown);
}

void DeviceSyncSessionTest::hostilePeerNamesEndTheSession_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::newRow("parent steps") << "../../x" << 10;
    QTest::newRow("absolute") << "/tmp/x.plist" << 10;
    QTest::newRow("profile list") << ".accounts.sql" << 10;
    QTest::newRow("trailing steps") << "payee_0.plist/.." << 10;
    // The name is a plain one in this row, and the size is what differs from the rows above, which
    // have ten bytes each.
    QTest::newRow("9000 bytes") << "payee_0_0.plist" << 9000;
}

// Compares the complete list of files under the documents folder before and after. That way it
// does not need to know where a name might lead; any file that appears or disappears there fails
// the check.
void DeviceSyncSessionTest::hostilePeerNamesEndTheSession()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    Side mine(f.profile->sharedProvider(), kGreater);
    mine.picker->startPicker();
    const QString documents = f.profile->documents().path();
    // Listed after the picker has started, so files made by opening the screen are in both lists.
    // Hidden files are asked for explicitly, because one of the names begins with a dot and would
    // not be listed otherwise.
    QStringList before;
    for (QDirIterator it(documents, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        before.append(it.next());

    // A peer that completes the handshake and then sends what it likes.
    PeerSession hostile("hostile");
    connect(&hostile, &PeerSession::codeReady, &hostile, [&] { hostile.confirmCode(true); });
    QSignalSpy open(&hostile, &PeerSession::stateChanged);
    hostile.connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    // The message may go out only after the handshake, so the test waits for the session's first
    // change of state. The spy is attached before connecting, or that change could be missed.
    QTRY_COMPARE_WITH_TIMEOUT(open.size(), 1, kTimeout);
    MessageSync message;
    message.type = MessageSync::MessageTypeFile;
    message.name = name;
    message.fileData = QByteArray(size, 'h');
    message.count = 1;
    QVERIFY(hostile.sendData(*message.archiverData()));
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), false);
    QStringList after;
    for (QDirIterator it(documents, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        after.append(it.next());
    before.sort();
    after.sort();
    QCOMPARE(after, before);
}

void DeviceSyncSessionTest::hostilePeerPacketsEndTheSession_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("unchecked");
    // A properly built archive with a field the real message has as well, but under the name of a
    // class that is not a message. What has to stop it is the class, not a damaged format.
    auto forged =
        std::make_shared<test::ArchiveForger>(QStringLiteral("NSTask"), [](KeyedArchiver& coder) {
            coder.encodeInt32(1, QStringLiteral("type"));
        });
    QTest::newRow("unknown class")
        << KeyedArchiver::archivedData(archivable::toVariant(forged), propertylist::Format::Xml)
               .value_or(QByteArray())
        << false;
    QTest::newRow("not an archive") << QByteArray("garbage") << false;
    // 2 * 1024 * 1024 is 2097152 bytes in one frame. The second column is true for this row alone:
    // sendData() would check the packet on the sending side, and it is the receiving side that has
    // to turn it down.
    QTest::newRow("2 MiB frame") << QByteArray(2 * 1024 * 1024, 'm') << true;
    QTest::newRow("a packet of changes nobody asked for")
        << devicesyncstream::encodePacket(devicesyncstream::PacketType::Rows, 0, "x") << false;
    // The length is given because the text contains zero bytes: 5 characters, 5 zeros and 4
    // characters make 14. Without it the array would end at the first zero, after 5 bytes, and the
    // packet would be cut off before its body.
    QTest::newRow("a packet of another kind") << QByteArray("DSY2Z\0\0\0\0\0body", 14) << false;
}

void DeviceSyncSessionTest::hostilePeerPacketsEndTheSession()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, unchecked);
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    Side mine(f.profile->sharedProvider(), kGreater);
    mine.picker->startPicker();
    PeerSession hostile("hostile");
    connect(&hostile, &PeerSession::codeReady, &hostile, [&] { hostile.confirmCode(true); });
    QSignalSpy open(&hostile, &PeerSession::stateChanged);
    hostile.connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(open.size(), 1, kTimeout);
    // Whatever the packet, the result has to be the same: the session ends, the user sees an
    // error, and nothing is left in the folder for received files.
    QVERIFY(unchecked ? hostile.sendUncheckedFrameForTesting(packet) : hostile.sendData(packet));
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), false);
    bool errorShown = false;
    for (const AlertOffer& offer : recorded()->offers())
        errorShown = errorShown || (offer.tag == SyncPicker::kErrorAlertTag);
    QVERIFY(errorShown);
    QVERIFY(QDir(f.payload->receivePath()).isEmpty());
}

// The peer sends changes but never the end of data, then hangs up. Rows that arrived without their
// end must not be merged. Unlike an error sent by the peer, a lost connection brings the picker up
// again by itself.
void DeviceSyncSessionTest::lostPeerMidTransferBringsPickerBack()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    Side mine(f.profile->sharedProvider(), kGreater);
    mine.picker->startPicker();
    QVERIFY(mine.ui.session);
    // The same profile on the lesser machine: this side asks for the merge and waits for data.
    auto self = std::make_shared<DeviceSync>();
    self->deviceId = kLesser + f.profile->key();
    self->accountPrimaryKey = f.profile->key();
    self->deviceName = "scripted";
    self->version = f.peers->currentVersion();
    test::ScriptedPeer peer(self);
    peer.answerDeviceInfoAsNewPair();
    // Half a transfer arrives, then the peer is gone.
    peer.script[MessageSync::MessageTypeMerge] = [&](const MessageSync&) {
        QVERIFY(peer.sendPackets(devicesyncstream::PacketType::Rows,
                                 {newPayeeBody(*f.profile->sharedProvider(), "Half way")}));
        // The delay lets the packet arrive before the connection closes, so that the transfer is
        // really cut in the middle. The timer is tied to the session, so it does not fire once
        // that is gone.
        QTimer::singleShot(200, &peer.session(),
                           [&peer] { peer.session().disconnectFromAllPeers(); });
    };
    peer.connectTo(mine.ui.session->serverPort());
    // The user is told, and the picker is back for another try.
    QTRY_COMPARE_WITH_TIMEOUT(mine.ui.pickers, 2, kTimeout);
    // The picker can be back on screen while work of the broken attempt is still finishing.
    // Waiting for it makes sure that the folder is looked at after the cleaning up and not during
    // it.
    mine.picker->waitForWork();
    QVERIFY(QDir(f.payload->receivePath()).isEmpty());
    QCOMPARE(mine.done->size(), 1);
    QCOMPARE(mine.picker->lastFailure(), SyncFailure::ConnectionLost);
    QVERIFY(mine.picker->session());
    QVERIFY(!payeeNames(f.payees).contains("Half way"));
}

void DeviceSyncSessionTest::replaceRefusesAForeignBackup_data()
{
    QTest::addColumn<bool>("cutShort");
    QTest::newRow("key differs from the announced one") << false;
    QTest::newRow("backup cut short") << true;
}

// A replace has to examine the backup before it gives up the open profile. One row announces a key
// that the backup does not have, the other sends the right key with an incomplete file; both must
// end with an error and the profile as it was.
void DeviceSyncSessionTest::replaceRefusesAForeignBackup()
{
    QFETCH(bool, cutShort);
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    auto list = std::make_shared<AccountDataProvider>();
    OpenProfile::setAccountProvider(list);
    auto* profiles = dynamic_cast<UserAccountSyncLogic*>(list->accountLogic());
    QVERIFY(profiles);
    auto own = std::make_shared<UserAccount>();
    own->setPrimaryKey(f.profile->key());
    own->setName("Here");
    own = listProfile(profiles, own);
    QVERIFY(own);
    list->setLastAccount(own);

    // The backup the peer sends: its own profile, guarded by its PIN.
    SecondProfile other;
    QVERIFY(other.isValid());
    QVERIFY(other.addPayee("In the backup"));
    UserAccount sender;
    sender.setPrimaryKey(other.key);
    sender.setName("There");
    sender.setPassword("1234");
    const BackupResult made = Backuper::createBackupWithName("There_1.back", sender, true);
    QVERIFY(made);
    QFile file(made.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // Cut inside its last entry, the manifest: all of what is left still comes, in order, with
    // a summary that matches it.
    if (cutShort)
        bytes.chop(10);
    file.close();
    // The bytes are kept in memory and the file is removed, so the backup is no longer in the
    // documents folder that both sides share. What this side gets of it has to come over the
    // connection.
    QVERIFY(QFile::remove(made.path()));
    // Written after the backup: a restore would take it away.
    QVERIFY(other.addPayee("After the backup"));

    // In the row without the cut, a random key stands in for the announced profile, so the backup
    // turns out to belong to another one. In the cut row the key is right, and the missing ten
    // bytes are the single thing wrong.
    const QString announced =
        cutShort ? other.key : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QVERIFY(f.addPayee("Stays here"));
    test::ScopedOpenProfile open(f.profile->sharedProvider());

    Side mine(f.profile->sharedProvider(), kGreater);
    mine.picker->startPicker();
    QVERIFY(mine.ui.session);
    auto self = std::make_shared<DeviceSync>();
    self->deviceId = kLesser + announced;
    self->accountPrimaryKey = announced;
    self->deviceName = "scripted";
    self->version = f.peers->currentVersion();
    test::ScriptedPeer peer(self);
    peer.answerDeviceInfoAsNewPair();
    // The bytes are captured by value, so the script does not depend on the variable above.
    // Scripts must be in place before connectTo(), since the peer's answers are driven by the
    // messages that then come in.
    peer.script[MessageSync::MessageTypeBackup] = [&peer, bytes](const MessageSync&) {
        QVERIFY(peer.sendBackup(bytes));
    };
    peer.connectTo(mine.ui.session->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(mine.ui.questionOpen, kTimeout);
    mine.ui.choose(1);
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), false);
    // The peer hears of the failure, not of success, so it does not count the sync either.
    QTRY_VERIFY_WITH_TIMEOUT(peer.received.contains(MessageSync::MessageTypeError), kTimeout);
    QVERIFY(!peer.received.contains(MessageSync::MessageTypeSuccess));
    bool errorShown = false;
    for (const AlertOffer& offer : recorded()->offers())
        errorShown = errorShown || (offer.tag == SyncPicker::kErrorAlertTag);
    QVERIFY(errorShown);
    // The error alone would not show how far the replace had come. The shell's record of calls
    // shows that the restoring was never begun, which is a stronger statement than a profile that
    // looks unchanged.
    QVERIFY(!recorded()->calls().contains("restore backup"));

    // Nothing restored: the open profile, the other files and the profile list are as they were.
    QCOMPARE(f.count("SELECT count(*) FROM payee WHERE name = 'Stays here'"), 1);
    QCOMPARE(f.count("SELECT count(*) FROM payee WHERE name = 'In the backup'"), 0);
    QVERIFY(payeeNames(other.payees).contains("After the backup"));
    QCOMPARE(list->lastAccount()->primaryKey(), f.profile->key());
    // Neither the announced profile nor the one inside the backup may have been entered in the
    // list on this side, even though a transfer under these keys took place.
    QVERIFY(!profiles->getAccount(announced));
    QVERIFY(!profiles->getAccount(other.key));
    mine.picker->waitForWork();
    QVERIFY(QDir(f.payload->receivePath()).isEmpty());
    (void)test::waitForBackgroundIdle();
    // As in NamedProfiles, the list is withdrawn only after the background work has been waited
    // for.
    OpenProfile::setAccountProvider(nullptr);
}

// Here the connection stays up and the peer itself gives up. The changes received so far have to
// be thrown away, and this side must close the session and not wait for the remaining data.
void DeviceSyncSessionTest::errorFromThePeerWhileDataIsExpected()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    const qint32 before = f.peers->currentSyncCount();
    const int payees = int(f.payees->arrayObject().size());
    Side mine(f.profile->sharedProvider(), kGreater);
    mine.picker->startPicker();
    QVERIFY(mine.ui.session);
    // The same profile on the lesser machine: this side asks for the merge and waits for data.
    auto self = std::make_shared<DeviceSync>();
    self->deviceId = kLesser + f.profile->key();
    self->accountPrimaryKey = f.profile->key();
    self->deviceName = "scripted";
    self->version = f.peers->currentVersion();
    test::ScriptedPeer peer(self);
    peer.answerDeviceInfoAsNewPair();
    peer.script[MessageSync::MessageTypeMerge] = [&](const MessageSync&) {
        // A packet of changes, then the error instead of the rest.
        QVERIFY(peer.sendPackets(devicesyncstream::PacketType::Rows,
                                 {newPayeeBody(*f.profile->sharedProvider(), "Before the error")}));
        QVERIFY(peer.sendKind(MessageSync::MessageTypeError));
    };
    peer.connectTo(mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), false);
    QVERIFY(peer.received.contains(MessageSync::MessageTypeMerge));
    QCOMPARE(mine.ui.questions, 0);
    bool errorShown = false;
    for (const AlertOffer& offer : recorded()->offers())
        errorShown = errorShown || (offer.tag == SyncPicker::kErrorAlertTag);
    QVERIFY(errorShown);
    QVERIFY(QDir(f.payload->receivePath()).isEmpty());
    // The payees are counted as well as searched for by effect: the profile must have as many as
    // before the sync, so the one packet that did arrive has not been merged.
    QCOMPARE(int(f.payees->arrayObject().size()), payees);
    QCOMPARE(f.peers->currentSyncCount(), before);
    QVERIFY(!f.peers->getDeviceSync(self->deviceId));
    // The session ended: the peer sees it close.
    QTRY_VERIFY_WITH_TIMEOUT(peer.closed, kTimeout);
}

// Edits, additions and deletions from both sides are mixed over three rounds, and after each sync
// the complete dumps have to agree. Errors that one sync would hide, such as a change counted as
// sent too early, show in the following round.
void DeviceSyncSessionTest::interleavedEditsConvergeOverThreeRounds()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SecondProfile other;
    QVERIFY(other.isValid());
    Ledger a(f.profile->sharedProvider());
    Ledger b(other.provider);
    QVERIFY(a.isValid() && b.isValid());
    // From here on time stands still except where the test advances it. Which of two edits is the
    // later one is then decided by the test and not by the speed of the machine.
    ScopedFixedClock clock(Clock::now());

    // What both hold after the first sync, made here.
    const QString account = a.addAccount("Shared account");
    const QString shared = a.addPayee("Shared");
    QStringList kept;
    // Four transactions with the sums 10 to 13. The first is edited in each round; the other three
    // are deleted one by one, kept[1] in round 1, kept[2] in round 2 and kept[3] in round 3.
    for (int i = 0; i < 4; ++i)
        kept.append(a.addTransaction(account, 10 + i));
    const QStringList lines = {a.addPlanLine("Plan 0", 50), a.addPlanLine("Plan 1", 60)};
    QVERIFY(!account.isEmpty() && !shared.isEmpty() && !kept.contains(QString()) &&
            !lines.contains(QString()));
    QVERIFY(!b.addPayee("Made there").isEmpty());
    syncOnce(a.provider, b.provider);
    if (QTest::currentTestFailed())
        return;
    QStringList diff = differences(a.dump(), b.dump());
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));

    for (int round = 1; round <= 3; ++round) {
        // The shared transaction is edited on both sides; the later edit holds on both.
        Ledger& first = round % 2 == 1 ? a : b;
        // The roles change with each round. In round 1 this side sets 101 and the other 201 five
        // seconds later, so both must end at 201; in round 2 the other side sets 102 first, and
        // 202 from this side holds. A rule that favoured one side and not the later edit would
        // fail in one of them.
        Ledger& second = round % 2 == 1 ? b : a;
        Clock::advance(60);
        QVERIFY(first.editTransaction(kept[0], 100 + round));
        QVERIFY(!a.addPayee(QStringLiteral("Here %1").arg(round)).isEmpty());
        QVERIFY(!a.addTransaction(account, 1000 + round).isEmpty());
        Clock::advance(5);
        QVERIFY(second.editTransaction(kept[0], 200 + round));
        QVERIFY(!b.addTransaction(account, round).isEmpty());
        const QString newAccount = b.addAccount(QStringLiteral("There %1").arg(round));
        // A transaction on an account that the other side has never seen, with the sum 7, 14 or
        // 21. Account and transaction travel in the same sync, so the row must find its account
        // although both are new there.
        QVERIFY(!b.addTransaction(newAccount, 7 * round).isEmpty());
        Clock::advance(3);
        QVERIFY(first.renamePayee(shared, QStringLiteral("Shared %1").arg(round)));
        // Deletes a transaction that reached one of the sides by the first sync. The deletion has
        // to travel as a change of its own, or the row would still be on the other side when the
        // dumps are compared.
        QVERIFY(second.deleteTransaction(kept[round]));
        if (round == 1)
            QVERIFY(a.deletePlanLine(lines[0]));
        if (round == 2)
            QVERIFY(!b.addPlanLine("Plan 2", 70).isEmpty());
        if (round == 3)
            QVERIFY(b.deletePlanLine(lines[1]));

        syncOnce(a.provider, b.provider);
        if (QTest::currentTestFailed())
            return;
        QStringList diff = differences(a.dump(), b.dump());
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
        // The dumps compare stored rows; this compares the sums worked out from them. A row could
        // arrive correctly and still not be reckoned into its account.
        QCOMPARE(a.accountSums(), b.accountSums());
        QCOMPARE(a.transaction(kept[0])->sum(), 200.0 + round);
        QCOMPARE(b.transaction(kept[0])->sum(), 200.0 + round);
    }
}

void DeviceSyncSessionTest::cutTransferMergesNothingAndNextSyncConverges_data()
{
    using Cut = test::FrameRelay::Cut;
    QTest::addColumn<int>("cutAt");
    QTest::addColumn<int>("how");
    // The caller's frames (its heartbeats aside): its hello, stream header and code
    // confirmation, its device message and its answer to ours, its one packet of changes, its end
    // of data, success, and what it holds once merged.
    QTest::newRow("closed inside its packet") << 5 << int(Cut::Inside);
    // The index starts at 0: hello 0, stream header 1, code confirmation 2, device message 3,
    // answer 4, changes 5, end of data 6, success 7. So 5 breaks off the packet of changes itself,
    // and 6 lets it through whole but holds back the end that would confirm it.
    QTest::newRow("lost before its end of data") << 6 << int(Cut::Before);
}

void DeviceSyncSessionTest::cutTransferMergesNothingAndNextSyncConverges()
{
    QFETCH(int, cutAt);
    QFETCH(int, how);
    PairedProfiles p;
    p.prepare();
    if (QTest::currentTestFailed())
        return;

    Side mine(p.f.profile->sharedProvider(), kGreater);
    Side theirs(p.other.provider, kLesser);
    mine.picker->startPicker();
    theirs.picker->startPicker();
    QVERIFY(mine.ui.session && theirs.ui.session);
    // The caller connects to the relay and the relay to this side's port, so each frame passes a
    // point where the connection can be cut. The rule is asked with the number of the frame and
    // answers whether and how to cut there.
    test::FrameRelay relay(mine.ui.session->serverPort());
    QVERIFY(relay.listen());
    relay.rule = [cutAt, how](int index) {
        return index == cutAt ? test::FrameRelay::Cut(how) : test::FrameRelay::Cut::None;
    };
    theirs.ui.session->connectToPeer("127.0.0.1", relay.port());

    // Both lose the peer, are told so, and are back at the picker. Each made at most the one
    // backup of the attempt, begun beside the transfer once the merge was decided.
    QTRY_VERIFY_WITH_TIMEOUT(mine.ui.pickers == 2 && theirs.ui.pickers == 2, kTimeout);
    QVERIFY(relay.cut);
    QCOMPARE(mine.done->size(), 1);
    QCOMPARE(theirs.done->size(), 1);
    QCOMPARE(mine.picker->lastFailure(), SyncFailure::ConnectionLost);
    QCOMPARE(theirs.picker->lastFailure(), SyncFailure::ConnectionLost);
    QVERIFY(p.backups.count(p.f.profile->key()) <= 1);
    QVERIFY(p.backups.count(p.other.key) <= 1);
    QVERIFY(!payeeNames(p.f.payees).contains("Cut there"));
    QVERIFY(!payeeNames(p.other.payees).contains("Cut here"));
    QVERIFY(QDir(p.f.payload->receivePath()).isEmpty());
    QVERIFY(QDir(p.otherReceivePath()).isEmpty());
    // The counters are those from before the attempt. They decide what the next sync offers, so a
    // counter that moved on now would leave out the very payees that did not get across.
    QCOMPARE(p.f.peers->currentSyncCount(), p.countHere);
    QCOMPARE(p.other.peers->currentSyncCount(), p.countThere);

    // The next sync, on the pickers now shown, brings both changes.
    QVERIFY(mine.ui.session && theirs.ui.session);
    // This time the connection goes straight to the other picker's port and not through the relay,
    // so nothing cuts it. The pickers are the ones that came back after the loss; their second
    // result is waited for.
    theirs.ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 2, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs.done->size(), 2, kTimeout);
    QCOMPARE(mine.done->last().first().toBool(), true);
    QCOMPARE(theirs.done->last().first().toBool(), true);
    QCOMPARE(payeeNames(p.f.payees), payeeNames(p.other.payees));
    QVERIFY(payeeNames(p.f.payees).contains("Cut there"));
    QCOMPARE(p.f.peers->currentSyncCount(), p.other.peers->currentSyncCount());
}

// The connection is lost at the worst moment, when one side has merged and the other has not. The
// two pair counts then differ, and the next sync has to bring them together without losing a
// change or taking one twice.
void DeviceSyncSessionTest::cutAfterOneSideBeganMergingConvergesNextTime()
{
    PairedProfiles p;
    p.prepare();
    if (QTest::currentTestFailed())
        return;
    const qint32 pairBefore = p.f.peers->getDeviceSync(kLesser + p.other.key)->syncCount;

    Side mine(p.f.profile->sharedProvider(), kGreater);
    // Held by a pointer because this side gets a new screen and picker for the second sync, while
    // the other one goes on with the picker that came back. So the second sync is the first result
    // of the new spy here and the second result of the other.
    auto theirs = std::make_unique<Side>(p.other.provider, kLesser);
    mine.picker->startPicker();
    theirs->picker->startPicker();
    QVERIFY(mine.ui.session && theirs->ui.session);
    test::FrameRelay relay(mine.ui.session->serverPort());
    QVERIFY(relay.listen());
    // The caller's eighth frame (its heartbeats aside) is its success: it has all of this side's
    // changes and merges them, and this side never hears of it.
    relay.rule = [](int index) {
        // Counted from 0, the eighth frame has the index 7. Held back before it is sent on, it
        // leaves the other side without the word it needs before it may merge.
        return index == 7 ? test::FrameRelay::Cut::Before : test::FrameRelay::Cut::None;
    };
    theirs->ui.session->connectToPeer("127.0.0.1", relay.port());

    // The caller merged, but cannot learn whether this side did: it says so.
    QTRY_COMPARE_WITH_TIMEOUT(theirs->done->size(), 1, kTimeout);
    QCOMPARE(theirs->done->first().first().toBool(), false);
    QCOMPARE(theirs->picker->lastFailure(), SyncFailure::LostAfterMerge);
    QTRY_COMPARE_WITH_TIMEOUT(mine.ui.pickers, 2, kTimeout);
    QCOMPARE(mine.done->size(), 1);
    QCOMPARE(mine.picker->lastFailure(), SyncFailure::ConnectionLost);
    QVERIFY(payeeNames(p.other.payees).contains("Cut here"));
    QVERIFY(!payeeNames(p.f.payees).contains("Cut there"));
    QCOMPARE(p.f.peers->getDeviceSync(kLesser + p.other.key)->syncCount, pairBefore);
    // One side is still at the old count and the other is past it. This difference is all that
    // tells the next sync that an attempt was finished on one side only.
    QVERIFY(p.other.peers->getDeviceSync(kGreater + p.f.profile->key())->syncCount > pairBefore);

    // The next sync takes the smaller pair count, so nothing made since it is left out.
    theirs = std::make_unique<Side>(p.other.provider, kLesser);
    theirs->picker->startPicker();
    QVERIFY(mine.ui.session && theirs->ui.session);
    theirs->ui.session->connectToPeer("127.0.0.1", mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 2, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(theirs->done->size(), 1, kTimeout);
    QCOMPARE(mine.done->last().first().toBool(), true);
    QCOMPARE(theirs->done->first().first().toBool(), true);
    mine.picker->waitForWork();
    // The payee "Cut here" was merged on the other side in the first attempt and is offered again
    // in the second. Since payeeNames() keeps duplicates, equal lists also show that it was not
    // added a second time.
    QCOMPARE(payeeNames(p.f.payees), payeeNames(p.other.payees));
    QVERIFY(payeeNames(p.f.payees).contains("Cut there"));
    QVERIFY(payeeNames(p.f.payees).contains("Cut here"));
    QCOMPARE(p.f.peers->currentSyncCount(), p.other.peers->currentSyncCount());
}

// The schema version matches, so it is the way of sending that has to be recognised as different.
// This side must find that out before it asks for the merge, because the peer would answer the
// request in a form that cannot be read here.
void DeviceSyncSessionTest::peerOfTheFirstProtocolIsToldItsVersionDiffers()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    Side mine(f.profile->sharedProvider(), kGreater);
    mine.picker->startPicker();
    QVERIFY(mine.ui.session);
    // Same schema, but it sends its changes file by file and knows no heartbeat.
    test::ScriptedPeer peer(sameProfileThere(f), false);
    peer.answerDeviceInfoAsNewPair();
    peer.connectTo(mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QCOMPARE(mine.picker->lastFailure(), SyncFailure::VersionMismatch);
    QCOMPARE(mine.picker->lastOutcome(), Strings::text("OldVersionSyncDevice"));
    // The older program hears why, with the cause it knows, and nothing was asked of it.
    QTRY_VERIFY_WITH_TIMEOUT(peer.received.contains(MessageSync::MessageTypeError), kTimeout);
    QVERIFY(!peer.received.contains(MessageSync::MessageTypeMerge));
    QCOMPARE(peer.packets, 0);
}

void DeviceSyncSessionTest::manifestThatDiffersFromWhatArrivedMergesNothing_data()
{
    QTest::addColumn<int>("countMore");
    QTest::addColumn<bool>("otherDigest");
    QTest::addColumn<bool>("withManifest");
    QTest::newRow("one change more counted") << 1 << false << true;
    QTest::newRow("another digest") << 0 << true << true;
    QTest::newRow("no manifest") << 0 << false << false;
}

// The packet of changes is intact in each row; what is wrong is the account the sender gives of
// it. The merge may begin only if that account matches what came in, so each row has to end as
// incomplete and leave the profile alone.
void DeviceSyncSessionTest::manifestThatDiffersFromWhatArrivedMergesNothing()
{
    QFETCH(int, countMore);
    QFETCH(bool, otherDigest);
    QFETCH(bool, withManifest);
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    const qint32 before = f.peers->currentSyncCount();
    Side mine(f.profile->sharedProvider(), kGreater);
    mine.picker->startPicker();
    QVERIFY(mine.ui.session);
    test::ScriptedPeer peer(sameProfileThere(f));
    peer.answerDeviceInfoAsNewPair();
    const QByteArray body = newPayeeBody(*f.profile->sharedProvider(), "Sent");
    devicesyncstream::Manifest manifest = manifestOf(body);
    // The manifest is first worked out correctly from the body and then changed in one place. The
    // body has one change, so adding 1 claims a change that never came; the row with another
    // digest leaves the count as it is.
    manifest.entries[devicesyncstream::TablePayee].count += countMore;
    if (otherDigest)
        manifest.entries[devicesyncstream::TablePayee].digest = QByteArray(32, 'x');
    // The script refers to the local variables and does not copy them, so the body and the
    // manifest must stay alive and unchanged until the waits below are over.
    peer.script[MessageSync::MessageTypeMerge] = [&](const MessageSync&) {
        QVERIFY(peer.sendPackets(devicesyncstream::PacketType::Rows, {body}));
        MessageSync end;
        end.type = MessageSync::MessageTypeEndOfData;
        if (withManifest)
            end.fileData = manifest.encode();
        QVERIFY(peer.send(end));
    };
    peer.connectTo(mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), false);
    QCOMPARE(mine.picker->lastFailure(), SyncFailure::Incomplete);
    // The sender hears that its changes did not all arrive, and nothing was taken.
    QTRY_VERIFY_WITH_TIMEOUT(peer.received.contains(MessageSync::MessageTypeError), kTimeout);
    mine.picker->waitForWork();
    QVERIFY(!payeeNames(f.payees).contains("Sent"));
    QCOMPARE(f.peers->currentSyncCount(), before);
}

void DeviceSyncSessionTest::changeThatCannotBeHeldRollsBackTheWholeMerge()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    // This payee is what the peer's edit refers to. Its key has to exist here, or the second
    // change in the body would be about a payee nobody holds, like the first.
    const auto held = f.addPayee("Held here");
    QVERIFY(held);
    const qint32 before = f.peers->currentSyncCount();
    Side mine(f.profile->sharedProvider(), kGreater);
    mine.picker->startPicker();
    QVERIFY(mine.ui.session);
    test::ScriptedPeer peer(sameProfileThere(f));
    peer.answerDeviceInfoAsNewPair();
    // A new payee, and a later change of one held here, whose whole object the peer then never
    // sends.
    const QByteArray body =
        payeeBody(*f.profile->sharedProvider(),
                  {{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), "New there",
                    Clock::now().toSecsSinceEpoch(), Sync::Add},
                   {held->primaryKey(), "Renamed there", Clock::now().toSecsSinceEpoch() + 3600,
                    Sync::Edit}});
    peer.script[MessageSync::MessageTypeMerge] = [&](const MessageSync&) {
        QVERIFY(peer.sendPackets(devicesyncstream::PacketType::Rows, {body}));
        MessageSync end;
        end.type = MessageSync::MessageTypeEndOfData;
        end.fileData = manifestOf(body).encode();
        QVERIFY(peer.send(end));
    };
    // This side has asked for the objects it still needs, and the peer says that it has sent them
    // without sending one. The later change can then not be carried out, though the transfer
    // itself came to a proper end.
    peer.script[MessageSync::MessageTypeWantedEnd] = [&](const MessageSync&) {
        QVERIFY(peer.sendKind(MessageSync::MessageTypeObjectsEnd));
    };
    peer.script[MessageSync::MessageTypeEndOfData] = [&](const MessageSync&) {
        QVERIFY(peer.sendKind(MessageSync::MessageTypeSuccess));
    };
    peer.connectTo(mine.ui.session->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(mine.done->size(), 1, kTimeout);
    QCOMPARE(mine.done->first().first().toBool(), false);
    QCOMPARE(mine.picker->lastFailure(), SyncFailure::NotStored);
    QVERIFY(peer.received.contains(MessageSync::MessageTypeWantedEnd));
    QTRY_VERIFY_WITH_TIMEOUT(peer.received.contains(MessageSync::MessageTypeError), kTimeout);
    // The peer must not be told that the merge is done. It would count the sync as complete and
    // not offer these changes again.
    QVERIFY(!peer.received.contains(MessageSync::MessageTypeMerged));
    mine.picker->waitForWork();
    // Nothing of the merge stays: not the new payee either, nor the pair count.
    QVERIFY(!payeeNames(f.payees).contains("New there"));
    QVERIFY(payeeNames(f.payees).contains("Held here"));
    // The new payee could have been stored without trouble; it is absent because the merge is one
    // whole, undone when a part of it fails. The table is asked as well as the logic, so a row
    // that stayed in the database without being listed would be noticed.
    QCOMPARE(f.count("SELECT count(*) FROM payee WHERE name = 'New there'"), 0);
    QCOMPARE(f.peers->currentSyncCount(), before);
    QVERIFY(!f.peers->getDeviceSync(kLesser + f.profile->key()));
}

// By date alone, the record here would win over the peer's change, as it is an hour later, and the
// payee would then exist on no row of this side. With no row behind the record, the peer's row has
// to be taken in.
void DeviceSyncSessionTest::journalRecordWithoutItsRowTakesThePeersRow()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    // Work cut short left the journal here speaking of a payee, later than the peer's change,
    // whose row never came.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const qint64 peerDate = Clock::now().toSecsSinceEpoch();
    DatabaseProvider& provider = *f.profile->sharedProvider();
    // The journal record is written directly into its table, since adding a payee through the
    // logic would create the row as well. The parameters count from 1: first the key, then the
    // date, which lies 3600 seconds after the peer's.
    Statement record = provider.prepareStatement(
        "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, `syncCount`) "
        "VALUES (?, 'payee', 0, ?, 0)");
    QVERIFY(record);
    sqliteBindString(record.get(), 1, key);
    sqliteBindInt64(record.get(), 2, peerDate + 3600);
    QCOMPARE(provider.sqlite3_step(record), SQLITE_DONE);
    // Assigning an empty statement releases the finished one, so it is not left prepared on the
    // connection that the sync is about to use.
    record = Statement();
    Side mine(f.profile->sharedProvider(), kGreater);
    mine.picker->startPicker();
    QVERIFY(mine.ui.session);
    test::ScriptedPeer peer(sameProfileThere(f));
    peer.answerDeviceInfoAsNewPair();
    const QByteArray body =
        payeeBody(*f.profile->sharedProvider(), {{key, "Came late", peerDate, Sync::Add}});
    peer.script[MessageSync::MessageTypeMerge] = [&](const MessageSync&) {
        QVERIFY(peer.sendPackets(devicesyncstream::PacketType::Rows, {body}));
        MessageSync end;
        end.type = MessageSync::MessageTypeEndOfData;
        end.fileData = manifestOf(body).encode();
        QVERIFY(peer.send(end));
    };
    peer.script[MessageSync::MessageTypeEndOfData] = [&](const MessageSync&) {
        QVERIFY(peer.sendKind(MessageSync::MessageTypeSuccess));
    };
    peer.connectTo(mine.ui.session->serverPort());
    // The message comes when this side says what it holds, and waitForWork() then lets the
    // remaining work end. Just after that is the row counted, by its key and its name, so a row of
    // the right key with other contents does not pass.
    QTRY_VERIFY_WITH_TIMEOUT(peer.received.contains(MessageSync::MessageTypeMerged), kTimeout);
    mine.picker->waitForWork();
    QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM payee WHERE primaryKey = '%1' AND "
                                    "name = 'Came late'")
                         .arg(key)),
             1);
}

// Supplies main(). The class with Q_OBJECT is defined in this source file and not in a header, so
// its generated moc code has to be included here, below the class.
QTEST_MAIN(DeviceSyncSessionTest)
#include "tst_devicesyncsession.moc"
