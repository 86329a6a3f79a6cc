/*
 * Checks what a transaction takes from the current profile when it is made, what a copy keeps, how
 * titles, icons and amounts are chosen for each kind, and what an archive carries. Household
 * supplies named accounts, a nested category and a payee; its transaction() attaches accounts from
 * a short comma-separated list, so that a table row can describe a whole transaction. Constructors
 * and conversions read the current profile, which init replaces before each row and cleanup drops,
 * so changes to the profile must be made before the call that reads them. Archive tests use both
 * real objects and forged records with fields left out.
 */
#include "foundation/DateWithString.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "foundation/Strings.h"
#include "model/Attachment.h"
#include "model/AudioAttachment.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/ImageAttachment.h"
#include "model/ModelArchive.h"
#include "model/OfxBalance.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "support/ArchiveForger.h"
#include "support/ArchiveRoundTrip.h"
#include "support/FakeProfileServices.h"
#include "support/ScopedTimeZone.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace dorvask;
using test::archived;
using test::decoded;

namespace {

// Each kind gets an icon name of its own, such as type2 for a transfer, so the picture test can
// tell a fall back to the kind from an icon supplied by an account or category.
std::shared_ptr<TransactionType> kind(qint32 identifier)
{
    auto type = std::make_shared<TransactionType>();
    type->setPrimaryKey(TransactionType::primaryKeyForIndentifier(identifier));
    type->setIdentifier(identifier);
    type->setImageName(QStringLiteral("type%1").arg(identifier));
    return type;
}

// A transaction for entry whose kind the user then picked.
std::shared_ptr<Transaction> transactionOf(qint32 identifier)
{
    // The constructor takes its starting values from the current profile; the kind is set
    // afterwards and replaces whichever one the profile supplied.
    auto transaction = std::make_shared<Transaction>();
    transaction->setTransactionType(kind(identifier));
    return transaction;
}

// A currency as another device may send it: the rate is whatever was decoded, 0 included.
std::shared_ptr<Currency> currencyAt(const QString& code, double rate)
{
    auto currency = std::make_shared<Currency>(Currency::blank);
    currency->setKey(code);
    // setRate refuses 0, so for 0 the call is skipped and the blank currency keeps the rate it was
    // built with. Negative rates are skipped in the same way; a positive one that setRate refuses,
    // such as infinity, gives null.
    if (rate > 0 && !currency->setRate(rate))
        return nullptr;
    return currency;
}

std::shared_ptr<Balance> account(const QString& name, const QString& icon = QString())
{
    auto balance = std::make_shared<Balance>();
    balance->setName(name);
    balance->setImageName(icon);
    return balance;
}

// A small household: two cash accounts, a house bought on a mortgage, and the category Garden
// under House.
struct Household
{
    // The members are built in this order before the constructor body names the categories and the
    // payee. A const Household still lets a test change these objects, because constness of a
    // shared_ptr does not extend to what it points to.
    std::shared_ptr<Balance> wallet = account(QStringLiteral("Wallet"), QStringLiteral("wallet"));
    std::shared_ptr<Balance> savings = account(QStringLiteral("Savings"));
    std::shared_ptr<Balance> cottage =
        account(QStringLiteral("Cottage"), QStringLiteral("cottage"));
    // Left without an icon on purpose of the picture table: its repayment row needs a liability
    // that has none.
    std::shared_ptr<Balance> mortgage = account(QStringLiteral("Mortgage"));
    // transaction() does not attach this account, so it can stand for a register that has nothing
    // to do with the transaction.
    std::shared_ptr<Balance> other = account(QStringLiteral("Other"));
    std::shared_ptr<Categories> house = std::make_shared<Categories>();
    std::shared_ptr<Categories> garden = std::make_shared<Categories>();
    std::shared_ptr<Payee> ann = std::make_shared<Payee>();

    Household()
    {
        house->setName(QStringLiteral("House"));
        garden->setName(QStringLiteral("Garden"));
        garden->setImageName(QStringLiteral("garden"));
        // The parent makes the category read as "House: Garden" in titles and in the log line.
        garden->setParentCategory(house);
        ann->setName(QStringLiteral("Ann"));
    }

    std::shared_ptr<Balance> accountNamed(const QString& name) const
    {
        if (name == QLatin1String("wallet"))
            return wallet;
        if (name == QLatin1String("savings"))
            return savings;
        if (name == QLatin1String("cottage"))
            return cottage;
        if (name == QLatin1String("mortgage"))
            return mortgage;
        if (name == QLatin1String("other"))
            return other;
        // An empty or unknown name gives null. The register table uses the empty name for a call
        // without any account.
        return nullptr;
    }

    // The accounts each kind carries: the wallet pays, the savings account receives transfers.
    std::shared_ptr<Transaction> transaction(qint32 identifier, const QString& accounts) const
    {
        auto transaction = transactionOf(identifier);
        // Skipping empty parts turns an empty string into an empty list, so such a row gets a
        // transaction without accounts. A word other than the four below is ignored without
        // notice, which makes a typing error in a table look like a missing account.
        const QStringList names = accounts.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (names.contains(QLatin1String("cash")))
            transaction->setCashFlow(wallet);
        if (names.contains(QLatin1String("second")))
            transaction->setSecondCashFlow(savings);
        if (names.contains(QLatin1String("asset")))
            transaction->setAssets(cottage);
        if (names.contains(QLatin1String("liability")))
            transaction->setLiabilities(mortgage);
        return transaction;
    }
};

// Creates the missing folders first, since QFile does not. QVERIFY and QCOMPARE leave only this
// helper when they fail: the test is marked as failed, but its caller carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void writePicture(const QString& path, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    // The format is named explicitly because QImage would otherwise derive it from the suffix, and
    // the .ppng suffix used below is not one it knows.
    QVERIFY(picture.save(path, "PNG"));
}

