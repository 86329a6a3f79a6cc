// The account picker: which kinds each group lists, the first open straight into edit mode,
// credit shown for cards, picking, opening the editor, and reordering that is stored as one
// change or, when the store fails, shows the stored order again.

#include "../../logic/BalanceTestFixture.h"
#include "foundation/KeyedObject.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/BalanceViewController.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/kit/BalanceAddCellView.h"
#include "ui/kit/UILabel.h"

#include <QAbstractButton>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

using BalancePtr = std::shared_ptr<Balance>;
using BalanceList = QList<BalancePtr>;

// A fresh profile here holds the seed wallet alone. A test fills these pointers with one of the
// two add methods, or with neither, so the pointers of the other method stay null.
struct PickerFixture : test::BalanceFixture
{
    BalancePtr wallet;
    BalancePtr card;
    BalancePtr asset;
    BalancePtr loan;
    // The cash accounts of addCashInOrder().
    BalancePtr x;
    BalancePtr y;
    BalancePtr gone;

    // Makes an account through addAccount, then gives it a sum together with the flag for
    // calculated sums. A failed addAccount comes back as null, so callers check every pointer
    // before they use one.
    BalancePtr account(qint32 kind, const QString& name, double sum)
    {
        BalancePtr balance = addAccount(kind, name);
        if (balance) {
            balance->setSum(sum);
            balance->setCalculateSum(true);
        }
        return balance;
    }

    // The seed wallet (cash 0), a card of 250 with a limit of 1000, an other asset of 40 and an
    // other liability of 25.
    bool addOneOfEachKind()
    {
        // The wallet is not created here but looked up by the seed key. The cast gives null when
        // nothing is found, and the check below turns that into a failed setup.
        wallet = std::dynamic_pointer_cast<Balance>(
            balances->getObject(QString::fromLatin1(BalanceLogic::kSeedBalanceKey)));
        card = account(Balance::kCreditCard, QStringLiteral("Card"), 250);
        asset = account(Balance::kOtherAsset, QStringLiteral("Car"), 40);
        loan = account(Balance::kOtherLiability, QStringLiteral("Loan"), 25);
        if (!wallet || !card || !asset || !loan)
            return false;
        // With the card's sum of 250 this leaves 1000 - 250 = 750 of available credit, the figure
        // the credit tests expect.
        card->setLimit(1000);
        return true;
    }

    // Cash accounts in the order Wallet, X, Y, then a deleted one D, stored at those positions.
    bool addCashInOrder()
    {
        wallet = std::dynamic_pointer_cast<Balance>(
            balances->getObject(QString::fromLatin1(BalanceLogic::kSeedBalanceKey)));
        x = account(Balance::kCash, QStringLiteral("X"), 1);
        y = account(Balance::kCash, QStringLiteral("Y"), 2);
        gone = account(Balance::kCash, QStringLiteral("D"), 3);
        if (!wallet || !x || !y || !gone)
            return false;
        // D is stored as a live account first and marked deleted by a separate edit, so the
        // deleted flag reaches the store as a change to an existing row.
        gone->setIsDeleted(true);
        if (!balances->editObject(gone, true, SyncPtr(), false, false))
            return false;
        settle();
        // The place in this list becomes the stored position: Wallet=0, X=1, Y=2, D=3. The move
        // tests start from this order and name it as the unchanged one.
        return balances->editIndexes({wallet, x, y, gone});
    }

    // Stored positions of the cash accounts, "name=position" ordered by position.
    [[nodiscard]] QString storedCashOrder() const
    {
        // Reads the table itself and not the objects in memory, so a test can tell a stored order
        // from one that is only shown. The inner query sorts before the names are joined, and
        // deleted accounts are included because nothing filters them out.
        return profile->firstText(QStringLiteral(
            "SELECT group_concat(`name` || '=' || `indexNumber`, ',') FROM (SELECT * FROM "
            "`balance` WHERE `balanceType` = 0 ORDER BY `indexNumber`)"));
    }

