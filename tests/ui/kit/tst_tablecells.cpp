/*
 * Drives table row cells the way a user would and compares what they show and hold: the accessory
 * button and its wider click area, the look that goes with a cell style, amount entry, and rows
 * for named guide items. Amount rows hold a number and show it in two forms, a bare one while the
 * field is edited and a formatted one otherwise, so many checks depend on whether editing has
 * begun or ended. Number texts follow the default locale at the moment a cell or control is
 * created; the tests that need another region switch that process-wide default only around the
 * creation.
 */
#include "KeyStrokes.h"
#include "foundation/KeyedObject.h"
#include "model/BaseGuideObject.h"
#include "ui/kit/NumberInputControll.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UICalculatorEditTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIModalNumberEditTableViewCell.h"
#include "ui/kit/UINumberEditTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace dorvask;

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data fills the table for the slot before the suffix, which then runs once per row and reads
// the columns with QFETCH.
class TstTableCells : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void accessoryButtonNarrowsTheContentOnce();
    void accessoryClicksReachOnlyListeners();
    void backAccessoryActsAsTheAccessoryButton();
    void backAccessoryTakesClicksInsideTheRow_data();
    void backAccessoryTakesClicksInsideTheRow();
    void cellStyleSetsBackgroundsAndText_data();
    void cellStyleSetsBackgroundsAndText();
    void unknownCellStyleKeepsBackgroundsButSetsText();

    void captionShowsWithColonAndReadsBack();
    void emptyCaptionLetsTheFieldFillTheRow();
    void setValueRoundsOnlyCents_data();
    void setValueRoundsOnlyCents();
    void valueWhileTypingIsTheTypedNumber();
    void keystrokesAreCheckedAgainstTheNumberForm_data();
    void keystrokesAreCheckedAgainstTheNumberForm();
    void amountFieldTakesKeypadTypingAndReturnEndsTheEdit_data();
    void amountFieldTakesKeypadTypingAndReturnEndsTheEdit();
    void clearingStoresZero();
    void amountTextIsRead_data();
    void amountTextIsRead();
    void germanAmountsUseCommaAndDots();
    void disabledCalculatorFieldIsGreyAndUnselectable();
    void calculatorRowTakesTheKeyboardWhenSelected();

    void guideItemShowsNameAndFadesWhenDeleted_data();
    void guideItemShowsNameAndFadesWhenDeleted();
    void placeholderShowsOnlyWithoutText();
};

// Runs once before the first test, so the cells and controls created later start from this locale.
// A test that changes the default has to put US English back, or the texts expected after it no
// longer match.
void TstTableCells::initTestCase()
{
    // Amount texts are the region's; these checks read the US form.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The button takes 20 points from the content: 320 becomes 300, and hiding it gives the 20 back.
// Both calls are made twice because a repeated call must leave the width alone instead of adding
// to or taking from the current one.
void TstTableCells::accessoryButtonNarrowsTheContentOnce()
{
    UIBaseTableViewCell cell;
    cell.resize(320, 44);
    cell.show();
    const int fullWidth = cell.contentView()->width();
    QCOMPARE(fullWidth, 320);

    cell.setAccessoryButtonShow(true);
    QCOMPARE(cell.contentView()->width(), 300);
    QVERIFY(cell.accessoryButton());
    // Subtracting again here would leave 280.
    cell.setAccessoryButtonShow(true);
    QCOMPARE(cell.contentView()->width(), 300);
    QVERIFY(cell.accessoryButton());
    QCOMPARE(cell.accessoryButton()->foregroundPicture(UIThemeButton::State::Normal).name,
             QStringLiteral("buttonChartRight.png"));

    cell.setAccessoryButtonShow(false);
    QCOMPARE(cell.contentView()->width(), fullWidth);
    QVERIFY(!cell.accessoryButton());
    // The content is already at full width, so giving back another 20 would make it 340.
    cell.setAccessoryButtonShow(false);
    QCOMPARE(cell.contentView()->width(), fullWidth);

    // Narrower content survives later layouts, such as the row getting wider.
    cell.setAccessoryButtonShow(true);
    // The layout has to work from the new row width, 600 - 20 = 580. One that simply stretched the
    // content over the row would give 600 and put it under the button.
    cell.resize(600, 44);
    QCOMPARE(cell.contentView()->width(), 580);
    // On a wide row the button stays inside the row.
    const QRect button(cell.accessoryButton()->mapTo(&cell, QPoint(0, 0)),
                       cell.accessoryButton()->size());
    QVERIFY(QRect(0, 0, 600, 44).contains(button));
}

// A click is announced by a signal that carries the clicked button, and it needs no receiver.
void TstTableCells::accessoryClicksReachOnlyListeners()
{
    UIBaseTableViewCell cell;
    cell.resize(320, 44);
    cell.show();
    cell.setAccessoryButtonShow(true);
    UIThemeButton* button = cell.accessoryButton();
    QVERIFY(button->isVisible());

    // Nobody listens: the click just happens.
    QTest::mouseClick(button, Qt::LeftButton);

    // The spy is created after the first click, so its count starts at zero and the 1 below
    // belongs to the second click alone.
    QSignalSpy clicks(&cell, &UIBaseTableViewCell::accessoryButtonClick);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).value<QAbstractButton*>(), button);
}

