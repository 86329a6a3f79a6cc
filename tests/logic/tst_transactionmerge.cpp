/*
 * Checks what happens to a local transaction when a sync record from another store is merged into
 * it. A test prepares local rows through MergeFixture, builds the other store's version, wraps it
 * with record() and passes it to merge() or straight to the journal. It then looks at the places
 * that must agree: table rows, journal rows, the live objects, the account's sum and the
 * transport's log. Record dates are offsets from the fixed clock, so a test decides whether the
 * incoming version is newer or older. Setup also reaches the log, so tests that inspect it clear
 * it just before the merge.
 */
#include "BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "logic/CategoryLogic.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/ImageAttachment.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "support/RecordingSyncTransport.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>
#include <utility>

using namespace dorvask;
using test::day;

namespace {

using BalancePtr = BalanceLogic::BalancePtr;
using TransactionPtr = TransactionLogic::TransactionPtr;
using T = TransactionType::Identifier;

// Upper-case UUID text without braces, used for rows and references that are written without a
// model object.
QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// One plain colour fills the image, so a single pixel is enough to tell later which picture was
// stored.
std::shared_ptr<ImageAttachment> picture(Qt::GlobalColor color, const QDateTime& date)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(color);
    auto attachment = std::make_shared<ImageAttachment>();
    attachment->setImage(image);
    attachment->setDate(date);
    return attachment;
}

// An open profile whose journal hands everything to a recording transport, with the clock
// fixed, so local journal rows are dated at now().
struct MergeFixture
{
    // The clock member and record() both start from this value, which makes the offsets given to
    // record() exact.
    static QDateTime now() { return day(2023, 6, 1); }

    // Runs after all members are built, so the profile is already open when the journal is
    // fetched. On an invalid profile journal stays null, which isValid() reports.
    MergeFixture()
    {
        if (f.isValid())
            journal = f.logic->syncLogic();
    }

    [[nodiscard]] bool isValid() const { return f.isValid() && journal != nullptr; }

    // A cash account whose sums start at 100 from its opening balance.
    BalancePtr cash()
    {
        auto account = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
        // Null stands for a failure of either step, so a caller needs just one check.
        if (!account || !f.addTransaction(T::OpeningBalance, account, 100, day(2023, 1, 1)))
            return nullptr;
        // Reloading and settling bring the account's sum in memory up to the new row, so a test
        // starts from 100.
        f.balances->reloadObject(account);
        f.settle();
        return account;
    }

    // The record another store sends, dated `seconds` after the local rows' journal date.
    static SyncPtr record(const TransactionPtr& incoming, const QString& itemId, qint32 action,
                          qint64 seconds)
    {
        // The object may be null, as for a delete that names nothing but the key. The caller
        // passes the item key separately, and negative seconds make the record older than local
        // changes made at now().
        auto sync = std::make_shared<Sync>();
        sync->setItemId(itemId);
        sync->setTableName(QStringLiteral("transactions"));
        sync->setAction(action);
        sync->setSystemDate(now().addSecs(seconds));
        sync->setObject(incoming);
        return sync;
    }

    // The other store's own opening balance of the account, under its own key.
    TransactionPtr incomingOpening(const BalancePtr& account, double sum, const QDateTime& date)
    {
        // A new object comes with a key of its own, so the merge cannot find the local opening
        // balance by key and has to match it in another way.
        auto incoming = std::make_shared<Transaction>();
        incoming->setTransactionType(f.types->getTransactionTypeByIdentifier(T::OpeningBalance));
        incoming->setTransactionClassType(Transaction::Registered);
        incoming->setCashFlow(account);
        incoming->setSum(sum);
        incoming->setDate(date);
        incoming->setPeriodicity(nullptr);
        return incoming;
    }

