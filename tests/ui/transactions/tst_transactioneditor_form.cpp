/*
 * Opens the transaction editor through a fixture and checks how its form behaves: which account a
 * category brings along, when pickers open, what the class header and the type show or hide, and
 * how the editor reacts to resizing and closing. Each test builds its own fixture, sets the last
 * used type or account where it matters, and only then opens the editor, since a new transaction
 * starts from those settings. Rows are looked up by name, and the values they hold are read back
 * as objects. Several tests begin with a transfer because a new transfer doesn't open the category
 * picker by itself.
 */
#include "TransactionEditorFixture.h"
#include "logic/BalanceLogic.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/accounts/TransactionTypeListViewController.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/transactions/AttachmentMenu.h"

#include <QTest>

using namespace dorvask;

namespace {

// An upper limit for slow machines, in milliseconds; the waits end as soon as their condition
// holds.
constexpr int kTimeout = 60000;

// The popover that shows a category picker, when one is shown.
UIPopover* shownCategoryPopover()
{
    auto* picker =
        test::TransactionEditorFixture::shownPicker<CategoryListViewController>(std::nullopt);
    // Climbs from the picker through its parents to the popover around it. With no picker the loop
    // doesn't run, and a picker outside a popover also gives null.
    for (QWidget* w = picker; w != nullptr; w = w->parentWidget()) {
        if (auto* popover = qobject_cast<UIPopover*>(w))
            return popover;
    }
    return nullptr;
}

// Counts the times the watched widget was hidden, so that a test sees a popover go down and
// come back however long the machine takes between the two.
class HideCounter : public QObject
{
public:
    using QObject::QObject;
    int hides = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        // The event is only watched: the base class returns false, so the popover still receives
        // its Hide event.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TransactionEditorFormTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void newFromTheRegisterKeepsItsAccountWhenACategoryIsPicked();
    void newWithoutAccountFollowsTheCategoryUntilAnAccountIsPicked();
    void categoryPickerOpensOnlyOnTheFirstAppearanceOfANewNonTransfer_data();
    void categoryPickerOpensOnlyOnTheFirstAppearanceOfANewNonTransfer();
    void editedOccurrenceShowsTheTemplateWithItsDateAndAKeyOfItsOwn();
    void editedTransactionHasADeleteButtonUnlessItIsAnOpeningBalance_data();
    void editedTransactionHasADeleteButtonUnlessItIsAnOpeningBalance();
    void classHeaderSwitchesRepetitionMenuAndHeight();
    void rowsHiddenByTheTypeKeepTheirValues();
    void moreSectionStateCarriesOverToTheNextEditor();
    void turningTheWindowShowsAnOpenPickerAgainAndAResizeKeepsIt();
    void closingWithATextRowFocusedLeavesQuietly_data();
    void closingWithATextRowFocusedLeavesQuietly();
};

void TransactionEditorFormTest::cleanup()
{
    // The fixture is a local of the test and already gone here, so the alerts are closed through a
    // static call.
    test::TransactionEditorFixture::closeAlerts();
}

void TransactionEditorFormTest::newFromTheRegisterKeepsItsAccountWhenACategoryIsPicked()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // The category's own account is the card while the editor is opened on cash, so a category
    // that wrongly moved the account would show.
    const auto groceries = f.addCategoryWithAccount(QStringLiteral("Groceries"), 2, f.card);
    QVERIFY(groceries);

    auto* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    // True because an account was handed in; without one it is false, as the next test checks.
    QVERIFY(editor->selectBalance());
    QCOMPARE(f.rowObject<Balance>(QStringLiteral("CashFlowCellName")), f.cash);

    CategoryListViewController picker(nullptr, 2);
    f.pick(picker, groceries);
    QCOMPARE(f.rowObject<Categories>(QStringLiteral("CategoryTypeName")), groceries);
    QCOMPARE(f.rowObject<Balance>(QStringLiteral("CashFlowCellName")), f.cash);
    // The item handed in keeps its key and date.
    QCOMPARE(editor->item()->date(), test::day(2024, 3, 5));
}

