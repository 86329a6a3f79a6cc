/*
 * Checks what saving an account leaves behind in the database rows, the sync journal, the keychain
 * and the objects in memory. A test fills a Form, passes it through save() to the fixture's
 * balance logic, then reads the result back with plain SQL or straight from the keychain, so the
 * logic's own cached state cannot hide a difference. Failures are forced from below, by SQL
 * triggers that abort a statement or by a keychain that refuses changes or cannot be read. Bank
 * downloads run on a queue away from the test thread, so tests call settle() before they look at
 * what a download did. Listeners and installed loaders are declared ahead of the fixture, because
 * locals are destroyed in reverse order and the queue may still use them while the fixture goes
 * away.
 */
#include "BalanceTestFixture.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogicDelegate.h"
#include "logic/OfxTransactionLoader.h"
#include "model/OfxAccount.h"
#include "model/OfxBankInfo.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "support/FakeNetworkReachability.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <memory>

using namespace dorvask;
using dorvask::test::BalanceFixture;

namespace {

using BalancePtr = std::shared_ptr<Balance>;

// What the account editor hands over, with the values a test does not care about.
struct Form
{
    // Tests fill this with designated initialisers, which C++ requires in declaration order, so
    // moving a field here breaks the callers that name several.
    QString name = QStringLiteral("Account");
    double sum = 0;
    double limit = 0;
    bool useReconcile = false;
    bool useDirectConnect = false;
    QString password = QStringLiteral("");
};

// Goes through the same saveObject() call for new and existing accounts and returns its verdict.
// The form is applied to the balance object passed in, so tests can inspect that object
// afterwards.
bool save(BalanceFixture& f, const BalancePtr& balance, bool isNewItem, const Form& form)
{
    // The bank details are filled in even when the form leaves direct connect off. That lets a
    // test see whether a save without direct connect overwrites a bank name already stored.
    OfxBankInfo bank;
    bank.bankName = QStringLiteral("Test Bank");
    // Nothing listens there: a download fails at once.
    bank.fiUrl = QStringLiteral("https://127.0.0.1:9/ofx");
    bank.ofxUser = QStringLiteral("user");
    bank.ofxPassword = form.password;
    OfxAccount account;
    account.serviceType = 1;
    account.accountId = QStringLiteral("12345");
    return f.balances->saveObject(balance, form.name, QStringLiteral("111"), QStringLiteral("memo"),
                                  balance->currency(), form.sum, form.limit, isNewItem, {}, {},
                                  form.useReconcile, form.useDirectConnect, bank, account,
                                  QDateTime());
}

// Only the kind is set and nothing is stored yet; the account reaches the database when save() is
// called with isNewItem true.
BalancePtr newAccount(qint32 kind)
{
    auto balance = std::make_shared<Balance>();
    balance->setBalanceType(kind);
    return balance;
}

QString text(BalanceFixture& f, const QString& sql)
{
    return f.profile->firstText(sql);
}

double number(BalanceFixture& f, const QString& sql)
{
    return f.profile->firstText(sql).toDouble();
}

// Every row of the three tables a save writes, so that "nothing changed" compares everything.
QString storedState(BalanceFixture& f)
{
    // quote() matters because in SQLite joining text with NULL gives NULL and group_concat skips
    // NULL, so one null column would drop its whole row from the comparison. With quote() it shows
    // up as the word NULL. The inner ORDER BY makes two calls list the rows alike, and # keeps the
    // tables apart. Only the columns named here are compared.
    return text(f, QStringLiteral("SELECT group_concat(r, '|') FROM (SELECT quote(primaryKey) || "
                                  "quote(name) || quote(indexNumber) || quote(sum) || "
                                  "quote(limitSum) || quote(useDirectConnect) AS r FROM balance "
                                  "ORDER BY primaryKey)")) +
           QStringLiteral("#") +
           text(f, QStringLiteral("SELECT group_concat(r, '|') FROM (SELECT quote(primaryKey) || "
                                  "quote(sum) || quote(isDeleted) AS r FROM transactions ORDER BY "
                                  "primaryKey)")) +
           QStringLiteral("#") +
           text(f, QStringLiteral("SELECT group_concat(r, '|') FROM (SELECT quote(itemId) || "
                                  "quote(action) || quote(systemDate) AS r FROM sync ORDER BY "
                                  "itemId)"));
}

QString systemTransactionsSql(const QString& what, qint32 identifier, const BalancePtr& balance)
{
    // The arg() calls are chained, and each replaces the lowest place marker left in the string.
    // The text in what goes in first, so it must not contain a marker such as %2 itself.
    return QStringLiteral("SELECT %1 FROM transactions t JOIN transactionType y ON y.primaryKey = "
                          "t.transactionTypePrimaryKey WHERE y.identifier = %2 AND "
                          "t.cashFlowPrimaryKey = '%3'")
        .arg(what)
        .arg(identifier)
        .arg(balance->primaryKey());
}

// The bank password the keychain holds for the account; empty when none.
QString storedPassword(BalanceFixture& f, const BalancePtr& balance)
{
    // Reads the keychain directly instead of asking the balance for its password, so a value held
    // only in memory does not count as stored. A null and an empty QString compare equal, so
    // callers may expect either when there is no item.
    const KeychainReadResult item = f.profile->documents().keychain().read(
        KeychainItem::defaultIdentifier(), balance->keychainKey());
    return item.ok() ? item.password : QString();
}

// Keeps the order of the list, so comparing two results checks positions as well as membership.
QStringList keys(const QList<BalancePtr>& list)
{
    QStringList answer;
    for (const BalancePtr& balance : list)
        answer.append(balance->primaryKey());
    return answer;
}

// An account of the kind already connected to its bank with the password "old".
BalancePtr connectedAccount(BalanceFixture& f, qint32 kind, const QString& name)
{
    // Failures come back as null because QVERIFY expands to a bare return and cannot be used in a
    // function that returns a value. Callers verify the pointer instead.
    BalancePtr balance = f.addAccount(kind, name);
    if (!balance)
        return nullptr;
    // The flag has to be set before editObject(), which stores it; the password is set separately
    // afterwards.
    balance->setUseDirectConnect(true);
    if (!f.balances->editObject(balance) || !balance->setOfxPassword(QStringLiteral("old")))
        return nullptr;
    // Finishes work queued by the set-up, so that a storedState() taken by the caller is not
    // changed by it later.
    f.settle();
    return balance;
}

// Records what the balance logic reports about downloads: how often one began, and whether it
// ended with an account to show or with a text. Changes of balance are ignored.
class DownloadListener : public BalanceLogicDelegate
{
public:
    void balanceChange() override {}
    void directConnectSyncBegin() override { ++begins; }
    void directConnectSyncCompleteAndShowItem(const BalancePtr& account) override
    {
        items.append(account);
    }
    void directConnectSyncCompleteAndShowText(const QString& text) override { texts.append(text); }