    // A local registered transaction of the account and the other store's version of it at 70:
    // an expense of 50 under the same key, or the opening balance under another key.
    std::pair<TransactionPtr, TransactionPtr> localAndIncoming(const BalancePtr& account,
                                                               bool underAnotherKey)
    {
        // Both opening balances have the same date here, so only key and sum differ: 100 on this
        // side, 70 on the other.
        if (underAnotherKey)
            return {f.logic->openingTransaction(account),
                    incomingOpening(account, 70, day(2023, 1, 1))};
        const auto local = f.addTransaction(T::Expense, account, 50, day(2023, 5, 2));
        // An empty pair tells the caller that the setup failed, so both halves are verified before
        // use.
        if (!local)
            return {};
        auto incoming = local->copyTransaction();
        incoming->setSum(70);
        return {local, incoming};
    }

    // A stored (deleted) occurrence of the template key, under a new key.
    QString addOccurrenceRow(const QString& planKey)
    {
        // Written with plain SQL, past the logic and its lists. Columns that are not named keep
        // the table's defaults, and an empty key is returned if the insert fails.
        const QString key = newKey();
        const bool added = f.profile->exec(
            QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `planPrimaryKey`, "
                           "`isDeleted`) VALUES ('%1', '%2', 1)")
                .arg(key, planKey));
        return added ? key : QString();
    }

    // What a transport does: the local object of the record's key goes along.
    bool merge(const SyncPtr& sync, QList<SyncPtr>* parking = nullptr, bool send = false)
    {
        // The lookup gives null when no local object has the record's key, as with a new row or an
        // opening balance under another key. The journal gets the null as it is. Without a parking
        // list the call counts as the last attempt.
        const auto local =
            std::dynamic_pointer_cast<Transaction>(f.logic->getObject(sync->itemId()));
        return journal->syncTransaction(sync, local, send, parking);
    }

    QString column(const QString& column, const QString& key) const
    {
        // Tests read an empty text as "no such row", so the column asked for should be one that is
        // filled in an existing row.
        return f.profile->firstText(
            QStringLiteral("SELECT `%1` FROM `transactions` WHERE `primaryKey` = '%2'")
                .arg(column, key));
    }
    QString journalDate(const QString& key) const
    {
        return f.profile->firstText(
            QStringLiteral("SELECT `systemDate` FROM `sync` WHERE `itemId` = '%1'").arg(key));
    }

    // Key and sum of every entry of the bill minder's registered list, and whether one of them
    // is the given object.
    QStringList registeredList(const TransactionPtr& foreign = nullptr)
    {
        QStringList entries;
        for (const auto& t : f.logic->arrayRegisteredTransactionOfPeriod()) {
            entries.append(QStringLiteral("%1=%2").arg(t->primaryKey()).arg(t->sum()));
            // The extra entry appears only if the list holds the incoming object itself. A list
            // taken before the merge then differs from one taken after it, even when keys and sums
            // agree.
            if (foreign && t == foreign)
                entries.append(QStringLiteral("incoming object listed"));
        }
        return entries;
    }

    // The order of these members matters. Transport and clock are in place before the profile
    // opens and outlast it, since members are destroyed in reverse order.
    test::ScopedRecordingSyncTransport transport;
    ScopedFixedClock clock{now()};
    test::BalanceFixture f;
    // Borrowed from the profile's logic and not deleted here, so it must not be used after f is
    // gone.
    SyncLogic* journal = nullptr;
};

} // namespace

// Each test builds its own MergeFixture, so no rows, log entries or triggers carry over from one
// test or data row to the next.
class TransactionMergeTest : public QObject
{
    Q_OBJECT

private slots:
    void registeredChangeMovesTheBalance_data();
    void registeredChangeMovesTheBalance();
    void incomingAttachmentsReplaceTheLocalOnes();
    void openingBalanceUnderAnotherKey_data();
    void openingBalanceUnderAnotherKey();
    void failingStoreLeavesEverythingAsItWas_data();
    void failingStoreLeavesEverythingAsItWas();
    void registeredOccurrenceLeavesTheOverdueList();
    void sentChangeKeepsTheLiveObjectListed_data();
    void sentChangeKeepsTheLiveObjectListed();
    void missingReferencesParkUntilTheLastAttempt_data();
    void missingReferencesParkUntilTheLastAttempt();
    void missingCategoryArrivesWithTheTransactionOnTheLastAttempt();
};

