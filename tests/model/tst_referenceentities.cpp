/*
 * Checks how currencies, transaction types and payees name themselves, accept values and come back
 * from a keyed archive. Table tests take their rows from the slot of the same name with _data, and
 * round trips send an object through archived() and decoded() and compare the result field by
 * field. Interface language and current profile are shared by the whole process: initTestCase sets
 * the starting language, zone and locale, and cleanup restores English and drops the profile after
 * each row. A test that needs a profile holds a ScopedFakeProfile in a local variable and opens it
 * before the calls that ask the profile for something.
 */
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "model/ModelArchive.h"
#include "model/Payee.h"
#include "model/ProfileServices.h"
#include "model/TransactionType.h"
#include "support/ArchiveForger.h"
#include "support/ArchiveRoundTrip.h"
#include "support/FakeProfileServices.h"
#include "support/ScopedTimeZone.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace dorvask;
using test::archived;
using test::decoded;

namespace {

// Hands back null when setRate refuses the rate, so a bad rate in a test surfaces as a null
// pointer and not as a currency quietly left at another rate. QVERIFY cannot do this job here,
// because it returns without a value.
std::shared_ptr<Currency> makeCurrency(const QString& key, const QString& symbol, double rate)
{
    auto currency = std::make_shared<Currency>();
    currency->setKey(key);
    currency->setSymbol(symbol);
    if (!currency->setRate(rate))
        return nullptr;
    return currency;
}

} // namespace

// QTest runs the private slots in the order they are declared, so a new test needs no registration
// beyond its declaration. Because Q_OBJECT stands in a .cpp file, the .moc include at the end is
// needed for the class to link.
class ReferenceEntitiesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void transactionTypeKinds_data();
    void transactionTypeKinds();
    void transactionTypeShowsLocalizedNameButArchivesStoredName();
    void titleString_data();
    void titleString();
    void setRateRefusesWhatIsNotAPositiveNumber_data();
    void setRateRefusesWhatIsNotAPositiveNumber();
    void setKeyMakesTheCodeThePrimaryKeyAndLoadsItsFlag();
    void foreignCurrencyCodesLoadNoPicture_data();
    void foreignCurrencyCodesLoadNoPicture();
    void currencyArchiveTakesItsCodeAsPrimaryKey();
    void payeeRoundTripsAndKeepsAbsentEmailNull();

private:
    // Kept as a member so that zone and locale hold for the whole run and not just for
    // initTestCase.
    std::unique_ptr<test::ScopedTimeZone> m_zone;
};

void ReferenceEntitiesTest::initTestCase()
{
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    m_zone = std::make_unique<test::ScopedTimeZone>(
        "Europe/Berlin", QLocale(QLocale::English, QLocale::UnitedStates));
}

void ReferenceEntitiesTest::cleanup()
{
    // Runs after a failed test too, so a test that stops halfway cannot leave its profile to the
    // next one.
    ProfileServices::setCurrent(nullptr);
    // One test switches to German and relies on this line to switch back; the English names
    // expected elsewhere would fail otherwise.
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
}

void ReferenceEntitiesTest::transactionTypeKinds_data()
{
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<QString>("primaryKey");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isIncome");
    QTest::addColumn<bool>("isSystem");

    // The literals suit the QString columns because QTest stores a plain char literal as a
    // QString. Income is true for kinds 1, 4 and 5, and system is true for 7 and 8.
    QTest::newRow("expense") << 0 << "CEAFD00D-D319-4311-B405-A58CC28848D6"
                             << "Expense" << false << false;
    QTest::newRow("income") << 1 << "24715B86-D04C-48E5-9D64-97C7281ECDF4"
                            << "Income" << true << false;
    QTest::newRow("transfer") << 2 << "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E"
                              << "Transfer" << false << false;
    QTest::newRow("asset purchase") << 3 << "18FA1777-6B4C-497D-83FE-8AA32E54D470"
                                    << "Asset Purchase" << false << false;
    QTest::newRow("asset sale") << 4 << "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC"
                                << "Asset Sale" << true << false;
    QTest::newRow("borrowing") << 5 << "09867C96-F234-4B34-8A3B-E907F087D318"
                               << "Borrowing" << true << false;
    QTest::newRow("repayment") << 6 << "34B65126-F1C7-4093-B3A3-704AB4130CFC"
                               << "Repayment" << false << false;
    QTest::newRow("opening balance") << 7 << "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593"
                                     << "Opening Balance" << false << true;
    QTest::newRow("balance adjustment") << 8 << "F9EA3B78-2BED-11DE-829A-8CA455D89593"
                                        << "Balance Adjustment" << false << true;
    // The neighbours just outside the range 0 to 8. An unknown kind has a null key, but its name
    // is empty and not null, and it counts neither as income nor as system.
    QTest::newRow("9") << 9 << QString() << "" << false << false;
    QTest::newRow("-1") << -1 << QString() << "" << false << false;
}

