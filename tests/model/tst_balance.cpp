/*
 * Exercises Balance through its public interface: kinds, sums, the status computation, currency
 * conversion, the bank password and the keyed archive. Qt Test runs the private slots as separate
 * cases, and a slot ending in _data fills the table that its namesake reads row by row. Cases that
 * depend on a profile install a ScopedFakeProfile first and hang their doubles on it by plain
 * address. PendingStatusLogic holds requests until the test calls the stored callback, so the
 * state between asking and answering can be checked. Archive cases inspect the raw records as well
 * as the object read back.
 */
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/ModelArchive.h"
#include "model/OfxBalance.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItemWrapper.h"
#include "support/ArchiveForger.h"
#include "support/ArchiveRoundTrip.h"
#include "support/FakeProfileServices.h"
#include "support/TestDocuments.h"

#include <QSet>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>

using namespace dorvask;
using test::archived;
using test::decoded;

namespace {

// The keys of the archived object that holds the given key, "$class" left out.
QSet<QString> recordKeysHolding(const QByteArray& data, const QString& key)
{
    // A keyed archive is a property list that keeps its objects side by side in "$objects", so one
    // flat scan reaches nested objects too.
    const auto root = propertylist::read(data);
    if (!root)
        return {};
    for (const QVariant& object : root->toMap().value(QStringLiteral("$objects")).toList()) {
        // Entries that are not dictionaries, such as plain strings, turn into an empty map here
        // and fail the test below.
        const QVariantMap record = object.toMap();
        // The first match wins, so the caller has to pass a key that only the wanted kind of
        // record carries.
        if (record.contains(key)) {
            QSet<QString> keys(record.keyBegin(), record.keyEnd());
            keys.remove(QStringLiteral("$class"));
            return keys;
        }
    }
    // Unreadable data and a key that is nowhere both end in an empty set, which fails a comparison
    // with a filled one.
    return {};
}

// Takes every request and answers only when the test says so.
class PendingStatusLogic : public BalanceStatusLogic
{
public:
    struct Request
    {
        // Shared ownership keeps the account alive for as long as the request is stored.
        std::shared_ptr<Balance> balance;
        qint32 oldStatus;
        // Calling this delivers the result to the account; until then the computation counts as
        // asked for but unanswered.
        std::function<void(qint32)> complition;
    };
    QList<Request> requests;

    void calcStatus(const std::shared_ptr<Balance>& balance, qint32 oldStatus,
                    std::function<void(qint32)> complition) override
    {
        // The callback is stored and not called, so status() returns before any result exists.
        requests.append({balance, oldStatus, std::move(complition)});
    }
};

// Holds at most one record, which a test can fill or edit between two status calls.
class FixedOfxBalances : public OfxBalanceLookup
{
public:
    std::shared_ptr<OfxBalance> record;
    std::shared_ptr<OfxBalance> getObjectByBalancePrimaryKey(const QString& key) override
    {
        // Answers null without a record or for another key, so the record must carry the account's
        // primary key to be found.
        return record && record->balancePrimaryKey() == key ? record : nullptr;
    }
};

} // namespace

// Qt Test pairs a table with its case by name at run time, so renaming one slot means renaming its
// _data partner too.
class BalanceTest : public QObject
{
    Q_OBJECT

private slots:
    void newAccountStartsFromTheProfileDefaults();
    void kindsSayAssetAndCash_data();
    void kindsSayAssetAndCash();
    void sumChangesBeyondTheToleranceMakeTheStatusStale_data();
    void sumChangesBeyondTheToleranceMakeTheStatusStale();
    void sumSetWhileComputingAsksForAnotherRun();
    void smallStatusFollowsDirectConnectAndDownloadError_data();
    void smallStatusFollowsDirectConnectAndDownloadError();
    void firstStatusAnswersSmallStatusAndAsksTheLogicOnce();
    void vanishedBankDifferenceAsksAgain();
    void statusWithoutProfileOrSharedOwnerStartsNothing();
    void unusableRateCountsAsOne();
    void bankPasswordLivesUnderAccountAndProfileKey();
    void refusedKeychainWriteKeepsTheOldPassword();
    void archiveCarriesTheOwnKeysButNoPasswordAndReadsBackUncomputed();
    void mutuallyLinkedAccountsArchiveAndReadBack();
};

