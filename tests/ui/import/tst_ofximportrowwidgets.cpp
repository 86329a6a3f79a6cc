// The statement-file row, the possible-duplicate row of the row editor and the duplicate
// popover of the import screen, checked on what they lay out and show.

// The statement fixture can also read the reader's sample files; these tests build their
// statements in code.
#ifndef DORVASK_OFX_FIXTURES
#define DORVASK_OFX_FIXTURES ""
#endif
#include "../../import/StatementTestFixture.h"
#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/OfxFile.h"
#include "support/ScopedTimeZone.h"
#include "support/Screenshots.h"
#include "ui/import/OfxDuplcateInfoViewController.h"
#include "ui/import/OfxFileTableViewCell.h"
#include "ui/import/OfxTransactionRepetedTableViewCell.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace dorvask;

namespace {

// The statement fixture's profile in a fixed zone and region, so dates read the same on every
// machine.
struct RowWidgetsFixture : test::StatementFixture
{
    // The zone member is set up after the fixture base has been built and torn down before it, so
    // the base's own construction runs outside the fixed zone.
    RowWidgetsFixture()
        : zone("Europe/London", QLocale(QLocale::English, QLocale::UnitedKingdom))
    {}

    // Builds a file with no rows in it. A null account stands for a file not matched to an
    // account, and an invalid QDateTime stands for a missing start or end; the tests pass both on
    // purpose.
    std::shared_ptr<OfxFile> file(const QString& name, const std::shared_ptr<Balance>& account,
                                  const QDateTime& start, const QDateTime& end) const
    {
        auto f = std::make_shared<OfxFile>();
        f->setFileName(name);
        f->setBalance(account);
        f->setDateStart(start);
        f->setDateEnd(end);
        return f;
    }

    // A stored row of the checking account offered as a possible duplicate.
    std::shared_ptr<OfxTransaction> candidate(double sum, const QDateTime& date)
    {
        // Each call adds the category to the profile. If that fails the result is null, so a
        // caller has to check it, or check something that a null item would break.
        auto category = addCategory(QStringLiteral("Groceries"), Categories::kExpense);
        if (!category)
            return nullptr;
        category->setImageName(QStringLiteral("101"));
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(TransactionType::Expense));
        t->setCashFlow(checking);
        t->setCategory(category);
        t->setSum(sum);
        t->setDate(date);
        // The row shows what the stored transaction holds, so the import line around it carries
        // nothing but that transaction.
        auto line = std::make_shared<OfxTransaction>();
        line->setTransaction(t);
        return line;
    }

    // Kept as a member so the zone and region hold for as long as the fixture does, which in these
    // tests is the whole test function.
    test::ScopedTimeZone zone;
};

// Noon keeps the time far from midnight, so a shift of an hour or so between zones cannot move the
// value to another day.
QDateTime at(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

// The width is fractional, as the font metrics give it; rounding up to whole pixels is left to the
// caller.
double advance(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data fills the table for the
// test of the same name. Each test builds its own fixture and widgets, so nothing carries over
// from one to the next.
class OfxImportRowWidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void fileRowPlacesPictureNameAndDates_data();
    void fileRowPlacesPictureNameAndDates();
    void fileRowShowsPeriodOnlyWithBothDates();
    void fileRowTakesTitleColourWhileSelected();
    void duplicateRowWithoutItemInvitesToChoose();
    void duplicateRowSharesWiderTextWidth_data();
    void duplicateRowSharesWiderTextWidth();
    void duplicateRowClearButtonTellsOwner();
    void duplicatePopoverShowsBothBalancesInAccountCurrency();
    void duplicatePopoverButtonTurnsWarningOnAndAnswersNil();
};

void OfxImportRowWidgetsTest::fileRowPlacesPictureNameAndDates_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("withAccountPicture");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QRectF>("pictureFrame");
    QTest::addColumn<QRectF>("nameFrame");
    QTest::addColumn<QRectF>("dateFrame");

    // The texts start at 50, after the 40 wide picture and a gap of 5 on either side, and stop 5
    // short of the right edge: 300 - 50 - 5 = 245. The date starts at half the height, 25.
    QTest::newRow("no account, 300 wide")
        << 300 << 50 << false << QStringLiteral("empty") << QRectF(5, 5, 40, 40)
        << QRectF(50, 5, 245, 25) << QRectF(50, 25, 245, 25);
    QTest::newRow("no account, 540 wide")
        << 540 << 50 << false << QStringLiteral("empty") << QRectF(5, 5, 40, 40)
        << QRectF(50, 5, 485, 25) << QRectF(50, 25, 485, 25);
    // Halves are rounded down here: the picture's top is (61 - 40) / 2 = 10.5, taken as 10, and
    // the date's top is 61 / 2 = 30.5, taken as 30.
    QTest::newRow("account with picture, odd height")
        << 400 << 61 << true << QStringLiteral("102") << QRectF(5, 10, 40, 40)
        << QRectF(50, 5, 345, 30) << QRectF(50, 30, 345, 30);
}

