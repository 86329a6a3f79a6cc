/*
 * Puts the calculator-style number input to work in its popover form and its embedded form, and
 * checks the digits row that shows its number. Keys are clicked on the keypad or typed at the
 * focused widget, and a recording delegate collects the running values and the values handed over
 * when input ends. Tables pair a _data slot with the slot of the same name, which fetches each
 * column by its name and type, so both must change together. The default locale belongs to the
 * whole process: init() resets it, and tests that need another region set it before they build any
 * widget.
 */
#include "KeyStrokes.h"
#include "support/Screenshots.h"
#include "ui/kit/Calculator.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NumberInputControll.h"
#include "ui/kit/UICustomKeyboard.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UINumberInputView.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QAction>
#include <QLineEdit>
#include <QtTest>

#include <unicode/locid.h>

#include <cmath>

using namespace dorvask;

namespace {

// Reads the value the moment it is told the input is done, as the amount rows do.
class RecordingOwner : public QObject, public UINumberInputViewControllerDelegate
{
public:
    // Both forms of the input report through this one callback, so the sender arrives as a plain
    // QWidget and its type decides the cast. A sender of another type adds nothing, which a test
    // then sees as a missing entry. Reading value() inside the call means it must already be
    // settled when the owner is told.
    void numberInputViewControllerDoneItemClick(QWidget* sender) override
    {
        if (auto* controller = qobject_cast<UINumberInputViewController*>(sender))
            doneValues.append(controller->value());
        else if (auto* view = qobject_cast<UINumberInputView*>(sender))
            doneValues.append(view->value());
    }

    // Takes currentValue(), the number being entered, where the done callback takes value().
    void numberInputViewControllerItemClick(UINumberInputViewController* sender) override
    {
        runningValues.append(sender->currentValue());
    }

    // One entry per hand-over. Tests compare the whole list, so a second hand-over for the same
    // finish fails them too.
    QList<double> doneValues;
    // One entry per callback, so its size counts the keys that were kept and its last entry is
    // what a mirroring owner shows.
    QList<double> runningValues;
};

// Qt and ICU each hold a default locale of their own. Setting one alone would let separators and
// number formats come from different regions.
void setRegion(const char* name)
{
    QLocale::setDefault(QLocale(QLatin1String(name)));
    // ICU calls do nothing when the status they get already holds a failure, so it has to start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
}

// Key strokes written as text: digits, "." separator, "+-*/" operators, "=" equals, "D" Done,
// "<" delete, "~" sign.
int tagOf(QChar stroke)
{
    // Digit keys carry their own digit as the tag: '7' gives 7. The other keys go by named
    // constants.
    if (stroke.isDigit())
        return stroke.digitValue();
    switch (stroke.unicode()) {
    case '.':
        return UICustomKeyboard::kTagSeparator;
    case 'D':
        return UICustomKeyboard::kTagDone;
    case '<':
        return UICustomKeyboard::kTagDelete;
    case '~':
        return UICustomKeyboard::kTagSign;
    case '+':
        return UICustomKeyboard::kTagAdd;
    case '-':
        return UICustomKeyboard::kTagSubtract;
    case '*':
        return UICustomKeyboard::kTagMultiply;
    case '/':
        return UICustomKeyboard::kTagDivide;
    case '=':
        return UICustomKeyboard::kTagEquals;
    default:
        // No stroke of the notation ends here. For a stray character press() reports the stroke
        // when the keypad has no key for this tag.
        return -1;
    }
}

// Presses the keys on the keypad itself, so the wiring from key to calculator is part of it.
void press(UICustomKeyboard* keypad, const QString& strokes)
{
    for (QChar stroke : strokes) {
        // The layout is asked for again on each stroke, so the lookup follows the keypad if a key
        // changes its layout.
        UIThemeButton* key = keypad->key(keypad->keyboardLayout(), tagOf(stroke));
        // A failed QVERIFY2 returns from this helper, not from the test: the failure is recorded,
        // the remaining strokes are skipped and the caller runs on to its next check. It also
        // keeps the click below from using a null key.
        QVERIFY2(key, qPrintable(QStringLiteral("no key for %1").arg(stroke)));
        key->click();
    }
}

// A popover input loaded as an amount row loads it.
struct PopoverInput
{
    // Wraps from the inside out: input, navigation stack, popover. The input can learn of its
    // popover only once that exists, so adoptPopover() comes last. Nothing is presented yet.
    PopoverInput()
    {
        host.resize(900, 700);
        host.show();
        input = new UINumberInputViewController;
        input->setDelegate(&owner);
        stack = new NavigationController(input);
        popover = new UIPopover(stack, &host);
        input->adoptPopover(popover);
    }

