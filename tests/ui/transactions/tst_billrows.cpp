#include "TransactionEditorFixture.h"
#include "foundation/Clock.h"
#include "foundation/KeyedObject.h"
#include "foundation/RoundingMethods.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/transactions/BillMainderCheckButton.h"
#include "ui/transactions/BillTableViewCell.h"
#include "ui/transactions/TransactionTableViewCell.h"

#include <QtTest>

#include <memory>

using namespace dorvask;
using namespace dorvask::test;

using TransactionPtr = std::shared_ptr<Transaction>;

namespace {

// Noon on a plain weekday, so "two days ago" and "tomorrow" never cross a month or a zone change.
const QDateTime kNow(QDate(2024, 3, 20), QTime(12, 0));

enum AccountChoice
{
    CashFlowForeign,
    AssetForeign,
    NoAccount,
};

// A picture the program really draws, not the marked box that stands in for a missing or
// unreadable one.
bool isDrawnPicture(const QString& name)
{
    const QPixmap picture = KitImages::imageNamed(name);
    const QPixmap missing = KitImages::imageNamed(QStringLiteral("noSuchRowPicture.png"));
    return KitImages::hasImage(name) && !picture.isNull() && picture.toImage() != missing.toImage();
}

// Whether the widget's own painting leaves any visible pixel on a clear canvas.
bool paintsSomething(QWidget* widget)
{
    QImage canvas(widget->size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    widget->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(canvas.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

class BillRowsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TransactionEditorFixture> f;
    std::unique_ptr<ScopedFixedClock> clock;

    TransactionPtr bill(qint32 classType, const QDateTime& date,
                        qint32 identifier = TransactionType::Expense, double sum = 10)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(f->types->getTransactionTypeByIdentifier(identifier));
        t->setTransactionClassType(classType);
        t->setCashFlow(f->cash);
        t->setCategory(f->food);
        t->setSum(sum);
        t->setDate(date);
        t->setPeriodicity(nullptr);
        return t;
    }

    // A bill row the size the bill minder gives it, on screen so that it lays itself out.
    static std::unique_ptr<BillTableViewCell> shownCell(const TransactionPtr& t, double height = 67)
    {
        auto cell = std::make_unique<BillTableViewCell>();
        cell->resize(700, int(height));
        cell->setItem(keyedobject::toVariant(t));
        cell->show();
        QCoreApplication::processEvents();
        return cell;
    }

private slots:
    void init()
    {
        clock = std::make_unique<ScopedFixedClock>(kNow);
        f = std::make_unique<TransactionEditorFixture>();
        QVERIFY(f->isValid());
    }
    void cleanup()
    {
        f.reset();
        clock.reset();
    }

    void sumColourFollowsType_data()
    {
        QTest::addColumn<qint32>("identifier");
        QTest::addColumn<double>("sum");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("adjustment down") << qint32(TransactionType::BalanceAdjustment) << -10.0
                                         << TransactionTableViewCell::kExpenseColor;
        QTest::newRow("adjustment up") << qint32(TransactionType::BalanceAdjustment) << 10.0
                                       << TransactionTableViewCell::kIncomeColor;
        QTest::newRow("transfer") << qint32(TransactionType::Transfer) << 10.0
                                  << TransactionTableViewCell::kNeutralColor;
        QTest::newRow("opening balance") << qint32(TransactionType::OpeningBalance) << -10.0
                                         << TransactionTableViewCell::kNeutralColor;
        QTest::newRow("borrowing")
            << qint32(TransactionType::Borrowing) << 10.0 << TransactionTableViewCell::kIncomeColor;
        QTest::newRow("repayment") << qint32(TransactionType::Repayment) << 10.0
                                   << TransactionTableViewCell::kExpenseColor;
    }
    void sumColourFollowsType()
    {
        QFETCH(qint32, identifier);
        QFETCH(double, sum);
        QFETCH(QColor, colour);
        TransactionTableViewCell cell;
        cell.resize(600, 60);
        cell.setItem(keyedobject::toVariant(bill(Transaction::Registered, kNow, identifier, sum)));
        QCOMPARE(cell.sumLabel()->textColor(), colour);
        QCOMPARE(cell.sumLabel()->text(),
                 RoundingMethods::bankingRoundingString(sum, f->cash->currencySymbol()));
    }

    // The amount is written in the currency of the account the transaction is booked on first,
    // then of the asset it is about, else of the profile.
    void currencySymbolFollowsAccounts_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("foreign");
        QTest::newRow("cash-flow account") << int(CashFlowForeign) << true;
        QTest::newRow("asset only") << int(AssetForeign) << true;
        QTest::newRow("no account") << int(NoAccount) << false;
    }
    void currencySymbolFollowsAccounts()
    {
        QFETCH(int, choice);
        QFETCH(bool, foreign);
        const auto shares = f->addAccountIn(2, QStringLiteral("Shares"), f->foreignCurrency);
        QVERIFY(shares);
        QVERIFY(f->foreignCurrency->symbol() != f->homeCurrency->symbol());
        auto t = bill(Transaction::Registered, kNow, TransactionType::AssetPurchase, 12.5);
        t->setCashFlow(choice == CashFlowForeign ? f->foreignCash : nullptr);
        t->setAssets(choice == NoAccount ? nullptr : shares);
        TransactionTableViewCell cell;
        cell.setItem(keyedobject::toVariant(t));
        const QString symbol = foreign ? f->foreignCurrency->symbol() : f->homeCurrency->symbol();
        QCOMPARE(cell.sumLabel()->text(), RoundingMethods::bankingRoundingString(12.5, symbol));
    }

    void secondLineLeavesOutTheDateOfATemplate()
    {
        const QString typeName =
            f->types->getTransactionTypeByIdentifier(TransactionType::Expense)->name();
        TransactionTableViewCell cell;
        cell.setItem(keyedobject::toVariant(bill(Transaction::Template, kNow)));
        QCOMPARE(cell.otherLabel()->text(), typeName);
        cell.setItem(keyedobject::toVariant(bill(Transaction::Registered, kNow)));
        QVERIFY(cell.otherLabel()->text().endsWith(QStringLiteral(" - ") + typeName));
        QVERIFY(cell.otherLabel()->text().size() > typeName.size() + 3);
        // Anything that is not a transaction empties the row.
        cell.setItem(QVariant(QStringLiteral("not a transaction")));
        QVERIFY(cell.titleLabel()->text().isEmpty());
        QVERIFY(cell.sumLabel()->text().isEmpty());
        QVERIFY(cell.otherLabel()->text().isEmpty());
    }

    // Payee names come from users, bank files and peers: markup in them reads as typed.
    void payeeWithMarkupReadsAsTyped()
    {
        const QString name = QStringLiteral("<b>Bob</b> & <img src=x>");
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        auto t = bill(Transaction::Planned, kNow.addDays(2));
        t->setPayee(payee);
        const auto cell = shownCell(t);
        bool shown = false;
        for (const QLabel* label : cell->findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            shown = shown || label->text().contains(name);
        }
        QVERIFY(shown);
    }

    void stateFillAndCheckFollowClassAndDate_data()
    {
        QTest::addColumn<qint32>("classType");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("check");
        const qint64 day = 24 * 3600;
        QTest::newRow("planned two days ago")
            << qint32(Transaction::Planned) << -2 * day << "cellFillOverdue.png"
            << "overdueButton.png";
        QTest::newRow("planned a minute ago")
            << qint32(Transaction::Planned) << qint64(-60) << "cellFillOverdue.png"
            << "overdueButton.png";
        QTest::newRow("planned tomorrow")
            << qint32(Transaction::Planned) << day << "cellFillPlan.png"
            << "plannedButton.png";
        QTest::newRow("automatic two days ago")
            << qint32(Transaction::Automatic) << -2 * day << "cellFillPlan.png"
            << "plannedButton.png";
        QTest::newRow("registered")
            << qint32(Transaction::Registered) << -2 * day << "cellFillPaid.png"
            << "registeredButton.png";
    }
    void stateFillAndCheckFollowClassAndDate()
    {
        QFETCH(qint32, classType);
        QFETCH(qint64, offset);
        QFETCH(QString, fill);
        QFETCH(QString, check);
        auto cell = shownCell(bill(classType, kNow.addSecs(offset)));
        QCOMPARE(cell->fillImageName(), fill);
        QCOMPARE(cell->hazeImageView()->imageName(), fill);
        QCOMPARE(cell->registerCheckButton()->imageName(), check);
        QVERIFY(isDrawnPicture(fill));
        QVERIFY(isDrawnPicture(check));
        // The picture reaches the screen (a paid bill's own check may be hidden, so a loose one).
        BillMainderCheckButton drawn;
        drawn.resize(61, 61);
        drawn.setSectionType(cell->registerCheckButton()->sectionType());
        QVERIFY(paintsSomething(&drawn));
    }

    void unknownSectionTypeKeepsFillAndDropsCheckPicture()
    {
        auto cell = shownCell(bill(Transaction::Planned, kNow.addDays(1)));
        cell->setSectionType(7);
        QCOMPARE(cell->fillImageName(), QStringLiteral("cellFillPlan.png"));
        QCOMPARE(cell->hazeImageView()->imageName(), QStringLiteral("cellFillPlan.png"));
        QVERIFY(cell->registerCheckButton()->imageName().isEmpty());
        QCOMPARE(cell->registerCheckButton()->sectionType(), 7);
        QVERIFY(!paintsSomething(cell->registerCheckButton()));
    }

    // Only bills the user can still pay or take back carry a check; without one its square
    // collapses so nothing can be tapped there.
    void checkShowsOnlyForBillsThatCanChange_data()
    {
        QTest::addColumn<qint32>("classType");
        QTest::addColumn<int>("series"); // 0 none, 1 the live series, 2 a series that is gone
        QTest::addColumn<bool>("shown");
        QTest::newRow("planned") << qint32(Transaction::Planned) << 0 << true;
        QTest::newRow("imported") << qint32(Transaction::Imported) << 0 << false;
        QTest::newRow("registered on its own") << qint32(Transaction::Registered) << 0 << false;
        QTest::newRow("registered of a gone series")
            << qint32(Transaction::Registered) << 2 << false;
        QTest::newRow("registered of a live series")
            << qint32(Transaction::Registered) << 1 << true;
    }
    void checkShowsOnlyForBillsThatCanChange()
    {
        QFETCH(qint32, classType);
        QFETCH(int, series);
        QFETCH(bool, shown);
        auto t = bill(classType, kNow.addDays(-1));
        if (series == 1)
            t->setPlanPrimaryKey(f->plan->primaryKey());
        else if (series == 2)
            t->setPlanPrimaryKey(TransactionEditorFixture::newKey());
        if (series != 0)
            t->setPlanDate(t->date());
        auto cell = shownCell(t);
        BillMainderCheckButton* check = cell->registerCheckButton();
        QCOMPARE(!check->isHidden(), shown);
        QCOMPARE(check->item(), t);
        QCOMPARE(check->size().isEmpty(), !shown);
        if (shown)
            QCOMPARE(check->height(), 61); // the plate's height
    }

    // A reused row that moves from a bill without a check to one with a check gets its square
    // back at once, not only on the next layout pass.
    void reusedRowPlacesTheCheckForTheNewItem()
    {
        auto cell = shownCell(bill(Transaction::Imported, kNow));
        QVERIFY(cell->registerCheckButton()->size().isEmpty());
        cell->setItem(keyedobject::toVariant(bill(Transaction::Planned, kNow.addDays(1))));
        QVERIFY(!cell->registerCheckButton()->isHidden());
        QCOMPARE(cell->registerCheckButton()->size(), QSize(61, 61));
    }

    void billRowLayout()
    {
        auto cell = shownCell(bill(Transaction::Planned, kNow.addDays(1)));
        const double contentWidth = cell->contentView()->width();
        const QRectF plate = cell->backgroundItemImageView()->frame();
        QCOMPARE(plate, QRectF(6, 6, contentWidth - 10, 61));
        QCOMPARE(cell->backgroundItemImageView()->imageName(),
                 QStringLiteral("IPad_budzhet_cell.png"));
        QVERIFY(isDrawnPicture(QStringLiteral("IPad_budzhet_cell.png")));
        // The check lies inside the plate, and the texts stop before it.
        const QRect check = cell->registerCheckButton()->geometry();
        QCOMPARE(check, QRect(int(std::round(plate.right() - 61 - 3)), 6, 61, 61));
        QVERIFY(cell->rect().contains(check));
        QVERIFY(cell->titleLabel()->frame().right() <= check.left());
        QCOMPARE(cell->titleLabel()->frame().y(), 7.0);
        QCOMPARE(cell->sumLabel()->frame().y(), 27.0);
        QCOMPARE(cell->otherLabel()->frame().y(), 47.0);
        // Bill minder rows have no room for the account line.
        QVERIFY(cell->cashFlowLabel()->frame().size().isEmpty());
        QVERIFY(cell->cashFlowLabel()->isHidden());

        // A taller row shows it, under the title's column.
        auto tall = shownCell(bill(Transaction::Planned, kNow.addDays(1)), 90);
        QVERIFY(!tall->cashFlowLabel()->frame().size().isEmpty());
        QCOMPARE(tall->cashFlowImage()->frame().x(), tall->titleLabel()->frame().x());
        QVERIFY(tall->cashFlowLabel()->text().startsWith(f->cash->name()));
    }

    // Showing a planned bill that has fallen due makes the logic look for it among the overdue
    // ones, unless the owning list has turned that off while it changes bills itself.
    void showingAnOverdueBillAsksForTheOverdueLookUp_data()
    {
        QTest::addColumn<bool>("recalculate");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void showingAnOverdueBillAsksForTheOverdueLookUp()
    {
        QFETCH(bool, recalculate);
        const auto due =
            f->logic->getOverdueTransactionArrayFrom(kNow.addDays(-6), kNow.addDays(-4));
        QCOMPARE(due.size(), 1); // the series' 15 March occurrence
        QCOMPARE(f->logic->getOverdueTransactionArrayCount(), 0);
        BillTableViewCell cell;
        QVERIFY(cell.recalculateOverdueTransactionsIfNeed());
        cell.setRecalculateOverdueTransactionsIfNeed(recalculate);
        cell.setItem(keyedobject::toVariant(due.first()));
        f->logic->qReloadNotification().waitUntilIdle();
        QCOMPARE(f->logic->getOverdueTransactionArrayCount() > 0, recalculate);
    }
};

QTEST_MAIN(BillRowsTest)
#include "tst_billrows.moc"
