#include "Journey.h"
#include "app/AppDelegate.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "ui/accounts/BalanceTransactionTableViewCell.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/UICustomKeyboard.h"
#include "ui/kit/UILabel.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QtTest>

#include <algorithm>

using namespace dorvask;
using dorvask::journey::Journey;

namespace {

qint32 typeOf(const Transaction& t)
{
    return t.transactionType() ? t.transactionType()->identifier() : -1;
}

// How a row of the editors names itself: its caption and a colon.
QString rowCaption(const char* key)
{
    return Strings::text(key) + QLatin1Char(':');
}

} // namespace

// A new user's money: an account with its opening balance, an expense, an income from a new
// payee, a transfer and a monthly bill, each entered in the real window and found afterwards in
// the profile as entered, then the bill paid in the bill minder.
class MoneyJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void addsABankAccountTypingItsOpeningBalance();
    void addsAnExpenseOnTheKeypad();
    void addsAnIncomeFromANewPayee();
    void movesMoneyBetweenTwoAccounts();
    void plansAMonthlyBill();
    void paysTheBillInTheBillMinder();
    void findsTheIncomeBySearchingItsPayee();

private:
    // The open profile's logic of Entity.
    template <class Logic, class Entity>
    Logic* logic() const
    {
        AppDelegate* program = m_journey.program();
        std::shared_ptr<DatabaseProvider> provider =
            program != nullptr ? program->dataProvider() : nullptr;
        return provider ? provider->template logicFor<Logic, Entity>() : nullptr;
    }
    // The live account of that name; null when there is none.
    std::shared_ptr<Balance> account(const QString& name) const;
    // The newest live transaction of the class whose memo or payee or category says `about`.
    std::shared_ptr<Transaction> newest(qint32 transactionClass,
                                        const std::function<bool(const Transaction&)>& which) const;

    // Adds an account of the cash kind with that name from the accounts tab's edit mode, and
    // leaves the editor open.
    bool openNewCashAccount(const QString& name);
    // The open popover or menu has closed.
    bool waitForNoPopup();
    // Each row of the shown register shows its running balance wholly on the register's side
    // of the window, and inside the list, without scrolling sideways.
    bool balancesInsideTheRegister();
    // The open popover shows the text (the screen beneath may show it too).
    bool waitForInPopup(const QString& text);
    // The amount keypad shows, or has gone.
    bool waitForKeypad(bool shown);
    // Enters an amount on the keypad that the amount row opened: its keys, then the tick.
    bool enterOnKeypad(const QString& amount);
    // Opens the transaction editor from the bill minder's add button.
    bool openNewTransaction();
    // Opens the category picker from its row and closes the tip over it.
    bool openCategories();
    // The search screen while it is shown; null otherwise.
    QWidget* shownSearch() const;
    // Chooses a picker's row: opens the picker from the row with that caption and clicks the
    // entry.
    bool pick(const char* rowKey, const QString& entry, const QString& screen);

    Journey m_journey;
};

void MoneyJourney::initTestCase()
{
    STEP(m_journey, m_journey.start());
}

void MoneyJourney::cleanupTestCase()
{
    m_journey.quit();
}

void MoneyJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

std::shared_ptr<Balance> MoneyJourney::account(const QString& name) const
{
    BalanceLogic* accounts = logic<BalanceLogic, Balance>();
    if (accounts == nullptr)
        return nullptr;
    for (qint32 kind :
         {Balance::kCash, Balance::kCreditCard, Balance::kOtherAsset, Balance::kOtherLiability}) {
        for (const std::shared_ptr<Balance>& balance :
             accounts->getArrayByBalanceType(kind, false)) {
            if (balance->name() == name)
                return balance;
        }
    }
    return nullptr;
}

