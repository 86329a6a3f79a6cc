/*
 * Drives the transaction editor's pickers as a user would and checks what each one hands back to
 * the form: the lists of accounts, assets and liabilities, the date wheel, the amount input, the
 * repeat editor and the currency converter. A test builds its own fixture, opens an editor through
 * it, taps a row or presses its accessory button, fetches the picker now shown and makes it return
 * a value. The outcome is read from the form's rows, the editor's getters and the alerts. Between
 * tests only the fixed clock stays; alerts are closed after each run.
 */
#include "TransactionEditorFixture.h"
#include "foundation/Strings.h"
#include "logic/TransactionLogic.h"
#include "model/Currency.h"
#include "ui/accounts/CurrencyConverterViewController.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIDateTimeEditViewController.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTitleTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/TransactionPeriodicityViewController.h"

#include <QDateTimeEdit>
#include <QtTest>

using namespace dorvask;
using test::TransactionEditorFixture;

namespace {

// Later than the dates the opening-balance test uses (January to 1 March 2024), so the limit seen
// there comes from the account's first transaction and not from today.
const QDateTime kToday(QDate(2024, 3, 10), QTime(12, 0));

UIDigitsDisplayTableViewCell* amountRow(TransactionViewModalController* editor, const char* key)
{
    // Hidden rows keep their values, so they are looked up among all the editor's rows.
    return editor->findChild<UIDigitsDisplayTableViewCell*>(QLatin1String(key));
}

// Searches the whole object tree by object name, as amountRow does, and returns null when no row
// of this cell type has the name.
UIImageTitleTableViewCell* pickerRow(TransactionViewModalController* editor, const char* key)
{
    return editor->findChild<UIImageTitleTableViewCell*>(QLatin1String(key));
}

bool alertSays(const char* key)
{
    // The texts are joined so that one substring search covers every open alert. It passes as soon
    // as one of them holds the message and doesn't show that it was the only one.
    return TransactionEditorFixture::alertTexts()
        .join(QLatin1Char('\n'))
        .contains(Strings::text(key));
}

// A click outside the popover that shows the picker.
void tapOutside(UIBaseViewController* picker)
{
    // A failing QVERIFY returns from this helper only; the calling test is marked as failed but
    // runs on to its own next check.
    QVERIFY(picker);
    UIPopover* popover = picker->popoverController();
    QVERIFY(popover);
    // The test emits popoverDidDismiss itself after the dismissal, so the code that listens for a
    // closed popover runs in this call.
    popover->dismiss(false);
    emit popover->popoverDidDismiss();
    // Lets work queued by the closing run before the caller reads the rows.
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once for each row added
// there. cleanup follows each of those runs, not just each test function.
class TransactionEditorPickersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void assetsAndLiabilitiesMustShareTheAccountsCurrency_data();
    void assetsAndLiabilitiesMustShareTheAccountsCurrency();
    void purchaseOrLoanAsksWhetherTheAccountsValueMoves_data();
    void purchaseOrLoanAsksWhetherTheAccountsValueMoves();
    void openingBalanceCannotBeDatedAfterItsAccountsFirstTransaction();
    void amountInputCommitsOnDoneAndOnClickOutside_data();
    void amountInputCommitsOnDoneAndOnClickOutside();
    void repetitionRowFollowsTheRepeatEditorAndItsClearButton();
    void converterHandsItsAmountToTheRowOfItsTag_data();
    void converterHandsItsAmountToTheRowOfItsTag();
};

void TransactionEditorPickersTest::initTestCase()
{
    Clock::fix(kToday);
}

void TransactionEditorPickersTest::cleanup()
{
    // Alerts are reached through static functions, so one left open would still be counted by the
    // next run, where a check such as "no alerts" would then fail.
    TransactionEditorFixture::closeAlerts();
}

// The two amounts are those expected after the pick, "kept" says whether the picked item stays in
// its row, and an empty alertKey means that no alert may appear.
void TransactionEditorPickersTest::assetsAndLiabilitiesMustShareTheAccountsCurrency_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("foreignAccount");
    QTest::addColumn<bool>("pickLiability");
    QTest::addColumn<double>("sum");
    QTest::addColumn<double>("secondSum");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("alertKey");

