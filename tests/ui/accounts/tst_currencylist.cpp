/*
 * Exercises the currency list: how it sorts currencies into sections, refreshes their rates over
 * the network and serves as a picker. Before each test init builds a new profile with seven
 * currencies; cleanup destroys it and checks that no network activity is left over. The screen
 * that asks for a refresh becomes the delegate of CurrencyLogic and has to give that place up when
 * the answer comes, when it is hidden or when it is destroyed. That delegate and the shared
 * network indicator are the state the refresh tests watch. A successful refresh talks to a local
 * TLS server, while the other refresh tests use loopback addresses that cannot answer.
 */
#include "CurrencyScreenFixture.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "support/LocalRateServer.h"
#include "ui/accounts/CurrencyConverterViewController.h"
#include "ui/accounts/CurrencyListViewController.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/accounts/CurrencyViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NetworkActivityIndicator.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

const QString kUsd = QStringLiteral("USD");

// The list as the root of a shown navigation stack, its rows loaded.
struct ShownList
{
    CurrencyListViewController* list;
    NavigationController stack;

    // The default argument is evaluated on each call, so every ShownList made without an argument
    // gets a list of its own; both members then refer to that same list.
    explicit ShownList(CurrencyListViewController* shownList = new CurrencyListViewController)
        : list(shownList)
        , stack(shownList)
    {}

    // Waiting for the favourites is enough as a sign that the rows are loaded, because init puts
    // three favourites into the profile. With a profile that has none this would time out and
    // return false.
    bool show()
    {
        stack.resize(320, 600);
        stack.show();
        return QTest::qWaitForWindowExposed(&stack) &&
               QTest::qWaitFor([this] { return !list->favoriteArray().isEmpty(); }, 60000);
    }
    // Gives nullptr when there is no currency cell at that place. The tests use the result
    // unchecked, so they must ask for rows that exist.
    CurrencyTableViewCell* cell(int section, int row) const
    {
        return qobject_cast<CurrencyTableViewCell*>(
            list->tableView()->cellForRowAtIndexPath({section, row}));
    }
    QAbstractButton* refreshButton() const
    {
        return qobject_cast<QAbstractButton*>(list->topNavigationItemView()->rightView());
    }
};

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// content.
QStringList codes(const QList<std::shared_ptr<Currency>>& currencies)
{
    QStringList found;
    for (const auto& currency : currencies)
        found.append(currency->key());
    return found;
}

// The indicator is shared by the whole process, so activity that one screen fails to end would
// still be seen here in a later test.
bool networkActive()
{
    return NetworkActivityIndicator::shared().isActive();
}

} // namespace

class CurrencyListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sectionsListEachCurrencyOnceByCode();
    void successfulRefreshShowsNewRatesAndItsTime();
    void failedRefreshShowsTheErrorAndChangesNothing_data();
    void failedRefreshShowsTheErrorAndChangesNothing();
    void pickerHandsOverTheRowAndItsDetailButtonOpensTheEditor();
    void hiddenListLeavesAnotherScreensRefreshAlone();
    void listClosedDuringItsRefreshLetsGo_data();
    void listClosedDuringItsRefreshLetsGo();

private:
    // Held by pointer so that init can build a new profile for each test and cleanup can destroy
    // it at a chosen moment.
    std::unique_ptr<test::CurrencyScreenFixture> m_fixture;
    QTemporaryDir m_tls;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// Made once for the whole run. Without the openssl tool the certificate stays null, and the test
// that needs the local server skips itself while the others still run.
void CurrencyListTest::initTestCase()
{
    test::makeLoopbackCertificate(m_tls, m_certificate, m_key);
}

// After the symbol, a row's flags say in turn whether it is the default, a favourite and a general
// currency. GBP and AUD leave them out and land among the general ones; ZAR and XAU switch all
// three off and land in the last section.
void CurrencyListTest::init()
{
    m_fixture = std::make_unique<test::CurrencyScreenFixture>();
    QVERIFY(m_fixture->profile.isValid());
    // Favourite and general currencies, one both, codes out of order.
    QVERIFY(m_fixture->useRows(
        {{kUsd, 1, QStringLiteral("$"), true, true, true},
         {QStringLiteral("EUR"), 0.9, QStringLiteral("€"), false, true, true},
         {QStringLiteral("CHF"), 0.95, QStringLiteral("Fr"), false, true, false},
         {QStringLiteral("GBP"), 0.8, QStringLiteral("£")},
         {QStringLiteral("AUD"), 1.5, QStringLiteral("A$")},
         {QStringLiteral("ZAR"), 18, QStringLiteral("R"), false, false, false},
         {QStringLiteral("XAU"), 0.0005, QStringLiteral("oz"), false, false, false}}));
}

// The profile goes before the indicator is checked, so activity that outlives the screens and the
// profile of a test fails that test and not the next one.
void CurrencyListTest::cleanup()
{
    test::closeAlerts();
    m_fixture.reset();
    QVERIFY(!networkActive());
}