std::shared_ptr<Transaction>
MoneyJourney::newest(qint32 transactionClass,
                     const std::function<bool(const Transaction&)>& which) const
{
    TransactionLogic* transactions = logic<TransactionLogic, Transaction>();
    if (transactions == nullptr)
        return nullptr;
    for (const std::shared_ptr<Transaction>& t : transactions->getArrayOfType(transactionClass)) {
        if (which(*t))
            return t;
    }
    return nullptr;
}

bool MoneyJourney::openNewCashAccount(const QString& name)
{
    Journey& j = m_journey;
    if (!j.click(Strings::text("BalancePageTitle")) ||
        !j.waitForText(Strings::text("EditButtonTitle")) || !j.audit(QStringLiteral("accounts")) ||
        !j.click(Strings::text("EditButtonTitle")))
        return false;
    // Edit mode gives every kind an add row, named by its kind.
    const QString addCash = Strings::text("AddButtonTitle") + QLatin1Char(' ') +
                            Strings::text("BalanceCategoryCashFlow");
    return j.waitForText(addCash) && j.audit(QStringLiteral("accounts-editing")) &&
           j.click(addCash) && j.waitForText(Strings::text("GuideNameTitle")) &&
           j.audit(QStringLiteral("account-editor")) &&
           j.fill(Strings::text("GuideNameTitle"), name);
}

bool MoneyJourney::waitForNoPopup()
{
    return m_journey.waitUntil([] { return QApplication::activePopupWidget() == nullptr; },
                               QStringLiteral("the popover to close"));
}

bool MoneyJourney::balancesInsideTheRegister()
{
    Journey& j = m_journey;
    const QList<TransactionsListViewController*> registers =
        j.visible<TransactionsListViewController>();
    const QList<BalanceTransactionTableViewCell*> rows =
        j.visible<BalanceTransactionTableViewCell>();
    if (!j.expect(!registers.isEmpty() && !rows.isEmpty(), QStringLiteral("a register with rows")))
        return false;
    const auto globalRect = [](const QWidget* widget) {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    };
    const QRect pane = globalRect(registers.first());
    for (const BalanceTransactionTableViewCell* row : rows) {
        QRect list;
        for (const QWidget* above = row->parentWidget(); above != nullptr;
             above = above->parentWidget()) {
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(above)) {
                list = globalRect(area->viewport());
                break;
            }
        }
        const UILabel* balance = row->balanceLabel();
        const QRect shown = globalRect(balance);
        const bool inside = balance->isVisible() && !balance->text().isEmpty() &&
                            pane.contains(shown) && list.left() <= shown.left() &&
                            list.right() >= shown.right();
        const QString what =
            QStringLiteral("the balance \"%1\" at %2,%3 (%4 wide) inside the register's pane "
                           "%5..%6 and its list %7..%8")
                .arg(balance->text())
                .arg(shown.x())
                .arg(shown.y())
                .arg(shown.width())
                .arg(pane.left())
                .arg(pane.right())
                .arg(list.left())
                .arg(list.right());
        if (!j.expect(inside, what))
            return false;
    }
    return true;
}

bool MoneyJourney::waitForInPopup(const QString& text)
{
    return m_journey.waitUntil(
        [this, &text] {
            QWidget* popup = QApplication::activePopupWidget();
            if (popup == nullptr)
                return false;
            for (const journey::Target& target : m_journey.findAll(text)) {
                if (target.widget->window() == popup)
                    return true;
            }
            return false;
        },
        QStringLiteral("\"%1\" in the popover").arg(text));
}

bool MoneyJourney::waitForKeypad(bool shown)
{
    return m_journey.waitUntil(
        [this, shown] { return m_journey.visible<UICustomKeyboard>().isEmpty() != shown; },
        shown ? QStringLiteral("the keypad to show") : QStringLiteral("the keypad to go"));
}