// The wider area stands in for the accessory button: its click sends the same signal, and only
// while an accessory button exists. Switching the area on and off also changes the width of the
// accessory view, 40 with it and 25 without.
void TstTableCells::backAccessoryActsAsTheAccessoryButton()
{
    UIBaseTableViewCell cell;
    cell.resize(320, 44);
    cell.show();
    QSignalSpy clicks(&cell, &UIBaseTableViewCell::accessoryButtonClick);

    // Without an accessory button the wider area does nothing.
    cell.setShowBackAccessory(true);
    // click() needs neither a mouse position nor a visible button, so the zero below comes from
    // the absent accessory button and not from a click that missed.
    cell.backAccessoryButton()->click();
    QCOMPARE(clicks.count(), 0);

    cell.setAccessoryButtonShow(true);
    QVERIFY(cell.backAccessoryButton()->isVisible());
    QCOMPARE(cell.accessoryView()->width(), 40);
    cell.backAccessoryButton()->click();
    QCOMPARE(clicks.count(), 1);
    // The signal names the accessory button although the wider area was clicked, so a listener
    // need not tell the two apart.
    QCOMPARE(clicks.at(0).at(0).value<QAbstractButton*>(), cell.accessoryButton());

    cell.setShowBackAccessory(false);
    QVERIFY(!cell.backAccessoryButton()->isVisible());
    QCOMPARE(cell.accessoryView()->width(), 25);
}

// One width on either side of the 320 used elsewhere, so a position that suits just that width
// shows up.
void TstTableCells::backAccessoryTakesClicksInsideTheRow_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow row") << 300;
    QTest::newRow("wide row") << 600;
}

// Checks the geometry of the wider area and which widget lies on top. Both need a real window on
// the screen, because the lookup by screen position finds only widgets that are shown.
void TstTableCells::backAccessoryTakesClicksInsideTheRow()
{
    QFETCH(int, width);
    QWidget window;
    // With the row at 20,20 this leaves 20 points free on the left and right and 36 below it, so
    // an area that stuck out of the row would still lie in the window and be caught by the
    // rectangle check.
    window.resize(width + 40, 100);
    // The window is the cell's parent, but the cell is declared later and so is destroyed first.
    // It then leaves the parent's child list, and the window does not delete it a second time.
    UIBaseTableViewCell cell(QString(), &window);
    cell.setGeometry(20, 20, width, 44);
    cell.setAccessoryButtonShow(true);
    cell.setShowBackAccessory(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The wider area lies wholly inside the row, and where the button shows its picture the
    // area is what a click meets: one control, not two on top of each other.
    QAbstractButton* area = cell.backAccessoryButton();
    const QRect inRow(area->mapTo(&cell, QPoint(0, 0)), area->size());
    QVERIFY2(cell.rect().contains(inRow), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(inRow.x())
                                                         .arg(inRow.y())
                                                         .arg(inRow.width())
                                                         .arg(inRow.height())));
    UIThemeButton* button = cell.accessoryButton();
    const QPoint centre = button->mapToGlobal(button->rect().center());
    // widgetAt returns the topmost widget at a screen point. The mouseClick below sends its events
    // straight to the area, so it could not show that something else covers it; this line does.
    QCOMPARE(QApplication::widgetAt(centre), area);

    QSignalSpy clicks(&cell, &UIBaseTableViewCell::accessoryButtonClick);
    QTest::mouseClick(area, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
}

// Styles 0 and 1 are plain colours without a picture, 2 to 5 are pictures without a colour. An
// empty picture name therefore means that no image is expected, and a default QColor that no
// background colour is set.
void TstTableCells::cellStyleSetsBackgroundsAndText_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("selectedPicture");
    QTest::addColumn<QColor>("color");
    QTest::newRow("plain odd") << 0 << QString() << QString() << QColor(224, 203, 172);
    QTest::newRow("plain even") << 1 << QString() << QString() << QColor(241, 229, 200);
    QTest::newRow("first") << 2 << QStringLiteral("cellBackTop.png")
                           << QStringLiteral("cellBackTopHighlighted.png") << QColor();
    QTest::newRow("middle") << 3 << QStringLiteral("cellBackMiddle.png")
                            << QStringLiteral("cellBackMiddleHighlighted.png") << QColor();
    QTest::newRow("last") << 4 << QStringLiteral("cellBackBottom.png")
                          << QStringLiteral("cellBackBottomHighlighted.png") << QColor();
    QTest::newRow("only") << 5 << QStringLiteral("cellBackOne.png")
                          << QStringLiteral("cellBackOneHighlighted.png") << QColor();
}

