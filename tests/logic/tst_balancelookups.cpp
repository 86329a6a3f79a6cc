/*
 * Checks how account lookups choose an answer: by last use, category, imported rows, transfers,
 * memo words or bank ids. Each test builds its own Fixture, whose seed account is retired first,
 * then adds accounts and rows and asks the balance logic once or more. Accounts are added in the
 * order the tests rely on as table order, so moving an add can change the expected answer. Results
 * are compared as shared pointers, so an equal copy of an account does not pass. An empty pointer
 * is the expected answer where nothing may be proposed.
 */
#include "BalanceTestFixture.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/SettingsHandler.h"

#include <QHash>
#include <QStringList>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace dorvask {

// Failures name the account instead of printing two addresses.
char* toString(const std::shared_ptr<Balance>& account)
{
    // Both places are filled in one pass, so an account whose name itself contains "%2" is still
    // printed as it is.
    const QString text =
        account ? QStringLiteral("\"%1\" (%2)").arg(account->name(), account->primaryKey())
                : QStringLiteral("no account");
    // Qt Test frees the returned text with delete[], so it has to be a qstrdup copy. The
    // QByteArray behind constData() ends with this statement.
    return qstrdup(text.toUtf8().constData());
}

} // namespace dorvask

namespace {

using BalancePtr = BalanceLogic::BalancePtr;
using TransactionPtr = BalanceLogic::TransactionPtr;
using test::day;

// An open profile whose seed account is retired, so every live account is one the test made.
struct Fixture : test::BalanceFixture
{
    Fixture()
    {
        // Asks the base class by name, because the isValid() below also needs seedRetired, which
        // is still false here. Returning early leaves it false, so the test stops at its first
        // QVERIFY.
        if (!BalanceFixture::isValid())
            return;
        const auto seed = std::dynamic_pointer_cast<Balance>(
            balances->getObject(QLatin1String(BalanceLogic::kSeedBalanceKey)));
        // A profile without the seed account counts as ready. Otherwise the result of the write
        // decides, since a seed left live could be the answer where a test expects none.
        seedRetired = !seed || retire(seed);
    }

    [[nodiscard]] bool isValid() const { return BalanceFixture::isValid() && seedRetired; }

    // Soft-deletes the account the way the account screen does.
    bool retire(const BalancePtr& account)
    {
        // The flag is set on the shared object itself, so every holder of this pointer sees the
        // account as deleted, even if the write below fails.
        account->setIsDeleted(true);
        const bool stored = balances->editObject(account);
        settle();
        return stored;
    }

    // Adds a cash account with its bank ids already set when it is stored. Null strings make an
    // account without a bank connection, and a null result means the add failed.
    BalancePtr bankAccount(const QString& name, const QString& ofxAccountId,
                           const QString& ofxBankId)
    {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(Balance::kCash);
        account->setOfxAccountId(ofxAccountId);
        account->setOfxBankId(ofxBankId);
        if (!balances->addObject(account, true, SyncPtr(), false, false))
            return nullptr;
        settle();
        return account;
    }

    // Stores a transfer of 10 out of `from` into `to`. The direction matters: the sender goes in
    // as first cash flow and the receiver as second, which is what the transfer lookup tells
    // apart. Returns null if the add fails.
    TransactionPtr transfer(const BalancePtr& from, const BalancePtr& to, const QDateTime& date,
                            qint32 classType)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(TransactionType::Transfer));
        t->setTransactionClassType(classType);
        t->setCashFlow(from);
        t->setSecondCashFlow(to);
        t->setSum(10);
        t->setSecondSum(10);
        t->setDate(date);
        t->setPeriodicity(nullptr);
        return logic->addObject(t, true, SyncPtr(), false, false) ? t : nullptr;
    }

    // A row the user deleted and the register no longer shows, still in the table.
    bool markRowDeleted(const TransactionPtr& t)
    {
        // A null row fails here, so callers can pass the result of an add straight in. The update
        // goes to the table directly, and the object `t` keeps its old flag.
        return t && profile->exec(QStringLiteral("UPDATE `transactions` SET `isDeleted` = 1 "
                                                 "WHERE `primaryKey` = '%1'")
                                      .arg(t->primaryKey()));
    }

    void setLastUsed(const BalancePtr& account)
    {
        profile->provider().settingsHandler()->setBalance(account);
    }

    // Stays false until the constructor has dealt with the seed account, which keeps isValid()
    // false for a half-prepared profile.
    bool seedRetired = false;
};

} // namespace