void OfxImportRowWidgetsTest::fileRowPlacesPictureNameAndDates()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, withAccountPicture);
    QFETCH(QString, picture);
    QFETCH(QRectF, pictureFrame);
    QFETCH(QRectF, nameFrame);
    QFETCH(QRectF, dateFrame);

    RowWidgetsFixture f;
    QVERIFY(f.isValid());
    std::shared_ptr<Balance> account;
    if (withAccountPicture) {
        account = f.checking;
        account->setImageName(QStringLiteral("102"));
        // Makes sure the picture can be loaded at all, so a missing image fails here and not as a
        // puzzling picture name further down.
        QVERIFY(!account->image().isNull());
    }
    OfxFileTableViewCell cell;
    cell.resize(width, height);
    cell.setFile(f.file(QStringLiteral("March.ofx"), account, at(2024, 3, 1), at(2024, 3, 15)));

    // The frames are read straight after setFile, with no event loop in between, so the layout has
    // to be up to date by then.
    QCOMPARE(cell.pictureName(), picture);
    QCOMPARE(cell.pictureFrame(), pictureFrame);
    QCOMPARE(cell.nameFrame(), nameFrame);
    QCOMPARE(cell.dateFrame(), dateFrame);
    QCOMPARE(cell.nameLabel()->text(), QStringLiteral("March.ofx"));
    QCOMPARE(cell.nameLabel()->font(), UIConfiguration::systemFontMax());
    test::saveScreenshot(&cell, QStringLiteral("ofx-file-row"));
}

void OfxImportRowWidgetsTest::fileRowShowsPeriodOnlyWithBothDates()
{
    RowWidgetsFixture f;
    QVERIFY(f.isValid());
    const auto formatters = Formatters::openProfileFormatters();
    // Stops the test before any date text is compared if the profile has no formatters.
    QVERIFY(formatters);
    OfxFileTableViewCell cell;
    cell.resize(400, 50);

    cell.setFile(f.file(QStringLiteral("March.ofx"), nullptr, at(2024, 3, 1), at(2024, 3, 15)));
    QCOMPARE(cell.dateLabel()->text(), QStringLiteral("March 1, 2024 - March 15, 2024"));

    // The same row reused for a file without an end date must not keep the period above.
    cell.setFile(f.file(QStringLiteral("Open.ofx"), nullptr, at(2024, 4, 1), QDateTime()));
    QCOMPARE(cell.nameLabel()->text(), QStringLiteral("Open.ofx"));
    QVERIFY(cell.dateLabel()->text().isEmpty());

    // The other half of the rule: an end date alone gives no period either.
    cell.setFile(f.file(QStringLiteral("NoStart.ofx"), nullptr, QDateTime(), at(2024, 4, 9)));
    QVERIFY(cell.dateLabel()->text().isEmpty());

    // A null file clears the row completely. This differs from a file without an account, which
    // still gets the picture named "empty".
    cell.setFile(nullptr);
    QVERIFY(cell.nameLabel()->text().isEmpty());
    QVERIFY(cell.pictureName().isEmpty());
    QVERIFY(cell.pictureFrame().isEmpty());
}

void OfxImportRowWidgetsTest::fileRowTakesTitleColourWhileSelected()
{
    RowWidgetsFixture f;
    QVERIFY(f.isValid());
    OfxFileTableViewCell cell;
    cell.resize(400, 50);
    cell.setCellStyle(UIBaseTableViewCell::kCellStylePlainOdd);
    cell.setFile(f.file(QStringLiteral("March.ofx"), nullptr, at(2024, 3, 1), at(2024, 3, 15)));
    QCOMPARE(cell.nameLabel()->textColor(), UIConfiguration::modalDarkBraunColor());
    QCOMPARE(cell.dateLabel()->textColor(), UIConfiguration::modalDarkColor());

    cell.setSelected(true);
    // Compared with the cell's own text label instead of a fixed colour, so the check holds
    // whatever colour the selected style uses.
    QCOMPARE(cell.nameLabel()->textColor(), cell.textLabel()->textColor());
    QCOMPARE(cell.dateLabel()->textColor(), cell.textLabel()->textColor());

    // Deselecting has to bring back the row's own colour, not leave the one taken while selected.
    cell.setSelected(false);
    QCOMPARE(cell.dateLabel()->textColor(), UIConfiguration::modalDarkColor());
}