    // Kept apart from the constructor so that a test can set places, placeholder and value before
    // the popover opens.
    void present()
    {
        // The anchor sits in the top left corner of the 900 by 700 host, which leaves the lower
        // right free for a tap outside the popover.
        popover->presentFromRect(QRect(20, 20, 40, 30), &host, UIPopover::ArrowDirection::Left);
    }

    QWidget host;
    RecordingOwner owner;
    UINumberInputViewController* input = nullptr;
    NavigationController* stack = nullptr;
    UIPopover* popover = nullptr;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A _data slot runs before its
// partner, which is then called once per row, and init() runs ahead of every such call.
class TstNumberInput : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void popoverDisplayFollowsTheKeys_data();
    void popoverDisplayFollowsTheKeys();
    void finishingHandsTheOwnerOnlyInRangeValues_data();
    void finishingHandsTheOwnerOnlyInRangeValues();
    void closingWithoutAKeyKeepsTheFieldsPlaces_data();
    void closingWithoutAKeyKeepsTheFieldsPlaces();
    void clearButtonEmptiesTheDisplayAndRestartsFromZero();
    void popoverHidesItsBarAndItsDisplayNeverTakesTheKeyboard();
    void typingWorksThePopoverKeypad_data();
    void typingWorksThePopoverKeypad();

    void embeddedViewSendsKeptValuesToItsCell();
    void embeddedViewTakesTypingWhileItHasARow();

