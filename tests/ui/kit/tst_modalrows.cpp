/*
 * Checks the rows used in modal tables: the texts they show, how they round amounts, where their
 * parts sit at a given size and when a field accepts editing. Most tests build a cell on the
 * stack, size and fill it, then read its labels and frames back. init opens a fresh profile whose
 * default currency is the euro, because the currency row states its rate against that currency.
 * cleanup closes and drops everything again, so no test sees another's profile.
 */
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "ui/kit/CurrencyModalTableViewCell.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseModalTableView.h"
#include "ui/kit/UIBaseModalTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UICustomSwitch.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIModalCalculatorEditTableViewCell.h"
#include "ui/kit/UIModalDigitsDisplayTableViewCell.h"
#include "ui/kit/UIModalImageAndTextEditTableViewCell.h"
#include "ui/kit/UIModalImageTableViewCell.h"
#include "ui/kit/UIModalImageTitleTableViewCell.h"
#include "ui/kit/UIModalMultilineTextEditTableViewCell.h"
#include "ui/kit/UIModalNumberEditTableViewCell.h"
#include "ui/kit/UIModalSwitchTableViewCell.h"
#include "ui/kit/UIModalTextEditTableViewCell.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UITextField.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

std::shared_ptr<Currency> currency(const QString& code, const QString& name, const QString& symbol,
                                   double rate)
{
    auto made = std::make_shared<Currency>();
    made->setKey(code);
    made->setName(name);
    made->setSymbol(symbol);
    // As read back from a stored row or an archive: a bad rate arrives unchecked.
    made->restoreRate(rate);
    return made;
}

// A modal table whose subclass supplies one plain row.
class OneRowTable : public UIBaseModalTableView
{
public:
    OneRowTable()
        : UIBaseModalTableView(QRectF(0, 0, 320, 200), TableViewStyle::Grouped)
    {}

protected:
    // These two overrides are all the table needs to show a row; the plain base class, tried at
    // the end of the last test, reports none.
    int ownNumberOfRows() override { return 1; }
    UIBaseTableViewCell* ownCellForRowAtIndexPath(const IndexPath& indexPath) override
    {
        auto* cell = new UIBaseModalTableViewCell(QStringLiteral("row"));
        cell->textLabel()->setText(QStringLiteral("Plain"));
        customizeCellForRowAtIndexPath(cell, indexPath);
        return cell;
    }
};

} // namespace

class ModalRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void currencyRowShowsKeyNameAndRate_data();
    void currencyRowShowsKeyNameAndRate();
    void currencyRowWithoutOpenProfileShowsNoRate();
    void amountRowsKeepTheirPrecision();
    void switchSitsUnroundedAtTheRightEnd();
    void captionShowsWithColonAndReadsBackBare();
    void imageRowShowsPlaceholderInLightGrey();
    void imageTitleRowIsBoldOnlyWithAValue();
    void imageTitleRowPlacesIconAndValueAfterTheCaption_data();
    void imageTitleRowPlacesIconAndValueAfterTheCaption();
    void multilineRowSharesTheHeightRulesAndDoesNotEditOnSelect();
    void digitsRowShowsButNeverTakesTheKeyboard();
    void imageAndTextRowStartsRightOfTheIcon();

    void baseRowHasABottomRuleAndNoThemedBackground();

private:
    // Declared in the order they depend on each other: the profile's path lies inside the
    // documents directory, and the open scope refers to the profile. Members are destroyed in
    // reverse, which is also the order cleanup follows.
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<test::TestProfile> m_profile;
    std::unique_ptr<test::ScopedOpenProfile> m_open;
};

void ModalRows::initTestCase()
{
    // Expected texts such as "7.34" are written with a decimal point, so the locale is fixed once,
    // ahead of all tests, instead of coming from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void ModalRows::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    // A failure here leaves init at once with m_profile and m_open still empty, and Qt Test then
    // does not run the test function. Resetting empty pointers in cleanup does nothing.
    QVERIFY(m_documents->isValid());
    m_profile = std::make_shared<test::TestProfile>(m_documents->path() + QStringLiteral("/p"));
    const std::shared_ptr<Currency> euro = m_profile->defaultCurrency();
    euro->setKey(QStringLiteral("EUR"));
    euro->setSymbol(QStringLiteral("€"));
    m_open = std::make_unique<test::ScopedOpenProfile>(m_profile);
}

void ModalRows::cleanup()
{
    // Undone in the reverse order of init, so the profile is no longer open when it is dropped and
    // its directory goes last. A test may have reset m_open already; a second reset has no effect.
    m_open.reset();
    m_profile.reset();
    m_documents.reset();
}