void OfxImportRowWidgetsTest::duplicateRowWithoutItemInvitesToChoose()
{
    RowWidgetsFixture f;
    QVERIFY(f.isValid());
    OfxTransactionRepetedTableViewCell cell;
    cell.resize(400, 44);
    cell.show();
    // Read after show(), because the expected frames are measured in the content view, not in the
    // cell. The value is used again below, after the row has been filled and emptied.
    const double contentWidth = cell.contentView()->width();

    QCOMPARE(cell.titleLabel()->text(), Strings::text("TapToSelectTitle"));
    QVERIFY(!cell.isClearButtonShown());
    QVERIFY(cell.pictureFrame().isEmpty());
    QVERIFY(cell.sumFrame().isEmpty());
    QVERIFY(cell.otherFrame().isEmpty());
    // The title is 20 high and centred in the 44 high row: (44 - 20) / 2 = 12. With no amount
    // beside it, it runs to the right edge of the content view.
    QCOMPARE(cell.titleFrame(), QRectF(5, 12, contentWidth - 5, 20));
    QCOMPARE(cell.accessoryType(), UIBaseTableViewCell::AccessoryType::DisclosureIndicator);

    // A row shown and then emptied again invites once more.
    cell.setItem(f.candidate(12.5, at(2024, 5, 9)));
    // This also catches a candidate that could not be made, since a null item shows no clear
    // button.
    QVERIFY(cell.isClearButtonShown());
    cell.setItem(std::shared_ptr<OfxTransaction>());
    QCOMPARE(cell.titleLabel()->text(), Strings::text("TapToSelectTitle"));
    QVERIFY(!cell.isClearButtonShown());
    QVERIFY(cell.sumFrame().isEmpty());
    QCOMPARE(cell.titleFrame(), QRectF(5, 12, contentWidth - 5, 20));
    // A QVariant wrapping a null pointer would still count as valid, so an emptied row has to
    // answer with a truly empty value.
    QVERIFY(!cell.item().isValid());

    // An import row without a transaction has nothing to show either.
    cell.setItem(std::make_shared<OfxTransaction>());
    QCOMPARE(cell.titleLabel()->text(), Strings::text("TapToSelectTitle"));
    QVERIFY(!cell.isClearButtonShown());
}

void OfxImportRowWidgetsTest::duplicateRowSharesWiderTextWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("sum");
    QTest::addColumn<QString>("sumText");
    QTest::addColumn<bool>("amountWider");

    QTest::newRow("amount wider") << 400 << 1234567.891 << QStringLiteral("$1,234,567.89") << true;
    QTest::newRow("date wider") << 400 << 1.0 << QStringLiteral("$1.00") << false;
    // 2.345 lies halfway between two cents and the 4 is even, so the amount stays at 2.34;
    // rounding halves up would show 2.35.
    QTest::newRow("half a cent goes to even") << 400 << 2.345 << QStringLiteral("$2.34") << false;
    // The amount is far wider than a 60 wide row, which exercises both the cap on the shared width
    // and the title shrinking to nothing.
    QTest::newRow("never wider than the row")
        << 60 << 123456789012.0 << QStringLiteral("$123,456,789,012.00") << true;
}

