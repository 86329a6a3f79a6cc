/*
 * Tests the currency converter screen: how it works out the rate and the missing amount on
 * opening, when a conversion takes place and what is handed back on saving. The rate row is the
 * output currency's rate divided by the input currency's; output is input times that rate, and the
 * backward conversion divides by it. Tests set currencies and amounts before the screen is shown,
 * since opening is when the rows are filled. OpenConverter then shows it on a navigation stack and
 * waits for the number pad; the popover test does the same with a UIPopover. The test documents
 * are opened once and shared, and alerts are closed after each test.
 */
#include "CurrencyScreenFixture.h"
#include "support/TestDocuments.h"
#include "ui/accounts/CurrencyConverterViewController.h"
#include "ui/accounts/CurrencyListViewController.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/accounts/RateTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UICalculatorEditTableViewCell.h"
#include "ui/kit/UICustomKeyboard.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UINumberInputView.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace dorvask;

namespace {

// A currency that lives only in the test. A rate of 0 leaves the blank object's unusable 0.
std::shared_ptr<Currency> currency(const QString& code, double rate, const QString& symbol)
{
    // Built from the blank form and never stored, so no profile is needed. Setting the rate is
    // skipped for 0, which gives the data row for an unusable rate its currency.
    auto made = std::make_shared<Currency>(Currency::blank);
    made->setKey(code);
    made->setSymbol(symbol);
    if (rate != 0)
        (void)made->setRate(rate);
    return made;
}

// Taps a row the way a user does: a click on its left end, where no button sits.
void tapRow(UIBaseTableViewCell* cell)
{
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(12, cell->height() / 2));
}

// Feeds the pad directly instead of clicking its buttons. A digit's tag is the digit itself, so
// {7, kTagDone} types 7 and confirms it.
void pressKeys(UINumberInputView* pad, const QList<int>& tags)
{
    for (int tag : tags)
        pad->customKeyboardItemClick(pad->keyboard(), tag);
}

// The converter as its opener shows it: currencies and amounts set first, then the root of a
// navigation stack (which loads its view), shown until the pad has come up.
struct OpenConverter
{
    // Made at once so that currencies and amounts can be set before show(). Until then this struct
    // owns it; afterwards the navigation stack does.
    CurrencyConverterViewController* converter = new CurrencyConverterViewController;
    std::unique_ptr<NavigationController> stack;

    OpenConverter() = default;
    // Copying is ruled out because two copies would hold the same converter and both destructors
    // could delete it.
    OpenConverter(const OpenConverter&) = delete;
    OpenConverter& operator=(const OpenConverter&) = delete;
    ~OpenConverter()
    {
        // A converter that was never shown has no stack to delete it, so it is deleted here. Once
        // show() has run, deleting it here as well would free it twice.
        if (!stack)
            delete converter;
    }

    void show()
    {
        stack = std::make_unique<NavigationController>(converter);
        stack->resize(320, 550);
        stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(stack.get()));
        // The pad comes up some time after the window, and its arrival makes the input row
        // current. Waiting for it keeps that step from landing in the middle of a test's checks.
        QTRY_VERIFY_WITH_TIMEOUT(converter->isPadUp(), 60000);
    }
};

} // namespace

class CurrencyConverterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void openingConvertsFromTheGivenAmounts_data();
    void openingConvertsFromTheGivenAmounts();
    void onlyCalculateConvertsAndSaveHandsBackTheResultRow();
    void unusableRateRowConvertsNothing_data();
    void unusableRateRowConvertsNothing();
    void popoverSizeFollowsThePad();
    void shownAgainTakesOnlyTheNewInputAndCurrency();
    void pickedInputCurrencyChangesTheRateNotTheResult();

private:
    // Filled in initTestCase() and kept until the test object goes, so all the tests here share
    // it.
    std::optional<test::TestDocuments> m_documents;
};

void CurrencyConverterTest::initTestCase()
{
    m_documents.emplace();
    QVERIFY(m_documents->isValid());
}

void CurrencyConverterTest::cleanup()
{
    // An alert left open by one test would still be up during the next.
    test::closeAlerts();
}