// Qt Test runs the private slots in the order declared. There is no shared setup slot, so a test
// cannot lean on accounts left by an earlier one.
class BalanceLookupsTest : public QObject
{
    Q_OBJECT

private slots:
    void lastObjectSkipsDeletedLastUsedAccount();
    void cashAccountLookupsSkipOtherAssetsAndLiabilities();
    void anyObjectExceptTheOnlyCashAccountIsThatAccount();
    void categoryDefaultAccountProposedWhileLive();
    void lastImportObjectComesFromImportedRowsOnly();
    void transferLookupPrefersImportedRows();
    // A slot ending in _data is not a test of its own: Qt Test calls it to fill the table, then
    // runs the slot of the same name once per row, here each time with a new profile.
    void memoWordsMatchNamesLiterally_data();
    void memoWordsMatchNamesLiterally();
    void longMemoStillAnswersFirstAccountInTableOrder();
    void bankAccountLookup_data();
    void bankAccountLookup();
};

// The lookup has two steps: the remembered account if it still qualifies, otherwise the account of
// the newest row that counts. Of the rows below only those of 1 and 10 January count, so the
// second step must give the card.
void BalanceLookupsTest::lastObjectSkipsDeletedLastUsedAccount()
{
    Fixture f;
    QVERIFY(f.isValid());
    const BalancePtr lastUsed = f.addAccount(Balance::kCash, QStringLiteral("Last used"));
    const BalancePtr card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    const BalancePtr older = f.addAccount(Balance::kCash, QStringLiteral("Older"));
    const BalancePtr house = f.addAccount(Balance::kOtherAsset, QStringLiteral("House"));
    const BalancePtr busy = f.addAccount(Balance::kCash, QStringLiteral("Busy"));
    const BalancePtr closed = f.addAccount(Balance::kCash, QStringLiteral("Closed"));
    QVERIFY(lastUsed && card && older && house && busy && closed);

    QVERIFY(f.addTransaction(TransactionType::Expense, older, 5, day(2024, 1, 1)));
    QVERIFY(f.addTransaction(TransactionType::Expense, card, 5, day(2024, 1, 10)));
    // Newer rows that must not decide: another kind of account, the program's own rows, other
    // classes, a deleted row and a row of a deleted account.
    QVERIFY(f.addTransaction(TransactionType::Expense, house, 5, day(2024, 1, 20)));
    // Every row of this account has a reason to be skipped, so getting it back means that one of
    // those filters no longer works.
    QVERIFY(f.addTransaction(TransactionType::OpeningBalance, busy, 5, day(2024, 1, 21)));
    QVERIFY(f.addTransaction(TransactionType::BalanceAdjustment, busy, 5, day(2024, 1, 22)));
    QVERIFY(f.addTransaction(TransactionType::Expense, busy, 5, day(2024, 1, 23),
                             Transaction::Imported));
    QVERIFY(f.addTransaction(TransactionType::Expense, busy, 5, day(2024, 1, 24),
                             Transaction::Planned));
    QVERIFY(
        f.markRowDeleted(f.addTransaction(TransactionType::Expense, busy, 5, day(2024, 1, 25))));
    // The row is added while the account is live and is not deleted itself. Only the state of its
    // account can rule it out.
    QVERIFY(f.addTransaction(TransactionType::Expense, closed, 5, day(2024, 1, 26)));
    QVERIFY(f.retire(closed));

    // This account has no rows at all, so the answer can come only from the remembered setting.
    f.setLastUsed(lastUsed);
    QCOMPARE(f.balances->getLastObject(), lastUsed);

    // The editor's last account only counts while it is a live cash account or card.
    f.setLastUsed(house);
    QCOMPARE(f.balances->getLastObject(), card);
    f.setLastUsed(lastUsed);
    // The setting still points at this account after it is retired, so the lookup has to check the
    // account's state each time.
    QVERIFY(f.retire(lastUsed));
    QCOMPARE(f.balances->getLastObject(), card);
}

