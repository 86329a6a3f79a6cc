#include "../../logic/BalanceTestFixture.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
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

struct LinksFixture : test::BalanceFixture
{
    BalancePtr live(qint32 kind, const QString& name)
    {
        BalancePtr balance = addAccount(kind, name);
        if (balance)
            balance->setCalculateSum(true);
        return balance;
    }

    BalancePtr deleted(qint32 kind, const QString& name)
    {
        BalancePtr balance = live(kind, name);
        if (balance && balances->deleteObject(balance, true, SyncPtr(), false, false))
            balance->setIsDeleted(true);
        settle();
        return balance;
    }
};

QStringList names(const QList<BalancePtr>& accounts)
{
    QStringList result;
    for (const BalancePtr& account : accounts)
        result.append(account->name());
    return result;
}

// Lets a closed dialog go and its screens with it.
void settleClose()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

class BalanceLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void linksOfferTheOtherSideLiveOnly_data();
    void linksOfferTheOtherSideLiveOnly();
    void togglingSetsTheLinksOnTheAccount();
    void categoryPickedAgainChangesNothing();
    void everyWayOutWithoutSaveKeepsTheStoredAccount_data();
    void everyWayOutWithoutSaveKeepsTheStoredAccount();
};

void BalanceLinksTest::linksOfferTheOtherSideLiveOnly_data()
{
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("offered");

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
    BalancePtr account = f.live(kind, QStringLiteral("Edited"));

    BalanceLinksViewController links;
    links.setItem(account);
    links.setIsEditing(true);
    links.loadViewIfNeeded();
    QCOMPARE(links.sectionHeader(BalanceLinksViewController::kLinksSection)->text(),
             Strings::text(header.toUtf8().constData()));

    AssetsLiabilitiesListViewController list(account);
    QCOMPARE(names(list.items()), offered);
}

void BalanceLinksTest::togglingSetsTheLinksOnTheAccount()
{
    LinksFixture f;
    QVERIFY(f.isValid());
    f.live(Balance::kOtherAsset, QStringLiteral("House"));
    f.live(Balance::kOtherAsset, QStringLiteral("Car"));
    BalancePtr card = f.live(Balance::kCreditCard, QStringLiteral("Visa"));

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
    list->didSelectRowAtIndexPath(list->tableView(), IndexPath{0, 1});
    list->didSelectRowAtIndexPath(list->tableView(), IndexPath{0, 0});
    list->didSelectRowAtIndexPath(list->tableView(), IndexPath{0, 1});

    QCOMPARE(names(card->linksArray()), QStringList{QStringLiteral("House")});
    QCOMPARE(links->tableView()->numberOfRowsInSection(0), 2);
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
    links.outcomeCategorySelected(food);
    links.outcomeCategorySelected(food);
    links.incomeCategorySelected(salary);
    links.incomeCategorySelected(salary);

    QCOMPARE(links.outcomeCategoryArray()->size(), 1);
    QCOMPARE(links.incomeCategoryArray()->size(), 1);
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
}

void BalanceLinksTest::everyWayOutWithoutSaveKeepsTheStoredAccount()
{
    QFETCH(QString, way);

    LinksFixture f;
    QVERIFY(f.isValid());
    BalancePtr house = f.live(Balance::kOtherAsset, QStringLiteral("House"));
    f.live(Balance::kOtherAsset, QStringLiteral("Car"));
    BalancePtr card = f.live(Balance::kCreditCard, QStringLiteral("Visa"));
    card->setLinksArray({house});
    QVERIFY(f.balances->editLinksArray(card));
    const auto storedCurrency = card->currency();
    QVERIFY(storedCurrency);
    auto other = std::make_shared<Currency>();
    other->setKey(QStringLiteral("CHF"));

    QWidget window;
    window.resize(800, 700);
    window.show();
    QPointer<BalanceViewController> editor = BalanceViewController::present(card, false, &window);
    QCoreApplication::processEvents();
    QSignalSpy closed(editor.data(), &BalanceViewController::finished);
    editor->currencySelected(other);
    AssetsLiabilitiesListViewController list(card);
    list.didSelectRowAtIndexPath(list.tableView(), IndexPath{0, 1});
    QCOMPARE(card->linksArray().size(), 2);
    QCOMPARE(card->currency(), other);

    auto* dialog = qobject_cast<QDialog*>(editor->window());
    QVERIFY(dialog);
    if (way == QLatin1String("cancel"))
        editor->cancelButtonClick();
    else if (way == QLatin1String("escape"))
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        dialog->close();
    settleClose();
    f.settle();

    QCOMPARE(closed.count(), 1);
    QVERIFY(!editor);
    QCOMPARE(card->currency()->key(), storedCurrency->key());
    QCOMPARE(names(card->linksArray()), QStringList{QStringLiteral("House")});
}

QTEST_MAIN(BalanceLinksTest)
#include "tst_balancelinks.moc"
