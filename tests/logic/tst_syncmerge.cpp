/*
 * Feeds change records to SyncLogic and checks what reaches the tables, the journal, the objects
 * in memory, the keychain and the icon folder. Most tests open a fresh profile in a MergeFixture,
 * wrap an object with record(), and hand it to syncObject() directly or through
 * mergeAsTransport(), which puts a date test in front and a second pass behind. Outcomes are read
 * back with plain SQL as well as from the logics, so a row and its object in memory can be caught
 * disagreeing. Records meant to win are dated with future(), because local changes are journalled
 * at the present time and a record that is not newer by a whole second is refused.
 */
#include "BudgetTestFixture.h"
#include "ImportLogicFakes.h"
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/Strings.h"
#include "logic/PayeeLogic.h"
#include "logic/SyncLogic.h"
#include "model/Ofx.h"
#include "model/OfxBalance.h"
#include "model/Payee.h"
#include "platform/KeychainBackend.h"
#include "schema/SystemInfo.h"
#include "support/ArchiveForger.h"
#include "support/ArchiveRoundTrip.h"
#include "support/RecordingSyncTransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace dorvask;
using test::BudgetFixture;
using test::day;

namespace {

// Serves as a whole key, as the tail of statement keys, and as the object key that deliberately
// differs from a record's item key.
const QString kAccountKey = QStringLiteral("7F2C1D4E-8A3B-4C5D-9E6F-0A1B2C3D4E5F");
// A picture name as the program makes them for the user's own icons.
const QString kCustomIcon = QStringLiteral("0C8E5A1F-3B7D-4E29-A6C4-9F1D2E3B4A5C");

// Dates are compared by whole seconds, so 5000400 stands for second 5000 with a fraction that must
// not count.
QDateTime atMsecs(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs);
}

// Later than anything the fixture journals, which is stamped with the real time.
QDateTime future()
{
    // The floor leaves a whole second, and the lead of 1000 seconds keeps the date ahead of local
    // changes journalled while a test is still running.
    return datewithstring::dateWithTimeInterval(std::floor(Clock::nowSecondsSince1970()) + 1000);
}

// The item key and the object are passed separately and not checked against each other, which lets
// a test build a record whose object carries another key. A delete may pass a null object.
SyncPtr record(const QString& tableName, const QString& itemId, const KeyedObjectPtr& object,
               const QDateTime& date, qint32 action = Sync::Edit)
{
    auto sync = std::make_shared<Sync>(Sync::blank);
    sync->setTableName(tableName);
    sync->setItemId(itemId);
    sync->setObject(object);
    sync->setSystemDate(date);
    sync->setAction(action);
    return sync;
}

// Leaving out imageName gives a payee with no icon, which a merge has to accept.
std::shared_ptr<Payee> payee(const QString& key, const QString& name,
                             const QString& imageName = QString())
{
    auto p = std::make_shared<Payee>();
    p->setPrimaryKey(key);
    p->setName(name);
    p->setImageName(imageName);
    return p;
}

// An open profile whose journal hands its sends to a recording transport, with the merge's
// logics at hand.
struct MergeFixture
{
    // The logics are fetched only from a valid fixture. Otherwise both pointers stay null and
    // isValid() is false, so a test must check isValid() before it touches journal or payees.
    MergeFixture()
        : f(std::make_unique<BudgetFixture>())
    {
        if (f->isValid()) {
            journal = f->profile->provider().logicFor<SyncLogic, Sync>();
            payees = f->profile->provider().logicFor<PayeeLogic, Payee>();
        }
    }

    [[nodiscard]] bool isValid() const { return f->isValid() && journal && payees; }

    // A query that finds no row gives empty text. count() then turns that into 0, so a zero alone
    // does not tell a stored 0 from a missing row.
    QString text(const QString& sql) const { return f->profile->firstText(sql); }
    int count(const QString& sql) const { return text(sql).toInt(); }

    // The transports' passes: their own newer test, a pass with a parking list, and the parked
    // records once more without one. True when the record was applied in either pass.
    bool mergeAsTransport(const SyncPtr& sync, QList<SyncPtr>* parked = nullptr)
    {
        // An equal second is refused here as well as an earlier one. On that path syncObject() is
        // not called and the caller's parked list is left as it was.
        const SyncPtr local = journal->getSync(sync->itemId());
        if (local && !SyncLogic::firstObjectEarlySecond(local->systemDate(), sync->systemDate()))
            return false;
        QList<SyncPtr> list;
        // With a list to fill, the first pass sets aside a record that has to wait for another one
        // and does not count it as applied.
        bool applied = journal->syncObject(sync, &list, false);
        // Copied before the second pass, so the caller sees what the first pass set aside even if
        // the second then applies it.
        if (parked != nullptr)
            *parked = list;
        // Without a list a record that still cannot be applied is dropped. The call stands left of
        // the || so that it runs for each parked record; with the operands swapped, one success
        // would skip the rest.
        for (const SyncPtr& again : std::as_const(list))
            applied = journal->syncObject(again, nullptr, false) || applied;
        return applied;
    }

    // Members are built in the order declared here, so the recording transport is in place before
    // the fixture opens its profile and is taken away only after the profile has gone. Moving it
    // below f would break both.
    test::ScopedRecordingSyncTransport transport;
    std::unique_ptr<BudgetFixture> f;
    // Both logics are borrowed from the profile's provider and must not be used once f is gone.
    SyncLogic* journal = nullptr;
    PayeeLogic* payees = nullptr;
};

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row. The
// class has no fields and no setup slot: each test builds what it needs on its own stack, so
// nothing carries over between rows through the class.
class SyncMergeTest : public QObject
{
    Q_OBJECT

private slots:
    void acceptedKeyForms_data();
    void acceptedKeyForms();

