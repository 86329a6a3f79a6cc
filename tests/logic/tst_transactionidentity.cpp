/*
 * Checks that a stored transaction is represented by one object for as long as something holds it,
 * and that it is read from its row again once it has been let go. Each test builds its own
 * IdentityFixture, which stores three expenses and keeps nothing but their primary keys. The tests
 * then look the keys up by key or through the account's register, and follow the objects' lifetime
 * with weak pointers, which do not keep them alive. Letting go therefore has to come before a
 * re-read: a strong pointer left in scope would bring back the object in memory instead of the
 * row.
 */
#include "BalanceTestFixture.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

using TransactionPtr = TransactionLogic::TransactionPtr;
using TransactionList = TransactionLogic::TransactionList;
using test::day;

// An account with three stored expenses whose objects nobody holds any more.
struct IdentityFixture : test::BalanceFixture
{
    // Stops at the first step that fails. The key list is then shorter than three, which is how
    // isValid() learns of it.
    IdentityFixture()
    {
        if (!BalanceFixture::isValid())
            return;
        account = addAccount(Balance::kCash, QStringLiteral("Wallet"));
        // The account is part of the loop condition, so a failed addAccount stores nothing. The
        // sums are 10, 20 and 30 on 1, 2 and 3 March.
        for (int i = 1; account && i <= 3; ++i) {
            const TransactionPtr t =
                addTransaction(TransactionType::Expense, account, 10 * i, day(2024, 3, i));
            if (!t)
                return;
            // The key is kept instead of the pointer, because a pointer here would hold the object
            // for the fixture's whole life.
            keys.append(t->primaryKey());
        }
        settle();
    }

    [[nodiscard]] bool isValid() const { return keys.size() == 3; }

    // The returned list holds shared pointers, so a caller that keeps it also keeps the listed
    // objects alive.
    TransactionList shownRegister() { return logic->getTransactionArrayByBalance(account, {}, {}); }

    std::shared_ptr<Balance> account;
    QStringList keys;
};

// Answers null when the key is not in the list. Two nulls compare equal, so a test has to verify a
// result before comparing others with it.
TransactionPtr byKey(const TransactionList& list, const QString& key)
{
    for (const TransactionPtr& t : list) {
        if (t->primaryKey() == key)
            return t;
    }
    return nullptr;
}

} // namespace

class TransactionIdentityTest : public QObject
{
    Q_OBJECT

private slots:
    void sameKeyIsOneObjectWhileAnythingHoldsIt();
    void releasedOnceEveryHolderLetGoAndReadAfresh();
    void accountsStayWithTheProfile();
    void rowReadAfreshHasItsStoredRule_data();
    void rowReadAfreshHasItsStoredRule();
};

void TransactionIdentityTest::sameKeyIsOneObjectWhileAnythingHoldsIt()
{
    IdentityFixture f;
    QVERIFY(f.isValid());

    // The three expenses and the opening balance the account was given.
    const TransactionList shown = f.shownRegister();
    QCOMPARE(shown.size(), 4);
    const TransactionPtr first = byKey(shown, f.keys.first());
    QVERIFY(first);
    // An edit not stored yet is what every later look-up of the key sees.
    first->setDescription(QStringLiteral("draft"));

    // Shared pointers compare by address, so this asks for the very same object and not for one
    // with equal content.
    QCOMPARE(f.logic->getObject(f.keys.first()), KeyedObjectPtr(first));
    // The first list is still in scope here, so the second read happens while all its objects are
    // held.
    const TransactionList again = f.shownRegister();
    QCOMPARE(byKey(again, f.keys.first()), first);
    QCOMPARE(byKey(again, f.keys.first())->description(), QStringLiteral("draft"));
    for (const QString& key : std::as_const(f.keys))
        QCOMPARE(byKey(again, key), byKey(shown, key));
}