void ReferenceEntitiesTest::transactionTypeKinds()
{
    QFETCH(qint32, identifier);
    QFETCH(QString, primaryKey);
    QFETCH(QString, name);
    QFETCH(bool, isIncome);
    QFETCH(bool, isSystem);

    QCOMPARE(TransactionType::primaryKeyForIndentifier(identifier), primaryKey);
    // QCOMPARE treats a null and an empty QString as equal, so the line above cannot tell them
    // apart and the null state is compared on its own.
    QCOMPARE(TransactionType::primaryKeyForIndentifier(identifier).isNull(), primaryKey.isNull());
    QCOMPARE(TransactionType::nameForIdentifier(identifier), name);
    QVERIFY(!TransactionType::nameForIdentifier(identifier).isNull());

    // Only the identifier is set here, which shows that name, income and system flag follow from
    // it and need neither a primary key nor a stored name.
    TransactionType type;
    type.setIdentifier(identifier);
    QCOMPARE(type.name(), name);
    QCOMPARE(type.isIncome(), isIncome);
    QCOMPARE(type.isSystemTransactionType(), isSystem);
}

void ReferenceEntitiesTest::transactionTypeShowsLocalizedNameButArchivesStoredName()
{
    const TransactionType created;
    QCOMPARE(created.identifier(), 0);
    QCOMPARE(created.name(), QStringLiteral("Expense"));

    auto type = std::make_shared<TransactionType>();
    type->setIdentifier(TransactionType::AssetSale);
    type->setName(QStringLiteral("Sold something"));
    // A name given by setName does not change what is shown as long as the kind is known: both the
    // shown name and the sort name come from the identifier.
    QCOMPARE(type->name(), QStringLiteral("Asset Sale"));
    QCOMPARE(type->sortName(), std::optional<QString>(QStringLiteral("Asset Sale")));

    const auto back = decoded<TransactionType>(archived(type));
    QVERIFY(back);
    QCOMPARE(back->identifier(), 4);
    QCOMPARE(back->storedName(), QStringLiteral("Sold something"));
    // Identifier 4 is an income in the table above, so the flag is right again as soon as the
    // identifier has been decoded.
    QVERIFY(back->isIncome());

    // The name follows the interface language, not the language of the moment it was made.
    QVERIFY(Strings::loadLanguage(QStringLiteral("de")));
    QCOMPARE(back->name(), QStringLiteral("Verkauf von Vermögen"));
}

void ReferenceEntitiesTest::titleString_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("rate"); // 0: a rate as a damaged archive may carry
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("profileHasDefault");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default currency")
        << "USD"
        << "$" << 1.0 << true << true << QStringLiteral("» USD (1 $ = 1.0000 $)");
    // The figure is one divided by the rate, with four decimals: 1 / 0.75 = 1.3333. The trailing
    // symbol belongs to the profile's default currency, and the » mark appears only for a currency
    // flagged as default.
    QTest::newRow("other currency")
        << "EUR"
        << "€" << 0.75 << false << true << QStringLiteral("EUR (1 € = 1.3333 $)");
    // 1 / 42000 is about 0.0000238, which four decimals round to 0.0000.
    QTest::newRow("weak currency")
        << "IRR"
        << "﷼" << 42000.0 << false << true << QStringLiteral("IRR (1 ﷼ = 0.0000 $)");
    QTest::newRow("strong currency")
        << "KWD"
        << "KD" << 0.000307 << false << true << QStringLiteral("KWD (1 KD = 3257.3290 $)");
    // A rate of 0 is shown as if it were 1, which avoids a division by zero.
    QTest::newRow("rate zero") << "EUR"
                               << "€" << 0.0 << false << true
                               << QStringLiteral("EUR (1 € = 1.0000 $)");
    // Without a default currency there is no symbol to put after the figure; the space before the
    // closing bracket remains.
    QTest::newRow("profile without default currency")
        << "EUR"
        << "€" << 0.75 << false << false << QStringLiteral("EUR (1 € = 1.3333 )");
}

