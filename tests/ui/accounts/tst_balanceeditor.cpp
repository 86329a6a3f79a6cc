/*
 * Drives the account editor inside a real navigation stack against a stored test profile, and
 * checks the rows it offers, the transactions a save books and what is left after a save that
 * fails. A fixture prepares the accounts and reads booked transactions back with SQL, while a
 * small host shows the editor and plays the taps on its rows. A test fills cells or types amounts,
 * saves, lets the fixture settle where booked results matter, and then compares objects in memory
 * with what was stored. The fixture has to be declared before the editor, so that the editor is
 * destroyed while the profile still exists.
 */
#include "../../logic/BalanceTestFixture.h"
#include "foundation/Strings.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "platform/KeychainBackend.h"
#include "ui/accounts/BalanceViewController.h"
#include "ui/accounts/DirectConnectSettingsViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UIThemeButton.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

using BalancePtr = std::shared_ptr<Balance>;
using Row = BalanceViewController::Row;

// An account editor in its own navigation stack, shown as a window.
struct OpenEditor
{
    // Owns the screens. Destroying it ends the editor's window before the fixture declared ahead
    // of it goes away.
    std::unique_ptr<NavigationController> stack;
    // A plain pointer to the stack's root screen. It is read even after a save has finished the
    // editor, so it relies on the stack still holding that screen.
    BalanceViewController* editor = nullptr;

    OpenEditor(BalancePtr balance, bool isNew)
    {
        editor = new BalanceViewController(std::move(balance), isNew);
        stack = std::make_unique<NavigationController>(editor);
        stack->resize(int(BalanceViewController::kWidth), int(BalanceViewController::kHeight));
        stack->show();
        // Makes sure the table and cells exist before a test reaches for them; the event pass
        // after it delivers what showing the window has queued.
        editor->loadViewIfNeeded();
        QCoreApplication::processEvents();
    }

    // Taps a row by its meaning. The place is looked up at each call, because the section and
    // index of a row shift with the account's kind and with direct connect.
    void select(Row row)
    {
        // Empty when the row is not on offer. A failed check leaves this helper alone: the test
        // counts as failed, but the calling function runs on.
        const std::optional<IndexPath> place = editor->indexPathOfRow(row);
        QVERIFY(place);
        editor->didSelectRowAtIndexPath(editor->tableView(), *place);
    }

    // Types an amount on the keypad of the row and finishes it.
    void typeAmount(Row row, double value)
    {
        select(row);
        // Null when the tap opened no keypad, as happens while the balance is unknown. Checked
        // here so the lines below do not run without one.
        UINumberInputViewController* input = editor->amountInput();
        QVERIFY(input);
        input->setValue(value);
        // Done is reported by calling the editor's handler directly with the keypad, which is what
        // carries the typed value into the row.
        editor->numberInputViewControllerDoneItemClick(input);
    }
};

struct EditorFixture : test::BalanceFixture
{
    // A stored account of the kind whose balance is known.
    BalancePtr account(qint32 kind, const QString& name, double sum = 0, double limit = 0)
    {
        BalancePtr balance = addAccount(kind, name);
        if (balance) {
            // Set on the object after it was stored. The calculated flag is part of it: without it
            // the editor treats the balance as unknown and opens no keypad for it.
            balance->setSum(sum);
            balance->setLimit(limit);
            balance->setCalculateSum(true);
        }
        return balance;
    }

    // Two stored credit cards, First at position 0 and Second at 1; empty when they could not
    // be stored.
    QList<BalancePtr> twoCards()
    {
        BalancePtr first = account(Balance::kCreditCard, QStringLiteral("First"));
        BalancePtr second = account(Balance::kCreditCard, QStringLiteral("Second"));
        if (!first || !second)
            return {};
        first->setIndexNumber(0);
        second->setIndexNumber(1);
        // Positions are written through editIndex as well as set on the objects, so tests can
        // compare both sides. An empty list makes the callers' size check fail before they index
        // into it.
        if (!balances->editIndex(first) || !balances->editIndex(second))
            return {};
        return {first, second};
    }

    // An account that is not stored yet; saving the editor is what stores it.
    BalancePtr newAccount(qint32 kind)
    {
        auto balance = std::make_shared<Balance>();
        balance->setBalanceType(kind);
        return balance;
    }