bool MoneyJourney::enterOnKeypad(const QString& amount)
{
    Journey& j = m_journey;
    // The keypad hangs below its row, never over the bar with Save.
    if (!waitForKeypad(true) || !j.audit(QStringLiteral("keypad")) ||
        !j.canClick(Strings::text("SaveButtonTitle")))
        return false;
    for (const QChar key : amount) {
        if (!j.click(QString(key)))
            return false;
    }
    // The popup is the topmost window: its tick comes before anything of the screen beneath.
    return j.click(Strings::text("DoneButtonTitle")) && waitForKeypad(false);
}

bool MoneyJourney::openNewTransaction()
{
    Journey& j = m_journey;
    if (!j.click(Strings::text("TransactionsPageTitle")) ||
        !j.waitForText(Strings::text("SearchButtonTitle")) || !j.audit(QStringLiteral("bills")) ||
        !j.click(Strings::text("AddButtonTitle")) ||
        !j.waitForText(rowCaption("TransactionTypeName")))
        return false;
    // A new transaction may open with its category picker; the user closes it to see the form
    // (Escape with no picker up would leave the form).
    j.settle(300);
    if (!j.audit(QStringLiteral("transaction-editor")))
        return false;
    return QApplication::activePopupWidget() == nullptr ||
           (j.press(Qt::Key_Escape) && waitForNoPopup());
}

bool MoneyJourney::pick(const char* rowKey, const QString& entry, const QString& screen)
{
    Journey& j = m_journey;
    return j.click(rowCaption(rowKey)) && waitForInPopup(entry) && j.audit(screen) &&
           j.click(entry) && waitForNoPopup();
}

bool MoneyJourney::openCategories()
{
    Journey& j = m_journey;
    if (!j.click(rowCaption("CategoryTypeName")))
        return false;
    j.settle(300);
    // The first opening explains the grid in a tip over it.
    if (j.isShown(Strings::text("CloseButtonTitle")) && !j.click(Strings::text("CloseButtonTitle")))
        return false;
    return j.audit(QStringLiteral("category-picker"));
}

void MoneyJourney::addsABankAccountTypingItsOpeningBalance()
{
    Journey& j = m_journey;
    const QString name = QStringLiteral("Bank");
    STEP(j, openNewCashAccount(name));
    const QString amountRow = Strings::text("BalanceAmountTitle");
    STEP(j, j.click(amountRow));
    STEP(j, waitForKeypad(true));
    STEP(j, j.audit(QStringLiteral("opening-balance-keypad")));
    // The keypad lies beside the row, never over the bar with Save.
    STEP(j, j.canClick(Strings::text("SaveButtonTitle")));
    STEP(j, j.type(QStringLiteral("2500.50")));
    STEP(j, j.press(Qt::Key_Return));
    STEP(j, waitForKeypad(false));
    STEP(j, j.click(Strings::text("SaveButtonTitle")));
    STEP(j, j.waitForNoText(Strings::text("GuideNameTitle")));
    STEP(j, j.waitUntil([this, &name] { return account(name) != nullptr; },
                        QStringLiteral("the account to be stored")));
    BalanceLogic* accounts = logic<BalanceLogic, Balance>();
    QVERIFY(accounts != nullptr);
    QCOMPARE(accounts->getSumForObject(account(name), false), 2500.50);

    // Opened again, Escape on the keypad leaves the balance as it was.
    STEP(j, j.click(name));
    STEP(j, j.waitForText(Strings::text("SaveButtonTitle")));
    STEP(j, j.click(amountRow));
    STEP(j, waitForKeypad(true));
    STEP(j, j.type(QStringLiteral("99")));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, waitForKeypad(false));
    STEP(j, j.click(Strings::text("SaveButtonTitle")));
    STEP(j, j.waitForNoText(Strings::text("SaveButtonTitle")));
    QCOMPARE(accounts->getSumForObject(account(name), false), 2500.50);
    STEP(j, j.click(Strings::text("DoneButtonTitle")));
}