void TransactionMergeTest::registeredChangeMovesTheBalance_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("withObject");
    QTest::addColumn<double>("expectedBalance");
    QTest::addColumn<QString>("expectedRowSum");

    // The account opens at 100 and the local expense is 50. Taking back 50 and booking 70 leaves
    // 30.
    QTest::newRow("edit 50 to 70") << int(Sync::Edit) << true << 30.0 << QStringLiteral("70.0");
    // The object sent along says 70, but the local row booked 50. A delete has to give back those
    // 50: 50 + 50 = 100, while going by the incoming sum would end at 120. An empty row sum means
    // that the row is gone.
    QTest::newRow("delete with the object") << int(Sync::Delete) << true << 100.0 << QString();
    QTest::newRow("delete without object") << int(Sync::Delete) << false << 100.0 << QString();
}

void TransactionMergeTest::registeredChangeMovesTheBalance()
{
    QFETCH(int, action);
    QFETCH(bool, withObject);
    QFETCH(double, expectedBalance);
    QFETCH(QString, expectedRowSum);

    MergeFixture m;
    QVERIFY(m.isValid());
    const BalancePtr cash = m.cash();
    QVERIFY(cash);
    const TransactionPtr local = m.f.addTransaction(T::Expense, cash, 50, day(2023, 5, 2));
    QVERIFY(local);
    // Brings the sum in memory to 100 - 50 = 50 first, so that a later difference can only come
    // from the merge.
    m.f.balances->reloadObject(cash);
    m.f.settle();
    QCOMPARE(cash->sum(), 50.0);
    m.transport.log->clear();

    TransactionPtr incoming;
    if (withObject) {
        incoming = local->copyTransaction();
        incoming->setSum(70);
    }
    const SyncPtr sync = MergeFixture::record(incoming, local->primaryKey(), action, 100);
    // Enters through syncObject() instead of merge(), so the test does not look up the local
    // object; the record's key has to lead to it.
    QVERIFY(m.journal->syncObject(sync, nullptr, false));

    // The moves in memory and the sums computed again from the rows agree.
    QCOMPARE(cash->sum(), expectedBalance);
    m.f.settle();
    QCOMPARE(cash->sum(), expectedBalance);
    QCOMPARE(m.column(QStringLiteral("sum"), local->primaryKey()), expectedRowSum);
    // The incoming date and action are stored as they came, and nothing goes back.
    QCOMPARE(m.f.profile->firstText(
                 QStringLiteral(
                     "SELECT `action` || '@' || CAST(`systemDate` AS INTEGER) FROM `sync` WHERE "
                     "`itemId` = '%1'")
                     .arg(local->primaryKey())),
             QStringLiteral("%1@%2").arg(action).arg(MergeFixture::now().toSecsSinceEpoch() + 100));
    // The change was merged without passing it on, so the log that was cleared above must still be
    // empty.
    QVERIFY(m.transport.log->isEmpty());
}