void BalanceLookupsTest::cashAccountLookupsSkipOtherAssetsAndLiabilities()
{
    Fixture f;
    QVERIFY(f.isValid());
    const BalancePtr house = f.addAccount(Balance::kOtherAsset, QStringLiteral("House"));
    const BalancePtr loan = f.addAccount(Balance::kOtherLiability, QStringLiteral("Loan"));
    const BalancePtr gone = f.addAccount(Balance::kCash, QStringLiteral("Gone"));
    QVERIFY(house && loan && gone);
    QVERIFY(f.retire(gone));
    // Gives the profile a history that still must not lead to a proposal, as its only row belongs
    // to another asset.
    QVERIFY(f.addTransaction(TransactionType::Expense, house, 5, day(2024, 1, 1)));

    QCOMPARE(f.balances->getAnyObject(), BalancePtr());
    QCOMPARE(f.balances->getLastObject(), BalancePtr());

    // With no last account and no history, the proposal is the first cash account or card in
    // table order.
    const BalancePtr card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    // Added after the card on purpose: table order decides between the two, not the kind of
    // account.
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(card && cash);
    QCOMPARE(f.balances->getAnyObject(), card);
    QCOMPARE(f.balances->getLastObject(), card);
}

// The exception is a preference, not a guarantee. With one cash account and a house, asking for
// anything but the cash account returns that same account, so a caller must be ready to get back
// what it passed in.
void BalanceLookupsTest::anyObjectExceptTheOnlyCashAccountIsThatAccount()
{
    Fixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    QVERIFY(f.addAccount(Balance::kOtherAsset, QStringLiteral("House")));

    QCOMPARE(f.balances->getAnyObjectExeptObjct(cash), cash);
    // Null gives null although a cash account exists; it does not mean "exclude nothing".
    QCOMPARE(f.balances->getAnyObjectExeptObjct(nullptr), BalancePtr());

    const BalancePtr card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    QVERIFY(card);
    QCOMPARE(f.balances->getAnyObjectExeptObjct(cash), card);
    QCOMPARE(f.balances->getAnyObjectExeptObjct(card), cash);
}

void BalanceLookupsTest::categoryDefaultAccountProposedWhileLive()
{
    Fixture f;
    QVERIFY(f.isValid());
    const BalancePtr lastUsed = f.addAccount(Balance::kCash, QStringLiteral("Last used"));
    // An other asset is chosen deliberately: a category's default account may be of a kind that
    // the last-account lookup passes over.
    const BalancePtr savings = f.addAccount(Balance::kOtherAsset, QStringLiteral("Savings"));
    QVERIFY(lastUsed && savings);
    f.setLastUsed(lastUsed);

    // A category read from elsewhere may hold its own copy of the account; the proposal must be
    // the profile's one object for that key.
    auto copy = std::make_shared<Balance>();
    // The copy shares only the key with the real account. Returning it unchanged would fail the
    // pointer comparison below.
    copy->setPrimaryKey(savings->primaryKey());
    auto category = std::make_shared<Categories>();
    category->setDefaultCashFlow(copy);
    QCOMPARE(f.balances->substituteObjectForCategory(category), savings);

    QCOMPARE(f.balances->substituteObjectForCategory(std::make_shared<Categories>()), lastUsed);
    QCOMPARE(f.balances->substituteObjectForCategory(nullptr), lastUsed);
    // Retiring marks the profile's object and leaves the copy's flag alone, so the category's own
    // copy cannot tell that the account is gone.
    QVERIFY(f.retire(savings));
    QCOMPARE(f.balances->substituteObjectForCategory(category), lastUsed);
}

