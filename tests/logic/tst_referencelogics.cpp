/*
 * Runs the reference-data logics (transaction types, classes, payees, repetition rules) against a
 * database profile opened anew for each test and checks that three places agree: the rows, the
 * objects held in memory, and the synchronisation journal with what goes out through the
 * transport. A test opens the profile, takes a logic from its provider, changes something through
 * that logic, then reads the result back by plain SQL as well as through the logic. Tests that
 * care about sending install a recording transport before the profile opens. Table-driven tests
 * run the same steps for each data row, so a payee and a class often go through the same code.
 */
#include "LogicTestProfile.h"
#include "foundation/Strings.h"
#include "logic/ClassTypeLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/PeriodicityLogic.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/TransactionType.h"
#include "schema/SystemInfo.h"
#include "support/RecordingSyncTransport.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using namespace dorvask;

namespace {

// Handed to the profile as a callback. The lookups below through `logicFor` cover the first four
// logics; the sync logic is never looked up here, though the tests read the `sync` table that
// deletes write to.
void registerLogics()
{
    TransactionTypeLogic::registerLogic();
    ClassTypeLogic::registerLogic();
    PayeeLogic::registerLogic();
    PeriodicityLogic::registerLogic();
    SyncLogic::registerLogic();
}

// Every test calls this for itself, and a table-driven test calls it again for each row, so
// changes such as a dropped table or a trigger stay with the profile that made them. Callers check
// `isValid()` before going on.
std::unique_ptr<test::LogicTestProfile> openProfile()
{
    return std::make_unique<test::LogicTestProfile>(registerLogics);
}

// The tests never delete the raw pointer returned here and in the two helpers below, and use it
// only while the profile is in scope.
TransactionTypeLogic* typeLogic(const test::LogicTestProfile& profile)
{
    return profile.provider().logicFor<TransactionTypeLogic, TransactionType>();
}

ClassTypeLogic* classLogic(const test::LogicTestProfile& profile)
{
    return profile.provider().logicFor<ClassTypeLogic, ClassType>();
}

PayeeLogic* payeeLogic(const test::LogicTestProfile& profile)
{
    return profile.provider().logicFor<PayeeLogic, Payee>();
}

// Keeps the order of the list, so a comparison with a literal list checks the order as well as the
// members. Every entry must be non-null, since each is dereferenced.
QList<qint32> identifiers(const QList<std::shared_ptr<TransactionType>>& types)
{
    QList<qint32> ids;
    for (const auto& type : types)
        ids.append(type->identifier());
    return ids;
}

// Puts the key into the `%1` of the statement as plain text, not as a bound value. The statement
// must therefore supply its own quotes around `%1`, and the key must not contain a quote. Suits
// the generated and fixed keys used here.
QString scalar(const test::LogicTestProfile& profile, const QString& sql, const QString& key)
{
    return profile.firstText(sql.arg(key));
}

// Compares keys, not pointers, and skips null entries, so it also finds a second object loaded for
// the same row.
bool containsKey(const QList<KeyedObjectPtr>& list, const QString& key)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [&key](const KeyedObjectPtr& o) { return o && o->primaryKey() == key; });
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in `_data` is not a test: it fills the table for the slot of the same name, which
// then runs once per row. A renamed test needs its `_data` slot renamed with it, or its `QFETCH`
// calls find no data.
class ReferenceLogicsTest : public QObject
{
    Q_OBJECT

private slots:
    void newProfileHasNineTypesAndTwoClasses();
    void typesOfAFlowComeInTheirFixedOrder_data();
    void typesOfAFlowComeInTheirFixedOrder();
    void deletingTheDefaultClassHandsTheDefaultOverAndRemovesTheRow();
    void defaultClassMovesOnlyWhenTheCallersTransactionCommits_data();
    void defaultClassMovesOnlyWhenTheCallersTransactionCommits();
    void storedFieldsReadBackAfterAddAndEdit_data();
    void storedFieldsReadBackAfterAddAndEdit();
    void deleteIsHardOnlyWhenUnusedAndNeverSynchronised_data();
    void deleteIsHardOnlyWhenUnusedAndNeverSynchronised();
    void failedDeleteLeavesRowsMemoryAndJournalAsTheyWere_data();
    void failedDeleteLeavesRowsMemoryAndJournalAsTheyWere();
    void searchPayeeMatchesTheTextLiterally_data();
    void searchPayeeMatchesTheTextLiterally();
    void repetitionRuleSavedTwiceIsInsertedOnceThenUpdated();
    void existPayeeAsksForTheRow_data();
    void existPayeeAsksForTheRow();
    void typesWithoutSystemAreThoseReadSoFar_data();
    void typesWithoutSystemAreThoseReadSoFar();
};