void TransactionMergeTest::incomingAttachmentsReplaceTheLocalOnes()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    const BalancePtr cash = m.cash();
    const TransactionPtr local = m.f.addTransaction(T::Expense, cash, 50, day(2023, 5, 2));
    QVERIFY(local);
    const auto localPicture = picture(Qt::red, day(2023, 5, 2));
    QVERIFY(local->addAttachmentImage(localPicture));
    // The path is noted now, because the merge replaces the attachment and the old file has to be
    // looked for afterwards.
    const QString localPath = localPicture->path();
    QVERIFY(QFile::exists(localPath));

    const TransactionPtr incoming = local->copyTransaction();
    // The copy gets one blue picture and no sounds. The incoming set replaces the local one as a
    // whole, so the red picture must not remain beside it.
    incoming->setImageArray({picture(Qt::blue, day(2023, 5, 3))});
    incoming->setSoundArray({});
    QVERIFY(m.merge(MergeFixture::record(incoming, local->primaryKey(), Sync::Edit, 100)));

    QVERIFY(!QFile::exists(localPath));
    // The live object shows what came.
    const auto live =
        std::dynamic_pointer_cast<Transaction>(m.f.logic->getObject(local->primaryKey()));
    // The same pointer is expected: the merge fills the existing object, so whoever holds it sees
    // the new content.
    QVERIFY(live == local);
    QCOMPARE(live->imageArray().size(), 1);
    const auto stored = std::dynamic_pointer_cast<ImageAttachment>(live->imageArray().first());
    QVERIFY(stored && QFile::exists(stored->path()));
    // Reads the file back from disk, which shows that the blue picture was written and not just
    // listed.
    QCOMPARE(QImage(stored->path()).pixelColor(5, 5), QColor(Qt::blue));
}

void TransactionMergeTest::openingBalanceUnderAnotherKey_data()
{
    QTest::addColumn<qint64>("incomingAge");
    QTest::addColumn<bool>("applied");

    // The number is added to the journal date, so 100 is newer than the local row and -100 is
    // older, despite the column's name.
    QTest::newRow("newer copy takes over the local row") << qint64(100) << true;
    QTest::newRow("older copy only loses its change file") << qint64(-100) << false;
}

void TransactionMergeTest::openingBalanceUnderAnotherKey()
{
    QFETCH(qint64, incomingAge);
    QFETCH(bool, applied);

    MergeFixture m;
    QVERIFY(m.isValid());
    const BalancePtr cash = m.cash();
    QVERIFY(cash);
    const auto opening = m.f.logic->openingTransaction(cash);
    QVERIFY(opening);
    const QString oldKey = opening->primaryKey();
    // Refers to the opening balance by its old key, so the test can see whether references follow
    // when the row gets a new one.
    const QString occurrenceKey = m.addOccurrenceRow(oldKey);
    QVERIFY(!occurrenceKey.isEmpty());
    m.transport.log->clear();

    // The other store's own opening balance of the same account, dated later.
    const auto incoming = m.incomingOpening(cash, 150, day(2023, 2, 1));
    const QString key = incoming->primaryKey();

    // False is the expected answer for the older copy: nothing of it is stored.
    QCOMPARE(m.merge(MergeFixture::record(incoming, key, Sync::Edit, incomingAge)), applied);

    if (!applied) {
        // Only the file of the refused key is removed. The local row keeps its sum of 100 and no
        // second opening balance appears.
        QCOMPARE(m.transport.log->removedKeys, QStringList{key});
        QCOMPARE(m.column(QStringLiteral("sum"), oldKey), QStringLiteral("100.0"));
        QVERIFY(m.column(QStringLiteral("sum"), key).isEmpty());
        QCOMPARE(cash->sum(), 100.0);
        return;
    }
    QVERIFY(m.column(QStringLiteral("sum"), oldKey).isEmpty());
    QCOMPARE(m.column(QStringLiteral("sum"), key), QStringLiteral("150.0"));
    // The opening balance keeps the earlier date.
    QCOMPARE(m.column(QStringLiteral("date"), key).toDouble(),
             double(day(2023, 1, 1).toSecsSinceEpoch()));
    // The occurrence must name the new key, or it would point to a template that no longer exists.
    QCOMPARE(m.column(QStringLiteral("planPrimaryKey"), occurrenceKey), key);
    // The old key has no row any more, so its file is the one to be removed this time.
    QCOMPARE(m.transport.log->removedKeys, QStringList{oldKey});
    // The live object went along with its row.
    QCOMPARE(opening->primaryKey(), key);
    // The provider must find the object under its new key and no longer under the old one.
    // Otherwise two objects could stand for one row.
    QVERIFY(m.f.profile->provider().getObject(key) == KeyedObjectPtr(opening));
    QVERIFY(!m.f.profile->provider().getObject(oldKey));
    // Compared once as the merge left it and once after settling, so the sum in memory and the
    // computed one both have to be 150.
    QCOMPARE(cash->sum(), 150.0);
    m.f.settle();
    QCOMPARE(cash->sum(), 150.0);
}

