// The bank search: the order of the list, the case-blind search, what presets and the user's own
// banks offer, deleting while a search text stands, choosing a bank, and opening the editor
// from a row or the add button.

#include "BankScreenFixture.h"
#include "support/Screenshots.h"
#include "ui/kit/UIThemeButton.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace dorvask;

namespace {

// Expected list of the unfiltered screen: the two own banks in rows 0 and 1, then the three
// presets, each group in name order. Other tests lean on these positions, so a bank added to the
// fixture has to be placed here too.
const QStringList kAllBanks = {"Credit Union of Oak", "Oak Savings", "Demo Bank", "Prairie Bank",
                               "UNION TRUST"};

// Scrolls the row into view before asking the table for its cell. The result can be null, for a
// missing table or a row without a cell, so callers check it.
UIBaseTableViewCell* rowCell(BankSearchViewController* search, int row)
{
    UIBaseTableView* table = search->tableView();
    if (!table)
        return nullptr;
    table->scrollToRowAtIndexPath({0, row});
    return table->cellForRowAtIndexPath({0, row});
}

// Position of the exact name among the names shown now, or -1 when the filter hides it. Of two
// equal names the first one counts.
int rowOf(BankSearchViewController* search, const QString& name)
{
    return int(test::BankScreenFixture::shownNames(search).indexOf(name));
}

// A failed QVERIFY leaves only this helper, not the calling test, which therefore has to check the
// effect of the click itself.
void clickRow(BankSearchViewController* search, int row)
{
    UIBaseTableViewCell* cell = rowCell(search, row);
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, cell->height() / 2));
}

} // namespace

// Each test builds its own fixture, so a bank deleted, renamed or added in one is not seen by the
// next.
class BankSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void listsOwnBanksFirstBehindTheWaitWindow();
    void searchIgnoresLetterCase_data();
    void searchIgnoresLetterCase();
    void presetsOfferNeitherDeleteNorEditor();
    void deletingWhileSearchingShowsTheWholeList();
    void deleteKeyOffersTheRowsDelete();
    void choosingARowAnswersWithTheBank();
    void accessoryOpensTheEditorAndAnEditShowsItsNewName();
    void addButtonStoresANewBankAndListsItFiltered();
};

void BankSearchTest::listsOwnBanksFirstBehindTheWaitWindow()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    // What the profile's own open showed (its checking window) is not the screen's.
    fixture.shell->forgetCalls();
    BankSearchViewController* search = fixture.showSearch();
    QVERIFY(search->dataLoaded());
    QCOMPARE(test::BankScreenFixture::shownNames(search), kAllBanks);
    test::saveScreenshot(fixture.stack, QStringLiteral("bank-search"));
    // Comparing the whole list of types also proves that the wait window was opened exactly once.
    // Being shown once and gone again are two separate checks.
    QCOMPARE(fixture.shell->waitWindowTypes(),
             QList<int>{BankSearchViewController::kWaitTypeSearch});
    QVERIFY(!fixture.shell->isWaitWindowShown());
    // The search bar lies over the table, not on its rows.
    QVERIFY(search->searchBar()->geometry().bottom() <= search->tableView()->geometry().top());
}

void BankSearchTest::searchIgnoresLetterCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    // "unio" is found in the second word of "Credit Union of Oak" and at the start of "UNION
    // TRUST", so the row covers both letter case and position.
    QTest::newRow("small letters") << "unio" << QStringList{"Credit Union of Oak", "UNION TRUST"};
    QTest::newRow("capitals") << "UNIO" << QStringList{"Credit Union of Oak", "UNION TRUST"};
    QTest::newRow("inside a name") << "bank" << QStringList{"Demo Bank", "Prairie Bank"};
    QTest::newRow("no match") << "zzz" << QStringList{};
}

void BankSearchTest::searchIgnoresLetterCase()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankSearchViewController* search = fixture.showSearch();
    // The names are read right after the last key, with no waiting, so the filter has to follow
    // the text synchronously.
    QTest::keyClicks(search->searchBar(), typed);
    QCOMPARE(test::BankScreenFixture::shownNames(search), shown);

    // The field's clear button shows everything again.
    auto* clear = search->searchBar()->findChild<QToolButton*>();
    // The clear button is reached as the QToolButton child of the field, because QLineEdit has no
    // accessor for it.
    QVERIFY(clear);
    clear->click();
    QCOMPARE(search->searchBar()->text(), QString());
    QCOMPARE(test::BankScreenFixture::shownNames(search), kAllBanks);
}