// The record of the archive's $objects that holds the key.
QVariantMap recordWithKey(const QByteArray& data, const QString& key)
{
    // Data that cannot be read becomes an invalid QVariant, then an empty map and an empty list,
    // so the function ends with an empty record and the caller's comparison fails.
    const QVariantMap root = propertylist::read(data).value_or(QVariant()).toMap();
    for (const QVariant& object : root.value(QStringLiteral("$objects")).toList()) {
        // An entry that is not a dictionary, such as a plain string, converts to an empty map and
        // is passed over. The first record with the key wins.
        const QVariantMap record = object.toMap();
        if (record.contains(key))
            return record;
    }
    return {};
}

} // namespace

// init and cleanup surround every data row, but a _data slot runs before init, so tables must not
// use m_profile.
class TransactionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entryTransactionTakesLastKindAndDefaultClassNeutralOneNoClass();
    void copyKeepsKeyAndSharesRuleButLeavesStatementDetailsOut();
    void titles_data();
    void titles();
    void fittedTitleFallsBackWhenThereIsNoTitle_data();
    void fittedTitleFallsBackWhenThereIsNoTitle();
    void transactionImage_data();
    void transactionImage();
    void registerAmounts_data();
    void registerAmounts();
    void defaultCurrencyAmounts_data();
    void defaultCurrencyAmounts();
    void classTypeTitle_data();
    void classTypeTitle();
    void logLineTakesUserTextsLiterally();
    void archiveRoundTripKeepsEveryArchivedField();
    void isClearedIsArchivedAsNumber_data();
    void isClearedIsArchivedAsNumber();
    void archiveCarriesAttachmentsAsTheyAreOnDisk();
    void allowListReadsEveryEntityClass_data();
    void allowListReadsEveryEntityClass();

private:
    std::unique_ptr<test::ScopedTimeZone> m_zone;
    // Lives for one row only. A test may reset it early to see how the model behaves without a
    // profile.
    std::unique_ptr<test::ScopedFakeProfile> m_profile;
};

void TransactionTest::initTestCase()
{
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    m_zone = std::make_unique<test::ScopedTimeZone>(
        "Europe/Berlin", QLocale(QLocale::English, QLocale::UnitedStates));
}

void TransactionTest::init()
{
    m_profile = std::make_unique<test::ScopedFakeProfile>();
    // Rate 1 makes this currency neutral in conversions: an amount without an account of its own
    // keeps its number.
    m_profile->profile->currency = currencyAt(QStringLiteral("USD"), 1);
    // The class a transaction for entry receives by default; tests that expect no class have to
    // clear it or use initClear.
    m_profile->profile->classType = std::make_shared<ClassType>();
}

void TransactionTest::cleanup()
{
    // Harmless when the test has already reset the pointer itself.
    m_profile.reset();
}

void TransactionTest::entryTransactionTakesLastKindAndDefaultClassNeutralOneNoClass()
{
    // The settings store remembers an income as the kind entered last.
    const auto income = kind(TransactionType::Income);
    m_profile->profile->transactionType = income;

    const auto forEntry = std::make_shared<Transaction>();
    // Takes the same remembered kind as the ordinary constructor and differs in the class, which
    // stays null.
    const auto neutral = Transaction::initClear();

    // Comparing shared pointers compares addresses, so this asks for the very object the profile
    // holds and not for an equal one.
    QCOMPARE(forEntry->transactionType(), income);
    QCOMPARE(neutral->transactionType(), income);
    QVERIFY(forEntry->isIncome());
    QCOMPARE(forEntry->classType(), m_profile->profile->classType);
    QVERIFY(!neutral->classType());

    for (const auto& transaction : {forEntry, neutral}) {
        QVERIFY(transaction->isCleared());
        QVERIFY(transaction->isQuantitative());
        QVERIFY(transaction->periodicity());
        QCOMPARE(transaction->periodicity()->periodicityType(), 0);
        QCOMPARE(transaction->currency(), m_profile->profile->currency);
        QVERIFY(!transaction->hasPlanTransaction());
        QVERIFY(transaction->isRegistered());
        // Empty texts, not missing ones: the logic stores them as they are.
        QCOMPARE(transaction->ofxMEMO(), QStringLiteral(""));
        // Needed beside the comparison above, which would also accept a null string.
        QVERIFY(!transaction->ofxMEMO().isNull());
        QVERIFY(!transaction->checkNumber().isNull());
        QVERIFY(!transaction->balanceAdjasmentPK().isNull());
    }
    // Two new transactions must not share a recurrence rule, or changing the series of one would
    // change the other. Sharing is reserved for copyTransaction.
    QVERIFY(forEntry->periodicity() != neutral->periodicity());
    QVERIFY(forEntry->primaryKey() != neutral->primaryKey());

    // Without an open profile there is no kind and no class to take, and nothing to crash on.
    m_profile.reset();
    for (const auto& transaction : {std::make_shared<Transaction>(), Transaction::initClear()}) {
        QVERIFY(!transaction->transactionType());
        QVERIFY(!transaction->classType());
        QVERIFY(!transaction->currency());
        // The register title has to cope with a transaction that has no kind to name and gives an
        // empty text.
        QCOMPARE(transaction->titleStringForBalance(), QStringLiteral(""));
    }
}