    void digitsRowRoundsTwoPlacesTheBankingWay_data();
    void digitsRowRoundsTwoPlacesTheBankingWay();
    void digitsRowShowsAFixedNumberOfPlaces_data();
    void digitsRowShowsAFixedNumberOfPlaces();
    void digitsRowNeverTakesTheKeyboard();
    void digitsSitRightOfTheCaption();
};

// Rows that switch to de_DE leave that locale behind; without this reset a later test expecting
// "1,235.5" would depend on which test ran before it.
void TstNumberInput::init()
{
    setRegion("en_US");
}

void TstNumberInput::popoverDisplayFollowsTheKeys_data()
{
    QTest::addColumn<double>("loaded");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("value");
    // Number of running-value callbacks expected, which is less than the number of keys when one
    // is undone.
    QTest::addColumn<int>("keptKeys");

    QTest::newRow("loaded value without grouping") << 1234.5 << ""
                                                   << "1234.5" << 1234.5 << 0;
    // The loaded value stands selected: a digit takes its place, an operation works on it.
    QTest::newRow("a digit replaces it") << 1234.5 << "6"
                                         << "6" << 6.0 << 1;
    // 1234.5 becomes the first operand, so the result is 1235.5. The result is grouped, while the
    // loaded value in the first row is not.
    QTest::newRow("an operation continues it, grouped") << 1234.5 << "+1="
                                                        << "1,235.5" << 1235.5 << 3;
    // The display has to follow the typed text, since formatting the number 5 anew would lose
    // ".0".
    QTest::newRow("typed separator and zero show") << 0.0 << "5.0"
                                                   << "5.0" << 5.0 << 3;
    QTest::newRow("four places shown") << 1.2345 << ""
                                       << "1.2345" << 1.2345 << 0;
    // The sum would be 1,100,000,000,000, out of range, so "=" is undone and the second operand
    // stays. Twelve digits, the plus and twelve digits are kept: 25 of 26 keys.
    QTest::newRow("sum out of range undone") << 0.0 << "600000000000+500000000000="
                                             << "500,000,000,000" << 500000000000.0 << 25;
    // 999999999999 times 9 is 8,999,999,999,991, so "=" is undone here as well: twelve digits, the
    // operator and the 9 make 14 kept keys.
    QTest::newRow("twelve nines times nine") << 0.0 << "999999999999*9="
                                             << "9" << 9.0 << 14;
}

void TstNumberInput::popoverDisplayFollowsTheKeys()
{
    QFETCH(double, loaded);
    QFETCH(QString, keys);
    QFETCH(QString, display);
    QFETCH(double, value);
    QFETCH(int, keptKeys);

    PopoverInput fixture;
    // Loaded before presenting, so the popover opens with the value in place, ready to be replaced
    // or worked on by the first key.
    fixture.input->setValue(loaded);
    fixture.present();
    QCOMPARE(fixture.input->keyboard()->keyboardLayout(), UICustomKeyboard::kLayoutCalculator);
    press(fixture.input->keyboard(), keys);

    QCOMPARE(fixture.input->textField()->text(), display);
    test::saveScreenshot(fixture.popover, QStringLiteral("number-input"));
    QCOMPARE(fixture.input->value(), value);
    // Only kept keys tell the owner; an undone key does not.
    QCOMPARE(fixture.owner.runningValues.size(), keptKeys);
    // None of the rows presses Done, and "=" must not count as finishing.
    QVERIFY(fixture.owner.doneValues.isEmpty());
}

void TstNumberInput::finishingHandsTheOwnerOnlyInRangeValues_data()
{
    QTest::addColumn<QString>("keys");
    // Chooses how the input ends: by the D in the keys, or by a click beside the popover.
    QTest::addColumn<bool>("tapOutside");
    QTest::addColumn<double>("handedBack");

    // Done works out the pending operation first, so 5 is handed back and not the 3 on the
    // display.
    QTest::newRow("done after in-range sum") << "2+3D" << false << 5.0;
    // The pending sum of 1.1 * 10^12 is out of range, so Done falls back to the operand typed
    // last.
    QTest::newRow("done after out-of-range sum")
        << "600000000000+500000000000D" << false << 500000000000.0;
    QTest::newRow("tap outside after out-of-range sum")
        << "600000000000+500000000000" << true << 500000000000.0;
    // The product would be 2 * 10^12, so the second factor is what remains.
    QTest::newRow("tap outside after out-of-range product")
        << "2000000*1000000" << true << 1000000.0;
    // The sign key makes the first operand -600000000000. Subtracting gives -1.1 * 10^12, so the
    // range is tested at its lower end; what comes back is the second operand, still positive.
    QTest::newRow("tap outside after negative out-of-range difference")
        << "600000000000~-500000000000" << true << 500000000000.0;
}

void TstNumberInput::finishingHandsTheOwnerOnlyInRangeValues()
{
    QFETCH(QString, keys);
    QFETCH(bool, tapOutside);
    QFETCH(double, handedBack);

    PopoverInput fixture;
    fixture.present();
    // The tap below goes through a native window, so the windows have to be on screen before any
    // event is sent.
    QVERIFY(QTest::qWaitForWindowExposed(fixture.popover));
    press(fixture.input->keyboard(), keys);
    if (tapOutside) {
        // The operation is still pending here. The hand-over has to come from the tap, not from an
        // earlier key.
        QVERIFY(fixture.owner.doneValues.isEmpty());
        // Sent to the host's window at a point inside its 900 by 700 area but far from the
        // popover's anchor.
        QTest::mouseClick(fixture.host.windowHandle(), Qt::LeftButton, {}, QPoint(850, 650));
        // Closing need not be complete when the click returns, so the state is polled, with a
        // limit of 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.popover->isPopoverVisible(), 60000);
    }
    // The braces build a list of one: handing over twice, once for the finish and once for the
    // closing, would fail.
    QCOMPARE(fixture.owner.doneValues, QList<double>{handedBack});
    // The input itself must not be left holding the refused result either.
    QVERIFY(Calculator::isInRange(fixture.input->value()));
}

void TstNumberInput::closingWithoutAKeyKeepsTheFieldsPlaces_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<double>("loaded");
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("handedBack");