void BankSearchTest::presetsOfferNeitherDeleteNorEditor()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankSearchViewController* search = fixture.showSearch();
    for (int row = 0; row < kAllBanks.size(); ++row) {
        // Rows 0 and 1 are the own banks. The accessory button, the edit permission and the menu
        // must agree on that for every row.
        const bool ownBank = row < 2;
        UIBaseTableViewCell* cell = rowCell(search, row);
        QVERIFY(cell);
        QCOMPARE(cell->accessoryButtonShow(), ownBank);
        QCOMPARE(search->canEditRowAtIndexPath({0, row}), ownBank);
        QMenu* menu = search->showDeleteMenuForRowAtIndexPath({0, row});
        QCOMPARE(menu != nullptr, ownBank);
        if (menu)
            menu->close();
    }
    // Even asked directly, a preset stays.
    QVERIFY(!search->deleteRowAtIndexPath({0, rowOf(search, "UNION TRUST")}));
    // Both banks must still be stored: the preset because its deletion was refused, the own bank
    // because its menu was opened and closed without the command being triggered.
    QVERIFY(fixture.reread(fixture.unionTrust));
    QVERIFY(fixture.reread(fixture.creditUnion));
}

void BankSearchTest::deletingWhileSearchingShowsTheWholeList()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankSearchViewController* search = fixture.showSearch();
    QTest::keyClicks(search->searchBar(), QStringLiteral("oak"));
    QCOMPARE(test::BankScreenFixture::shownNames(search),
             (QStringList{"Credit Union of Oak", "Oak Savings"}));

    // The row's context menu, as a right click opens it.
    UIBaseTableViewCell* cell = rowCell(search, 1);
    QVERIFY(cell);
    // Emits the signal directly instead of sending mouse events. The menu does not block here, so
    // the test can fetch it afterwards and trigger its action.
    emit cell->customContextMenuRequested(QPoint(10, 10));
    QMenu* menu = search->deleteMenu();
    QVERIFY(menu);
    auto* remove = menu->findChild<QAction*>(QStringLiteral("deleteAction"));
    QVERIFY(remove);
    remove->trigger();

    // Row 1 of the filtered list is "Oak Savings". Under the full list the same number would also
    // be "Oak Savings", so it is the lists before and after that show the filter at work.
    QVERIFY(!fixture.reread(fixture.oakSavings));
    // The text stays in the bar although the list below is no longer filtered by it: "Demo Bank"
    // is shown while the bar says "oak".
    QCOMPARE(search->searchBar()->text(), QStringLiteral("oak"));
    QCOMPARE(test::BankScreenFixture::shownNames(search),
             (QStringList{"Credit Union of Oak", "Demo Bank", "Prairie Bank", "UNION TRUST"}));
}

void BankSearchTest::deleteKeyOffersTheRowsDelete()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankSearchViewController* search = fixture.showSearch();
    // Down leaves the search bar for the first row; Delete there offers the command.
    QTest::keyClick(search->searchBar(), Qt::Key_Down);
    QCOMPARE(search->tableView()->indexPathForSelectedRow(), std::optional<IndexPath>({0, 0}));
    QTest::keyClick(search->tableView(), Qt::Key_Delete);
    QMenu* menu = search->deleteMenu();
    QVERIFY(menu);
    menu->findChild<QAction*>(QStringLiteral("deleteAction"))->trigger();
    // Triggering the action from code does not close the menu. It is closed here so that the last
    // check of deleteMenu() cannot meet this one.
    menu->close();
    QVERIFY(!fixture.reread(fixture.creditUnion));
    QCOMPARE(test::BankScreenFixture::shownNames(search).first(), QStringLiteral("Oak Savings"));

    // On a preset the key offers nothing.
    QTest::keyClick(search->tableView(), Qt::Key_Down);
    // Deleting leaves no row selected: the first Down lands on row 0, "Oak Savings", and the
    // second on row 1, which is now "Demo Bank", a preset.
    QTest::keyClick(search->tableView(), Qt::Key_Down);
    QCOMPARE(search->tableView()->indexPathForSelectedRow(), std::optional<IndexPath>({0, 1}));
    QTest::keyClick(search->tableView(), Qt::Key_Delete);
    QVERIFY(!search->deleteMenu());
}