void BalanceLookupsTest::lastImportObjectComesFromImportedRowsOnly()
{
    Fixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const BalancePtr card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    const BalancePtr house = f.addAccount(Balance::kOtherAsset, QStringLiteral("House"));
    const BalancePtr closed = f.addAccount(Balance::kCash, QStringLiteral("Closed"));
    QVERIFY(cash && card && house && closed);
    // Stays the newest row in the test, yet it is not imported: it gives no answer now and must
    // not outrank the imports added later.
    QVERIFY(f.addTransaction(TransactionType::Expense, cash, 5, day(2024, 2, 1)));
    QCOMPARE(f.balances->getLastImportObject(), BalancePtr());

    QVERIFY(f.addTransaction(TransactionType::Expense, card, 5, day(2024, 1, 5),
                             Transaction::Imported));
    QVERIFY(f.addTransaction(TransactionType::Expense, house, 5, day(2024, 1, 8),
                             Transaction::Imported));
    // The imported rows newer than the card's 5 January each fail for one reason: the 8th is an
    // other asset, the 9th a retired account, the 10th an opening balance.
    QVERIFY(f.addTransaction(TransactionType::Expense, closed, 5, day(2024, 1, 9),
                             Transaction::Imported));
    QVERIFY(f.addTransaction(TransactionType::OpeningBalance, cash, 5, day(2024, 1, 10),
                             Transaction::Imported));
    QVERIFY(f.retire(closed));
    QCOMPARE(f.balances->getLastImportObject(), card);
}

// With true the lookup names who last sent money to the account, with false who last received
// money from it. Imported rows win over newer ones entered by hand: 1 January beats 20 January for
// the sender, and 2 January beats 15 January for the receiver.
void BalanceLookupsTest::transferLookupPrefersImportedRows()
{
    Fixture f;
    QVERIFY(f.isValid());
    const BalancePtr account = f.addAccount(Balance::kCash, QStringLiteral("Account"));
    const BalancePtr bankSender = f.addAccount(Balance::kCash, QStringLiteral("Bank sender"));
    const BalancePtr handSender = f.addAccount(Balance::kCash, QStringLiteral("Hand sender"));
    const BalancePtr bankReceiver = f.addAccount(Balance::kCreditCard, QStringLiteral("Bank rcv"));
    const BalancePtr handReceiver = f.addAccount(Balance::kOtherAsset, QStringLiteral("Hand rcv"));
    QVERIFY(account && bankSender && handSender && bankReceiver && handReceiver);
    QCOMPARE(f.balances->getLastTransferObjectWithObject(account, true), BalancePtr());

    QVERIFY(f.transfer(bankSender, account, day(2024, 1, 1), Transaction::Imported));
    QVERIFY(f.transfer(handSender, account, day(2024, 1, 20), Transaction::Registered));
    QVERIFY(f.transfer(account, bankReceiver, day(2024, 1, 2), Transaction::Imported));
    QVERIFY(f.transfer(account, handReceiver, day(2024, 1, 15), Transaction::Planned));
    // As the newest imported row it would win the receiver lookup if deleted rows counted. Its
    // other account stays live to the end, so it also tests the fallback below.
    QVERIFY(
        f.markRowDeleted(f.transfer(account, handSender, day(2024, 1, 30), Transaction::Imported)));

    QCOMPARE(f.balances->getLastTransferObjectWithObject(account, true), bankSender);
    QCOMPARE(f.balances->getLastTransferObjectWithObject(account, false), bankReceiver);
    QCOMPARE(f.balances->getLastTransferObjectWithObject(nullptr, true), BalancePtr());

    // Without a live account among the imported rows, the rows entered by hand answer.
    QVERIFY(f.retire(bankSender));
    // The imported transfers remain in the table; only their other accounts are gone. The fallback
    // then accepts a planned row and an other asset as receiver.
    QVERIFY(f.retire(bankReceiver));
    QCOMPARE(f.balances->getLastTransferObjectWithObject(account, true), handSender);
    QCOMPARE(f.balances->getLastTransferObjectWithObject(account, false), handReceiver);
}