void TransactionTest::copyKeepsKeyAndSharesRuleButLeavesStatementDetailsOut()
{
    const Household home;
    const auto original =
        home.transaction(TransactionType::Repayment, QStringLiteral("cash,liability"));
    // The values differ from those of a new transaction, so a field forgotten by the copy shows
    // up. They also form a consistent repayment: 200 principal, 25 interest and 50 extra make 275.
    original->setSum(275);
    original->setCount(3);
    original->setInterest(25);
    original->setPrincipal(200);
    original->setExtraPayment(50);
    original->setDescription(QStringLiteral("June"));
    original->setCategory(home.garden);
    original->setPayee(home.ann);
    original->setTransactionClassType(Transaction::Automatic);
    original->setPlanPrimaryKey(QStringLiteral("TEMPLATE-1"));
    original->setPlanDate(QDateTime(QDate(2013, 6, 1), QTime(0, 0)));
    original->setIsCleared(false);
    original->setCheckNumber(QStringLiteral("7"));
    original->setIndexNumber(4);
    original->setOfxId(QStringLiteral("FITID-9"));
    original->setOfxMEMO(QStringLiteral("statement memo"));
    original->setOfxNAME(QStringLiteral("statement name"));
    original->setBalance(1234);
    original->setCalculateBalance(true);
    // The original took the profile's class when it was made. Clearing it checks that the copy
    // takes over the missing class too and does not keep the default it starts with.
    original->setClassType(nullptr);
    // The copy starts as a transaction for entry; none of those values may stay in it.
    m_profile->profile->transactionType = kind(TransactionType::Income);

    const auto copy = original->copyTransaction();

    QVERIFY(copy != original);
    // The copy stands for the same transaction and keeps its key, unlike a new transaction, which
    // gets a key of its own.
    QCOMPARE(copy->primaryKey(), original->primaryKey());
    QCOMPARE(copy->periodicity(), original->periodicity());
    QCOMPARE(copy->transactionType(), original->transactionType());
    QVERIFY(!copy->classType());
    // Accounts, category and payee are shared with the original, not duplicated: the comparison is
    // by address, so renaming one shows in both transactions.
    QCOMPARE(copy->liabilities(), home.mortgage);
    QCOMPARE(copy->cashFlow(), home.wallet);
    QCOMPARE(copy->category(), home.garden);
    QCOMPARE(copy->payee(), home.ann);
    QCOMPARE(copy->sum(), 275.0);
    QCOMPARE(copy->count(), 3.0);
    QCOMPARE(copy->principal(), 200.0);
    QCOMPARE(copy->extraPayment(), 50.0);
    QCOMPARE(copy->interest(), 25.0);
    QCOMPARE(copy->description(), QStringLiteral("June"));
    QCOMPARE(copy->date(), original->date());
    QCOMPARE(copy->transactionClassType(), qint32(Transaction::Automatic));
    QCOMPARE(copy->planPrimaryKey(), QStringLiteral("TEMPLATE-1"));
    QCOMPARE(copy->planDate(), original->planDate());
    QVERIFY(!copy->isCleared());
    QCOMPARE(copy->checkNumber(), QStringLiteral("7"));
    QCOMPARE(copy->indexNumber(), 4);
    QCOMPARE(copy->ofxId(), QStringLiteral("FITID-9"));

    // The statement's memo and name and the register balance are back at the values of a new
    // transaction, although the statement id just above was carried over.
    QCOMPARE(copy->ofxMEMO(), QStringLiteral(""));
    QCOMPARE(copy->ofxNAME(), QStringLiteral(""));
    QCOMPARE(copy->balance(), 0.0);
    QVERIFY(!copy->calculateBalance());

    // One rule for both: ending the series of one ends it for the other.
    original->periodicity()->setEndDate(QDateTime(QDate(2014, 1, 1), QTime(0, 0)));
    QCOMPARE(copy->periodicity()->endDate(), QDateTime(QDate(2014, 1, 1), QTime(0, 0)));
}