void BankSearchTest::choosingARowAnswersWithTheBank()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankSearchViewController* search = fixture.showSearch();
    // The spy must exist before the click, as it records only what is emitted after its
    // construction.
    QSignalSpy answers(search, &UIBaseViewController::itemSelected);

    // As the stack's first screen it stays; the opener closes the popover.
    clickRow(search, rowOf(search, "Prairie Bank"));
    QCOMPARE(answers.size(), 1);
    // Argument 0 of the signal is the controller and argument 1 the chosen item, a QVariant
    // holding the OfxBankInfo.
    const auto bank = answers.at(0).at(1).value<QVariant>().value<OfxBankInfo>();
    QCOMPARE(bank.primaryKey, fixture.prairie.primaryKey);
    QCOMPARE(bank.fiUrl, fixture.prairie.fiUrl);
    QCOMPARE(fixture.stack->topViewController(), search);

    // Return on the row at hand chooses it too.
    QTest::keyClick(search->searchBar(), Qt::Key_Down);
    QTest::keyClick(search->tableView(), Qt::Key_Return);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(1).at(1).value<QVariant>().value<OfxBankInfo>().bankName,
             QStringLiteral("Credit Union of Oak"));

    // Pushed over another screen, it goes back after answering.
    auto* pushed = new BankSearchViewController;
    QSignalSpy pushedAnswers(pushed, &UIBaseViewController::itemSelected);
    fixture.stack->pushViewController(pushed, false);
    // Waits up to about a second (200 times 5 ms) for the list. If it never loads, rowOf() gives
    // -1 and the checks after the click fail.
    for (int i = 0; i < 200 && !pushed->dataLoaded(); ++i)
        QTest::qWait(5);
    clickRow(pushed, rowOf(pushed, "Demo Bank"));
    QCOMPARE(pushedAnswers.size(), 1);
    QVERIFY(pushedAnswers.at(0).at(1).value<QVariant>().value<OfxBankInfo>().isDemoBankInfo());
    QCOMPARE(fixture.stack->topViewController(), search);
}

void BankSearchTest::accessoryOpensTheEditorAndAnEditShowsItsNewName()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankSearchViewController* search = fixture.showSearch();
    UIBaseTableViewCell* cell = rowCell(search, rowOf(search, "Oak Savings"));
    QVERIFY(cell && cell->accessoryButton());
    cell->accessoryButton()->click();

    BankInfoViewController* editor = search->bankInfoController();
    QVERIFY(editor);
    QCOMPARE(fixture.stack->topViewController(), editor);
    // The row being edited is remembered as the selected item while the editor is open, and is
    // empty again once the save has returned to the list.
    QCOMPARE(search->selectedItem()->primaryKey, fixture.oakSavings.primaryKey);
    QCOMPARE(editor->rowText(BankInfoViewController::kBankNameRow), QStringLiteral("Oak Savings"));

    editor->cell(BankInfoViewController::kBankNameRow)->textField()->setText("Oak Savings Bank");
    editor->saveButtonClick();
    QCOMPARE(fixture.stack->topViewController(), search);
    QVERIFY(!search->selectedItem());
    QCOMPARE(test::BankScreenFixture::shownNames(search),
             (QStringList{"Credit Union of Oak", "Oak Savings Bank", "Demo Bank", "Prairie Bank",
                          "UNION TRUST"}));
    // The stored bank is read by its old key, so this proves that the existing record was renamed
    // and not replaced by a new one.
    QCOMPARE(fixture.reread(fixture.oakSavings)->bankName, QStringLiteral("Oak Savings Bank"));
}

void BankSearchTest::addButtonStoresANewBankAndListsItFiltered()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankSearchViewController* search = fixture.showSearch();
    // The filter is set before the editor opens, so that the return from it can be checked against
    // a standing search text.
    QTest::keyClicks(search->searchBar(), QStringLiteral("oak"));
    QVERIFY(search->addButton());
    search->addButton()->click();

    BankInfoViewController* editor = search->bankInfoController();
    QVERIFY(editor);
    // No bank behind the editor means a new one, hence the empty fields below.
    QVERIFY(!editor->ofxBankInfo());
    for (UITextEditTableViewCell* row : editor->cells())
        QCOMPARE(row->textField()->text(), QString());

    // A new bank's name is not compared with the stored ones.
    const QStringList typed = {"Oak Savings", "FI9", "ORG9", "ofx.oak.example/ofx", ""};
    // The list needs an entry for each editor row, in row order. The last one is empty, so the
    // save must also accept a blank last field.
    for (int row = 0; row < BankInfoViewController::kRowCount; ++row)
        QTest::keyClicks(editor->cells().at(row)->textField(), typed.at(row));
    editor->saveButtonClick();
    QCOMPARE(fixture.shell->alerts(), QStringList());
    QCOMPARE(fixture.stack->topViewController(), search);

    // Two own banks from the fixture plus the new one. The second "Oak Savings" stands beside the
    // first instead of replacing it.
    QCOMPARE(fixture.banks->getUserBankInfoArray().size(), 3);
    // Read again and filtered by the text still in the bar.
    QCOMPARE(test::BankScreenFixture::shownNames(search),
             (QStringList{"Credit Union of Oak", "Oak Savings", "Oak Savings"}));
    // The table data holds only the rows that pass the filter: three, not the six banks that exist
    // with the presets.
    QCOMPARE(search->tableData().size(), 3);
}

// The test class is declared in this source file and not in a header, so the moc output has to be
// included after it.
QTEST_MAIN(BankSearchTest)
#include "tst_banksearch.moc"