    // The sums of the account's system transactions of that type, in storage order.
    QList<QPair<double, double>> systemSums(const BalancePtr& balance, qint32 identifier)
    {
        // An empty list can also mean an unknown type or a statement that could not be prepared,
        // so tests that expect bookings check the number of entries first.
        QList<QPair<double, double>> sums;
        const auto type = types->getTransactionTypeByIdentifier(identifier);
        if (!type)
            return sums;
        sqlite3_stmt* statement = nullptr;
        // Reads the table through the profile's own connection and so sees what was really
        // written. Deleted rows are left out, and rowid stands for the order of insertion.
        const QByteArray sql = "SELECT `sum`, `secondSum` FROM `transactions` WHERE "
                               "`cashFlowPrimaryKey` = ?1 AND `transactionTypePrimaryKey` = ?2 "
                               "AND `isDeleted` = 0 ORDER BY rowid";
        sqlite3* db = profile->provider().database();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return sums;
        // The UTF-8 copies are kept in named variables, as constData() of a temporary would dangle
        // by the time it is bound. SQLITE_TRANSIENT makes SQLite take its own copy. Parameters
        // count from 1, result columns from 0.
        const QByteArray key = balance->primaryKey().toUtf8();
        const QByteArray typeKey = type->primaryKey().toUtf8();
        sqlite3_bind_text(statement, 1, key.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, typeKey.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            sums.append({sqlite3_column_double(statement, 0), sqlite3_column_double(statement, 1)});
        // Needed after the loop however many rows came: an unfinished statement would keep the
        // database connection from closing properly.
        sqlite3_finalize(statement);
        return sums;
    }

    // Makes direct connect available whatever the machine's country: once an account used
    // it, the settings stay reachable.
    bool enableDirectConnect()
    {
        // The flag is set with SQL on a further account named Broker, so the account under test
        // stays untouched. False when either step fails. The tests call this before they open the
        // editor.
        BalancePtr other = addAccount(Balance::kOtherAsset, QStringLiteral("Broker"));
        return other && profile->exec(QStringLiteral("UPDATE `balance` SET `useDirectConnect` = 1 "
                                                     "WHERE `primaryKey` = '%1'")
                                          .arg(other->primaryKey()));
    }
};

// A missing cell gives an empty text, so a comparison fails with a readable message instead of
// reading through a null pointer.
QString title(UIBaseTableViewCell* cell)
{
    return cell ? cell->textLabel()->text() : QString();
}

} // namespace

// There is no init or cleanup here. Each test function builds its own fixture, so each data row
// starts from a new profile, and a failed check that returns early still tears it down.
class BalanceEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsFollowTheKind_data();
    void rowsFollowTheKind();
    void newAccountHasNoTitleNorDeleteButton_data();
    void newAccountHasNoTitleNorDeleteButton();
    void restoreIgnoresTheForm();
    void newCreditCardBooksOpeningBalanceAndGoesFirst();
    void newCreditCardFailedSaveChangesNothing_data();
    void newCreditCardFailedSaveChangesNothing();
    void changedAmountBooksOneAdjustment_data();
    void changedAmountBooksOneAdjustment();
    void emptyNameKeepsTheEditorOpen();
    void savingKeepsTheStoredBankPassword();
    void silentKeychainLeavesThePasswordEmptyAndSavingSaysSo();
    void amountRowFollowsTheAccountUntilEdited();
    void memoSurvivesTheBankScreen_data();
    void memoSurvivesTheBankScreen();
    void iconNameThatIsNoKeyShowsNoIcon_data();
    void iconNameThatIsNoKeyShowsNoIcon();
};

void BalanceEditorTest::rowsFollowTheKind_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<int>("sections");
    QTest::addColumn<QList<Row>>("detailRows");
    QTest::addColumn<QString>("amountTitle");

    // The rows of section 1 in display order. A credit card differs from the other kinds by the
    // limit row, which comes before the amount.
    const QList<Row> plain{Row::Amount, Row::Currency, Row::Description};
    const QList<Row> card{Row::Limit, Row::Amount, Row::Currency, Row::Description};
    QTest::newRow("cash") << Balance::kCash << false << 2 << plain << "BalanceAmountTitle";
    QTest::newRow("credit card") << Balance::kCreditCard << false << 3 << card
                                 << "CreditCardSumCellTitle";
    QTest::newRow("other asset") << Balance::kOtherAsset << false << 3 << plain
                                 << "BalanceAmountTitle";
    QTest::newRow("other liability")
        << Balance::kOtherLiability << false << 3 << plain << "BalanceAmountTitle";
    // Where direct connect is available its row is put first, for cash and credit cards. The last
    // data row shows that an other asset does not get it even then.
    QTest::newRow("cash, direct connect")
        << Balance::kCash << true << 2 << (QList<Row>{Row::DirectConnect} + plain)
        << "BalanceAmountTitle";
    QTest::newRow("credit card, direct connect")
        << Balance::kCreditCard << true << 3 << (QList<Row>{Row::DirectConnect} + card)
        << "CreditCardSumCellTitle";
    QTest::newRow("other asset, direct connect")
        << Balance::kOtherAsset << true << 3 << plain << "BalanceAmountTitle";
}