void TstTableCells::cellStyleSetsBackgroundsAndText()
{
    QFETCH(int, style);
    QFETCH(QString, picture);
    QFETCH(QString, selectedPicture);
    QFETCH(QColor, color);
    UIBaseTableViewCell cell;
    // A row that changes place gets the new look, whatever it had.
    cell.setCellStyle(style == 2 ? 1 : 2);
    // For style 0 the row held the pictures of style 2 just before, so an empty image name shows
    // that they were dropped. Style 2 itself starts from the coloured style 1 and must lose that
    // colour.
    cell.setCellStyle(style);
    QCOMPARE(cell.cellStyle(), style);
    QCOMPARE(cell.backgroundView()->imageName(), picture);
    QCOMPARE(cell.backgroundView()->hasImage(), !picture.isEmpty());
    QCOMPARE(cell.selectedBackgroundView()->imageName(), selectedPicture);
    QCOMPARE(cell.backgroundView()->backgroundColor(), color);
    // The caps are the border parts of a picture that are not stretched, so they matter only with
    // an image. The plain styles instead share one colour for the selected state.
    if (!picture.isEmpty()) {
        QCOMPARE(cell.backgroundView()->leftCap(), 10);
        QCOMPARE(cell.backgroundView()->topCap(), 10);
    } else {
        QCOMPARE(cell.selectedBackgroundView()->backgroundColor(), QColor(170, 118, 68));
    }
    QCOMPARE(cell.textLabel()->textColor(), UIConfiguration::modalDarkBraunColor());
    QCOMPARE(cell.textLabel()->font(), UIConfiguration::systemFontMax());
}

// A style number outside 0 to 5 is stored as given and leaves both backgrounds as they were, but
// the text colours and font are still set.
void TstTableCells::unknownCellStyleKeepsBackgroundsButSetsText()
{
    UIBaseTableViewCell cell;
    cell.setCellStyle(UIBaseTableViewCell::kCellStyleTop);
    // Red and size 9 differ from the expected look, so the checks at the end pass only if
    // setCellStyle(7) itself wrote the text settings.
    cell.textLabel()->setTextColor(Qt::red);
    cell.textLabel()->setFont(UIConfiguration::systemFontOfSize(9));

    cell.setCellStyle(7);
    QCOMPARE(cell.cellStyle(), 7);
    QCOMPARE(cell.backgroundView()->imageName(), QStringLiteral("cellBackTop.png"));
    QCOMPARE(cell.selectedBackgroundView()->imageName(),
             QStringLiteral("cellBackTopHighlighted.png"));
    QCOMPARE(cell.textLabel()->textColor(), UIConfiguration::modalDarkBraunColor());
    QCOMPARE(cell.textLabel()->highlightedTextColor(), UIConfiguration::modalDarkBraunColor());
    QCOMPARE(cell.textLabel()->font(), UIConfiguration::systemFontMax());
}