void BalanceTest::newAccountStartsFromTheProfileDefaults()
{
    // The currency is in place before the account is built, and the comparison is by pointer: the
    // account must refer to the profile's own object, not to an equal one.
    test::ScopedFakeProfile fake;
    fake.profile->currency = std::make_shared<Currency>();
    fake.profile->currency->setKey(QStringLiteral("EUR"));

    Balance account;
    QCOMPARE(account.currency(), fake.profile->currency);
    QVERIFY(account.calculateSum());
    QVERIFY(!account.calculateStatus());
    QCOMPARE(account.lastStatus(), 0);
    // QString compares null and empty text as equal, so this accepts both; the bank name below is
    // checked with isNull because there the difference matters.
    QCOMPARE(account.description(), QString(""));
    QVERIFY(account.ofxBankName().isNull());
    QCOMPARE(account.getClassLogic(), QString("BalanceLogic"));
}

void BalanceTest::kindsSayAssetAndCash_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("asset");
    QTest::addColumn<bool>("cash");
    // The four kinds cover all four combinations of the two flags, so neither flag can be derived
    // from the other.
    QTest::newRow("cash") << 0 << true << true;
    QTest::newRow("credit card") << 1 << false << true;
    QTest::newRow("other asset") << 2 << true << false;
    QTest::newRow("other liability") << 3 << false << false;
}

void BalanceTest::kindsSayAssetAndCash()
{
    QFETCH(int, kind);
    QFETCH(bool, asset);
    QFETCH(bool, cash);
    Balance account;
    account.setBalanceType(kind);
    QCOMPARE(account.isAsset(), asset);
    QCOMPARE(account.isCashAccount(), cash);
}

void BalanceTest::sumChangesBeyondTheToleranceMakeTheStatusStale_data()
{
    QTest::addColumn<double>("newSum");
    QTest::addColumn<bool>("staysCurrent");
    QTest::newRow("same") << 250.0 << true;
    // The step from 250 is 0.0000001, just under 2^-23 (about 0.00000012), so it counts as no
    // change.
    QTest::newRow("below 2^-23") << 250.0000001 << true;
    QTest::newRow("a cent") << 250.01 << false;
    QTest::newRow("down a cent") << 249.99 << false;
    // Comparisons with NaN are false, so a plain "difference greater than tolerance" check would
    // take it for unchanged; this row demands that it counts as a change.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
}

void BalanceTest::sumChangesBeyondTheToleranceMakeTheStatusStale()
{
    QFETCH(double, newSum);
    QFETCH(bool, staysCurrent);
    test::ScopedFakeProfile fake;
    PendingStatusLogic logic;
    fake.profile->statusLogic = &logic;

    auto account = std::make_shared<Balance>();
    account->setSum(250);
    account->status([](qint32) {});
    // The flag is true although the logic has not answered: asking is enough to mark the status as
    // current.
    QVERIFY(account->calculateStatus());

    account->setSum(newSum);
    QCOMPARE(account->calculateStatus(), staysCurrent);
}

void BalanceTest::sumSetWhileComputingAsksForAnotherRun()
{
    Balance account;
    account.setSum(10);
    QVERIFY(!account.needRecalculateSum());

    // During a computation a new sum is still stored at once, but the flag asks for another run
    // because the running one may have started from older data.
    account.setCalculatingSum(true);
    account.setSum(20);
    QVERIFY(account.needRecalculateSum());
    QCOMPARE(account.sum(), 20.0);
}

void BalanceTest::smallStatusFollowsDirectConnectAndDownloadError_data()
{
    QTest::addColumn<bool>("directConnect");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("expected");
    QTest::newRow("off") << false << false << 0;
    // An error counts only while direct connect is on. With both, the result is 8 alone and not 4
    // + 8 = 12.
    QTest::newRow("off, with an error") << false << true << 0;
    QTest::newRow("on") << true << false << 4;
    QTest::newRow("on, download failed") << true << true << 8;
}

void BalanceTest::smallStatusFollowsDirectConnectAndDownloadError()
{
    QFETCH(bool, directConnect);
    QFETCH(bool, failed);
    QFETCH(int, expected);
    Balance account;
    account.setUseDirectConnect(directConnect);
    if (failed)
        account.setUpdateError(BankError(QStringLiteral("timed out")));
    QCOMPARE(account.smallStatus(), expected);
}