    // Before the pick the sum is 120 and the second sum 30; the liability's balance is 750.
    QTest::newRow("liability in the account's currency takes its balance")
        << int(TransactionType::Repayment) << false << true << 750.0 << 0.0 << true << QString();
    // A refused pick costs more than the item: both amounts, 120 and 30, are expected to drop to
    // 0.
    QTest::newRow("liability in another currency")
        << int(TransactionType::Repayment) << true << true << 0.0 << 0.0 << false
        << QStringLiteral("TransactionErrorLiabilitiesCurrencyText");
    QTest::newRow("asset in another currency")
        << int(TransactionType::AssetPurchase) << true << false << 0.0 << 0.0 << false
        << QStringLiteral("TransactionErrorAssetsCurrencyText");
    // Unlike the accepted liability, an accepted asset leaves the amounts as they were, and a sale
    // doesn't bring up the balance question that a purchase does.
    QTest::newRow("asset for a sale asks nothing")
        << int(TransactionType::AssetSale) << false << false << 120.0 << 30.0 << true << QString();
}

void TransactionEditorPickersTest::assetsAndLiabilitiesMustShareTheAccountsCurrency()
{
    QFETCH(int, type);
    QFETCH(bool, foreignAccount);
    QFETCH(bool, pickLiability);
    QFETCH(double, sum);
    QFETCH(double, secondSum);
    QFETCH(bool, kept);
    QFETCH(QString, alertKey);

    TransactionEditorFixture fixture;
    QVERIFY(fixture.isValid());
    fixture.liability->setSum(750);
    // Has to come before openNew: nothing later in the test tells the editor which transaction
    // type to show.
    fixture.setLastType(type);
    TransactionViewModalController* editor =
        fixture.openNew(kToday, foreignAccount ? fixture.foreignCash : fixture.cash);
    // Both start values differ from 0 and from 750, so an amount that was kept, cleared or
    // replaced by the liability's balance can be told apart.
    amountRow(editor, "SumCellTitle")->setValue(120);
    amountRow(editor, "SecondSumCellTitle")->setValue(30);

    const char* rowKey = pickLiability ? "LiabilitiesCellName" : "AssetsCellName";
    QVERIFY(fixture.tapRow(QLatin1String(rowKey)));
    // Assets, liabilities and the second account are chosen with the same controller class, so the
    // tag is what proves that the right list came up.
    const int tag = pickLiability ? TransactionViewModalController::kBalanceTagLiabilities
                                  : TransactionViewModalController::kBalanceTagAssets;
    auto* picker = TransactionEditorFixture::shownPicker<SelectBalanceListViewController>(tag);
    QVERIFY(picker);
    TransactionEditorFixture::handBack(picker, pickLiability ? fixture.liability : fixture.asset);

    QCOMPARE(amountRow(editor, "SumCellTitle")->value(), sum);
    QCOMPARE(amountRow(editor, "SecondSumCellTitle")->value(), secondSum);
    // After a refusal the row must hold no item at all, not the one that was turned down.
    QCOMPARE(pickerRow(editor, rowKey)->item().isValid(), kept);
    // The accepted rows demand that no alert is open, and print the texts if one is; the refused
    // rows only ask that the expected message is among them.
    if (alertKey.isEmpty())
        QVERIFY2(TransactionEditorFixture::alerts().isEmpty(),
                 qPrintable(TransactionEditorFixture::alertTexts().join(QLatin1Char('\n'))));
    else
        QVERIFY(alertSays(alertKey.toLatin1().constData()));
}

// The answer is stored as the button's translated caption because answerAlert picks the button by
// its text. The message differs between assets and liabilities, hence a key for each row.
void TransactionEditorPickersTest::purchaseOrLoanAsksWhetherTheAccountsValueMoves_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("pickLiability");
    QTest::addColumn<QString>("messageKey");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("isBalanceChange");

    const QString yes = Strings::text("YesButtonTitle");
    const QString no = Strings::text("NoButtonTitle");
    QTest::newRow("asset purchase, yes")
        << int(TransactionType::AssetPurchase) << false
        << QStringLiteral("ChangeBalanceMessageAssets") << yes << true;
    QTest::newRow("asset purchase, no")
        << int(TransactionType::AssetPurchase) << false
        << QStringLiteral("ChangeBalanceMessageAssets") << no << false;
    QTest::newRow("loan taken, yes")
        << int(TransactionType::Borrowing) << true
        << QStringLiteral("ChangeBalanceMessageLiabilities") << yes << true;
}