    void newerRecordWinsByWholeSeconds_data();
    void newerRecordWinsByWholeSeconds();
    void refusedRecordsAreNeitherAppliedNorParked_data();
    void refusedRecordsAreNeitherAppliedNorParked();
    void statementRecordAndIconlessPayeeAreApplied();
    void recordReadBackFromChangeFileIsApplied();

    void unknownCurrencyArrivesWithSkippedAccount_data();
    void unknownCurrencyArrivesWithSkippedAccount();
    void customIconIsWrittenOnceFromPicture_data();
    void customIconIsWrittenOnceFromPicture();
    void decodedAccountWithCustomIconWritesNoFile();
    void changedBankAddressClearsStoredPassword_data();
    void changedBankAddressClearsStoredPassword();
    void failedStoreLeavesLocalObjectAsStored_data();
    void failedStoreLeavesLocalObjectAsStored();
    void bankBalanceRefreshesAccountStatus();

    void budgetLineWithoutCategoryIsApplied();
    void budgetLineWithUnknownCategoryIsParkedThenDropped();
    void budgetLineCarvesOverlappingLocalLine();

    void earlierSecondComparesWholeSeconds_data();
    void earlierSecondComparesWholeSeconds();
};

// Two key forms are told apart by table. Keys of ordinary tables may not hold dots or slashes,
// while "ofx" keys may hold dots, blanks and # but no slash, backslash or control character. A
// table that is not known is refused however good the key is.
void SyncMergeTest::acceptedKeyForms_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("uuid payee") << "payee" << kAccountKey << true;
    // Eight characters are enough, so the ordinary form is not limited to full UUIDs.
    QTest::newRow("seed key") << "balance"
                              << "BC6253CF" << true;
    QTest::newRow("unknown table") << "accounts" << kAccountKey << false;
    QTest::newRow("empty table") << "" << kAccountKey << false;
    QTest::newRow("empty key") << "payee"
                               << "" << false;
    QTest::newRow("parent step") << "payee"
                                 << "../x" << false;
    // One character past 64. No row tries 64 itself.
    QTest::newRow("65 characters") << "payee" << QString(65, QLatin1Char('A')) << false;
    QTest::newRow("dot in key") << "category"
                                << "a.b" << false;
    QTest::newRow("statement id") << "ofx"
                                  << "12#20130514-001.A#" + kAccountKey << true;
    QTest::newRow("statement id with blank") << "ofx"
                                             << "12#ID 7#X" << true;
    // A dot is fine inside a statement key, but a key that is nothing but "." or ".." would name a
    // folder when used as a file name.
    QTest::newRow("statement dot") << "ofx"
                                   << "." << false;
    QTest::newRow("statement dot dot") << "ofx"
                                       << ".." << false;
    QTest::newRow("statement slash") << "ofx"
                                     << "12#a/b#X" << false;
    QTest::newRow("statement backslash") << "ofx"
                                         << "12#a\\b#X" << false;
    // The NUL is appended as a QChar because text taken from a plain C string would end at it. The
    // key is six characters long, with the NUL as the fifth.
    QTest::newRow("statement NUL") << "ofx" << QStringLiteral("12#a") + QChar(0) + "b" << false;
    QTest::newRow("statement newline") << "ofx"
                                       << "12#a\nb" << false;
    // This row and the next fix the limit from both sides: 512 characters pass and 513 do not.
    QTest::newRow("statement 512") << "ofx" << QString(512, QLatin1Char('7')) << true;
    QTest::newRow("statement 513") << "ofx" << QString(513, QLatin1Char('7')) << false;
}

void SyncMergeTest::acceptedKeyForms()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    // The two checks part on the payee row with the empty key: it is refused as an item key but
    // accepted as an icon name, since an object may have no icon. Both are called on the class, so
    // no profile is opened.
    QCOMPARE(SyncLogic::isAcceptedItemId(table, key), accepted);
    // Icon names take the key form of the ordinary tables, or nothing at all.
    if (table == QLatin1String("payee"))
        QCOMPARE(SyncLogic::isAcceptedImageName(key), accepted || key.isEmpty());
}

void SyncMergeTest::newerRecordWinsByWholeSeconds_data()
{
    QTest::addColumn<qint64>("localSeconds");  // -1: no local journal record
    QTest::addColumn<qint64>("incomingMsecs"); // -1: no date
    QTest::addColumn<bool>("applied");

    // 5000400 ms falls in second 5000, the same as the local record, so the extra 400 ms do not
    // make it newer.
    QTest::newRow("same second, later fraction") << qint64(5000) << qint64(5000400) << false;
    QTest::newRow("earlier") << qint64(5000) << qint64(4999000) << false;
    QTest::newRow("two seconds later") << qint64(5000) << qint64(5002000) << true;
    QTest::newRow("no local record") << qint64(-1) << qint64(5002000) << true;
    // A record without a date is refused even where there is nothing local for it to lose against.
    QTest::newRow("no local record, no date") << qint64(-1) << qint64(-1) << false;
}