void ReferenceEntitiesTest::titleString()
{
    QFETCH(QString, key);
    QFETCH(QString, symbol);
    QFETCH(double, rate);
    QFETCH(bool, isDefault);
    QFETCH(bool, profileHasDefault);
    QFETCH(QString, expected);

    // Lists read the same under a region with a decimal comma.
    test::ScopedTimeZone german("Europe/Berlin", QLocale(QLocale::German, QLocale::Germany));
    // titleString takes no profile as an argument and finds the default currency through the
    // current one, so this must stay alive until the comparison at the end.
    test::ScopedFakeProfile open;
    if (profileHasDefault) {
        open.profile->currency = makeCurrency(QStringLiteral("USD"), QStringLiteral("$"), 1);
        open.profile->currency->setIsDefault(true);
    }

    Currency currency(Currency::blank);
    currency.setKey(key);
    currency.setSymbol(symbol);
    // setRate refuses 0 and would fail the test, so the zero row skips the call and keeps the rate
    // the blank constructor gave.
    if (rate != 0)
        QVERIFY(currency.setRate(rate));
    currency.setIsDefault(isDefault);
    QCOMPARE(currency.titleString(), expected);
}

void ReferenceEntitiesTest::setRateRefusesWhatIsNotAPositiveNumber_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("2.5") << 2.5 << true;
    // Very small but above zero, hence accepted: the rule is about sign and finiteness, not about
    // a plausible size.
    QTest::newRow("tiny") << 1e-300 << true;
    QTest::newRow("0") << 0.0 << false;
    QTest::newRow("-0") << -0.0 << false;
    QTest::newRow("-2") << -2.0 << false;
    // NaN makes every ordered comparison false, so a check written as rate <= 0 would let it
    // through. Infinity in turn passes rate > 0 and needs a check of its own.
    QTest::newRow("NaN") << std::nan("") << false;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << false;
}

void ReferenceEntitiesTest::setRateRefusesWhatIsNotAPositiveNumber()
{
    QFETCH(double, rate);
    QFETCH(bool, accepted);

    Currency currency;
    QCOMPARE(currency.rate(), 1.0);
    // Moves the rate away from the initial 1.0, so that a refused value which reset the rate would
    // be noticed: after a refusal 1.25 must still stand.
    QVERIFY(currency.setRate(1.25));
    QCOMPARE(currency.setRate(rate), accepted);
    QCOMPARE(currency.rate(), accepted ? rate : 1.25);
}

void ReferenceEntitiesTest::setKeyMakesTheCodeThePrimaryKeyAndLoadsItsFlag()
{
    Currency currency;
    QVERIFY(!currency.primaryKey().isEmpty());
    QCOMPARE(currency.key(), QStringLiteral(""));

    // Opened before the first setKey, because setKey asks the current profile for the picture and
    // the fake profile logs those requests.
    test::ScopedFakeProfile open;
    currency.setKey(QStringLiteral("IRR"));
    // A second code replaces the first one in key, primary key and picture. The log below shows
    // one request per call, in call order.
    currency.setKey(QStringLiteral("KHR"));
    QCOMPARE(currency.key(), QStringLiteral("KHR"));
    QCOMPARE(currency.primaryKey(), QStringLiteral("KHR"));
    QCOMPARE(currency.image().text(QStringLiteral("name")), QStringLiteral("KHR"));
    QCOMPARE(open.profile->imageRequests, (QStringList{"IRR", "KHR"}));
}