void ModalRows::currencyRowShowsKeyNameAndRate_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("rateText");

    // The default currency is marked with "»", and an empty name leaves the brackets out.
    QTest::newRow("default currency without a name")
        << "EUR"
        << "" << true << 1.0 << QStringLiteral("» EUR") << QStringLiteral("1 € = 1.0000 €");
    // A rate counts units of this currency per default unit, while the row states the reverse: 1 /
    // 150 = 0.00667, shown with four places as 0.0067. In the next row 1 / 0.5 gives 2.0000.
    QTest::newRow("name in brackets")
        << "JPY"
        << "Yen" << false << 150.0 << "JPY (Yen)" << QStringLiteral("1 ¥ = 0.0067 €");
    QTest::newRow("half a unit per default unit")
        << "JPY"
        << "Yen" << false << 0.5 << "JPY (Yen)" << QStringLiteral("1 ¥ = 2.0000 €");
    // Rates of 0 and -3 can get in through restoreRate. The row then shows 1 / 1 = 1.0000 rather
    // than dividing by zero or stating a negative price.
    QTest::newRow("a stored rate of 0 counts as 1")
        << "JPY"
        << "Yen" << false << 0.0 << "JPY (Yen)" << QStringLiteral("1 ¥ = 1.0000 €");
    QTest::newRow("a negative stored rate counts as 1")
        << "JPY"
        << "" << false << -3.0 << "JPY" << QStringLiteral("1 ¥ = 1.0000 €");
}

void ModalRows::currencyRowShowsKeyNameAndRate()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(bool, isDefault);
    QFETCH(double, rate);
    QFETCH(QString, key);
    QFETCH(QString, rateText);

    std::shared_ptr<Currency> shown =
        currency(code, name,
                 code == QStringLiteral("JPY") ? QStringLiteral("¥") : QStringLiteral("€"), rate);
    shown->setIsDefault(isDefault);
    // The setter itself never takes a rate of 0.
    QVERIFY(!shown->setRate(0));

    // The cell gets the currency after the refused setRate(0), so the row with 150 also shows that
    // the refusal left the restored rate alone.
    CurrencyModalTableViewCell cell;
    cell.resize(320, 44);
    cell.setCurrency(shown);
    cell.setNeedsLayout();
    QCOMPARE(cell.keyLabel()->text(), key);
    // Each symbol is set apart from the line's direction; the text is otherwise as written.
    QString shownRate = cell.symbolLabel()->text();
    // U+2068 opens a direction isolate and U+2069 closes it, so two openings mean one for each
    // symbol. The count comes first because remove() changes shownRate itself.
    QCOMPARE(shownRate.count(QChar(0x2068)), 2);
    QCOMPARE(shownRate.remove(QChar(0x2068)).remove(QChar(0x2069)), rateText);
    // The name stands in brackets in the key label, so the separate name label stays empty even
    // for a currency that has a name.
    QVERIFY(cell.nameLabel()->text().isEmpty());
    // Without a name line, key and rate take the row's whole height.
    QCOMPARE(cell.keyLabel()->frame().height(), 44.0);
    QCOMPARE(cell.symbolLabel()->frame().height(), 44.0);
    QCOMPARE(cell.symbolLabel()->textColor(), CurrencyModalTableViewCell::symbolColor());
}

void ModalRows::currencyRowWithoutOpenProfileShowsNoRate()
{
    // Closes the profile that init opened. With no default currency to convert into, the rate text
    // has to stay empty, while the key text does not depend on a profile.
    m_open.reset();
    CurrencyModalTableViewCell cell;
    cell.setCurrency(
        currency(QStringLiteral("JPY"), QStringLiteral("Yen"), QStringLiteral("¥"), 150));
    QCOMPARE(cell.keyLabel()->text(), QStringLiteral("JPY (Yen)"));
    QVERIFY(cell.symbolLabel()->text().isEmpty());
    // Null is a valid argument and must clear what the yen left in the label.
    cell.setCurrency(nullptr);
    QVERIFY(cell.keyLabel()->text().isEmpty());
}