// Checks the section count, the order of rows and the captions for each kind. Kinds other than
// cash have a third section, which is where the links row makes the difference between 2 and 3.
void BalanceEditorTest::rowsFollowTheKind()
{
    QFETCH(qint32, kind);
    QFETCH(bool, supported);
    QFETCH(int, sections);
    QFETCH(QList<Row>, detailRows);
    QFETCH(QString, amountTitle);

    EditorFixture f;
    QVERIFY(f.isValid());
    // The rows without direct connect can be tested only where the machine's country does not
    // offer it by itself; elsewhere they are skipped and not failed.
    if (supported)
        QVERIFY(f.enableDirectConnect());
    else if (f.balances->isDirectConnectSupported())
        QSKIP("direct connect is offered in this machine's country");
    OpenEditor open(f.account(kind, QStringLiteral("Acc"), 10, 500), false);
    BalanceViewController& editor = *open.editor;

    QCOMPARE(editor.numberOfSectionsInTableView(editor.tableView()), sections);
    QCOMPARE(editor.rowsInSection(1), detailRows);
    QCOMPARE(editor.indexPathOfRow(Row::Links).has_value(), kind != Balance::kCash);
    QCOMPARE(title(editor.sumCell()), Strings::text(amountTitle.toUtf8().constData()));
    // Asked of each kind, also of those that do not list the limit row: the cell exists and has
    // its caption whether or not it is shown.
    QCOMPARE(title(editor.limitCell()), Strings::text("CreditCardLimitCellTitle"));
    // Every shown row hands out its own cell.
    UIBaseTableView* table = editor.tableView();
    // The table's own count must agree with the editor's list, and the loop then asks for each
    // cell, so a row that is listed but has no cell is noticed.
    QCOMPARE(table->numberOfRowsInSection(1), int(detailRows.size()));
    for (int row = 0; row < detailRows.size(); ++row)
        QVERIFY(table->cellForRowAtIndexPath(IndexPath{1, row}));
}

void BalanceEditorTest::newAccountHasNoTitleNorDeleteButton_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<bool>("reconcile");

    QTest::newRow("cash") << Balance::kCash << true;
    QTest::newRow("credit card") << Balance::kCreditCard << true;
    // The reconcile button is missing for an other asset both when it is new and when it is
    // stored, so one column serves both halves of the test.
    QTest::newRow("other asset") << Balance::kOtherAsset << false;
}

void BalanceEditorTest::newAccountHasNoTitleNorDeleteButton()
{
    QFETCH(qint32, kind);
    QFETCH(bool, reconcile);

    EditorFixture f;
    QVERIFY(f.isValid());
    {
        // The block ends the new account's editor before the stored account's editor opens, so
        // there is one window at a time.
        OpenEditor open(f.newAccount(kind), true);
        QVERIFY(open.editor->titleText().isEmpty());
        QVERIFY(!open.editor->deleteButton());
        // A new account can be neither deleted nor restored. The restore button belongs to
        // accounts marked as deleted, as the next test shows.
        QVERIFY(!open.editor->restoreButton());
        QCOMPARE(open.editor->reconcileButton() != nullptr, reconcile);
    }
    OpenEditor stored(f.account(kind, QStringLiteral("Stored")), false);
    QCOMPARE(stored.editor->titleText(), QStringLiteral("Stored"));
    QVERIFY(stored.editor->deleteButton());
    QCOMPARE(stored.editor->deleteButton()->text(), Strings::text("DeleteItemButtonTitle"));
    QCOMPARE(stored.editor->reconcileButton() != nullptr, reconcile);
}