    // Formats a value in the profile's default currency for comparison with a cell's text. Without
    // an open provider or a default currency the number is formatted with an empty symbol.
    static QString amount(double value)
    {
        const auto provider = OpenProfile::dataProvider();
        const auto currency = provider ? provider->defaultCurrency() : nullptr;
        return RoundingMethods::bankingRoundingString(value,
                                                      currency ? currency->symbol() : QString());
    }
};

// Brings a picker to rest after a load. The worker queue is drained first, because only then is
// the hand-over to the main thread posted, and the event calls deliver it. Three rounds leave room
// for a delivered event that starts another load or posts further events.
void settlePicker(SelectBalanceListViewController& picker)
{
    for (int i = 0; i < 3; ++i) {
        if (UIBaseTableView* table = picker.tableView())
            table->q_loadTransactionData().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Returns a picker that is visible, sized and loaded, so its cells have a place for mouse events.
// It is in view mode as long as the group has accounts; an empty group comes back already in edit
// mode.
std::unique_ptr<SelectBalanceListViewController> shownPicker(qint32 group)
{
    auto picker = std::make_unique<SelectBalanceListViewController>(group);
    picker->resize(320, 700);
    picker->show();
    picker->loadViewIfNeeded();
    settlePicker(*picker);
    return picker;
}

// Edit mode changes the rows: an add row takes row 0 of each section and deleted accounts are
// listed too. The second settling is needed before a test addresses rows by these numbers.
std::unique_ptr<SelectBalanceListViewController> editingPicker(qint32 group)
{
    auto picker = shownPicker(group);
    picker->editButtonClick();
    settlePicker(*picker);
    return picker;
}

// Reads the name of each entry without a null check, so the list must hold real accounts.
QStringList namesOf(const BalanceList& list)
{
    QStringList names;
    for (const BalancePtr& balance : list)
        names.append(balance->name());
    return names;
}

// "name=indexNumber" of the accounts in list order.
QString positionsOf(const BalanceList& list)
{
    QStringList parts;
    for (const BalancePtr& balance : list)
        parts.append(balance->name() + QLatin1Char('=') + QString::number(balance->indexNumber()));
    return parts.join(QLatin1Char(','));
}

// Goes from section to kind to header, because the same kind sits in different sections: cards are
// section 1 in group 0 but section 0 in group 2.
QStringList sectionTitles(const SelectBalanceListViewController& picker)
{
    QStringList titles;
    UIBaseTableView* table = picker.tableView();
    for (int section = 0; section < table->numberOfSections(); ++section)
        titles.append(picker.kindHeader(picker.kindOfSection(section))->text());
    return titles;
}

UIBaseTableViewCell* cellAt(const SelectBalanceListViewController& picker, int section, int row)
{
    return picker.tableView()->cellForRowAtIndexPath({section, row});
}

} // namespace

// Each test builds its own fixture first and its picker second. Locals are destroyed in reverse
// order, so the picker goes away while the profile it reads is still open.
class SelectBalanceListTest : public QObject
{
    Q_OBJECT

private slots:
    void groupListsItsKinds_data();
    void groupListsItsKinds();
    void emptyGroupOpensOnceInEditModeWithAddRows();
    void cardsShowAvailableCreditOutsideTheLiabilityGroup_data();
    void cardsShowAvailableCreditOutsideTheLiabilityGroup();
    void deletedAccountsOnlyInEditModeWithoutDelete();
    void deleteButtonAsksBeforeDeleting_data();
    void deleteButtonAsksBeforeDeleting();
    void tapHandsTheAccountBackWithTheTagUnchanged();
    void editModeTapsOpenTheEditor();
    void moveRenumbersTheWholeKind_data();
    void moveRenumbersTheWholeKind();
    void draggingOntoTheAddRowPutsTheAccountFirst();
    void failedMoveShowsTheStoredOrderAgain();
    void closedPickerIgnoresALoadThatEndsLater();
};

void SelectBalanceListTest::groupListsItsKinds_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("firstNames");

    // The expected titles come from the same string table the screen uses, so the test does not
    // depend on the language of the run.
    const QString cash = Strings::text("BalanceCategoryCashFlow");
    const QString cards = Strings::text("BalanceCategoryCreditCard");
    const QString assets = Strings::text("BalanceCategoryOtherTotalAssets");
    const QString liabilities = Strings::text("BalanceCategoryOtherLiabilities");
    QTest::newRow("0: cash and cards")
        << 0 << QStringList{cash, cards}
        << QStringList{QStringLiteral("Wallet"), QStringLiteral("Card")};
    QTest::newRow("1: other assets only")
        << 1 << QStringList{assets} << QStringList{QStringLiteral("Car")};
    QTest::newRow("2: cards and other liabilities")
        << 2 << QStringList{cards, liabilities}
        << QStringList{QStringLiteral("Card"), QStringLiteral("Loan")};
    QTest::newRow("3: every kind") << 3 << QStringList{cash, cards, assets, liabilities}
                                   << QStringList{QStringLiteral("Wallet"), QStringLiteral("Card"),
                                                  QStringLiteral("Car"), QStringLiteral("Loan")};
    // A group number outside 0 to 3 must give a picker without sections. The name loop then has
    // nothing to visit and both comparisons are between empty lists.
    QTest::newRow("unknown group: nothing") << 7 << QStringList{} << QStringList{};
}