    int begins = 0;
    QList<BalancePtr> items;
    QStringList texts;
};

// A keychain that takes changes but cannot be read, the way a store does that times out on
// look-ups; installed over the test's keychain for the scope's lifetime.
class UnreadableKeychain : public KeychainBackend
{
public:
    // The backend in place is remembered first, then replaced by this object. The shared pointer
    // gets a deleter that does nothing, since the object lives on the stack and must not be
    // deleted through it.
    UnreadableKeychain()
        : m_inner(KeychainItem::backend())
    {
        KeychainItem::setBackend(std::shared_ptr<KeychainBackend>(this, [](KeychainBackend*) {}));
    }
    // Puts the remembered backend back, so the checks after the scope can read the keychain again.
    ~UnreadableKeychain() override { KeychainItem::setBackend(m_inner); }
    // A copy would put the remembered backend back a second time when destroyed, perhaps while the
    // first object is still meant to be in place.
    UnreadableKeychain(const UnreadableKeychain&) = delete;
    UnreadableKeychain& operator=(const UnreadableKeychain&) = delete;

    KeychainReadResult read(const QString&, const QString&) override { return unreadable(); }
    KeychainResult write(const QString& service, const QString& account,
                         const QString& password) override
    {
        // Changes still reach the store underneath. A save that overwrote the password despite the
        // failed read would therefore leave a trace the test can find.
        return m_inner->write(service, account, password);
    }
    KeychainResult remove(const QString& service, const QString& account) override
    {
        return m_inner->remove(service, account);
    }
    KeychainReadResult readFirst(const QString&) override { return unreadable(); }

private:
    // Failed with an error text is not the same as an item that does not exist: the caller learns
    // that it cannot tell what is stored.
    static KeychainReadResult unreadable()
    {
        KeychainReadResult result;
        result.status = KeychainStatus::Failed;
        result.error = QStringLiteral("timed out");
        return result;
    }