void TransactionTest::titles_data()
{
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<bool>("withCategory");
    QTest::addColumn<QString>("checkNumber");
    QTest::addColumn<bool>("withPayee");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QString>("oneLine");
    QTest::addColumn<QString>("registerTitle");

    // A null string means that there is no title. It is not the same as the empty title of an
    // opening balance without an account, and the test checks the difference.
    const QString none;
    // For an expense the category moves into the title and is left out of the second text, which
    // then holds just the payee. The one-line form puts the second text in brackets after the
    // title.
    QTest::newRow("expense: the category is the title, not repeated")
        << 0 << "cash" << true << "" << true << ""
        << "House: Garden"
        << "Ann"
        << "House: Garden (Ann)"
        << "House: Garden";
    // Without a category an expense has no title, and the one-line form is the second text without
    // brackets. The register title stays null here, because there is a second text to show.
    QTest::newRow("expense without category, with memo")
        << 0 << "cash" << false << "" << false << "lunch" << none << "lunch"
        << "lunch" << none;
    // With neither title nor second text, both the one-line form and the register title fall back
    // to the name of the kind.
    QTest::newRow("expense with nothing to show")
        << 0 << "cash" << false << "" << false << "" << none << ""
        << "Expense"
        << "Expense";
    QTest::newRow("income with only payee Ann")
        << 1 << "cash" << false << "" << true << "" << none << "Ann"
        << "Ann" << none;
    // A transfer is titled by its two accounts, source first.
    QTest::newRow("transfer with only memo rent")
        << 2 << "cash,second" << false << "" << false << "rent"
        << "Wallet > Savings"
        << "rent"
        << "Wallet > Savings (rent)"
        << "Wallet > Savings";
    // One account is not enough for a transfer title: it becomes null, and the kind takes its
    // place as it does for an empty expense.
    QTest::newRow("transfer missing its target")
        << 2 << "cash" << false << "" << false << "" << none << ""
        << "Transfer"
        << "Transfer";
    // The second text lists category, cheque number and memo in this order, separated by spaces,
    // with # before the cheque number. The title is the asset, so the category is not a repetition
    // here.
    QTest::newRow("asset sale: category, cheque and memo")
        << 4 << "cash,asset" << true << "7" << false << "fence"
        << "Cottage"
        << "House: Garden #7 fence"
        << "Cottage (House: Garden #7 fence)"
        << "Cottage";
    QTest::newRow("cheque alone") << 5 << "cash,liability" << false << "5" << false << ""
                                  << "Mortgage"
                                  << "#5"
                                  << "Mortgage (#5)"
                                  << "Mortgage";
    // The paying account does not step in for the missing liability; the title is null.
    QTest::newRow("repayment missing its liability")
        << 6 << "cash" << false << "" << false << "" << none << ""
        << "Repayment"
        << "Repayment";
    // The title names the account, but the register title names the kind, since inside the
    // account's own register its name would say nothing.
    QTest::newRow("opening balance: the account, its register shows the kind")
        << 7 << "cash" << false << "" << false << ""
        << "Wallet"
        << ""
        << "Wallet"
        << "Opening Balance";
    // With no cash account attached, the title comes from the liability.
    QTest::newRow("adjustment of an account kept as liability")
        << 8 << "liability" << false << "" << false << ""
        << "Mortgage"
        << ""
        << "Mortgage"
        << "Balance Adjustment";
    // The title is empty but not null here, unlike the kinds above that lack an account. The
    // one-line form still names the kind.
    QTest::newRow("opening balance without account") << 7 << "" << false << "" << false << ""
                                                     << ""
                                                     << ""
                                                     << "Opening Balance"
                                                     << "Opening Balance";
}

void TransactionTest::titles()
{
    QFETCH(qint32, identifier);
    QFETCH(QString, accounts);
    QFETCH(bool, withCategory);
    QFETCH(QString, checkNumber);
    QFETCH(bool, withPayee);
    QFETCH(QString, memo);
    QFETCH(QString, title);
    QFETCH(QString, secondary);
    QFETCH(QString, oneLine);
    QFETCH(QString, registerTitle);

    const Household home;
    const auto transaction = home.transaction(identifier, accounts);
    if (withCategory)
        transaction->setCategory(home.garden);
    // Set in every row; an empty text counts as no cheque number and leaves no # in the second
    // text.
    transaction->setCheckNumber(checkNumber);
    if (withPayee)
        transaction->setPayee(home.ann);
    transaction->setDescription(memo);

    QCOMPARE(transaction->titleString(), title);
    // A null title and an empty one compare as equal in the line above, yet the fitted title
    // treats them differently, so the null state is checked separately.
    QCOMPARE(transaction->titleString().isNull(), title.isNull());
    QCOMPARE(transaction->descriptionStringForTitle(), secondary);
    QCOMPARE(transaction->titleStringWithDescription(), oneLine);
    QCOMPARE(transaction->titleStringForBalance(), registerTitle);
    QCOMPARE(transaction->titleStringForBalance().isNull(), registerTitle.isNull());
}

void TransactionTest::fittedTitleFallsBackWhenThereIsNoTitle_data()
{
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("expected");

    QTest::newRow("title and memo") << 2 << "cash,second"
                                    << "rent"
                                    << "Wallet > Savings (rent)";
    QTest::newRow("no title: the memo") << 0 << "cash"
                                        << "lunch"
                                        << "lunch";
    QTest::newRow("no title, no memo: the kind") << 0 << "cash"
                                                 << ""
                                                 << "Expense";
    // An empty title is still a title: the caption is left empty rather than named by kind.
    QTest::newRow("empty title") << 7 << ""
                                 << ""
                                 << "";
}

// Follows the one-line title except in the last row: for an opening balance without an account the
// one-line form says "Opening Balance", while the fitted one stays empty.
void TransactionTest::fittedTitleFallsBackWhenThereIsNoTitle()
{
    QFETCH(qint32, identifier);
    QFETCH(QString, accounts);
    QFETCH(QString, memo);
    QFETCH(QString, expected);

    const Household home;
    const auto transaction = home.transaction(identifier, accounts);
    transaction->setDescription(memo);
    // The width is far beyond what these texts need, so the row tests which text is chosen and not
    // how it is shortened.
    QCOMPARE(transaction->titleStringForWidth(100000, QFont()), expected);
}

void TransactionTest::transactionImage_data()
{
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<bool>("withCategory");
    QTest::addColumn<QString>("icon");

    // The expense takes its category's icon. The purchase further down has the same category and
    // still shows the asset, so the category does not count for every kind.
    QTest::newRow("expense: its category") << 0 << "cash" << true << "garden";
    QTest::newRow("expense without category: the kind") << 0 << "cash" << false << "type0";
    QTest::newRow("transfer: the kind") << 2 << "cash,second" << false << "type2";
    QTest::newRow("asset purchase: the asset") << 3 << "cash,asset" << true << "cottage";
    // The mortgage has no icon, and the garden icon of the category is not tried in its place: the
    // picture goes straight to the kind.
    QTest::newRow("liability without icon: the kind") << 6 << "cash,liability" << true << "type6";
    QTest::newRow("opening balance: the account") << 7 << "cash" << false << "wallet";
}