void TransactionEditorPickersTest::purchaseOrLoanAsksWhetherTheAccountsValueMoves()
{
    QFETCH(int, type);
    QFETCH(bool, pickLiability);
    QFETCH(QString, messageKey);
    QFETCH(QString, answer);
    QFETCH(bool, isBalanceChange);

    TransactionEditorFixture fixture;
    QVERIFY(fixture.isValid());
    fixture.setLastType(type);
    TransactionViewModalController* editor = fixture.openNew(kToday, fixture.cash);
    // The flag has to start as false; otherwise the "yes" rows would pass without the answer
    // having done anything.
    QVERIFY(!editor->isBalanceChange());

    QVERIFY(fixture.tapRow(pickLiability ? QStringLiteral("LiabilitiesCellName")
                                         : QStringLiteral("AssetsCellName")));
    auto* picker = TransactionEditorFixture::shownPicker<SelectBalanceListViewController>(
        pickLiability ? TransactionViewModalController::kBalanceTagLiabilities
                      : TransactionViewModalController::kBalanceTagAssets);
    QVERIFY(picker);
    TransactionEditorFixture::handBack(picker, pickLiability ? fixture.liability : fixture.asset);

    // No title, the question as message, Yes and No and no cancel button.
    QCOMPARE(
        TransactionEditorFixture::alertTexts(),
        QStringList{QStringLiteral("|%1|%2,%3")
                        .arg(Strings::text(messageKey.toLatin1().constData()),
                             Strings::text("YesButtonTitle"), Strings::text("NoButtonTitle"))});
    // The flag is read only after the answer, since the pick alone leaves the question open.
    QVERIFY(TransactionEditorFixture::answerAlert(answer));
    QCOMPARE(editor->isBalanceChange(), isBalanceChange);
}

// An opening balance has to stay ahead of the account's other entries. Here it is dated 1 January
// and the first expense 1 February at 9:00, so the latest allowed time must lie before that
// moment, and the date picker has to take exactly this limit from the logic.
void TransactionEditorPickersTest::openingBalanceCannotBeDatedAfterItsAccountsFirstTransaction()
{
    TransactionEditorFixture fixture;
    QVERIFY(fixture.isValid());
    const QDateTime firstDay(QDate(2024, 2, 1), QTime(9, 0));
    const auto opening = fixture.addFact(TransactionType::OpeningBalance, fixture.foreignCash, 100,
                                         QDateTime(QDate(2024, 1, 1), QTime(8, 0)), nullptr);
    QVERIFY(opening);
    QVERIFY(
        fixture.addFact(TransactionType::Expense, fixture.foreignCash, 20, firstDay, fixture.food));
    // The exact gap before the first expense is left to the logic; the test asks only for a valid
    // time that is strictly earlier, then holds the picker to the same value.
    const QDateTime latest = fixture.logic->maxDateByTransaction(opening);
    QVERIFY(latest.isValid());
    QVERIFY(latest < firstDay);

    TransactionViewModalController* editor = fixture.openEdit(opening);
    QVERIFY(fixture.tapRow(QStringLiteral("DateItem")));
    auto* picker = TransactionEditorFixture::shownPicker<UIDateTimeEditViewController>();
    QVERIFY(picker);
    QCOMPARE(picker->datePicker()->maximumDateTime(), latest);

    // A turn of the wheel past the limit stops at it, and the row follows at once.
    picker->datePicker()->setDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    // The picker is still open at this point, with neither Done nor a click outside, so the row
    // must have followed the wheel's own change. 1 March is past the limit, and QDateTimeEdit
    // bounds a value set beyond its maximum.
    UIBaseTableViewCell* dateRow = fixture.rowNamed(QStringLiteral("DateItem"));
    QVERIFY(dateRow);
    QVERIFY(dateRow->item().toDateTime() <= latest);
    QVERIFY(editor);
}

// Both ways of closing the input share one set of expected values, so neither may drop what was
// typed.
void TransactionEditorPickersTest::amountInputCommitsOnDoneAndOnClickOutside_data()
{
    QTest::addColumn<bool>("clickOutside");
    QTest::newRow("Done") << false;
    QTest::newRow("click outside") << true;
}

