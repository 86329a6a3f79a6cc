/*
 * Checks how links between accounts are edited: which accounts are offered, where a pick is held,
 * and what each way out of the editor leaves behind. Picks are held in the links screen and reach
 * the account only through Save or Restore, while a picked currency is set on the account at once
 * and has to be undone. The helpers drive the real screens in the user's order: editor, links
 * popover, linked-accounts list, rows. Each test builds its own fixture before its windows, so the
 * stored data outlives the screens that use it.
 */
#include "../../logic/BalanceTestFixture.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/TransactionType.h"
#include "ui/accounts/AssetsLiabilitiesListViewController.h"
#include "ui/accounts/BalanceLinksViewController.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceViewController.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"

#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

using BalancePtr = std::shared_ptr<Balance>;

// Accounts here get their computed flag set by hand, so a test need not wait for a sum computation
// before it uses them.
struct LinksFixture : test::BalanceFixture
{
    BalancePtr live(qint32 kind, const QString& name)
    {
        BalancePtr balance = addAccount(kind, name);
        if (balance)
            balance->setCalculateSum(true);
        return balance;
    }

    // Stores the account as a live one first and then deletes it through the logic. The flag is
    // also set on the object in hand, and settling lets pending work finish before the test goes
    // on. Null when the account could not be stored.
    BalancePtr deleted(qint32 kind, const QString& name)
    {
        BalancePtr balance = live(kind, name);
        if (balance && balances->deleteObject(balance, true, SyncPtr(), false, false))
            balance->setIsDeleted(true);
        settle();
        return balance;
    }

    // Other assets House and Car and a credit card Visa, linked to House when `linked`; null
    // when something could not be stored.
    BalancePtr visaBesideHouseAndCar(bool linked)
    {
        // The order of creation matters: the tests pick by row, counting on House in row 0 and Car
        // in row 1 of the linked-accounts list.
        BalancePtr house = live(Balance::kOtherAsset, QStringLiteral("House"));
        BalancePtr car = live(Balance::kOtherAsset, QStringLiteral("Car"));
        BalancePtr card = live(Balance::kCreditCard, QStringLiteral("Visa"));
        if (!house || !car || !card)
            return nullptr;
        if (linked) {
            // The link is set on the object and then stored by the logic, so a later read from
            // storage finds House as well.
            card->setLinksArray({house});
            if (!balances->editLinksArray(card))
                return nullptr;
        }
        return card;
    }
};

// Reduces accounts to names in list order, so comparisons check the order too and a failure prints
// readable text.
QStringList names(const QList<BalancePtr>& accounts)
{
    QStringList result;
    for (const BalancePtr& account : accounts)
        result.append(account->name());
    return result;
}

// Opens the editor's links popover, then its linked-accounts list, and toggles the rows, as the
// user does.
void toggleLinksInEditor(BalanceViewController& editor, const QList<int>& rows)
{
    // Rows are looked up by meaning because the editor's layout depends on the account. The
    // function returns void because QVERIFY leaves it with a plain return.
    const std::optional<IndexPath> place = editor.indexPathOfRow(BalanceViewController::Row::Links);
    QVERIFY(place);
    editor.didSelectRowAtIndexPath(editor.tableView(), *place);
    BalanceLinksViewController* links = editor.linksScreen();
    QVERIFY(links);
    links->loadViewIfNeeded();
    // The edit row comes after the links already picked: with one link the section has 2 rows and
    // the edit row is 1, with none it is row 0.
    const int editRow = links->tableView()->numberOfRowsInSection(0) - 1;
    links->didSelectRowAtIndexPath(links->tableView(), IndexPath{0, editRow});
    // Selecting the edit row pushes the list onto the popover's own navigation stack, so it is
    // found as the last controller there.
    auto* list = qobject_cast<AssetsLiabilitiesListViewController*>(
        links->navigationController()->viewControllers().last());
    QVERIFY(list);
    list->loadViewIfNeeded();
    // Each selection flips one row, so the same row given twice ends where it began.
    for (int row : rows)
        list->didSelectRowAtIndexPath(list->tableView(), IndexPath{0, row});
}

// The account's editor, put up modally over a shown window as the account list does.
QPointer<BalanceViewController> presentOver(QWidget& window, const BalancePtr& account)
{
    window.resize(800, 700);
    window.show();
    // A QPointer turns null when the editor is destroyed, which lets the tests check that closing
    // really removed it.
    QPointer<BalanceViewController> editor =
        BalanceViewController::present(account, false, &window);
    QCoreApplication::processEvents();
    return editor;
}

// Lets a closed dialog go and its screens with it.
void settleClose()
{
    // Outside a running event loop processEvents does not carry out deleteLater, so the deferred
    // deletes are sent explicitly. The passes repeat because destroying one screen can post
    // further events or deletes.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

// Qt Test runs a slot once for each row of the function with the same name plus _data, so the two
// names must stay in step.
class BalanceLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void linksOfferTheOtherSideLiveOnly_data();
    void linksOfferTheOtherSideLiveOnly();
    void togglingChangesTheScreensLinksOnly();
    void categoryPickedAgainChangesNothing();
    void everyWayOutWithoutSaveKeepsTheStoredAccount_data();
    void everyWayOutWithoutSaveKeepsTheStoredAccount();
    void pickedLinksSurviveASumComputationUntilSave_data();
    void pickedLinksSurviveASumComputationUntilSave();
};