void CurrencyConverterTest::openingConvertsFromTheGivenAmounts_data()
{
    QTest::addColumn<double>("outputRate");
    QTest::addColumn<double>("inputRate");
    QTest::addColumn<double>("outputSum");
    QTest::addColumn<double>("inputSum");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("output");

    // The rate is 0.9 / 1.8 = 0.5. A sum of 0 means not given, so 120 of output needs 120 / 0.5 =
    // 240 of input, and 100 of input gives 100 * 0.5 = 50.
    QTest::newRow("result given, input worked out")
        << 0.9 << 1.8 << 120.0 << 0.0 << 0.5 << 240.0 << 120.0;
    // Neither amount is recalculated although 100 * 0.5 would be 50, not 120. Opening fills in
    // just what is missing.
    QTest::newRow("both given, both kept") << 0.9 << 1.8 << 120.0 << 100.0 << 0.5 << 100.0 << 120.0;
    QTest::newRow("input given, result worked out")
        << 0.9 << 1.8 << 0.0 << 100.0 << 0.5 << 100.0 << 50.0;
    // An output rate of 0 is taken as 1, so the rate is 1 / 2 = 0.5 and the input 100 / 0.5 = 200.
    QTest::newRow("unusable output rate counts as 1")
        << 0.0 << 2.0 << 100.0 << 0.0 << 0.5 << 200.0 << 100.0;
}

void CurrencyConverterTest::openingConvertsFromTheGivenAmounts()
{
    QFETCH(double, outputRate);
    QFETCH(double, inputRate);
    QFETCH(double, outputSum);
    QFETCH(double, inputSum);
    QFETCH(double, rate);
    QFETCH(double, input);
    QFETCH(double, output);

    OpenConverter open;
    open.converter->setOutputCurrency(
        currency(QStringLiteral("EUR"), outputRate, QStringLiteral("€")));
    open.converter->setOutputSum(outputSum);
    open.converter->setInputCurrency(
        currency(QStringLiteral("GBP"), inputRate, QStringLiteral("£")));
    open.converter->setInputSum(inputSum);
    open.show();

    CurrencyConverterViewController* converter = open.converter;
    QCOMPARE(converter->rateCell()->value(), rate);
    // A rate reads with all its places.
    QCOMPARE(converter->rateCell()->digitsLabel()->text(), QString::number(rate, 'f', 4));
    // The input currency's symbol comes first, then the output currency's.
    QCOMPARE(converter->rateCell()->textString(), QStringLiteral("£/€"));
    // Checked after the pad came up with the confirmed input, which must not wipe the row.
    QCOMPARE(converter->currCell(), converter->inputSumCell());
    QCOMPARE(converter->inputSumCell()->value(), input);
    QCOMPARE(converter->outputSumCell()->value(), output);
    QCOMPARE(converter->inputCurrencyCell()->keyLabel()->text(), QStringLiteral("GBP"));
}

void CurrencyConverterTest::onlyCalculateConvertsAndSaveHandsBackTheResultRow()
{
    OpenConverter open;
    CurrencyConverterViewController* converter = open.converter;
    converter->setOutputCurrency(currency(QStringLiteral("EUR"), 2, QStringLiteral("€")));
    converter->setInputCurrency(currency(QStringLiteral("USD"), 1, QStringLiteral("$")));
    // The two amounts disagree on purpose: at a rate of 2 / 1 = 2 an input of 5 would make 10. A
    // result row that still reads 100 therefore proves that nothing has been converted.
    converter->setOutputSum(100);
    converter->setInputSum(5);
    open.show();
    QSignalSpy picked(converter, &UIBaseViewController::itemSelected);

    // A digit on the pad takes the place of the loaded input; Done confirms it and the result
    // row stays as it was.
    pressKeys(converter->numberInputView(), {7, UICustomKeyboard::kTagDone});
    QCOMPARE(converter->inputSum(), 7.0);
    QCOMPARE(converter->inputSumCell()->value(), 7.0);
    QCOMPARE(converter->outputSumCell()->value(), 100.0);
    converter->saveButtonClick();
    QCOMPARE(picked.size(), 1);
    // The signal's first argument is the sender and the second the amount. Saving hands back the
    // result row as it stands, 100, and not the 7 * 2 = 14 that the new input would give.
    QCOMPARE(picked.at(0).at(1).toDouble(), 100.0);

    // Calculate converts the confirmed input at the rate row.
    QTest::mouseClick(converter->rateCell()->calculateButton(), Qt::LeftButton);
    QCOMPARE(converter->outputSumCell()->value(), 14.0);
    converter->saveButtonClick();
    QCOMPARE(picked.size(), 2);
    QCOMPARE(picked.at(1).at(1).toDouble(), 14.0);
}