void TransactionEditorPickersTest::amountInputCommitsOnDoneAndOnClickOutside()
{
    QFETCH(bool, clickOutside);

    TransactionEditorFixture fixture;
    QVERIFY(fixture.isValid());
    fixture.setLastType(TransactionType::Transfer);
    TransactionViewModalController* editor = fixture.openNew(kToday, fixture.cash);
    // The second account is chosen before any amount is entered, because the amount for it is
    // worked out from its currency when the sum is committed.
    QVERIFY(fixture.tapRow(QStringLiteral("SecondCachFlowCellName")));
    auto* accounts = TransactionEditorFixture::shownPicker<SelectBalanceListViewController>(
        TransactionViewModalController::kBalanceTagSecondCashFlow);
    QVERIFY(accounts);
    TransactionEditorFixture::handBack(accounts, fixture.foreignCash);

    QVERIFY(fixture.tapRow(QStringLiteral("SumCellTitle")));
    // A QPointer turns null by itself should the closing delete the input, so no dangling pointer
    // is left behind in the test.
    QPointer<UINumberInputViewController> input = editor->numberInputViewController();
    QVERIFY(input);
    input->setValue(200);
    // Done is played by calling the editor's handler directly; the click outside goes through the
    // popover's signal instead.
    if (clickOutside)
        tapOutside(input);
    else
        editor->numberInputViewControllerDoneItemClick(input);

    QCOMPARE(amountRow(editor, "SumCellTitle")->value(), 200.0);
    // The second sum was 0, so it takes the sum in the other account's currency (rate 0.5).
    QCOMPARE(amountRow(editor, "SecondSumCellTitle")->value(), 100.0);
    // After the commit the editor must have let go of its input, whichever way it was closed. The
    // repeat editor is treated differently and is kept for the next opening.
    QVERIFY(!editor->numberInputViewController());
}

// Follows one repetition through choosing, clearing and reopening. Clearing resets what the row
// shows but not the wheels of the repeat editor, so closing that editor again without touching it
// brings the cleared choice back.
void TransactionEditorPickersTest::repetitionRowFollowsTheRepeatEditorAndItsClearButton()
{
    TransactionEditorFixture fixture;
    QVERIFY(fixture.isValid());
    TransactionViewModalController* editor = fixture.openEdit(fixture.plan);
    // This pointer is used up to the last check, so the test relies on the editor updating the row
    // in place. The cast is needed to reach the name label and the clear button.
    auto* row =
        qobject_cast<ItemTableViewCell*>(fixture.rowNamed(QStringLiteral("PeriodicityCellTitle")));
    QVERIFY(row);
    // The number in the text key isn't the wheel's row: the unit at row 3 is shown with the text
    // of PeriodicityItem_5.
    const QString twelveYears = QStringLiteral("12 x %1").arg(Strings::text("PeriodicityItem_5"));

    QVERIFY(fixture.tapRow(QStringLiteral("PeriodicityCellTitle")));
    TransactionPeriodicityViewController* repeat = editor->periodicityViewController();
    QVERIFY(repeat);
    // The end date may not come before the transaction's day.
    QCOMPARE(repeat->minDate().date(),
             fixture.rowNamed(QStringLiteral("DateItem"))->item().toDateTime().date());
    // Wheel rows count from 0, so row 11 of the count stands for 12.
    repeat->selectRow(11, TransactionPeriodicityViewController::kCountComponent);
    repeat->selectRow(3, TransactionPeriodicityViewController::kUnitComponent);
    tapOutside(repeat);
    QCOMPARE(row->name()->text(), twelveYears);
    // isHidden asks for the button's own state and so doesn't depend on whether its window is on
    // screen.
    QVERIFY(!row->clearButton()->isHidden());

    row->clearButton()->click();
    QCOMPARE(row->name()->text(), Strings::text("PeriodicityItem_1"));
    QVERIFY(row->clearButton()->isHidden());

    // Reopened, the repeat editor still offers the earlier choice, and closing sets it again.
    QVERIFY(fixture.tapRow(QStringLiteral("PeriodicityCellTitle")));
    // The same object must come back, for its wheels are what remembers the choice.
    QCOMPARE(editor->periodicityViewController(), repeat);
    // Components 0 and 1 are the count and the unit, read back here as the rows 11 and 3 chosen
    // above.
    QCOMPARE(repeat->selectedRowInComponent(0), 11);
    QCOMPARE(repeat->selectedRowInComponent(1), 3);
    // No wheel was turned since the reopening, so it's the closing alone that writes the
    // repetition into the row again.
    tapOutside(repeat);
    QCOMPARE(row->name()->text(), twelveYears);
}