void ReferenceEntitiesTest::foreignCurrencyCodesLoadNoPicture_data()
{
    QTest::addColumn<QString>("key");
    // The first three codes all contain a slash, while the last is plain letters and is turned
    // down for its length alone. Such codes are kept as text but are not used to look up a
    // picture.
    QTest::newRow("parent folder") << "../../../home/user/.ssh/id_rsa";
    QTest::newRow("resource path") << ":/images/USD";
    QTest::newRow("slash") << "US/D";
    QTest::newRow("65 characters") << QString(65, QLatin1Char('X'));
}

void ReferenceEntitiesTest::foreignCurrencyCodesLoadNoPicture()
{
    QFETCH(QString, key);
    test::ScopedFakeProfile open;

    // makeCurrency calls setKey while the profile is open, so the empty log below covers building
    // the currency as well as decoding it.
    const auto back = decoded<Currency>(archived(makeCurrency(key, QStringLiteral("$"), 2)));
    QVERIFY(back);
    QCOMPARE(back->key(), key);
    QCOMPARE(back->primaryKey(), key);
    QVERIFY(back->image().isNull());
    QVERIFY(open.profile->imageRequests.isEmpty());
}

void ReferenceEntitiesTest::currencyArchiveTakesItsCodeAsPrimaryKey()
{
    auto currency = makeCurrency(QStringLiteral("EUR"), QStringLiteral("€"), 0.75);
    QVERIFY(currency);
    currency->setName(QStringLiteral("Euro"));
    currency->setIsFavorite(true);
    currency->setIsGeneral(true);
    // Has to come after setKey, which overwrites the primary key. The archive now starts from a
    // key that differs from the code, and the decoded currency must answer with EUR.
    currency->setPrimaryKey(QStringLiteral("3C0B3D5E-0000-4000-8000-000000000001"));

    // Opened after the original was built, so the picture checked below is one that decoding asked
    // for.
    test::ScopedFakeProfile open;
    const auto back = decoded<Currency>(archived(currency));
    QVERIFY(back);
    QCOMPARE(back->primaryKey(), QStringLiteral("EUR"));
    QCOMPARE(back->key(), QStringLiteral("EUR"));
    QCOMPARE(back->name(), QStringLiteral("Euro"));
    QCOMPARE(back->symbol(), QStringLiteral("€"));
    QCOMPARE(back->rate(), 0.75);
    QCOMPARE(back->isDefault(), false);
    QCOMPARE(back->isFavorite(), true);
    QCOMPARE(back->isGeneral(), true);
    QCOMPARE(back->image().text(QStringLiteral("name")), QStringLiteral("EUR"));

    // Before it has a code, a currency travels under the key it was made with.
    auto uncoded = std::make_shared<Currency>();
    const auto uncodedBack = decoded<Currency>(archived(uncoded));
    QVERIFY(uncodedBack);
    QCOMPARE(uncodedBack->primaryKey(), uncoded->primaryKey());
}

void ReferenceEntitiesTest::payeeRoundTripsAndKeepsAbsentEmailNull()
{
    auto payee = std::make_shared<Payee>();
    payee->setName(QStringLiteral("Bakery"));
    payee->setEmail(QStringLiteral("orders@bakery.example"));
    payee->setDescription(QStringLiteral("Sunday rolls"));
    const auto back = decoded<Payee>(archived(payee));
    QVERIFY(back);
    QCOMPARE(back->name(), QStringLiteral("Bakery"));
    QCOMPARE(back->email(), QStringLiteral("orders@bakery.example"));
    QCOMPARE(back->description(), QStringLiteral("Sunday rolls"));

    // The forger writes a record under the class name Payee holding nothing but a primary key.
    // Fields the archive lacks must come back null, which keeps them distinguishable from texts
    // stored as empty.
    const auto bare = decoded<Payee>(archived(
        std::make_shared<test::ArchiveForger>(QStringLiteral("Payee"), [](KeyedArchiver& coder) {
            coder.encodeObject(QStringLiteral("P1"), QStringLiteral("primaryKey"));
        })));
    QVERIFY(bare);
    QVERIFY(bare->email().isNull());
    QVERIFY(bare->description().isNull());
    QVERIFY(bare->name().isNull());
}

// Starts a QCoreApplication only. QImage works without a GUI application; a test that needs QFont
// or QPixmap would have to use QTEST_MAIN.
QTEST_GUILESS_MAIN(ReferenceEntitiesTest)
#include "tst_referenceentities.moc"
