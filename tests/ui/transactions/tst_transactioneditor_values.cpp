/*
 * Checks what the transaction editor shows and computes as its type, accounts and sums change.
 * Most tests follow one path: build a fixture, prepare accounts, settings or rates, open an
 * editor, change the type, reload the rows, then read values back from the table cells. Accounts
 * and categories are compared by primary key, amounts through the digit cells. Preparation comes
 * before the editor is opened, and a reload comes between a type change and reading the rows. The
 * rate conversion is also tested on its own, without a fixture.
 */
#include "TransactionEditorFixture.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTitleTableViewCell.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace dorvask;

namespace {

// Finds the row by its name and casts the object stored in its cell to Entity. The result is null
// when the row is absent, when it holds no object, and when the object has another type, so a null
// alone does not say which of these happened.
template <class Entity>
std::shared_ptr<Entity> objectOfRow(const test::TransactionEditorFixture& f, const char* key)
{
    UIBaseTableViewCell* cell = f.rowNamed(QLatin1String(key));
    return cell ? std::dynamic_pointer_cast<Entity>(keyedobject::fromVariant(cell->item()))
                : nullptr;
}

// Gives null for a missing row as well as for a row whose cell has another class, since
// qobject_cast accepts null. Tests that dereference the result directly depend on the shown type
// having that row.
UIDigitsDisplayTableViewCell* amountRow(const test::TransactionEditorFixture& f, const char* key)
{
    return qobject_cast<UIDigitsDisplayTableViewCell*>(f.rowNamed(QLatin1String(key)));
}

// Comparing keys instead of pointers lets two instances of the same entity count as equal, and
// lets a failed QCOMPARE print something readable. Null gives a null string, so two missing
// objects also compare equal.
QString keyOf(const std::shared_ptr<BaseObject>& object)
{
    return object ? object->primaryKey() : QString();
}

} // namespace

// Qt Test calls the slot with the _data suffix first, then runs the matching test once per row, so
// the names of a pair must stay in step. The class holds no fields: tests that need an editor
// build a fresh fixture per row, and no row can depend on an earlier one.
class TransactionEditorValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsFollowTheTypeShown_data();
    void rowsFollowTheTypeShown();
    void scheduledOccurrenceShowsRepetitionAndPaid();
    void typeChangeClearsOnlyAMismatchedCategory_data();
    void typeChangeClearsOnlyAMismatchedCategory();
    void hiddenRowsKeepTheirValuesAcrossTypeChanges();
    void importedDepositTurnedTransferReceivesTheAmount();
    void transferSumsFollowTheRates_data();
    void transferSumsFollowTheRates();
    void unusableRatesCountAsParity_data();
    void unusableRatesCountAsParity();
    void cardRowReadsTheBalanceOwedAsTheAccountsListDoes_data();
    void cardRowReadsTheBalanceOwedAsTheAccountsListDoes();
};

void TransactionEditorValuesTest::rowsFollowTheTypeShown_data()
{
    // The type given here must be exactly the one named in the matching QFETCH, because Qt Test
    // aborts on a mismatch. Section lists are compared whole, so an extra row, a missing row or a
    // changed order fails the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("reconciled");
    QTest::addColumn<QStringList>("section0");
    QTest::addColumn<QStringList>("section1");

    const QString type = QStringLiteral("TransactionTypeName");
    const QString category = QStringLiteral("CategoryTypeName");
    const QString account = QStringLiteral("CashFlowCellName");
    const QString sum = QStringLiteral("SumCellTitle");
    const QString date = QStringLiteral("DateItem");

    QTest::newRow("expense") << 0 << false << QStringList{type, category, account}
                             << QStringList{sum, date};
    QTest::newRow("income, reconciled account shows cleared")
        << 1 << true << QStringList{type, category, account}
        << QStringList{sum, date, QStringLiteral("IsClearedCellTitle")};
    // A transfer has no category row; a second account and a second sum appear in its place.
    QTest::newRow("transfer") << 2 << false
                              << QStringList{type, account,
                                             QStringLiteral("SecondCachFlowCellName")}
                              << QStringList{sum, QStringLiteral("SecondSumCellTitle"), date};
    QTest::newRow("asset sale") << 4 << false
                                << QStringList{type, category, account,
                                               QStringLiteral("AssetsCellName")}
                                << QStringList{sum, date};
    QTest::newRow("liability taken")
        << 5 << false << QStringList{type, category, account, QStringLiteral("LiabilitiesCellName")}
        << QStringList{sum, date};
    // The single sum row gives way to three rows for the parts of the payment, so code looking for
    // SumCellTitle finds nothing under this type.
    QTest::newRow("liability payment splits the amount")
        << 6 << false << QStringList{type, category, account, QStringLiteral("LiabilitiesCellName")}
        << QStringList{QStringLiteral("InterestTitle"), QStringLiteral("PrincipalTitle"),
                       QStringLiteral("ExtraPaymentTitle"), date};
    // The account is reconciled here, as in the income case, yet no cleared row is expected. This
    // pins down that the type overrides the account's setting.
    QTest::newRow("balance adjustment, never cleared")
        << 8 << true << QStringList{type, account} << QStringList{sum, date};
}