void CurrencyConverterTest::unusableRateRowConvertsNothing_data()
{
    QTest::addColumn<double>("rate");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -2.0;
}

void CurrencyConverterTest::unusableRateRowConvertsNothing()
{
    QFETCH(double, rate);
    OpenConverter open;
    CurrencyConverterViewController* converter = open.converter;
    converter->setOutputCurrency(currency(QStringLiteral("EUR"), 2, QStringLiteral("€")));
    converter->setInputCurrency(currency(QStringLiteral("USD"), 1, QStringLiteral("$")));
    converter->setInputSum(10);
    open.show();
    QCOMPARE(converter->outputSumCell()->value(), 20.0);

    // Overwrites the rate row after opening has produced 10 * 2 = 20. A conversion at -2 would
    // turn the result into -20 and the input into -10, and at 0 the backward one would divide by
    // zero, so unchanged rows show that both directions refuse such a rate.
    converter->rateCell()->setValue(rate);
    QTest::mouseClick(converter->rateCell()->calculateButton(), Qt::LeftButton);
    QCOMPARE(converter->outputSumCell()->value(), 20.0);
    converter->convertBackward();
    QCOMPARE(converter->inputSumCell()->value(), 10.0);
    // The refused rate stays in its row; it is not put back to the last usable one.
    QCOMPARE(converter->rateCell()->value(), rate);
}

void CurrencyConverterTest::popoverSizeFollowsThePad()
{
    QWidget window;
    window.resize(1024, 768);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* converter = new CurrencyConverterViewController;
    converter->setOutputCurrency(currency(QStringLiteral("EUR"), 2, QStringLiteral("€")));
    converter->setInputCurrency(currency(QStringLiteral("USD"), 1, QStringLiteral("$")));
    UIPopover popover(new NavigationController(converter), &window);
    // The converter must know its popover before it is presented, because it resizes the popover
    // itself as the pad comes and goes.
    converter->setPopoverController(&popover);
    popover.presentFromRect(QRect(400, 300, 40, 40), &window);

    QTRY_VERIFY_WITH_TIMEOUT(converter->isPadUp(), 60000);
    QCOMPARE(popover.popoverContentSize(), QSize(320, 550));
    pressKeys(converter->numberInputView(), {UICustomKeyboard::kTagDone});
    // Without the pad the popover is 550 - 345 = 205 lower. The new size is expected as soon as
    // Done is handled, without waiting for the pad to slide away.
    QCOMPARE(popover.popoverContentSize(), QSize(320, 345));
    QVERIFY(!converter->isPadUp());

    tapRow(converter->rateCell());
    // QCOMPARE needs both sides to be of one type, so the rate cell is cast to the base class that
    // currCell() returns.
    QCOMPARE(converter->currCell(),
             static_cast<UIDigitsDisplayTableViewCell*>(converter->rateCell()));
    QCOMPARE(popover.popoverContentSize(), QSize(320, 550));
    QTest::mouseClick(converter->rateCell()->calculateButton(), Qt::LeftButton);
    QCOMPARE(popover.popoverContentSize(), QSize(320, 345));
    // The pad ends just below the visible area.
    QTRY_COMPARE_WITH_TIMEOUT(converter->numberInputView()->y(), converter->height(), 60000);
}