    std::shared_ptr<KeychainBackend> m_inner;
};

// Counts the accounts it is asked to download and brings two transactions each time.
class CountingLoader : public OfxTransactionLoader
{
public:
    // Returns a copy made under the lock, so the caller can go through it while a download appends
    // to the original.
    static QStringList downloaded()
    {
        QMutexLocker lock(&s_mutex);
        return s_downloaded;
    }

    // Reports success without contacting a bank or writing a transaction. Only the account's key
    // is noted, in the order in which the downloads run.
    bool loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>& balance,
                                             std::optional<BankError>& error) override
    {
        error.reset();
        QMutexLocker lock(&s_mutex);
        s_downloaded.append(balance->primaryKey());
        return true;
    }
    qint32 countImportedTransaction() const override { return 2; }

    // Installs the loader for the scope's lifetime.
    struct Installed
    {
        // Clears what an earlier test recorded before the new maker is in place. The inner block
        // releases the lock before setMaker() is called.
        Installed()
        {
            {
                QMutexLocker lock(&s_mutex);
                s_downloaded.clear();
            }
            OfxTransactionLoader::setMaker([] { return std::make_unique<CountingLoader>(); });
        }
        ~Installed() { OfxTransactionLoader::setMaker({}); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
    };

private:
    // Static because the maker creates a new loader each time it is called, while the test reads
    // the record through the class. The mutex is needed since downloads append from the queue's
    // thread and the test reads from its own.
    static inline QMutex s_mutex;
    static inline QStringList s_downloaded;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row with a fresh fixture.
class TestBalanceSave : public QObject
{
    Q_OBJECT

private slots:
    void newAccountOpensWithItsRoundedBalanceFirstInItsKind_data();
    void newAccountOpensWithItsRoundedBalanceFirstInItsKind();
    void editBooksOnlyAChangedBalance_data();
    void editBooksOnlyAChangedBalance();
    void emptyNameIsRefusedAndABlankAccepted();
    void onlyCashAccountsReconcile_data();
    void onlyCashAccountsReconcile();
    void switchingDirectConnectOnDownloadsOnce();
    void savingWithoutDirectConnectClearsThePasswordAndKeepsTheBank();
    void failedWriteLeavesRowsJournalMemoryAndPassword_data();
    void failedWriteLeavesRowsJournalMemoryAndPassword();
    void refusedPasswordSavesNothing_data();
    void refusedPasswordSavesNothing();
    void lockedKeychainDoesNotStopAnAccountWithoutBank();
    void unreadableKeychainNeverLosesTheStoredPassword_data();
    void unreadableKeychainNeverLosesTheStoredPassword();
    void firstDownloadSpeaksOnlyWhenQueuedLast();
};

void TestBalanceSave::newAccountOpensWithItsRoundedBalanceFirstInItsKind_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<double>("sum");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("storedSum");
    QTest::addColumn<double>("openingSecondSum");