void TransactionMergeTest::failingStoreLeavesEverythingAsItWas_data()
{
    QTest::addColumn<bool>("underAnotherKey");
    QTest::addColumn<QString>("failing");

    // The text is the event part of a trigger, placed into the CREATE TRIGGER statement of the
    // test. This one fires at the first update of a transaction row.
    const QString rows = QStringLiteral("BEFORE UPDATE ON `transactions`");
    QTest::newRow("edit under the same key") << false << rows;
    QTest::newRow("edit under the same key, journal failing")
        << false << QStringLiteral("BEFORE UPDATE ON `sync`");
    QTest::newRow("opening balance under another key, failing at the re-key") << true << rows;
    // Fires only for an update that sets the sum column. The change of key gets through, and the
    // merge fails when part of its work is already done.
    QTest::newRow("opening balance under another key, failing after the re-key")
        << true << QStringLiteral("BEFORE UPDATE OF `sum` ON `transactions`");
    // The journal has no row for the other store's key yet, so the write to stop is an insert.
    // Under the same key it is an update of the existing row.
    QTest::newRow("opening balance under another key, journal failing")
        << true << QStringLiteral("BEFORE INSERT ON `sync`");
}

void TransactionMergeTest::failingStoreLeavesEverythingAsItWas()
{
    QFETCH(bool, underAnotherKey);
    QFETCH(QString, failing);

    MergeFixture m;
    QVERIFY(m.isValid());
    const BalancePtr cash = m.cash();
    QVERIFY(cash);
    const auto [local, incoming] = m.localAndIncoming(cash, underAnotherKey);
    QVERIFY(local && incoming);
    const QString localKey = local->primaryKey();
    // A stored occurrence of the local key, known in memory, must keep naming it.
    const QString occurrenceKey = m.addOccurrenceRow(localKey);
    // Loads the occurrence into memory before the merge. It is checked twice afterwards, as an
    // object and as a row, because one could be changed back without the other.
    const auto occurrence =
        std::dynamic_pointer_cast<Transaction>(m.f.logic->getObject(occurrenceKey));
    QVERIFY(occurrence);
    QVERIFY(local->addAttachmentImage(picture(Qt::red, day(2023, 5, 2))));
    const QString attachment =
        std::dynamic_pointer_cast<ImageAttachment>(local->imageArray().first())->path();
    m.f.balances->reloadObject(cash);
    m.f.settle();
    const double balance = cash->sum();
    // The period covers the whole year, so the registered list is filled and can be compared
    // before and after.
    QVERIFY(m.f.logic->setBillsPeriod(day(2023, 1, 1), day(2023, 12, 31)));
    const QStringList listed = m.registeredList();
    const QString rowSum = m.column(QStringLiteral("sum"), localKey);
    const QString journalDate = m.journalDate(localKey);
    m.transport.log->clear();

    // Created after the setup and the snapshots, so the merge is the first to run into it. ABORT
    // undoes only the statement that fails, so whatever the merge wrote before it needs a rollback
    // of its own.
    QVERIFY(m.f.profile->exec(
        QStringLiteral("CREATE TRIGGER f %1 BEGIN SELECT RAISE(ABORT, 'x'); END").arg(failing)));
    QVERIFY(!m.merge(MergeFixture::record(incoming, incoming->primaryKey(), Sync::Edit, 100)));

    QCOMPARE(m.column(QStringLiteral("sum"), localKey), rowSum);
    QCOMPARE(m.journalDate(localKey), journalDate);
    QCOMPARE(local->primaryKey(), localKey);
    QVERIFY(m.f.profile->provider().getObject(localKey) == KeyedObjectPtr(local));
    // Under the same key the incoming key is the local one and is rightly found. Only a foreign
    // key must be unknown to the provider.
    QVERIFY(!m.f.profile->provider().getObject(incoming->primaryKey()) || !underAnotherKey);
    QCOMPARE(occurrence->planPrimaryKey(), localKey);
    QCOMPARE(m.column(QStringLiteral("planPrimaryKey"), occurrenceKey), localKey);
    QCOMPARE(cash->sum(), balance);
    // Keys and sums must be as before, and the incoming object itself must not have slipped into
    // the list.
    QCOMPARE(m.registeredList(incoming), listed);
    // Files are not covered by a database rollback, so the picture may not be deleted before the
    // merge has succeeded.
    QVERIFY(QFile::exists(attachment));
    QVERIFY(m.transport.log->isEmpty());
    // Settling and comparing again shows that the sum still holds after pending work has run, and
    // not just right after the failure.
    m.f.settle();
    QCOMPARE(cash->sum(), balance);
}