// Restoring brings back the account as it was stored and drops what was typed into the form,
// unlike saving.
void BalanceEditorTest::restoreIgnoresTheForm()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    BalancePtr account = f.account(Balance::kCash, QStringLiteral("Old"), 40);
    QVERIFY(f.balances->deleteObject(account, true, SyncPtr(), false, false));
    // The object is marked too, next to the stored row, since the editor picks between delete and
    // restore by the account it was given.
    account->setIsDeleted(true);
    f.settle();

    OpenEditor open(account, false);
    BalanceViewController& editor = *open.editor;
    QVERIFY(!editor.deleteButton());
    QVERIFY(editor.restoreButton());
    QCOMPARE(editor.restoreButton()->text(), Strings::text("RestoreItemButtonTitle"));
    // Typed but never saved: had restoring gone through the normal save, the reloaded name below
    // would be Typed and not Old.
    editor.nameCell()->setTextString(QStringLiteral("Typed"));
    QSignalSpy closed(&editor, &BalanceViewController::finished);
    editor.restoreButtonClick();

    QCOMPARE(closed.count(), 1);
    QVERIFY(!account->isDeleted());
    // Loads the account again from storage, so the checks that follow speak of what was written
    // and not of fields changed in memory.
    f.balances->reloadObject(account);
    QCOMPARE(account->name(), QStringLiteral("Old"));
    QVERIFY(!account->isDeleted());
}

// One save does three things: it books the opening balance, stores the card and moves the existing
// cards down. The new card takes position 0, First goes from 0 to 1 and Second from 1 to 2.
void BalanceEditorTest::newCreditCardBooksOpeningBalanceAndGoesFirst()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    const QList<BalancePtr> cards = f.twoCards();
    QCOMPARE(cards.size(), 2);
    const BalancePtr& first = cards[0];
    const BalancePtr& second = cards[1];

    BalancePtr card = f.newAccount(Balance::kCreditCard);
    OpenEditor open(card, true);
    BalanceViewController& editor = *open.editor;
    editor.nameCell()->setTextString(QStringLiteral("Gold"));
    open.typeAmount(Row::Amount, 250);
    open.typeAmount(Row::Limit, 1000);
    QSignalSpy closed(&editor, &BalanceViewController::finished);
    editor.saveButtonClick();
    f.settle();

    QCOMPARE(closed.count(), 1);
    // The signal must be sent once and carry Saved, since closing alone would not tell saving from
    // leaving the editor another way.
    QCOMPARE(closed.first().first().value<BalanceViewController::Outcome>(),
             BalanceViewController::Outcome::Saved);
    // The opening transaction holds two figures: the typed amount 250 in the first sum and the
    // limit 1000 in the second.
    const auto opening = f.systemSums(card, TransactionType::OpeningBalance);
    QCOMPARE(opening.size(), 1);
    QCOMPARE(opening.first().first, 250.0);
    QCOMPARE(opening.first().second, 1000.0);
    QCOMPARE(card->indexNumber(), 0);
    QCOMPARE(first->indexNumber(), 1);
    QCOMPARE(second->indexNumber(), 2);
    // The same positions as stored in the database. The inner query sorts first, so the names are
    // joined in the order of their positions and the text can be compared as a whole.
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT group_concat(`name` || '=' || `indexNumber`, ',') FROM "
                                "(SELECT * FROM `balance` WHERE `balanceType` = %1 ORDER BY "
                                "`indexNumber`)")
                     .arg(Balance::kCreditCard)),
             QStringLiteral("Gold=0,First=1,Second=2"));
}

// Each trigger makes SQLite refuse a different statement of the save, so the failure strikes at
// three different points. RAISE(ABORT) undoes that statement and returns an error; undoing the
// earlier ones is left to the save itself.
void BalanceEditorTest::newCreditCardFailedSaveChangesNothing_data()
{
    QTest::addColumn<QString>("trigger");

    QTest::newRow("opening balance refused")
        << "CREATE TRIGGER f BEFORE INSERT ON `transactions` BEGIN SELECT RAISE(ABORT, 'x'); END";
    // The first card has moved down already when the second one's row fails.
    QTest::newRow("second card's move refused")
        << "CREATE TRIGGER f BEFORE UPDATE ON `balance` WHEN NEW.`name` = 'Second' BEGIN SELECT "
           "RAISE(ABORT, 'x'); END";
    QTest::newRow("new card's row refused")
        << "CREATE TRIGGER f BEFORE INSERT ON `balance` BEGIN SELECT RAISE(ABORT, 'x'); END";
}