void SelectBalanceListTest::groupListsItsKinds()
{
    QFETCH(int, group);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, firstNames);

    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addOneOfEachKind());
    auto picker = shownPicker(group);

    // The titles are compared before the loop runs, since a mismatch ends the test here. The loop
    // counts sections by the expected titles and would otherwise ask for an account in a section
    // that is not there.
    QCOMPARE(sectionTitles(*picker), titles);
    QStringList names;
    // Row 0 is an account only because the picker is in view mode; in edit mode it would be the
    // add row.
    for (int section = 0; section < titles.size(); ++section)
        names.append(picker->balanceAtIndexPath({section, 0})->name());
    QCOMPARE(names, firstNames);
}

void SelectBalanceListTest::emptyGroupOpensOnceInEditModeWithAddRows()
{
    PickerFixture f;
    QVERIFY(f.isValid());
    // Group 2 holds cards and other liabilities, and the fresh profile has only a cash wallet, so
    // both kinds are empty.
    auto picker = shownPicker(2);

    QVERIFY(picker->isEditing());
    UIBaseTableView* table = picker->tableView();
    QCOMPARE(table->numberOfSections(), 2);
    for (int section = 0; section < 2; ++section) {
        // With no accounts the add row is the single row of each section, which the cast below
        // confirms.
        QCOMPARE(table->numberOfRowsInSection(section), 1);
        QVERIFY(qobject_cast<BalanceAddCellView*>(cellAt(*picker, section, 0)));
    }

    // Back in view mode, a later load leaves the picker there even though the group is still
    // empty.
    picker->doneButtonClick();
    settlePicker(*picker);
    picker->loadArraysTarget();
    settlePicker(*picker);
    QVERIFY(!picker->isEditing());
    // View mode drops sections of empty kinds, so the count goes from 2 to 0 once editing ends.
    QCOMPARE(table->numberOfSections(), 0);
}

void SelectBalanceListTest::cardsShowAvailableCreditOutsideTheLiabilityGroup_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<double>("shown");

    QTest::newRow("cash and cards: limit minus sum") << 0 << 750.0;
    QTest::newRow("every kind: limit minus sum") << 3 << 750.0;
    // In the liability group a card counts as debt, so the 250 owed is shown and not the 750 still
    // available.
    QTest::newRow("liabilities: plain sum") << 2 << 250.0;
}

void SelectBalanceListTest::cardsShowAvailableCreditOutsideTheLiabilityGroup()
{
    QFETCH(int, group);
    QFETCH(double, shown);

    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addOneOfEachKind());
    auto picker = shownPicker(group);

    QCOMPARE(picker->kindHeader(Balance::kCreditCard)->sum(), shown);
    // Cards come first in group 2 and follow the cash section in groups 0 and 3.
    const int section = group == 2 ? 0 : 1;
    auto* cell = qobject_cast<BalanceTableViewCell*>(cellAt(*picker, section, 0));
    QVERIFY(cell);
    // Looks for the amount inside the label, so other text around it does not matter. Header and
    // cell must agree on the same figure.
    QVERIFY(cell->sumLabel()->text().contains(f.amount(shown)));
}