void TransactionEditorFormTest::newWithoutAccountFollowsTheCategoryUntilAnAccountIsPicked()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    const auto groceries = f.addCategoryWithAccount(QStringLiteral("Groceries"), 2, f.card);
    const auto travel = f.addCategoryWithAccount(QStringLiteral("Travel"), 2, f.foreignCash);
    // The last used account is neither the first account nor any category's default.
    const auto wallet = f.addAccountIn(0, QStringLiteral("Wallet"), f.homeCurrency);
    QVERIFY(groceries && travel && wallet);
    // Has to be set before the category without an account is picked, as that pick falls back on
    // it.
    f.profile->provider().settingsHandler()->setBalance(wallet);

    auto* editor = f.openNew(test::day(2024, 3, 5));
    QVERIFY(!editor->selectBalance());
    // Looks the row up again on each call, so it gives the account shown at that moment.
    const auto cashFlow = [&f] { return f.rowObject<Balance>(QStringLiteral("CashFlowCellName")); };

    CategoryListViewController categoryPicker(nullptr, 2);
    // Each pick has a different expected account: Groceries brings the card, Travel the foreign
    // cash, and the salary category falls back to the wallet. An account left over from the
    // previous pick would therefore fail.
    f.pick(categoryPicker, groceries);
    QCOMPARE(cashFlow(), f.card);
    f.pick(categoryPicker, travel);
    QCOMPARE(cashFlow(), f.foreignCash);
    // Without a default account of its own the category gets the last used account.
    f.pick(categoryPicker, f.salary);
    QCOMPARE(cashFlow(), wallet);

    SelectBalanceListViewController accountPicker(0);
    // Tells the editor which account row the pick is meant for, so it has to be set before the
    // pick.
    accountPicker.setTag(TransactionViewModalController::kBalanceTagCashFlow);
    f.pick(accountPicker, f.cash);
    QCOMPARE(cashFlow(), f.cash);
    // Groceries brought the card before. Now that an account was picked by hand, the same category
    // leaves cash in place.
    f.pick(categoryPicker, groceries);
    QCOMPARE(cashFlow(), f.cash);
}

void TransactionEditorFormTest::categoryPickerOpensOnlyOnTheFirstAppearanceOfANewNonTransfer_data()
{
    QTest::addColumn<qint32>("lastType");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("opens");

    QTest::newRow("new expense") << qint32(TransactionType::Expense) << false << true;
    QTest::newRow("new income") << qint32(TransactionType::Income) << false << true;
    // A transfer is new as well, yet it opens no picker; the type decides, not only whether the
    // transaction is new.
    QTest::newRow("new transfer") << qint32(TransactionType::Transfer) << false << false;
    QTest::newRow("edited expense") << qint32(TransactionType::Expense) << true << false;
}

void TransactionEditorFormTest::categoryPickerOpensOnlyOnTheFirstAppearanceOfANewNonTransfer()
{
    QFETCH(qint32, lastType);
    QFETCH(bool, editing);
    QFETCH(bool, opens);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // Set before the editor opens, since a new transaction takes its type from here. The edited
    // one brings its own.
    f.setLastType(lastType);
    if (editing) {
        const auto stored =
            f.addFact(TransactionType::Expense, f.cash, 12, test::day(2024, 2, 1), f.food);
        QVERIFY(stored);
        f.openEdit(stored);
    } else {
        f.openNew(test::day(2024, 3, 5));
    }

    if (opens) {
        // The picker comes up some time after the editor, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(shownCategoryPopover() != nullptr, kTimeout);
        // A parent category cannot take amounts; the save would refuse it.
        QVERIFY(!test::TransactionEditorFixture::shownPicker<CategoryListViewController>()
                     ->canSelectParentCategory());
        shownCategoryPopover()->dismiss(false);
        // Appearing again (back from a pushed screen) does not open it a second time.
        f.editor()->viewWillAppear();
    }
    // Nothing signals that a picker stays away, so the test gives it time to appear and then
    // looks. In the opening rows this covers the second appearance, in the others the first.
    QTest::qWait(400);
    QVERIFY(shownCategoryPopover() == nullptr);
}