// A save that fails at any of the three points must leave storage, the objects in memory and the
// form as they were before, and tell the user once.
void BalanceEditorTest::newCreditCardFailedSaveChangesNothing()
{
    QFETCH(QString, trigger);

    EditorFixture f;
    QVERIFY(f.isValid());
    const QList<BalancePtr> cards = f.twoCards();
    QCOMPARE(cards.size(), 2);
    const BalancePtr& first = cards[0];
    const BalancePtr& second = cards[1];
    // The accounts' positions and the journal, as stored.
    const auto stored = [&f] {
        return f.profile->firstText(QStringLiteral(
                   "SELECT group_concat(`name` || '=' || `indexNumber`, ',') FROM (SELECT * FROM "
                   "`balance` ORDER BY `name`)")) +
               QLatin1Char('/') +
               f.profile->firstText(QStringLiteral("SELECT count(*) FROM `sync`"));
    };
    // Taken before the trigger exists and before the editor opens, so it records the two cards at
    // 0 and 1 and the number of journal rows. The journal count catches entries left behind by a
    // save that was undone.
    const QString storedBefore = stored();
    QVERIFY(f.profile->exec(trigger));

    BalancePtr card = f.newAccount(Balance::kCreditCard);
    OpenEditor open(card, true);
    BalanceViewController& editor = *open.editor;
    editor.nameCell()->setTextString(QStringLiteral("Gold"));
    open.typeAmount(Row::Amount, 250);
    editor.saveButtonClick();
    f.settle();

    // The editor stays open with the typed name and amount, so the user can try again without
    // entering them anew.
    QVERIFY(!editor.isFinished());
    QCOMPARE(editor.nameCell()->textString(), QStringLiteral("Gold"));
    QCOMPARE(editor.sumCell()->value(), 250.0);
    QCOMPARE(stored(), storedBefore);
    // The objects have to be put back as well as the rows. When the second card's move is refused,
    // First has already gone to 1 and must return to 0.
    QCOMPARE(first->indexNumber(), 0);
    QCOMPARE(second->indexNumber(), 1);
    QVERIFY(f.systemSums(card, TransactionType::OpeningBalance).isEmpty());
    // The logic's own list is checked too: a card whose save failed must not linger there as if it
    // were stored.
    QVERIFY(!f.balances->getArrayByBalanceTypeIsList(Balance::kCreditCard, false).contains(card));
    // Comparing the whole list also rules out a second alert for the same failure.
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
}

void BalanceEditorTest::changedAmountBooksOneAdjustment_data()
{
    QTest::addColumn<double>("typedSum");
    QTest::addColumn<double>("typedLimit");
    QTest::addColumn<QList<double>>("adjustments");

    // The account stands at 100, so typing 120 books the difference of 20 and not the new amount.
    QTest::newRow("100 to 120") << 120.0 << 500.0 << QList<double>{20};
    // The amount is confirmed on the keypad with its old value. A difference of zero books
    // nothing, while the new limit of 900 is still kept.
    QTest::newRow("limit alone") << 100.0 << 900.0 << QList<double>{};
}

// Both fields are typed in both data rows, so the outcome depends on the values and not on which
// keypad was opened.
void BalanceEditorTest::changedAmountBooksOneAdjustment()
{
    QFETCH(double, typedSum);
    QFETCH(double, typedLimit);
    QFETCH(QList<double>, adjustments);

    EditorFixture f;
    QVERIFY(f.isValid());
    BalancePtr card = f.account(Balance::kCreditCard, QStringLiteral("Card"), 100, 500);
    OpenEditor open(card, false);
    open.typeAmount(Row::Amount, typedSum);
    open.typeAmount(Row::Limit, typedLimit);
    open.editor->saveButtonClick();
    f.settle();

    QVERIFY(open.editor->isFinished());
    QList<double> booked;
    for (const auto& sums : f.systemSums(card, TransactionType::BalanceAdjustment))
        booked.append(sums.first);
    QCOMPARE(booked, adjustments);
    QCOMPARE(card->limit(), typedLimit);
}

// A missing name stops the save before anything is closed: the user gets one message, and the 35
// and the description stay in the form.
void BalanceEditorTest::emptyNameKeepsTheEditorOpen()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    OpenEditor open(f.newAccount(Balance::kCash), true);
    BalanceViewController& editor = *open.editor;
    open.typeAmount(Row::Amount, 35);
    editor.descriptionCell()->textField()->setText(QStringLiteral("Wallet"));
    editor.saveButtonClick();

    QCOMPARE(f.shell->alerts(), QStringList{Strings::text("ErrorEmptyGuideItem")});
    QVERIFY(!editor.isFinished());
    QCOMPARE(editor.sumCell()->value(), 35.0);
    QCOMPARE(editor.descriptionCell()->textField()->text(), QStringLiteral("Wallet"));
    QCOMPARE(f.balances->reportsCount(), 1);
}

