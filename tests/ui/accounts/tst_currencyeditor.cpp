/*
 * Drives the currency editor with mouse and keyboard and checks the outcome on screen and in the
 * profile's currency table. A test fills the table through a CurrencyScreenFixture, shows the list
 * in a navigation stack and opens the editor from a row's detail button. The fixture is declared
 * before the ShownList, so it is destroyed after the screens that work on its data. Rates are
 * stored as units of a currency per unit of the default one, while both screens show the inverse,
 * the worth of one unit. A change of default currency runs on after the tap, so its test checks
 * the state right after the tap and again once the table has changed.
 */
#include "CurrencyScreenFixture.h"
#include "foundation/Strings.h"
#include "ui/accounts/CurrencyListViewController.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/accounts/CurrencyViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UINumberEditTableViewCell.h"
#include "ui/kit/UISwitchTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace dorvask;

namespace {

const QString kUsd = QStringLiteral("USD");
const QString kJpy = QStringLiteral("JPY");
const QString kEur = QStringLiteral("EUR");

// The currency list alone in a navigation stack, shown, its rows loaded.
struct ShownList
{
    // Must stay declared before stack: members are initialised in declaration order, and stack's
    // initialiser reads this pointer.
    CurrencyListViewController* list = new CurrencyListViewController;
    NavigationController stack{list};

    // Rows can arrive after the window is exposed, so this polls the row counts of sections 0 to 2
    // until their sum is above zero. Returns false when the window or the rows do not come in
    // time; callers wrap it in QVERIFY, because row() finds nothing in an empty table.
    bool show()
    {
        stack.resize(320, 600);
        stack.show();
        return QTest::qWaitForWindowExposed(&stack) &&
               QTest::qWaitFor(
                   [this] {
                       UIBaseTableView* table = list->tableView();
                       return table->numberOfRowsInSection(0) + table->numberOfRowsInSection(1) +
                                  table->numberOfRowsInSection(2) >
                              0;
                   },
                   60000);
    }
    // Searches section by section and gives nullptr when no row carries the code. The pointer is
    // for immediate use: after a save the tests call this again instead of keeping the earlier
    // cell.
    CurrencyTableViewCell* row(const QString& code) const
    {
        UIBaseTableView* table = list->tableView();
        for (int section = 0; section < table->numberOfSections(); ++section) {
            for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
                auto* cell = qobject_cast<CurrencyTableViewCell*>(
                    table->cellForRowAtIndexPath({section, row}));
                // Cells of another class and cells without a currency are passed over, so the key
                // is read from a real currency row.
                if (cell && cell->currency() && cell->currency()->key() == code)
                    return cell;
            }
        }
        return nullptr;
    }
    // The editor the row's detail button opens.
    CurrencyViewController* openEditor(const QString& code)
    {
        CurrencyTableViewCell* cell = row(code);
        if (!cell || !cell->accessoryButton())
            return nullptr;
        // The click is delivered synchronously, so the editor has to be on top when the next line
        // runs. If the list is still on top, the cast gives nullptr and the caller's QVERIFY
        // fails.
        QTest::mouseClick(cell->accessoryButton(), Qt::LeftButton);
        return qobject_cast<CurrencyViewController*>(stack.topViewController());
    }
};

// Selecting the old text first makes the first key replace it; otherwise the new text would be
// added to what the field already holds.
void typeInto(UITextField* field, const QString& text)
{
    field->becomeFirstResponder();
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

class CurrencyEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void savedValueBecomesTheInverseRate_data();
    void savedValueBecomesTheInverseRate();
    void unusableStoredRateReadsAsOne_data();
    void unusableStoredRateReadsAsOne();
    void unusableValueIsRefusedAndChangesNothing_data();
    void unusableValueIsRefusedAndChangesNothing();
    void defaultChangeRebasesEveryRate_data();
    void defaultChangeRebasesEveryRate();
    void defaultCurrencyTakesNoRateAndIgnoresTheTap();
};

// Runs after each data row, also after a failed one, so an alert left open cannot be counted by
// the next test.
void CurrencyEditorTest::cleanup()
{
    test::closeAlerts();
}

// The stored rate is one divided by the typed value: 1 / 0.0064 = 156.25 and 1 / 2 = 0.5. The list
// turns it back into a worth with four decimals, hence 0.0064 and 2.0000.
void CurrencyEditorTest::savedValueBecomesTheInverseRate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("rowText");
    QTest::newRow("a yen worth 0.0064 dollars")
        << QStringLiteral("0.0064") << 156.25 << QStringLiteral("1 ¥ = 0.0064 $");
    QTest::newRow("a yen worth 2 dollars")
        << QStringLiteral("2") << 0.5 << QStringLiteral("1 ¥ = 2.0000 $");
}