    QTest::newRow("four places kept") << 4 << 1.2345 << "1.2345" << 1.2345;
    // This is no tie: 1.23456 is 12345.6 ten-thousandths, and 12346 is the nearer whole number.
    QTest::newRow("fifth place rounds half-even") << 4 << 1.23456 << "1.2346" << 1.2346;
    // 0.125 is exact in binary, so this is a true tie: 12.5 hundredths go to the even 12. Rounding
    // half up would give 0.13.
    QTest::newRow("two places, half to even") << 2 << 0.125 << "0.12" << 0.12;
    QTest::newRow("negative four places") << 4 << -7.0001 << "-7.0001" << -7.0001;
}

// Done is the one key pressed, so what comes back is the loaded value in the field's places, and
// it has to agree with the text on the display.
void TstNumberInput::closingWithoutAKeyKeepsTheFieldsPlaces()
{
    QFETCH(int, places);
    QFETCH(double, loaded);
    QFETCH(QString, display);
    QFETCH(double, handedBack);

    PopoverInput fixture;
    // The places are set first, so the value is loaded under the limit that applies to it.
    fixture.input->setMaximumFractionDigits(places);
    fixture.input->setValue(loaded);
    fixture.present();
    QCOMPARE(fixture.input->textField()->text(), display);
    press(fixture.input->keyboard(), QStringLiteral("D"));
    QCOMPARE(fixture.owner.doneValues, QList<double>{handedBack});
}

void TstNumberInput::clearButtonEmptiesTheDisplayAndRestartsFromZero()
{
    PopoverInput fixture;
    fixture.input->setPlaceholder(QStringLiteral("Amount"));
    fixture.input->setValue(42);
    fixture.present();
    QCOMPARE(fixture.input->textField()->text(), QStringLiteral("42"));

    // Triggers the action directly, which tests the clearing without having to find its button on
    // the display.
    fixture.input->clearAction()->trigger();
    QVERIFY(fixture.input->textField()->text().isEmpty());
    // The display is empty but the number is a real 0, which the next digit then replaces.
    QCOMPARE(fixture.input->currentValue(), 0.0);
    press(fixture.input->keyboard(), QStringLiteral("7"));
    QCOMPARE(fixture.input->textField()->text(), QStringLiteral("7"));
    QCOMPARE(fixture.input->value(), 7.0);

    // A zero value shows the placeholder instead of "0".
    PopoverInput empty;
    // The placeholder is what makes the difference: without one a zero reads "0", as the keyboard
    // test below expects.
    empty.input->setPlaceholder(QStringLiteral("Amount"));
    empty.present();
    QVERIFY(empty.input->textField()->text().isEmpty());
    QCOMPARE(empty.input->textField()->placeholderText(), QStringLiteral("Amount"));
}

void TstNumberInput::popoverHidesItsBarAndItsDisplayNeverTakesTheKeyboard()
{
    PopoverInput fixture;
    fixture.present();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.popover));
    // 40 points of display and 216 of keypad make the 256. A visible navigation bar would need
    // room of its own, which is why it has to be hidden.
    QCOMPARE(fixture.popover->popoverContentSize(), QSize(320, 256));
    QVERIFY(fixture.stack->isNavigationBarHidden());
    QCOMPARE(fixture.input->keyboard()->geometry(), QRect(0, 40, 320, 216));

    // The display is no text field: typing reaches the number through the keypad alone.
    QLineEdit* display = fixture.input->textField();
    // A click would normally give a line edit the focus; here the keypad has to keep it.
    QTest::mouseClick(display, Qt::LeftButton);
    QVERIFY(!display->hasFocus());
    QVERIFY(fixture.input->keyboard()->hasFocus());
    // The event is sent straight to the display whatever has the focus, so it proves that the
    // widget itself ignores typing. The text stays the "0" of an empty input.
    QTest::keyClick(display, Qt::Key_5);
    QCOMPARE(display->text(), QStringLiteral("0"));
}