void BalanceTest::firstStatusAnswersSmallStatusAndAsksTheLogicOnce()
{
    test::ScopedFakeProfile fake;
    PendingStatusLogic logic;
    fake.profile->statusLogic = &logic;
    auto account = std::make_shared<Balance>();
    account->setUseDirectConnect(true);

    QList<qint32> answers;
    // The return value is the immediate answer, taken from the small status; the computed bits
    // arrive later through the callback.
    QCOMPARE(account->status([&answers](qint32 bits) { answers.append(bits); }), 4);
    QCOMPARE(logic.requests.size(), 1);
    QCOMPARE(logic.requests[0].balance, account);
    QCOMPARE(logic.requests[0].oldStatus, 4);
    QVERIFY(answers.isEmpty());

    // Completing the request both calls the waiting callback and stores the bits as the last
    // status.
    logic.requests[0].complition(5);
    QCOMPARE(answers, QList<qint32>{5});
    QCOMPARE(account->lastStatus(), 5);

    // Current bits without a bank difference start nothing.
    QCOMPARE(account->status([](qint32) {}), 5);
    // 5 is 4 + 1 and lacks the bank difference bit, which is 2, so the stored answer stands.
    QCOMPARE(logic.requests.size(), 1);

    // Unlike status(), this asks again even though the bits are current, and hands over the stored
    // 5 as the old status.
    account->refreshStatus();
    QCOMPARE(logic.requests.size(), 2);
    QCOMPARE(logic.requests[1].oldStatus, 5);
}

void BalanceTest::vanishedBankDifferenceAsksAgain()
{
    test::ScopedFakeProfile fake;
    PendingStatusLogic logic;
    FixedOfxBalances reported;
    fake.profile->statusLogic = &logic;
    fake.profile->ofxBalances = &reported;
    auto account = std::make_shared<Balance>();
    account->setSum(50);
    reported.record = std::make_shared<OfxBalance>();
    // The lookup goes by primary key, so without this the account would have no bank figure to
    // compare with.
    reported.record->setBalancePrimaryKey(account->primaryKey());
    reported.record->setOfxBalance(100);

    account->status([](qint32) {});
    logic.requests[0].complition(Balance::kStatusSumDiffersFromBank);
    QCOMPARE(account->status([](qint32) {}), 2);
    // The bank's 100 still differs from the account's 50, so the stored bit is right and no new
    // request is due.
    QCOMPARE(logic.requests.size(), 1);

    // The bank now reports what the account holds.
    reported.record->setOfxBalance(50.00000001);
    QCOMPARE(account->status([](qint32) {}), 2);
    // 50.00000001 is within the tolerance of 50, so the stored bit is out of date. The call still
    // returns the old 2, because the new result is only requested at this point.
    QCOMPARE(logic.requests.size(), 2);
}

void BalanceTest::statusWithoutProfileOrSharedOwnerStartsNothing()
{
    // No shared pointer owns this account, so there is none to hand to calcStatus. Even with a
    // logic installed it falls back to the small status.
    Balance onTheStack;
    onTheStack.setUseDirectConnect(true);
    {
        test::ScopedFakeProfile fake;
        PendingStatusLogic logic;
        fake.profile->statusLogic = &logic;
        QCOMPARE(onTheStack.status([](qint32) {}), 4);
        QVERIFY(logic.requests.isEmpty());
    }
    // The fake profile ended with the block above, so this account has a shared owner but no logic
    // to ask; 8 is again the small status.
    auto account = std::make_shared<Balance>();
    account->setUseDirectConnect(true);
    account->setUpdateError(BankError(QStringLiteral("refused")));
    QCOMPARE(account->status([](qint32) {}), 8);
}

void BalanceTest::unusableRateCountsAsOne()
{
    // The setter refuses 0, but an archive from elsewhere may carry it.
    auto forged =
        std::make_shared<test::ArchiveForger>(QStringLiteral("Currency"), [](KeyedArchiver& coder) {
            // The forged record goes under the class name Currency, so it is decoded as one
            // without passing the setter's check.
            coder.encodeObject(QStringLiteral("XTS"), QStringLiteral("primaryKey"));
            coder.encodeObject(QStringLiteral("XTS"), QStringLiteral("key"));
            coder.encodeDouble(0, QStringLiteral("rate"));
        });
    const auto zeroRate = decoded<Currency>(archived(forged));
    QVERIFY(zeroRate);
    QCOMPARE(zeroRate->rate(), 0.0);
    QVERIFY(!zeroRate->setRate(0));

    Balance account;
    account.setCurrency(zeroRate);
    account.setSum(250);
    account.setLimit(-1000);
    // Dividing by the stored 0 would give infinity; taking the rate as 1 leaves 250 as it is.
    QCOMPARE(account.defaultCurrencySum(), 250.0);
    QCOMPARE(account.defaultCurrencyLimit(), -1000.0);

    auto euro = std::make_shared<Currency>();
    QVERIFY(euro->setRate(4));
    account.setCurrency(euro);
    // Conversion divides by the rate: 250 / 4 = 62.5.
    QCOMPARE(account.defaultCurrencySum(), 62.5);

    // One whose inverse overflows is refused and, when stored, counts as 1 as well.
    QVERIFY(!euro->setRate(1e-310));
    auto tiny =
        std::make_shared<test::ArchiveForger>(QStringLiteral("Currency"), [](KeyedArchiver& coder) {
            coder.encodeObject(QStringLiteral("XTS"), QStringLiteral("primaryKey"));
            coder.encodeObject(QStringLiteral("XTS"), QStringLiteral("key"));
            // This is not zero, so a check for zero alone would let it through, yet 1 / 1e-310 is
            // beyond the largest double, about 1.8e308.
            coder.encodeDouble(1e-310, QStringLiteral("rate"));
        });
    const auto tinyRate = decoded<Currency>(archived(tiny));
    QVERIFY(tinyRate);
    account.setCurrency(tinyRate);
    QCOMPARE(account.defaultCurrencySum(), 250.0);
}