// "Output" is the side of the row's own account and "input" the side converted from. Only a
// transfer has the two in different currencies and starts with an output amount; the other rows
// open with 0 there.
void TransactionEditorPickersTest::converterHandsItsAmountToTheRowOfItsTag_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("rowKey");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("outputForeign");
    QTest::addColumn<bool>("inputForeign");
    QTest::addColumn<double>("outputSum");

    // Before: sum 120, second sum 30, interest 5, principal 6, extra payment 7; the account is
    // in the home currency, the second account abroad.
    using C = TransactionViewModalController;
    // The column is of type int and Qt Test refuses a streamed value of another type, so the types
    // are held as plain ints.
    const int transfer = TransactionType::Transfer;
    const int repayment = TransactionType::Repayment;
    QTest::newRow("sum of a transfer")
        << transfer << "SumCellTitle" << C::kConvertorTagSum << false << true << 120.0;
    // The mirror image of the row above: the second sum belongs to the account abroad, so the two
    // currencies change places.
    QTest::newRow("second sum of a transfer")
        << transfer << "SecondSumCellTitle" << C::kConvertorTagSecondSum << true << false << 30.0;
    QTest::newRow("sum of an expense") << int(TransactionType::Expense) << "SumCellTitle"
                                       << C::kConvertorTagSum << false << false << 0.0;
    QTest::newRow("interest") << repayment << "InterestTitle" << C::kConvertorTagInterest << false
                              << false << 0.0;
    QTest::newRow("principal") << repayment << "PrincipalTitle" << C::kConvertorTagPrincipal
                               << false << false << 0.0;
    QTest::newRow("extra payment") << repayment << "ExtraPaymentTitle"
                                   << C::kConvertorTagExtraPayment << false << false << 0.0;
}

void TransactionEditorPickersTest::converterHandsItsAmountToTheRowOfItsTag()
{
    QFETCH(int, type);
    QFETCH(QString, rowKey);
    QFETCH(int, tag);
    QFETCH(bool, outputForeign);
    QFETCH(bool, inputForeign);
    QFETCH(double, outputSum);

    TransactionEditorFixture fixture;
    QVERIFY(fixture.isValid());
    fixture.setLastType(type);
    TransactionViewModalController* editor = fixture.openNew(kToday, fixture.cash);
    // Done for every data row, so an expense or a repayment also has a foreign account at hand
    // that the converter must leave aside.
    editor->setSecondCashFlow(fixture.foreignCash, false);
    // Five different amounts, so a value that lands in the wrong row, or is read from it, shows up
    // in the comparison.
    const QList<std::pair<const char*, double>> before{{"SumCellTitle", 120},
                                                       {"SecondSumCellTitle", 30},
                                                       {"InterestTitle", 5},
                                                       {"PrincipalTitle", 6},
                                                       {"ExtraPaymentTitle", 7}};
    for (const auto& [key, value] : before)
        amountRow(editor, key)->setValue(value);
    // The row is fetched only after this reload, so that it belongs to the table as it stands with
    // the values and the second account in place.
    fixture.reload();

    UIBaseTableViewCell* row = fixture.rowNamed(rowKey);
    QVERIFY(row);
    QVERIFY(row->accessoryButton());
    // Only the button is passed on, so the editor has to find out from it which row, and with it
    // which tag, is meant.
    editor->accessoryButtonClick(row->accessoryButton());
    // Fetched without a tag so that a wrong one fails in the comparison below, which prints both
    // numbers, and not as a missing picker.
    auto* convertor = TransactionEditorFixture::shownPicker<CurrencyConverterViewController>();
    QVERIFY(convertor);
    QCOMPARE(convertor->tag(), tag);
    // Currencies are compared by key, which doesn't require the converter to hold the fixture's
    // own objects.
    const auto currency = [&](bool foreign) {
        return foreign ? fixture.foreignCurrency->key() : fixture.homeCurrency->key();
    };
    QCOMPARE(convertor->outputCurrency()->key(), currency(outputForeign));
    QCOMPARE(convertor->inputCurrency()->key(), currency(inputForeign));
    QCOMPARE(convertor->inputSum(), amountRow(editor, rowKey.toLatin1().constData())->value());
    QCOMPARE(convertor->outputSum(), outputSum);

    TransactionEditorFixture::handBack(convertor, QVariant(42.5));
    for (const auto& [key, value] : before) {
        // Only the row behind the tag may change. For "interest" the five rows must then read 120,
        // 30, 42.5, 6 and 7. In a transfer a new sum leaves the second one at 30 because that
        // wasn't 0.
        const double expected = rowKey == QLatin1String(key) ? 42.5 : value;
        QCOMPARE(amountRow(editor, key)->value(), expected);
    }
}

// The test class is declared in a source file, so the code moc generates for it has to be included
// at the end of that same file.
QTEST_MAIN(TransactionEditorPickersTest)
#include "tst_transactioneditor_pickers.moc"