    // A 5 after the cents rounds to the even cent.
    QTest::newRow("cash, even cent") << Balance::kCash << 7.625 << 0.0 << 7.62 << 0.0;
    // 7.625 and 7.875 are exact in binary, so they are true ties: 762.5 cents goes down to 762 and
    // 787.5 goes up to 788. Rounding halves upwards would turn the row above into 7.63.
    QTest::newRow("cash, odd cent") << Balance::kCash << 7.875 << 0.0 << 7.88 << 0.0;
    QTest::newRow("card keeps its limit")
        << Balance::kCreditCard << 50.0 << 1000.0 << 50.0 << 1000.0;
    // The limit travels in the opening transaction's secondSum. The card stores its 1000 there,
    // whereas the 300 given for the asset must come out as 0.
    QTest::newRow("asset ignores a limit") << Balance::kOtherAsset << 10.0 << 300.0 << 10.0 << 0.0;
}

void TestBalanceSave::newAccountOpensWithItsRoundedBalanceFirstInItsKind()
{
    QFETCH(qint32, kind);
    QFETCH(double, sum);
    QFETCH(double, limit);
    QFETCH(double, storedSum);
    QFETCH(double, openingSecondSum);

    BalanceFixture f;
    QVERIFY(f.isValid());
    // One account of this kind and one of another besides the seed account.
    const qint32 otherKind = kind == Balance::kCash ? Balance::kCreditCard : Balance::kCash;
    QVERIFY(f.addAccount(kind, QStringLiteral("Same kind")));
    const BalancePtr other = f.addAccount(otherKind, QStringLiteral("Other kind"));
    QVERIFY(other);
    // Taken before the save, since the new account pushes these down by one place.
    const QStringList sameKindBefore = keys(f.balances->getArrayByBalanceTypeIsList(kind, false));
    // Includes the date of the journal entry, so that writing the same action again for an account
    // of another kind would be noticed too.
    const QString otherJournal =
        text(f, QStringLiteral("SELECT quote(action) || quote(systemDate) FROM sync WHERE itemId "
                               "= '%1'")
                    .arg(other->primaryKey()));

    const BalancePtr balance = newAccount(kind);
    QVERIFY(save(f, balance, true, {.name = QStringLiteral("New"), .sum = sum, .limit = limit}));
    f.settle();

    const QString key = balance->primaryKey();
    QCOMPARE(number(f, QStringLiteral("SELECT sum FROM balance WHERE primaryKey = '%1'").arg(key)),
             storedSum);
    QCOMPARE(text(f, systemTransactionsSql(QStringLiteral("COUNT(*)"),
                                           TransactionType::OpeningBalance, balance)),
             QStringLiteral("1"));
    QCOMPARE(number(f, systemTransactionsSql(QStringLiteral("t.sum"),
                                             TransactionType::OpeningBalance, balance)),
             storedSum);
    QCOMPARE(number(f, systemTransactionsSql(QStringLiteral("t.secondSum"),
                                             TransactionType::OpeningBalance, balance)),
             openingSecondSum);
    // The journal shows action 1 for a row that was added; accounts that were merely moved show 2
    // further down.
    QCOMPARE(text(f, QStringLiteral("SELECT action FROM sync WHERE itemId = '%1'").arg(key)),
             QStringLiteral("1"));

    // First in its kind; the others keep their order one place down, each edit journaled.
    const QStringList sameKindAfter = keys(f.balances->getArrayByBalanceTypeIsList(kind, false));
    QCOMPARE(sameKindAfter, QStringList{key} + sameKindBefore);
    for (int i = 0; i < sameKindAfter.size(); ++i) {
        QCOMPARE(text(f, QStringLiteral("SELECT indexNumber FROM balance WHERE primaryKey = '%1'")
                             .arg(sameKindAfter[i])),
                 QString::number(i));
        // Place 0 is the new account itself, whose journal entry was checked above.
        if (i > 0) {
            QCOMPARE(text(f, QStringLiteral("SELECT action FROM sync WHERE itemId = '%1'")
                                 .arg(sameKindAfter[i])),
                     QStringLiteral("2"));
        }
    }
    QCOMPARE(text(f, QStringLiteral("SELECT quote(action) || quote(systemDate) FROM sync WHERE "
                                    "itemId = '%1'")
                         .arg(other->primaryKey())),
             otherJournal);
}

void TestBalanceSave::editBooksOnlyAChangedBalance_data()
{
    QTest::addColumn<double>("sum");
    QTest::addColumn<double>("limit");
    QTest::addColumn<int>("adjustments");
    QTest::addColumn<double>("adjustment");

    // The account opens at 250.00. 250.004 rounds to 250.00, the difference is nothing, and so no
    // adjustment is booked.
    QTest::newRow("below a cent") << 250.004 << 1000.0 << 0 << 0.0;
    QTest::newRow("down by 70") << 180.0 << 1000.0 << 1 << -70.0;
    // The new sum is rounded before the difference is taken: 250.015 becomes 250.02, and 250.02
    // less 250 books 0.02 rather than 0.015.
    QTest::newRow("up by a rounded cent") << 250.015 << 1000.0 << 1 << 0.02;
    // A limit is stored on the account alone; changing it from 1000 to 2500 must not book a
    // transaction.
    QTest::newRow("new limit alone") << 250.0 << 2500.0 << 0 << 0.0;
}

void TestBalanceSave::editBooksOnlyAChangedBalance()
{
    QFETCH(double, sum);
    QFETCH(double, limit);
    QFETCH(int, adjustments);
    QFETCH(double, adjustment);

    BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr card = newAccount(Balance::kCreditCard);
    QVERIFY(save(f, card, true, {.name = QStringLiteral("Card"), .sum = 250, .limit = 1000}));
    f.settle();

    // The name stays the same, so the sum and the limit are the only things this edit can change.
    QVERIFY(save(f, card, false, {.name = QStringLiteral("Card"), .sum = sum, .limit = limit}));
    f.settle();

    QCOMPARE(text(f, systemTransactionsSql(QStringLiteral("COUNT(*)"),
                                           TransactionType::BalanceAdjustment, card)),
             QString::number(adjustments));
    if (adjustments > 0) {
        QCOMPARE(number(f, systemTransactionsSql(QStringLiteral("t.sum"),
                                                 TransactionType::BalanceAdjustment, card)),
                 adjustment);
        // The amount tells the adjustment from the opening transaction of 250 on the same account.
        // The adjustment is a new row, so its journal action is 1 although the account was only
        // edited.
        QCOMPARE(text(f, QStringLiteral("SELECT s.action FROM sync s JOIN transactions t ON "
                                        "t.primaryKey = s.itemId WHERE t.cashFlowPrimaryKey = "
                                        "'%1' AND t.sum = %2")
                             .arg(card->primaryKey())
                             .arg(adjustment)),
                 QStringLiteral("1"));
    }
    QCOMPARE(number(f, QStringLiteral("SELECT limitSum FROM balance WHERE primaryKey = '%1'")
                           .arg(card->primaryKey())),
             limit);
    // The balance is computed again from the opening and the adjustment.
    QCOMPARE(card->sum(), 250.0 + adjustment);
}

void TestBalanceSave::emptyNameIsRefusedAndABlankAccepted()
{
    BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr kept = f.addAccount(Balance::kCash, QStringLiteral("Kept"));
    QVERIFY(kept);
    const QString before = storedState(f);

    // An empty string is tried on an existing account and a null string on a new one; both must be
    // refused.
    QVERIFY(!save(f, kept, false, {.name = QStringLiteral(""), .sum = 40}));
    const BalancePtr fresh = newAccount(Balance::kCash);
    QVERIFY(!save(f, fresh, true, {.name = QString(), .sum = 40}));
    f.settle();
    // One alert for each refused save, in the order they were made.
    QCOMPARE(f.shell->alerts(), QStringList(2, Strings::text("ErrorEmptyGuideItem")));
    QCOMPARE(storedState(f), before);
    // The refusal must come before the form is applied, or the object in memory would differ from
    // its untouched row.
    QCOMPARE(kept->name(), QStringLiteral("Kept"));
    QCOMPARE(kept->sum(), 0.0);

    // The object refused above is used again, which shows that a refusal leaves it fit for a later
    // save. A single space passes because the name is not trimmed before the check.
    QVERIFY(save(f, fresh, true, {.name = QStringLiteral(" ")}));
    QCOMPARE(text(f, QStringLiteral("SELECT name FROM balance WHERE primaryKey = '%1'")
                         .arg(fresh->primaryKey())),
             QStringLiteral(" "));
}

void TestBalanceSave::onlyCashAccountsReconcile_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<QString>("stored");