void SelectBalanceListTest::deletedAccountsOnlyInEditModeWithoutDelete()
{
    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addCashInOrder());
    auto picker = shownPicker(0);
    // View mode leaves out D although it is stored at position 3.
    QCOMPARE(namesOf(picker->cashFlowAssetsArray()),
             (QStringList{QStringLiteral("Wallet"), QStringLiteral("X"), QStringLiteral("Y")}));

    picker->editButtonClick();
    settlePicker(*picker);
    QCOMPARE(namesOf(picker->cashFlowAssetsArray()).last(), QStringLiteral("D"));
    QVERIFY(picker->canEditRowAtIndexPath({0, 1}));
    // Row 4 is D: the add row is 0, then Wallet 1, X 2, Y 3. A deleted account offers no editing
    // but can still be moved, while the add row cannot be moved.
    QVERIFY(!picker->canEditRowAtIndexPath({0, 4}));
    QVERIFY(picker->canMoveRowAtIndexPath({0, 4}));
    QVERIFY(!picker->canMoveRowAtIndexPath({0, 0}));
    // The call must report that it did nothing, and D must still carry its deleted flag
    // afterwards.
    QVERIFY(!picker->deleteRowAtIndexPath({0, 4}));
    QVERIFY(f.gone->isDeleted());
}

void SelectBalanceListTest::deleteButtonAsksBeforeDeleting_data()
{
    // The sheet's choice: 0 delete, 1 cancel, -1 closed without a choice.
    QTest::addColumn<int>("answer");

    QTest::newRow("confirmed") << 0;
    QTest::newRow("cancelled") << 1;
    QTest::newRow("closed") << -1;
}

void SelectBalanceListTest::deleteButtonAsksBeforeDeleting()
{
    QFETCH(int, answer);

    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addCashInOrder());
    auto picker = editingPicker(0);
    // Counts live accounts named X in the table, as the text "1" or "0", so the answers of the
    // sheet are judged by what was stored.
    const auto liveX = [&f] {
        return f.profile->firstText(QStringLiteral("SELECT count(*) FROM `balance` WHERE "
                                                   "`name` = 'X' AND `isDeleted` = 0"));
    };

    // Row 2 in edit mode is X, behind the add row and Wallet.
    UIBaseTableViewCell* cell = cellAt(*picker, 0, 2);
    QVERIFY(cell);
    auto* remove = cell->findChild<QAbstractButton*>(QStringLiteral("deleteButton"));
    QVERIFY(remove && remove->isVisible());
    remove->click();

    QMenu* sheet = picker->deleteSheet();
    QVERIFY(sheet);
    // The click may only open the sheet. X has to be live both in the store and in memory until a
    // choice is made.
    QCOMPARE(liveX(), QStringLiteral("1"));
    QVERIFY(!f.x->isDeleted());
    if (answer < 0) {
        sheet->close();
    } else {
        // Separators are actions of a QMenu as well. They are removed so that index 0 is the
        // delete choice and index 1 is cancel.
        QList<QAction*> choices = sheet->actions();
        choices.removeIf([](const QAction* action) { return action->isSeparator(); });
        choices.at(answer)->trigger();
    }
    settlePicker(*picker);

    QCOMPARE(liveX(), answer == 0 ? QStringLiteral("0") : QStringLiteral("1"));
    // Edit mode lists deleted accounts too, so finding X in the list proves nothing by itself. The
    // left side is true only when X is listed and live, which must hold for answers 1 and -1 and
    // fail for 0.
    QCOMPARE(namesOf(picker->cashFlowAssetsArray()).contains(QStringLiteral("X")) &&
                 !f.x->isDeleted(),
             answer != 0);
}