void OfxImportRowWidgetsTest::duplicateRowSharesWiderTextWidth()
{
    QFETCH(int, width);
    QFETCH(double, sum);
    QFETCH(QString, sumText);
    QFETCH(bool, amountWider);

    RowWidgetsFixture f;
    QVERIFY(f.isValid());
    OfxTransactionRepetedTableViewCell cell;
    cell.resize(width, 44);
    cell.show();
    // A day above 12 makes the order of month and day plain in the short date.
    const auto item = f.candidate(sum, at(2024, 12, 28));
    QVERIFY(item);
    cell.setItem(item);
    QCOMPARE(cell.line(), item);
    QCOMPARE(cell.item().value<std::shared_ptr<OfxTransaction>>(), item);

    QCOMPARE(cell.sumLabel()->text(), sumText);
    QCOMPARE(cell.otherLabel()->text(), QStringLiteral("12/28/24"));
    QVERIFY(cell.isClearButtonShown());

    // All expected frames are worked out from the content view's real size, so they do not depend
    // on how much of the cell it fills.
    const double w = cell.contentView()->width();
    const double h = cell.contentView()->height();
    const QFont font = cell.sumLabel()->font();
    const double sumWidth = advance(font, sumText);
    const double dateWidth = advance(font, cell.otherLabel()->text());
    // Checks the table row itself: with the fonts of this machine the amount must really be wider,
    // or narrower, as the row claims.
    QCOMPARE(sumWidth > dateWidth, amountWider);
    // Both labels get the larger width, rounded up so the text is not cut: 70.2 and 51.6 would
    // give 71 for both. The content width is the upper limit.
    const double shared = std::min(std::ceil(std::max(sumWidth, dateWidth)), w);

    const QRectF clear = cell.clearButtonFrame();
    const QRectF amount = cell.sumFrame();
    const QRectF date = cell.otherFrame();
    QCOMPARE(amount.width(), shared);
    QCOMPARE(date.width(), shared);
    QVERIFY(amount.width() <= w);
    // The pair is placed from the right, ending 7 before the clear button, so a longer amount
    // grows to the left and takes room from the title.
    QCOMPARE(amount.right(), clear.left() - 7);
    QCOMPARE(amount.top(), 0.0);
    QCOMPARE(amount.height(), 20.0);
    QCOMPARE(date.topLeft(), QPointF(amount.left(), 20));
    QCOMPARE(date.height(), std::round(h / 2));
    QCOMPARE(cell.pictureFrame(), QRectF(0, 0, h, h));
    // The title fills what is left between the square picture and the amount. In the narrow row
    // the amount starts left of the picture's right edge, so the difference is negative and the
    // width has to stop at 0.
    QCOMPARE(cell.titleFrame(),
             QRectF(h, std::round((h - 20) / 2), std::max(0.0, amount.left() - h), 20));
    // In the 60 wide row the title has no width left, so its text is checked in the wide rows
    // alone.
    if (width >= 400) {
        QVERIFY(cell.titleLabel()->text().startsWith(QStringLiteral("Groceries")));
        test::saveScreenshot(&cell, QStringLiteral("ofx-duplicate-row"));
    }
}

void OfxImportRowWidgetsTest::duplicateRowClearButtonTellsOwner()
{
    RowWidgetsFixture f;
    QVERIFY(f.isValid());
    OfxTransactionRepetedTableViewCell cell;
    cell.resize(400, 44);
    cell.show();
    cell.setItem(f.candidate(20, at(2024, 5, 9)));
    // The spy starts after the item is set, so it counts just what the click causes.
    QSignalSpy cleared(&cell, &OfxTransactionRepetedTableViewCell::clearButtonClicked);
    QTest::mouseClick(cell.clearButton(), Qt::LeftButton);
    QCOMPARE(cleared.size(), 1);
    // Letting go of the item is the owner's choice.
    QVERIFY(cell.line());
}

void OfxImportRowWidgetsTest::duplicatePopoverShowsBothBalancesInAccountCurrency()
{
    RowWidgetsFixture f;
    QVERIFY(f.isValid());
    std::shared_ptr<Currency> euro = f.currencies->getCurrency(QStringLiteral("EUR"));
    QVERIFY(euro);
    f.checking->setCurrency(euro);
    QVERIFY(f.addTransaction(TransactionType::Income, f.checking, 100, at(2024, 2, 1)));
    // The bank says 2,000.126; the account holds 100, and the two new rows, stored in cents,
    // bring it to 1,257.51.
    auto parser = f.read(test::sgmlStatement(test::statementRow("A1", "-42.494") +
                                                 test::statementRow("A2", "1200.00"),
                                             test::ledgerBalance("2000.126")));
    QVERIFY(f.parsed);
    // The account comes first and the new rows are selected next, since the sum after import is
    // made up of both.
    parser->setBalance(f.checking);
    parser->selectNewLines();
    QCOMPARE(parser->availableBalanceSum(), 2000.126);
    // The first row is stored as -42.49, so 100 - 42.49 + 1200 = 1,257.51. Adding the raw figures
    // would give 1,257.506, which prints the same, so only this tight tolerance tells the two
    // apart.
    QVERIFY(std::fabs(parser->sumAfterImport() - 1257.51) < 1e-9);

    OfxDuplcateInfoViewController info;
    info.setFileParser(parser.get());
    // The symbol is taken from the currency, so the expected text follows the account's currency
    // without spelling it out.
    const QString symbol = euro->symbol();
    QCOMPARE(info.balanceLabel()->text(),
             QStringLiteral("%1: %2\n%3: %4")
                 .arg(Strings::text("LoadedBalanceTitle"), symbol + QStringLiteral("2,000.13"),
                      Strings::text("BalanceAfterImported"), symbol + QStringLiteral("1,257.51")));
    // Two balance lines that fit keep the form's size.
    QCOMPARE(info.contentSizeForViewInPopover(), QSize(360, 112));

    // Amounts too long for one line each wrap; the label and the popover grow so nothing is cut
    // and the button stays below the text.
    auto large = f.read(test::sgmlStatement(test::statementRow("B1", "-12345678901234.50"),
                                            test::ledgerBalance("98765432109876.25")),
                        QStringLiteral("large.ofx"));
    QVERIFY(f.parsed);
    large->setBalance(f.checking);
    large->selectNewLines();
    // The same controller is given a second statement, so it has to lay itself out again from the
    // size it had for the short text.
    info.setFileParser(large.get());
    QLabel* label = info.balanceLabel();
    QVERIFY(label->text().contains(QStringLiteral("98,765,432,109,876.25")));
    // heightForWidth gives the height the wrapped text needs at the label's present width;
    // anything less would cut lines off.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    QVERIFY(label->height() > 46);
    QVERIFY(label->geometry().bottom() < info.showTransactionButton()->geometry().top());
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1. The 10 is the margin below the button.
    QCOMPARE(info.contentSizeForViewInPopover().height(),
             info.showTransactionButton()->geometry().bottom() + 1 + 10);
    QCOMPARE(info.size(), info.contentSizeForViewInPopover());
}