void MoneyJourney::addsAnExpenseOnTheKeypad()
{
    Journey& j = m_journey;
    // Escape leaves the form as its Cancel does.
    STEP(j, openNewTransaction());
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitForNoText(rowCaption("TransactionTypeName")));
    STEP(j, openNewTransaction());
    STEP(j, openCategories());
    STEP(j, j.click(Strings::text("CategoryOutcome_5")));
    STEP(j, waitForNoPopup());
    STEP(j, j.click(rowCaption("SumCellTitle")));
    STEP(j, enterOnKeypad(QStringLiteral("42.75")));
    // The date and account pickers open over the form and close again.
    STEP(j, j.click(rowCaption("DateItem")));
    STEP(j, j.waitUntil([] { return QApplication::activePopupWidget() != nullptr; },
                        QStringLiteral("the date picker")));
    STEP(j, j.audit(QStringLiteral("date-picker")));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, waitForNoPopup());
    STEP(j, j.click(rowCaption("CashFlowCellName")));
    STEP(j, waitForInPopup(QStringLiteral("Bank")));
    STEP(j, j.audit(QStringLiteral("account-picker")));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, waitForNoPopup());
    STEP(j, j.audit(QStringLiteral("expense")));
    STEP(j, j.click(Strings::text("SaveButtonTitle")));
    STEP(j, j.waitForNoText(rowCaption("TransactionTypeName")));
    const auto expense = newest(Transaction::Registered, [](const Transaction& t) {
        return typeOf(t) == TransactionType::Expense;
    });
    QVERIFY(expense != nullptr);
    QCOMPARE(expense->sum(), 42.75);
    QVERIFY(expense->category() != nullptr);
    QCOMPARE(expense->category()->name(), Strings::text("CategoryOutcome_5"));
    QVERIFY(expense->cashFlow() != nullptr);
    QCOMPARE(expense->cashFlow()->name(), Strings::text("Wallet"));
}

void MoneyJourney::addsAnIncomeFromANewPayee()
{
    Journey& j = m_journey;
    const QString payee = QStringLiteral("Northwind Traders");
    STEP(j, openNewTransaction());
    STEP(j, pick("TransactionTypeName", Strings::text("TransactionType_1"),
                 QStringLiteral("type-picker")));
    STEP(j, openCategories());
    STEP(j, j.click(Strings::text("CategoryIncome_1")));
    STEP(j, waitForNoPopup());
    STEP(j, j.click(rowCaption("SumCellTitle")));
    STEP(j, enterOnKeypad(QStringLiteral("1200")));
    STEP(j, j.click(Strings::text("MoreControllerTitle")));
    STEP(j, j.scrollTo(rowCaption("ClassTypeName")));
    STEP(j, j.click(rowCaption("ClassTypeName")));
    STEP(j, waitForInPopup(Strings::text("AddButtonTitle")));
    STEP(j, j.audit(QStringLiteral("class-picker")));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, waitForNoPopup());
    STEP(j, j.scrollTo(rowCaption("PayeeTitle")));
    STEP(j, j.audit(QStringLiteral("income-more")));
    STEP(j, j.click(rowCaption("PayeeTitle")));
    STEP(j, waitForInPopup(Strings::text("AddButtonTitle")));
    STEP(j, j.audit(QStringLiteral("payee-list")));
    STEP(j, j.click(Strings::text("AddButtonTitle")));
    STEP(j, waitForInPopup(Strings::text("GuideNameTitle")));
    STEP(j, j.audit(QStringLiteral("payee-editor")));
    STEP(j, j.fill(Strings::text("GuideNameTitle"), payee));
    STEP(j, j.click(Strings::text("SaveButtonTitle")));
    // The payee made in the picker is the one picked: the picker closes with it chosen.
    STEP(j, waitForNoPopup());
    STEP(j, j.waitUntil(
                [&j, &payee] {
                    const QList<QLineEdit*> fields = j.visible<QLineEdit>();
                    return std::any_of(fields.cbegin(), fields.cend(), [&payee](QLineEdit* field) {
                        return field->text() == payee;
                    });
                },
                QStringLiteral("the new payee to show in its row")));
    STEP(j, j.audit(QStringLiteral("income")));
    STEP(j, j.click(Strings::text("SaveButtonTitle")));
    STEP(j, j.waitForNoText(rowCaption("TransactionTypeName")));
    const auto income = newest(Transaction::Registered, [](const Transaction& t) {
        return typeOf(t) == TransactionType::Income;
    });
    QVERIFY(income != nullptr);
    QCOMPARE(income->sum(), 1200.0);
    QVERIFY(income->payee() != nullptr);
    QCOMPARE(income->payee()->name(), payee);
    QVERIFY(income->category() != nullptr);
    QCOMPARE(income->category()->name(), Strings::text("CategoryIncome_1"));
}