void TransactionEditorValuesTest::rowsFollowTheTypeShown()
{
    QFETCH(int, type);
    QFETCH(bool, reconciled);
    QFETCH(QStringList, section0);
    QFETCH(QStringList, section1);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // Set before the editor opens, so that the rows are built with the account already in its
    // final state.
    f.cash->setUseReconcile(reconciled);
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor != nullptr);

    editor->changeTransactionType(f.types->getTransactionTypeByIdentifier(type));
    f.reload();

    QCOMPARE(f.rowNames(0), section0);
    // A new transaction never shows the paid row.
    QCOMPARE(f.rowNames(1), section1);
    // For a balance adjustment the third section is pinned down too: the description must be its
    // sole row. Other types leave that section unchecked.
    if (type == TransactionType::BalanceAdjustment)
        QCOMPARE(f.rowNames(2), QStringList{QStringLiteral("DescriptionCellTitle")});
}

// Opens one occurrence derived from the fixture's plan instead of a new transaction. Both extra
// rows are expected at the end of their sections, so a row added after either of them breaks this
// test.
void TransactionEditorValuesTest::scheduledOccurrenceShowsRepetitionAndPaid()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor =
        f.openEdit(TransactionLogic::childTransaction(f.plan, test::day(2024, 3, 15)));
    QVERIFY(editor != nullptr);

    QCOMPARE(f.rowNames(0).last(), QStringLiteral("PeriodicityCellTitle"));
    QCOMPARE(f.rowNames(1).last(), QStringLiteral("PaidTitle"));
}

void TransactionEditorValuesTest::typeChangeClearsOnlyAMismatchedCategory_data()
{
    QTest::addColumn<QString>("rememberedExpense");
    QTest::addColumn<bool>("rememberSalary");
    QTest::addColumn<int>("fromType");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("toType");
    QTest::addColumn<QString>("expected");

    // Salary is the remembered income category when asked. The chosen category always differs
    // from the one the type brought, so the user's choice counts.
    const QString food = QStringLiteral("food");
    QTest::newRow("expense to transfer empties it") << food << true << 0 << "car" << 2 << "";
    QTest::newRow("expense to income takes the last income category")
        << food << true << 0 << "car" << 1 << "salary";
    QTest::newRow("income to expense takes the last expense category")
        << food << false << 1 << "salary" << 0 << "food";
    // Car has a subcategory, so it cannot take amounts: the series' category is the last one
    // used.
    QTest::newRow("income to expense skips a remembered parent category")
        << QStringLiteral("car") << false << 1 << "salary" << 0 << "food";
    QTest::newRow("expense to asset purchase keeps the chosen one")
        << food << true << 0 << "car" << 3 << "car";
    QTest::newRow("expense to liability payment keeps the chosen one")
        << food << true << 0 << "car" << 6 << "car";
    QTest::newRow("income to asset sale keeps the chosen one")
        << food << false << 1 << "salary" << 4 << "salary";
}

