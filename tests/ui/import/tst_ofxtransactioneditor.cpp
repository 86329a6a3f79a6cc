// The statement fixture can also read the reader's sample files; these tests build their
// statements in code.
#ifndef DORVASK_OFX_FIXTURES
#define DORVASK_OFX_FIXTURES ""
#endif
#include "../../import/StatementTestFixture.h"
#include "foundation/Strings.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/OfxFile.h"
#include "model/TransactionType.h"
#include "storage/SettingsHandler.h"
#include "support/Screenshots.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/accounts/TransactionTypeViewController.h"
#include "ui/budget/TransactionListViewController.h"
#include "ui/import/OfxTransactionRepetedTableViewCell.h"
#include "ui/import/OfxTransactionTypeListViewController.h"
#include "ui/import/OfxTransactionViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTitleTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

using namespace dorvask;
using test::day;
using test::sgmlStatement;

namespace {

// Builds one statement line in OFX's SGML form, where value tags stay unclosed and a newline ends
// each value. The date is fixed at noon on 5 March 2024, so tests vary just the id, amount, type
// and memo. Most callers leave the type at DEBIT even for positive amounts, so what they expect of
// a line's direction has to follow from the sign of the amount.
QByteArray editorRow(const QByteArray& fitid, const QByteArray& amount,
                     const QByteArray& trnType = "DEBIT", const QByteArray& memo = {})
{
    QByteArray row = "<STMTTRN>\n<TRNTYPE>" + trnType + "\n<DTPOSTED>20240305120000\n<TRNAMT>" +
                     amount + "\n<FITID>" + fitid + "\n";
    // An empty memo leaves the tag out altogether, so the line reads as one without a memo and not
    // as one whose memo is blank.
    if (!memo.isEmpty())
        row += "<MEMO>" + memo + "\n";
    return row + "</STMTTRN>\n";
}

// A statement of the checking account read as the import screen reads it, with a savings
// account for transfers, a house and a loan in the profile's currency, a foreign cash account,
// asset and loan, and a category of each flow. The editor opens on one line of the statement,
// pushed on its own stack the way the import screen pushes it.
struct RowEditorFixture : test::StatementFixture
{
    // A constructor can't report failure, so each early return leaves m_built false and some
    // accounts null. Tests therefore check isValid() before they touch anything else in the
    // fixture.
    RowEditorFixture()
    {
        // The base class's check has to be named in full: this class's own isValid() also asks for
        // m_built, which is still false here, and would end the set-up every time.
        if (!StatementFixture::isValid())
            return;
        import = dynamic_cast<OfxFileLogic*>(profile->provider().getLogicForType(
            OfxFile::staticClassName(), OfxFile::staticGetClassLogic()));
        const auto home = currencies->getDefaultCurrency();
        std::shared_ptr<Currency> foreign;
        // The first currency other than the default one is taken, and a later EUR replaces it.
        // With USD as default and a list of USD, GBP, EUR, the choice goes from GBP to EUR; with
        // EUR as default, the first other currency stays.
        for (const auto& currency : currencies->getArray()) {
            if (currency && home && currency->key() != home->key() &&
                (!foreign || currency->key() == QLatin1String("EUR")))
                foreign = currency;
        }
        // Both rates are set before any account exists. The expected sums of the conversion test
        // rest on this pair, 1 for the default currency and 0.5 for the foreign one, so changing
        // either means changing those sums.
        if (!home || !foreign || !setRate(home->key(), 1) || !setRate(foreign->key(), 0.5))
            return;
        savings = addAccount(Balance::kCash, QStringLiteral("Savings"));
        house = addAccount(Balance::kOtherAsset, QStringLiteral("House"));
        loan = addAccount(Balance::kOtherLiability, QStringLiteral("Loan"));
        abroad = accountIn(Balance::kCash, QStringLiteral("Abroad"), foreign);
        foreignHouse = accountIn(Balance::kOtherAsset, QStringLiteral("Villa"), foreign);
        foreignLoan = accountIn(Balance::kOtherLiability, QStringLiteral("Mortgage"), foreign);
        food = addCategory(QStringLiteral("Food"), Categories::kExpense);
        salary = addCategory(QStringLiteral("Salary"), Categories::kIncome);
        // One missing account, category or import logic makes the whole fixture invalid, so a test
        // stops at its isValid() check instead of failing later on a null pointer.
        m_built = import && savings && house && loan && abroad && foreignHouse && foreignLoan &&
                  food && salary;
    }
    ~RowEditorFixture()
    {
        // The stack goes first, while the parser, the profile and the accounts that its
        // controllers refer to are still alive; members and the base class are destroyed only
        // after this body has run.
        stack.reset();
        // Alerts can be top-level windows that the stack doesn't own. One left over would show up
        // in alertMessages() of the next data row, which compares the whole list of messages.
        // topLevelWidgets() returns a list by value, so deleting a window doesn't disturb the list
        // being walked.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<UICustomAlertView*>(window))
                delete window;
        }
        // Objects given to deleteLater() wait for an event loop. Sending those events now destroys
        // them while the base fixture still exists, and not during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    [[nodiscard]] bool isValid() const { return StatementFixture::isValid() && m_built; }