// Keys without a character are written as symbols: U+23CE for Return, U+2324 for the number pad's
// Enter, U+232B for Backspace, U+2326 for Delete and U+238B for Escape.
void TstNumberInput::typingWorksThePopoverKeypad_data()
{
    QTest::addColumn<QByteArray>("region");
    QTest::addColumn<int>("places");
    QTest::addColumn<double>("loaded");
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<bool>("numberPad");
    // The complete list of hand-overs. An empty list marks the Escape rows and switches on the
    // extra checks for cancelling.
    QTest::addColumn<QList<double>>("handedOn");
    QTest::addColumn<double>("held");

    const QByteArray english("en_US");
    const QByteArray german("de_DE");
    QTest::newRow("amount and Return")
        << english << 2 << 0.0 << "2500.50\u23ce" << false << QList<double>{2500.5} << 2500.5;
    QTest::newRow("number pad and its Enter")
        << english << 2 << 0.0 << "2500.50\u2324" << true << QList<double>{2500.5} << 2500.5;
    QTest::newRow("comma in a German region")
        << german << 2 << 0.0 << "12,5\u23ce" << false << QList<double>{12.5} << 12.5;
    // Typed on the number pad, whose dot has to work as the decimal separator even where the
    // region writes a comma.
    QTest::newRow("dot in a German region")
        << german << 2 << 0.0 << "12.5\u23ce" << true << QList<double>{12.5} << 12.5;
    // The comma is dropped and the digits run on, so 12,5 is read as 125.
    QTest::newRow("comma is no separator in an English region")
        << english << 2 << 0.0 << "12,5\u23ce" << false << QList<double>{125.0} << 125.0;
    QTest::newRow("product and equals")
        << english << 4 << 0.0 << "7*6=\u23ce" << false << QList<double>{42.0} << 42.0;
    QTest::newRow("times and divided-by signs")
        << english << 4 << 0.0 << "8\u00d73\u00f74=\u23ce" << false << QList<double>{6.0} << 6.0;
    // The loaded 10 is the first operand: 10 + 2.5 is 12.5, and Return completes the pending - 1
    // to give 11.5.
    QTest::newRow("pending sum finished by Return")
        << english << 2 << 10.0 << "+2.5-1\u23ce" << false << QList<double>{11.5} << 11.5;
    // 123 becomes 12, and the 4 then makes 124.
    QTest::newRow("Backspace removes the last digit")
        << english << 2 << 0.0 << "123\u232b4\u23ce" << false << QList<double>{124.0} << 124.0;
    QTest::newRow("Delete clears the loaded value")
        << english << 2 << 99.0 << "\u23265\u23ce" << false << QList<double>{5.0} << 5.0;
    // The 9 is refused as it is typed. Rounding 1.239 afterwards would give 1.24.
    QTest::newRow("digits past the field's places refused")
        << english << 2 << 0.0 << "1.239\u23ce" << false << QList<double>{1.23} << 1.23;
    QTest::newRow("out-of-range sum undone")
        << english << 2 << 0.0 << "600000000000+500000000000\u23ce" << false
        << QList<double>{500000000000.0} << 500000000000.0;
    // The 12 has already replaced 99 and a sum is pending; Escape drops both and hands nothing
    // over.
    QTest::newRow("Escape keeps the loaded value")
        << english << 2 << 99.0 << "12+3\u238b" << false << QList<double>{} << 99.0;
    QTest::newRow("Escape after Delete")
        << english << 2 << 99.0 << "\u2326\u238b" << false << QList<double>{} << 99.0;
}