// The order matters: remembered categories are stored first, the starting type then brings its own
// category, and the user's choice replaces it. The second type change is the step under test. For
// example, car chosen under expense must become salary under income, but stay car under asset
// purchase.
void TransactionEditorValuesTest::typeChangeClearsOnlyAMismatchedCategory()
{
    QFETCH(QString, rememberedExpense);
    QFETCH(bool, rememberSalary);
    QFETCH(int, fromType);
    QFETCH(QString, chosen);
    QFETCH(int, toType);
    QFETCH(QString, expected);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    const auto settings = f.profile->provider().settingsHandler();
    QVERIFY(settings != nullptr);
    // A name that has no entry here yields a null category, which is how a row can expect that no
    // category is shown.
    const QHash<QString, std::shared_ptr<Categories>> named{
        {QStringLiteral("food"), f.food},
        {QStringLiteral("salary"), f.salary},
        {QStringLiteral("car"), f.car},
    };
    settings->setOutcomeCategory(named.value(rememberedExpense));
    if (rememberSalary)
        settings->setIncomeCategory(f.salary);

    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor != nullptr);
    editor->changeTransactionType(f.types->getTransactionTypeByIdentifier(fromType));
    editor->chooseCategory(named.value(chosen));
    QVERIFY(editor->selectCategory());

    editor->changeTransactionType(f.types->getTransactionTypeByIdentifier(toType));
    f.reload();

    QCOMPARE(editor->shownTypeIdentifier(), toType);
    const auto shown = objectOfRow<Categories>(f, "CategoryTypeName");
    QCOMPARE(keyOf(shown), keyOf(named.value(expected)));
    // The account chosen by the caller stays whatever the type.
    QCOMPARE(keyOf(objectOfRow<Balance>(f, "CashFlowCellName")), keyOf(f.cash));
}

// Goes from transfer to expense and back within one editor. The second account and both sums must
// survive while their rows are out of the table, so the values cannot live in the cells alone.
void TransactionEditorValuesTest::hiddenRowsKeepTheirValuesAcrossTypeChanges()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor != nullptr);
    const auto transfer = f.types->getTransactionTypeByIdentifier(TransactionType::Transfer);
    editor->changeTransactionType(transfer);
    editor->setSecondCashFlow(f.foreignCash, false);
    f.reload();
    amountRow(f, "SumCellTitle")->setValue(40);
    amountRow(f, "SecondSumCellTitle")->setValue(20);

    editor->changeTransactionType(
        f.types->getTransactionTypeByIdentifier(TransactionType::Expense));
    f.reload();
    // Confirms that the second account's row has really gone; otherwise the return to transfer
    // would prove nothing.
    QVERIFY(!f.rowPath(QStringLiteral("SecondCachFlowCellName")));
    editor->changeTransactionType(transfer);
    f.reload();

    QCOMPARE(keyOf(objectOfRow<Balance>(f, "SecondCachFlowCellName")), keyOf(f.foreignCash));
    QCOMPARE(amountRow(f, "SumCellTitle")->value(), 40.0);
    QCOMPARE(amountRow(f, "SecondSumCellTitle")->value(), 20.0);
}

// Income puts money into its account, so once the deposit becomes a transfer that account has to
// be the receiving side. The 70 moves with it to the second sum, leaving the first account empty
// and the first sum at 0 for the user to fill in.
void TransactionEditorValuesTest::importedDepositTurnedTransferReceivesTheAmount()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    auto deposit = f.make(Transaction::Imported, test::day(2024, 2, 3), f.kNoRule, 1, f.cash);
    deposit->setTransactionType(f.types->getTransactionTypeByIdentifier(TransactionType::Income));
    deposit->setCategory(f.salary);
    deposit->setSum(70);
    QVERIFY(f.logic->addObject(deposit, true, SyncPtr(), false, false));
    TransactionViewModalController* editor = f.openEdit(deposit);
    QVERIFY(editor != nullptr);

    editor->changeTransactionType(
        f.types->getTransactionTypeByIdentifier(TransactionType::Transfer));
    f.reload();

    // The transfer type does list this row, so null here means that no account is set.
    QVERIFY(!objectOfRow<Balance>(f, "CashFlowCellName"));
    QCOMPARE(keyOf(objectOfRow<Balance>(f, "SecondCachFlowCellName")), keyOf(f.cash));
    QCOMPARE(amountRow(f, "SumCellTitle")->value(), 0.0);
    QCOMPARE(amountRow(f, "SecondSumCellTitle")->value(), 70.0);
}