// Calls syncObject() directly and not through mergeAsTransport(), so the journal's own date test
// is what decides here.
void SyncMergeTest::newerRecordWinsByWholeSeconds()
{
    QFETCH(qint64, localSeconds);
    QFETCH(qint64, incomingMsecs);
    QFETCH(bool, applied);

    MergeFixture m;
    QVERIFY(m.isValid());
    const QString key = BaseObject::generateNewPrimaryKey();
    if (localSeconds >= 0) {
        QVERIFY(m.payees->addObject(payee(key, QStringLiteral("Local")), true, SyncPtr(), false,
                                    false));
        // Adding the payee journalled it at the present time. The row is moved back to
        // localSeconds, because otherwise even the record for second 5002 would count as older and
        // no row with a local payee could be applied.
        QVERIFY(m.f->profile->exec(
            QStringLiteral(
                "UPDATE `sync` SET `systemDate` = %1, `action` = 1 WHERE `itemId` = '%2'")
                .arg(localSeconds)
                .arg(key)));
    }
    // Empties the log after the setup, so that anything found in it later was caused by the merge.
    m.transport.log->clear();
    const int shownBefore = m.f->shell->syncIndicatorShownCount();

    const QDateTime date = incomingMsecs >= 0 ? atMsecs(incomingMsecs) : QDateTime();
    QList<SyncPtr> parked;
    QCOMPARE(m.journal->syncObject(
                 record(QStringLiteral("payee"), key, payee(key, QStringLiteral("Incoming")), date),
                 &parked, false),
             applied);

    // Holds for applied and refused records alike: nothing waits for a second pass, nothing
    // received is sent out again, and the sync indicator is not left showing.
    QVERIFY(parked.isEmpty());
    QVERIFY(m.transport.log->isEmpty());
    QCOMPARE(m.f->shell->syncIndicatorCount(), 0);
    const QString storedName =
        m.text(QStringLiteral("SELECT `name` FROM `payee` WHERE `primaryKey` = '%1'").arg(key));
    if (applied) {
        QCOMPARE(storedName, QStringLiteral("Incoming"));
        // The journal takes over the incoming date and not the time of the merge: 5002000 ms is
        // stored as 5002. Later records are measured against this value.
        QCOMPARE(
            m.text(QStringLiteral("SELECT `systemDate` FROM `sync` WHERE `itemId` = '%1'").arg(key))
                .toDouble(),
            double(incomingMsecs / 1000));
        QCOMPARE(
            m.count(QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'").arg(key)),
            int(Sync::Edit));
        // The indicator's current count is back at 0, so only the running total can show that it
        // came on during the merge.
        QVERIFY(m.f->shell->syncIndicatorShownCount() > shownBefore);
        // The payee logic's lists hold the local object with the incoming fields.
        const auto mapped = std::dynamic_pointer_cast<Payee>(m.payees->getObject(key));
        QVERIFY(mapped);
        QCOMPARE(mapped->name(), QStringLiteral("Incoming"));
    } else {
        // Where no local payee was added there must be no row at all, which reads as an empty
        // name.
        QCOMPARE(storedName, localSeconds >= 0 ? QStringLiteral("Local") : QString());
        if (localSeconds >= 0) {
            // A refused record must not move the journal's date either, or a later change that is
            // really newer could lose against it.
            QCOMPARE(m.text(QStringLiteral("SELECT `systemDate` FROM `sync` WHERE `itemId` = "
                                           "'%1'")
                                .arg(key))
                         .toDouble(),
                     double(localSeconds));
        }
    }
}

// Each row spoils one thing and leaves the rest in order. All records are dated in the future, so
// a refusal cannot be put down to the date.
void SyncMergeTest::refusedRecordsAreNeitherAppliedNorParked_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("itemId");
    QTest::addColumn<QString>("objectKey");
    QTest::addColumn<QString>("imageName");

    const QString key = BaseObject::generateNewPrimaryKey();
    QTest::newRow("object of another item") << "payee" << key << kAccountKey << "";
    // Item key and object key agree here, so it is the form of the key that gets the record
    // refused.
    QTest::newRow("item key leaves the folder") << "payee"
                                                << "../x"
                                                << "../x"
                                                << "";
    QTest::newRow("unknown table") << "payees" << key << key << "";
    // The object is still a payee, so it does not fit the table the record names.
    QTest::newRow("object of another table") << "classType" << key << key << "";
    QTest::newRow("icon name with slash") << "payee" << key << key << "a/b-icon-name";
    // Too short to count as a custom icon, yet the name is still checked and refused.
    QTest::newRow("icon name dot dot") << "payee" << key << key << "..";
    // Has the # of a statement key, but the slash in front of it rules the key out.
    const QString slashed = QStringLiteral("77/9001#") + key;
    QTest::newRow("statement key with a slash") << "ofx" << slashed << slashed << "";
}

void SyncMergeTest::refusedRecordsAreNeitherAppliedNorParked()
{
    QFETCH(QString, table);
    QFETCH(QString, itemId);
    QFETCH(QString, objectKey);
    QFETCH(QString, imageName);

    MergeFixture m;
    QVERIFY(m.isValid());
    // A payee is used for every table but "ofx", whose row needs a real statement so that only its
    // key is at fault.
    KeyedObjectPtr object = payee(objectKey, QStringLiteral("P"), imageName);
    if (table == QLatin1String("ofx")) {
        auto statement = std::make_shared<Ofx>();
        statement->setPrimaryKey(objectKey);
        object = statement;
    }
    const SyncPtr sync = record(table, itemId, object, future(), Sync::Add);
    QList<SyncPtr> parked;
    // A record that is malformed must not be parked, since waiting for other records cannot mend
    // it. The same record is then tried without a list and with the last argument true, and must
    // be refused that way too.
    QVERIFY(!m.journal->syncObject(sync, &parked, false));
    QVERIFY(parked.isEmpty());
    QVERIFY(!m.journal->syncObject(sync, nullptr, true));
    // Searches by name and not by key, so a payee stored under an unexpected key would be found
    // too. The journal is searched for both keys because they differ in the first row.
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `payee` WHERE `name` = 'P'")), 0);
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `sync` WHERE `itemId` IN ('%1', '%2')")
                         .arg(itemId, objectKey)),
             0);
    QCOMPARE(m.f->shell->syncIndicatorCount(), 0);
}