    QTest::newRow("cash") << Balance::kCash << QStringLiteral("1");
    // Credit cards keep the flag as well as cash accounts; for the other two kinds a request to
    // reconcile is stored as 0.
    QTest::newRow("card") << Balance::kCreditCard << QStringLiteral("1");
    QTest::newRow("other asset") << Balance::kOtherAsset << QStringLiteral("0");
    QTest::newRow("other liability") << Balance::kOtherLiability << QStringLiteral("0");
}

void TestBalanceSave::onlyCashAccountsReconcile()
{
    QFETCH(qint32, kind);
    QFETCH(QString, stored);

    BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr balance = newAccount(kind);
    QVERIFY(save(f, balance, true, {.useReconcile = true}));
    QCOMPARE(text(f, QStringLiteral("SELECT useReconcile FROM balance WHERE primaryKey = '%1'")
                         .arg(balance->primaryKey())),
             stored);
    // The object in memory has to agree with the row, not keep the value the form asked for.
    QCOMPARE(balance->useReconcile(), stored == QStringLiteral("1"));
}

void TestBalanceSave::switchingDirectConnectOnDownloadsOnce()
{
    const CountingLoader::Installed loader;
    DownloadListener listener; // outlives the fixture, which settles the queues on its way out
    BalanceFixture f;
    QVERIFY(f.isValid());
    f.balances->setDelegate(&listener);
    const BalancePtr balance = f.addAccount(Balance::kCash, QStringLiteral("Checking"));
    QVERIFY(balance);

    const Form connected{.name = QStringLiteral("Checking"),
                         .useDirectConnect = true,
                         .password = QStringLiteral("secret")};
    QVERIFY(save(f, balance, false, connected));
    // Checked before settle(): the start is announced during the save itself, not when the queue
    // gets to the download.
    QCOMPARE(listener.begins, 1);
    f.settle();
    QCOMPARE(CountingLoader::downloaded(), QStringList{balance->primaryKey()});
    QCOMPARE(listener.texts, QStringList{Strings::text("DirectConnectUpdateDataMessage")});
    QCOMPARE(storedPassword(f, balance), QStringLiteral("secret"));
    // The three columns are joined without separators, so flag 1, bank name and account id read as
    // one text.
    QCOMPARE(text(f, QStringLiteral("SELECT useDirectConnect || ofxBankName || ofxAccountId FROM "
                                    "balance WHERE primaryKey = '%1'")
                         .arg(balance->primaryKey())),
             QStringLiteral("1Test Bank12345"));

    // The same form again: direct connect is already on, and only switching it on starts a
    // download.
    QVERIFY(save(f, balance, false, connected));
    // Has to be checked before settle(), after which the queue would be empty in any case.
    QCOMPARE(f.balances->directConnectQueue().operationCount(), 0);
    f.settle();
    QCOMPARE(CountingLoader::downloaded().size(), 1);
    QCOMPARE(listener.begins, 1);
    QCOMPARE(listener.texts.size(), 1);
    f.balances->setDelegate(nullptr);
}