void TransactionEditorFormTest::editedOccurrenceShowsTheTemplateWithItsDateAndAKeyOfItsOwn()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // The occurrence of 15 March is derived from the plan and points back to it through
    // planPrimaryKey().
    const auto occurrence = TransactionLogic::childTransaction(f.plan, test::day(2024, 3, 15));
    QVERIFY(occurrence);
    QCOMPARE(occurrence->planPrimaryKey(), f.plan->primaryKey());

    auto* editor = f.openEdit(occurrence);
    const auto item = editor->item();
    QCOMPARE(item->date(), occurrence->date());
    QCOMPARE(item->planPrimaryKey(), f.plan->primaryKey());
    // The edited item needs a key of its own: sharing one with the plan or the occurrence would
    // let two objects answer to the same key. Its link to the plan stays in planPrimaryKey().
    QVERIFY(!item->primaryKey().isEmpty());
    QVERIFY(item->primaryKey() != f.plan->primaryKey());
    QVERIFY(item->primaryKey() != occurrence->primaryKey());
    QCOMPARE(item->sum(), 25.0);
    // oldItem() is the very object handed in, so what was there before the edit can still be
    // reached.
    QCOMPARE(editor->oldItem(), occurrence);
    // A single occurrence still counts as planned, like the plan it comes from.
    QCOMPARE(editor->transactionClassType(), TransactionViewModalController::kClassPlanned);
    // An edited transaction has no class header.
    QVERIFY(editor->classHeaderView() == nullptr);
    QCOMPARE(f.rowObject<Categories>(QStringLiteral("CategoryTypeName")), f.food);
}

void TransactionEditorFormTest::editedTransactionHasADeleteButtonUnlessItIsAnOpeningBalance_data()
{
    QTest::addColumn<qint32>("type");
    QTest::addColumn<bool>("deletable");

    QTest::newRow("expense") << qint32(TransactionType::Expense) << true;
    // An adjustment can be deleted although its type is fixed; only the opening balance has no
    // delete button.
    QTest::newRow("balance adjustment") << qint32(TransactionType::BalanceAdjustment) << true;
    QTest::newRow("opening balance") << qint32(TransactionType::OpeningBalance) << false;
}

void TransactionEditorFormTest::editedTransactionHasADeleteButtonUnlessItIsAnOpeningBalance()
{
    QFETCH(qint32, type);
    QFETCH(bool, deletable);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    const auto stored = f.addTransaction(type, f.cash, 100, test::day(2024, 1, 2));
    QVERIFY(stored);
    auto* editor = f.openEdit(stored);

    // The button must not exist at all for an opening balance; finding a hidden one would fail the
    // check.
    auto* button =
        editor->footerView()->findChild<QAbstractButton*>(QStringLiteral("DeleteItemButtonTitle"));
    QCOMPARE(button != nullptr, deletable);

    UIBaseTableViewCell* typeRow = f.rowNamed(QStringLiteral("TransactionTypeName"));
    QVERIFY(typeRow != nullptr);
    // Of the three types in the table, the two balance types can't be changed to another. Their
    // type row shows neither a selection nor an arrow.
    const bool systemType = type != TransactionType::Expense;
    QCOMPARE(typeRow->selectionStyle() == UIBaseTableViewCell::SelectionStyle::None, systemType);
    QCOMPARE(typeRow->accessoryType() == UIBaseTableViewCell::AccessoryType::None, systemType);
    if (systemType) {
        // The row is there and takes the tap, but no list may follow. That can't be waited for, so
        // a short pause comes before the look.
        QVERIFY(f.tapRow(QStringLiteral("TransactionTypeName")));
        QTest::qWait(300);
        QVERIFY(f.shownPicker<TransactionTypeListViewController>() == nullptr);
    }
}