    // Adds an account in a currency of the caller's choice. It returns null when the store refuses
    // the account, which the constructor turns into an invalid fixture.
    std::shared_ptr<Balance> accountIn(qint32 kind, const QString& name,
                                       const std::shared_ptr<Currency>& currency)
    {
        auto balance = std::make_shared<Balance>();
        balance->setName(name);
        balance->setBalanceType(kind);
        balance->setCurrency(currency);
        if (!balances->addObject(balance, true, SyncPtr(), false, false))
            return nullptr;
        settle();
        return balance;
    }

    // The statement read and its lines given the checking account, as the import screen does.
    bool readStatement(const QByteArray& rows)
    {
        // Assigning here destroys the previous parser, and an open editor holds a plain pointer to
        // it. Read the statement before calling open(), not while an editor is showing.
        parser = read(sgmlStatement(rows));
        if (!parsed || parser->transactions().isEmpty())
            return false;
        import->fillCashForTransfers(*parser, checking, true);
        return true;
    }

    // An index past the end gives a null line and not a crash, as value() falls back to a
    // default-constructed pointer. A statement must have been read first, since the parser itself
    // isn't checked.
    std::shared_ptr<OfxTransaction> line(int index = 0) const
    {
        return parser->transactions().value(index);
    }
    // The transaction behind a line, which the editor's changes are checked against. Tests usually
    // fetch it before open() and keep it, so the same object is compared before and after an edit.
    TransactionPtr lineTransaction(int index = 0) const
    {
        const auto l = line(index);
        return l ? l->transaction() : nullptr;
    }

    // Shows a fresh editor for one line, replacing the one before. The stack owns the controllers,
    // while the parser stays with the fixture and must outlive the editor. Events are processed
    // before returning so that the rows are in place when a test starts to tap them.
    OfxTransactionViewController* open(int index = 0)
    {
        // Drops the former stack before the editor pointer is reassigned, so two editors are never
        // shown at once and searches for open pickers can't find one that belongs to the old
        // editor.
        stack.reset();
        editor = new OfxTransactionViewController(line(index), checking);
        editor->setParser(parser.get());
        // The import screen's place: the editor is pushed over it and pops back to it.
        stack = std::make_unique<NavigationController>(new UIBaseViewController);
        stack->pushViewController(editor, false);
        stack->resize(540, 620);
        stack->show();
        QCoreApplication::processEvents();
        return editor;
    }

    // Null once the editor has been deleted. The helpers that list or tap rows use the editor
    // without such a check, so they may only be called while it is open.
    [[nodiscard]] UIBaseTableView* table() const { return editor ? editor->tableView() : nullptr; }

    // The title keys of the rows a section shows now, in order.
    [[nodiscard]] QStringList rowNames(int section) const
    {
        // Cells are asked of the editor itself, not of the table, and known by their object names.
        // A missing cell still adds an empty name, which keeps each position in the list equal to
        // its row number; tapRow() depends on that.
        QStringList names;
        const int rows = editor->numberOfRowsInSection(table(), section);
        for (int row = 0; row < rows; ++row) {
            UIBaseTableViewCell* cell = editor->cellForRowAtIndexPath(table(), {section, row});
            names.append(cell ? cell->objectName() : QString());
        }
        return names;
    }

    // Looks through the sections in order and taps the first row with this key. A row in a folded
    // section isn't listed, so the tap returns false until the section has been opened.
    bool tapRow(const QString& key) const
    {
        const int sections = editor->numberOfSectionsInTableView(table());
        for (int section = 0; section < sections; ++section) {
            const int row = int(rowNames(section).indexOf(key));
            if (row >= 0) {
                static_cast<TableViewDelegate*>(editor.data())
                    ->didSelectRowAtIndexPath(table(), {section, row});
                // Lets whatever the tap opened become visible, because shownPicker() passes over
                // hidden widgets.
                QCoreApplication::processEvents();
                return true;
            }
        }
        return false;
    }