void BalanceLinksTest::linksOfferTheOtherSideLiveOnly_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("offered");

    // The header column holds a string key, not the shown text. An account on the liability side
    // is offered assets, and the reverse; Visa stands before Mortgage because the lists are
    // compared in order.
    QTest::newRow("credit card") << Balance::kCreditCard << "AssetsTitle"
                                 << QStringList{QStringLiteral("House")};
    QTest::newRow("other liability")
        << Balance::kOtherLiability << "AssetsTitle" << QStringList{QStringLiteral("House")};
    QTest::newRow("other asset") << Balance::kOtherAsset << "LiabilitiesTitle"
                                 << QStringList{QStringLiteral("Visa"), QStringLiteral("Mortgage")};
    QTest::newRow("cash") << Balance::kCash << "LiabilitiesTitle"
                          << QStringList{QStringLiteral("Visa"), QStringLiteral("Mortgage")};
}

void BalanceLinksTest::linksOfferTheOtherSideLiveOnly()
{
    QFETCH(qint32, kind);
    QFETCH(QString, header);
    QFETCH(QStringList, offered);

    LinksFixture f;
    QVERIFY(f.isValid());
    f.live(Balance::kOtherAsset, QStringLiteral("House"));
    f.live(Balance::kCreditCard, QStringLiteral("Visa"));
    f.live(Balance::kOtherLiability, QStringLiteral("Mortgage"));
    f.deleted(Balance::kOtherAsset, QStringLiteral("Old boat"));
    f.deleted(Balance::kCreditCard, QStringLiteral("Old card"));
    // The edited account is stored too, on its own side, so its absence from the offered names is
    // part of the check. With kind credit card, only House may appear, not Visa or Edited.
    BalancePtr account = f.live(kind, QStringLiteral("Edited"));

    BalanceLinksViewController links;
    links.setItem(account);
    links.setIsEditing(true);
    links.loadViewIfNeeded();
    // The key is resolved through the same string table as the screen, so the check holds in
    // whatever language is loaded.
    QCOMPARE(links.sectionHeader(BalanceLinksViewController::kLinksSection)->text(),
             Strings::text(header.toUtf8().constData()));

    AssetsLiabilitiesListViewController list(account);
    QCOMPARE(names(list.items()), offered);
}

void BalanceLinksTest::togglingChangesTheScreensLinksOnly()
{
    LinksFixture f;
    QVERIFY(f.isValid());
    f.live(Balance::kOtherAsset, QStringLiteral("House"));
    f.live(Balance::kOtherAsset, QStringLiteral("Car"));
    BalancePtr card = f.live(Balance::kCreditCard, QStringLiteral("Visa"));

    // The screen is put in a navigation stack because selecting the edit row pushes the list
    // there.
    auto* links = new BalanceLinksViewController;
    links->setItem(card);
    links->setIsEditing(true);
    NavigationController stack(links);
    stack.resize(320, 480);
    stack.show();
    QCoreApplication::processEvents();
    // The edit row is the last of the first section.
    links->didSelectRowAtIndexPath(links->tableView(), IndexPath{0, 0});
    auto* list = qobject_cast<AssetsLiabilitiesListViewController*>(stack.viewControllers().last());
    QVERIFY(list);
    // Row 1 on, row 0 on, row 1 off: Car, then Car and House, then House alone.
    list->didSelectRowAtIndexPath(list->tableView(), IndexPath{0, 1});
    list->didSelectRowAtIndexPath(list->tableView(), IndexPath{0, 0});
    list->didSelectRowAtIndexPath(list->tableView(), IndexPath{0, 1});

    QCOMPARE(names(*links->linksArray()), QStringList{QStringLiteral("House")});
    // One picked link plus the edit row.
    QCOMPARE(links->tableView()->numberOfRowsInSection(0), 2);
    // The account keeps its stored links: the editor's Save is what stores the choice.
    QVERIFY(card->linksArray().isEmpty());
}

void BalanceLinksTest::categoryPickedAgainChangesNothing()
{
    LinksFixture f;
    QVERIFY(f.isValid());
    auto food = std::make_shared<Categories>();
    food->setName(QStringLiteral("Food"));
    auto salary = std::make_shared<Categories>();
    salary->setName(QStringLiteral("Salary"));

    BalanceLinksViewController links;
    links.setItem(f.live(Balance::kCash, QStringLiteral("Cash")));
    links.setIsEditing(true);
    links.loadViewIfNeeded();
    // Each category is picked twice in a row; the second pick must neither add a duplicate nor
    // take the first away, unlike a row in the linked-accounts list.
    links.outcomeCategorySelected(food);
    links.outcomeCategorySelected(food);
    links.incomeCategorySelected(salary);
    links.incomeCategorySelected(salary);

    QCOMPARE(links.outcomeCategoryArray()->size(), 1);
    QCOMPARE(links.incomeCategoryArray()->size(), 1);
    // Removing from one section must leave the other section's array alone.
    links.deleteCategoryAtIndexPath(IndexPath{BalanceLinksViewController::kOutcomeSection, 0});
    QVERIFY(links.outcomeCategoryArray()->isEmpty());
    QCOMPARE(links.incomeCategoryArray()->size(), 1);
}