void SelectBalanceListTest::tapHandsTheAccountBackWithTheTagUnchanged()
{
    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addOneOfEachKind());
    auto picker = shownPicker(0);
    // The tag is the caller's own number and 42 has no meaning here. It must come back with the
    // picker so that the caller can tell which question was answered.
    picker->setTag(42);
    QSignalSpy spy(picker.get(), &UIBaseViewController::itemSelected);

    // In group 0 section 1 holds the cards, and in view mode its row 0 is the card itself.
    UIBaseTableViewCell* cell = cellAt(*picker, 1, 0);
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());

    QCOMPARE(spy.size(), 1);
    // The signal carries the controller first and the picked object second, the latter wrapped in
    // a variant.
    const auto sender = spy.at(0).at(0).value<UIBaseViewController*>();
    QCOMPARE(sender, picker.get());
    QCOMPARE(sender->tag(), 42);
    QCOMPARE(std::dynamic_pointer_cast<Balance>(keyedobject::fromVariant(spy.at(0).at(1))), f.card);
}

void SelectBalanceListTest::editModeTapsOpenTheEditor()
{
    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addOneOfEachKind());
    auto picker = shownPicker(2);
    picker->editButtonClick();
    settlePicker(*picker);
    QSignalSpy spy(picker.get(), &UIBaseViewController::itemSelected);

    // The add row of the second section (other liabilities) makes a new account of its kind.
    picker->didSelectRowAtIndexPath(picker->tableView(), {1, 0});
    // QPointer turns null by itself when the editor is destroyed, so the variable can be reused
    // for the second editor.
    QPointer<BalanceViewController> editor = picker->balanceController();
    QVERIFY(editor);
    QVERIFY(editor->isNew());
    QCOMPARE(editor->item()->balanceType(), Balance::kOtherLiability);
    editor->cancelButtonClick();
    // Deferred deletions are sent by type because plain event processing at this level would leave
    // them waiting. An editor released by cancel is then gone before the next tap.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Row 1 of the card section is the existing card, so this tap must open that very account and
    // not a new one.
    picker->didSelectRowAtIndexPath(picker->tableView(), {0, 1});
    editor = picker->balanceController();
    QVERIFY(editor);
    QVERIFY(!editor->isNew());
    QCOMPARE(editor->item(), f.card);
    editor->cancelButtonClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Neither tap may count as picking an account while the picker is in edit mode.
    QCOMPARE(spy.size(), 0);
}

void SelectBalanceListTest::moveRenumbersTheWholeKind_data()
{
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("toSection");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("order");

    // Edit mode, section 0: the add row, then Wallet, X, Y and the deleted D.
    QTest::newRow("onto the add row: first")
        << 3 << 0 << 0 << true << QStringLiteral("Y=0,Wallet=1,X=2,D=3");
    // Row 9 lies beyond the last row, 4, and is treated as the end. Wallet lands behind the
    // deleted D, which takes part in the numbering.
    QTest::newRow("past the end: last")
        << 1 << 0 << 9 << true << QStringLiteral("X=0,Y=1,D=2,Wallet=3");
    // Rows are one more than positions because of the add row: D goes from position 3 to position
    // 1, and X and Y each move down by one.
    QTest::newRow("deleted account up: renumbered too")
        << 4 << 0 << 2 << true << QStringLiteral("Wallet=0,D=1,X=2,Y=3");
    // An account cannot change its kind by being dropped in another section, so the move is
    // refused and no position changes.
    QTest::newRow("into the card section: unchanged")
        << 3 << 1 << 1 << false << QStringLiteral("Wallet=0,X=1,Y=2,D=3");
    QTest::newRow("onto itself: unchanged")
        << 2 << 0 << 2 << false << QStringLiteral("Wallet=0,X=1,Y=2,D=3");
}

