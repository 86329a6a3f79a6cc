/*
 * Tests the form that connects an account to its bank, together with its pickers for the bank, the
 * start date and the bank account. A loopback OFX server plays the bank; init starts a new one for
 * each test, and OfxClient is told to trust its certificate. SettingsFixture supplies the profile,
 * a fixed clock and recorders for alerts and analytics, while OpenForm shows the form and records
 * what it hands over through itemSelected. Bank requests run in the background, so the tests wait
 * for a state of the form or the server before they check. A test that needs another reply or a
 * delay sets defaultReply before the request goes out.
 */
#include "../../logic/BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "platform/Analytics.h"
#include "platform/KeychainBackend.h"
#include "platform/OfxClient.h"
#include "support/LocalOfxServer.h"
#include "support/LocalRateServer.h"
#include "support/Screenshots.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/AccountListViewController.h"
#include "ui/accounts/BankSearchViewController.h"
#include "ui/accounts/DirectConnectLinks.h"
#include "ui/accounts/DirectConnectSettingsViewController.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIDateTimeEditViewController.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UISwitchTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace dorvask;

namespace {

using BalancePtr = std::shared_ptr<Balance>;
using Row = DirectConnectSettingsViewController::Row;

// DORVASK_OFX_FIXTURES has to be a quoted string, because the compiler joins it with the literal
// beside it; the file name then replaces %1.
QString ofxFixture(const char* name)
{
    return QStringLiteral(DORVASK_OFX_FIXTURES "/%1").arg(QLatin1String(name));
}

// Monday 20 May 2024, noon on the device's clock.
QDateTime settingsNow()
{
    return test::day(2024, 5, 20, 12);
}

// Builds the alert expected for an empty row: the general message with that row's title put in.
QString emptyItem(const char* titleKey)
{
    return Strings::text("ErrorEmptyItem").arg(Strings::text(titleKey));
}

// The form in a navigation stack over a screen of its own, as the account editor pushes it, or
// presented alone as the accounts list does; shown as a window either way.
struct OpenForm
{
    // Members are destroyed in reverse order, so the spy goes before the stack that holds the
    // form.
    std::unique_ptr<NavigationController> stack;
    // A QPointer, because closing the form may delete it; it then turns null instead of dangling,
    // and isOpen() can still be asked.
    QPointer<DirectConnectSettingsViewController> form;
    std::unique_ptr<QSignalSpy> answers;

    // The spy is attached before the form is pushed, so no answer can be missed. The plain
    // controller at the bottom gives the form something to return to when it closes, and
    // processing events lets the first layout finish.
    OpenForm(BalancePtr account, const OfxBankInfo& bank, const OfxAccount& bankAccount,
             const QDateTime& from, bool on)
    {
        form = new DirectConnectSettingsViewController(std::move(account), bank, bankAccount, from,
                                                       on);
        answers = std::make_unique<QSignalSpy>(form.data(), &UIBaseViewController::itemSelected);
        stack = std::make_unique<NavigationController>(new UIBaseViewController);
        stack->resize(540, 620);
        stack->show();
        stack->pushViewController(form, false);
        QCoreApplication::processEvents();
    }

    // Calls the table's handler directly instead of clicking, so it gets through even while the
    // table is disabled. A failed QVERIFY here leaves this helper alone; the calling test is
    // marked as failed but runs on.
    void select(Row row)
    {
        const std::optional<IndexPath> place = form->indexPathOfRow(row);
        QVERIFY(place);
        form->didSelectRowAtIndexPath(form->tableView(), *place);
    }

    // Sets the texts without key events, so neither row sees a return key that would start picking
    // a bank account.
    void typeSignOn(const QString& user, const QString& password)
    {
        form->userCell()->textField()->setText(user);
        form->passwordCell()->textField()->setText(password);
    }

    [[nodiscard]] bool isOpen() const { return form && stack->viewControllers().contains(form); }

    [[nodiscard]] QString bankAccountText() const
    {
        return form->bankAccountCell()->textField()->text();
    }

    // What the form handed over on its last answer.
    [[nodiscard]] std::optional<DirectConnectSettings> lastSettings() const
    {
        // An empty result means either that nothing was handed over or that the answer carried no
        // settings, as after Cancel. Tests that must tell the two apart look at the size of
        // answers.
        if (answers->isEmpty())
            return std::nullopt;
        const QVariant item = answers->last().at(1).value<QVariant>();
        if (!item.canConvert<DirectConnectSettings>())
            return std::nullopt;
        return item.value<DirectConnectSettings>();
    }
};

// Adds to the balance fixture what the form reads from global places. The server is a reference
// and must outlive the fixture.
struct SettingsFixture : test::BalanceFixture
{
    test::LocalOfxServer& server;
    ScopedFixedClock clock{settingsNow()};
    std::shared_ptr<RecordingAnalyticsSink> analytics = std::make_shared<RecordingAnalyticsSink>();