void ModalRows::amountRowsKeepTheirPrecision()
{
    UIModalNumberEditTableViewCell number;
    QCOMPARE(number.decimalPlaces(), 2);
    QVERIFY(!number.allowNegative());
    // Both the text and the stored value are brought to two places, so value() returns 7.34 and
    // not the 7.345 that was set.
    number.setValue(7.345);
    QCOMPARE(number.textField()->text(), QStringLiteral("7.34"));
    QCOMPARE(number.value(), 7.34);

    UIModalCalculatorEditTableViewCell calculator;
    QCOMPARE(calculator.decimalPlaces(), 4);
    QVERIFY(calculator.allowNegative());
    calculator.setValue(1.2345);
    // Taking and giving up the keyboard without typing must not change the amount. Passing through
    // a two-place form on the way would turn 1.2345 into 1.23.
    QVERIFY(calculator.becomeFirstResponder());
    QCOMPARE(calculator.textField()->text(), QStringLiteral("1.2345"));
    QVERIFY(calculator.resignFirstResponder());
    QCOMPARE(calculator.value(), 1.2345);
    QCOMPARE(calculator.textField()->text(), QStringLiteral("1.2345"));

    // Typing goes through the number form.
    QVERIFY(calculator.becomeFirstResponder());
    // With everything selected, the typed keys replace 1.2345. The minus is accepted because this
    // row allows negatives, the x is dropped, and the remaining keys give -2.501, which fits in
    // four places. The value is read while the field is still being edited.
    calculator.textField()->selectAll();
    QTest::keyClicks(calculator.textField(), QStringLiteral("-2.50x1"));
    QCOMPARE(calculator.value(), -2.501);
}

void ModalRows::switchSitsUnroundedAtTheRightEnd()
{
    UIModalSwitchTableViewCell cell;
    cell.resize(300, 44);
    cell.setNeedsLayout();
    // The frame keeps the half pixel in 8.5, whereas widget geometry holds whole numbers only;
    // toRect() rounds the top to 9. That is why the two are compared separately.
    QCOMPARE(cell.switchFrame(), QRectF(201, 8.5, UICustomSwitch::kWidth, UICustomSwitch::kHeight));
    QCOMPARE(cell.customSwitch()->geometry(), cell.switchFrame().toRect());
    cell.setOn(true);
    QVERIFY(cell.isOn() && cell.customSwitch()->isOn());
}

void ModalRows::captionShowsWithColonAndReadsBackBare()
{
    UIModalTextEditTableViewCell cell;
    cell.resize(320, 44);
    cell.setText(QStringLiteral("Sum"));
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Sum:"));
    // The colon exists only in the label. Reading the caption and setting it again therefore does
    // not add a second one.
    QCOMPARE(cell.text(), QStringLiteral("Sum"));
    QCOMPARE(cell.textField()->placeholderText(), QStringLiteral("Sum"));
    QCOMPARE(cell.textLabel()->textColor(), QColor(Qt::black));
    // The field starts right after the caption.
    QVERIFY(cell.textField()->frame().left() > cell.textLabel()->textWidth());

    // No caption was ever set here, so text() has to cope with a label that has no colon to take
    // off.
    UIModalTextEditTableViewCell bare;
    QCOMPARE(bare.text(), QString());
}

void ModalRows::imageRowShowsPlaceholderInLightGrey()
{
    UIModalImageTableViewCell cell;
    cell.setPlaceholder(QStringLiteral("No payee"));
    // An empty text brings in the placeholder with its own colour and without bold. Setting a real
    // text afterwards has to undo all of that.
    cell.setText(QString());
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("No payee"));
    QCOMPARE(cell.textLabel()->textColor(), UIModalImageTableViewCell::placeholderColor());
    QVERIFY(!cell.textLabel()->font().bold());

    cell.setText(QStringLiteral("Grocer"));
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Grocer"));
    QCOMPARE(cell.textLabel()->textColor(), QColor(Qt::black));
    QVERIFY(cell.textLabel()->font().bold());
}

void ModalRows::imageTitleRowIsBoldOnlyWithAValue()
{
    UIModalImageTitleTableViewCell cell;
    // In this row the placeholder also serves as the title, and the label shows it with a colon.
    cell.setPlaceholder(QStringLiteral("Category"));
    QCOMPARE(cell.title(), QStringLiteral("Category"));
    QCOMPARE(cell.textLabel()->text(), QStringLiteral("Category:"));
    cell.setText(QStringLiteral("Food"));
    QCOMPARE(cell.textField()->text(), QStringLiteral("Food"));
    QVERIFY(cell.textField()->font().bold());
    // Emptied after it held a value, which shows that the bold is taken back and not merely absent
    // at the start.
    cell.setText(QString());
    QVERIFY(!cell.textField()->font().bold());
    QVERIFY(!cell.textField()->isUserInteractionEnabled());
}

void ModalRows::imageTitleRowPlacesIconAndValueAfterTheCaption_data()
{
    QTest::addColumn<bool>("withIcon");
    QTest::addColumn<bool>("clearShown");
    QTest::newRow("no icon") << false << false;
    QTest::newRow("no icon, clear button") << false << true;
    QTest::newRow("icon") << true << false;
    QTest::newRow("icon, clear button") << true << true;
}