    // Finds an open picker of the given class, wherever it is shown: as a window of its own or
    // inside another one. The tag tells apart pickers of the same class, such as the account lists
    // for the counter-account, assets and liabilities; without a tag, any visible one will do.
    template <class Picker>
    [[nodiscard]] static Picker* shownPicker(std::optional<int> tag = std::nullopt)
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // findChildren() returns descendants only, so the window itself is tested separately
            // and put first.
            QList<Picker*> found = window->findChildren<Picker*>();
            if (auto* self = qobject_cast<Picker*>(window))
                found.prepend(self);
            for (Picker* picker : found) {
                if (picker->isVisible() && (!tag || picker->tag() == *tag))
                    return picker;
            }
        }
        return nullptr;
    }

    // Opens the row's picker and hands the choice back from it, as the user would.
    template <class Picker>
    bool pickFromRow(const QString& key, const QVariant& choice,
                     std::optional<int> tag = std::nullopt)
    {
        // Each stage can fail on its own: the row may not be shown, or the tap may open no picker
        // with this tag. Both return false, so the caller's QVERIFY stops the test before a null
        // picker is used.
        if (!tapRow(key))
            return false;
        Picker* picker = shownPicker<Picker>(tag);
        if (!picker)
            return false;
        // The signal is sent on the picker's behalf, without tapping one of its rows. The choice
        // is thus not checked against what the list offers; the tests of the list's contents look
        // at its items directly. The picker may be gone after the events are processed, so it
        // isn't used again.
        emit picker->itemSelected(picker, choice);
        QCoreApplication::processEvents();
        return true;
    }

    // Turns the identifier into the stored type object, since the picker hands over the object
    // itself and not its number.
    bool pickType(qint32 identifier)
    {
        return pickFromRow<OfxTransactionTypeListViewController>(
            QStringLiteral("TransactionTypeName"),
            keyedobject::toVariant(types->getTransactionTypeByIdentifier(identifier)));
    }

    // Messages of the alerts on screen now. Hidden ones are left out, so an answered alert that
    // hasn't been deleted yet doesn't count.
    [[nodiscard]] static QStringList alertMessages()
    {
        QStringList messages;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* alert = qobject_cast<UICustomAlertView*>(window); alert && alert->isVisible())
                messages.append(alert->message());
        }
        return messages;
    }

    // The editor's row under this key, or null when there is no such row or its cell is of another
    // class. Several tests use the result unchecked, so a wrong key or cell type there ends in a
    // crash and not in a failed comparison.
    template <class Cell>
    [[nodiscard]] Cell* row(const char* key) const
    {
        return qobject_cast<Cell*>(editor->rowNamed(QLatin1String(key)));
    }

    // Belongs to the profile's provider and isn't deleted here. It is null when the provider's
    // logic is of another class.
    OfxFileLogic* import = nullptr;
    // Owns the parsed lines for the whole test. It is declared before the stack, so even without
    // the explicit reset it would be destroyed after it.
    std::unique_ptr<OfxFileParser> parser;
    // Becomes null by itself when the stack deletes the editor after a pop, which is how a test
    // can wait for that deletion.
    QPointer<OfxTransactionViewController> editor;
    std::unique_ptr<NavigationController> stack;
    std::shared_ptr<Balance> savings, house, loan, abroad, foreignHouse, foreignLoan;
    std::shared_ptr<Categories> food, salary;

private:
    bool m_built = false;
};

// Accounts are compared by primary key, so two objects for the same account count as equal and a
// failure prints readable text. Two null accounts also compare equal, one more reason to check the
// fixture first.
QString keyOf(const std::shared_ptr<Balance>& account)
{
    return account ? account->primaryKey() : QStringLiteral("none");
}

} // namespace

// Each test builds its own RowEditorFixture, so nothing carries over through members of this
// class. Qt Test pairs a slot with the one of the same name ending in _data and runs it once for
// each row added there; the others run once. The usual course is to read a statement, open the
// editor on a line, act through its rows and then check both the rows and the transaction.
class OfxTransactionEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void typeListOffersTheLinesDirection_data();
    void typeListOffersTheLinesDirection();
    void typeListOpensTheEditorWithoutListener_data();
    void typeListOpensTheEditorWithoutListener();
    void incomeLineToTransferAndBack();
    void counterAccountConvertsTheOtherSide_data();
    void counterAccountConvertsTheOtherSide();
    void repaymentTakesTheAmountAsPrincipal();
    void assetOrLoanInAnotherCurrencyIsRefused_data();
    void assetOrLoanInAnotherCurrencyIsRefused();
    void delegateHearsOfEditsAtClose_data();
    void delegateHearsOfEditsAtClose();
    void secondSumSurvivesTheWriteBackExactly_data();
    void secondSumSurvivesTheWriteBackExactly();
    void chosenDuplicateCopiesItsTypeCategoryAndCounterAccount();
    void moreSectionStaysAsTheUserLeftIt();
};