void TransactionMergeTest::sentChangeKeepsTheLiveObjectListed_data()
{
    QTest::addColumn<bool>("underAnotherKey");

    QTest::newRow("edit under the same key") << false;
    QTest::newRow("opening balance under another key") << true;
}

// The device transport passes the change on and leaves the lists to be refreshed later, but what
// they hold meanwhile is still the one live object of the key, never the other store's copy.
void TransactionMergeTest::sentChangeKeepsTheLiveObjectListed()
{
    QFETCH(bool, underAnotherKey);

    MergeFixture m;
    QVERIFY(m.isValid());
    const BalancePtr cash = m.cash();
    QVERIFY(cash);
    QVERIFY(m.f.logic->setBillsPeriod(day(2023, 1, 1), day(2023, 12, 31)));
    const auto [local, incoming] = m.localAndIncoming(cash, underAnotherKey);
    QVERIFY(local && incoming);
    // An empty list would let the checks at the end pass without showing anything.
    QVERIFY(!m.registeredList().isEmpty());
    m.transport.log->clear();

    // The last argument asks for the change to be sent on, which the other tests leave off.
    QVERIFY(m.merge(MergeFixture::record(incoming, incoming->primaryKey(), Sync::Edit, 100),
                    nullptr, true));

    QVERIFY(!m.transport.log->sent.isEmpty());
    const auto live = m.f.logic->getObject(incoming->primaryKey());
    // In both cases the incoming key leads to the local object. For the opening balance this means
    // that the object has taken over the other store's key.
    QVERIFY(live == KeyedObjectPtr(local));
    QVERIFY(!m.registeredList(incoming).contains(QStringLiteral("incoming object listed")));
    // Entries with other keys are passed over. An entry with the incoming key has to be the live
    // object itself.
    for (const auto& t : m.f.logic->arrayRegisteredTransactionOfPeriod())
        QVERIFY(t->primaryKey() != incoming->primaryKey() || KeyedObjectPtr(t) == live);
}

void TransactionMergeTest::registeredOccurrenceLeavesTheOverdueList()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    const BalancePtr cash = m.cash();
    QVERIFY(cash);
    const auto plan = m.f.make(Transaction::Planned, day(2023, 3, 1), 4, 1, cash);
    QVERIFY(m.f.logic->addObject(plan, true, SyncPtr(), false, false));
    const auto overdueDates = [&] {
        QList<QDateTime> dates;
        for (const auto& t : m.f.logic->arrayAllOverdue())
            dates.append(t->date());
        return dates;
    };
    // The rule gives one date a month from 1 March. The list ends with 1 May, as the clock stands
    // at 1 June.
    QCOMPARE(overdueDates(), (QList<QDateTime>{day(2023, 3, 1), day(2023, 4, 1), day(2023, 5, 1)}));

    // The other store paid the April date.
    const auto paid = m.f.make(Transaction::Registered, day(2023, 4, 1),
                               test::TransactionFixture::kNoRule, 1, cash);
    // The template's key and the plan date tie the payment to the April occurrence. The payment's
    // own key is new to this profile, so merge() finds no local object for it.
    paid->setPlanPrimaryKey(plan->primaryKey());
    paid->setPlanDate(day(2023, 4, 1));
    QVERIFY(m.merge(MergeFixture::record(paid, paid->primaryKey(), Sync::Add, 100)));

    // Only the paid date leaves the list; March before it and May after it stay overdue.
    QCOMPARE(overdueDates(), (QList<QDateTime>{day(2023, 3, 1), day(2023, 5, 1)}));
    QCOMPARE(m.column(QStringLiteral("planPrimaryKey"), paid->primaryKey()), plan->primaryKey());
}