void ModalRows::imageTitleRowPlacesIconAndValueAfterTheCaption()
{
    QFETCH(bool, withIcon);
    QFETCH(bool, clearShown);

    UIModalImageTitleTableViewCell cell;
    cell.resize(320, 44);
    const QFont captionFont = UIConfiguration::systemFontOfSize(12);
    // The caption's width follows from this font, and the expected positions of the icon and the
    // value are worked out from that width.
    cell.textLabel()->setFont(captionFont);
    cell.setTitle(QStringLiteral("Account"));
    cell.setText(QStringLiteral("Wallet"));
    cell.show();
    // The cell has to be on the screen, since isVisible() is true only for a child whose parents
    // are shown.
    QVERIFY(QTest::qWaitForWindowExposed(&cell));
    // Taken before the test touches the icon or the clear button. Without an icon the value must
    // keep this place, whether the clear button is shown or not.
    const QRect basePlacement = cell.textField()->geometry();

    // Listens from before the first click, so the single signal expected at the end also rules out
    // one caused by the click on the value.
    QSignalSpy clears(cell.clearButton(), &QAbstractButton::clicked);
    if (withIcon) {
        QPixmap icon(30, 30);
        icon.fill(Qt::darkGreen);
        cell.setImage(icon);
    }
    cell.setClearButtonHidden(!clearShown);
    // Lets pending layout work run before any geometry is read.
    QApplication::processEvents();

    // Unlike its plain twin, the row leaves the caption's font as the owner set it.
    QCOMPARE(cell.textLabel()->font(), captionFont);
    const double w = cell.contentView()->width();
    const double h = cell.contentView()->height();
    const double captionEnd = cell.textLabel()->frame().x() + cell.textLabel()->textWidth();
    QCOMPARE(cell.imageButton()->geometry(), QRectF(captionEnd, 5, h - 10, h - 10).toRect());
    QCOMPARE(cell.clearButton()->geometry(), QRectF(w - h, 0, h, h).toRect());
    if (withIcon) {
        // The icon is a square 10 less than the row's height, followed by a gap of 5. At a content
        // height of 44 that is 34 + 5, so the value starts 39 after the caption's end, and a shown
        // clear button takes 44 off its right side.
        const double x = captionEnd + (h - 10) + 5;
        QCOMPARE(cell.textField()->geometry(),
                 QRectF(x, 0, w - x - (clearShown ? h : 0), h).toRect());
    } else {
        QCOMPARE(cell.textField()->geometry(), basePlacement);
    }

    // A click on the value does not start editing it; the clear button, while shown, is what a
    // click at its place meets.
    QTest::mouseClick(cell.textField(), Qt::LeftButton);
    QVERIFY(!cell.textField()->isEditing());
    QCOMPARE(cell.clearButton()->isVisible(), clearShown);
    if (clearShown) {
        const QPoint centre = cell.clearButton()->geometry().center();
        QCOMPARE(cell.contentView()->childAt(centre), cell.clearButton());
        QTest::mouseClick(cell.clearButton(), Qt::LeftButton);
        QCOMPARE(clears.count(), 1);
    }
}

void ModalRows::multilineRowSharesTheHeightRulesAndDoesNotEditOnSelect()
{
    UIModalMultilineTextEditTableViewCell modal;
    UIMultiLineTextEditCell twin;
    // Wrapping, and with it the height, depends on the width, so both cells get the same size
    // before they are compared.
    for (UIBaseTableViewCell* cell :
         {static_cast<UIBaseTableViewCell*>(&modal), static_cast<UIBaseTableViewCell*>(&twin)})
        cell->resize(200, 44);
    const QString note = QStringLiteral("A note long enough to wrap over several lines of the "
                                        "row, and then some more words\nand a second paragraph");
    modal.textField()->setText(note);
    twin.textField()->setText(note);
    // setText on the modal row sets the caption, as setTextString does on its twin; the note
    // itself goes in through textField().
    modal.setText(QStringLiteral("Note"));
    twin.setTextString(QStringLiteral("Note"));
    QCOMPARE(modal.text(), QStringLiteral("Note"));
    // Two cells that both failed to measure the note would also agree, so the height is first
    // shown to exceed two lines.
    QVERIFY(modal.textHeight() > 2 * UIMultiLineTextEditCell::kLineHeight);
    QCOMPARE(modal.textHeight(), twin.textHeight());
    QCOMPARE(modal.cellHeight(), twin.cellHeight());

    modal.setSelected(true);
    QVERIFY(!modal.textField()->isEditing());
}