void SyncMergeTest::statementRecordAndIconlessPayeeAreApplied()
{
    // Declared ahead of the MergeFixture so that the fakes are in place before the profile opens
    // and outlast it.
    test::ScopedImportLogicFakes fakes;
    MergeFixture m;
    QVERIFY(m.isValid());
    m.transport.log->clear();

    const QString statementKey = QStringLiteral("12#20130514-001.A#") + kAccountKey;
    auto statement = std::make_shared<Ofx>();
    statement->setPrimaryKey(statementKey);
    statement->setPAYEE(QStringLiteral("Grocer"));
    QVERIFY(m.mergeAsTransport(
        record(QStringLiteral("ofx"), statementKey, statement, future(), Sync::Add)));
    // Taking the calls also empties the list. That is why the check after the delete below expects
    // the delete alone, which shows as well that merging the payee did not touch the import's
    // store.
    QCOMPARE(test::importStore().takeCalls(), QStringList{QStringLiteral("add ") + statementKey});
    QCOMPARE(
        m.count(
            QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'").arg(statementKey)),
        int(Sync::Add));

    const QString payeeKey = BaseObject::generateNewPrimaryKey();
    QVERIFY(m.mergeAsTransport(record(QStringLiteral("payee"), payeeKey,
                                      payee(payeeKey, QStringLiteral("No icon")), future(),
                                      Sync::Add)));
    QCOMPARE(
        m.text(
            QStringLiteral("SELECT `name` FROM `payee` WHERE `primaryKey` = '%1'").arg(payeeKey)),
        QStringLiteral("No icon"));

    // A delete of a statement record takes it out of the import's store.
    QVERIFY(m.journal->syncObject(
        record(QStringLiteral("ofx"), statementKey, nullptr, future().addSecs(5), Sync::Delete),
        nullptr, false));
    // The delete carries no object; its table and key are enough. It was dated five seconds past a
    // new future() because the journal already holds the first record's date, and an equal second
    // would be refused.
    QCOMPARE(test::importStore().takeCalls(),
             QStringList{QStringLiteral("delete ") + statementKey});
    QVERIFY(m.transport.log->sent.isEmpty());
}

void SyncMergeTest::recordReadBackFromChangeFileIsApplied()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    const QString key = BaseObject::generateNewPrimaryKey();
    QTemporaryDir folder;
    // The file is named after the item's key.
    const QString path = QDir(folder.path()).filePath(key);
    QVERIFY(SyncLogic::writeObject(record(QStringLiteral("payee"), key,
                                          payee(key, QStringLiteral("From file"), kCustomIcon),
                                          future(), Sync::Add),
                                   path));
    // readObject() returns a general object pointer. The cast gives null if the file held
    // something other than a Sync, and the next check catches that.
    const auto sync = std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
    QVERIFY(sync);

    // Merging puts the record's own date into the journal. When the same file is read again below,
    // both dates fall in the same second and mergeAsTransport() stops at its date test.
    QVERIFY(m.mergeAsTransport(sync));
    QCOMPARE(
        m.text(
            QStringLiteral("SELECT `imageName` FROM `payee` WHERE `primaryKey` = '%1'").arg(key)),
        kCustomIcon);
    // Applied once; the same file read again is no longer newer.
    QVERIFY(!m.mergeAsTransport(std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path))));
}

// A rate has to be finite and above 0, otherwise 1.0 is stored in its place and the currency is
// still added. A code of the wrong form keeps the currency out altogether; storedRate is not
// looked at in those rows.
void SyncMergeTest::unknownCurrencyArrivesWithSkippedAccount_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("added");
    QTest::addColumn<double>("storedRate");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("CHF at 0.9") << "CHF" << 0.9 << true << 0.9;
    QTest::newRow("CHF without a usable rate") << "CHF" << nan << true << 1.0;
    QTest::newRow("CHF at 0") << "CHF" << 0.0 << true << 1.0;
    QTest::newRow("CHF below 0") << "CHF" << -2.0 << true << 1.0;
    QTest::newRow("CHF infinite") << "CHF" << std::numeric_limits<double>::infinity() << true
                                  << 1.0;
    QTest::newRow("four characters") << "usd1" << 1.5 << false << 0.0;
    QTest::newRow("lower case") << "chf" << 1.5 << false << 0.0;
    QTest::newRow("path") << "../x" << 1.5 << false << 0.0;
}

void SyncMergeTest::unknownCurrencyArrivesWithSkippedAccount()
{
    QFETCH(QString, code);
    QFETCH(double, rate);
    QFETCH(bool, added);
    QFETCH(double, storedRate);

    MergeFixture m;
    QVERIFY(m.isValid());
    const auto local = m.f->addAccount(0, QStringLiteral("Local"));
    QVERIFY(local);
    // A new profile knows every currency in use somewhere; this one must be new to it.
    QVERIFY(
        m.f->profile->exec(QStringLiteral("DELETE FROM `currency` WHERE `key` = '%1'").arg(code)));
    // Confirms that the currency logic does not know the code either, so finding it later can only
    // be the merge's doing.
    QVERIFY(!m.f->currencies->getCurrency(code));

    // The currency as another device archives it, rate and all, marked as its default.
    auto forged = std::make_shared<test::ArchiveForger>(
        QStringLiteral("Currency"), [code, rate](KeyedArchiver& coder) {
            // The fields are written straight into an archive under the class name Currency, so a
            // rate of NaN or below 0 reaches the decoder just as given, without passing through a
            // setter first.
            coder.encodeObject(code, QStringLiteral("primaryKey"));
            coder.encodeObject(code, QStringLiteral("key"));
            coder.encodeDouble(rate, QStringLiteral("rate"));
            coder.encodeBool(true, QStringLiteral("isDefault"));
        });
    const auto currency = test::decoded<Currency>(test::archived(forged));
    QVERIFY(currency);
    auto incoming = std::make_shared<Balance>();
    // Sharing the local account's key makes the record meet an existing account. Its date is
    // second 5000, far behind the journal's present time, so the account part must lose.
    incoming->setPrimaryKey(local->primaryKey());
    incoming->setName(QStringLiteral("Incoming"));
    incoming->setCurrency(currency);

    // Dated before the local change: the account itself stays as it is.
    QVERIFY(!m.journal->syncObject(
        record(QStringLiteral("balance"), local->primaryKey(), incoming, atMsecs(5000000)), nullptr,
        false));
    QCOMPARE(m.text(QStringLiteral("SELECT `name` FROM `balance` WHERE `primaryKey` = '%1'")
                        .arg(local->primaryKey())),
             QStringLiteral("Local"));

    // The merge returned false, yet the currency that came inside the account is stored. A false
    // result therefore means that the record's own object was not applied, not that nothing was
    // written.
    const QString where = QStringLiteral(" FROM `currency` WHERE `key` = '%1'").arg(code);
    QCOMPARE(m.count(QStringLiteral("SELECT count(*)") + where), added ? 1 : 0);
    if (added) {
        QCOMPARE(m.text(QStringLiteral("SELECT `rate`") + where).toDouble(), storedRate);
        // The archive said isDefault was true, and the mark must not come across. A missing row
        // would read as 0 too, but the count above has already shown that the row exists.
        QCOMPARE(m.count(QStringLiteral("SELECT `isDefault`") + where), 0);
        const auto known = m.f->currencies->getCurrency(code);
        QVERIFY(known);
        QVERIFY(!known->isDefault());
    }
    // The profile keeps its own default.
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `currency` WHERE `isDefault` = 1")), 1);
}