void TransactionTest::transactionImage()
{
    QFETCH(qint32, identifier);
    QFETCH(QString, accounts);
    QFETCH(bool, withCategory);
    QFETCH(QString, icon);

    const Household home;
    const auto transaction = home.transaction(identifier, accounts);
    if (withCategory)
        transaction->setCategory(home.garden);
    // The fake profile's pictures carry the requested icon name as the image text "name", which
    // lets the test see which icon was asked for without comparing pixels.
    QCOMPARE(transaction->transactionImage().text(QStringLiteral("name")), icon);
}

void TransactionTest::registerAmounts_data()
{
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<bool>("isBalanceChange");
    QTest::addColumn<QString>("shownIn");
    QTest::addColumn<double>("expected");

    // Transfer: 100 leave the wallet, 80 arrive in savings.
    QTest::newRow("transfer, target") << 2 << "cash,second" << false << "savings" << 80.0;
    QTest::newRow("transfer, source") << 2 << "cash,second" << false << "wallet" << 100.0;
    // The second sum is shown in the target's register alone. Source, uninvolved account and no
    // account at all get the first sum.
    QTest::newRow("transfer, third account") << 2 << "cash,second" << false << "other" << 100.0;
    QTest::newRow("transfer, no account") << 2 << "cash,second" << false << "" << 100.0;
    // Transfer without a target: the missing account matches nothing.
    QTest::newRow("transfer without target") << 2 << "cash" << false << "savings" << 100.0;
    // Repayment: interest 25, principal 200, extra 50, sum 275.
    QTest::newRow("repayment, liability") << 6 << "cash,liability" << false << "mortgage" << 250.0;
    QTest::newRow("repayment, payer") << 6 << "cash,liability" << false << "wallet" << 275.0;
    // Asset purchase of 500.
    QTest::newRow("purchase, asset") << 3 << "cash,asset" << false << "cottage" << 0.0;
    // A purchase counts as 0 in the asset's own register until it is marked as a balance change.
    // The sale below shows its 500 there without that mark.
    QTest::newRow("purchase changing value, asset")
        << 3 << "cash,asset" << true << "cottage" << 500.0;
    QTest::newRow("purchase, cash") << 3 << "cash,asset" << false << "wallet" << 500.0;
    QTest::newRow("sale, asset") << 4 << "cash,asset" << false << "cottage" << 500.0;
    // Borrowing of 1000.
    QTest::newRow("borrowing, liability") << 5 << "cash,liability" << false << "mortgage" << 0.0;
    // The liability of a borrowing follows the purchase rule: 0 without the mark, the full sum
    // with it. The cash side shows 1000 without needing the mark.
    QTest::newRow("borrowing changing value, liability")
        << 5 << "cash,liability" << true << "mortgage" << 1000.0;
    QTest::newRow("borrowing, cash") << 5 << "cash,liability" << false << "wallet" << 1000.0;
}

void TransactionTest::registerAmounts()
{
    QFETCH(qint32, identifier);
    QFETCH(QString, accounts);
    QFETCH(bool, isBalanceChange);
    QFETCH(QString, shownIn);
    QFETCH(double, expected);

    const Household home;
    const auto transaction = home.transaction(identifier, accounts);
    transaction->setIsBalanceChange(isBalanceChange);
    switch (identifier) {
    case TransactionType::Transfer:
        transaction->setSum(100);
        transaction->setSecondSum(80);
        break;
    case TransactionType::Repayment:
        transaction->setInterest(25);
        transaction->setPrincipal(200);
        transaction->setExtraPayment(50);
        transaction->setSum(275);
        break;
    case TransactionType::Borrowing:
        transaction->setSum(1000);
        break;
    // Asset purchase and asset sale end up here and share the sum of 500 that their rows expect.
    default:
        transaction->setSum(500);
        break;
    }

    // The row with the empty name passes a null account, which must be answered with the first
    // sum.
    QCOMPARE(transaction->sumShowBalance(home.accountNamed(shownIn)), expected);

    // A register may hold another object of the same account: it is the same account.
    if (const auto shown = home.accountNamed(shownIn)) {
        // A separate object with the same primary key but no icon. Comparing accounts by address
        // would miss it, and the target or liability would then show the wrong amount.
        auto sameAccount = account(shown->name());
        sameAccount->setPrimaryKey(shown->primaryKey());
        QCOMPARE(transaction->sumShowBalance(sameAccount), expected);
    }
}

// Amounts are divided by the rate of the account they belong to: with rate 4, a sum of 100 becomes
// 25 and a principal of 40 becomes 10. The second sum goes by the second account, and where that
// is left out it stays at 60.
void TransactionTest::defaultCurrencyAmounts_data()
{
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<double>("cashRate");
    QTest::addColumn<double>("secondRate");
    QTest::addColumn<double>("sum");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("secondSum");
    QTest::addColumn<double>("principal");

    // Every transaction has sum 100, second sum 60, principal 40 and extra 20; a rate of -1
    // leaves the account out, 0 is a currency decoded with rate 0.
    QTest::newRow("expense in a currency of rate 4")
        << 0 << 4.0 << -1.0 << 25.0 << 25.0 << 60.0 << 10.0;
    // The second sum uses the target's rate, 60 / 2 = 30, while sum, principal and extra payment
    // use the source's rate of 4.
    QTest::newRow("transfer between rates 4 and 2")
        << 2 << 4.0 << 2.0 << 25.0 << 25.0 << 30.0 << 10.0;
    // For kinds 7 and 8 the two results part: defaultCurrencySum stays at 100, but
    // defaultCurrencyValue is still converted to 25.
    QTest::newRow("opening balance keeps its sum")
        << 7 << 4.0 << -1.0 << 100.0 << 25.0 << 60.0 << 10.0;
    QTest::newRow("adjustment keeps its sum") << 8 << 4.0 << -1.0 << 100.0 << 25.0 << 60.0 << 10.0;
    // Dividing by this rate would give infinity, so the amounts are left as they are, for both
    // accounts.
    QTest::newRow("decoded rate 0 counts as 1")
        << 0 << 0.0 << 0.0 << 100.0 << 100.0 << 60.0 << 40.0;
    // The currency of the fake profile has rate 1, so the numbers do not change.
    QTest::newRow("no account: the profile's currency")
        << 0 << -1.0 << -1.0 << 100.0 << 100.0 << 60.0 << 40.0;
}