// The colon belongs to the label only: "Sum" is shown as "Sum:", while textString() and the
// field's placeholder stay "Sum". Code that saves the caption thus never picks up the colon.
void TstTableCells::captionShowsWithColonAndReadsBack()
{
    UITextEditTableViewCell cell;
    cell.resize(320, 44);
    cell.show();
    cell.setTextString(QStringLiteral("Sum"));
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Sum:"));
    QCOMPARE(cell.textString(), QStringLiteral("Sum"));
    QCOMPARE(cell.textField()->placeholderText(), QStringLiteral("Sum"));
    // The field starts 5 points after the caption and runs to the row's end.
    const QRectF field = cell.textField()->frame();
    const QRectF label = cell.textLabel()->frame();
    // The field's position depends on the measured caption width, which is rarely a whole number,
    // so one point of difference is allowed for rounding.
    QVERIFY(qAbs(field.left() - (label.left() + cell.textLabel()->textWidth() + 5)) <= 1);
    QVERIFY(qAbs(field.left() + field.width() - cell.contentView()->width()) <= 1);
}

// A caption is set first and then removed, so the field must give up the place it had kept for the
// label. In a row of 320 by 44 it ends up with 5 points free on both sides (5 + 310 + 5) and 2
// above (2 + 42).
void TstTableCells::emptyCaptionLetsTheFieldFillTheRow()
{
    UITextEditTableViewCell cell;
    cell.resize(320, 44);
    cell.show();
    cell.setTextString(QStringLiteral("Sum"));
    cell.setTextString(QString());
    QCOMPARE(cell.textString(), QString());
    QCOMPARE(cell.textField()->geometry(), QRect(5, 2, 310, 42));
}

void TstTableCells::setValueRoundsOnlyCents_data()
{
    QTest::addColumn<bool>("calculator");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    // 0.125 is exact in binary, so it is a true tie between 0.12 and 0.13 and goes to the even
    // cent.
    QTest::newRow("cents round half to even") << false << 0.125 << 0.12 << QStringLiteral("0.12");
    // The double nearest to 10.005 lies a tiny bit above it, and rounding that exact value would
    // give 10.01. The expected 10.00 means the number counts as the tie it looks like and goes to
    // the even cent.
    QTest::newRow("cents as the double shows them")
        << false << 10.005 << 10.0 << QStringLiteral("10.00");
    // The shown text has at least two decimals and more only when they are needed: 0.125 keeps
    // three, while -1234.5 in the next row is filled up to -1,234.50.
    QTest::newRow("calculator keeps four digits")
        << true << 0.125 << 0.125 << QStringLiteral("0.125");
    QTest::newRow("grouping and sign") << true << -1234.5 << -1234.5 << QStringLiteral("-1,234.50");
}

// Stored value and shown text are compared separately, because rounding only the text would leave
// a hidden fraction in the value.
void TstTableCells::setValueRoundsOnlyCents()
{
    QFETCH(bool, calculator);
    QFETCH(double, value);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    std::unique_ptr<AmountEditTableViewCell> cell;
    if (calculator)
        cell = std::make_unique<UICalculatorEditTableViewCell>();
    else
        cell = std::make_unique<UINumberEditTableViewCell>();
    cell->setValue(value);
    // QCOMPARE allows doubles a tiny relative difference, far smaller than the half cent that
    // separates 10.005 from 10.0, so an unrounded value still fails.
    QCOMPARE(cell->value(), stored);
    QCOMPARE(cell->textField()->text(), shown);
}

// value() follows the text during the edit and does not wait for its end. Ending the edit keeps
// the number and brings back the formatted text, as the 3.00 set afterwards shows.
void TstTableCells::valueWhileTypingIsTheTypedNumber()
{
    UINumberEditTableViewCell cell;
    cell.setValue(1234.5);
    QCOMPARE(cell.textField()->text(), QStringLiteral("1,234.50"));

    QVERIFY(cell.textField()->becomeFirstResponder());
    // Editing shows the bare number.
    QCOMPARE(cell.textField()->text(), QStringLiteral("1234.5"));
    // The first key then replaces the old number; without the selection the new digits would join
    // those of 1234.5.
    cell.textField()->selectAll();
    QTest::keyClicks(cell.textField(), QStringLiteral("12.75"));
    QCOMPARE(cell.value(), 12.75);

    QVERIFY(cell.resignFirstResponder());
    QCOMPARE(cell.textField()->text(), QStringLiteral("12.75"));
    QCOMPARE(cell.value(), 12.75);
    cell.setValue(3);
    QCOMPARE(cell.textField()->text(), QStringLiteral("3.00"));
}