void SyncMergeTest::customIconIsWrittenOnceFromPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withPicture");
    // A link already in the icon's place, pointing out of the folder.
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("written");

    QTest::newRow("custom icon") << kCustomIcon << true << false << true;
    // Length tells custom icons from the program's own: 11 characters are written, while the 10
    // characters two rows further down are not.
    QTest::newRow("eleven characters") << "ABCDEF-1234" << true << false << true;
    QTest::newRow("program's own icon") << "111" << true << false << false;
    QTest::newRow("ten characters") << "ABCDEF-123" << true << false << false;
    QTest::newRow("no picture") << kCustomIcon << false << false << false;
    // At 18 characters this is long enough to be a custom icon, so it is the path in it that rules
    // it out. The same goes for the 13 characters of the next row.
    QTest::newRow("name leaves the folder") << "../../ABCDEFGHIJKL" << true << false << false;
    QTest::newRow("name with slash") << "ABCDEF/GHIJKL" << true << false << false;
    QTest::newRow("dangling link in its place") << kCustomIcon << true << true << false;
}

void SyncMergeTest::customIconIsWrittenOnceFromPicture()
{
    QFETCH(QString, name);
    QFETCH(bool, withPicture);
    QFETCH(bool, linked);
    QFETCH(bool, written);

    MergeFixture m;
    QVERIFY(m.isValid());
    QImage picture;
    if (withPicture) {
        picture = QImage(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::red);
    }
    // The icon folder is found by asking the provider for the path of one icon and taking the
    // directory of it, so the test does not build the path itself.
    const QString folder = QFileInfo(m.f->profile->provider().getFullGuideImagePath(
                                         kCustomIcon + QStringLiteral(".png")))
                               .absolutePath();
    // Reads the folder anew on each call. A link whose target is missing is not listed as a file,
    // so the linked row still expects an empty list.
    const auto filesNow = [&folder] {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    };
    QVERIFY(filesNow().isEmpty());
    // The link's target is never created, which leaves the link dangling. Writing through it would
    // make the file appear in this other folder, and the check on target below looks for exactly
    // that.
    QTemporaryDir outside;
    const QString target = QDir(outside.path()).filePath(QStringLiteral("elsewhere.png"));
    if (linked) {
        // The folder may not exist yet, and a link cannot be made in a missing one.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(target, QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

    QCOMPARE(m.journal->checkExistImage(picture, name), written);
    QCOMPARE(filesNow(), written ? QStringList{name + QStringLiteral(".png")} : QStringList());
    // Counts entries of every kind, so a leftover temporary file or a new subfolder beside the
    // icon would show up. The one entry allowed is the icon or the link.
    QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() <= 1);
    QVERIFY(!QFileInfo::exists(target));
    if (!written)
        return;
    // Reading the colour back shows that the file is a complete picture with the right content and
    // not merely present.
    QCOMPARE(QImage(QDir(folder).filePath(name + QStringLiteral(".png"))).pixelColor(0, 0),
             QColor(Qt::red));

    // An icon that is already here is kept.
    QImage other(8, 8, QImage::Format_ARGB32);
    // A different colour is needed because the false result alone would not show whether the first
    // file had been overwritten.
    other.fill(Qt::blue);
    QVERIFY(!m.journal->checkExistImage(other, name));
    QCOMPARE(QImage(QDir(folder).filePath(name + QStringLiteral(".png"))).pixelColor(0, 0),
             QColor(Qt::red));
}

void SyncMergeTest::decodedAccountWithCustomIconWritesNoFile()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    auto account = std::make_shared<Balance>();
    account->setName(QStringLiteral("Travel"));
    account->setImageName(kCustomIcon);
    // Passing the account through an archive gives it the shape of a received record: it names a
    // custom icon but was given no picture.
    const auto decoded = test::decoded<Balance>(test::archived(account));
    QVERIFY(decoded);

    QVERIFY(m.mergeAsTransport(
        record(QStringLiteral("balance"), decoded->primaryKey(), decoded, future(), Sync::Add)));
    QCOMPARE(m.text(QStringLiteral("SELECT `imageName` FROM `balance` WHERE `primaryKey` = '%1'")
                        .arg(decoded->primaryKey())),
             kCustomIcon);
    const QString path =
        m.f->profile->provider().getFullGuideImagePath(kCustomIcon + QStringLiteral(".png"));
    // An empty path would never exist as a file, so without this check the next one could pass for
    // the wrong reason.
    QVERIFY(!path.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
}