    // The formatters belong to this profile but are installed globally, as is the analytics sink.
    // The destructor takes both out again while the profile, a base class member, still exists.
    explicit SettingsFixture(test::LocalOfxServer& bankServer)
        : server(bankServer)
    {
        Formatters::setOpenProfileFormatters(profile->provider().formatters());
        Analytics::instance().setSink(analytics);
    }
    ~SettingsFixture()
    {
        Analytics::instance().setSink(nullptr);
        Formatters::setOpenProfileFormatters(nullptr);
    }
    // The destructor of a copy would clear the global formatters and the sink while the first
    // fixture still relies on them.
    SettingsFixture(const SettingsFixture&) = delete;
    SettingsFixture& operator=(const SettingsFixture&) = delete;

    [[nodiscard]] QStringList eventNames() const
    {
        QStringList names;
        for (const AnalyticsEvent& event : analytics->events())
            names.append(event.name);
        return names;
    }

    // Points at the loopback server, so requests for this bank stay on the machine. Sets neither
    // user nor password; tests that need a sign-on add it.
    [[nodiscard]] OfxBankInfo userBank(const QString& name = QStringLiteral("Oak Savings")) const
    {
        OfxBankInfo bank = OfxBankInfo::make();
        bank.bankName = name;
        bank.fiId = QStringLiteral("4321");
        bank.fiOrg = QStringLiteral("OAK");
        bank.fiUrl = server.address();
        return bank;
    }

    // The same bank's data at another server.
    [[nodiscard]] OfxBankInfo bankElsewhere() const
    {
        // Its address differs from the loopback server's, which is what makes the form drop a
        // password. The tests choose it where the password row ends up empty, so no request is
        // sent there.
        OfxBankInfo bank = userBank(QStringLiteral("Prairie Bank"));
        bank.fiUrl = QStringLiteral("https://ofx.prairie.example/ofx");
        bank.institutionId = 12;
        return bank;
    }

    // The form shows this account as "Old checking (XXXX0000)": each digit of the number but the
    // last four becomes an X.
    [[nodiscard]] static OfxAccount checking()
    {
        return OfxAccount::initBankingAccount(QStringLiteral("99990000"), 1,
                                              QStringLiteral("121000248"),
                                              QStringLiteral("Old checking"));
    }
};

} // namespace

class DirectConnectSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstConnectionProposesTheDayAfterTheNewestTransaction_data();
    void firstConnectionProposesTheDayAfterTheNewestTransaction();
    void bankAccountRowNeedsTheSignOnFirst();
    void futureStartDateCannotBeSaved();
    void switchedOffSavesWithoutChecks();
    void clearingTheDateMeansAllDates();
    void pickersOpenInPopoversAndAnswerThere();
    void privacyLineAndInformationButtonOpenTheirPages();

    void demoBankFillsOnlyEmptySignOnRows_data();
    void demoBankFillsOnlyEmptySignOnRows();
    void choosingABankTakesTheLastAccountItReports();
    void returnInThePasswordRowPicksTheBankAccount();
    void passwordStaysWithItsAddress_data();
    void passwordStaysWithItsAddress();
    void ownPickKeepsTheScreenAliveAndDropsALateAnswer();
    void failedOwnPickChangesNothing();

    void pickerListsTheBanksAccountsInItsOrder();
    void refusedSignOnIsShownAndKeepsTheBankAccount();
    void closedPickerDropsItsAnswer();

    void fromTheAccountsListTheAccountComesFirst();
    void fromTheAccountsListSaveStoresIntoTheAccount();
    void failedAccountSaveKeepsTheForm();

private:
    QTemporaryDir m_certificateFolder;
    QSslCertificate m_certificate;
    QSslKey m_key;
    // Renewed by init, so the list of requests and the reply settings start afresh in each test.
    std::unique_ptr<test::LocalOfxServer> m_server;
    // The web pages the form asked to open, recorded here in place of a browser and emptied before
    // each test.
    QList<QUrl> m_opened;
};

// The certificate is made once for the whole run. A failure here stops the run before the first
// test, since every test starts the server with it. The opener captures this object and stays in
// place for all the tests.
void DirectConnectSettingsTest::initTestCase()
{
    test::makeLoopbackCertificate(m_certificateFolder, m_certificate, m_key);
    QVERIFY2(!m_certificate.isNull(), "the openssl tool is missing");
    DirectConnectLinks::setOpener([this](const QUrl& url) {
        m_opened.append(url);
        return true;
    });
}

// The reply set here reports three accounts, the last of them a credit card ending in 8888. Tests
// replace it or add a delay after this.
void DirectConnectSettingsTest::init()
{
    OfxClient::setTrustedCertificates({m_certificate});
    m_server = std::make_unique<test::LocalOfxServer>();
    QVERIFY(m_server->start(m_certificate, m_key));
    m_server->defaultReply = test::LocalOfxServer::fixture(ofxFixture("accountinfo_three.sgml"));
    m_opened.clear();
    PopoverController::clear();
}

// The order matters: a request still running needs the server, so background work ends first, its
// queued results are then delivered, and after that the server and the trust in its certificate
// go.
void DirectConnectSettingsTest::cleanup()
{
    QVERIFY(test::waitForBackgroundIdle());
    QCoreApplication::processEvents();
    m_server.reset();
    OfxClient::setTrustedCertificates({});
}