void TransactionIdentityTest::releasedOnceEveryHolderLetGoAndReadAfresh()
{
    IdentityFixture f;
    QVERIFY(f.isValid());
    const QString key = f.keys.first();
    // Declared outside the block so that it can tell afterwards whether the object is gone.
    std::weak_ptr<Transaction> watch;
    {
        // The list, the pointer and the look-up result are all strong holders, so they live in
        // this block and end together at its brace.
        TransactionList shown = f.shownRegister();
        const TransactionPtr first = byKey(shown, key);
        QVERIFY(first);
        first->setDescription(QStringLiteral("never stored"));
        watch = first;
        // A second look-up answers the same object, unsaved edit and all.
        const KeyedObjectPtr looked = f.logic->getObject(key);
        QCOMPARE(looked, KeyedObjectPtr(first));
    }
    f.settle();
    // Polls while events are processed, for up to ten seconds, so the release need not be finished
    // when the block ends.
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 10000);
    // The provider answers null here although the row is still stored, while the logic's look-up
    // further down does read it.
    QCOMPARE(f.profile->provider().getObject(key), nullptr);

    // Written with SQL, past any object, so this text can reach the new object from the table
    // alone.
    QVERIFY(f.profile->exec(
        QStringLiteral("UPDATE `transactions` SET `description` = 'changed on disk' WHERE "
                       "`primaryKey` = '%1'")
            .arg(key)));
    const auto reread = std::dynamic_pointer_cast<Transaction>(f.logic->getObject(key));
    QVERIFY(reread);
    QCOMPARE(reread->description(), QStringLiteral("changed on disk"));
    // Its references are the profile's live objects, not copies.
    QCOMPARE(reread->cashFlow(), f.account);
    QCOMPARE(byKey(f.shownRegister(), key), reread);
}

void TransactionIdentityTest::accountsStayWithTheProfile()
{
    IdentityFixture f;
    QVERIFY(f.isValid());
    f.settle();
    // Taken now because the account pointer is null after the reset below.
    const QString key = f.account->primaryKey();
    // State the row does not have: only the object in memory carries it.
    f.account->setSum(123.5);
    std::weak_ptr<Balance> watch = f.account;
    f.account.reset();

    // The fixture's own pointer is gone by now, so an unexpired watch means that something else
    // holds the account.
    QVERIFY(!watch.expired());
    const auto again = std::dynamic_pointer_cast<Balance>(f.profile->provider().getObject(key));
    QCOMPARE(again, watch.lock());
    QCOMPARE(again->sum(), 123.5);
}

// Crosses both choices: with or without a rule, and read by key or through the register.
void TransactionIdentityTest::rowReadAfreshHasItsStoredRule_data()
{
    QTest::addColumn<bool>("withRule");
    QTest::addColumn<bool>("throughRegister");
    QTest::newRow("no rule, by key") << false << false;
    QTest::newRow("no rule, in a register") << false << true;
    QTest::newRow("one-off rule, by key") << true << false;
    QTest::newRow("one-off rule, in a register") << true << true;
}

// Lets go of the stored transaction, reads it afresh, saves it with another sum and checks that
// neither its rule key nor the number of stored rules has changed.
void TransactionIdentityTest::rowReadAfreshHasItsStoredRule()
{
    QFETCH(bool, withRule);
    QFETCH(bool, throughRegister);
    IdentityFixture f;
    QVERIFY(f.isValid());
    QString key = f.keys.first();
    // Stays empty for a row without a rule, which makes the empty text the expected value in both
    // comparisons below.
    QString ruleKey;
    std::weak_ptr<KeyedObject> watch;
    if (withRule) {
        // A fourth expense gets the rule. It and the rule are local to this branch, so both
        // pointers end at its brace and only the weak one remains.
        const TransactionPtr t =
            f.addTransaction(TransactionType::Expense, f.account, 5, day(2024, 3, 9));
        QVERIFY(t);
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(0);
        t->setPeriodicity(rule);
        QVERIFY(f.logic->editObject(t, true, SyncPtr(), false, false));
        key = t->primaryKey();
        ruleKey = rule->primaryKey();
        watch = t;
    } else {
        // The strong pointer returned here is a temporary that ends with this statement.
        watch = f.logic->getObject(key);
    }
    f.settle();
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 60000);
    // Counted before the row is read, so a rule added by the reading or by the saving would show
    // as a difference at the end.
    const QString rulesBefore =
        f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `periodicity`"));

    // The row as stored, whichever way it is read: a row without a rule key has no rule, and
    // a rule of its own would be written by the next save or sent to the other devices.
    const TransactionPtr t = throughRegister
                                 ? byKey(f.shownRegister(), key)
                                 : std::dynamic_pointer_cast<Transaction>(f.logic->getObject(key));
    QVERIFY(t);
    QCOMPARE(t->periodicity() ? t->periodicity()->primaryKey() : QString(), ruleKey);

    t->setSum(99);
    QVERIFY(f.logic->editObject(t, true, SyncPtr(), false, false));
    f.settle();
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `periodicityPrimaryKey` FROM `transactions` WHERE "
                                "`primaryKey` = '%1'")
                     .arg(key)),
             ruleKey);
    QCOMPARE(f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `periodicity`")),
             rulesBefore);
}

QTEST_GUILESS_MAIN(TransactionIdentityTest)
#include "tst_transactionidentity.moc"