void CurrencyConverterTest::shownAgainTakesOnlyTheNewInputAndCurrency()
{
    OpenConverter open;
    CurrencyConverterViewController* converter = open.converter;
    converter->setOutputCurrency(currency(QStringLiteral("EUR"), 2, QStringLiteral("€")));
    converter->setInputCurrency(currency(QStringLiteral("USD"), 1, QStringLiteral("$")));
    converter->setInputSum(10);
    open.show();
    QCOMPARE(converter->outputSumCell()->value(), 20.0);

    // The new values are set while the screen is hidden, and showing it again has to pick them up.
    // The view is already loaded by then, so this takes another path than the first opening.
    open.stack->hide();
    converter->setInputSum(30);
    converter->setInputCurrency(currency(QStringLiteral("JPY"), 100, QStringLiteral("¥")));
    converter->setOutputSum(500);
    open.stack->show();
    QTRY_COMPARE_WITH_TIMEOUT(converter->inputSumCell()->value(), 30.0, 60000);
    QCOMPARE(converter->inputCurrencyCell()->keyLabel()->text(), QStringLiteral("JPY"));
    // The rate and the result keep their old values. With the new currency the rate would be 2 /
    // 100 = 0.02, at the old rate 30 would give 60, and the 500 set as output is not taken over
    // either.
    QCOMPARE(converter->rateCell()->value(), 2.0);
    QCOMPARE(converter->outputSumCell()->value(), 20.0);
}

void CurrencyConverterTest::pickedInputCurrencyChangesTheRateNotTheResult()
{
    // This test needs stored currencies, since the list opened from the input row reads them from
    // the profile. The fixture is declared before the converter so that it outlives it.
    test::CurrencyScreenFixture fixture;
    QVERIFY(fixture.profile.isValid());
    QVERIFY(fixture.useRows({{QStringLiteral("USD"), 1, QStringLiteral("$"), true},
                             {QStringLiteral("EUR"), 0.5, QStringLiteral("€")},
                             {QStringLiteral("JPY"), 100, QStringLiteral("¥")}}));

    OpenConverter open;
    CurrencyConverterViewController* converter = open.converter;
    converter->setOutputCurrency(fixture.logic->getCurrency(QStringLiteral("USD")));
    converter->setInputCurrency(fixture.logic->getCurrency(QStringLiteral("EUR")));
    converter->setInputSum(10);
    open.show();
    QCOMPARE(converter->rateCell()->value(), 2.0);
    QCOMPARE(converter->outputSumCell()->value(), 20.0);

    tapRow(converter->inputCurrencyCell());
    auto* list = qobject_cast<CurrencyListViewController*>(open.stack->topViewController());
    QVERIFY(list);
    QVERIFY(list->needBack());
    // The list loads after it is pushed. The search below has no end check and relies on all three
    // rows being there, so the count is waited for first.
    QTRY_COMPARE_WITH_TIMEOUT(list->generalArray().size(), 3, 60000);
    int jpy = 0;
    while (list->generalArray().at(jpy)->key() != QStringLiteral("JPY"))
        ++jpy;
    // The position in generalArray() is also the row in the general section, so the index found
    // above can be used for the tap.
    tapRow(list->tableView()->cellForRowAtIndexPath(
        {CurrencyListViewController::kSectionGeneral, jpy}));

    QCOMPARE(open.stack->topViewController(), converter);
    QCOMPARE(converter->inputCurrency()->key(), QStringLiteral("JPY"));
    QCOMPARE(converter->inputCurrencyCell()->keyLabel()->text(), QStringLiteral("JPY"));
    // Picking JPY changes the rate from 1 / 0.5 = 2 to 1 / 100 = 0.01, but the result stays at 20.
    // An input of 10 at the new rate would give 0.1, and that conversion waits for Calculate.
    QCOMPARE(converter->rateCell()->value(), 0.01);
    QCOMPARE(converter->rateCell()->textString(), QStringLiteral("¥/$"));
    QCOMPARE(converter->outputSumCell()->value(), 20.0);
}

// As the test class is declared in this source file, its moc output is included at the end, after
// the declaration it refers to.
QTEST_MAIN(CurrencyConverterTest)
#include "tst_currencyconverter.moc"