void TestBalanceSave::savingWithoutDirectConnectClearsThePasswordAndKeepsTheBank()
{
    BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr balance = connectedAccount(f, Balance::kCash, QStringLiteral("Checking"));
    QVERIFY(balance);
    // Differs from the Test Bank that save() passes, so an overwritten name would show.
    balance->setOfxBankName(QStringLiteral("Kept Bank"));
    QVERIFY(f.balances->editObject(balance));

    // The form leaves direct connect off and the password empty. The stored password goes, but the
    // bank name survives, as the final text with flag 0 shows.
    QVERIFY(save(f, balance, false, {.name = QStringLiteral("Checking")}));
    QCOMPARE(balance->ofxPassword(), QStringLiteral(""));
    QCOMPARE(storedPassword(f, balance), QStringLiteral(""));
    QCOMPARE(text(f, QStringLiteral("SELECT useDirectConnect || ofxBankName FROM balance WHERE "
                                    "primaryKey = '%1'")
                         .arg(balance->primaryKey())),
             QStringLiteral("0Kept Bank"));
}

void TestBalanceSave::failedWriteLeavesRowsJournalMemoryAndPassword_data()
{
    QTest::addColumn<bool>("isNewItem");
    QTest::addColumn<QString>("trigger");

    // RAISE(ABORT) makes the matching statement fail with an error. Choosing the statement and the
    // table therefore chooses the step at which the save breaks off.
    const QString failing =
        QStringLiteral("CREATE TRIGGER failing BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'x'); "
                       "END");
    QTest::newRow("new: account row")
        << true << failing.arg(QStringLiteral("INSERT"), QStringLiteral("balance"));
    // A new account is inserted, so an UPDATE on balance hits the neighbour being moved down. For
    // an existing account the same trigger hits its own row.
    QTest::newRow("new: shifting a neighbour")
        << true << failing.arg(QStringLiteral("UPDATE"), QStringLiteral("balance"));
    QTest::newRow("new: opening transaction")
        << true << failing.arg(QStringLiteral("INSERT"), QStringLiteral("transactions"));
    QTest::newRow("existing: account row")
        << false << failing.arg(QStringLiteral("UPDATE"), QStringLiteral("balance"));
    // The edit changes the sum from 0 to 99, which needs an adjustment transaction, and inserting
    // that is what fails here.
    QTest::newRow("existing: adjustment")
        << false << failing.arg(QStringLiteral("INSERT"), QStringLiteral("transactions"));
}

