#include "RegisterScreenFixture.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "ui/accounts/TransactionsListViewController.h"

#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

using Register = TransactionsListViewController;

} // namespace

// The rows of a register are the profile's transaction objects while the register shows them,
// and nothing keeps them once it is closed.
class RegisterRowLifetimeTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsAreTheProfilesObjectsAndGoWithTheScreen();
};

void RegisterRowLifetimeTest::rowsAreTheProfilesObjectsAndGoWithTheScreen()
{
    test::RegisterScreenFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    QString key;
    {
        const auto expense =
            f.addTransaction(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
        QVERIFY(expense);
        key = expense->primaryKey();
    }
    f.settle();

    std::weak_ptr<Transaction> shownRow;
    {
        auto screen = f.shownRegister();
        f.showCustom(*screen, QDate(2024, 3, 1), QDate(2024, 3, 31), Register::kContentAccount,
                     cash);
        std::shared_ptr<Transaction> row;
        for (const auto& shown : screen->transactions()) {
            if (shown && shown->primaryKey() == key)
                row = shown;
        }
        QVERIFY(row);
        // What the logic answers for the key is the row on screen, edits included.
        QCOMPARE(f.logic->getObject(key), KeyedObjectPtr(row));
        shownRow = row;
    }
    f.settle();

    QTRY_VERIFY_WITH_TIMEOUT(shownRow.expired(), 10000);
    const auto reread = std::dynamic_pointer_cast<Transaction>(f.logic->getObject(key));
    QVERIFY(reread);
    QCOMPARE(reread->sum(), 30.0);
    QCOMPARE(reread->cashFlow(), cash);
}

QTEST_MAIN(RegisterRowLifetimeTest)
#include "tst_registerrowlifetime.moc"