void BalanceTest::bankPasswordLivesUnderAccountAndProfileKey()
{
    test::TestDocuments documents;
    test::ScopedFakeProfile fake;
    fake.profile->profileKey = QStringLiteral("P");
    Balance account;
    account.setPrimaryKey(QStringLiteral("A"));
    QCOMPARE(account.keychainKey(), QString("A-P"));

    QCOMPARE(account.ofxPassword(), QString(""));
    QVERIFY(account.setOfxPassword(QStringLiteral("s3cret")));
    // A fresh wrapper reads the keychain itself, so a value merely remembered by the account would
    // not pass.
    QCOMPARE(KeychainItemWrapper(QStringLiteral("A-P")).password(), QString("s3cret"));
    // The profile's own item (account "P") is left alone.
    QCOMPARE(KeychainItemWrapper(QStringLiteral("P")).loadStatus(), KeychainStatus::NotFound);

    // Kept once known; a null text forgets it and the keychain is read again.
    QVERIFY(KeychainItemWrapper(QStringLiteral("A-P")).setPassword(QStringLiteral("changed")));
    QCOMPARE(account.ofxPassword(), QString("s3cret"));
    // Forgetting reports success and leaves the stored item alone, as the next read still finds
    // "changed".
    QVERIFY(account.setOfxPassword(QString()));
    QCOMPARE(account.ofxPassword(), QString("changed"));

    // Without an open profile there is no item to keep it in.
    fake.profile->profileKey.clear();
    Balance other;
    QVERIFY(!other.setOfxPassword(QStringLiteral("x")));
    // The one item is "A-P": the refused write left nothing behind.
    QCOMPARE(documents.keychain().itemCount(), 1);
}

void BalanceTest::refusedKeychainWriteKeepsTheOldPassword()
{
    test::TestDocuments documents;
    test::ScopedFakeProfile fake;
    fake.profile->profileKey = QStringLiteral("P");
    Balance account;
    account.setPrimaryKey(QStringLiteral("A"));
    QVERIFY(account.setOfxPassword(QStringLiteral("old")));

    documents.keychain().setRefusingChanges(true);
    QVERIFY(!account.setOfxPassword(QStringLiteral("new")));
    // If the account remembered the new text before the write succeeded, it would answer "new"
    // while the keychain still held "old".
    QCOMPARE(account.ofxPassword(), QString("old"));
    QCOMPARE(KeychainItemWrapper(QStringLiteral("A-P")).password(), QString("old"));
}