// Saving a changed name also writes the bank settings back. The password must come through that
// unchanged although the user never opened the bank screen.
void BalanceEditorTest::savingKeepsTheStoredBankPassword()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    BalancePtr cash = f.account(Balance::kCash, QStringLiteral("Checking"));
    cash->setUseDirectConnect(true);
    cash->setOfxBankName(QStringLiteral("First Bank"));
    cash->setOfxServiceType(1);
    QVERIFY(f.balances->editObject(cash));
    QVERIFY(cash->setOfxPassword(QStringLiteral("secret")));

    OpenEditor open(cash, false);
    open.editor->nameCell()->setTextString(QStringLiteral("Main"));
    open.editor->saveButtonClick();
    f.settle();

    QVERIFY(open.editor->isFinished());
    QCOMPARE(cash->name(), QStringLiteral("Main"));
    QVERIFY(cash->useDirectConnect());
    QCOMPARE(cash->ofxPassword(), QStringLiteral("secret"));
}

// The keychain gives no answer while the editor opens and saves. The form then has no password to
// show, and the save must report the failure and leave both the account's name and the stored
// password as they were.
void BalanceEditorTest::silentKeychainLeavesThePasswordEmptyAndSavingSaysSo()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    BalancePtr cash = f.account(Balance::kCash, QStringLiteral("Checking"));
    cash->setUseDirectConnect(true);
    cash->setOfxBankName(QStringLiteral("First Bank"));
    cash->setOfxServiceType(1);
    QVERIFY(f.balances->editObject(cash));
    QVERIFY(cash->setOfxPassword(QStringLiteral("secret")));
    // As after a restart: the password was never read in this session.
    QVERIFY(cash->setOfxPassword(QString()));
    // The profile's own in-memory keychain, so its behaviour can be switched for this test alone.
    InMemoryKeychainBackend& keychain = f.profile->documents().keychain();
    // Switches the keychain to silence for as long as it lives. The destructor switches it back,
    // so a check that returns early cannot leave later tests with a keychain that never answers.
    struct SilentKeychain
    {
        InMemoryKeychainBackend& keychain;
        explicit SilentKeychain(InMemoryKeychainBackend& store)
            : keychain(store)
        {
            keychain.setAnswering(InMemoryKeychainBackend::Answering::Never);
            // Limits how long a call waits to 300 ms, as an answer that never comes would
            // otherwise hold up the test.
            KeychainBackend::setAnswerBound(std::chrono::milliseconds(300));
        }
        ~SilentKeychain()
        {
            keychain.setAnswering(InMemoryKeychainBackend::Answering::Once);
            KeychainBackend::setAnswerBound(std::chrono::milliseconds(0));
        }
    };
    {
        // Declared before the editor and therefore destroyed after it: the keychain stays silent
        // until the editor is gone.
        const SilentKeychain silent(keychain);
        OpenEditor open(cash, false);
        // Read before anything is typed, so the password is empty because it could not be fetched.
        // The copy is reused below as what the bank screen hands back.
        DirectConnectSettings settings = open.editor->directConnectSettings();
        QCOMPARE(settings.bankInfo.ofxPassword, QString());
        open.editor->nameCell()->setTextString(QStringLiteral("Main"));
        open.select(Row::DirectConnect);
        QCoreApplication::processEvents();
        // The bank screen must now be on top of the stack; the cast gives null if the tap opened
        // something else or nothing.
        auto* bank = qobject_cast<DirectConnectSettingsViewController*>(
            open.stack->viewControllers().last());
        QVERIFY(bank);
        // A typed password gives the save something to store in the keychain, and that step is the
        // one that cannot succeed here.
        settings.bankInfo.ofxPassword = QStringLiteral("typed");
        bank->handBack(settings);
        QCoreApplication::processEvents();
        // Called by hand to play the editor coming back into view, where it must keep the settings
        // just handed over.
        open.editor->viewWillAppear();
        open.editor->saveButtonClick();
        f.settle();

        QCOMPARE(f.shell->errorAlerts(),
                 QStringList{Strings::text("ErrorBankPasswordKeychainMessage")});
        // The name was typed as Main, so finding Checking shows that the failed password kept the
        // rest of the form from being applied.
        QCOMPARE(cash->name(), QStringLiteral("Checking"));
    }
    // The guard is gone and the keychain answers again. It still holds the old password: neither
    // the emptied field nor the typed value has replaced it.
    QCOMPARE(cash->ofxPassword(), QStringLiteral("secret"));
}