void TstNumberInput::typingWorksThePopoverKeypad()
{
    QFETCH(QByteArray, region);
    QFETCH(int, places);
    QFETCH(double, loaded);
    QFETCH(QString, strokes);
    QFETCH(bool, numberPad);
    QFETCH(QList<double>, handedOn);
    QFETCH(double, held);
    // Has to come before the fixture, since init() has just put the region back to en_US.
    setRegion(region.constData());

    PopoverInput fixture;
    fixture.input->setMaximumFractionDigits(places);
    fixture.input->setValue(loaded);
    fixture.present();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.popover));
    // No click first: the keypad has the keyboard as it opens.
    QVERIFY(fixture.popover->isAncestorOf(QApplication::focusWidget()));

    // No widget is named as the target, so the strokes depend on the focus checked above.
    test::typeKeys(strokes, numberPad);
    QCOMPARE(fixture.owner.doneValues, handedOn);
    QCOMPARE(fixture.input->value(), held);
    if (handedOn.isEmpty()) {
        // Cancelled: closed, and an owner that mirrors the running value shows the old one.
        QVERIFY(!fixture.popover->isPopoverVisible());
        // Guards the next line: last() must not be called on an empty list.
        QVERIFY(!fixture.owner.runningValues.isEmpty());
        QCOMPARE(fixture.owner.runningValues.last(), held);
    }
}

void TstNumberInput::embeddedViewSendsKeptValuesToItsCell()
{
    RecordingOwner owner;
    UINumberInputView input(QRectF(0, 0, 320, 256));
    input.setDelegate(&owner);
    QCOMPARE(input.keyboard()->geometry(), QRect(0, 40, 320, 216));
    QCOMPARE(input.keyboard()->keyboardLayout(), UICustomKeyboard::kLayoutCalculator);

    UIDigitsDisplayTableViewCell cell;
    cell.setDecimalPlaces(2);
    // The cell is attached before the value is set, so that the value reaches it.
    input.setDisplayCell(&cell);
    input.setValue(600000000000);
    QCOMPARE(cell.value(), 600000000000.0);

    // The plus keeps 600000000000 as first operand, and the cell goes on to show the second one.
    press(input.keyboard(), QStringLiteral("+12.5"));
    QCOMPARE(cell.value(), 12.5);
    QCOMPARE(cell.digitsLabel()->text(), cell.inputControll()->stringValue());
    // Four deletes take away "12.5" character by character while the addition stays pending. Done
    // would then make 1.1 * 10^12, so the second operand is what the owner gets.
    press(input.keyboard(), QStringLiteral("<<<<500000000000"));
    QCOMPARE(cell.value(), 500000000000.0);
    press(input.keyboard(), QStringLiteral("D"));
    QCOMPARE(owner.doneValues, QList<double>{500000000000.0});
    QCOMPARE(cell.value(), 500000000000.0);

    // Moved to a row of four places: the value comes back with them.
    UIDigitsDisplayTableViewCell rate;
    // A new cell has four places, so 1.2345 must not be cut to the two places of the row before.
    input.setDisplayCell(&rate);
    input.setValue(1.2345);
    QCOMPARE(input.value(), 1.2345);
    QCOMPARE(rate.value(), 1.2345);
}