void BalanceLinksTest::everyWayOutWithoutSaveKeepsTheStoredAccount_data()
{
    QTest::addColumn<QString>("way");

    QTest::newRow("cancel") << "cancel";
    QTest::newRow("escape") << "escape";
    QTest::newRow("window closed") << "close";
    QTest::newRow("dialog destroyed") << "destroy";
}

void BalanceLinksTest::everyWayOutWithoutSaveKeepsTheStoredAccount()
{
    QFETCH(QString, way);

    LinksFixture f;
    QVERIFY(f.isValid());
    BalancePtr card = f.visaBesideHouseAndCar(true);
    QVERIFY(card);
    // Held before the editor opens, because the pick below replaces the currency on this same
    // account object.
    const auto storedCurrency = card->currency();
    QVERIFY(storedCurrency);
    auto other = std::make_shared<Currency>();
    other->setKey(QStringLiteral("CHF"));

    QWidget window;
    QPointer<BalanceViewController> editor = presentOver(window, card);
    // The spy is separate from the editor, so its count can still be read after the editor is
    // gone.
    QSignalSpy closed(editor.data(), &BalanceViewController::finished);
    editor->currencySelected(other);
    toggleLinksInEditor(*editor, {1});
    // House was linked already and row 1 adds Car, which makes two on the screen. The currency, by
    // contrast, is already on the account here, so leaving without Save has something to undo.
    QCOMPARE(editor->linksScreen()->linksArray()->size(), 2);
    QCOMPARE(card->currency(), other);

    auto* dialog = qobject_cast<QDialog*>(editor->window());
    QVERIFY(dialog);
    if (way == QLatin1String("cancel"))
        editor->cancelButtonClick();
    else if (way == QLatin1String("escape"))
        QTest::keyClick(dialog, Qt::Key_Escape);
    else if (way == QLatin1String("close"))
        dialog->close();
    else
        delete dialog;
    settleClose();
    f.settle();

    // The signal must come exactly once on each way out, even when the dialog is deleted outright.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!editor);
    // Compared by key, so another object for the same currency passes too.
    QCOMPARE(card->currency()->key(), storedCurrency->key());
    QCOMPARE(names(card->linksArray()), QStringList{QStringLiteral("House")});
}

void BalanceLinksTest::pickedLinksSurviveASumComputationUntilSave_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("stored");

    // Stored: House. Picked: Car instead (House off, Car on).
    QTest::newRow("save") << "save" << QStringList{QStringLiteral("Car")};
    QTest::newRow("cancel") << "cancel" << QStringList{QStringLiteral("House")};
    // A deleted account lost its links; a restore stores the links picked before it.
    QTest::newRow("restore") << "restore" << QStringList{QStringLiteral("Car")};
}

void BalanceLinksTest::pickedLinksSurviveASumComputationUntilSave()
{
    QFETCH(QString, way);
    QFETCH(QStringList, stored);

    LinksFixture f;
    QVERIFY(f.isValid());
    const bool restore = way == QLatin1String("restore");
    BalancePtr card = f.visaBesideHouseAndCar(!restore);
    QVERIFY(card);
    // Starting from House, toggling rows 0 and 1 leaves Car. The restore case starts without
    // links, so row 1 alone gives the same pick.
    QList<int> toggles{0, 1};
    if (restore) {
        QVERIFY(f.addTransaction(TransactionType::Expense, card, 5, test::day(2024, 3, 1)));
        QVERIFY(f.balances->deleteObject(card, true, SyncPtr(), false, false));
        QVERIFY(card->isDeleted());
        toggles = {1};
    }

    QWidget window;
    QPointer<BalanceViewController> editor = presentOver(window, card);
    toggleLinksInEditor(*editor, toggles);
    // The account logic finishes a sum computation of the account meanwhile, which sets the
    // links it read from storage on the account.
    f.balances->calcSum(card);
    f.settle();

    if (way == QLatin1String("save"))
        editor->saveButtonClick();
    else if (restore)
        editor->restoreButtonClick();
    else
        editor->cancelButtonClick();
    settleClose();
    f.settle();

    QVERIFY(!editor);
    // Checked on the object first and then after a fresh read, because the load replaces the links
    // in memory and would hide a difference between the two.
    QCOMPARE(names(card->linksArray()), stored);
    f.balances->loadLinksArray(card);
    QCOMPARE(names(card->linksArray()), stored);
}

// The test class with Q_OBJECT is defined in this source, so the moc include that follows must
// stay.
QTEST_MAIN(BalanceLinksTest)
#include "tst_balancelinks.moc"