// The proposal is midnight of the following day: a newest transaction on 9 May at 14:00 gives 10
// May at 0:00. One made today would give 21 May, so it is held at today, 20 May. Without
// transactions the date stays invalid, which stands for all dates.
void DirectConnectSettingsTest::firstConnectionProposesTheDayAfterTheNewestTransaction_data()
{
    QTest::addColumn<QDateTime>("newest");
    QTest::addColumn<QDateTime>("proposed");

    QTest::newRow("newest on 9 May") << test::day(2024, 5, 9, 14) << test::day(2024, 5, 10, 0);
    QTest::newRow("newest today, not tomorrow")
        << test::day(2024, 5, 20, 10) << test::day(2024, 5, 20, 0);
    QTest::newRow("no transaction") << QDateTime() << QDateTime();
}

void DirectConnectSettingsTest::firstConnectionProposesTheDayAfterTheNewestTransaction()
{
    QFETCH(QDateTime, newest);
    QFETCH(QDateTime, proposed);

    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Checking"));
    QVERIFY(cash);
    // The two transactions differ in kind and lie three days apart, for example 6 and 9 May, so
    // the proposal has to come from the later one whichever kind it is.
    if (newest.isValid()) {
        QVERIFY(f.addTransaction(TransactionType::Expense, cash, 12, newest.addDays(-3)));
        QVERIFY(f.addTransaction(TransactionType::Income, cash, 40, newest));
    }

    OpenForm open(cash, OfxBankInfo(), OfxAccount(), QDateTime(), false);
    // Without a bank the form takes this as a first connection: it leaves out the on/off row and
    // treats the connection as switched on, although the constructor was given false.
    QVERIFY(open.form->firstUseDirectConnect());
    QVERIFY(!open.form->indexPathOfRow(Row::UseDirectConnect));
    QVERIFY(!open.form->useDirectConnectCell());
    QVERIFY(open.form->settings().useDirectConnect);
    QCOMPARE(open.form->ofxUpdateFromDate(), proposed);
    QCOMPARE(open.form->updateFromCell()->name()->text(),
             proposed.isValid()
                 ? f.profile->provider().formatters()->mediumDateNoTimeString(proposed)
                 : Strings::text("AllDatesText"));
}

void DirectConnectSettingsTest::bankAccountRowNeedsTheSignOnFirst()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OfxBankInfo bank = f.userBank();
    // The user is filled in and the password is not, so the alert has to name the password row.
    // Neither the picker nor a request may follow.
    bank.ofxUser = QStringLiteral("alice");
    OpenForm open(nullptr, bank, OfxAccount(), QDateTime(), true);

    open.select(Row::BankAccount);
    QCoreApplication::processEvents();

    QCOMPARE(f.shell->alerts(), QStringList{emptyItem("PasswordCellTitle")});
    QVERIFY(!open.form->currentPopover());
    QVERIFY(m_server->requests.isEmpty());
}

void DirectConnectSettingsTest::futureStartDateCannotBeSaved()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    // The clock stands at 20 May, so this date is one day too late. Bank, account and sign-on are
    // all filled in, which leaves the date as the sole reason for the refusal.
    OpenForm open(nullptr, f.userBank(), SettingsFixture::checking(), test::day(2024, 5, 21, 0),
                  true);
    open.typeSignOn(QStringLiteral("alice"), QStringLiteral("pw"));

    open.form->saveButtonClick();

    QCOMPARE(f.shell->alerts(), QStringList{Strings::text("ErrorIncorrectDate")});
    QVERIFY(open.isOpen());
    QCOMPARE(open.answers->size(), 0);
}

// With a bank already set this is not a first connection, so the on/off row exists. Switched off,
// the form saves although sign-on and bank account are missing, and hands over the bank it was
// given, with service type 0 standing for no bank account.
void DirectConnectSettingsTest::switchedOffSavesWithoutChecks()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OpenForm open(nullptr, f.userBank(), OfxAccount(), QDateTime(), false);
    QVERIFY(open.form->useDirectConnectCell());
    QVERIFY(!open.form->useDirectConnectCell()->isOn());

    open.form->saveButtonClick();
    QCoreApplication::processEvents();

    QVERIFY(f.shell->alerts().isEmpty());
    QCOMPARE(f.eventNames(), QStringList{QStringLiteral("Preference Direct Connect")});
    const std::optional<DirectConnectSettings> result = open.lastSettings();
    QVERIFY(result);
    QVERIFY(!result->useDirectConnect);
    QCOMPARE(result->bankInfo.bankName, QStringLiteral("Oak Savings"));
    QCOMPARE(result->bankInfo.ofxUser, QString());
    QCOMPARE(result->ofxAccount.serviceType, 0);
    QVERIFY(!result->ofxUpdateFromDate.isValid());
    QVERIFY(!open.isOpen());
}