void BalanceLookupsTest::memoWordsMatchNamesLiterally_data()
{
    // Accounts in table order: the one being imported into ("target", named VISA), another
    // VISA, "50%", "axb", "back\slash" and a deleted "Old".
    QTest::addColumn<QStringList>("words");
    // Holds a key into the test's table of accounts, not an account name. A null string stands for
    // no account found.
    QTest::addColumn<QString>("expected");

    QTest::newRow("case-insensitive, never the target")
        << QStringList{QStringLiteral("visa")} << QStringLiteral("visa");
    // The first word names nothing and the second only a deleted account, so the search has to go
    // on to the third.
    QTest::newRow("any word of the memo")
        << QStringList{QStringLiteral("shop"), QStringLiteral("Old"), QStringLiteral("axb")}
        << QStringLiteral("axb");
    QTest::newRow("percent alone finds nothing") << QStringList{QStringLiteral("%")} << QString();
    QTest::newRow("percent as a letter")
        << QStringList{QStringLiteral("50%")} << QStringLiteral("percent");
    // Read as patterns, "a_b" would match "axb" and "vis_" would match "VISA".
    QTest::newRow("underscore is no wildcard")
        << QStringList{QStringLiteral("a_b"), QStringLiteral("vis_")} << QString();
    QTest::newRow("backslash as a letter")
        << QStringList{QStringLiteral("back\\slash")} << QStringLiteral("backslash");
    QTest::newRow("no part-word match") << QStringList{QStringLiteral("vis")} << QString();
    // An empty list differs from words that match nothing: it proposes the first live account
    // besides the target, while unmatched words give null.
    QTest::newRow("no words: first other live account") << QStringList{} << QStringLiteral("visa");
}

void BalanceLookupsTest::memoWordsMatchNamesLiterally()
{
    QFETCH(QStringList, words);
    QFETCH(QString, expected);

    Fixture f;
    QVERIFY(f.isValid());
    // A braced list is evaluated from left to right, so the accounts are created in the order
    // written. The hash does not keep that order, which is why nothing below relies on iterating
    // it.
    QHash<QString, BalancePtr> accounts{
        {QStringLiteral("target"), f.addAccount(Balance::kCreditCard, QStringLiteral("VISA"))},
        {QStringLiteral("visa"), f.addAccount(Balance::kCreditCard, QStringLiteral("VISA"))},
        {QStringLiteral("percent"), f.addAccount(Balance::kCash, QStringLiteral("50%"))},
        {QStringLiteral("axb"), f.addAccount(Balance::kOtherAsset, QStringLiteral("axb"))},
        {QStringLiteral("backslash"), f.addAccount(Balance::kCash, QStringLiteral("back\\slash"))},
        {QStringLiteral("old"), f.addAccount(Balance::kCash, QStringLiteral("Old"))},
    };
    for (const BalancePtr& account : accounts)
        QVERIFY(account);
    QVERIFY(f.retire(accounts.value(QStringLiteral("old"))));

    // For a null `expected` the hash has no such key, and value() returns an empty pointer.
    QCOMPARE(f.balances->searchBalanceLikeMEMO(words, accounts.value(QStringLiteral("target"))),
             accounts.value(expected));
}