void TransactionMergeTest::missingReferencesParkUntilTheLastAttempt_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("appliedAtOnce");

    QTest::newRow("account") << QStringLiteral("account") << false;
    // Rows with the same missing template differ by class: a planned one has to wait for it, a
    // registered one is stored at once.
    QTest::newRow("template of a planned occurrence") << QStringLiteral("plannedTemplate") << false;
    QTest::newRow("template of a registered occurrence")
        << QStringLiteral("registeredTemplate") << true;
}

void TransactionMergeTest::missingReferencesParkUntilTheLastAttempt()
{
    QFETCH(QString, missing);
    QFETCH(bool, appliedAtOnce);

    MergeFixture m;
    QVERIFY(m.isValid());
    const BalancePtr cash = m.cash();
    QVERIFY(cash);
    auto incoming = m.f.make(Transaction::Registered, day(2023, 5, 2),
                             test::TransactionFixture::kNoRule, 1, cash);
    if (missing == QLatin1String("account")) {
        // Never added to the profile, so the incoming transaction refers to an account that is
        // unknown here.
        auto elsewhere = std::make_shared<Balance>();
        elsewhere->setName(QStringLiteral("Not here yet"));
        incoming->setCashFlow(elsewhere);
    } else {
        incoming->setPlanPrimaryKey(newKey());
        incoming->setPlanDate(day(2023, 5, 2));
        // Only the class is changed, so the two template cases differ in nothing else.
        if (missing == QLatin1String("plannedTemplate"))
            incoming->setTransactionClassType(Transaction::Planned);
    }
    const QString key = incoming->primaryKey();
    const SyncPtr sync = MergeFixture::record(incoming, key, Sync::Add, 100);

    // As the transports do: with a parking list, once more with another, then without.
    QList<SyncPtr> parked;
    // A false result alone does not tell parked from refused. The parking list checked below makes
    // the difference.
    QCOMPARE(m.merge(sync, &parked), appliedAtOnce);
    if (appliedAtOnce) {
        QVERIFY(parked.isEmpty());
        QCOMPARE(m.column(QStringLiteral("sum"), key), QStringLiteral("10.0"));
        return;
    }
    // The very same record is parked, so it can be handed in again unchanged.
    QVERIFY(parked == QList<SyncPtr>{sync});
    QList<SyncPtr> parkedAgain;
    QVERIFY(!m.merge(parked.first(), &parkedAgain));
    QVERIFY(parkedAgain == QList<SyncPtr>{sync});
    // Without a parking list there is nowhere left to wait. The record is refused, and neither a
    // transaction nor a journal row may remain.
    QVERIFY(!m.merge(parkedAgain.first(), nullptr));
    QVERIFY(m.column(QStringLiteral("sum"), key).isEmpty());
    QVERIFY(m.journalDate(key).isEmpty());
}