// Both rows go through the default DEBIT type, so the sign alone separates them. Transfer is
// offered either way; the other three types have a counterpart in the opposite direction.
void OfxTransactionEditorTest::typeListOffersTheLinesDirection_data()
{
    QTest::addColumn<QByteArray>("amount");
    QTest::addColumn<QList<qint32>>("offered");
    QTest::newRow("incoming") << QByteArray("100.00")
                              << QList<qint32>{TransactionType::Income, TransactionType::Transfer,
                                               TransactionType::AssetSale,
                                               TransactionType::Borrowing};
    QTest::newRow("outgoing") << QByteArray("-40.00")
                              << QList<qint32>{TransactionType::Expense, TransactionType::Transfer,
                                               TransactionType::AssetPurchase,
                                               TransactionType::Repayment};
}

void OfxTransactionEditorTest::typeListOffersTheLinesDirection()
{
    QFETCH(QByteArray, amount);
    QFETCH(QList<qint32>, offered);
    RowEditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.readStatement(editorRow("A1", amount)));
    f.open();
    QVERIFY(f.tapRow(QStringLiteral("TransactionTypeName")));
    auto* list = f.shownPicker<OfxTransactionTypeListViewController>();
    QVERIFY(list);
    QList<qint32> shown;
    for (const auto& type : list->itemsArray())
        shown.append(type->identifier());
    // Compares the order as well as the contents, so rearranging the offered types fails here too.
    QCOMPARE(shown, offered);
    // The table must show a row for each offered type; the list behind it could be right while the
    // table shows fewer.
    QCOMPARE(list->numberOfRowsInSection(list->tableView(), 0), offered.size());
}

void OfxTransactionEditorTest::typeListOpensTheEditorWithoutListener_data()
{
    QTest::addColumn<bool>("detailButton");
    QTest::newRow("row tapped") << false;
    QTest::newRow("detail button") << true;
}

// The list is created on its own, with nothing connected to its itemSelected signal. A tap on the
// row and a click on its detail button must then both lead to the type editor on top of the stack.
void OfxTransactionEditorTest::typeListOpensTheEditorWithoutListener()
{
    QFETCH(bool, detailButton);
    RowEditorFixture f;
    QVERIFY(f.isValid());
    auto* list = new OfxTransactionTypeListViewController(false);
    // Declared after the fixture, so the stack and its list are destroyed before the profile they
    // draw on.
    NavigationController stack(list);
    stack.resize(320, 480);
    stack.show();
    QCoreApplication::processEvents();
    UIBaseTableView* table = list->tableView();
    QVERIFY(table);
    if (detailButton) {
        UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({0, 1});
        QVERIFY(cell && cell->accessoryButton());
        list->accessoryButtonClick(cell->accessoryButton());
    } else {
        static_cast<TableViewDelegate*>(list)->didSelectRowAtIndexPath(table, {0, 1});
    }
    QCoreApplication::processEvents();
    QVERIFY(qobject_cast<TransactionTypeViewController*>(stack.topViewController()));
}