// As long as the user has not typed an amount, the amount row follows the account: a dash first,
// then 80 once computed, then 70 after an expense of 10. Saving a new name afterwards must not
// take those changes for an edit.
void BalanceEditorTest::amountRowFollowsTheAccountUntilEdited()
{
    EditorFixture f;
    QVERIFY(f.isValid());
    BalancePtr cash = f.account(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(f.addTransaction(TransactionType::Income, cash, 80, test::day(2024, 3, 1)));
    // Read from storage: the balance is not known before the sum queue computed it.
    cash->setCalculateSum(false);
    // Remembered because the account list depends on being this delegate; an editor that put
    // itself in its place would cut the list off from updates.
    BalanceLogicDelegate* const listDelegate = f.balances->delegate();

    OpenEditor open(cash, false);
    BalanceViewController& editor = *open.editor;
    QCOMPARE(f.balances->delegate(), listDelegate);
    QVERIFY(editor.sumCell()->hasNoValue());
    QCOMPARE(editor.sumCell()->digitsLabel()->text(), QStringLiteral("-"));
    open.select(Row::Amount);
    // No keypad opens while the balance is unknown, since there is no starting amount from which a
    // difference could be booked.
    QVERIFY(!editor.amountInput());

    // Asks for the sum outside the editor. The row must pick up the result by itself, without
    // being opened again.
    f.balances->calcSum(cash);
    f.settle();
    QVERIFY(!editor.sumCell()->hasNoValue());
    QCOMPARE(editor.sumCell()->value(), 80.0);

    // Registered through the transaction logic, as the transaction editor does.
    auto expense = std::make_shared<Transaction>();
    expense->setTransactionType(f.types->getTransactionTypeByIdentifier(TransactionType::Expense));
    expense->setTransactionClassType(Transaction::Registered);
    expense->setCashFlow(cash);
    expense->setSum(10);
    expense->setDate(test::day(2024, 3, 2));
    expense->setPeriodicity(nullptr);
    QVERIFY(f.logic->addWithRegisteredObject(expense, true));
    f.settle();
    // 80 - 10 = 70. The expense was registered through the transaction logic while the editor was
    // open, so the row has to follow later changes as well as the first result.
    QCOMPARE(editor.sumCell()->value(), 70.0);

    editor.nameCell()->setTextString(QStringLiteral("Wallet"));
    editor.saveButtonClick();
    f.settle();
    QVERIFY(editor.isFinished());
    QCOMPARE(cash->name(), QStringLiteral("Wallet"));
    // The amount moved from unknown to 80 to 70 without being typed, so there is no difference to
    // book.
    QVERIFY(f.systemSums(cash, TransactionType::BalanceAdjustment).isEmpty());
}

void BalanceEditorTest::memoSurvivesTheBankScreen_data()
{
    QTest::addColumn<bool>("useDirectConnect");
    QTest::addColumn<QString>("accountDescription");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedMemo");

    // An empty name takes the bank account's description, while a memo that was typed is left
    // alone.
    QTest::newRow("typed memo, bank account description") << true << "Checking 42"
                                                          << ""
                                                          << "my memo"
                                                          << "Checking 42"
                                                          << "my memo";
    // Without a description both empty fields fall back to the bank's name.
    QTest::newRow("empty memo, no description: bank name") << true << ""
                                                           << ""
                                                           << ""
                                                           << "First Bank"
                                                           << "First Bank";
    // The fields are filled independently: the typed name stays, and the empty memo gets the
    // bank's name even though a description is there.
    QTest::newRow("typed name kept") << true << "Checking 42"
                                     << "Savings"
                                     << ""
                                     << "Savings"
                                     << "First Bank";
    // With direct connect switched off the bank's details fill nothing, although they are handed
    // back all the same.
    QTest::newRow("direct connect off: nothing filled") << false << "Checking 42"
                                                        << ""
                                                        << ""
                                                        << ""
                                                        << "";
}

// Goes to the bank screen and back. What was typed before has to survive both the settings handed
// over and the editor's next appearance.
void BalanceEditorTest::memoSurvivesTheBankScreen()
{
    QFETCH(bool, useDirectConnect);
    QFETCH(QString, accountDescription);
    QFETCH(QString, name);
    QFETCH(QString, memo);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedMemo);

    EditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.enableDirectConnect());
    OpenEditor open(f.newAccount(Balance::kCash), true);
    BalanceViewController& editor = *open.editor;
    editor.nameCell()->setTextString(name);
    editor.descriptionCell()->textField()->setText(memo);
    open.select(Row::DirectConnect);
    QCoreApplication::processEvents();
    // The bank screen is the top of the stack after the tap. Events are processed first so that
    // the push has taken place.
    auto* bank =
        qobject_cast<DirectConnectSettingsViewController*>(open.stack->viewControllers().last());
    QVERIFY(bank);

    DirectConnectSettings settings;
    settings.useDirectConnect = useDirectConnect;
    settings.bankInfo.bankName = QStringLiteral("First Bank");
    settings.ofxAccount.serviceType = 1;
    settings.ofxAccount.description = accountDescription;
    // Stands for the user finishing the bank screen. The settings are built by hand, so the values
    // are known and no bank is contacted.
    bank->handBack(settings);
    QCoreApplication::processEvents();
    // Back to the editor alone: handing the settings over also takes the bank screen off the
    // stack.
    QCOMPARE(open.stack->viewControllers().size(), 1);
    // Appearing refreshes the form. It must not overwrite the fields just filled with the
    // account's older, empty values.
    editor.viewWillAppear();

    QCOMPARE(editor.nameCell()->textString(), expectedName);
    QCOMPARE(editor.descriptionCell()->textField()->text(), expectedMemo);
    QCOMPARE(editor.directConnectSettings().useDirectConnect, useDirectConnect);
}