void DirectConnectSettingsTest::clearingTheDateMeansAllDates()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OpenForm open(nullptr, f.userBank(), SettingsFixture::checking(), test::day(2024, 5, 2, 15),
                  true);
    // The form keeps whole days: 15:00 on 2 May has become midnight.
    QCOMPARE(open.form->ofxUpdateFromDate(), test::day(2024, 5, 2, 0));
    ItemTableViewCell* row = open.form->updateFromCell();
    QVERIFY(!row->clearButton()->isHidden());

    // The clear button sits in the row that opens the date editor, so its click must empty the
    // date without also opening the popover.
    QTest::mouseClick(row->clearButton(), Qt::LeftButton);
    QCOMPARE(row->name()->text(), Strings::text("AllDatesText"));
    QVERIFY(row->clearButton()->isHidden());
    QVERIFY(!open.form->currentPopover());

    open.typeSignOn(QStringLiteral("alice"), QStringLiteral("pw"));
    open.form->saveButtonClick();
    const std::optional<DirectConnectSettings> result = open.lastSettings();
    QVERIFY(result);
    QVERIFY(result->useDirectConnect);
    // An invalid date is how the settings say that all transactions are wanted; it must not stop
    // the save.
    QVERIFY(!result->ofxUpdateFromDate.isValid());
    QCOMPARE(result->bankInfo.ofxPassword, QStringLiteral("pw"));
}

// The pickers' answers are emitted by hand, just as their own screens would send them, so this
// covers how the form takes an answer and closes the popover, not how a bank or day is found.
void DirectConnectSettingsTest::pickersOpenInPopoversAndAnswerThere()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OpenForm open(nullptr, OfxBankInfo(), OfxAccount(), QDateTime(), false);

    // The bank search, 320 by 410, answers with the chosen bank and goes away.
    open.select(Row::Bank);
    QCoreApplication::processEvents();
    PopoverController* popover = open.form->currentPopover();
    QVERIFY(popover);
    QCOMPARE(popover->popoverContentSize(), QSize(320, 410));
    QCOMPARE(popover->arrowDirection(), UIPopover::ArrowDirection::Left);
    auto* search = popover->findChild<BankSearchViewController*>();
    QVERIFY(search);
    emit search->itemSelected(search, QVariant::fromValue(f.bankElsewhere()));
    QVERIFY(!open.form->currentPopover());
    QCOMPARE(open.form->bankCell()->textField()->text(), QStringLiteral("Prairie Bank"));
    QCOMPARE(open.form->bankCell()->detailTextLabel()->text(),
             QStringLiteral("https://ofx.prairie.example/ofx"));

    // The date editor starts today, offers no later day, and its answer is the row's day.
    QVERIFY(!open.form->ofxUpdateFromDate().isValid());
    open.select(Row::UpdateFrom);
    QCoreApplication::processEvents();
    // Opening the editor on an empty date already puts today into the row, at midnight, before any
    // answer arrives.
    QCOMPARE(open.form->ofxUpdateFromDate(), test::day(2024, 5, 20, 0));
    QVERIFY(open.form->currentPopover());
    auto* dates = open.form->currentPopover()->findChild<UIDateTimeEditViewController*>();
    QVERIFY(dates);
    QVERIFY(!dates->showTime());
    // The limit is the present moment, noon on 20 May, so tomorrow cannot be chosen.
    QCOMPARE(dates->datePicker()->maximumDateTime(), settingsNow());
    // The answer carries the time 17:00, which the form drops to keep the start of the day.
    emit dates->itemSelected(dates, QVariant(test::day(2024, 4, 30, 17)));
    QCOMPARE(open.form->ofxUpdateFromDate(), test::day(2024, 4, 30, 0));

    // Turning the window closes what is open.
    open.stack->resize(900, 500);
    QCoreApplication::processEvents();
    QVERIFY(!open.form->currentPopover());
}

// The line is 20 high and starts 28 above the lower edge, which leaves 8 below it. The button
// starts 32 from the right edge and shares the line's vertical centre.
void DirectConnectSettingsTest::privacyLineAndInformationButtonOpenTheirPages()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OpenForm open(nullptr, OfxBankInfo(), OfxAccount(), QDateTime(), false);
    QLabel* privacy = open.form->privacyLabel();
    QVERIFY(privacy);
    QCOMPARE(privacy->text(), Strings::text("PrivacyTitle"));
    const QRect line = privacy->geometry();
    QCOMPARE(line.height(), 20);
    QCOMPARE(line.top(), open.form->height() - 28);
    QCOMPARE(open.form->helpButton()->geometry().left(), open.form->width() - 32);
    QCOMPARE(open.form->helpButton()->geometry().center().y(), line.center().y());

    QTest::mouseClick(privacy, Qt::LeftButton);
    QTest::mouseClick(open.form->helpButton(), Qt::LeftButton);
    // The recorded order follows the two clicks, so this also shows that each control opens its
    // own page.
    QCOMPARE(m_opened, (QList<QUrl>{DirectConnectLinks::privacyAddress(),
                                    DirectConnectLinks::helpAddress()}));
}

// The demo sign-on is filled into empty rows, and what the user typed is left alone.
void DirectConnectSettingsTest::demoBankFillsOnlyEmptySignOnRows_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("filled");

    QTest::newRow("empty rows") << QString() << QString() << true;
    QTest::newRow("typed rows") << QStringLiteral("alice") << QStringLiteral("pw") << false;
}