void TransactionTest::defaultCurrencyAmounts()
{
    QFETCH(qint32, identifier);
    QFETCH(double, cashRate);
    QFETCH(double, secondRate);
    QFETCH(double, sum);
    QFETCH(double, value);
    QFETCH(double, secondSum);
    QFETCH(double, principal);

    auto transaction = transactionOf(identifier);
    // The limit includes 0 on purpose: 0 builds an account whose currency has no usable rate, and
    // only the -1 rows go without one.
    if (cashRate >= 0) {
        auto wallet = account(QStringLiteral("Wallet"));
        wallet->setCurrency(currencyAt(QStringLiteral("AAA"), cashRate));
        transaction->setCashFlow(wallet);
    }
    if (secondRate >= 0) {
        auto savings = account(QStringLiteral("Savings"));
        savings->setCurrency(currencyAt(QStringLiteral("BBB"), secondRate));
        transaction->setSecondCashFlow(savings);
    }
    transaction->setSum(100);
    // The count is stored but no amount of a transaction multiplies by it.
    transaction->setCount(3);
    transaction->setSecondSum(60);
    transaction->setPrincipal(40);
    transaction->setExtraPayment(20);

    // Stays 100 whatever the rates are, because it is not converted. Multiplying by the count of 3
    // would give 300.
    QCOMPARE(transaction->value(), 100.0);
    QCOMPARE(transaction->defaultCurrencySum(), sum);
    QCOMPARE(transaction->defaultCurrencyValue(), value);
    QCOMPARE(transaction->defaultCurrencySecondSum(), secondSum);
    QCOMPARE(transaction->defaultCurrencyPrincipal(), principal);
    // The extra payment of 20 is half the principal of 40 and is converted at the same rate, so no
    // column of its own is needed: at rate 4 it is 10 / 2 = 5.
    QCOMPARE(transaction->defaultCurrencyExtraPayment(), principal / 2);
}

void TransactionTest::classTypeTitle_data()
{
    QTest::addColumn<qint32>("classType");
    QTest::addColumn<QString>("title");

    QTest::newRow("registered") << 0 << "Registered";
    QTest::newRow("planned") << 1 << "Planned";
    QTest::newRow("automatic") << 2 << "Automatic";
    QTest::newRow("imported") << 3 << "Imported";
    QTest::newRow("template") << 4 << "Template";
    // Numbers outside 0 to 4 can be asked for and give an empty title.
    QTest::newRow("unknown") << 5 << "";
    QTest::newRow("negative") << -1 << "";
}

void TransactionTest::classTypeTitle()
{
    QFETCH(qint32, classType);
    QFETCH(QString, title);
    QCOMPARE(Transaction::classTypeTitle(classType), title);
}

void TransactionTest::logLineTakesUserTextsLiterally()
{
    const Household home;
    // QString::arg replaces place markers found in text that an earlier arg call inserted. If the
    // line were built by chaining such calls, this %2 and the %1 below would be swallowed or
    // swapped for other values.
    home.garden->setName(QStringLiteral("Tax 5%2"));
    home.wallet->setName(QStringLiteral("100%1"));
    const auto transaction = home.transaction(TransactionType::Expense, QStringLiteral("cash"));
    transaction->setCategory(home.garden);
    transaction->setPlanPrimaryKey(QStringLiteral("PLAN"));
    // Mid-May is summer time in Berlin, which is where the +0200 in the expected line comes from;
    // the zone set in initTestCase has to stay for it to match.
    transaction->setPlanDate(QDateTime(QDate(2013, 5, 17), QTime(14, 3, 22)));
    transaction->setSum(12.5);

    const QString line = transaction->transactionLogString();
    QVERIFY2(line.contains(QStringLiteral("category=House: Tax 5%2 ")), qPrintable(line));
    // The account name comes last in the line, so the check also proves that nothing follows or
    // replaces its %1.
    QVERIFY2(line.endsWith(QStringLiteral(" 100%1")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral(" planDate=2013-05-17 14:03:22 +0200sum=12.500000 ")),
             qPrintable(line));
}