void OfxImportRowWidgetsTest::duplicatePopoverButtonTurnsWarningOnAndAnswersNil()
{
    RowWidgetsFixture f;
    QVERIFY(f.isValid());
    auto parser = f.read(
        test::sgmlStatement(test::statementRow("A1", "-42.50"), test::ledgerBalance("100.00")));
    QVERIFY(f.parsed);
    parser->setBalance(f.checking);
    // The warning has to start out off, or the check after the click would prove nothing.
    QVERIFY(!parser->showDuplicateWarning());

    QWidget screen;
    screen.resize(600, 500);
    screen.show();
    auto* info = new OfxDuplcateInfoViewController;
    info->setFileParser(parser.get());
    auto* popover = new PopoverController(info, &screen);
    // The controller needs its popover, because a click on its button is expected to close it.
    info->setPopoverController(popover);
    popover->presentPopoverFromRect(QRect(20, 20, 30, 30), &screen);
    // Showing, like closing further down, may take some turns of the event loop, so the test waits
    // instead of checking once.
    QTRY_VERIFY(popover->isPopoverVisible());

    // The form's own size, the label above the button.
    QCOMPARE(info->contentSizeForViewInPopover(), QSize(360, 112));
    QCOMPARE(popover->popoverContentSize(), QSize(360, 112));
    QCOMPARE(info->size(), QSize(360, 112));
    UIThemeButton* button = info->showTransactionButton();
    QVERIFY(info->balanceLabel()->geometry().bottom() < button->geometry().top());
    QCOMPARE(button->text(), Strings::text("ShowDuplicatesButtonTitle"));
    // Both states use the same picture with the same caps, so pressing the button must not change
    // its background.
    for (const auto state : {UIThemeButton::State::Normal, UIThemeButton::State::Highlighted}) {
        const UIThemeButton::Picture background = button->backgroundPicture(state);
        QCOMPARE(background.name, QStringLiteral("buttoniPhone.png"));
        QCOMPARE(background.leftCap, 8);
        QCOMPARE(background.topCap, 8);
    }
    test::saveScreenshot(popover, QStringLiteral("ofx-duplicate-popover"));

    QSignalSpy answered(info, &UIBaseViewController::itemSelected);
    QTest::mouseClick(button, Qt::LeftButton);
    // The click is delivered before mouseClick returns, so the flag and the signal can be checked
    // at once; only the closing is waited for.
    QVERIFY(parser->showDuplicateWarning());
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.at(0).at(0).value<UIBaseViewController*>(), info);
    // The answer names the controller as sender but carries an empty value: the popover reports
    // that it is done, not that something was picked.
    QVERIFY(!answered.at(0).at(1).value<QVariant>().isValid());
    QTRY_VERIFY(!popover->isPopoverVisible());
    // Deleted by hand while the screen and the parser, to which the controller was given a bare
    // pointer, are still alive.
    delete popover;
}

// Supplies main() with the application object the widgets need. The include after it brings in the
// meta-object code, which a Q_OBJECT class defined in a .cpp file has to pull in itself.
QTEST_MAIN(OfxImportRowWidgetsTest)
#include "tst_ofximportrowwidgets.moc"