void CurrencyEditorTest::savedValueBecomesTheInverseRate()
{
    QFETCH(QString, typed);
    QFETCH(double, rate);
    QFETCH(QString, rowText);
    test::CurrencyScreenFixture fixture;
    QVERIFY(fixture.useRows(
        {{kUsd, 1, QStringLiteral("$"), true, true}, {kJpy, 150, QStringLiteral("¥")}}));
    ShownList shown;
    QVERIFY(shown.show());
    CurrencyViewController* editor = shown.openEditor(kJpy);
    QVERIFY(editor);
    QCOMPARE(editor->titleText(), kJpy);

    // The data is written with a point, but the field gets the decimal point of the running
    // locale, so where that is a comma the keys typed are 0,0064.
    typeInto(editor->sumEditCell()->textField(),
             QString(typed).replace(QLatin1Char('.'), QLocale().decimalPoint()));
    // The trailing space is deliberate: the query below expects the name back exactly as typed,
    // untrimmed.
    typeInto(editor->textEditCell()->textField(), QStringLiteral("Yen "));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);

    QCOMPARE(test::shownAlerts().size(), 0);
    // The rate comes out of a floating-point division, so it is compared within a tolerance and
    // not for equality.
    QVERIFY(std::abs(fixture.storedRate(kJpy) - rate) < 1e-9);
    QCOMPARE(
        fixture.profile.firstText(QStringLiteral("SELECT name FROM currency WHERE key = 'JPY'")),
        QStringLiteral("Yen "));
    QCOMPARE(shown.stack.topViewController(), shown.list);
    // The list heard of the save and shows the new value of one yen.
    QTRY_VERIFY_WITH_TIMEOUT(shown.row(kJpy), 60000);
    QCOMPARE(test::plainRateText(shown.row(kJpy)->symbolLabel()->text()), rowText);
}

// The rates are strings because they are pasted into an SQL statement. 9e999 is beyond the range
// of a double and becomes infinity. 1e-310 is a valid, positive double, but its inverse, 1e310,
// exceeds the largest double of about 1.8e308, so it is just as unusable.
void CurrencyEditorTest::unusableStoredRateReadsAsOne_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("zero") << QStringLiteral("0");
    QTest::newRow("negative") << QStringLiteral("-3");
    QTest::newRow("infinite") << QStringLiteral("9e999");
    QTest::newRow("so small that one unit is worth an infinite amount") << QStringLiteral("1e-310");
}

void CurrencyEditorTest::unusableStoredRateReadsAsOne()
{
    QFETCH(QString, stored);
    test::CurrencyScreenFixture fixture;
    QVERIFY(fixture.useRows(
        {{kUsd, 1, QStringLiteral("$"), true, true}, {kJpy, 150, QStringLiteral("¥")}}));
    // Writes the column directly, because the editor refuses such values and could not put them
    // there.
    QVERIFY(fixture.profile.exec(
        QStringLiteral("UPDATE currency SET rate = %1 WHERE key = 'JPY'").arg(stored)));
    // The objects already loaded still hold the rate of 150. The provider's objects and the
    // logic's arrays are both dropped before the list is built, so that the screens read the
    // changed row.
    fixture.profile.provider().removeAllObjects();
    fixture.logic->clearArrays();

    ShownList shown;
    QVERIFY(shown.show());
    QCOMPARE(test::plainRateText(shown.row(kJpy)->symbolLabel()->text()),
             QStringLiteral("1 ¥ = 1.0000 $"));
    CurrencyViewController* editor = shown.openEditor(kJpy);
    QVERIFY(editor);
    QCOMPARE(editor->sumEditCell()->value(), 1.0);
}

void CurrencyEditorTest::unusableValueIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -1.0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    QTest::newRow("inverse not finite") << 1e-310;
}

// Changes the name and the favourite switch together with the bad value, to show that a refused
// rate holds back the whole save and not just the rate.
void CurrencyEditorTest::unusableValueIsRefusedAndChangesNothing()
{
    QFETCH(double, value);
    test::CurrencyScreenFixture fixture;
    QVERIFY(fixture.useRows(
        {{kUsd, 1, QStringLiteral("$"), true, true}, {kJpy, 150, QStringLiteral("¥")}}));
    const QString before = fixture.table();
    ShownList shown;
    QVERIFY(shown.show());
    CurrencyViewController* editor = shown.openEditor(kJpy);
    QVERIFY(editor);

    typeInto(editor->textEditCell()->textField(), QStringLiteral("Renamed"));
    editor->isFavoriteSwitchCell()->setOn(true);
    // Set on the cell directly instead of typed, which lets not-a-number and infinity reach the
    // save as they are.
    editor->sumEditCell()->setValue(value);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);

    QCOMPARE(test::shownAlertTexts(),
             QStringList{QStringLiteral("|%1|%2").arg(Strings::text("CurrencyErrorNullRate"),
                                                      Strings::text("OkButtonTitle"))});
    QCOMPARE(fixture.table(), before);
    // The table comparison covers what is stored; these checks cover the currency object in
    // memory, which must not keep half of a refused edit either.
    const auto jpy = fixture.logic->getCurrency(kJpy);
    QCOMPARE(jpy->rate(), 150.0);
    QCOMPARE(jpy->name(), QStringLiteral("JPY name"));
    QVERIFY(!jpy->isFavorite());
    // The editor stays open, so the user can correct the value.
    QCOMPARE(shown.stack.topViewController(), editor);
}