// The kept column tells whether the password survives, applied what syncObject() returns. They
// differ on purpose: with a changed address and a refusing keychain the password stays (kept is
// true) and the merge reports failure. With nothing stored there is nothing to clear, so a
// refusing keychain does no harm.
void SyncMergeTest::changedBankAddressClearsStoredPassword_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("keychainRefuses");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("applied");

    const QString bank = QStringLiteral("https://bank.example/ofx");
    const QString elsewhere = QStringLiteral("https://elsewhere.example/ofx");
    const QString alice = QStringLiteral("alice");
    const QString secret = QStringLiteral("secret");
    QTest::newRow("same bank") << bank << alice << secret << false << true << true;
    QTest::newRow("other address") << elsewhere << alice << secret << false << false << true;
    QTest::newRow("other user") << bank << QStringLiteral("mallory") << secret << false << false
                                << true;
    // A password that stays with the other bank is no success: the user has to know.
    QTest::newRow("other address, keychain refuses")
        << elsewhere << alice << secret << true << true << false;
    QTest::newRow("other address, nothing stored, keychain refuses")
        << elsewhere << alice << QString() << true << true << true;
}

// The password belongs to the bank address and user it was entered for. If either changes through
// a merge, it must go, or it would be sent to a different bank or with another user's name.
void SyncMergeTest::changedBankAddressClearsStoredPassword()
{
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, keychainRefuses);
    QFETCH(bool, kept);
    QFETCH(bool, applied);

    MergeFixture m;
    QVERIFY(m.isValid());
    auto local = std::make_shared<Balance>();
    local->setName(QStringLiteral("Checking"));
    local->setOfxFIUrl(QStringLiteral("https://bank.example/ofx"));
    local->setOfxUser(QStringLiteral("alice"));
    // The account is stored before its password is set, and the password is left out where the row
    // gives none.
    QVERIFY(m.f->balances->addObject(local, true, SyncPtr(), false, false));
    if (!password.isEmpty())
        QVERIFY(local->setOfxPassword(password));

    auto incoming = std::make_shared<Balance>();
    incoming->setPrimaryKey(local->primaryKey());
    incoming->setName(QStringLiteral("Checking renamed"));
    incoming->setOfxFIUrl(url);
    incoming->setOfxUser(user);
    // Switched on only now, because a refusing keychain would also have turned down the local
    // password above.
    m.f->profile->documents().keychain().setRefusingChanges(keychainRefuses);
    QCOMPARE(m.journal->syncObject(
                 record(QStringLiteral("balance"), local->primaryKey(), incoming, future()),
                 nullptr, false),
             applied);
    m.f->settle();
    // The user is alerted exactly when the merge reports failure, and an applied merge raises no
    // alert.
    QCOMPARE(m.f->shell->errorAlerts(),
             applied ? QStringList()
                     : QStringList{Strings::text("ErrorBankPasswordKeychainMessage")});

    // The new name is in the row even in the case that returned false. The failure concerns the
    // password alone and does not take back the stored fields.
    QCOMPARE(m.text(QStringLiteral("SELECT `name` FROM `balance` WHERE `primaryKey` = '%1'")
                        .arg(local->primaryKey())),
             QStringLiteral("Checking renamed"));
    // An empty password leads to empty text whatever kept says.
    const QString expected = kept && !password.isEmpty() ? password : QString(QStringLiteral(""));
    QCOMPARE(local->ofxPassword(), expected);
    // What the keychain holds, read afresh.
    auto reread = std::make_shared<Balance>();
    // Only the key is set on this object, so the password it reports cannot come from what the
    // local object remembers.
    reread->setPrimaryKey(local->primaryKey());
    QCOMPARE(reread->ofxPassword(), expected);
    // The local object stays the one in memory, showing the stored fields.
    QCOMPARE(m.f->balances->getObject(local->primaryKey()), KeyedObjectPtr(local));
    QCOMPARE(local->ofxFIUrl(), url);
}

// The add rows have no local object. They check that the failed merge leaves nothing behind, while
// the edit and delete rows check that what was there is unchanged.
void SyncMergeTest::failedStoreLeavesLocalObjectAsStored_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint32>("action");
    QTest::addColumn<bool>("known");

    for (const QString& table : {QStringLiteral("payee"), QStringLiteral("balance")}) {
        QTest::addRow("%s edit", qPrintable(table)) << table << qint32(Sync::Edit) << true;
        QTest::addRow("%s add", qPrintable(table)) << table << qint32(Sync::Add) << false;
        QTest::addRow("%s delete", qPrintable(table)) << table << qint32(Sync::Delete) << true;
    }
}