// Uses far more words than a usual memo, with the matches at its far ends. However the search
// splits up the words, it must read them all and still let table order choose among the matches.
void BalanceLookupsTest::longMemoStillAnswersFirstAccountInTableOrder()
{
    Fixture f;
    QVERIFY(f.isValid());
    const BalancePtr alpha = f.addAccount(Balance::kCash, QStringLiteral("Alpha"));
    const BalancePtr beta = f.addAccount(Balance::kCash, QStringLiteral("Beta"));
    QVERIFY(alpha && beta);

    QStringList filler;
    // Makes the words "w0" to "w2499", none of which is the name of an account.
    for (int i = 0; i < 2500; ++i)
        filler.append(QStringLiteral("w%1").arg(i));

    QCOMPARE(
        f.balances->searchBalanceLikeMEMO(filler + QStringList{QStringLiteral("beta")}, nullptr),
        beta);
    // "beta" comes first in the memo and "alpha" last, 2501 places later, yet Alpha wins because
    // it was added first. Stopping at the first matching word would give Beta.
    QCOMPARE(f.balances->searchBalanceLikeMEMO(QStringList{QStringLiteral("beta")} + filler +
                                                   QStringList{QStringLiteral("alpha")},
                                               nullptr),
             alpha);
    QCOMPARE(f.balances->searchBalanceLikeMEMO(filler, nullptr), BalancePtr());
}

void BalanceLookupsTest::bankAccountLookup_data()
{
    // Accounts in table order: "first" (123 at B1), "second" (123 at B2), a deleted one (999)
    // and one without a bank connection.
    QTest::addColumn<QString>("accountId");
    QTest::addColumn<QString>("bankId");
    QTest::addColumn<QString>("expected");

    QTest::newRow("account and bank")
        << QStringLiteral("123") << QStringLiteral("B2") << QStringLiteral("second");
    // Two accounts share the id 123, so without a bank the earlier one wins. Empty and null bank
    // ids are separate rows because a QString tells them apart and the lookup must not.
    QTest::newRow("empty bank id: account id alone")
        << QStringLiteral("123") << QStringLiteral("") << QStringLiteral("first");
    QTest::newRow("no bank id: account id alone")
        << QStringLiteral("123") << QString() << QStringLiteral("first");
    QTest::newRow("other bank") << QStringLiteral("123") << QStringLiteral("B3") << QString();
    QTest::newRow("deleted account") << QStringLiteral("999") << QString() << QString();
    // The account without a connection also has a null id, so comparing the ids alone would
    // wrongly find it.
    QTest::newRow("no account id matches no unconnected account")
        << QString() << QString() << QString();
    // As a pattern, "12_" would match the stored "123".
    QTest::newRow("ids compare exactly") << QStringLiteral("12_") << QString() << QString();
}

void BalanceLookupsTest::bankAccountLookup()
{
    QFETCH(QString, accountId);
    QFETCH(QString, bankId);
    QFETCH(QString, expected);

    Fixture f;
    QVERIFY(f.isValid());
    const QHash<QString, BalancePtr> accounts{
        {QStringLiteral("first"),
         f.bankAccount(QStringLiteral("First"), QStringLiteral("123"), QStringLiteral("B1"))},
        {QStringLiteral("second"),
         f.bankAccount(QStringLiteral("Second"), QStringLiteral("123"), QStringLiteral("B2"))},
        {QStringLiteral("deleted"),
         f.bankAccount(QStringLiteral("Deleted"), QStringLiteral("999"), QString())},
        {QStringLiteral("plain"), f.bankAccount(QStringLiteral("Plain"), QString(), QString())},
    };
    for (const BalancePtr& account : accounts)
        QVERIFY(account);
    // Retired only after the null check above, since retire() dereferences its account.
    QVERIFY(f.retire(accounts.value(QStringLiteral("deleted"))));

    QCOMPARE(f.balances->getCashFlowByOfxAccountId(accountId, bankId), accounts.value(expected));
}

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(BalanceLookupsTest)
#include "tst_balancelookups.moc"