void MoneyJourney::movesMoneyBetweenTwoAccounts()
{
    Journey& j = m_journey;
    const QString savings = QStringLiteral("Savings");
    STEP(j, openNewCashAccount(savings));
    STEP(j, j.click(Strings::text("SaveButtonTitle")));
    STEP(j, j.waitUntil([this, &savings] { return account(savings) != nullptr; },
                        QStringLiteral("the second account to be stored")));
    STEP(j, j.click(Strings::text("DoneButtonTitle")));

    STEP(j, openNewTransaction());
    STEP(j, pick("TransactionTypeName", Strings::text("TransactionType_2"),
                 QStringLiteral("type-picker")));
    STEP(j, pick("SecondCachFlowCellName", savings, QStringLiteral("account-picker")));
    STEP(j, j.click(rowCaption("SumCellTitle")));
    STEP(j, enterOnKeypad(QStringLiteral("300")));
    STEP(j, j.audit(QStringLiteral("transfer")));
    STEP(j, j.click(Strings::text("SaveButtonTitle")));
    STEP(j, j.waitForNoText(rowCaption("TransactionTypeName")));
    const auto transfer = newest(Transaction::Registered, [](const Transaction& t) {
        return typeOf(t) == TransactionType::Transfer;
    });
    QVERIFY(transfer != nullptr);
    QCOMPARE(transfer->sum(), 300.0);
    QCOMPARE(transfer->secondSum(), 300.0);
    QVERIFY(transfer->cashFlow() != nullptr && transfer->secondCashFlow() != nullptr);
    QCOMPARE(transfer->cashFlow()->name(), Strings::text("Wallet"));
    QCOMPARE(transfer->secondCashFlow()->name(), savings);

    // Both accounts' registers show it.
    STEP(j, j.click(Strings::text("BalancePageTitle")));
    STEP(j, j.click(savings));
    STEP(j, j.waitForText(Strings::text("Wallet") + QStringLiteral(" > ") + savings));
    STEP(j, j.audit(QStringLiteral("register")));
    STEP(j, balancesInsideTheRegister());

    // The register's own add button opens a new transaction, which the user can cancel.
    STEP(j, j.click(Strings::text("AddButtonTitle")));
    STEP(j, j.waitForText(rowCaption("TransactionTypeName")));
    STEP(j, waitForNoPopup());
    STEP(j, j.click(Strings::text("CancelButtonTitle")));
    STEP(j, j.waitForNoText(rowCaption("TransactionTypeName")));
}