void TestBalanceSave::failedWriteLeavesRowsJournalMemoryAndPassword()
{
    QFETCH(bool, isNewItem);
    QFETCH(QString, trigger);

    DownloadListener listener;
    BalanceFixture f;
    QVERIFY(f.isValid());
    f.balances->setDelegate(&listener);
    // A neighbour the new account would push down, and the account an edit changes.
    const BalancePtr neighbour = f.addAccount(Balance::kCash, QStringLiteral("Neighbour"));
    QVERIFY(neighbour);
    const BalancePtr existing = connectedAccount(f, Balance::kCash, QStringLiteral("Old"));
    QVERIFY(existing);
    const BalancePtr balance = isNewItem ? newAccount(Balance::kCash) : existing;
    // The new account is connected only by this save, so a download would start if it passed.
    if (!isNewItem) {
        existing->setUseDirectConnect(false);
        QVERIFY(f.balances->editObject(existing));
    }
    const QString oldPassword = isNewItem ? QString() : QStringLiteral("old");
    const qint32 neighbourIndex = neighbour->indexNumber();
    // Taken after the set-up is complete and before the trigger exists. A trigger installed
    // earlier would make the set-up itself fail.
    const QString before = storedState(f);
    QVERIFY(f.profile->exec(trigger));

    QVERIFY(!save(f, balance, isNewItem,
                  {.name = QStringLiteral("New"),
                   .sum = 99,
                   .useDirectConnect = true,
                   .password = QStringLiteral("new")}));
    // Gives a download that was queued by mistake the chance to run and be seen by the listener
    // checks below.
    f.settle();

    QCOMPARE(storedState(f), before);
    // The save was given the password new; after the failure the keychain must hold old again, or
    // nothing for the new account.
    QCOMPARE(storedPassword(f, balance), oldPassword);
    QCOMPARE(balance->ofxPassword(), isNewItem ? QStringLiteral("") : oldPassword);
    // The neighbour's place in memory is checked apart from its row, since undoing the database
    // write does not undo a changed object.
    QCOMPARE(neighbour->indexNumber(), neighbourIndex);
    QCOMPARE(listener.begins, 0);
    QVERIFY(listener.texts.isEmpty());
    if (isNewItem) {
        // A new account that failed to save must not remain findable, neither by its key nor in
        // the list of cash accounts.
        QVERIFY(!f.profile->provider().getObject(balance->primaryKey()));
        QVERIFY(!keys(f.balances->arrayCashAssets()).contains(balance->primaryKey()));
    } else {
        QCOMPARE(balance->name(), QStringLiteral("Old"));
        QCOMPARE(balance->sum(), 0.0);
        QVERIFY(!balance->useDirectConnect());
    }
    f.balances->setDelegate(nullptr);
}

void TestBalanceSave::refusedPasswordSavesNothing_data()
{
    QTest::addColumn<bool>("isNewItem");
    QTest::newRow("new account") << true;
    QTest::newRow("existing account") << false;
}

void TestBalanceSave::refusedPasswordSavesNothing()
{
    QFETCH(bool, isNewItem);

    BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr existing = connectedAccount(f, Balance::kCash, QStringLiteral("Old"));
    QVERIFY(existing);
    const BalancePtr balance = isNewItem ? newAccount(Balance::kCash) : existing;
    const QString oldPassword = isNewItem ? QString() : QStringLiteral("old");
    const QString before = storedState(f);
    // Switched on only now, because connectedAccount() needs the keychain to take the old password
    // first.
    f.profile->documents().keychain().setRefusingChanges(true);

    QVERIFY(!save(f, balance, isNewItem,
                  {.name = QStringLiteral("New"),
                   .sum = 5,
                   .useDirectConnect = true,
                   .password = QStringLiteral("new")}));
    f.settle();

    QCOMPARE(f.shell->errorAlerts(),
             QStringList{Strings::text("ErrorBankPasswordKeychainMessage")});
    QCOMPARE(storedState(f), before);
    QCOMPARE(storedPassword(f, balance), oldPassword);
    QCOMPARE(balance->ofxPassword(), isNewItem ? QStringLiteral("") : oldPassword);
    // A new account had no name before the save, so it must end up without one rather than with
    // the refused form's name.
    QCOMPARE(balance->name(), isNewItem ? QString() : QStringLiteral("Old"));
}

