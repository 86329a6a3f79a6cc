/*
 * Checks how a list row maps to an account or currency and how an object maps back to its row,
 * using small in-memory fixtures. The account tests run two layouts, A and B, through separate
 * function pairs of SelectBalanceLogic; the currency tests run one layout of three titled groups.
 * Expected rows are written as plain words: describe() turns whatever a row returns into a header
 * text, a name, a currency code or "none", so one string column covers each outcome. QtTest runs a
 * _data slot first, then its test slot once per table row, and every run builds its own fixture.
 */
#include "foundation/Archivable.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "ui/kit/SelectBalanceLogic.h"
#include "ui/kit/SelectCurrencyLogic.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// Sets just the name and the kind. The kind decides which section an account belongs to, and the
// name is how the tables refer to it.
std::shared_ptr<Balance> account(const QString& name, qint32 kind)
{
    auto balance = std::make_shared<Balance>();
    balance->setName(name);
    balance->setBalanceType(kind);
    return balance;
}

std::shared_ptr<Currency> currency(const QString& code)
{
    auto made = std::make_shared<Currency>();
    made->setKey(code);
    return made;
}

// No cash account, two other assets, one credit card, one other liability.
struct Accounts
{
    std::shared_ptr<Balance> house = account(QStringLiteral("house"), Balance::kOtherAsset);
    std::shared_ptr<Balance> car = account(QStringLiteral("car"), Balance::kOtherAsset);
    std::shared_ptr<Balance> card = account(QStringLiteral("card"), Balance::kCreditCard);
    std::shared_ptr<Balance> loan = account(QStringLiteral("loan"), Balance::kOtherLiability);
    // Has the kind of an asset but is left out of arrays(), so its section can be searched without
    // finding it.
    std::shared_ptr<Balance> stray = account(QStringLiteral("stray"), Balance::kOtherAsset);

    // The order is cash, assets, cards, liabilities, matching kHeaders. Cash stays empty so that
    // the tables can show how the layouts treat an empty section.
    SelectBalanceLogic::Arrays arrays() const { return {{}, {house, car}, {card}, {loan}}; }
    std::shared_ptr<Balance> byName(const QString& name) const
    {
        for (const auto& balance : {house, car, card, loan, stray})
            if (balance->name() == name)
                return balance;
        // Reached for the empty name in the "no account" row, which turns it into a null account
        // for the lookup.
        return nullptr;
    }
};

// The texts differ from one another and from the account names, so a row showing the wrong
// section's header cannot pass by accident.
const SelectBalanceLogic::Headers kHeaders{
    QStringLiteral("cash header"), QStringLiteral("assets header"), QStringLiteral("cards header"),
    QStringLiteral("liabilities header")};

// What a row holds, as the tables below spell it.
QString describe(const QVariant& object)
{
    if (!object.isValid())
        return QStringLiteral("none");
    if (object.typeId() == QMetaType::QString)
        return object.toString();
    if (auto balance = archivable::fromVariant<Balance>(object))
        return balance->name();
    if (auto money = archivable::fromVariant<Currency>(object))
        return money->key();
    return QStringLiteral("?");
}

} // namespace

// Declared in a source file with Q_OBJECT, so the moc output has to be included at the end. A
// _data slot is tied to its test by name alone; rename both together.
class PickListLogic : public QObject
{
    Q_OBJECT

private slots:
    void accountRows_data();
    void accountRows();
    void rowOfAccount_data();
    void rowOfAccount();
    void currencyRows_data();
    void currencyRows();
    void rowOfCurrency_data();
    void rowOfCurrency();
};