void MoneyJourney::plansAMonthlyBill()
{
    Journey& j = m_journey;
    STEP(j, openNewTransaction());
    STEP(j, j.click(Strings::text("TransactionClassTypePlanned")));
    STEP(j, j.waitForText(rowCaption("PeriodicityCellTitle")));
    STEP(j, j.audit(QStringLiteral("planned")));
    STEP(j, pick("TransactionTypeName", Strings::text("TransactionType_0"),
                 QStringLiteral("type-picker")));
    STEP(j, openCategories());
    STEP(j, j.click(Strings::text("CategoryOutcome_5")));
    STEP(j, waitForNoPopup());
    STEP(j, j.click(rowCaption("PeriodicityCellTitle")));
    const QString monthly = Strings::text("PeriodicityItem_4");
    STEP(j, waitForInPopup(monthly));
    STEP(j, j.audit(QStringLiteral("repeat-picker")));
    STEP(j, j.click(monthly));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, waitForNoPopup());
    STEP(j, j.click(rowCaption("SumCellTitle")));
    STEP(j, enterOnKeypad(QStringLiteral("80")));
    STEP(j, j.audit(QStringLiteral("bill")));
    STEP(j, j.click(Strings::text("SaveButtonTitle")));
    STEP(j, j.waitForNoText(rowCaption("TransactionTypeName")));
    const auto bill = newest(Transaction::Planned, [](const Transaction& t) {
        return typeOf(t) == TransactionType::Expense;
    });
    QVERIFY(bill != nullptr);
    QCOMPARE(bill->sum(), 80.0);
    QVERIFY(bill->periodicity() != nullptr);
    QCOMPARE(bill->periodicity()->periodicityType(), qint32(Periodicity::TypeMonthly));
    QVERIFY(bill->category() != nullptr);
    QCOMPARE(bill->category()->name(), Strings::text("CategoryOutcome_5"));
    STEP(j, j.waitForText(Strings::text("BillPayButtonTitle")));
    STEP(j, j.audit(QStringLiteral("bills-with-bill")));
}

void MoneyJourney::paysTheBillInTheBillMinder()
{
    Journey& j = m_journey;
    const auto bill = newest(Transaction::Planned, [](const Transaction& t) {
        return typeOf(t) == TransactionType::Expense;
    });
    QVERIFY2(bill != nullptr, "the monthly bill of the journey before");
    STEP(j, j.click(Strings::text("TransactionsPageTitle")));
    STEP(j, j.click(Strings::text("BillPayButtonTitle")));
    STEP(j, j.waitForText(Strings::text("BillUnpayButtonTitle")));
    STEP(j, j.audit(QStringLiteral("bill-paid")));
    const auto payment = newest(Transaction::Registered, [&bill](const Transaction& t) {
        return t.planPrimaryKey() == bill->primaryKey();
    });
    QVERIFY(payment != nullptr);
    QCOMPARE(payment->sum(), 80.0);
    QVERIFY(payment->category() != nullptr);
    QCOMPARE(payment->category()->name(), Strings::text("CategoryOutcome_5"));
}

void MoneyJourney::findsTheIncomeBySearchingItsPayee()
{
    Journey& j = m_journey;
    STEP(j, j.click(Strings::text("TransactionsPageTitle")));
    STEP(j, j.click(Strings::text("SearchButtonTitle")));
    STEP(j, j.waitForText(Strings::text("CloseButtonTitle")));
    STEP(j, j.audit(QStringLiteral("search")));
    STEP(j, j.fill(Strings::text("SearchButtonTitle"), QStringLiteral("Northwind")));
    STEP(j, j.press(Qt::Key_Return));
    // The income's row names its category and, in brackets, its payee; the register beneath
    // shows it too, so only a row of the search counts.
    const QString found =
        QStringLiteral("%1 (Northwind Traders)").arg(Strings::text("CategoryIncome_1"));
    STEP(j, j.waitUntil(
                [this, &found] {
                    QWidget* search = shownSearch();
                    for (const journey::Target& target : m_journey.findAll(found)) {
                        if (search != nullptr && search->isAncestorOf(target.widget))
                            return true;
                    }
                    return false;
                },
                QStringLiteral("the search to list the income")));
    STEP(j, j.audit(QStringLiteral("search-results")));
    STEP(j, j.click(Strings::text("CloseButtonTitle")));
    STEP(j, j.waitUntil([this] { return shownSearch() == nullptr; },
                        QStringLiteral("the search to close")));
}

QWidget* MoneyJourney::shownSearch() const
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == QLatin1String("transactionSearch") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

QTEST_MAIN(MoneyJourney)
#include "tst_moneyjourney.moc"