// Follows one incoming line through a change of type and back. An incoming transfer swaps the
// roles: the checking account moves from the first side to the second, along with the amount of
// 100, and returning to income must undo this without leaving a trace of the transfer.
void OfxTransactionEditorTest::incomeLineToTransferAndBack()
{
    RowEditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.readStatement(editorRow("IN1", "100.00", "CREDIT")));
    const auto line = f.line();
    const auto t = f.lineTransaction();
    QCOMPARE(t->transactionType()->identifier(), qint32(TransactionType::Income));
    f.open();

    QVERIFY(f.pickType(TransactionType::Transfer));
    // The statement's account receives; the counter-account found for it sends.
    QCOMPARE(keyOf(t->secondCashFlow()), keyOf(f.checking));
    QVERIFY(t->cashFlow());
    // The test doesn't name the account that was found, only that money isn't sent from the
    // checking account to itself.
    QVERIFY(t->cashFlow()->primaryKey() != f.checking->primaryKey());
    QCOMPARE(t->secondSum(), 100.0);
    QCOMPARE(f.rowNames(0), (QStringList{QStringLiteral("TransactionTypeName"),
                                         QStringLiteral("SecondCashFlowCell")}));
    QCOMPARE(f.rowNames(1),
             (QStringList{QStringLiteral("SumCellTitle"), QStringLiteral("SecondSumCellTitle"),
                          QStringLiteral("DateItem")}));
    // Only the sending side's amount is the user's on an incoming transfer.
    QVERIFY(f.row<UIDigitsDisplayTableViewCell>("SumCellTitle")->textFieldEnabled());
    QVERIFY(!f.row<UIDigitsDisplayTableViewCell>("SecondSumCellTitle")->textFieldEnabled());
    // The title follows the type chosen last, not the one the editor was opened with.
    QCOMPARE(f.editor->titleText(), t->transactionType()->name());
    test::saveScreenshot(f.stack.get(), QStringLiteral("ofx-row-editor-transfer"));

    QVERIFY(f.pickType(TransactionType::Income));
    // A leftover second side would make the income look like half a transfer, so both its account
    // and its sum have to be cleared.
    QVERIFY(!t->secondCashFlow());
    QCOMPARE(t->secondSum(), 0.0);
    QCOMPARE(keyOf(t->cashFlow()), keyOf(f.checking));
    QCOMPARE(keyOf(line->ofxCashFlow()), keyOf(f.checking));
    // The line's id ends with the key of the account it belongs to, so it has to name the checking
    // account again once the sides have moved back.
    QVERIFY(t->ofxId().endsWith(f.checking->primaryKey()));

    // The edit written back keeps the line on the statement's account.
    f.editor->backButtonClick();
    QCOMPARE(keyOf(t->cashFlow()), keyOf(f.checking));
    QCOMPARE(t->sum(), 100.0);
    QCOMPARE(t->transactionType()->identifier(), qint32(TransactionType::Income));
}

void OfxTransactionEditorTest::counterAccountConvertsTheOtherSide_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<double>("secondSum");
    // 80 at a rate of 1 becomes 80 × 0.5 = 40 in the foreign currency. Dividing by the rate would
    // give 160, so the second row also catches a conversion done the wrong way round.
    QTest::newRow("same currency") << false << 80.0;
    // The foreign currency's rate is 0.5 against the profile's 1.
    QTest::newRow("other currency") << true << 40.0;
}

// On an outgoing transfer the checking account sends. Its amount of 80 comes from the statement
// and stays fixed, while the chosen account gets the converted amount, which the user may still
// correct. This is the mirror image of the incoming case.
void OfxTransactionEditorTest::counterAccountConvertsTheOtherSide()
{
    QFETCH(bool, foreign);
    QFETCH(double, secondSum);
    RowEditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.readStatement(editorRow("T1", "-80.00")));
    const auto t = f.lineTransaction();
    f.open();
    QVERIFY(f.pickType(TransactionType::Transfer));
    const auto counter = foreign ? f.abroad : f.savings;
    QVERIFY(f.pickFromRow<SelectBalanceListViewController>(
        QStringLiteral("SecondCashFlowCell"), keyedobject::toVariant(counter),
        OfxTransactionViewController::kSecondCashFlowPickerTag));
    QCOMPARE(keyOf(t->secondCashFlow()), keyOf(counter));
    QCOMPARE(keyOf(t->cashFlow()), keyOf(f.checking));
    QCOMPARE(t->sum(), 80.0);
    QCOMPARE(t->secondSum(), secondSum);
    QVERIFY(f.line()->editCash());
    QVERIFY(f.row<UIDigitsDisplayTableViewCell>("SecondSumCellTitle")->textFieldEnabled());
    QVERIFY(!f.row<UIDigitsDisplayTableViewCell>("SumCellTitle")->textFieldEnabled());
}

// A payment of 120 goes wholly to the principal at first, with interest and extra payment at 0.
// These three rows take the place of the single sum row.
void OfxTransactionEditorTest::repaymentTakesTheAmountAsPrincipal()
{
    RowEditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.readStatement(editorRow("R1", "-120.00")));
    const auto t = f.lineTransaction();
    // Gives the clear button something to remove; the check that it empties the category would
    // otherwise pass on a line that never had one.
    t->setCategory(f.food);
    f.open();
    // This pointer is used again after the type changes, so the test also relies on the editor
    // keeping the same category cell. isHidden() reads the button's own flag and doesn't depend on
    // whether its parents are on screen.
    auto* category = f.row<UIImageTitleTableViewCell>("CategoryTypeName");
    QVERIFY(category->clearButton()->isHidden());

    QVERIFY(f.pickType(TransactionType::Repayment));
    QCOMPARE(t->principal(), 120.0);
    QCOMPARE(f.rowNames(0),
             (QStringList{QStringLiteral("TransactionTypeName"), QStringLiteral("CategoryTypeName"),
                          QStringLiteral("LiabilitiesCellName")}));
    QCOMPARE(f.rowNames(1),
             (QStringList{QStringLiteral("InterestTitle"), QStringLiteral("PrincipalTitle"),
                          QStringLiteral("ExtraPaymentTitle"), QStringLiteral("DateItem")}));
    QCOMPARE(f.row<UIDigitsDisplayTableViewCell>("PrincipalTitle")->value(), 120.0);
    QCOMPARE(f.row<UIDigitsDisplayTableViewCell>("InterestTitle")->value(), 0.0);
    QCOMPARE(f.row<UIDigitsDisplayTableViewCell>("ExtraPaymentTitle")->value(), 0.0);
    // Only a repayment lets its category go.
    QVERIFY(!category->clearButton()->isHidden());
    category->clearButton()->click();
    QVERIFY(!t->category());
    QVERIFY(f.editor->isChanged());
}