void TstNumberInput::embeddedViewTakesTypingWhileItHasARow()
{
    RecordingOwner owner;
    QWidget host;
    host.resize(320, 300);
    auto* input = new UINumberInputView(QRectF(0, 0, 320, 256), &host);
    input->setDelegate(&owner);
    UIDigitsDisplayTableViewCell cell;
    cell.setDecimalPlaces(2);
    host.show();
    host.activateWindow();
    // Qt reports no focus widget until the window is active, and the focus checks below rely on
    // one.
    QVERIFY(QTest::qWaitForWindowActive(&host));

    input->setDisplayCell(&cell);
    input->setValue(7);
    QVERIFY(input->isAncestorOf(QApplication::focusWidget()));
    // Digits take the place of the loaded value, then run on; Delete starts afresh.
    test::typeKeys(QStringLiteral("12"));
    QCOMPARE(cell.value(), 12.0);
    test::typeKeys(QStringLiteral("\u232612.5"));
    QCOMPARE(cell.value(), 12.5);
    test::typeKeys(QStringLiteral("\u23ce"));
    QCOMPARE(owner.doneValues, QList<double>{12.5});
    // Done: typing no longer changes the row the keypad has left.
    QVERIFY(!input->isAncestorOf(QApplication::focusWidget()));

    // Back on the row, Escape puts back what the row had and ends the input there.
    input->setDisplayCell(&cell);
    input->setValue(7);
    // 7 times 3 puts 21 in the row, so the step back to 7 can be seen.
    test::typeKeys(QStringLiteral("*3="));
    QCOMPARE(cell.value(), 21.0);
    test::typeKeys(QStringLiteral("\u238b"));
    // Unlike the popover, the embedded view tells its owner on Escape too, with the restored 7.
    // The extra parentheses are needed because the macro would split its arguments at the comma
    // inside the braces.
    QCOMPARE(owner.doneValues, (QList<double>{12.5, 7.0}));
    QCOMPARE(cell.value(), 7.0);
}

void TstNumberInput::digitsRowRoundsTwoPlacesTheBankingWay_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("held");

    // 37.5 cents lie halfway and go to the even 38; the 12.5 cents further down go to the even 12.
    QTest::newRow("odd cent rounds up") << 2 << 0.375 << 0.38;
    QTest::newRow("negative odd cent") << 2 << -0.375 << -0.38;
    QTest::newRow("even cent stays") << 2 << 0.125 << 0.12;
    QTest::newRow("tiny negative is zero") << 2 << -0.003 << 0.0;
    QTest::newRow("four places untouched") << 4 << 0.375 << 0.375;
}

void TstNumberInput::digitsRowRoundsTwoPlacesTheBankingWay()
{
    QFETCH(int, places);
    QFETCH(double, given);
    QFETCH(double, held);

    UIDigitsDisplayTableViewCell cell;
    // A new row starts with four places and negatives allowed; other tests here build on these
    // defaults.
    QCOMPARE(cell.decimalPlaces(), 4);
    QVERIFY(cell.allowNegative());
    cell.setDecimalPlaces(places);
    cell.setValue(given);
    QCOMPARE(cell.value(), held);
    // -0.0 compares equal to 0.0, so the comparison above cannot tell them apart. The sign bit
    // shows whether -0.003 became a plain zero.
    QVERIFY(!std::signbit(cell.value()) || held < 0);
    QCOMPARE(cell.digitsLabel()->text(), cell.inputControll()->stringValue());
    // The text must follow the rounded value, so no "-0.00" may appear.
    QCOMPARE(cell.digitsLabel()->text().startsWith(QLatin1Char('-')), held < 0);
}

// Fixed places write trailing zeros out: 0.5 with four places is "0.5000". The sign is decided
// after rounding, so -0.00001 shows none.
void TstNumberInput::digitsRowShowsAFixedNumberOfPlaces_data()
{
    QTest::addColumn<QByteArray>("region");
    QTest::addColumn<int>("places");
    QTest::addColumn<double>("given");
    QTest::addColumn<QString>("shown");

    QTest::newRow("trailing zeros written out") << QByteArray("en_US") << 4 << 0.5 << "0.5000";
    QTest::newRow("fifth place rounded") << QByteArray("en_US") << 4 << 0.12346 << "0.1235";
    QTest::newRow("grouping kept") << QByteArray("en_US") << 4 << 1234.5 << "1,234.5000";
    QTest::newRow("tiny negative is a plain zero")
        << QByteArray("en_US") << 4 << -0.00001 << "0.0000";
    QTest::newRow("negative") << QByteArray("en_US") << 4 << -2.5 << "-2.5000";
    QTest::newRow("German separators") << QByteArray("de_DE") << 4 << 0.5 << "0,5000";
    QTest::newRow("no places") << QByteArray("en_US") << 0 << 2.0 << "2";
}