void BalanceTest::archiveCarriesTheOwnKeysButNoPasswordAndReadsBackUncomputed()
{
    test::TestDocuments documents;
    test::ScopedFakeProfile fake;
    fake.profile->profileKey = QStringLiteral("P");
    fake.profile->currency = std::make_shared<Currency>();
    fake.profile->currency->setKey(QStringLiteral("USD"));
    PendingStatusLogic logic;
    fake.profile->statusLogic = &logic;

    auto account = std::make_shared<Balance>();
    account->setName(QStringLiteral("Giro"));
    account->setSum(1234.5);
    account->setLimit(500);
    account->setBalanceType(Balance::kCreditCard);
    account->setUseDirectConnect(true);
    account->setOfxUser(QStringLiteral("ann"));
    account->setOfxFIUrl(QStringLiteral("https://bank.example/ofx"));
    const QDateTime lastUpdate(QDate(2013, 5, 17), QTime(14, 3, 22), Qt::UTC);
    account->setOfxLastUpdateDate(lastUpdate);
    auto salary = std::make_shared<Categories>();
    salary->setName(QStringLiteral("Salary"));
    salary->setCategoryArray(Categories::CategoryList{});
    account->setIncomeCategoryArray({salary});
    QVERIFY(account->setOfxPassword(QStringLiteral("hunter2")));
    // Makes the live account's status current, so the false flag after reading back shows that
    // this state is not archived.
    account->status([](qint32) {});

    const QByteArray data = archived(account);
    QVERIFY(!data.isEmpty());
    // ASCII text stands in a property list byte for byte, so a plain search would find the
    // password.
    QVERIFY(!data.contains("hunter2"));

    // The archive also holds records for the category and the currency; "ofxUser" picks out the
    // account's.
    QSet<QString> ownKeys = recordKeysHolding(data, QStringLiteral("ofxUser"));
    for (const char* base : {"primaryKey", "name", "imageName", "isDeleted"})
        QVERIFY2(ownKeys.remove(QLatin1String(base)), base);
    // The sets must match exactly, so adding, renaming or dropping an archived key fails here and
    // calls for a deliberate change to this list.
    const QSet<QString> expected{"sum",
                                 "limit",
                                 "balanceType",
                                 "description",
                                 "currency",
                                 "indexNumber",
                                 "linksArray",
                                 "incomeCategoryArray",
                                 "outcomeCategoryArray",
                                 "useReconcile",
                                 "useDirectConnect",
                                 "ofxAccountId",
                                 "ofxAccountType",
                                 "ofxAppId",
                                 "ofxAppVersion",
                                 "ofxBankId",
                                 "ofxBankName",
                                 "ofxBrokerId",
                                 "ofxDescription",
                                 "ofxFIBrokerId",
                                 "ofxFIId",
                                 "ofxFIOrganization",
                                 "ofxFIUrl",
                                 "ofxLastUpdateDate",
                                 "ofxServiceType",
                                 "ofxUpdateFromDate",
                                 "ofxUser"};
    // A set swallows duplicates, so the count catches a key listed twice.
    QCOMPARE(expected.size(), 27);
    QCOMPARE(ownKeys, expected);

    const auto back = decoded<Balance>(data);
    QVERIFY(back);
    QCOMPARE(back->primaryKey(), account->primaryKey());
    QCOMPARE(back->name(), QString("Giro"));
    QCOMPARE(back->sum(), 1234.5);
    QCOMPARE(back->limit(), 500.0);
    QCOMPARE(back->balanceType(), Balance::kCreditCard);
    QVERIFY(back->useDirectConnect());
    QCOMPARE(back->ofxUser(), QString("ann"));
    QCOMPARE(back->ofxFIUrl(), QString("https://bank.example/ofx"));
    QCOMPARE(back->ofxLastUpdateDate(), lastUpdate);
    // The key is written even for a date that was never set, and it must come back as null.
    QVERIFY(back->ofxUpdateFromDate().isNull());
    QCOMPARE(back->currency()->key(), QString("USD"));
    QCOMPARE(back->incomeCategoryArray().size(), 1);
    QCOMPARE(back->incomeCategoryArray()[0]->name(), QString("Salary"));
    // A new account starts with this flag true; one read back has it false.
    QVERIFY(!back->calculateSum());
    QVERIFY(!back->calculateStatus());
    QCOMPARE(back->lastStatus(), 0);
}

void BalanceTest::mutuallyLinkedAccountsArchiveAndReadBack()
{
    auto cash = std::make_shared<Balance>();
    cash->setName(QStringLiteral("Cash"));
    auto loan = std::make_shared<Balance>();
    loan->setName(QStringLiteral("Loan"));
    loan->setBalanceType(Balance::kOtherLiability);
    cash->setLinksArray({loan});
    loan->setLinksArray({cash});
    auto fuel = std::make_shared<Categories>();
    fuel->setCategoryArray(Categories::CategoryList{});
    // This makes a second loop, from the account to its category and back, beside the one between
    // the two accounts.
    fuel->setDefaultCashFlow(cash);
    cash->setOutcomeCategoryArray({fuel});

    const auto back = decoded<Balance>(archived(cash));
    QVERIFY(back);
    QCOMPARE(back->linksArray().size(), 1);
    QCOMPARE(back->linksArray()[0]->name(), QString("Loan"));
    // The way back to the account being written is left out, so the archive has no loop.
    QVERIFY(back->linksArray()[0]->linksArray().isEmpty());
    QVERIFY(!back->outcomeCategoryArray()[0]->defaultCashFlow());

    // The live objects refer to each other; let them go.
    cash->setLinksArray({});
    // Emptying one side is enough: loan and fuel may still refer to cash, but nothing leads back
    // from it.
    cash->setOutcomeCategoryArray({});
}

// Runs with a core application only, so no display is needed; the moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(BalanceTest)
#include "tst_balance.moc"