void SyncMergeTest::failedStoreLeavesLocalObjectAsStored()
{
    QFETCH(QString, table);
    QFETCH(qint32, action);
    QFETCH(bool, known);

    MergeFixture m;
    QVERIFY(m.isValid());
    // A synchronised profile: deletes keep the row and only mark it.
    QVERIFY(
        m.f->profile->provider().changeSystemInfo([](SystemInfo& info) { info.setSyncCount(1); }));
    const bool account = table == QLatin1String("balance");
    // Both branches are cast because the two logics have no common pointer type that the
    // conditional could pick by itself.
    BaseSyncLogic* logic = account ? static_cast<BaseSyncLogic*>(m.f->balances)
                                   : static_cast<BaseSyncLogic*>(m.payees);
    // Stays null in the add rows, so the comparison with the provider's object further down then
    // expects no object.
    KeyedObjectPtr local;
    QString key = BaseObject::generateNewPrimaryKey();
    if (known) {
        if (account) {
            auto balance = std::make_shared<Balance>();
            balance->setName(QStringLiteral("Local"));
            balance->setOfxFIUrl(QStringLiteral("https://bank.example/ofx"));
            QVERIFY(m.f->balances->addObject(balance, true, SyncPtr(), false, false));
            QVERIFY(balance->setOfxPassword(QStringLiteral("secret")));
            local = balance;
        } else {
            local = payee(key, QStringLiteral("Local"));
            QVERIFY(m.payees->addObject(local, true, SyncPtr(), false, false));
        }
        m.f->settle();
        // The account was created with a key of its own, so key has to follow it. For a payee this
        // assigns the value it already has.
        key = local->primaryKey();
    }
    KeyedObjectPtr incoming;
    if (account) {
        auto balance = std::make_shared<Balance>();
        balance->setPrimaryKey(key);
        balance->setName(QStringLiteral("Incoming"));
        // Differs from the local address on purpose: a merge that went through would clear the
        // password, so a password that is still there at the end means something.
        balance->setOfxFIUrl(QStringLiteral("https://elsewhere.example/ofx"));
        incoming = balance;
    } else {
        incoming = payee(key, QStringLiteral("Incoming"));
    }
    // With no row, group_concat gives NULL, which reads as empty text. The add rows therefore
    // compare empty with empty.
    const QString rows = QStringLiteral("SELECT group_concat(`name` || '|' || `isDeleted`) FROM "
                                        "`%1` WHERE `primaryKey` = '%2'")
                             .arg(table, key);
    const QString journalRow =
        QStringLiteral("SELECT `action` || '|' || `systemDate` FROM `sync` WHERE `itemId` = '%1'")
            .arg(key);
    // Row and journal are noted after the setup has settled and before the merge, as the state it
    // must leave untouched.
    const QString rowsBefore = m.text(rows);
    const QString journalBefore = m.text(journalRow);
    // Blocks all three kinds of write, so the test does not depend on which statement the merge
    // uses. The triggers come after the local object is stored, because they would stop that as
    // well. Both uses of %1 are filled at once, giving names such as failINSERT.
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
        QVERIFY(m.f->profile->exec(QStringLiteral("CREATE TRIGGER `fail%1` BEFORE %1 ON `%2` "
                                                  "BEGIN SELECT RAISE(ABORT, 'x'); END")
                                       .arg(QLatin1String(event), table)));
    }
    m.transport.log->clear();

    // The triggers make the store fail whatever the action. The merge has to report that and leave
    // row, journal and memory as they were.
    QVERIFY(!m.journal->syncObject(record(table, key, incoming, future(), action), nullptr, true));
    m.f->settle();

    QCOMPARE(m.text(rows), rowsBefore);
    QCOMPARE(m.text(journalRow), journalBefore);
    QVERIFY(m.transport.log->isEmpty());
    QCOMPARE(m.f->shell->syncIndicatorCount(), 0);
    // Memory holds the local object as its row reads, and never the incoming copy.
    QCOMPARE(m.f->profile->provider().getObject(key), local);
    // Collects every object filed under the key, so a second copy beside the local one would make
    // the list too long. The comparison is by pointer, which also catches a local object that was
    // swapped for the incoming one.
    QList<KeyedObjectPtr> filed;
    for (const KeyedObjectPtr& object : logic->arrayAllObject()) {
        if (object->primaryKey() == key)
            filed.append(object);
    }
    QCOMPARE(filed, known ? QList<KeyedObjectPtr>{local} : QList<KeyedObjectPtr>());
    if (!known)
        return;
    const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(local);
    QCOMPARE(guide->name(), QStringLiteral("Local"));
    // For the delete rows: the mark must not stay on the object in memory when the row could not
    // be marked.
    QVERIFY(!guide->isDeleted());
    if (account) {
        const auto balance = std::dynamic_pointer_cast<Balance>(local);
        QCOMPARE(balance->ofxFIUrl(), QStringLiteral("https://bank.example/ofx"));
        // The incoming address differs, but since it was never stored, the password for the old
        // bank must still be there.
        QCOMPARE(balance->ofxPassword(), QStringLiteral("secret"));
    }
}

void SyncMergeTest::bankBalanceRefreshesAccountStatus()
{
    test::ScopedImportLogicFakes fakes;
    MergeFixture m;
    QVERIFY(m.isValid());
    const auto account = m.f->addAccount(0, QStringLiteral("Checking"));
    QVERIFY(account);
    // Gives a starting status without any balance from the bank, so the flag is known to be clear
    // before the merge.
    account->refreshStatus();
    m.f->settle();
    QCOMPARE(account->lastStatus() & Balance::kStatusSumDiffersFromBank, 0);

    auto reported = std::make_shared<OfxBalance>();
    // Ties the reported balance to the account. This key is the only link between the two here.
    reported->setBalancePrimaryKey(account->primaryKey());
    reported->setOfxBalance(250);
    reported->setOfxBalanceDate(day(2024, 3, 1));
    QVERIFY(m.mergeAsTransport(record(QStringLiteral("ofxBalance"), reported->primaryKey(),
                                      reported, future(), Sync::Add)));
    // refreshStatus() is not called again by the test, so a flag that is set below must come from
    // the merge or from work it left for settle() to run.
    m.f->settle();

    QCOMPARE(test::importStore().takeCalls(),
             QStringList{QStringLiteral("add ") + reported->primaryKey()});
    // The mask limits the check to this one flag and leaves the account's other status bits out of
    // it.
    QCOMPARE(account->lastStatus() & Balance::kStatusSumDiffersFromBank,
             Balance::kStatusSumDiffersFromBank);
}