void DirectConnectSettingsTest::demoBankFillsOnlyEmptySignOnRows()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, filled);

    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OpenForm open(nullptr, OfxBankInfo(), OfxAccount(), QDateTime(), false);
    open.typeSignOn(user, password);

    open.form->bankChosen(OfxBankInfo::demoBankInfo());

    const QString filler = DirectConnectLinks::demoSignOnText();
    QVERIFY(!filler.isEmpty());
    QCOMPARE(open.form->userCell()->textField()->text(), filled ? filler : user);
    QCOMPARE(open.form->passwordCell()->textField()->text(), filled ? filler : password);
    // The demo bank's account arrives in both cases, and the next check shows that the server was
    // not asked for it.
    QTRY_COMPARE(open.bankAccountText(), QStringLiteral("CHECKING (XXXXXX4-00)"));
    QVERIFY(m_server->requests.isEmpty());
}

// With a sign-on present, choosing a bank makes the form ask for its accounts by itself and take
// the last one, here the card with service type 2. The second round shows that choosing the same
// bank again sends a new request instead of reusing the first reply.
void DirectConnectSettingsTest::choosingABankTakesTheLastAccountItReports()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OpenForm open(nullptr, f.userBank(), SettingsFixture::checking(), QDateTime(), true);
    open.typeSignOn(QStringLiteral("alice"), QStringLiteral("pw"));
    QCOMPARE(open.bankAccountText(), QStringLiteral("Old checking (XXXX0000)"));

    for (int choice = 1; choice <= 2; ++choice) {
        open.form->bankChosen(f.userBank());
        // The account of the bank before goes at once, whatever the bank answers.
        QCOMPARE(open.bankAccountText(), QString());
        // Service type 0 shows that the account is gone from the settings too, and not just from
        // the row's text.
        QVERIFY(open.form->settings().ofxAccount.serviceType == 0);
        QTRY_COMPARE_WITH_TIMEOUT(open.bankAccountText(), QStringLiteral("Card (XXXXXXXXXXXX8888)"),
                                  60'000);
        QCOMPARE(m_server->requests.size(), choice);
    }
    QVERIFY(m_server->requests.last().body.contains("alice"));
    QCOMPARE(open.form->settings().ofxAccount.serviceType, 2);
    test::saveScreenshot(open.stack.get(), QStringLiteral("direct-connect-settings"));
}

// Return does two things: in the user row it moves on while the password is empty, and in the
// filled password row it starts the pick.
void DirectConnectSettingsTest::returnInThePasswordRowPicksTheBankAccount()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OpenForm open(nullptr, f.userBank(), OfxAccount(), QDateTime(), true);
    open.form->userCell()->textField()->setText(QStringLiteral("alice"));
    UITextField* password = open.form->passwordCell()->textField();

    // With the password still empty, return in the user row leads on to it.
    QTest::keyClick(open.form->userCell()->textField(), Qt::Key_Return);
    QVERIFY(m_server->requests.isEmpty());
    password->setText(QStringLiteral("pw"));
    QTest::keyClick(password, Qt::Key_Return);

    QTRY_COMPARE_WITH_TIMEOUT(open.bankAccountText(), QStringLiteral("Card (XXXXXXXXXXXX8888)"),
                              60'000);
    // Exactly one request: the return in the user row sent none, and the one in the password row
    // did not send two.
    QCOMPARE(m_server->requests.size(), 1);
}

// What counts is whether the address changes, not where the password came from: a stored and a
// typed one are both dropped for another address. The stored one stays when the same bank is
// chosen again.
void DirectConnectSettingsTest::passwordStaysWithItsAddress_data()
{
    QTest::addColumn<bool>("storedPassword");
    QTest::addColumn<bool>("sameBank");
    QTest::addColumn<bool>("kept");

    QTest::newRow("stored password, other address") << true << false << false;
    QTest::newRow("typed password, other address") << false << false << false;
    QTest::newRow("stored password, same bank") << true << true << true;
}