void BalanceEditorTest::iconNameThatIsNoKeyShowsNoIcon_data()
{
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<bool>("stored");

    QTest::newRow("stored name leaving the folder") << "../database.sql" << true;
    QTest::newRow("stored name with a folder") << "a/b" << true;
    QTest::newRow("picked name leaving the folder") << "../database.sql" << false;
    QTest::newRow("picked name with a folder") << "a/b" << false;
}

// An icon name is a key and not a path. One that contains a folder or leads out of the icon folder
// shows no picture, whether it came with the account or from the gallery.
void BalanceEditorTest::iconNameThatIsNoKeyShowsNoIcon()
{
    QFETCH(QString, imageName);
    QFETCH(bool, stored);

    EditorFixture f;
    QVERIFY(f.isValid());
    // Pictures wait where a name joined to the icon folder would lead.
    const QDir icons(f.profile->provider().getGuideImagesPath());
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(icons.mkpath(QStringLiteral("a")));
    // Real pictures lie at the places such names would reach. A null picture below therefore means
    // the name was turned down, and not that the file was missing.
    for (const QString& file :
         {QStringLiteral("../database.sql.png"), QStringLiteral("a/b.png"), QStringLiteral("a/b")})
        QVERIFY(picture.save(icons.filePath(file), "PNG"));

    BalancePtr account = f.account(Balance::kOtherAsset, QStringLiteral("Car"));
    // Set before the editor opens, so the name arrives with the account; in the other case it
    // comes through the gallery's selection after opening.
    if (stored)
        account->setImageName(imageName);
    OpenEditor open(account, false);
    BalanceViewController& editor = *open.editor;
    // Serves as the sender of the selection and is never shown, so a plain local object is enough.
    SelectImageViewController gallery;
    if (!stored)
        editor.baseViewControllerItemSelected(&gallery, imageName);
    editor.viewWillAppear();
    QVERIFY(editor.nameCell()->imageValue().isNull());
    // The name itself is kept as given; the editor leaves out the picture and does not alter the
    // account's data.
    QCOMPARE(editor.imageName(), imageName);

    // A name of ours does show its picture.
    editor.baseViewControllerItemSelected(&gallery, QStringLiteral("101"));
    // Shows that the editor can display a picture in this set-up, so the null result above is due
    // to the name.
    QVERIFY(!editor.nameCell()->imageValue().isNull());
}

// Supplies the application object for the widgets and runs the tests; the moc include after it is
// needed because the Q_OBJECT class lives in this source file.
QTEST_MAIN(BalanceEditorTest)
#include "tst_balanceeditor.moc"