// A line with no parent at all differs from one whose parent is unknown: there is nothing to wait
// for, so it is applied in the first pass and not parked.
void SyncMergeTest::budgetLineWithoutCategoryIsApplied()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    auto line = std::make_shared<PlanItem>();
    line->setSum(120);
    line->setBeginDate(day(2024, 1, 1, 0));
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(4);
    line->setPeriodicity(rule);

    QList<SyncPtr> parked;
    QVERIFY(m.mergeAsTransport(
        record(QStringLiteral("planItem"), line->primaryKey(), line, future(), Sync::Add),
        &parked));
    QVERIFY(parked.isEmpty());
    // A missing row would read as empty too. It is the sum checked next that proves the row was
    // stored.
    QCOMPARE(m.text(QStringLiteral("SELECT `parentPrimaryKey` FROM `planItem` WHERE `primaryKey` "
                                   "= '%1'")
                        .arg(line->primaryKey())),
             QString(QStringLiteral("")));
    QCOMPARE(m.text(QStringLiteral("SELECT `sum` FROM `planItem` WHERE `primaryKey` = '%1'")
                        .arg(line->primaryKey()))
                 .toDouble(),
             120.0);
    QCOMPARE(m.f->shell->syncIndicatorCount(), 0);
}

void SyncMergeTest::budgetLineWithUnknownCategoryIsParkedThenDropped()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    auto line = std::make_shared<PlanItem>();
    line->setSum(80);
    line->setBeginDate(day(2024, 1, 1, 0));
    // A newly generated key that belongs to no category, so the line refers to something the
    // profile does not have.
    line->setParentPrimaryKey(BaseObject::generateNewPrimaryKey());
    const SyncPtr sync =
        record(QStringLiteral("planItem"), line->primaryKey(), line, future(), Sync::Add);

    QList<SyncPtr> parked;
    // The first pass parks the record and the second, which has no list, drops it, so neither
    // applies it.
    QVERIFY(!m.mergeAsTransport(sync, &parked));
    QCOMPARE(parked.size(), 1);
    QCOMPARE(parked.first(), sync);
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `planItem` WHERE `primaryKey` = '%1'")
                         .arg(line->primaryKey())),
             0);
    // No trace may stay in the journal, or the same record would count as no longer newer if it
    // came again after its category.
    QCOMPARE(m.count(QStringLiteral("SELECT count(*) FROM `sync` WHERE `itemId` = '%1'")
                         .arg(line->primaryKey())),
             0);
}

void SyncMergeTest::budgetLineCarvesOverlappingLocalLine()
{
    MergeFixture m;
    QVERIFY(m.isValid());
    const auto category = m.f->addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(category);
    const QDateTime january = day(2024, 1, 1, 0);
    const QDateTime july = day(2024, 7, 1, 0);
    const QDateTime december = day(2024, 12, 31, 0);
    // The local line covers January to December at 100. The incoming one takes July to December at
    // 50, so the two overlap in the second half of the year.
    const QString localKey = m.f->insertPlanLine(category->primaryKey(), 100, january, december, 4);
    QVERIFY(!localKey.isEmpty());

    auto line = std::make_shared<PlanItem>();
    line->setParentPrimaryKey(category->primaryKey());
    line->setIsIncome(false);
    line->setSum(50);
    line->setBeginDate(july);
    line->setEndDate(december);
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(4);
    line->setPeriodicity(rule);
    QVERIFY(m.mergeAsTransport(
        record(QStringLiteral("planItem"), line->primaryKey(), line, future(), Sync::Add)));

    // No other line of the category covers the incoming one's months any more, and the local
    // line keeps the months before them.
    const QString others =
        QStringLiteral("SELECT count(*) FROM `planItem` WHERE `parentPrimaryKey` = '%1' AND "
                       "`primaryKey` <> '%2' ")
            .arg(category->primaryKey(), line->primaryKey());
    // Two lines overlap when one begins by the other's end and ends no sooner than the other's
    // start; an endDate of 0 means no end. Left alone, the local line would match, as it begins
    // before 31 December and ends after 1 July. The count of 0 shows that it was cut back.
    QCOMPARE(m.count(others + QStringLiteral("AND `beginDate` <= %1 AND (`endDate` = 0 OR "
                                             "`endDate` >= %2)")
                                  .arg(december.toSecsSinceEpoch())
                                  .arg(july.toSecsSinceEpoch())),
             0);
    // Exactly one other line still begins on 1 January, so the local line was shortened and not
    // removed.
    QCOMPARE(
        m.count(others + QStringLiteral("AND `beginDate` = %1").arg(january.toSecsSinceEpoch())),
        1);
    QCOMPARE(m.text(QStringLiteral("SELECT `sum` FROM `planItem` WHERE `primaryKey` = '%1'")
                        .arg(line->primaryKey()))
                 .toDouble(),
             50.0);
}

void SyncMergeTest::earlierSecondComparesWholeSeconds_data()
{
    QTest::addColumn<qint64>("first"); // msecs, -1 for no date
    QTest::addColumn<qint64>("second");
    QTest::addColumn<bool>("earlier");

    QTest::newRow("same second") << qint64(5000100) << qint64(5000900) << false;
    // Only 100 ms lie between the two dates, but they fall in seconds 5000 and 5001, so the first
    // counts as earlier.
    QTest::newRow("one second apart") << qint64(5000900) << qint64(5001000) << true;
    QTest::newRow("later") << qint64(6000000) << qint64(5000000) << false;
    // A missing date ranks before any real one, so an item without a journalled date gives way to
    // a dated record. The reverse is false, and so is a comparison of two missing dates.
    QTest::newRow("no first date") << qint64(-1) << qint64(1000) << true;
    QTest::newRow("no second date") << qint64(1000) << qint64(-1) << false;
    QTest::newRow("neither") << qint64(-1) << qint64(-1) << false;
}

void SyncMergeTest::earlierSecondComparesWholeSeconds()
{
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    QFETCH(bool, earlier);
    // Any negative number becomes an invalid QDateTime, which stands for no date.
    const auto date = [](qint64 msecs) { return msecs < 0 ? QDateTime() : atMsecs(msecs); };
    QCOMPARE(SyncLogic::firstObjectEarlySecond(date(first), date(second)), earlier);
}

// Starts a QCoreApplication only, so the tests run without a display; QImage does not need one.
// The moc file is included after it because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(SyncMergeTest)
#include "tst_syncmerge.moc"