void SelectBalanceListTest::moveRenumbersTheWholeKind()
{
    QFETCH(int, fromRow);
    QFETCH(int, toSection);
    QFETCH(int, toRow);
    QFETCH(bool, moved);
    QFETCH(QString, order);

    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addCashInOrder());
    auto picker = editingPicker(0);

    QCOMPARE(picker->moveRowAtIndexPath({0, fromRow}, {toSection, toRow}), moved);

    // The same text is compared with the objects in the list and then with the table, so a move
    // that reached only one of them fails.
    QCOMPARE(positionsOf(picker->cashFlowAssetsArray()), order);
    QCOMPARE(f.storedCashOrder(), order);
    // Row 1 is the first account under the add row. The name is cut from the expected order at its
    // first equals sign, which gives Y for "Y=0,Wallet=1,X=2,D=3".
    QCOMPARE(picker->balanceAtIndexPath({0, 1})->name(), order.section(QLatin1Char('='), 0, 0));
}

void SelectBalanceListTest::draggingOntoTheAddRowPutsTheAccountFirst()
{
    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addCashInOrder());
    auto picker = editingPicker(0);

    UIBaseTableViewCell* dragged = cellAt(*picker, 0, 3);
    UIBaseTableViewCell* addRow = cellAt(*picker, 0, 0);
    QVERIFY(dragged && addRow);
    const QPoint start = dragged->rect().center();
    // All mouse events go to the dragged cell, so the drop point above it has to be expressed in
    // that cell's own coordinates.
    const QPoint drop = dragged->mapFromGlobal(addRow->mapToGlobal(addRow->rect().center()));
    QTest::mousePress(dragged, Qt::LeftButton, {}, start);
    // A first move of 20 pixels turns the press into a drag before the pointer jumps to its goal.
    QTest::mouseMove(dragged, start - QPoint(0, 20));
    QTest::mouseMove(dragged, drop);
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, drop);
    QCoreApplication::processEvents();

    QCOMPARE(f.storedCashOrder(), QStringLiteral("Y=0,Wallet=1,X=2,D=3"));
    // A drag is not a tap: no editor opened for the dragged row.
    QVERIFY(!picker->balanceController());
}

void SelectBalanceListTest::failedMoveShowsTheStoredOrderAgain()
{
    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addCashInOrder());
    auto picker = editingPicker(0);
    const QString stored = QStringLiteral("Wallet=0,X=1,Y=2,D=3");
    // From here on any update of the table is aborted. The trigger is made after the starting
    // order is stored, so it is the move that fails.
    QVERIFY(f.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE UPDATE ON `balance` BEGIN SELECT RAISE(ABORT, 'x'); END")));

    // The same move, Y onto the add row, succeeds in the renumbering test; only the failing store
    // makes the difference.
    QVERIFY(!picker->moveRowAtIndexPath({0, 3}, {0, 0}));
    settlePicker(*picker);

    QCOMPARE(f.storedCashOrder(), stored);
    // The fixture's own objects are checked besides the list, since a failed move must not leave
    // new numbers behind on them.
    QCOMPARE(positionsOf({f.wallet, f.x, f.y, f.gone}), stored);
    QCOMPARE(positionsOf(picker->cashFlowAssetsArray()), stored);
    QCOMPARE(picker->balanceAtIndexPath({0, 1}), f.wallet);
    // The comparison with a list of one entry also rules out a second alert for the same failure.
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

void SelectBalanceListTest::closedPickerIgnoresALoadThatEndsLater()
{
    PickerFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addOneOfEachKind());
    auto picker = shownPicker(0);

    // The lists are read, and their hand-over to the screen waits on the main thread while the
    // screen goes away.
    picker->loadArraysTarget();
    // Waits for the reading only. No events are processed here, so the hand-over to the main
    // thread is still queued when the picker is destroyed on the next line.
    picker->tableView()->q_loadTransactionData().waitUntilIdle();
    picker.reset();
    // Delivers what the load left behind. The test has no value to compare at this point: it
    // passes when nothing touches the destroyed picker.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // Nor does the account logic call the closed picker.
    QVERIFY(f.account(Balance::kCash, QStringLiteral("Later"), 5));
    f.settle();
    QCoreApplication::processEvents();
}

QTEST_MAIN(SelectBalanceListTest)
#include "tst_selectbalancelist.moc"