void DirectConnectSettingsTest::passwordStaysWithItsAddress()
{
    QFETCH(bool, storedPassword);
    QFETCH(bool, sameBank);
    QFETCH(bool, kept);

    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OfxBankInfo shown = f.userBank();
    shown.ofxUser = QStringLiteral("alice");
    if (storedPassword)
        shown.ofxPassword = QStringLiteral("stored-secret");
    OpenForm open(nullptr, shown, SettingsFixture::checking(), QDateTime(), true);
    if (!storedPassword)
        open.form->passwordCell()->textField()->setText(QStringLiteral("typed-secret"));
    // Read before the bank is chosen, since that step may empty the row.
    const QString password = open.form->passwordCell()->textField()->text();

    open.form->bankChosen(sameBank ? shown : f.bankElsewhere());

    QCOMPARE(open.form->passwordCell()->textField()->text(), kept ? password : QString());
    QCOMPARE(open.form->userCell()->textField()->text(), QStringLiteral("alice"));
    // Without a password the other bank is not even asked.
    QCOMPARE(open.form->isPickingBankAccount(), kept);
    // Waits for the pick to end before counting, so that the request has reached the server by
    // then.
    if (kept)
        QTRY_VERIFY_WITH_TIMEOUT(!open.form->isPickingBankAccount(), 60'000);
    QCOMPARE(m_server->requests.size(), kept ? 1 : 0);
}

// The reply is held for 1.5 seconds, which leaves time to look at the form, try to open a picker
// and cancel while the request is still under way.
void DirectConnectSettingsTest::ownPickKeepsTheScreenAliveAndDropsALateAnswer()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    m_server->defaultReply.delayMs = 1500;
    OpenForm open(nullptr, OfxBankInfo(), OfxAccount(), QDateTime(), true);
    open.typeSignOn(QStringLiteral("alice"), QStringLiteral("pw"));

    open.form->bankChosen(f.userBank());
    QVERIFY(open.form->isPickingBankAccount());
    // The main thread runs on while the bank holds its answer.
    bool ticked = false;
    // The timer can fire only while the main thread processes events; a request that blocked the
    // thread would hold it back.
    QTimer::singleShot(50, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);
    // Makes sure that the bank has the request before Cancel is pressed; otherwise the test might
    // cancel before anything was sent and prove nothing about a late answer.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 30'000);
    QVERIFY(open.form->isPickingBankAccount());
    QVERIFY(!open.form->tableView()->isEnabled());
    // The table is disabled, but this goes round it to the handler, which has to refuse on its own
    // as well.
    open.select(Row::Bank);
    QVERIFY(!open.form->currentPopover());

    QVERIFY(open.form->cancelButton()->isEnabled());
    QTest::mouseClick(open.form->cancelButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(!open.isOpen());
    QCOMPARE(open.answers->size(), 1);
    // Cancel does answer, but with an invalid variant, so the opener can tell it from settings.
    QVERIFY(!open.answers->first().at(1).value<QVariant>().isValid());

    // The server must have answered, background work must be finished and the queued events
    // delivered before the count means anything: by then the late result has had its chance to
    // reach the form.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->events.contains(QStringLiteral("answered 1")), 30'000);
    QVERIFY(test::waitForBackgroundIdle());
    QCoreApplication::processEvents();
    QCOMPARE(open.answers->size(), 1);
    // The form may already be deleted here; if it still exists, its account row must have stayed
    // empty.
    if (open.form)
        QCOMPARE(open.bankAccountText(), QString());
}

// A pick the form started by itself fails quietly: no alert, no account, and the table can be used
// again. The same refusal in a picker the user opened is shown, as
// refusedSignOnIsShownAndKeepsTheBankAccount checks.
void DirectConnectSettingsTest::failedOwnPickChangesNothing()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    m_server->defaultReply = test::LocalOfxServer::fixture(ofxFixture("status15500.sgml"));
    OpenForm open(nullptr, OfxBankInfo(), OfxAccount(), QDateTime(), true);
    open.typeSignOn(QStringLiteral("alice"), QStringLiteral("pw"));

    open.form->bankChosen(f.userBank());
    QTRY_VERIFY_WITH_TIMEOUT(!open.form->isPickingBankAccount(), 60'000);

    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(open.bankAccountText(), QString());
    QVERIFY(open.form->tableView()->isEnabled());
    QVERIFY(f.shell->alerts().isEmpty());
    QVERIFY(f.shell->errorAlerts().isEmpty());
    QVERIFY(f.shell->bugReports().isEmpty());
}

// Shows the picker by itself, without the form. The delay of 300 ms keeps it loading long enough
// for the wait window to be checked, and the timer shows that the main thread is free meanwhile.
void DirectConnectSettingsTest::pickerListsTheBanksAccountsInItsOrder()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    // What the profile's own open showed (its checking window) is not the screen's.
    f.shell->forgetCalls();
    m_server->defaultReply.delayMs = 300;
    OfxBankInfo bank = f.userBank();
    bank.ofxUser = QStringLiteral("alice");
    bank.ofxPassword = QStringLiteral("pw");
    auto* picker = new AccountListViewController;
    picker->setBankInfo(bank);
    NavigationController stack(picker);
    stack.resize(320, 410);
    stack.show();
    QCoreApplication::processEvents();

    QVERIFY(picker->isLoading());
    QVERIFY(f.shell->isWaitWindowShown());
    QCOMPARE(f.shell->waitWindowTypes(), QList<int>{1});
    bool ticked = false;
    QTimer::singleShot(20, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);

    QTRY_VERIFY_WITH_TIMEOUT(!picker->isLoading(), 60'000);
    QVERIFY(!f.shell->isWaitWindowShown());
    // The order is the bank's own, not sorted by name. The numbers are masked down to their last
    // four digits, so a card number shows more X's than the shorter bank accounts.
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("Everyday (XXXX2222)"), QStringLiteral("Bank: Checking")},
        {QStringLiteral("Rainy day (XXXX4444)"), QStringLiteral("Bank: Saving")},
        {QStringLiteral("Card (XXXXXXXXXXXX8888)"), QStringLiteral("Credit Card")}};
    QCOMPARE(picker->tableView()->numberOfRowsInSection(0), int(expected.size()));
    for (int row = 0; row < expected.size(); ++row) {
        UIBaseTableViewCell* cell = picker->tableView()->cellForRowAtIndexPath({0, row});
        QVERIFY(cell);
        QCOMPARE(cell->textLabel()->text(), expected.at(row).first);
        QCOMPARE(cell->detailTextLabel()->text(), expected.at(row).second);
    }

    test::saveScreenshot(&stack, QStringLiteral("bank-account-picker"));
    QSignalSpy chosen(picker, &UIBaseViewController::itemSelected);
    picker->didSelectRowAtIndexPath(picker->tableView(), {0, 1});
    QCOMPARE(chosen.size(), 1);
    // The chosen account carries the full number, 33334444, where the row shows XXXX4444.
    QCOMPARE(chosen.first().at(1).value<QVariant>().value<OfxAccount>().accountId,
             QStringLiteral("33334444"));
    // Showing the rows and choosing one used the accounts already received; the bank was asked
    // once.
    QCOMPARE(picker->requestCount(), 1);
}