// A refused character is dropped and typing goes on. From "4a.5.6" the letter and the second dot
// fall out, which leaves 4.56. The long number stops after twelve digits, because a thirteenth
// would take it past a trillion.
void TstTableCells::keystrokesAreCheckedAgainstTheNumberForm_data()
{
    QTest::addColumn<bool>("calculator");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("third cent digit refused")
        << false << QStringLiteral("1.234") << QStringLiteral("1.23");
    QTest::newRow("fourth digit taken by the calculator")
        << true << QStringLiteral("1.2345") << QStringLiteral("1.2345");
    QTest::newRow("minus refused without negatives")
        << false << QStringLiteral("-5") << QStringLiteral("5");
    QTest::newRow("minus taken with negatives")
        << true << QStringLiteral("-5") << QStringLiteral("-5");
    QTest::newRow("letters and a second separator refused")
        << false << QStringLiteral("4a.5.6") << QStringLiteral("4.56");
    QTest::newRow("more than a trillion refused")
        << false << QStringLiteral("12345678901234") << QStringLiteral("123456789012");
}

// keyClicks sends one character at a time, so each is judged against the text kept so far. The
// text is read before the edit ends and is therefore still the bare one, without grouping or added
// zeros.
void TstTableCells::keystrokesAreCheckedAgainstTheNumberForm()
{
    QFETCH(bool, calculator);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    std::unique_ptr<AmountEditTableViewCell> cell;
    if (calculator)
        cell = std::make_unique<UICalculatorEditTableViewCell>();
    else
        cell = std::make_unique<UINumberEditTableViewCell>();
    QVERIFY(cell->textField()->becomeFirstResponder());
    QTest::keyClicks(cell->textField(), typed);
    QCOMPARE(cell->textField()->text(), kept);
}

// The symbols at the end of the strokes stand for Return and for the number pad's Enter, and the
// one inside the last row for Backspace: 123 loses its 3, gains a 4 and becomes 124. In the German
// rows a dot works as decimal separator too, and the finished text shows a comma.
void TstTableCells::amountFieldTakesKeypadTypingAndReturnEndsTheEdit_data()
{
    QTest::addColumn<QLocale>("region");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<bool>("numberPad");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("amount and Return")
        << english << false << "2500.50\u23ce" << false << 2500.5 << "2,500.50";
    QTest::newRow("number pad and its Enter")
        << english << true << "2500.5\u2324" << true << 2500.5 << "2,500.50";
    QTest::newRow("comma in a German region")
        << german << false << "12,5\u23ce" << false << 12.5 << "12,50";
    QTest::newRow("dot in a German region")
        << german << true << "12.5\u23ce" << false << 12.5 << "12,50";
    QTest::newRow("number pad dot in a German region")
        << german << false << "0.75\u2324" << true << 0.75 << "0,75";
    QTest::newRow("Backspace removes the last digit")
        << english << true << "123\u232b4\u23ce" << false << 124.0 << "124.00";
}