void TransactionEditorFormTest::classHeaderSwitchesRepetitionMenuAndHeight()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // A new transfer brings up no category picker, which would otherwise open during the checks.
    f.setLastType(TransactionType::Transfer);
    auto* editor = f.openNew(test::day(2024, 3, 5), f.cash);

    QWidget* header = editor->classHeaderView();
    QVERIFY(header != nullptr);
    auto* segment = header->findChild<UICustomSegmentedControl*>();
    auto* check = header->findChild<UICheckButton*>();
    auto* menu = editor->footerView()->findChild<AttachmentMenu*>();
    QVERIFY(segment && check && menu);
    QCOMPARE(segment->selectedIndex(), 0);
    QVERIFY(check->isHidden());
    QVERIFY(!menu->isHidden());
    QCOMPARE(header->height(), 50);
    QCOMPARE(editor->numberOfSectionsInTableView(f.table()), 3);
    QVERIFY(!editor->footerView()->isHidden());
    // Kept to prove later that the rows gain the footer's room while it is hidden and give it back
    // afterwards.
    const int tableBottomWithMenu = f.table()->geometry().bottom();

    // Searches the editor's children and not the table, because the repetition row keeps its rule
    // even while it isn't shown. A missing row or another kind of object gives -1.
    const auto repetition = [&f] {
        auto* row =
            f.editor()->findChild<ItemTableViewCell*>(QStringLiteral("PeriodicityCellTitle"));
        const auto rule =
            row ? std::dynamic_pointer_cast<Periodicity>(keyedobject::fromVariant(row->item()))
                : nullptr;
        return rule ? rule->periodicityType() : -1;
    };

    // Choosing the second segment makes the transaction planned: the check appears, the attachment
    // menu goes, the header grows, and the repetition becomes monthly with its row shown.
    segment->setSelectedIndex(1);
    QCOMPARE(editor->transactionClassType(), TransactionViewModalController::kClassPlanned);
    QVERIFY(!check->isHidden());
    QVERIFY(menu->isHidden());
    QCOMPARE(header->height(), int(TransactionViewModalController::kHeaderHeightPlanned));
    // The check lies wholly inside its header, above the rows.
    QVERIFY(header->rect().contains(check->geometry()));
    QVERIFY(header->geometry().bottom() < f.table()->geometry().top());
    // A new scheduled transaction's footer shows nothing: its room goes to the rows.
    QVERIFY(editor->footerView()->isHidden());
    QVERIFY(f.table()->geometry().bottom() > tableBottomWithMenu);
    QCOMPARE(repetition(), qint32(Periodicity::TypeMonthly));
    QVERIFY(f.rowPath(QStringLiteral("PeriodicityCellTitle")).has_value());

    // Ticking the check turns planned into automatic while the segment stays where it is.
    QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    QCOMPARE(editor->transactionClassType(), TransactionViewModalController::kClassAutomatic);

    // Going back from automatic, with the check still ticked, has to undo everything at once:
    // class, header height, menu, footer and repetition.
    segment->setSelectedIndex(0);
    QCOMPARE(editor->transactionClassType(), TransactionViewModalController::kClassRegistered);
    QVERIFY(check->isHidden());
    QVERIFY(!menu->isHidden());
    QVERIFY(!editor->footerView()->isHidden());
    QCOMPARE(f.table()->geometry().bottom(), tableBottomWithMenu);
    QCOMPARE(header->height(), 50);
    QCOMPARE(repetition(), qint32(Periodicity::TypeOnce));
    // The rule is back to once although its row is no longer in the table.
    QVERIFY(!f.rowPath(QStringLiteral("PeriodicityCellTitle")).has_value());
}

void TransactionEditorFormTest::rowsHiddenByTheTypeKeepTheirValues()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // The second sum row belongs to a transfer, so the test starts with one.
    f.setLastType(TransactionType::Transfer);
    auto* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    auto* secondSum = qobject_cast<UIDigitsDisplayTableViewCell*>(
        f.rowNamed(QStringLiteral("SecondSumCellTitle")));
    QVERIFY(secondSum != nullptr);
    secondSum->setValue(42);

    editor->changeTransactionType(
        f.types->getTransactionTypeByIdentifier(TransactionType::Expense));
    // The table learns of the changed rows only through the reload, so this has to come before the
    // row is looked for.
    f.reload();
    QVERIFY(!f.rowPath(QStringLiteral("SecondSumCellTitle")).has_value());
    // The table lets go of rows it no longer shows; the form's rows must outlive that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A plain processEvents() doesn't carry out a deleteLater() made at this level, which is why
    // the line above sends those events itself.
    QCoreApplication::processEvents();

    editor->changeTransactionType(
        f.types->getTransactionTypeByIdentifier(TransactionType::Transfer));
    f.reload();
    auto* again = qobject_cast<UIDigitsDisplayTableViewCell*>(
        f.rowNamed(QStringLiteral("SecondSumCellTitle")));
    // The same widget has to come back, not a new one that looks alike; with it comes the 42 typed
    // before the type changed.
    QCOMPARE(again, secondSum);
    QCOMPARE(again->value(), 42.0);
    // The table has to show that widget too, and not a row of its own making.
    QVERIFY(f.table()->cellForRowAtIndexPath(*f.rowPath(QStringLiteral("SecondSumCellTitle"))) ==
            again);
}