// USD and EUR are both favourite and general, yet appear among the favourites and nowhere else.
// Each section is sorted by code on its own.
void CurrencyListTest::sectionsListEachCurrencyOnceByCode()
{
    ShownList shown;
    QVERIFY(shown.show());
    CurrencyListViewController* list = shown.list;
    QCOMPARE(codes(list->favoriteArray()), QStringList({"CHF", "EUR", "USD"}));
    QCOMPARE(codes(list->generalArray()), QStringList({"AUD", "GBP"}));
    QCOMPARE(codes(list->otherArray()), QStringList({"XAU", "ZAR"}));

    QStringList shownCodes;
    for (int section = 0; section < 3; ++section) {
        for (int row = 0; row < list->tableView()->numberOfRowsInSection(section); ++row)
            shownCodes.append(shown.cell(section, row)->keyLabel()->text());
    }
    // The rows are read in section order, so this checks the table itself and not just the arrays
    // behind it; » marks the default currency. EUR at 0.9 per dollar then shows as 1 / 0.9 =
    // 1.1111 dollars.
    QCOMPARE(shownCodes, QStringList({"CHF", "EUR", "» USD", "AUD", "GBP", "XAU", "ZAR"}));
    QCOMPARE(test::plainRateText(shown.cell(0, 1)->symbolLabel()->text()),
             QStringLiteral("1 € = 1.1111 $"));
    QCOMPARE(list->lastUpdateField()->text(), Strings::text("NeedToUpdate"));
}

// The server address and the trusted certificate have to be in place before the click, and the
// address is read after the server has started. The refresh then stores EUR at 0.5, which the list
// shows as 1 / 0.5 = 2.0000 dollars.
void CurrencyListTest::successfulRefreshShowsNewRatesAndItsTime()
{
    if (m_certificate.isNull())
        QSKIP("openssl is needed for the local rate server");
    test::LocalRateServer server;
    server.answer = QByteArrayLiteral("EUR=0.5;GBP=0.25");
    QVERIFY(server.start(m_certificate, m_key));
    UserDefaults::standard().setObject(server.address(), CurrencyLogic::kRateServiceAddressKey);
    // The local server uses a certificate made for this run, which no system authority vouches
    // for, so the logic has to be told to accept it.
    m_fixture->logic->setTrustedCertificates({m_certificate});

    ShownList shown;
    QVERIFY(shown.show());
    QTest::mouseClick(shown.refreshButton(), Qt::LeftButton);
    // The click alone must mark the activity and claim the delegate; no event loop has run in
    // between.
    QVERIFY(networkActive());
    QCOMPARE(m_fixture->logic->delegate(), static_cast<CurrencyLogicDelegate*>(shown.list));

    QTRY_VERIFY_WITH_TIMEOUT(!shown.list->showsNetworkActivity(), 60000);
    QCOMPARE(test::shownAlertTexts(), QStringList());
    QVERIFY(!networkActive());
    QCOMPARE(m_fixture->logic->delegate(), nullptr);
    QCOMPARE(m_fixture->storedRate(QStringLiteral("EUR")), 0.5);
    QVERIFY(shown.list->lastUpdateField()->text().startsWith(Strings::text("LastUpdate")));
    // Polled, because the row may be redrawn later than the moment the activity ends.
    QTRY_COMPARE_WITH_TIMEOUT(test::plainRateText(shown.cell(0, 1)->symbolLabel()->text()),
                              QStringLiteral("1 € = 2.0000 $"), 60000);
}

// An empty error means that any message will do: a failed connection is described in words that
// depend on the platform. The refused plain address has a fixed text of the program's own.
void CurrencyListTest::failedRefreshShowsTheErrorAndChangesNothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    QTest::newRow("plain http is refused")
        << QStringLiteral("http://127.0.0.1:1")
        << QStringLiteral("The rate service address is not usable");
    QTest::newRow("nobody answers") << QStringLiteral("https://127.0.0.1:1") << QString();
}

void CurrencyListTest::failedRefreshShowsTheErrorAndChangesNothing()
{
    QFETCH(QString, address);
    QFETCH(QString, error);
    UserDefaults::standard().setObject(address, CurrencyLogic::kRateServiceAddressKey);
    // A snapshot of the whole table, so that a failure which changes any rate is noticed, not just
    // one in a particular row.
    const QString before = m_fixture->table();
    ShownList shown;
    QVERIFY(shown.show());

    QTest::mouseClick(shown.refreshButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!test::shownAlerts().isEmpty(), 60000);
    UICustomAlertView* alert = test::shownAlerts().constFirst();
    QCOMPARE(alert->title(), Strings::text("ErrorDialogTitle"));
    if (error.isEmpty())
        QVERIFY(!alert->message().isEmpty());
    else
        QCOMPARE(alert->message(), error);
    QCOMPARE(alert->numberOfButtons(), 1);
    QCOMPARE(alert->buttonTitleAtIndex(0), QStringLiteral("OK"));

    QVERIFY(!networkActive());
    QCOMPARE(m_fixture->logic->delegate(), nullptr);
    QCOMPARE(m_fixture->table(), before);
    QCOMPARE(shown.list->lastUpdateField()->text(), Strings::text("NeedToUpdate"));
}