// Types a whole amount and ends the edit with the last stroke, never with a direct call, for both
// the plain and the modal number row.
void TstTableCells::amountFieldTakesKeypadTypingAndReturnEndsTheEdit()
{
    QFETCH(QLocale, region);
    QFETCH(bool, modal);
    QFETCH(QString, strokes);
    QFETCH(bool, numberPad);
    QFETCH(double, value);
    QFETCH(QString, shown);
    // The row takes its region when it is created, so the default needs to be German only during
    // construction. It is put back before the first check, since a failing check leaves the
    // function at once and would otherwise pass the German default on to later tests.
    QLocale::setDefault(region);
    std::unique_ptr<QWidget> row;
    UITextField* field = nullptr;
    // The two cell types are owned as a plain QWidget, which knows no value(), so this function
    // keeps the typed access.
    std::function<double()> heldValue;
    if (modal) {
        auto cell = std::make_unique<UIModalNumberEditTableViewCell>();
        field = cell->textField();
        // The lambda holds a raw pointer because the ownership moves to row in the next statement.
        // The cell itself does not move, so the pointer stays valid as long as row does.
        heldValue = [raw = cell.get()] { return raw->value(); };
        row = std::move(cell);
    } else {
        auto cell = std::make_unique<UINumberEditTableViewCell>();
        field = cell->textField();
        heldValue = [raw = cell.get()] { return raw->value(); };
        row = std::move(cell);
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    row->resize(320, 44);
    row->show();
    row->activateWindow();
    // Only an active window can give a widget the keyboard focus, so without this wait the focus
    // check below could fail by chance.
    QVERIFY(QTest::qWaitForWindowActive(row.get()));

    QVERIFY(field->becomeFirstResponder());
    // typeKeys is not told which widget to type into, so the field must hold the focus before it
    // runs.
    QCOMPARE(QApplication::focusWidget(), field);
    test::typeKeys(strokes, numberPad);
    // Nothing here calls resignFirstResponder, so the Return or Enter at the end of the strokes
    // must have ended the edit.
    QVERIFY(!field->isEditing());
    QCOMPARE(heldValue(), value);
    QCOMPARE(field->text(), shown);
}

// Clearing an amount stores 0 and shows 0.00 at once, not an empty field. The checks are repeated
// after the edit ends because ending it reads or formats the amount again and must not bring back
// 42.5.
void TstTableCells::clearingStoresZero()
{
    UINumberEditTableViewCell cell;
    cell.setValue(42.5);
    QVERIFY(cell.textField()->becomeFirstResponder());
    cell.textField()->clearRequested();
    QCOMPARE(cell.value(), 0.0);
    QCOMPARE(cell.textField()->text(), QStringLiteral("0.00"));
    QVERIFY(cell.resignFirstResponder());
    QCOMPARE(cell.value(), 0.0);
    QCOMPARE(cell.textField()->text(), QStringLiteral("0.00"));
}

// Reading is lenient: a currency symbol, blanks and grouping commas are skipped, and parentheses
// mean a negative amount. It stops where the number ends, so "1.2.3" gives 1.2, and a text without
// a number gives 0.
void TstTableCells::amountTextIsRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("formatted amount") << QStringLiteral("1,234.50") << 1234.5;
    QTest::newRow("with symbol and blanks") << QStringLiteral(" $ 12.5 ") << 12.5;
    QTest::newRow("parentheses are negative") << QStringLiteral("(1,234.50)") << -1234.5;
    QTest::newRow("minus") << QStringLiteral("-7") << -7.0;
    QTest::newRow("no number") << QStringLiteral("abc") << 0.0;
    QTest::newRow("text after the number is ignored") << QStringLiteral("1.2.3") << 1.2;
    QTest::newRow("empty") << QString() << 0.0;
}

void TstTableCells::amountTextIsRead()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    NumberInputControll control;
    // With 99 in place beforehand, the rows that expect 0 show that such a text resets the value
    // instead of leaving the old one.
    control.setValue(99);
    control.setStringValue(text);
    QCOMPARE(control.value(), value);
}

// A control created under the German default keeps that form after the default changes back. Dots
// then group and the comma separates the decimals, so "2.345,67 €" is read as 2345.67.
void TstTableCells::germanAmountsUseCommaAndDots()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    NumberInputControll control;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    control.setValue(1234.5);
    QCOMPARE(control.stringValue(), QStringLiteral("1.234,50"));
    QCOMPARE(control.stringValueWithOutCurrency(), QStringLiteral("1234,5"));
    control.setStringValue(QStringLiteral("2.345,67 €"));
    QCOMPARE(control.value(), 2345.67);
    // The arguments are position, number of replaced characters, new text and current text. This
    // call asks whether a comma may go to the end of "12" with nothing replaced.
    QVERIFY(control.shouldChangeCharactersInRange(2, 0, QStringLiteral(","), QStringLiteral("12")));
    QVERIFY(
        !control.shouldChangeCharactersInRange(2, 0, QStringLiteral("."), QStringLiteral("12")));
    // Without decimal places there is nothing to separate, so the comma accepted above is now
    // refused.
    control.setDecimalPlaces(0);
    QVERIFY(
        !control.shouldChangeCharactersInRange(2, 0, QStringLiteral(","), QStringLiteral("12")));
    // Position 5 lies beyond the two characters of "12", and such a range is refused even though
    // the digit itself would be fine.
    QVERIFY(
        !control.shouldChangeCharactersInRange(5, 0, QStringLiteral("1"), QStringLiteral("12")));
}