void TransactionEditorValuesTest::transferSumsFollowTheRates_data()
{
    // A converted amount is the source amount times the target rate divided by the source rate.
    // From first to second, 200 at rate 2 becomes 200 * 0.5 / 2 = 50. A sum of 0 stands for one
    // not yet entered.
    QTest::addColumn<double>("firstRate");
    QTest::addColumn<QString>("secondAccount");
    QTest::addColumn<double>("sum");
    QTest::addColumn<double>("secondSum");
    QTest::addColumn<bool>("afterPicker");
    QTest::addColumn<double>("expectedSum");
    QTest::addColumn<double>("expectedSecondSum");

    // The first account is in the home currency at firstRate; "abroad" is at 0.5, "card" in the
    // home currency, "none" leaves the second account empty.
    QTest::newRow("committed sum converts into the second")
        << 2.0 << "abroad" << 200.0 << 0.0 << false << 200.0 << 50.0;
    // The empty side is the first one, so the conversion runs backwards: 80 * 2 / 0.5 = 320.
    QTest::newRow("picked account converts the second back")
        << 2.0 << "abroad" << 0.0 << 80.0 << true << 320.0 << 80.0;
    QTest::newRow("picked account fills an empty second sum")
        << 2.0 << "abroad" << 200.0 << 0.0 << true << 200.0 << 50.0;
    // With 1 in place of the zero rate, 200 * 0.5 / 1 = 100, and no division by zero takes place.
    QTest::newRow("rate 0 counts as 1 when committing")
        << 0.0 << "abroad" << 200.0 << 0.0 << false << 200.0 << 100.0;
    // Backwards the zero rate is the target: 80 * 1 / 0.5 = 160. Used as it is, it would turn the
    // sum into 0.
    QTest::newRow("rate 0 counts as 1 when picking")
        << 0.0 << "abroad" << 0.0 << 80.0 << true << 160.0 << 80.0;
    QTest::newRow("committing keeps a second sum already entered")
        << 2.0 << "abroad" << 200.0 << 30.0 << false << 200.0 << 30.0;
    QTest::newRow("picking keeps two entered sums")
        << 2.0 << "abroad" << 200.0 << 30.0 << true << 200.0 << 30.0;
    QTest::newRow("committing without a second account copies the sum")
        << 2.0 << "none" << 200.0 << 0.0 << false << 200.0 << 200.0;
    QTest::newRow("picking without a second account changes nothing")
        << 2.0 << "none" << 0.0 << 80.0 << true << 0.0 << 80.0;
    // Both accounts share the rate of 2, so 80 stays 80.
    QTest::newRow("picking in one currency copies unconverted")
        << 2.0 << "card" << 0.0 << 80.0 << true << 80.0 << 80.0;
}

void TransactionEditorValuesTest::transferSumsFollowTheRates()
{
    QFETCH(double, firstRate);
    QFETCH(QString, secondAccount);
    QFETCH(double, sum);
    QFETCH(double, secondSum);
    QFETCH(bool, afterPicker);
    QFETCH(double, expectedSum);
    QFETCH(double, expectedSecondSum);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // Written past the currency's own checks, as a damaged or hand-edited profile may hold it.
    QVERIFY(f.setRate(f.homeCurrency->key(), firstRate));
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor != nullptr);
    editor->changeTransactionType(
        f.types->getTransactionTypeByIdentifier(TransactionType::Transfer));
    std::shared_ptr<Balance> second;
    if (secondAccount == QLatin1String("abroad"))
        second = f.foreignCash;
    else if (secondAccount == QLatin1String("card"))
        second = f.card;
    // Committing needs the second account in place before the sums are entered. In picker rows it
    // is held back, so that its arrival is what triggers the calculation.
    if (!afterPicker && second)
        editor->setSecondCashFlow(second, false);
    f.reload();
    // The cells are fetched once, after the reload, and the same pointers are read again at the
    // end.
    UIDigitsDisplayTableViewCell* sumRow = amountRow(f, "SumCellTitle");
    UIDigitsDisplayTableViewCell* secondSumRow = amountRow(f, "SecondSumCellTitle");
    QVERIFY(sumRow && secondSumRow);
    sumRow->setValue(sum);
    secondSumRow->setValue(secondSum);

    if (afterPicker) {
        // Through the account picker's hand-back: the second account when there is one, else
        // the first account picked again.
        SelectBalanceListViewController picker(0);
        // The tag tells the editor which of the two accounts is being handed back, so it has to be
        // set before the pick.
        picker.setTag(second ? TransactionViewModalController::kBalanceTagSecondCashFlow
                             : TransactionViewModalController::kBalanceTagCashFlow);
        f.pick(picker, second ? second : f.cash);
        QVERIFY(f.alerts().isEmpty());
    } else {
        editor->completeTransferSums(false);
    }

    QCOMPARE(sumRow->value(), expectedSum);
    QCOMPARE(secondSumRow->value(), expectedSecondSum);
    QVERIFY(std::isfinite(sumRow->value()) && std::isfinite(secondSumRow->value()));
}