void CurrencyEditorTest::defaultChangeRebasesEveryRate_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("left to run") << QString();
    QTest::newRow("Save pressed right after the tap") << QStringLiteral("save");
    QTest::newRow("Cancel pressed right after the tap") << QStringLiteral("cancel");
}

// Making the yen the default divides every rate by the yen's old rate of 160: the euro goes from 1
// to 1 / 160 = 0.00625, the dollar from 1.1 to 1.1 / 160 = 0.006875, and the yen itself becomes 1.
// The change must come out the same whether the user waits, presses Save or leaves.
void CurrencyEditorTest::defaultChangeRebasesEveryRate()
{
    QFETCH(QString, then);
    test::CurrencyScreenFixture fixture;
    QVERIFY(fixture.useRows({{kEur, 1, QStringLiteral("€"), true, true},
                             {kUsd, 1.1, QStringLiteral("$")},
                             {kJpy, 160, QStringLiteral("¥")}}));
    ShownList shown;
    QVERIFY(shown.show());
    CurrencyViewController* editor = shown.openEditor(kJpy);
    QVERIFY(editor);

    QTest::mouseClick(editor->isDefaultCell(), Qt::LeftButton, {}, QPoint(12, 10));
    // No event loop has run since the tap, so this and the next checks see the change under way:
    // the row is ticked, the currency is a favourite and its value reads 1 before the table is
    // known to have changed.
    QVERIFY(editor->isChangingDefault());
    QCOMPARE(editor->isDefaultCell()->accessoryType(),
             UIBaseTableViewCell::AccessoryType::Checkmark);
    QVERIFY(editor->isFavoriteSwitchCell()->isOn());
    QCOMPARE(editor->sumEditCell()->value(), 1.0);
    if (then == QLatin1String("save")) {
        // The disabled button swallows the mouse click, so the handler is also called directly;
        // neither way may save or close the editor while the rates are being rebased.
        QVERIFY(!editor->saveButton()->isEnabled());
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        editor->saveButtonClick();
        QCOMPARE(shown.stack.topViewController(), editor);
    } else if (then == QLatin1String("cancel")) {
        // Leaving closes the editor but does not stop the change. From here on the cancel case
        // checks the stored data and does not use the editor again.
        editor->backButtonClick();
        QCOMPARE(shown.stack.topViewController(), shown.list);
    }

    QTRY_COMPARE_WITH_TIMEOUT(fixture.defaultCode(), kJpy, 60000);
    QVERIFY(std::abs(fixture.storedRate(kEur) - 0.00625) < 1e-12);
    QVERIFY(std::abs(fixture.storedRate(kUsd) - 0.006875) < 1e-12);
    QCOMPARE(fixture.storedRate(kJpy), 1.0);
    // Joins the keys of all rows flagged as default into one string, so a flag left on the euro
    // would show up beside JPY and fail the comparison.
    QCOMPARE(fixture.profile.firstText(
                 QStringLiteral("SELECT group_concat(key) FROM currency WHERE isDefault = 1")),
             kJpy);

    // Once the change is done Save works again, and saving the new default must neither rebase the
    // rates a second time nor overwrite its rate of 1.
    if (then == QLatin1String("save")) {
        QTRY_VERIFY_WITH_TIMEOUT(editor->saveButton()->isEnabled(), 60000);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QCOMPARE(fixture.storedRate(kJpy), 1.0);
        QVERIFY(std::abs(fixture.storedRate(kEur) - 0.00625) < 1e-12);
        QCOMPARE(shown.stack.topViewController(), shown.list);
    }
}

// The default currency is the measure for the others, so its value field takes no input. Tapping
// its default row starts no change, which is why Save stays enabled here, unlike after a tap on
// another currency.
void CurrencyEditorTest::defaultCurrencyTakesNoRateAndIgnoresTheTap()
{
    test::CurrencyScreenFixture fixture;
    QVERIFY(fixture.useRows(
        {{kUsd, 1, QStringLiteral("$"), true, true}, {kJpy, 150, QStringLiteral("¥")}}));
    const QString before = fixture.table();
    ShownList shown;
    QVERIFY(shown.show());
    // The list marks the default currency with » before its code; the editor's own currency cell
    // shows the bare code.
    QCOMPARE(shown.row(kUsd)->keyLabel()->text(), QStringLiteral("» USD"));
    CurrencyViewController* editor = shown.openEditor(kUsd);
    QVERIFY(editor);
    QCOMPARE(editor->currencyCell()->keyLabel()->text(), kUsd);
    QVERIFY(!editor->sumEditCell()->textField()->isUserInteractionEnabled());

    QTest::mouseClick(editor->isDefaultCell(), Qt::LeftButton, {}, QPoint(12, 10));
    QVERIFY(!editor->isChangingDefault());
    QVERIFY(editor->saveButton()->isEnabled());
    QCOMPARE(fixture.table(), before);
}

QTEST_MAIN(CurrencyEditorTest)
#include "tst_currencyeditor.moc"