void TransactionTest::archiveRoundTripKeepsEveryArchivedField()
{
    const Household home;
    auto classType = std::make_shared<ClassType>();
    classType->setName(QStringLiteral("Business"));
    auto original = home.transaction(TransactionType::Transfer, QStringLiteral("cash,second"));
    original->setAssets(home.cottage);
    original->setLiabilities(home.mortgage);
    original->setSum(100);
    original->setSecondSum(80);
    original->setInterest(1.5);
    original->setPrincipal(2.5);
    original->setExtraPayment(3.5);
    original->setCategory(home.garden);
    original->setClassType(classType);
    original->setPayee(home.ann);
    // Like the cleared mark further down, this starts as true in a new transaction. Setting it to
    // false shows that the archived value wins over the starting one.
    original->setIsQuantitative(false);
    original->setOfxId(QStringLiteral("id"));
    original->setOfxSIC(QStringLiteral("sic"));
    original->setOfxTRNTYPE(QStringLiteral("DEBIT"));
    original->setOfxPAYEEID(QStringLiteral("payee"));
    original->setOfxNAME(QStringLiteral("name"));
    original->setOfxMEMO(QStringLiteral("memo"));
    original->setTransactionClassType(Transaction::Planned);
    original->setIsBalanceChange(true);
    original->periodicity()->setPeriodicityType(Periodicity::TypeWeekly);
    original->setPlanPrimaryKey(QStringLiteral("PLAN"));
    // This time does not exist in Berlin: on 31 March 2013 the clocks went from 2:00 straight to
    // 3:00. The result is therefore compared with what the original holds after Qt has resolved
    // the gap, not with the date written here.
    original->setPlanDate(QDateTime(QDate(2013, 3, 31), QTime(2, 30)));
    // Looks like a date with another zone's offset but is a plain text, and has to return
    // character by character without being converted to the local zone.
    original->setBalanceAdjasmentPK(QStringLiteral("2013-05-17 14:03:22 +0400"));
    original->setIsCleared(false);
    original->setCheckNumber(QStringLiteral("102"));
    // The balance and its flag are given values a new transaction does not have, so the check at
    // the end can tell that they were left out of the archive.
    original->setBalance(999);
    original->setCalculateBalance(true);

    const QByteArray data = archived(original);
    QVERIFY(!data.isEmpty());
    const auto copy = decoded<Transaction>(data);
    QVERIFY(copy);

    QCOMPARE(copy->primaryKey(), original->primaryKey());
    // Decoding builds new objects, so the related ones are matched by identifier, name or primary
    // key and not by address. The cast is needed because QCOMPARE wants the same type on both
    // sides.
    QCOMPARE(copy->transactionType()->identifier(), qint32(TransactionType::Transfer));
    QCOMPARE(copy->cashFlow()->name(), QStringLiteral("Wallet"));
    QCOMPARE(copy->secondCashFlow()->name(), QStringLiteral("Savings"));
    QCOMPARE(copy->assets()->primaryKey(), home.cottage->primaryKey());
    QCOMPARE(copy->liabilities()->primaryKey(), home.mortgage->primaryKey());
    QCOMPARE(copy->secondSum(), 80.0);
    QCOMPARE(copy->category()->primaryKey(), home.garden->primaryKey());
    QCOMPARE(copy->classType()->name(), QStringLiteral("Business"));
    QCOMPARE(copy->interest(), 1.5);
    QCOMPARE(copy->principal(), 2.5);
    QCOMPARE(copy->extraPayment(), 3.5);
    QVERIFY(!copy->isQuantitative());
    QCOMPARE(copy->ofxId(), QStringLiteral("id"));
    QCOMPARE(copy->ofxSIC(), QStringLiteral("sic"));
    QCOMPARE(copy->ofxTRNTYPE(), QStringLiteral("DEBIT"));
    QCOMPARE(copy->ofxPAYEEID(), QStringLiteral("payee"));
    QCOMPARE(copy->ofxNAME(), QStringLiteral("name"));
    QCOMPARE(copy->ofxMEMO(), QStringLiteral("memo"));
    QCOMPARE(copy->payee()->name(), QStringLiteral("Ann"));
    QCOMPARE(copy->transactionClassType(), qint32(Transaction::Planned));
    QVERIFY(copy->isBalanceChange());
    QCOMPARE(copy->periodicity()->periodicityType(), qint32(Periodicity::TypeWeekly));
    QCOMPARE(copy->planPrimaryKey(), QStringLiteral("PLAN"));
    QCOMPARE(copy->planDate(), original->planDate());
    QCOMPARE(copy->balanceAdjasmentPK(), QStringLiteral("2013-05-17 14:03:22 +0400"));
    QVERIFY(!copy->isCleared());
    QCOMPARE(copy->checkNumber(), QStringLiteral("102"));
    QCOMPARE(copy->sum(), 100.0);
    // Display state stays on this device.
    QCOMPARE(copy->balance(), 0.0);
    QVERIFY(!copy->calculateBalance());
}

void TransactionTest::isClearedIsArchivedAsNumber_data()
{
    QTest::addColumn<QVariant>("isCleared");
    QTest::addColumn<bool>("expected");

    // A new transaction starts as cleared, yet a record without the mark reads as not cleared. The
    // starting value must not show through when the field is missing.
    QTest::newRow("absent reads NO") << QVariant() << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("0") << QVariant(0) << false;
}

void TransactionTest::isClearedIsArchivedAsNumber()
{
    QFETCH(QVariant, isCleared);
    QFETCH(bool, expected);

    // Another version's transaction: nothing but a key and the mark.
    auto forged = std::make_shared<test::ArchiveForger>(
        QStringLiteral("Transaction"), [isCleared](KeyedArchiver& coder) {
            coder.encodeObject(QStringLiteral("FORGED-1"), QStringLiteral("primaryKey"));
            // An invalid QVariant marks the row without the field: nothing is written, which is
            // not the same as writing 0.
            if (isCleared.isValid())
                coder.encodeInt32(isCleared.toInt(), QStringLiteral("isCleared"));
        });
    const auto transaction = decoded<Transaction>(archived(forged));
    QVERIFY(transaction);
    QCOMPARE(transaction->isCleared(), expected);
    // Nothing is made up for what the archive lacks.
    QVERIFY(!transaction->transactionType());
    // A transaction made in code gets a recurrence rule and empty texts. A decoded one has null
    // for both when the record lacks them, so code that reads decoded transactions has to expect
    // missing objects.
    QVERIFY(!transaction->periodicity());
    QVERIFY(transaction->ofxMEMO().isNull());

    // Our own archives write the mark as a number too.
    auto ours = transactionOf(TransactionType::Expense);
    ours->setIsCleared(expected);
    const QVariantMap record = recordWithKey(archived(ours), QStringLiteral("isCleared"));
    // The raw record is inspected because isCleared() would hide the stored type. A bool written
    // as a property list boolean would come back as Bool here, not as a 64-bit integer.
    QCOMPARE(record.value(QStringLiteral("isCleared")).typeId(), int(QMetaType::LongLong));
    QCOMPARE(record.value(QStringLiteral("isCleared")).toLongLong(), expected ? 1 : 0);
}