// The popover opens, the bank refuses the sign-on, and the popover closes by itself with one
// alert. The second round shows that a refusal is not remembered: opening again sends a new
// request and gives a new alert. The account chosen before stays in its row throughout.
void DirectConnectSettingsTest::refusedSignOnIsShownAndKeepsTheBankAccount()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    m_server->defaultReply = test::LocalOfxServer::fixture(ofxFixture("status15500.sgml"));
    OfxBankInfo bank = f.userBank();
    bank.ofxUser = QStringLiteral("alice");
    bank.ofxPassword = QStringLiteral("wrong");
    OpenForm open(nullptr, bank, SettingsFixture::checking(), QDateTime(), true);

    for (int opening = 1; opening <= 2; ++opening) {
        open.select(Row::BankAccount);
        QCoreApplication::processEvents();
        QVERIFY(open.form->currentPopover());
        QTRY_VERIFY_WITH_TIMEOUT(!open.form->currentPopover(), 60'000);
        QCOMPARE(m_server->requests.size(), opening);
        QCOMPARE(f.shell->alerts().size(), opening);
        QVERIFY(
            f.shell->alerts().last().contains(Strings::text("DirectConnectSignonInvalidMessage")));
        QCOMPARE(open.bankAccountText(), QStringLiteral("Old checking (XXXX0000)"));
        QVERIFY(!f.shell->isWaitWindowShown());
    }
}

void DirectConnectSettingsTest::closedPickerDropsItsAnswer()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    // Long enough for the picker to be closed while the bank still holds its answer.
    m_server->defaultReply.delayMs = 1000;
    OfxBankInfo bank = f.userBank();
    bank.ofxUser = QStringLiteral("alice");
    bank.ofxPassword = QStringLiteral("pw");
    OpenForm open(nullptr, bank, SettingsFixture::checking(), QDateTime(), true);

    open.select(Row::BankAccount);
    QCoreApplication::processEvents();
    QVERIFY(open.form->currentPopover());
    auto* picker = open.form->currentPopover()->findChild<AccountListViewController*>();
    QVERIFY(picker);
    // The request has to be on its way before the window turns, or closing would have no answer to
    // drop.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 30'000);
    QVERIFY(f.shell->isWaitWindowShown());

    // Turning the window closes the picker.
    open.stack->resize(900, 500);
    QCoreApplication::processEvents();
    QVERIFY(!open.form->currentPopover());
    // Closing the picker takes down the wait window at once, without waiting for the bank.
    QVERIFY(!f.shell->isWaitWindowShown());

    QTRY_VERIFY_WITH_TIMEOUT(m_server->events.contains(QStringLiteral("answered 1")), 30'000);
    QVERIFY(test::waitForBackgroundIdle());
    QCoreApplication::processEvents();
    // The late answer has been processed by now, and must have neither replaced the account nor
    // raised an alert.
    QCOMPARE(open.bankAccountText(), QStringLiteral("Old checking (XXXX0000)"));
    QVERIFY(f.shell->alerts().isEmpty());
    QVERIFY(!f.shell->isWaitWindowShown());
}

void DirectConnectSettingsTest::fromTheAccountsListTheAccountComesFirst()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    OpenForm open(nullptr, OfxBankInfo(), OfxAccount(), QDateTime(), false);
    // Puts a section with the account row in front, so the bank row moves to section 1. The on/off
    // row is missing because no bank is set yet.
    open.form->setWithChangeCash(true);
    QCOMPARE(open.form->indexPathOfRow(Row::Account), std::optional(IndexPath{0, 0}));
    QCOMPARE(open.form->indexPathOfRow(Row::Bank), std::optional(IndexPath{1, 0}));
    QVERIFY(!open.form->indexPathOfRow(Row::UseDirectConnect));
    QCOMPARE(open.form->tableView()->numberOfSections(), 2);

    // Everything is empty at this point, so the single alert shows which row is checked first: the
    // account.
    open.form->saveButtonClick();
    QCOMPARE(f.shell->alerts(), QStringList{emptyItem("CashFlowCellName")});
    QVERIFY(open.isOpen());
}