void TransactionMergeTest::missingCategoryArrivesWithTheTransactionOnTheLastAttempt()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    const BalancePtr cash = m.cash();
    QVERIFY(cash);
    auto* categories = m.f.profile->provider().logicFor<CategoryLogic, Categories>();
    QVERIFY(categories);

    auto category = std::make_shared<Categories>();
    category->setName(QStringLiteral("Hobby"));
    category->setFlowType(1);
    category->setDescription(QStringLiteral("weekends"));
    // In a currency this profile has never seen: it comes along with the stand-in.
    auto francs = std::make_shared<Currency>();
    francs->setKey(QStringLiteral("CHF"));
    QVERIFY(francs->setRate(0.9));
    category->setCurrency(francs);
    const QString categoryKey = category->primaryKey();
    auto incoming = m.f.make(Transaction::Registered, day(2023, 5, 2),
                             test::TransactionFixture::kNoRule, 1, cash);
    incoming->setCategory(category);
    const QString key = incoming->primaryKey();

    // Through a change file, as the record travels.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(key);
    // Writing and reading back gives a record with objects of its own, so nothing in the merge can
    // lean on pointers shared with this test.
    QVERIFY(SyncLogic::writeObject(MergeFixture::record(incoming, key, Sync::Add, 100), path));
    const auto sync = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    QVERIFY(sync && sync->object());

    QList<SyncPtr> parked;
    QVERIFY(!m.merge(sync, &parked));
    QCOMPARE(parked.size(), 1);
    // The first attempt only parks the record. The category must not be created yet, as its own
    // record may still arrive.
    QVERIFY(!categories->getObject(categoryKey));
    // Unlike a missing account, a missing category does not stop the last attempt: it is created
    // from the copy inside the transaction.
    QVERIFY(m.merge(parked.first(), nullptr));

    QCOMPARE(m.column(QStringLiteral("categoryPrimaryKey"), key), categoryKey);
    QCOMPARE(m.f.profile->firstText(
                 QStringLiteral("SELECT `name` || '|' || `flowType` || '|' || `description` FROM "
                                "`category` WHERE `primaryKey` = '%1'")
                     .arg(categoryKey)),
             QStringLiteral("Hobby|1|weekends"));
    QCOMPARE(m.journalDate(categoryKey).toDouble(), 0.0);
    // The currency that came along must not become the default one of this profile.
    QCOMPARE(m.f.profile->firstText(
                 QStringLiteral("SELECT `isDefault` FROM `currency` WHERE `key` = 'CHF'")),
             QStringLiteral("0"));
    // An empty text also converts to 0.0, so the comparison above would pass without a journal
    // row. This check shows that the row exists.
    QVERIFY(!m.journalDate(categoryKey).isEmpty());
    const auto live = std::dynamic_pointer_cast<Transaction>(m.f.logic->getObject(key));
    QVERIFY(live && live->category());
    // The transaction must refer to the object that the category logic keeps, not to the separate
    // copy read from the file.
    QVERIFY(KeyedObjectPtr(live->category()) == categories->getObject(categoryKey));
    // The account came through the file as a copy too, and has to be replaced by the local object.
    QVERIFY(live->cashFlow() == cash);

    // Any real version of the category is newer than the stand-in.
    auto renamed = std::make_shared<Categories>();
    renamed->setPrimaryKey(categoryKey);
    renamed->setName(QStringLiteral("Hobbies"));
    renamed->setFlowType(1);
    renamed->setDateLastChange(QDateTime::fromSecsSinceEpoch(5));
    auto categoryRecord = std::make_shared<Sync>();
    categoryRecord->setItemId(categoryKey);
    categoryRecord->setTableName(QStringLiteral("category"));
    categoryRecord->setAction(Sync::Edit);
    categoryRecord->setSystemDate(QDateTime::fromSecsSinceEpoch(5));
    categoryRecord->setObject(renamed);
    QVERIFY(m.journal->syncObject(categoryRecord, nullptr, false));
    QCOMPARE(m.f.profile->firstText(
                 QStringLiteral("SELECT `name` FROM `category` WHERE `primaryKey` = '%1'")
                     .arg(categoryKey)),
             QStringLiteral("Hobbies"));
}

QTEST_MAIN(TransactionMergeTest)
#include "tst_transactionmerge.moc"