void TransactionEditorFormTest::moreSectionStateCarriesOverToTheNextEditor()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    f.setLastType(TransactionType::Transfer);
    auto* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(!editor->isMoreSectionOpen());
    // While closed, section 2 holds only the row that opens it.
    QCOMPARE(f.rowNames(2), QStringList{QStringLiteral("MoreControllerTitle")});

    editor->moreButtonClick();
    const QStringList open{QStringLiteral("MoreControllerTitle"), QStringLiteral("ClassTypeName"),
                           QStringLiteral("PayeeTitle"), QStringLiteral("CheckNumberCellTitle"),
                           QStringLiteral("DescriptionCellTitle")};
    QCOMPARE(f.rowNames(2), open);
    QCOMPARE(f.table()->numberOfRowsInSection(2), open.size());

    // The second editor never had its button pressed, so the open section can only come from the
    // one before. The pointer is replaced because openNew() gives a new editor.
    editor = f.openNew(test::day(2024, 3, 6), f.cash);
    QVERIFY(editor->isMoreSectionOpen());
    QCOMPARE(f.rowNames(2), open);
    // The closed state carries over in the same way as the open one.
    editor->moreButtonClick();
    editor = f.openNew(test::day(2024, 3, 7), f.cash);
    QVERIFY(!editor->isMoreSectionOpen());
}

void TransactionEditorFormTest::turningTheWindowShowsAnOpenPickerAgainAndAResizeKeepsIt()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // A new expense opens its category picker by itself, which supplies the popover for this test.
    f.setLastType(TransactionType::Expense);
    auto* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QTRY_VERIFY_WITH_TIMEOUT(shownCategoryPopover() != nullptr, kTimeout);
    QWidget* window = editor->window();
    UIPopover* popover = shownCategoryPopover();
    // Installed before the first resize, so that no hide can slip by.
    HideCounter counter;
    popover->installEventFilter(&counter);

    // Taller stays taller: the popover stays up, pointing at the category row.
    window->resize(560, 640);
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(560, 640), kTimeout);
    QCoreApplication::processEvents();
    QVERIFY(popover->isPopoverVisible());
    // The counter also catches a popover that went down and came back quickly, which a look at its
    // visibility alone would miss.
    QCOMPARE(counter.hides, 0);

    // Wider than high: taken down, then back at its row. The way back is timed, so only the
    // hide is looked for, not a moment in which the popover is down.
    window->resize(900, 560);
    // The hide is awaited first; the popover is still up just after the resize, so asking for
    // visibility alone would pass too early.
    QTRY_VERIFY_WITH_TIMEOUT(counter.hides > 0, kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(popover->isPopoverVisible(), kTimeout);
    const QWidget* row = f.rowNamed(QStringLiteral("CategoryTypeName"));
    QVERIFY(row != nullptr);
    // The anchor is given in the editor's coordinates and the popover's in global ones, so it is
    // mapped before comparing. Only the height of the centre is compared, which tells whether the
    // popover points at the right row.
    const QRect anchor = editor->popoverAnchorForCell(row);
    QCOMPARE(popover->anchorRect().center().y(),
             QRect(editor->mapToGlobal(anchor.topLeft()), anchor.size()).center().y());
}

void TransactionEditorFormTest::closingWithATextRowFocusedLeavesQuietly_data()
{
    QTest::addColumn<QString>("row");

    // The two rows are different cell classes with different text fields, so each way of giving up
    // the focus is tried.
    QTest::newRow("memo") << QStringLiteral("DescriptionCellTitle");
    QTest::newRow("cheque number") << QStringLiteral("CheckNumberCellTitle");
}

void TransactionEditorFormTest::closingWithATextRowFocusedLeavesQuietly()
{
    QFETCH(QString, row);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    f.setLastType(TransactionType::Transfer);
    auto* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    // Both rows belong to the More section and exist in the table only while it is open.
    editor->setMoreSectionOpen(true);
    QWidget* field = nullptr;
    // The two cell classes are tried in turn, and a row that is neither leaves the field null for
    // the check below.
    if (auto* memo = qobject_cast<UIMultiLineTextEditCell*>(f.rowNamed(row)))
        field = memo->textField();
    else if (auto* text = qobject_cast<UITextEditTableViewCell*>(f.rowNamed(row)))
        field = text->textField();
    QVERIFY(field != nullptr);
    // Only a widget in the active window can become the focus widget, so the window is activated
    // first.
    QApplication::setActiveWindow(editor->window());
    field->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), field, kTimeout);

    // The rows give up the focus while the editor is being taken apart; the sanitizers report
    // any call into the half-destroyed editor that this sets off.
    QPointer<TransactionViewModalController> gone(editor);
    f.closeEditor();
    QVERIFY(gone.isNull());
    // No widget may be left with the focus, neither the closed field nor another one that took
    // over.
    QVERIFY(QApplication::focusWidget() == nullptr);
}

QTEST_MAIN(TransactionEditorFormTest)
#include "tst_transactioneditor_form.moc"