void DirectConnectSettingsTest::fromTheAccountsListSaveStoresIntoTheAccount()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Checking"));
    QVERIFY(cash);
    // Already connected to a bank before, so the save starts no download of its own.
    cash->setUseDirectConnect(true);
    cash->setOfxBankName(QStringLiteral("Old Bank"));
    cash->setOfxServiceType(1);
    QVERIFY(f.balances->editObject(cash));
    // Stands in for the real presenter, so the test can see whether the form was dismissed. It is
    // global and is therefore taken out again at the end.
    auto modal = std::make_shared<RecordingModalPresenter>();
    ModalPresenter::setCurrent(modal);
    auto* form = new DirectConnectSettingsViewController(nullptr, OfxBankInfo(), OfxAccount(),
                                                         QDateTime(), false);
    form->setWithChangeCash(true);
    QSignalSpy answers(form, &UIBaseViewController::itemSelected);
    auto* stack = new NavigationController(form);
    modal->presentModal(stack, nullptr, false);
    stack->resize(540, 620);
    stack->show();
    QCoreApplication::processEvents();

    // The pickers' answers are passed straight to the form. The bank comes before the sign-on for
    // two reasons: choosing it with a password present would send a request for its accounts, and
    // a change of address would empty the password row.
    form->accountChosen(cash);
    QVERIFY(form->accountCell()->textString().startsWith(QStringLiteral("Checking: ")));
    OfxBankInfo bank = f.userBank();
    form->bankChosen(bank);
    form->userCell()->textField()->setText(QStringLiteral("alice"));
    form->passwordCell()->textField()->setText(QStringLiteral("s3cret"));
    // The form's own bank info is passed back because it already contains the sign-on typed above.
    form->bankAccountChosen(form->settings().bankInfo, SettingsFixture::checking());
    form->setFromDateItem(test::day(2024, 5, 1, 9));
    form->saveButtonClick();
    // Lets the work started by the save finish before the account is read.
    f.settle();

    QVERIFY(f.shell->alerts().isEmpty());
    QCOMPARE(answers.size(), 1);
    // Nothing is presented any more, so the form closed itself after the save.
    QVERIFY(modal->presentedScreens().isEmpty());
    QVERIFY(cash->useDirectConnect());
    QCOMPARE(cash->ofxBankName(), QStringLiteral("Oak Savings"));
    QCOMPARE(cash->ofxFIUrl(), m_server->address());
    QCOMPARE(cash->ofxUser(), QStringLiteral("alice"));
    QCOMPARE(cash->ofxAccountId(), QStringLiteral("99990000"));
    // Given as 9:00 on 1 May and stored as the start of that day.
    QCOMPARE(cash->ofxUpdateFromDate(), test::day(2024, 5, 1, 0));
    QCOMPARE(cash->ofxPassword(), QStringLiteral("s3cret"));
    ModalPresenter::setCurrent(nullptr);
}

// When the keychain refuses the password, the save must fail as a whole: the error is shown,
// nothing is handed over, the form stays open with its entries for another try, and the account is
// not marked as connected.
void DirectConnectSettingsTest::failedAccountSaveKeepsTheForm()
{
    SettingsFixture f(*m_server);
    QVERIFY(f.isValid());
    BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Checking"));
    QVERIFY(cash);
    auto modal = std::make_shared<RecordingModalPresenter>();
    ModalPresenter::setCurrent(modal);
    auto* form = new DirectConnectSettingsViewController(nullptr, OfxBankInfo(), OfxAccount(),
                                                         QDateTime(), false);
    form->setWithChangeCash(true);
    QSignalSpy answers(form, &UIBaseViewController::itemSelected);
    auto* stack = new NavigationController(form);
    modal->presentModal(stack, nullptr, false);
    stack->show();
    QCoreApplication::processEvents();
    form->accountChosen(cash);
    form->bankChosen(f.bankElsewhere());
    form->userCell()->textField()->setText(QStringLiteral("alice"));
    form->passwordCell()->textField()->setText(QStringLiteral("s3cret"));
    form->bankAccountChosen(form->settings().bankInfo, SettingsFixture::checking());
    // Switched on after the account and the form are set up, so the refusal meets the save and
    // nothing before it.
    f.profile->documents().keychain().setRefusingChanges(true);

    form->saveButtonClick();
    f.settle();

    QCOMPARE(f.shell->errorAlerts(),
             QStringList{Strings::text("ErrorBankPasswordKeychainMessage")});
    QCOMPARE(answers.size(), 0);
    // The form's stack is still the one screen presented, so the failed save did not dismiss it.
    QCOMPARE(modal->presentedScreens().size(), 1);
    QCOMPARE(form->passwordCell()->textField()->text(), QStringLiteral("s3cret"));
    QCOMPARE(form->bankCell()->textField()->text(), QStringLiteral("Prairie Bank"));
    QVERIFY(!cash->useDirectConnect());
    f.profile->documents().keychain().setRefusingChanges(false);
    ModalPresenter::setCurrent(nullptr);
}

QTEST_MAIN(DirectConnectSettingsTest)
#include "tst_directconnectsettings.moc"