// An empty alert text means that no alert may appear. Not every alert is a refusal: the asset in
// the home currency is accepted and then raises a question, while the loan in the home currency
// passes silently.
void OfxTransactionEditorTest::assetOrLoanInAnotherCurrencyIsRefused_data()
{
    QTest::addColumn<qint32>("type");
    QTest::addColumn<QString>("rowKey");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<QString>("alert");
    QTest::newRow("asset abroad") << qint32(TransactionType::AssetPurchase)
                                  << QStringLiteral("AssetsCellName")
                                  << OfxTransactionViewController::kAssetsPickerTag << true
                                  << Strings::text("TransactionErrorAssetsCurrencyText");
    QTest::newRow("loan abroad") << qint32(TransactionType::Repayment)
                                 << QStringLiteral("LiabilitiesCellName")
                                 << OfxTransactionViewController::kLiabilitiesPickerTag << true
                                 << Strings::text("TransactionErrorLiabilitiesCurrencyText");
    QTest::newRow("asset at home asks about its value")
        << qint32(TransactionType::AssetPurchase) << QStringLiteral("AssetsCellName")
        << OfxTransactionViewController::kAssetsPickerTag << false
        << Strings::text("ChangeBalanceMessageAssets");
    QTest::newRow("loan at home") << qint32(TransactionType::Repayment)
                                  << QStringLiteral("LiabilitiesCellName")
                                  << OfxTransactionViewController::kLiabilitiesPickerTag << false
                                  << QString();
}

void OfxTransactionEditorTest::assetOrLoanInAnotherCurrencyIsRefused()
{
    QFETCH(qint32, type);
    QFETCH(QString, rowKey);
    QFETCH(int, tag);
    QFETCH(bool, foreign);
    QFETCH(QString, alert);
    RowEditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.readStatement(editorRow("X1", "-300.00")));
    const auto t = f.lineTransaction();
    f.open();
    QVERIFY(f.pickType(type));
    // The tag and the foreign flag together pick one of four accounts. For example, the assets tag
    // with foreign set gives the villa, and the liabilities tag without it gives the loan.
    const bool assets = tag == OfxTransactionViewController::kAssetsPickerTag;
    const auto account =
        assets ? (foreign ? f.foreignHouse : f.house) : (foreign ? f.foreignLoan : f.loan);
    QVERIFY(f.pickFromRow<SelectBalanceListViewController>(rowKey, keyedobject::toVariant(account),
                                                           tag));
    // Compares the full list, so a second alert or an unexpected one fails as surely as a missing
    // one.
    QCOMPARE(f.alertMessages(), alert.isEmpty() ? QStringList() : QStringList{alert});
    const auto kept = assets ? t->assets() : t->liabilities();
    if (foreign) {
        // A refused account must not stay on the transaction, even though the picker has already
        // handed it over.
        QVERIFY(!kept);
        // The list comes back for another choice once the alert is answered.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<UICustomAlertView*>(window); shown && shown->isVisible())
                shown->buttonAtIndex(0)->click();
        }
        // The list returns through later events, so the check repeats for up to ten seconds
        // instead of looking once.
        QTRY_VERIFY_WITH_TIMEOUT(f.shownPicker<SelectBalanceListViewController>(tag), 10000);
    } else {
        QCOMPARE(keyOf(kept), keyOf(account));
        QVERIFY(!f.shownPicker<SelectBalanceListViewController>(tag));
        if (!alert.isEmpty()) {
            // "Yes": the purchase also raises the house's value.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* shown = qobject_cast<UICustomAlertView*>(window);
                    shown && shown->isVisible())
                    shown->buttonAtIndex(0)->click();
            }
            QVERIFY(t->isBalanceChange());
        }
    }
}