void ModalRows::digitsRowShowsButNeverTakesTheKeyboard()
{
    UIModalDigitsDisplayTableViewCell cell;
    QCOMPARE(cell.textLabel()->font().pixelSize(),
             UIModalDigitsDisplayTableViewCell::kCaptionFontSize);
    QVERIFY(cell.textLabel()->font().bold());
    // All four decimals and the sign come through without any setup, so the row starts out with at
    // least four places and accepts negatives.
    cell.setValue(-1.2345);
    QCOMPARE(cell.digitsLabel()->text(), QStringLiteral("-1.2345"));
    // The field refuses the keyboard even when asked directly, not just on a click.
    QVERIFY(!cell.textField()->becomeFirstResponder());
    cell.setDecimalPlaces(2);
    // The half goes up to 2.68, just as 7.345 became 7.34 in the number row: both results fit
    // rounding to the even last digit. Printing the double itself with two places would give 2.67,
    // because the nearest double lies slightly below 2.675.
    cell.setValue(2.675);
    QCOMPARE(cell.value(), 2.68);
}

void ModalRows::imageAndTextRowStartsRightOfTheIcon()
{
    UIModalImageAndTextEditTableViewCell cell;
    cell.resize(300, 65);
    cell.setNeedsLayout();
    // The icon is a square of the row's height, 65. The background starts 3 further right, at 68,
    // and takes the remaining 300 - 68 = 232. The field sits 5 inside it on each side: 68 + 5 =
    // 73, 232 - 10 = 222 and 65 - 10 = 55. The rule has the background's width and lies on the
    // last pixel row, 64.
    QCOMPARE(cell.imageButton()->frame(), QRectF(0, 0, 65, 65));
    QCOMPARE(cell.textField()->frame(), QRectF(73, 5, 222, 55));
    QCOMPARE(cell.backgroundView()->frame(), QRectF(68, 0, 232, 65));
    QCOMPARE(cell.lineImageView()->frame(), QRectF(0, 64, 232, 1));
    QCOMPARE(cell.imageButton()->text(), Strings::text("SelectMenuItem"));

    cell.setText(QStringLiteral("Savings"));
    QCOMPARE(cell.text(), QStringLiteral("Savings"));
    // Switching editing off disables the icon button, hides its text and locks the field. The
    // later setTextEditable(true) reopens the field alone, so the order of the two calls matters.
    cell.setEditable(false);
    QVERIFY(!cell.imageButton()->isUserInteractionEnabled());
    QVERIFY(!cell.imageButton()->showText());
    QVERIFY(!cell.textField()->isUserInteractionEnabled());
    cell.setTextEditable(true);
    QVERIFY(cell.textField()->isUserInteractionEnabled());
    QVERIFY(!cell.imageButton()->isUserInteractionEnabled());
}

void ModalRows::baseRowHasABottomRuleAndNoThemedBackground()
{
    OneRowTable table;
    table.show();
    table.reloadData();
    UIBaseTableViewCell* row = table.cellForRowAtIndexPath({0, 0});
    // The cast gives null for a cell of another type, and the check after it ends the test before
    // the pointer is used.
    auto* cell = qobject_cast<UIBaseModalTableViewCell*>(row);
    QVERIFY(cell);
    QCOMPARE(cell->textLabel()->text(), QStringLiteral("Plain"));
    QCOMPARE(cell->textLabel()->textColor(), QColor(Qt::black));
    QVERIFY(!cell->backgroundView()->hasImage());
    // An invalid colour and a fully transparent one both count as having no background.
    QVERIFY(!cell->backgroundView()->backgroundColor().isValid() ||
            cell->backgroundView()->backgroundColor().alpha() == 0);

    // Resizes the cell and reads the rule's frame straight away, with no layout request in
    // between. At 500 by 60 the rule has to be at y 59 with width 500. The last call shrinks the
    // row, so a rule that only ever grows would fail.
    const auto ruleFollows = [cell](int width, int height) {
        cell->resize(width, height);
        return cell->lineImageView()->frame() == QRectF(0, height - 1, width, 1);
    };
    QVERIFY(ruleFollows(cell->width(), cell->height()));
    QVERIFY(ruleFollows(500, 60));
    QVERIFY(ruleFollows(200, 30));

    // Without a subclass the table shows no rows.
    UIBaseModalTableView empty(QRectF(0, 0, 320, 200), TableViewStyle::Plain);
    empty.reloadData();
    QCOMPARE(empty.numberOfRowsInSection(0), 0);
}

QTEST_MAIN(ModalRows)
#include "tst_modalrows.moc"