// The row at {0, 2} is USD, as the favourites sort to CHF, EUR, USD. Its detail button opens the
// editor and must not count as a pick; a click on the row itself hands the currency over and
// returns to the opener.
void CurrencyListTest::pickerHandsOverTheRowAndItsDetailButtonOpensTheEditor()
{
    // Pushed over its opener, as the category editor and the converter show it.
    auto* opener = new UIBaseViewController;
    NavigationController stack(opener);
    auto* list = new CurrencyListViewController;
    list->setNeedBack(true);
    QSignalSpy picked(list, &UIBaseViewController::itemSelected);
    stack.pushViewController(list, false);
    stack.resize(320, 600);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QTRY_COMPARE_WITH_TIMEOUT(list->favoriteArray().size(), 3, 60000);

    auto* usdRow =
        qobject_cast<CurrencyTableViewCell*>(list->tableView()->cellForRowAtIndexPath({0, 2}));
    QTest::mouseClick(usdRow->accessoryButton(), Qt::LeftButton);
    auto* editor = qobject_cast<CurrencyViewController*>(stack.topViewController());
    QVERIFY(editor);
    QCOMPARE(editor->currency()->key(), kUsd);
    QCOMPARE(picked.size(), 0);

    editor->backButtonClick();
    QCOMPARE(stack.topViewController(), list);
    // Looked up again because the table may have rebuilt its cells while the editor was on top.
    usdRow = qobject_cast<CurrencyTableViewCell*>(list->tableView()->cellForRowAtIndexPath({0, 2}));
    QTest::mouseClick(usdRow, Qt::LeftButton, {}, QPoint(60, 10));
    QCOMPARE(picked.size(), 1);
    // The signal's second argument carries the currency wrapped in a variant, so it is unwrapped
    // to a keyed object and then cast; a null result would mean something else was handed over.
    const auto currency =
        std::dynamic_pointer_cast<Currency>(keyedobject::fromVariant(picked.at(0).at(1)));
    QVERIFY(currency);
    QCOMPARE(currency->key(), kUsd);
    QCOMPARE(stack.topViewController(), opener);
}

void CurrencyListTest::hiddenListLeavesAnotherScreensRefreshAlone()
{
    // Nothing may reach a rate service here: a refresh that did start would fail at once.
    UserDefaults::standard().setObject(QStringLiteral("http://127.0.0.1:1"),
                                       CurrencyLogic::kRateServiceAddressKey);
    ShownList shown;
    QVERIFY(shown.show());
    // Held by pointer so that the test can destroy it while its refresh is pending.
    auto converter = std::make_unique<CurrencyConverterViewController>();

    // No event is let through between the refresh request and the checks.
    converter->refreshButtonClick();
    QCOMPARE(m_fixture->logic->delegate(), static_cast<CurrencyLogicDelegate*>(converter.get()));
    // The list is not the delegate at this point, so hiding it must leave both the delegate and
    // the activity with the converter.
    shown.stack.hide();
    QCOMPARE(m_fixture->logic->delegate(), static_cast<CurrencyLogicDelegate*>(converter.get()));
    QVERIFY(networkActive());
    QVERIFY(converter->showsNetworkActivity());

    // A destroyed screen has to withdraw as delegate, or the logic would keep a pointer to a dead
    // object.
    converter.reset();
    QCOMPARE(m_fixture->logic->delegate(), nullptr);
    QVERIFY(!networkActive());
}

void CurrencyListTest::listClosedDuringItsRefreshLetsGo_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("hidden") << false;
    QTest::newRow("destroyed") << true;
}

// Both ways of closing come right after the click, before the event loop runs again, so the list
// has to withdraw a request that has been asked for but not yet carried out.
void CurrencyListTest::listClosedDuringItsRefreshLetsGo()
{
    QFETCH(bool, destroyed);
    UserDefaults::standard().setObject(QStringLiteral("http://127.0.0.1:1"),
                                       CurrencyLogic::kRateServiceAddressKey);
    auto shown = std::make_unique<ShownList>();
    QVERIFY(shown->show());

    QTest::mouseClick(shown->refreshButton(), Qt::LeftButton);
    QVERIFY(networkActive());
    if (destroyed)
        shown.reset();
    else
        shown->stack.hide();
    QVERIFY(!networkActive());
    QCOMPARE(m_fixture->logic->delegate(), nullptr);
    // The delayed request of a list that let go asks for nothing.
    QTest::qWait(300);
    // The wait above gives a request left pending time to start. Had it started, the plain http
    // address would have been refused and an alert shown.
    QVERIFY(!m_fixture->logic->isUpdating());
    QCOMPARE(test::shownAlerts().size(), 0);
}

QTEST_MAIN(CurrencyListTest)
#include "tst_currencylist.moc"