void TransactionTest::archiveCarriesAttachmentsAsTheyAreOnDisk()
{
    // The folder is deleted when this variable goes out of scope, so nothing may read attachments
    // through the profile after the test returns.
    QTemporaryDir objectsData;
    QVERIFY(objectsData.isValid());
    // Has to be set before the first call that reads the lists, because the attachments are looked
    // for below this path.
    m_profile->profile->objectsDataPath = objectsData.path();

    auto transaction = transactionOf(TransactionType::Expense);
    // Both lists read while the folder was still empty.
    QVERIFY(transaction->imageArray().isEmpty());
    // These early reads matter: if the empty lists were kept and archived, the files written below
    // would be missing from the decoded copy.
    QVERIFY(transaction->soundArray().isEmpty());

    // Files that arrived since, by another screen of this profile.
    const QString folder = objectsData.filePath(transaction->primaryKey());
    // The folder is named after the transaction's primary key, with images and sounds below it.
    // The date text serves as the file name, including its offset from UTC.
    const QString dateText = QStringLiteral("2013-05-17 14:03:22 +0400");
    writePicture(folder + QStringLiteral("/images/") + dateText + QStringLiteral(".png"), 8, 8);
    // Shares its base name with the .png beside it. The two files belong to one attachment, which
    // is why the copy has one picture and not two.
    writePicture(folder + QStringLiteral("/images/") + dateText + QStringLiteral(".ppng"), 4, 4);
    writeFile(folder + QStringLiteral("/sounds/") + dateText + QStringLiteral(".caf"),
              QByteArray("sound bytes"));

    const auto copy = decoded<Transaction>(archived(transaction));
    QVERIFY(copy);
    QCOMPARE(copy->imageArray().size(), 1);
    QCOMPARE(copy->soundArray().size(), 1);
    // Passing the list element through a variant gives it back as an AudioAttachment, whose sound
    // data can then be read; a null result would mean that it is of another class.
    const auto sound = archivable::fromVariant<AudioAttachment>(
        archivable::toVariant(copy->soundArray().constFirst()));
    QVERIFY(sound);
    QCOMPARE(sound->soundData(), QByteArray("sound bytes"));
    // The attachment's date equals the one parsed from its file name. The +0400 is taken into
    // account, so the match does not depend on the test running in Berlin time.
    QCOMPARE(sound->date(), datewithstring::dateWithString(dateText));
}

void TransactionTest::allowListReadsEveryEntityClass_data()
{
    QTest::addColumn<QString>("className");

    // A class added here also needs a branch in the test below. A name without a branch leaves the
    // object null and fails the row.
    for (const QString& name :
         {QStringLiteral("Balance"), QStringLiteral("OfxBalance"), QStringLiteral("Categories"),
          QStringLiteral("Periodicity"), QStringLiteral("PlanItem"), QStringLiteral("Transaction"),
          QStringLiteral("ImageAttachment"), QStringLiteral("AudioAttachment")})
        QTest::newRow(qPrintable(name)) << name;
}

void TransactionTest::allowListReadsEveryEntityClass()
{
    QFETCH(QString, className);

    // Held through the common base class so that one path of archiving and reading serves all
    // eight classes.
    std::shared_ptr<Archivable> object;
    if (className == QLatin1String("Balance"))
        object = std::make_shared<Balance>();
    else if (className == QLatin1String("OfxBalance"))
        object = std::make_shared<OfxBalance>();
    else if (className == QLatin1String("Categories"))
        object = std::make_shared<Categories>();
    else if (className == QLatin1String("Periodicity"))
        object = std::make_shared<Periodicity>();
    else if (className == QLatin1String("PlanItem"))
        object = std::make_shared<PlanItem>();
    else if (className == QLatin1String("Transaction"))
        object = transactionOf(TransactionType::Income);
    else if (className == QLatin1String("ImageAttachment"))
        object = std::make_shared<ImageAttachment>();
    else if (className == QLatin1String("AudioAttachment"))
        object = std::make_shared<AudioAttachment>();
    // An attachment without a date has no file name and is refused by every reader.
    if (const auto attachment = std::dynamic_pointer_cast<Attachment>(object))
        attachment->setDate(QDateTime::fromSecsSinceEpoch(1700000000));
    QVERIFY(object);
    // The name in the row must be the one the class writes into its archive, or the row would test
    // a different entry of the allow list than it claims.
    QCOMPARE(object->archiveClassName(), className);

    // Calls the unarchiver with the model's own allow list, since that list is what is being
    // tested: a class it lacks should not come back as an object.
    const QVariant value =
        KeyedUnarchiver::unarchive(archived(object), modelarchive::allowedClasses());
    const auto read = archivable::fromVariant<Archivable>(value);
    QVERIFY(read);
    QVERIFY(read != object);
    // The value was read as the base class, so this is the check that the right class was built.
    QCOMPARE(read->archiveClassName(), className);
}

// Starts a GUI application, which QFont in the fitted title test needs. The guiless variant used
// for simpler model tests will not do here.
QTEST_MAIN(TransactionTest)
#include "tst_transaction.moc"