void TransactionEditorValuesTest::unusableRatesCountAsParity_data()
{
    QTest::addColumn<double>("fromRate");
    QTest::addColumn<double>("toRate");
    QTest::addColumn<double>("expected");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // All rows convert 100. Here both rates are used as given: 100 * 2 / 4 = 50.
    QTest::newRow("usable rates") << 4.0 << 2.0 << 50.0;
    // An unusable source rate becomes 1, giving 100 * 2 / 1 = 200. The infinite source below must
    // give the same, where plain division would give 0.
    QTest::newRow("negative source") << -4.0 << 2.0 << 200.0;
    QTest::newRow("infinite source") << inf << 2.0 << 200.0;
    // An unusable target rate becomes 1 while the source is kept: 100 * 1 / 4 = 25. The zero
    // target follows the same rule.
    QTest::newRow("NaN target") << 4.0 << nan << 25.0;
    QTest::newRow("zero target") << 4.0 << 0.0 << 25.0;
}

void TransactionEditorValuesTest::unusableRatesCountAsParity()
{
    QFETCH(double, fromRate);
    QFETCH(double, toRate);
    QFETCH(double, expected);
    QCOMPARE(TransactionViewModalController::convertBetweenRates(100, fromRate, toRate), expected);
}

// Expands to main(), which needs just the class declaration above, so test methods may still be
// defined after it.
QTEST_MAIN(TransactionEditorValuesTest)
void TransactionEditorValuesTest::cardRowReadsTheBalanceOwedAsTheAccountsListDoes_data()
{
    QTest::addColumn<double>("limit");
    QTest::addColumn<QString>("available");
    // An empty expectation means that the row must not mention an available balance at all.
    QTest::newRow("no limit") << 0.0 << QString();
    // What is left of the limit after the amount owed: 1000 - 45.99 = 954.01.
    QTest::newRow("limit of 1000") << 1000.0 << QStringLiteral("954.01");
}

// The card's sum is stored as a positive 45.99 and must be shown as an amount owed, with its label
// and without a minus sign. Limit and sum are set before the editor opens on the card.
void TransactionEditorValuesTest::cardRowReadsTheBalanceOwedAsTheAccountsListDoes()
{
    QFETCH(double, limit);
    QFETCH(QString, available);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    f.card->setLimit(limit);
    f.card->setSum(45.99);
    QVERIFY(f.openNew(test::day(2024, 3, 5), f.card) != nullptr);
    auto* row = qobject_cast<UIImageTitleTableViewCell*>(f.rowNamed("CashFlowCellName"));
    QVERIFY(row != nullptr);

    const QString symbol = f.card->currency() ? f.card->currency()->symbol() : QString();
    // The expected text is built with the app's own label and rounding helper, so it follows their
    // wording and number format. The available amount is instead a fixed string with a decimal
    // point.
    const QString owed =
        QStringLiteral("%1: %2").arg(Strings::text("CreditCardSumCellTitle"),
                                     RoundingMethods::bankingRoundingString(45.99, symbol));
    const QString text = row->textString();
    QVERIFY2(text.contains(owed), qPrintable(text));
    // This searches the whole row text, so a hyphen anywhere in it, even in an account name, would
    // fail the test.
    QVERIFY2(!text.contains(QLatin1Char('-')), qPrintable(text));
    // Works in both directions: the label must appear with a limit and must be absent without one.
    QCOMPARE(text.contains(Strings::text("AvailableBalanceCellTitle")), !available.isEmpty());
    if (!available.isEmpty())
        QVERIFY2(text.contains(available), qPrintable(text));
}

#include "tst_transactioneditor_values.moc"