void OfxTransactionEditorTest::delegateHearsOfEditsAtClose_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<bool>("told");
    QTest::newRow("nothing touched") << QString() << false;
    QTest::newRow("memo typed") << QStringLiteral("Lunch with Anna") << true;
}

// Closing the editor should send itemSelected exactly once after an edit and not at all when
// nothing was touched, and the description must change or stay accordingly.
void OfxTransactionEditorTest::delegateHearsOfEditsAtClose()
{
    QFETCH(QString, memo);
    QFETCH(bool, told);
    RowEditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.readStatement(editorRow("M1", "-12.50", "DEBIT", "CARD 1234")));
    const auto t = f.lineTransaction();
    const QString before = t->description();
    f.open();
    // The spy has to be attached before the close, because it records only signals sent after its
    // creation.
    QSignalSpy told_(f.editor.data(), &UIBaseViewController::itemSelected);
    if (!memo.isEmpty()) {
        // The memo row sits in the folded section, so that section has to be opened before the row
        // can be typed in. The opening alone isn't counted here as a separate case; the typed memo
        // follows it.
        QVERIFY(f.tapRow(QStringLiteral("MoreControllerTitle")));
        auto* memoRow = f.row<UIMultiLineTextEditCell>("DescriptionCellTitle");
        QVERIFY(memoRow);
        // Key clicks add to the text already in the field, so the statement's memo is removed
        // first. Otherwise the description would hold both texts and not match the typed one.
        memoRow->textField()->clear();
        QTest::keyClicks(memoRow->textField(), memo);
    }
    f.editor->backButtonClick();
    QCOMPARE(told_.size(), told ? 1 : 0);
    if (told) {
        // The signal carries its sender first and the choice second, so index 1 holds the edited
        // line. It must be the very object the parser holds, not a copy.
        QCOMPARE(told_.at(0).at(1).value<std::shared_ptr<OfxTransaction>>(), f.line());
        QCOMPARE(t->description(), memo);
    } else {
        QCOMPARE(t->description(), before);
    }
    // The editor leaves the stack.
    QVERIFY(f.stack->topViewController() != f.editor.data());
    // Leaving the stack and being deleted are separate steps. The guarded pointer turns null only
    // at the second, which may need further turns of the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!f.editor, 10000);
}

void OfxTransactionEditorTest::secondSumSurvivesTheWriteBackExactly_data()
{
    QTest::addColumn<QByteArray>("amount");
    QTest::addColumn<double>("typed");
    // A float holds 3,333,333.25 or 3,333,333.5 here, never .33.
    QTest::newRow("typed on an outgoing transfer") << QByteArray("-100.00") << 3333333.33;
    // A negative typed value means that nothing is typed: here the second sum is the statement's
    // own amount, as the checking account receives.
    QTest::newRow("statement amount of an incoming transfer") << QByteArray("3333333.33") << -1.0;
}

void OfxTransactionEditorTest::secondSumSurvivesTheWriteBackExactly()
{
    QFETCH(QByteArray, amount);
    QFETCH(double, typed);
    RowEditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.readStatement(editorRow("S1", amount)));
    const auto t = f.lineTransaction();
    f.open();
    QVERIFY(f.pickType(TransactionType::Transfer));
    // Savings shares the checking account's currency, so no conversion can round the amount and a
    // changed value must come from the editor itself.
    QVERIFY(f.pickFromRow<SelectBalanceListViewController>(
        QStringLiteral("SecondCashFlowCell"), keyedobject::toVariant(f.savings),
        OfxTransactionViewController::kSecondCashFlowPickerTag));
    if (typed >= 0) {
        QVERIFY(f.tapRow(QStringLiteral("SecondSumCellTitle")));
        auto* input = f.shownPicker<UINumberInputViewController>();
        QVERIFY(input);
        input->setValue(typed);
        // Calls the editor's handler for the input's Done button directly, with the input still
        // holding the typed number.
        f.editor->numberInputViewControllerDoneItemClick(input);
        QCoreApplication::processEvents();
        // The next opening starts from the row's new amount.
        QVERIFY(f.tapRow(QStringLiteral("SecondSumCellTitle")));
        auto* again = f.shownPicker<UINumberInputViewController>();
        QVERIFY(again);
        // A plain == asks for the same double. QCOMPARE would allow a small relative difference
        // between floating-point values.
        QVERIFY(again->value() == typed);
    }
    f.editor->backButtonClick();
    // The message prints six decimals, so a failure shows which value came back; a bare QVERIFY
    // would show just the expression.
    QVERIFY2(t->secondSum() == 3333333.33, qPrintable(QString::number(t->secondSum(), 'f', 6)));
}