// Selecting the row normally starts the edit, but a disabled field blocks that, and the row shows
// no selection either. The field is disabled first because selecting reads that state.
void TstTableCells::disabledCalculatorFieldIsGreyAndUnselectable()
{
    UICalculatorEditTableViewCell cell;
    cell.resize(320, 44);
    cell.show();
    cell.textField()->setEnabled(false);
    cell.setSelected(true);
    QCOMPARE(cell.selectionStyle(), UIBaseTableViewCell::SelectionStyle::None);
    QVERIFY(!cell.selectedBackgroundView()->isVisible());
    QVERIFY(!cell.textField()->isEditing());
    QCOMPARE(cell.textField()->textColor(), QColor(128, 128, 128));
    // Still grey after the row is laid out again.
    cell.resize(400, 44);
    QCOMPARE(cell.textField()->textColor(), QColor(128, 128, 128));
}

// Selecting the row begins the edit, so the text changes from the formatted to the bare number:
// 2.5 and not 2.50.
void TstTableCells::calculatorRowTakesTheKeyboardWhenSelected()
{
    UICalculatorEditTableViewCell cell;
    cell.resize(320, 44);
    cell.show();
    cell.setValue(2.5);
    cell.setSelected(true);
    QVERIFY(cell.textField()->isEditing());
    QCOMPARE(cell.selectionStyle(), UIBaseTableViewCell::SelectionStyle::Blue);
    QCOMPARE(cell.textField()->text(), QStringLiteral("2.5"));
    QCOMPARE(cell.textLabel()->font().pixelSize(), 16);
}

void TstTableCells::guideItemShowsNameAndFadesWhenDeleted_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QColor>("color");
    QTest::newRow("in use") << false << 1.0 << UIConfiguration::modalDarkBraunColor();
    QTest::newRow("deleted") << true << 0.5 << UIConfiguration::modalDarkColor();
}

// setItem takes name, text colour and picture strength from the object, and item() hands the same
// object back.
void TstTableCells::guideItemShowsNameAndFadesWhenDeleted()
{
    QFETCH(bool, deleted);
    QFETCH(double, alpha);
    QFETCH(QColor, color);
    auto payee = std::make_shared<BaseGuideObject>();
    payee->setName(QStringLiteral("Bakery"));
    payee->setIsDeleted(deleted);
    UIImageTableViewCell cell;
    // 0.2 is neither of the expected values, so the alpha check shows that setItem overwrites what
    // was set before.
    cell.setImageAlpha(0.2);
    cell.setItem(keyedobject::toVariant(payee));
    QCOMPARE(cell.textString(), QStringLiteral("Bakery"));
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Bakery"));
    QCOMPARE(cell.imageButton()->alpha(), alpha);
    QCOMPARE(cell.textLabel()->textColor(), color);
    // Comparing shared pointers tests for the same object, not for equal contents. The cast gives
    // both sides one type, as QCOMPARE requires.
    QCOMPARE(keyedobject::fromVariant(cell.item()), std::static_pointer_cast<KeyedObject>(payee));
}

// The label serves both texts: the placeholder in a normal weight and its own colour, a real text
// in bold. A placeholder changed while a text is shown is only remembered, and it appears once the
// text is emptied.
void TstTableCells::placeholderShowsOnlyWithoutText()
{
    UIImageTableViewCell cell;
    cell.setPlaceholder(QStringLiteral("Payee"));
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Payee"));
    QCOMPARE(cell.textLabel()->textColor(), UIConfiguration::modalDarkColor());
    QVERIFY(!cell.textLabel()->font().bold());

    cell.setTextString(QStringLiteral("Bakery"));
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Bakery"));
    QCOMPARE(cell.textLabel()->textColor(), UIConfiguration::modalDarkBraunColor());
    QVERIFY(cell.textLabel()->font().bold());

    cell.setPlaceholder(QStringLiteral("Shop"));
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Bakery"));

    cell.setTextString(QString());
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Shop"));
}

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because a Q_OBJECT class is defined in a .cpp file here.
QTEST_MAIN(TstTableCells)
#include "tst_tablecells.moc"