void PickListLogic::accountRows_data()
{
    // The names and types must match the QFETCH calls in accountRows(), and the values streamed
    // below must follow this column order.
    QTest::addColumn<bool>("layoutB");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");

    // Index equals row. The empty cash section still takes row 0 for its header, which puts house
    // at 2, card at 5 and loan at 7. The last entry is row 8, one past the end.
    const QStringList layoutA{QStringLiteral("cash header"),
                              QStringLiteral("assets header"),
                              QStringLiteral("house"),
                              QStringLiteral("car"),
                              QStringLiteral("cards header"),
                              QStringLiteral("card"),
                              QStringLiteral("liabilities header"),
                              QStringLiteral("loan"),
                              QStringLiteral("none")};
    for (int row = 0; row < layoutA.size(); ++row)
        QTest::addRow("A, type 3, row %d", row) << false << 3 << row << layoutA[row];
    // Type 4 keeps the row numbers of type 3, but header rows hold nothing: card is still at 5,
    // and row 4 above it gives "none".
    const QStringList typeFour{QStringLiteral("none"),  QStringLiteral("none"),
                               QStringLiteral("house"), QStringLiteral("car"),
                               QStringLiteral("none"),  QStringLiteral("card"),
                               QStringLiteral("none"),  QStringLiteral("loan")};
    for (int row = 0; row < typeFour.size(); ++row)
        QTest::addRow("A, type 4, row %d", row) << false << 4 << row << typeFour[row];
    // Layout B drops the empty cash section with its header, so everything moves up by one
    // compared with layout A: loan is at 6 and the row past the end is 7.
    const QStringList layoutB{QStringLiteral("assets header"), QStringLiteral("house"),
                              QStringLiteral("car"),           QStringLiteral("cards header"),
                              QStringLiteral("card"),          QStringLiteral("liabilities header"),
                              QStringLiteral("loan"),          QStringLiteral("none")};
    for (int row = 0; row < layoutB.size(); ++row)
        QTest::addRow("B, type 3, row %d", row) << true << 3 << row << layoutB[row];

    QTest::newRow("A, type 0: an empty cash section keeps its header")
        << false << 0 << 0 << "cash header";
    // Row 0 is the cash header and row 1 the cards header, so the first card lands on row 2.
    QTest::newRow("A, type 0: cards follow the empty cash section") << false << 0 << 2 << "card";
    QTest::newRow("B, type 0: the cash section takes no row") << true << 0 << 0 << "cards header";
    // Type 1 starts with the assets header at row 0, then house at 1 and car at 2.
    QTest::newRow("A, type 1") << false << 1 << 2 << "car";
    QTest::newRow("A, type 2, liabilities header") << false << 2 << 2 << "liabilities header";
    QTest::newRow("A, type 5 shows nothing") << false << 5 << 0 << "none";
    QTest::newRow("A, negative row") << false << 3 << -1 << "none";
    QTest::newRow("B, type 5 shows nothing") << true << 5 << 0 << "none";
    QTest::newRow("B, negative row") << true << 3 << -1 << "none";
}

void PickListLogic::accountRows()
{
    QFETCH(bool, layoutB);
    QFETCH(int, type);
    QFETCH(int, row);
    QFETCH(QString, expected);
    const Accounts accounts;
    const QVariant object =
        layoutB ? SelectBalanceLogic::objectFromRowCell(row, type, accounts.arrays(), kHeaders)
                : SelectBalanceLogic::objectFromRow(row, type, accounts.arrays(), kHeaders);
    QCOMPARE(describe(object), expected);
}

void PickListLogic::rowOfAccount_data()
{
    QTest::addColumn<bool>("layoutB");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("expected");

    // Copied into an int because the "expected" column is declared as int and QtTest checks the
    // streamed type against it.
    constexpr int none = SelectBalanceLogic::kNotInList;
    QTest::newRow("A, type 3, liability") << false << 3 << "loan" << 7;
    QTest::newRow("A, type 3, first asset") << false << 3 << "house" << 2;
    QTest::newRow("A, type 4, card") << false << 4 << "card" << 5;
    QTest::newRow("B, type 3, liability") << true << 3 << "loan" << 6;
    QTest::newRow("B, type 3, card") << true << 3 << "card" << 4;
    // Without a cash row, the cards header is row 0 and card is row 1; the next entry has the cash
    // header in front and so expects 2.
    QTest::newRow("B, type 0, card behind no cash section") << true << 0 << "card" << 1;
    QTest::newRow("A, type 0, card behind the empty cash header") << false << 0 << "card" << 2;
    // The kind is part of the selection here, unlike "loan" with type 1 further down, where the
    // whole section is absent. Both must end in the same not-found value.
    QTest::newRow("A, account missing from its array") << false << 3 << "stray" << none;
    QTest::newRow("B, account missing from its array") << true << 3 << "stray" << none;
    QTest::newRow("A, kind outside the selection") << false << 1 << "loan" << none;
    QTest::newRow("A, unknown selection type") << false << 7 << "loan" << none;
    QTest::newRow("A, no account") << false << 3 << "" << none;
}

void PickListLogic::rowOfAccount()
{
    QFETCH(bool, layoutB);
    QFETCH(int, type);
    QFETCH(QString, account);
    QFETCH(int, expected);
    const Accounts accounts;
    const std::shared_ptr<Balance> balance = accounts.byName(account);
    const int row = layoutB
                        ? SelectBalanceLogic::indexOfObjectCell(balance, type, accounts.arrays())
                        : SelectBalanceLogic::arrayIndexOfObject(balance, type, accounts.arrays());
    // A mismatch returns from the test here, so the check back from row to account runs on a row
    // already known to be the expected one.
    QCOMPARE(row, expected);
    // Whatever row an account is found at, that row shows it.
    if (row != SelectBalanceLogic::kNotInList) {
        const QVariant shown =
            layoutB ? SelectBalanceLogic::objectFromRowCell(row, type, accounts.arrays(), kHeaders)
                    : SelectBalanceLogic::objectFromRow(row, type, accounts.arrays(), kHeaders);
        QCOMPARE(describe(shown), account);
    }
}