void OfxTransactionEditorTest::chosenDuplicateCopiesItsTypeCategoryAndCounterAccount()
{
    RowEditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.readStatement(editorRow("D1", "-75.00")));
    const auto line = f.line();
    const auto t = f.lineTransaction();
    // A transfer the user entered by hand before the statement came.
    auto stored = f.addTransaction(TransactionType::Transfer, f.checking, 75, day(2024, 3, 4));
    QVERIFY(stored);
    stored->setSecondCashFlow(f.savings);
    stored->setSecondSum(75);
    stored->setCategory(f.food);
    // The candidate is a line wrapped around the stored transaction and is handed over directly.
    // The search for duplicates thus plays no part in this test.
    auto candidate = std::make_shared<OfxTransaction>();
    candidate->setTransaction(stored);
    line->setConfirmationTransactions({candidate});
    QVERIFY(line->hasConfirmation());
    // The register's change notices are through before the list can hear them.
    f.settle();

    f.open();
    QCOMPARE(f.rowNames(OfxTransactionViewController::kConfirmationSection),
             QStringList{QStringLiteral("ConfirmationTransactionCell")});
    QVERIFY(f.editor->viewForHeaderInSection(f.table(),
                                             OfxTransactionViewController::kConfirmationSection));
    // The user taps the candidate in the list the row opens.
    QVERIFY(f.tapRow(QStringLiteral("ConfirmationTransactionCell")));
    auto* list = f.shownPicker<TransactionListViewController>();
    QVERIFY(list);
    QCOMPARE(list->candidates(), OfxTransaction::Candidates{candidate});
    static_cast<TableViewDelegate*>(list)->didSelectRowAtIndexPath(list->tableView(), {0, 0});
    QCoreApplication::processEvents();
    auto* cell = f.row<OfxTransactionRepetedTableViewCell>("ConfirmationTransactionCell");
    // Comparing shared pointers checks identity: the row must hold the very candidate that was
    // tapped.
    QCOMPARE(cell->line(), candidate);
    // The line was read as an outgoing amount with no counter-account. Its transfer type, the
    // savings account and the second sum of 75 can be seen here to have come over from the stored
    // transaction.
    QCOMPARE(t->transactionType()->identifier(), qint32(TransactionType::Transfer));
    QCOMPARE(keyOf(t->secondCashFlow()), keyOf(f.savings));
    QCOMPARE(t->secondSum(), 75.0);
    QVERIFY(!f.shownPicker<TransactionListViewController>());
    test::saveScreenshot(f.stack.get(), QStringLiteral("ofx-row-editor-duplicate"));

    // Cleared: the row says so, the candidates stay, the line lets go only at close.
    f.editor->confirmationClear();
    QVERIFY(!cell->line());
    QVERIFY(cell->textLabel()->text().contains(Strings::text("TapToSelectTitle")));
    QCOMPARE(f.rowNames(OfxTransactionViewController::kConfirmationSection).size(), 1);
    QCOMPARE(line->confirmationTransactions().size(), 1);
    f.editor->backButtonClick();
    QVERIFY(!line->confirmationObject());
}

// Two editors are opened one after the other on different lines. They are separate objects, so the
// open section has to be remembered outside them, in the profile's settings, which the last check
// reads directly.
void OfxTransactionEditorTest::moreSectionStaysAsTheUserLeftIt()
{
    RowEditorFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.readStatement(editorRow("O1", "-5.00") + editorRow("O2", "-6.00")));
    // A new fixture is expected to start with the section folded; the first comparison confirms
    // this, so that the later one can't pass by default.
    f.open(0);
    const QStringList folded{QStringLiteral("MoreControllerTitle")};
    const QStringList open{QStringLiteral("MoreControllerTitle"), QStringLiteral("ClassTypeName"),
                           QStringLiteral("PayeeTitle"), QStringLiteral("CheckNumberCellTitle"),
                           QStringLiteral("DescriptionCellTitle")};
    QCOMPARE(f.rowNames(OfxTransactionViewController::kMoreSection), folded);
    QVERIFY(f.tapRow(QStringLiteral("MoreControllerTitle")));
    QCOMPARE(f.rowNames(OfxTransactionViewController::kMoreSection), open);
    f.editor->backButtonClick();
    // The next line opens the way the user left the last one.
    f.open(1);
    QCOMPARE(f.rowNames(OfxTransactionViewController::kMoreSection), open);
    QVERIFY(f.profile->provider().settingsHandler()->openMoreSectionInTransaction());
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(OfxTransactionEditorTest)
#include "tst_ofxtransactioneditor.moc"