void TstNumberInput::digitsRowShowsAFixedNumberOfPlaces()
{
    QFETCH(QByteArray, region);
    QFETCH(int, places);
    QFETCH(double, given);
    QFETCH(QString, shown);
    setRegion(region.constData());

    UIDigitsDisplayTableViewCell cell;
    // -1 stands for no fixed number of places; the row then shows the text of its input control.
    QCOMPARE(cell.shownDecimalPlaces(), -1);
    cell.setValue(given);
    // Set after the value, so the text already shown has to be written anew. Setting the value
    // again below covers the other order.
    cell.setShownDecimalPlaces(places);
    QCOMPARE(cell.decimalPlaces(), places);
    QCOMPARE(cell.digitsLabel()->text(), shown);
    cell.setValue(given);
    QCOMPARE(cell.digitsLabel()->text(), shown);

    // Back to the amount form.
    cell.setShownDecimalPlaces(-1);
    QCOMPARE(cell.digitsLabel()->text(), cell.inputControll()->stringValue());
}

void TstNumberInput::digitsRowNeverTakesTheKeyboard()
{
    UIDigitsDisplayTableViewCell cell;
    cell.resize(320, 44);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));
    UITextField* field = cell.textField();
    // isVisible() is false for any child of a hidden parent, so the cell has to be on screen for
    // this to say something about the field.
    QVERIFY(!field->isVisible());

    cell.setTextFieldEnabled(true);
    QVERIFY(cell.textFieldEnabled());
    QVERIFY(field->isVisible());
    cell.setValue(12.5);
    QCOMPARE(field->text(), cell.digitsLabel()->text());

    QTest::mouseClick(field, Qt::LeftButton);
    QVERIFY(!field->hasFocus());
    // Goes straight to the field without needing focus, and the 7 must still not reach the number.
    QTest::keyClick(field, Qt::Key_7);
    QCOMPARE(cell.value(), 12.5);
    QVERIFY(cell.resignFirstResponder());

    // The clear button is the one way to change the number from the row itself.
    field->clearRequested();
    QCOMPARE(cell.value(), 0.0);

    const QColor digitsColour = cell.digitsLabel()->textColor();
    // Neither call may have an effect: the colour stays after false, and paleText() still reads
    // false after true.
    cell.setPaleText(false);
    QCOMPARE(cell.digitsLabel()->textColor(), digitsColour);
    cell.setPaleText(true);
    QVERIFY(!cell.paleText());

    cell.setTextFieldEnabled(false);
    QVERIFY(!field->isVisible());
}

void TstNumberInput::digitsSitRightOfTheCaption()
{
    UIDigitsDisplayTableViewCell cell;
    cell.resize(320, 44);
    cell.setTextString(QStringLiteral("Sum"));
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));
    // Measured once the cell is on screen, so the expected frames follow the real content size.
    const double contentWidth = cell.contentView()->width();
    const double contentHeight = cell.contentView()->height();

    // Before a value the empty label spans the row.
    QCOMPARE(cell.digitsLabel()->frame(), QRectF(5, 2, contentWidth - 10, contentHeight - 2));

    cell.setValue(5);
    test::saveScreenshot(&cell, QStringLiteral("digits-row"));
    const double captionWidth = cell.textLabel()->textWidth();
    // Widgets sit on whole points.
    QCOMPARE(cell.digitsLabel()->geometry(),
             QRectF(cell.textLabel()->frame().x() + captionWidth + 5, 2,
                    contentWidth - captionWidth - 15, contentHeight - 2)
                 .toRect());
}

// Widgets need a full QApplication, which this macro creates. The .moc include has to follow
// because the Q_OBJECT class lives in a source file.
QTEST_MAIN(TstNumberInput)
#include "tst_numberinput.moc"