namespace {

// Titles take rows too: EUR and USD are at 1 and 2, GBP to CHF at 4 to 6, XAU at 8. Tests change
// their own copy, so the lists are not const.
struct Currencies
{
    SelectCurrencyLogic::CurrencyList favorites{currency(QStringLiteral("EUR")),
                                                currency(QStringLiteral("USD"))};
    SelectCurrencyLogic::CurrencyList general{currency(QStringLiteral("GBP")),
                                              currency(QStringLiteral("JPY")),
                                              currency(QStringLiteral("CHF"))};
    SelectCurrencyLogic::CurrencyList others{currency(QStringLiteral("XAU"))};
};

} // namespace

void PickListLogic::currencyRows_data()
{
    QTest::addColumn<bool>("noFavorites");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");

    // The titles come from the same string table by key, so the test does not depend on their
    // wording.
    const QString favorite = Strings::text("FavoriteCurrencyGroupTitle");
    const QString general = Strings::text("GeneralCurrencyGroupTitle");
    const QString other = Strings::text("OtherCurrencyGroupTitle");
    const QStringList rows{favorite,
                           QStringLiteral("EUR"),
                           QStringLiteral("USD"),
                           general,
                           QStringLiteral("GBP"),
                           QStringLiteral("JPY"),
                           QStringLiteral("CHF"),
                           other,
                           QStringLiteral("XAU"),
                           QStringLiteral("none")};
    for (int row = 0; row < rows.size(); ++row)
        QTest::addRow("row %d", row) << false << row << rows[row];
    QTest::newRow("negative row") << false << -1 << "none";
    // An empty favourites group keeps its title at row 0, so the general title moves from row 3 to
    // row 1 and GBP from row 4 to row 2.
    QTest::newRow("no favourites: title over the empty group") << true << 0 << favorite;
    QTest::newRow("no favourites: general title follows") << true << 1 << general;
    QTest::newRow("no favourites: first general currency") << true << 2 << "GBP";
}

void PickListLogic::currencyRows()
{
    QFETCH(bool, noFavorites);
    QFETCH(int, row);
    QFETCH(QString, expected);
    Currencies list;
    if (noFavorites)
        list.favorites.clear();
    QCOMPARE(
        describe(SelectCurrencyLogic::objectForRow(row, list.favorites, list.general, list.others)),
        expected);
}

void PickListLogic::rowOfCurrency_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("alsoInOthers");
    QTest::addColumn<int>("expected");

    QTest::newRow("favourite") << "USD" << false << 2;
    QTest::newRow("second general") << "JPY" << false << 5;
    QTest::newRow("other") << "XAU" << false << 8;
    // The second copy of USD sits after XAU at row 9, yet the row in the earlier group, 2, is
    // expected.
    QTest::newRow("in two groups: favourites come first") << "USD" << true << 2;
    QTest::newRow("in two groups: general before others") << "GBP" << true << 4;
    QTest::newRow("in no group") << "NOK" << false << int(SelectCurrencyLogic::kNotInList);
    QTest::newRow("no currency") << "" << false << int(SelectCurrencyLogic::kNotInList);
}

void PickListLogic::rowOfCurrency()
{
    QFETCH(QString, code);
    QFETCH(bool, alsoInOthers);
    QFETCH(int, expected);
    Currencies list;
    // Stays null when no group holds the code, which is how the empty code tests a missing
    // currency.
    std::shared_ptr<Currency> wanted;
    for (const auto& group : {list.favorites, list.general, list.others})
        for (const auto& money : group)
            if (money->key() == code)
                wanted = money;
    // A real currency that belongs to no group, as opposed to the null one above.
    if (code == QStringLiteral("NOK"))
        wanted = currency(code);
    // Must come after the search, which sets wanted. It appends the same object, not an equal
    // copy, so two groups share it.
    if (alsoInOthers)
        list.others.append(wanted);
    QCOMPARE(SelectCurrencyLogic::rowForObject(wanted, list.favorites, list.general, list.others),
             expected);
}

// Runs on a QCoreApplication, so no display is needed; a test here that creates widgets would need
// QTEST_MAIN instead.
QTEST_GUILESS_MAIN(PickListLogic)
#include "tst_picklistlogic.moc"