void TestBalanceSave::lockedKeychainDoesNotStopAnAccountWithoutBank()
{
    BalanceFixture f;
    QVERIFY(f.isValid());
    // The keychain refuses changes as in the test above, but this account has no direct connect
    // and no password to store. The save must succeed without an alert.
    f.profile->documents().keychain().setRefusingChanges(true);
    const BalancePtr balance = newAccount(Balance::kCash);
    QVERIFY(save(f, balance, true, {.name = QStringLiteral("Pocket"), .sum = 3}));
    QVERIFY(f.shell->errorAlerts().isEmpty());
}

void TestBalanceSave::unreadableKeychainNeverLosesTheStoredPassword_data()
{
    QTest::addColumn<bool>("databaseFails");
    // In one row the database refuses the write as well, in the other it would accept it. The
    // outcome must be the same, because the save has to stop at the unreadable keychain.
    QTest::newRow("database fails afterwards") << true;
    QTest::newRow("database would take it") << false;
}

void TestBalanceSave::unreadableKeychainNeverLosesTheStoredPassword()
{
    QFETCH(bool, databaseFails);

    BalanceFixture f;
    QVERIFY(f.isValid());
    const BalancePtr balance = connectedAccount(f, Balance::kCash, QStringLiteral("Old"));
    QVERIFY(balance);
    // As after a restart: the password was never read in this session.
    QVERIFY(balance->setOfxPassword(QString()));
    const QString before = storedState(f);
    if (databaseFails) {
        QVERIFY(f.profile->exec(QStringLiteral("CREATE TRIGGER failing BEFORE UPDATE ON balance "
                                               "BEGIN SELECT RAISE(ABORT, 'x'); END")));
    }
    {
        // Without reading the old password a save could not put it back after a later failure, so
        // it must give up before writing the new one. The block ends ahead of the checks, which
        // need a readable keychain.
        const UnreadableKeychain unreadable;
        QVERIFY(!save(f, balance, false,
                      {.name = QStringLiteral("New"),
                       .sum = 5,
                       .useDirectConnect = true,
                       .password = QStringLiteral("new")}));
    }
    f.settle();

    QCOMPARE(storedPassword(f, balance), QStringLiteral("old"));
    QCOMPARE(f.shell->errorAlerts(),
             QStringList{Strings::text("ErrorBankPasswordKeychainMessage")});
    QCOMPARE(storedState(f), before);
}

void TestBalanceSave::firstDownloadSpeaksOnlyWhenQueuedLast()
{
    const CountingLoader::Installed loader;
    const test::FakeNetworkReachability network;
    DownloadListener listener;
    BalanceFixture f;
    QVERIFY(f.isValid());
    f.balances->setDelegate(&listener);
    const BalancePtr updated = connectedAccount(f, Balance::kCash, QStringLiteral("Updated"));
    const BalancePtr balance = f.addAccount(Balance::kCash, QStringLiteral("Checking"));
    QVERIFY(updated && balance);

    // The download of another account is queued first; the first download of the account
    // connected now comes after it, so only that one may speak.
    QMutex gate;
    // The test holds the gate, so the first job on the queue waits and the two downloads pile up
    // behind it. Without this the first could finish before the second is queued, and would then
    // be the last one itself.
    gate.lock();
    f.balances->directConnectQueue().async([&gate] { QMutexLocker wait(&gate); });
    f.balances->downloadOfxTransactionsForItem(updated);
    QVERIFY(save(f, balance, false,
                 {.name = QStringLiteral("Checking"),
                  .useDirectConnect = true,
                  .password = QStringLiteral("secret")}));
    // Must come before settle(), which would otherwise wait for a job that cannot finish.
    gate.unlock();
    f.settle();

    // Both downloads ran, in the order they were queued; the single text below shows that the
    // earlier one stayed silent.
    QCOMPARE(CountingLoader::downloaded(),
             (QStringList{updated->primaryKey(), balance->primaryKey()}));
    QVERIFY(listener.items.isEmpty());
    QCOMPARE(listener.texts, QStringList{Strings::text("DirectConnectUpdateDataMessage")});
    f.balances->setDelegate(nullptr);
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file is included
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBalanceSave)
#include "tst_balancesave.moc"