void ReferenceLogicsTest::newProfileHasNineTypesAndTwoClasses()
{
    // Must exist before the profile opens, or anything sent while the starting rows are written
    // would escape the final check that the log is empty.
    test::ScopedRecordingSyncTransport transport;
    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    TransactionTypeLogic* types = typeLogic(*profile);
    QVERIFY(types != nullptr);

    QCOMPARE(profile->firstText(QStringLiteral("SELECT count(*) FROM `transactionType`")),
             QStringLiteral("9"));
    // Nine rows are stored, but this list holds only seven: identifiers 7 and 8 are the system
    // types and appear only in the list that asks for them below.
    const auto userTypes = types->getArray();
    QCOMPARE(identifiers(userTypes), (QList<qint32>{0, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(userTypes.first()->primaryKey(),
             QStringLiteral("CEAFD00D-D319-4311-B405-A58CC28848D6"));
    QCOMPARE(userTypes.first()->name(), Strings::text("TransactionType_0"));
    QCOMPARE(userTypes.first()->imageName(), QStringLiteral("134"));
    QCOMPARE(identifiers(types->getArrayWithSystemTransaction()),
             (QList<qint32>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The count leaves out the two system types as well: 9 rows, 7 counted.
    QCOMPARE(types->reportsCount(), 7);

    // The opening balance is found although the live list never holds it.
    const auto opening = types->getTransactionTypeByIdentifier(TransactionType::OpeningBalance);
    QVERIFY(opening);
    QCOMPARE(opening->primaryKey(), QStringLiteral("F3A0E5DC-2BED-11DE-A1C2-7DA455D89593"));
    QCOMPARE(opening->imageName(), QStringLiteral("111"));
    // Compares shared pointers, so both ways of asking must give the very same object and not two
    // copies of one row.
    QCOMPARE(types->transactionTypeOpeningBalance(), opening);
    // Checked after the lookups above on purpose: having loaded the opening balance must not add
    // it to the live list, which stays at seven.
    QCOMPARE(types->arrayObject().size(), 7);
    QVERIFY(!containsKey(types->arrayObject(), opening->primaryKey()));

    ClassTypeLogic* classes = classLogic(*profile);
    QVERIFY(classes != nullptr);
    const auto all = classes->getArray(true);
    QCOMPARE(all.size(), 2);
    const std::shared_ptr<ClassType> defaultClass = profile->provider().defaultClassType();
    QVERIFY(defaultClass);
    QCOMPARE(defaultClass->primaryKey(), QStringLiteral("83910FBC-FFF0-4EE0-95CB-839DAABA7035"));
    QCOMPARE(defaultClass->name(), Strings::text("ClassTypeItemPersonal"));
    QCOMPARE(defaultClass->imageName(), QStringLiteral("111"));
    QVERIFY(classes->isDefault(defaultClass));
    // `contains` compares pointers here, so the provider's default has to be the same instance as
    // the one in the list.
    QVERIFY(all.contains(defaultClass));
    // The lookup returns a base pointer. The cast gives null both when nothing is found and when
    // the object is of another type, so the one check after it covers both.
    const auto business = std::dynamic_pointer_cast<ClassType>(
        classes->getObject(QStringLiteral("02A760C2-B192-4C5B-8AB4-4A2DB0BFBA21")));
    QVERIFY(business);
    QCOMPARE(business->name(), Strings::text("ClassTypeItemBusiness"));
    QVERIFY(!classes->isDefault(business));

    // What a profile starts with is not a change to synchronise.
    QCOMPARE(profile->firstText(QStringLiteral("SELECT count(*) FROM `sync`")),
             QStringLiteral("0"));
    QVERIFY(transport.log->isEmpty());
}

// Type 2 belongs to both flows, and together the two lists cover all seven user types. A flow
// other than 1 or 2 gives an empty list and not an error.
void ReferenceLogicsTest::typesOfAFlowComeInTheirFixedOrder_data()
{
    QTest::addColumn<qint32>("flow");
    QTest::addColumn<QList<qint32>>("expected");
    QTest::newRow("income") << 1 << QList<qint32>{1, 2, 4, 5};
    QTest::newRow("expense") << 2 << QList<qint32>{0, 2, 3, 6};
    QTest::newRow("any other flow") << 3 << QList<qint32>{};
}

void ReferenceLogicsTest::typesOfAFlowComeInTheirFixedOrder()
{
    QFETCH(qint32, flow);
    QFETCH(QList<qint32>, expected);
    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    QCOMPARE(identifiers(typeLogic(*profile)->getArrayByFlowType(flow)), expected);
}

void ReferenceLogicsTest::deletingTheDefaultClassHandsTheDefaultOverAndRemovesTheRow()
{
    test::ScopedRecordingSyncTransport transport;
    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    ClassTypeLogic* classes = classLogic(*profile);
    // Holding the shared pointer keeps the object alive through the delete; its key is copied as
    // well, for the queries that follow.
    const std::shared_ptr<ClassType> personal = profile->provider().defaultClassType();
    QVERIFY(personal);
    const QString personalKey = personal->primaryKey();
    const QString businessKey = ClassTypeLogic::businessClassTypePrimaryKey();

    // Nothing refers to this class and the profile has never synchronised, so the delete takes the
    // row away instead of hiding it. As it is the default, another class has to take over in the
    // same step.
    QVERIFY(classes->deleteObject(personal));

    QCOMPARE(scalar(*profile,
                    QStringLiteral("SELECT count(*) FROM `classType` WHERE `primaryKey` = '%1'"),
                    personalKey),
             QStringLiteral("0"));
    // Joining the keys checks two things at once: with no default the text would be empty, and
    // with two it would be both keys with a comma between, so only a single default that is the
    // business class passes.
    QCOMPARE(profile->firstText(QStringLiteral(
                 "SELECT group_concat(`primaryKey`) FROM `classType` WHERE `isDefault` = 1")),
             businessKey);
    QVERIFY(profile->provider().defaultClassType());
    QCOMPARE(profile->provider().defaultClassType()->primaryKey(), businessKey);
    QVERIFY(!profile->provider().getObject(personalKey));
    QCOMPARE(classes->getArray().size(), 1);
    // Action 3 is what the journal holds for a row that is gone; a row that is merely hidden gets
    // 2, as the delete tests below show.
    QCOMPARE(scalar(*profile, QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'"),
                    personalKey),
             QStringLiteral("3"));
    // Just one object goes out, the deleted class. Handing the default to the other class sends
    // nothing of its own.
    QCOMPARE(transport.log->sent.size(), 1);
    QCOMPARE(transport.log->sent.first()->itemId(), personalKey);
}

void ReferenceLogicsTest::defaultClassMovesOnlyWhenTheCallersTransactionCommits_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("rolled back") << false;
}

// A save that makes its class the default does so inside its own transaction.
void ReferenceLogicsTest::defaultClassMovesOnlyWhenTheCallersTransactionCommits()
{
    QFETCH(bool, commit);
    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    ClassTypeLogic* classes = classLogic(*profile);
    const QString personalKey = ClassTypeLogic::personalClassTypePrimaryKey();
    const QString businessKey = ClassTypeLogic::businessClassTypePrimaryKey();
    const auto business = std::dynamic_pointer_cast<ClassType>(classes->getObject(businessKey));
    QVERIFY(business);

    // The transaction is opened here, by the caller, so the update has to leave the outcome to the
    // commit or rollback that follows.
    QVERIFY(classes->beginTransaction());
    // Returns true in both rows of the table: success here means the change was accepted, not that
    // it is final.
    QVERIFY(classes->updateDefaultClassType(business));
    if (commit)
        QVERIFY(classes->commitTransaction());
    else
        classes->rollbackTransaction();

    // After a rollback both the `isDefault` column and the provider's default must name the
    // personal class again. A provider that moved its default at once and did not follow the
    // rollback would pass the SQL check and fail the last one.
    const QString expected = commit ? businessKey : personalKey;
    QCOMPARE(profile->firstText(QStringLiteral(
                 "SELECT group_concat(`primaryKey`) FROM `classType` WHERE `isDefault` = 1")),
             expected);
    QVERIFY(profile->provider().defaultClassType());
    QCOMPARE(profile->provider().defaultClassType()->primaryKey(), expected);
}

void ReferenceLogicsTest::storedFieldsReadBackAfterAddAndEdit_data()
{
    QTest::addColumn<bool>("isPayee");
    QTest::newRow("payee") << true;
    QTest::newRow("class") << false;
}

void ReferenceLogicsTest::storedFieldsReadBackAfterAddAndEdit()
{
    QFETCH(bool, isPayee);

    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    // The casts give both branches one type, which the conditional operator needs. From here on
    // the shared steps go through the base class.
    BaseSyncLogic* logic = isPayee ? static_cast<BaseSyncLogic*>(payeeLogic(*profile))
                                   : static_cast<BaseSyncLogic*>(classLogic(*profile));
    // Null in the class row, and so also the flag for whether the fields that only a payee has are
    // set and checked.
    const auto payee = isPayee ? std::make_shared<Payee>() : nullptr;
    // In the payee row `item` and `payee` share one object, so what is set through either is seen
    // through the other.
    const std::shared_ptr<BaseGuideObject> item =
        isPayee ? std::shared_ptr<BaseGuideObject>(payee) : std::make_shared<ClassType>();
    // The class row passes an e-mail address and a description too, but they are dropped because
    // `payee` is null.
    const auto fill = [&](const QString& name, const QString& image, const QString& email,
                          const QString& description) {
        item->setName(name);
        item->setImageName(image);
        if (payee) {
            payee->setEmail(email);
            payee->setDescription(description);
        }
    };
    // Gives the key of the item with that name, or an empty string if there is none.
    const auto existingKey = [&](const QString& name) {
        return isPayee ? payeeLogic(*profile)->checkPayeeForExisting(name)
                       : classLogic(*profile)->checkForExisting(name);
    };
    // Taken as a starting point because the two kinds do not start alike: a new profile already
    // has two classes. Adding must raise the count by one and editing must leave it there.
    const int rowsBefore = logic->reportsCount();

    fill(QStringLiteral("Garden"), QStringLiteral("120"), QStringLiteral("a@example.org"),
         QStringLiteral("weekly"));
    QVERIFY(logic->addObject(item));
    QCOMPARE(logic->reportsCount(), rowsBefore + 1);
    fill(QStringLiteral("Orchard"), QStringLiteral("121"), QStringLiteral("b@example.org"),
         QStringLiteral("monthly"));
    QVERIFY(logic->editObject(item));

    // Whatever memory holds, a reload shows the row: every written column in its place.
    fill(QStringLiteral("unsaved"), QString(), QString(), QString());
    // The object was just filled with values that were never saved, so the checks below can pass
    // only if the reload overwrites them from the row.
    logic->reloadObject(item);
    QCOMPARE(item->name(), QStringLiteral("Orchard"));
    QCOMPARE(item->imageName(), QStringLiteral("121"));
    QVERIFY(!item->isDeleted());
    if (payee) {
        QCOMPARE(payee->email(), QStringLiteral("b@example.org"));
        QCOMPARE(payee->description(), QStringLiteral("monthly"));
    }
    // The new name leads to the same key and the old name to nothing, which shows that the edit
    // replaced the stored name and did not add a second row.
    QCOMPARE(existingKey(QStringLiteral("Orchard")), item->primaryKey());
    QVERIFY(existingKey(QStringLiteral("Garden")).isEmpty());
    QCOMPARE(logic->reportsCount(), rowsBefore + 1);
}

// A row is erased only when both conditions hold: nothing refers to it and the sync count is 0.
// Each of the other cases breaks one of them and expects the row to stay, marked as deleted. A use
// check that fails counts as used, so doubt never costs data.
void ReferenceLogicsTest::deleteIsHardOnlyWhenUnusedAndNeverSynchronised_data()
{
    QTest::addColumn<bool>("isPayee");
    // "transactions" or "planItem" refer to the item; "unreadable" makes the use check fail.
    QTest::addColumn<QString>("usedBy");
    QTest::addColumn<qint32>("syncCount");
    QTest::addColumn<bool>("rowKept");

    QTest::newRow("unused payee, never synchronised: row goes") << true << "" << 0 << false;
    QTest::newRow("payee of a transaction: hidden") << true << "transactions" << 0 << true;
    QTest::newRow("payee of a budget line: hidden") << true << "planItem" << 0 << true;
    QTest::newRow("unused payee, synchronised profile: hidden") << true << "" << 1 << true;
    QTest::newRow("payee whose use cannot be read: hidden") << true << "unreadable" << 0 << true;
    QTest::newRow("unused class, never synchronised: row goes") << false << "" << 0 << false;
    QTest::newRow("class of a transaction only: hidden") << false << "transactions" << 0 << true;
    QTest::newRow("unused class, synchronised profile: hidden") << false << "" << 2 << true;
}

void ReferenceLogicsTest::deleteIsHardOnlyWhenUnusedAndNeverSynchronised()
{
    QFETCH(bool, isPayee);
    QFETCH(QString, usedBy);
    QFETCH(qint32, syncCount);
    QFETCH(bool, rowKept);

    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    BaseSyncLogic* logic = isPayee ? static_cast<BaseSyncLogic*>(payeeLogic(*profile))
                                   : static_cast<BaseSyncLogic*>(classLogic(*profile));
    std::shared_ptr<BaseGuideObject> item;
    if (isPayee)
        item = std::make_shared<Payee>();
    else
        item = std::make_shared<ClassType>();
    // The item is new, so nothing refers to it until the test adds a reference by SQL.
    item->setName(QStringLiteral("Travel"));
    QVERIFY(logic->addObject(item));
    const QString key = item->primaryKey();
    const QString table = isPayee ? QStringLiteral("payee") : QStringLiteral("classType");
    // The referring column depends on the kind of item, while `usedBy` names the table, so one
    // INSERT below serves every case with a reference.
    const QString column =
        isPayee ? QStringLiteral("payeePrimaryKey") : QStringLiteral("classTypePrimaryKey");

    // Dropping the table makes the query for budget lines fail, where an empty table would merely
    // answer that there is no use. An empty `usedBy` matches neither branch and leaves the item
    // unused.
    if (usedBy == QLatin1String("unreadable"))
        QVERIFY(profile->exec(QStringLiteral("DROP TABLE `planItem`")));
    else if (!usedBy.isEmpty())
        QVERIFY(profile->exec(
            QStringLiteral("INSERT INTO `%1` (`primaryKey`, `%2`) VALUES ('R1', '%3')")
                .arg(usedBy, column, key)));
    // Set only after the item is added, so that the count matters to the delete alone.
    QVERIFY(profile->provider().changeSystemInfo(
        [syncCount](SystemInfo& info) { info.setSyncCount(syncCount); }));

    // Succeeds in every row of the table, even when the use check cannot be read: that failure
    // changes the kind of delete, not its result.
    QVERIFY(logic->deleteObject(item));

    // Tells three states apart: "0" for a live row, "1" for a hidden one, and empty text when the
    // row is gone.
    const QString stored = profile->firstText(
        QStringLiteral("SELECT `isDeleted` FROM `%1` WHERE `primaryKey` = '%2'").arg(table, key));
    const QString action =
        scalar(*profile, QStringLiteral("SELECT `action` FROM `sync` WHERE `itemId` = '%1'"), key);
    // A hidden item leaves the live list for the deleted one but can still be fetched by key, as
    // the same instance. That way whatever refers to it, such as a transaction, can still resolve
    // it.
    if (rowKept) {
        QCOMPARE(stored, QStringLiteral("1"));
        QVERIFY(item->isDeleted());
        QCOMPARE(action, QStringLiteral("2"));
        QCOMPARE(logic->getObject(key), KeyedObjectPtr(item));
        QVERIFY(containsKey(logic->arrayDeletedObject(), key));
        QVERIFY(!containsKey(logic->arrayObject(), key));
    } else {
        // An erased item must be gone from memory too, even from the list that takes in every
        // object; otherwise memory would offer an item without a row.
        QVERIFY(stored.isEmpty());
        QCOMPARE(action, QStringLiteral("3"));
        QVERIFY(!logic->getObject(key));
        QVERIFY(!containsKey(logic->arrayAllObject(), key));
    }
}

void ReferenceLogicsTest::failedDeleteLeavesRowsMemoryAndJournalAsTheyWere_data()
{
    QTest::addColumn<bool>("isPayee");
    // Chooses which write the delete reaches: an unused item goes by DELETE, a used one by an
    // UPDATE that hides it. `failingWrite` has to fit this choice, or the trigger would never fire
    // and the delete would succeed.
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("failingWrite");

    QTest::newRow("payee, row delete fails") << true << false << "DELETE";
    // Naming the column narrows the trigger to the hiding itself; an update that does not set
    // `isDeleted` still goes through.
    QTest::newRow("payee, hiding fails") << true << true << "UPDATE OF `isDeleted`";
    QTest::newRow("default class, row delete fails") << false << false << "DELETE";
    QTest::newRow("default class, hiding fails") << false << true << "UPDATE OF `isDeleted`";
}

void ReferenceLogicsTest::failedDeleteLeavesRowsMemoryAndJournalAsTheyWere()
{
    QFETCH(bool, isPayee);
    QFETCH(bool, used);
    QFETCH(QString, failingWrite);

    // Records what is sent, since a delete that fails must not announce itself.
    test::ScopedRecordingSyncTransport transport;
    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    BaseSyncLogic* logic = isPayee ? static_cast<BaseSyncLogic*>(payeeLogic(*profile))
                                   : static_cast<BaseSyncLogic*>(classLogic(*profile));
    std::shared_ptr<BaseGuideObject> item;
    if (isPayee) {
        item = std::make_shared<Payee>();
        item->setName(QStringLiteral("Bakery"));
        QVERIFY(logic->addObject(item));
    } else {
        // The default class: its delete first moves the default, which must come back too.
        item = profile->provider().defaultClassType();
        QVERIFY(item);
    }
    const QString key = item->primaryKey();
    const QString table = isPayee ? QStringLiteral("payee") : QStringLiteral("classType");
    const QString column =
        isPayee ? QStringLiteral("payeePrimaryKey") : QStringLiteral("classTypePrimaryKey");
    // One transaction that refers to the item is enough to turn the delete into hiding.
    if (used)
        QVERIFY(profile->exec(
            QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `%1`) VALUES ('T1', '%2')")
                .arg(column, key)));
    // Created after all the setup, so it can stop only the delete under test. `RAISE(ABORT)`
    // undoes just the statement that fired it and leaves an open transaction open with its earlier
    // writes, so the logic has to roll those back itself, the moved default among them.
    QVERIFY(profile->exec(QStringLiteral("CREATE TRIGGER `refuse` BEFORE %1 ON `%2` "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(failingWrite, table)));
    // Adding the payee above may have left entries in the log. Clearing it means the check at the
    // end sees only what the delete sends.
    transport.log->clear();
    // Joins item and action of each entry, so a new entry, a lost one or a changed action alters
    // the text. The class row adds nothing beforehand; an empty journal compares equal as well.
    const QString journalBefore =
        profile->firstText(QStringLiteral("SELECT group_concat(`itemId` || `action`) FROM `sync`"));

    // The refused write must come back as false and not be swallowed.
    QVERIFY(!logic->deleteObject(item));

    QCOMPARE(
        profile->firstText(QStringLiteral("SELECT `isDeleted` FROM `%1` WHERE `primaryKey` = '%2'")
                               .arg(table, key)),
        QStringLiteral("0"));
    QVERIFY(!item->isDeleted());
    // The same instance must still be held and listed as live; an object loaded again from the row
    // would not be equal.
    QCOMPARE(logic->getObject(key), KeyedObjectPtr(item));
    QVERIFY(containsKey(logic->arrayObject(), key));
    QCOMPARE(
        profile->firstText(QStringLiteral("SELECT group_concat(`itemId` || `action`) FROM `sync`")),
        journalBefore);
    QVERIFY(transport.log->sent.isEmpty());
    if (!isPayee) {
        QCOMPARE(profile->firstText(QStringLiteral(
                     "SELECT group_concat(`primaryKey`) FROM `classType` WHERE `isDefault` = 1")),
                 key);
        // Both sides are converted because `QCOMPARE` wants one type. The provider must hand out
        // the same object as before, not merely one with the same key.
        QCOMPARE(KeyedObjectPtr(profile->provider().defaultClassType()), KeyedObjectPtr(item));
    }
}

void ReferenceLogicsTest::searchPayeeMatchesTheTextLiterally_data()
{
    QTest::addColumn<QStringList>("payees");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("increment");
    QTest::addColumn<QString>("expected");

    // Both names begin with "Su", and "Supermarket" wins by name order although it is stored
    // second, so the order of adding cannot produce the answer.
    QTest::newRow("prefix gives the first by name")
        << QStringList{"Sushi bar", "Supermarket"} << "Su" << true << "Supermarket";
    // "Supermarket" also begins with the text and is stored first, yet only "su" matches as a
    // whole name, with case ignored.
    QTest::newRow("without increment only the whole name, in either case")
        << QStringList{"Supermarket", "su"} << "SU" << false << "su";
    QTest::newRow("without increment no prefix")
        << QStringList{"Supermarket"} << "Su" << false << "";
    // "#" sorts before "%": a wildcard "%" would answer "#1 Shop".
    QTest::newRow("percent only begins the name")
        << QStringList{"#1 Shop", "%off", "Zoo"} << "%" << true << "%off";
    QTest::newRow("percent with no such name")
        << QStringList{"#1 Shop", "Zoo"} << "%" << true << "";
    // "1" sorts before "_": a wildcard "_" would answer "S1".
    QTest::newRow("underscore is a character") << QStringList{"S1", "S_"} << "S_" << false << "S_";
    // In C++ source `"A\\B"` is the three characters A, backslash, B. If the search took the
    // backslash as an escape, it would look for "AB" and find the other payee.
    QTest::newRow("backslash is a character")
        << QStringList{"AB", "A\\B"} << "A\\B" << false << "A\\B";
    // Every name begins with the empty text, so without a rule of its own this search would answer
    // "Zoo".
    QTest::newRow("empty text finds nothing") << QStringList{"Zoo"} << "" << true << "";
}

void ReferenceLogicsTest::searchPayeeMatchesTheTextLiterally()
{
    QFETCH(QStringList, payees);
    QFETCH(QString, text);
    QFETCH(bool, increment);
    QFETCH(QString, expected);

    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    PayeeLogic* logic = payeeLogic(*profile);
    for (const QString& name : std::as_const(payees)) {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        QVERIFY(logic->addObject(payee));
    }

    const std::shared_ptr<Payee> found = logic->searchPayee(text, increment);
    // A search without a match gives a null pointer, which becomes a null string here. `QString`
    // treats null and empty as equal, so the rows that expect "" pass.
    QCOMPARE(found ? found->name() : QString(), expected);
}

void ReferenceLogicsTest::repetitionRuleSavedTwiceIsInsertedOnceThenUpdated()
{
    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    auto* rules = profile->provider().logicFor<PeriodicityLogic, Periodicity>();
    QVERIFY(rules != nullptr);

    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::TypeWeekly);
    rule->setIsCustom(true);
    rule->setCount(3);
    // A time in whole seconds, so the comparison after reading back does not depend on whether
    // milliseconds are stored.
    const QDateTime end = QDateTime::fromSecsSinceEpoch(1700000000);
    rule->setEndDate(end);
    // The key is there before the first save, which is why saving cannot tell a new rule from a
    // stored one by an empty key.
    const QString key = rule->primaryKey();
    QVERIFY(rules->saveObject(rule));

    // Read back from the row, not from memory.
    profile->provider().removeObjectForKey(key);
    // With the object removed from the provider, this lookup has to build a new one from the row.
    // The pointer check below proves it, since otherwise the field checks would only compare the
    // first object with itself.
    const auto read = std::dynamic_pointer_cast<Periodicity>(rules->getObject(key));
    QVERIFY(read);
    QVERIFY(read != rule);
    QCOMPARE(read->periodicityType(), qint32(Periodicity::TypeWeekly));
    QVERIFY(read->isCustom());
    QCOMPARE(read->count(), 3);
    QCOMPARE(read->endDate(), end);

    // The second save goes through the object that was read back, which has the same key as the
    // first. One row with count 5 shows an update; an insert would have failed or left two rows.
    read->setCount(5);
    read->setEndDate(QDateTime());
    QVERIFY(rules->saveObject(read));
    QCOMPARE(profile->firstText(QStringLiteral("SELECT count(*) FROM `periodicity`")),
             QStringLiteral("1"));
    QCOMPARE(profile->firstText(QStringLiteral("SELECT `count` FROM `periodicity`")),
             QStringLiteral("5"));
    // An invalid date is stored as 0. The comparison runs in SQL because a NULL column would make
    // it NULL and not 1, so the two cannot be mixed up.
    QCOMPARE(profile->firstText(QStringLiteral("SELECT `endDate` = 0 FROM `periodicity`")),
             QStringLiteral("1"));

    // The rule leaves both memory and table: its row is erased, not hidden.
    QVERIFY(rules->deleteObject(read));
    QVERIFY(!rules->getObject(key));
    QCOMPARE(profile->firstText(QStringLiteral("SELECT count(*) FROM `periodicity`")),
             QStringLiteral("0"));
}

// The answer depends on whether a row exists, not on whether the payee is visible: hidden counts
// as existing, while an object that was never stored does not, though it has a name.
void ReferenceLogicsTest::existPayeeAsksForTheRow_data()
{
    QTest::addColumn<QString>("payee");
    QTest::addColumn<bool>("exists");

    QTest::newRow("stored") << "stored" << true;
    QTest::newRow("hidden by a soft delete, its row kept") << "soft-deleted" << true;
    QTest::newRow("erased by a delete") << "erased" << false;
    QTest::newRow("made but never stored") << "unsaved" << false;
    QTest::newRow("none") << "none" << false;
}

void ReferenceLogicsTest::existPayeeAsksForTheRow()
{
    QFETCH(QString, payee);
    QFETCH(bool, exists);

    test::ScopedRecordingSyncTransport transport;
    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    PayeeLogic* payees = payeeLogic(*profile);
    QVERIFY(payees != nullptr);
    // Stays null in the "none" case, so that `existPayee` is also asked about no payee at all.
    std::shared_ptr<Payee> asked;
    if (payee != QLatin1String("none")) {
        asked = std::make_shared<Payee>();
        asked->setName(QStringLiteral("Grocer"));
    }
    if (payee != QLatin1String("none") && payee != QLatin1String("unsaved"))
        QVERIFY(payees->addObject(asked));
    if (payee == QLatin1String("soft-deleted") || payee == QLatin1String("erased")) {
        // A sync count of 1 makes the delete hide the unused payee, and 0 makes it erase the row,
        // so the same call produces both states.
        const qint32 syncCount = payee == QLatin1String("soft-deleted") ? 1 : 0;
        QVERIFY(profile->provider().changeSystemInfo(
            [syncCount](SystemInfo& info) { info.setSyncCount(syncCount); }));
        QVERIFY(payees->deleteObject(asked));
    }

    QCOMPARE(payees->existPayee(asked), exists);
}

void ReferenceLogicsTest::typesWithoutSystemAreThoseReadSoFar_data()
{
    QTest::addColumn<bool>("readOne");
    QTest::addColumn<QList<qint32>>("expected");

    QTest::newRow("nothing read yet: nothing is loaded for it") << false << QList<qint32>{};
    // Filing the first type read loads the lists, so one read brings every type.
    QTest::newRow("a system type read: the user types loaded with it, the system ones left out")
        << true << QList<qint32>{0, 1, 2, 3, 4, 5, 6};
}

void ReferenceLogicsTest::typesWithoutSystemAreThoseReadSoFar()
{
    QFETCH(bool, readOne);
    QFETCH(QList<qint32>, expected);

    test::ScopedRecordingSyncTransport transport;
    const auto profile = openProfile();
    QVERIFY(profile->isValid());
    // A profile opened again has read no type yet.
    QVERIFY(profile->reopen());
    // Fetched after the profile is opened again, so the test holds no logic from before that.
    TransactionTypeLogic* types = typeLogic(*profile);
    QVERIFY(types != nullptr);
    // Reads a system type on purpose: the user types in the expected list were never asked for,
    // and the type that was asked for must not appear in it.
    if (readOne)
        QVERIFY(types->getObject(
            TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment)));

    // The call itself loads nothing. Code that needs the full list must have had a type read
    // first, or it gets an empty one.
    QCOMPARE(identifiers(types->arrayWithoutSystem()), expected);
}

// Supplies a `main` with a core application only, so the tests need no display. The include after
// it is required because the `Q_OBJECT` class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(ReferenceLogicsTest)
#include "tst_referencelogics.moc"
