/*
 * Clicks through the information pages, that is the review request, the about page, the news, the
 * first run and the promotion of other editions, and checks what each button leaves behind. The
 * Fixture puts recorders in the process-wide places for shell, sheets, analytics, shared store and
 * browser, and takes them out again at the end. A test therefore makes its Fixture first, shows a
 * page, clicks, and then compares events, alerts, opened addresses, stored flags and the number of
 * screens still presented. The review page is shown in a ReviewBalloon, the other pages mostly
 * through the recording presenter.
 */
#include "../logic/LogicTestProfile.h"
#include "app/AboutViewController.h"
#include "app/AskReviewViewController.h"
#include "app/ExternalLinks.h"
#include "app/FirstRunViewController.h"
#include "app/ProposalBuyOtherDeviceViewController.h"
#include "app/ReviewPrompter.h"
#include "app/WhatsNewViewController.h"
#include "foundation/DeviceGetId.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "logic/LogicRegistry.h"
#include "model/UserAccount.h"
#include "platform/Analytics.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"
#include "storage/SharedKeyValueStore.h"
#include "support/FakeMailComposer.h"
#include "support/TestProfile.h"
#include "ui/kit/BalloonPopupView.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace keys = settingskeys;

// Lets the mail status travel as a column of test data. The macro specialises a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(MailResult::Status)

namespace {

// The fixture stops the clock at this moment, so stored dates can be compared exactly.
const QDateTime kNow(QDate(2031, 6, 2), QTime(11, 0));

// Catches the addresses the pages ask the system to open.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by the name given here, so the slot must stay a slot, keep the name
    // open and take a QUrl. Only the two web schemes are caught.
    OpenedUrls()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // Hands both schemes back to the system, so the recorder serves one test only.
    ~OpenedUrls() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QStringList urls;

public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

// Takes the place of the cloud synchronisation: sending, deleting and stopping do nothing, and a
// start is only counted.
class RecordingCloud : public CloudUserAccountSync
{
public:
    void stopiCloud() override {}
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>& /*account*/) override {}
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& /*account*/) override {}
    void startiCloudIfNeed() override { ++starts; }
    int starts = 0;
};

// A real profile as the open one, with the shell, the sheets, the analytics, the shared review
// store and the browser recorded, and the store addresses set.
struct Fixture
{
    // Members are initialised in the order of their declaration, so the clock already stands still
    // when the recorders and the profile are made.
    Fixture()
        : clock(kNow)
        , shell(std::make_shared<RecordingShellHooks>())
        , presenter(std::make_shared<RecordingModalPresenter>())
        , sink(std::make_shared<RecordingAnalyticsSink>())
        , store(std::make_shared<InMemorySharedKeyValueStore>())
        , profiles(std::make_shared<test::FakeProfileList>())
    {
        // The recorders go in before the profile is opened, so that anything the opening reports
        // already lands in them.
        ShellHooks::setCurrent(shell);
        ModalPresenter::setCurrent(presenter);
        Analytics::instance().setSink(sink);
        SharedKeyValueStore::setCurrent(store);
        profile = std::make_unique<test::LogicTestProfile>([] { registerLogics(); });
        // An account with the key of the opened profile becomes the last one in the fake list, so
        // list and open profile speak of the same profile.
        auto account = std::make_shared<UserAccount>();
        account->setPrimaryKey(profile->key());
        profiles->setLastAccount(account);
        // The list gets a plain pointer to a member of this fixture. The destructor detaches the
        // list from OpenProfile before that member goes.
        profiles->setSyncAccountLogic(&cloud);
        OpenProfile::setAccountProvider(profiles);
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setObject(QStringLiteral("https://store.example.org/review?id=APP_ID"),
                           ExternalLinks::kReviewTemplateKey);
        defaults.setObject(QStringLiteral("https://store.example.org/other/APP_ID"),
                           ExternalLinks::kReviewTemplateOtherKey);
        // The two identifiers differ on purpose: an opened address shows by 111 or 222 which of
        // them was put in place of APP_ID.
        defaults.setObject(QStringLiteral("111"), ExternalLinks::kStoreIdentifierKey);
        defaults.setObject(QStringLiteral("222"), ExternalLinks::kStoreIdentifierOtherKey);
        defaults.setObject(QStringLiteral("https://example.org/phone"),
                           ExternalLinks::kPhoneEditionKey);
        defaults.setObject(QStringLiteral("https://example.org/desktop"),
                           ExternalLinks::kDesktopEditionKey);
    }
    ~Fixture()
    {
        // Queued events are delivered while profile and recorders are still installed. After that
        // things are taken down in reverse: first the profile list, then the profile, then the
        // recorders.
        QCoreApplication::processEvents();
        OpenProfile::setAccountProvider(nullptr);
        profile.reset();
        SharedKeyValueStore::setCurrent(nullptr);
        Analytics::instance().setSink(nullptr);
        ModalPresenter::setCurrent(nullptr);
        ShellHooks::setCurrent(nullptr);
    }
    // A copy would take down the global recorders a second time and leave the list pointing at the
    // cloud of the other fixture.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Dereferences the settings handler unchecked, so tests that use it first verify that the
    // profile is valid.
    [[nodiscard]] SettingsHandler& settings() const
    {
        return *profile->provider().settingsHandler();
    }
    // A device without an entry gives an empty map, so isEmpty proves that nothing was written for
    // it in the shared store.
    [[nodiscard]] QVariantMap deviceEntry() const
    {
        return store->dictionaryRepresentation().value(DeviceGetId::getDeviceId()).toMap();
    }
    // Names in the order they were logged. Tests compare the whole list, so an additional event
    // fails them as well.
    [[nodiscard]] QStringList events() const
    {
        QStringList names;
        for (const AnalyticsEvent& event : sink->events())
            names << event.name;
        return names;
    }
    // Presents the page as the shell does, so that it can dismiss itself.
    template <class Page>
    Page* present(Page* page) const
    {
        // A page that dismisses itself leaves the list of presented screens, which is how the
        // tests see that it closed. The fixed size below makes button positions comparable.
        presenter->presentModal(page, nullptr, true);
        page->resize(1024, 768);
        return page;
    }

    // Declared first and therefore destroyed last, so time stays fixed until the other members are
    // gone.
    ScopedFixedClock clock;
    std::shared_ptr<RecordingShellHooks> shell;
    std::shared_ptr<RecordingModalPresenter> presenter;
    std::shared_ptr<RecordingAnalyticsSink> sink;
    std::shared_ptr<InMemorySharedKeyValueStore> store;
    std::shared_ptr<test::FakeProfileList> profiles;
    RecordingCloud cloud;
    std::unique_ptr<test::LogicTestProfile> profile;
    OpenedUrls opened;
};

// The review page in a balloon over a window, as the report shows it.
struct ReviewBalloon
{
    // The balloon is told that it serves the review prompter before it is presented. The window is
    // already shown by then, because the balloon is placed at a point in it.
    ReviewBalloon()
        : page(new AskReviewViewController)
        , popup(new BalloonPopupView(page))
    {
        window.resize(1024, 768);
        window.show();
        popup->setForReviewPrompter(true);
        popup->presentModalAtPoint(QPoint(512, 300), &window, true);
    }
    // A balloon that closed by itself has already set the guarded pointer to null, and deleting
    // null does nothing. Otherwise it is deleted here, before the window goes as a member.
    ~ReviewBalloon() { delete popup.data(); }
    ReviewBalloon(const ReviewBalloon&) = delete;
    ReviewBalloon& operator=(const ReviewBalloon&) = delete;

    QWidget window;
    QPointer<AskReviewViewController> page;
    QPointer<BalloonPopupView> popup;
};

// The review template of the fixture with APP_ID replaced by the second identifier:
// review?id=APP_ID and 222 give review?id=222.
const QString kReviewPage = QStringLiteral("https://store.example.org/review?id=222");

} // namespace

class InformationPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void exitFromTheReviewPageStoresNothing();
    void rateRecordsThenClosesThenOpensTheStore();
    void aboutRateButtonTouchesOnlyItsOwnFlag();
    void whatsNewClosesOrGoesBackByWhereItStands();
    void firstRunStartsTheCloudOrPutsItOff();
    void promotionOffersTheOtherEditions();
    void promotionMailEndsAsTheMailProgramSays_data();
    void promotionMailEndsAsTheMailProgramSays();
    void promotionOffersOnlyEditionsWithAnAddress_data();
    void promotionOffersOnlyEditionsWithAnAddress();
    void editionMailFragmentsNameTheDeviceAndLinkTheEdition_data();
    void editionMailFragmentsNameTheDeviceAndLinkTheEdition();
};

void InformationPagesTest::exitFromTheReviewPageStoresNothing()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    // Set beforehand, so that the check after the click tells an untouched flag from one that was
    // off anyway.
    f.settings().setNeedReviewAppear(true);
    ReviewBalloon balloon;

    QTest::mouseClick(balloon.page->exitButton(), Qt::LeftButton);
    // The balloon does not vanish within the click; the guarded pointer turns null once it has
    // been destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(balloon.popup.isNull(), 60000);
    QCOMPARE(f.events(), QStringList{"AskReviewExitClickDidn'tRateiPad"});
    QVERIFY(f.settings().needReviewAppear());
    QVERIFY(f.deviceEntry().isEmpty());
    // Only the showing itself was recorded, as the day the user was asked.
    QCOMPARE(f.settings().dateOfFirstAskForReview(), kNow);
    // The showing is recorded in two places, in the settings of the open profile and in a value
    // reached without a settings object. Both carry the fixed time.
    QCOMPARE(BaseSettingsHandler::rateAppearForProfile(), kNow);
    QVERIFY(f.opened.urls.isEmpty());
}

void InformationPagesTest::rateRecordsThenClosesThenOpensTheStore()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    f.settings().setNeedReviewAppear(true);
    ReviewBalloon balloon;

    QTest::mouseClick(balloon.page->reviewButton(), Qt::LeftButton);
    // These checks run right after the click without waiting, so recording and opening have to
    // happen within the click itself.
    QCOMPARE(f.events(), QStringList{"AskReviewRateClickiPad"});
    QVERIFY(!f.settings().needReviewAppear());
    // The answer also goes to the shared store, under the identifier of this device.
    QCOMPARE(f.deviceEntry().value(keys::kCanReview).toInt(), 1);
    QCOMPARE(f.settings().dateOfFirstAskForReview(), kNow);
    // The balloon is only on its way out here, so the pointer can still be used. Its end is
    // awaited in the last line.
    QVERIFY(balloon.popup->isDismissing());
    QCOMPARE(f.opened.urls, QStringList{kReviewPage});
    QTRY_VERIFY_WITH_TIMEOUT(balloon.popup.isNull(), 60000);
}

void InformationPagesTest::aboutRateButtonTouchesOnlyItsOwnFlag()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    f.settings().setNeedReviewAppear(true);
    // The page is not presented, so its view has to be loaded by hand before the button can be
    // clicked.
    AboutViewController about;
    about.loadViewIfNeeded();

    QTest::mouseClick(about.rateButton(), Qt::LeftButton);
    QCOMPARE(f.opened.urls, QStringList{kReviewPage});
    // The about page marks the current version as rated in the user defaults. The profile's own
    // flag and the shared store, which the review page changes, must stay as they were.
    QVERIFY(UserDefaults::standard().boolForKey(ReviewPrompter::kRatedCurrentVersionKey));
    QVERIFY(f.settings().needReviewAppear());
    QVERIFY(f.deviceEntry().isEmpty());

    // Only web addresses open: a setting cannot start a program.
    UserDefaults::standard().setObject(QStringLiteral("file:///bin/sh"),
                                       ExternalLinks::kSocialNetworkKey);
    QTest::mouseClick(about.facebookButton(), Qt::LeftButton);
    QCOMPARE(f.opened.urls.size(), 1);
}

void InformationPagesTest::whatsNewClosesOrGoesBackByWhereItStands()
{
    Fixture f;
    // Presented on its own the page has nothing to return to, so its button reads as a close
    // button and ends the presentation.
    auto* alone = f.present(new WhatsNewViewController);
    alone->show();
    QCOMPARE(alone->closeButton()->text(), Strings::text("CloseButtonTitle"));
    QTest::mouseClick(alone->closeButton(), Qt::LeftButton);
    QCOMPARE(f.presenter->presentedScreens().size(), 0);

    auto* about = new AboutViewController;
    auto* stack = new NavigationController(about);
    f.presenter->presentModal(stack, nullptr, true);
    stack->resize(540, 620);
    stack->show();
    // Inside a navigation stack the same page is pushed on top of the about page, and its button
    // has to go back instead.
    about->whatsNewTap();
    auto* pushed = qobject_cast<WhatsNewViewController*>(stack->topViewController());
    QVERIFY(pushed);
    // The title changes with the push and may settle only in a later turn of the event loop, hence
    // the wait.
    QTRY_COMPARE_WITH_TIMEOUT(pushed->closeButton()->text(), Strings::text("BackButtonTitle"),
                              60000);
    QTest::mouseClick(pushed->closeButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(stack->topViewController(), about, 60000);
    // Going back removes one page from the stack, while the stack itself stays presented: 1
    // screen, against 0 in the first case.
    QCOMPARE(f.presenter->presentedScreens().size(), 1);
}

void InformationPagesTest::firstRunStartsTheCloudOrPutsItOff()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    // Starting from off, the first half shows that putting it off changes nothing and the second
    // that accepting switches it on and starts the cloud once.
    BaseSettingsHandler::setUseiCloudFromUserDefaults(false);

    auto* later = f.present(new FirstRunViewController);
    QTest::mouseClick(later->laterButton(), Qt::LeftButton);
    QVERIFY(!BaseSettingsHandler::useiCloudFromUserDefaults());
    QCOMPARE(f.cloud.starts, 0);
    QCOMPARE(f.presenter->presentedScreens().size(), 0);

    // The first page has dismissed itself, so the second choice needs a new one.
    auto* use = f.present(new FirstRunViewController);
    QTest::mouseClick(use->useCloudButton(), Qt::LeftButton);
    QVERIFY(BaseSettingsHandler::useiCloudFromUserDefaults());
    QCOMPARE(f.cloud.starts, 1);
    QCOMPARE(f.presenter->presentedScreens().size(), 0);
}

void InformationPagesTest::promotionOffersTheOtherEditions()
{
    Fixture f;
    test::ScopedFakeMailComposer mail;
    auto* page = f.present(new ProposalBuyOtherDeviceViewController);
    // The edition that is running cannot be bought again, so its own button is disabled.
    QVERIFY(!page->ownButton()->isEnabled());
    // The positions hold for the 1024 by 768 page set up by present. All three buttons share the
    // height 563, and the own button must be as large as the phone button.
    page->reloadView(false);
    QCOMPARE(page->getiPhoneButton()->pos(), QPoint(77, 563));
    QCOMPARE(page->ownButton()->pos(), QPoint(404, 563));
    QCOMPARE(page->getMacButton()->pos(), QPoint(735, 563));
    QCOMPARE(page->ownButton()->size(), page->getiPhoneButton()->size());

    // Without a way to send mail the tap ends in an alert: the page stays up and the composer
    // receives nothing.
    mail.composer->setCanSendMail(false);
    QTest::mouseClick(page->getMacButton(), Qt::LeftButton);
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("EmailNotConfiguredMessage")});
    QCOMPARE(f.presenter->presentedScreens().size(), 1);
    QVERIFY(mail.composer->mails().isEmpty());

    // A failed mail shows the reason given by the mail program and keeps the page open, so the
    // user can try again.
    mail.composer->setCanSendMail(true);
    mail.composer->setResult({MailResult::Status::Failed, {}, QStringLiteral("No route")});
    QTest::mouseClick(page->getMacButton(), Qt::LeftButton);
    QCOMPARE(f.shell->errorAlerts().last(), QStringLiteral("No route"));
    QCOMPARE(f.presenter->presentedScreens().size(), 1);

    // The composer keeps the message although its result was a failure, so the content can be read
    // here.
    const MailMessage sent = mail.composer->mails().last();
    QCOMPARE(sent.subject, Strings::text("GetDorvaskMailTitle").arg("Mac", "Mac"));
    for (const QString link : {"https://example.org/desktop", "https://example.org/phone"}) {
        QVERIFY(sent.htmlBody.contains("<a href='" + link + "'>" + link + "</a>"));
        QVERIFY(sent.body.contains(link));
    }
    // The plain body carries the same links as the HTML one but must be free of tags.
    QVERIFY(!sent.body.contains("<"));

    // The phone button opens the address directly instead of writing a mail, and it closes the
    // page.
    QTest::mouseClick(page->getiPhoneButton(), Qt::LeftButton);
    QCOMPARE(f.opened.urls, QStringList{"https://example.org/phone"});
    QCOMPARE(f.presenter->presentedScreens().size(), 0);
    // The Mac tap appears twice, because it is logged even when no mail can be sent. No event for
    // a sent mail follows, since neither attempt succeeded.
    QCOMPARE(f.events(), (QStringList{"Proposal buy version for Other Device - Mac Tap",
                                      "Proposal buy version for Other Device - Mac Tap",
                                      "Proposal buy version for Other Device - iPhone Tap"}));
}

void InformationPagesTest::promotionMailEndsAsTheMailProgramSays_data()
{
    QTest::addColumn<MailResult::Status>("status");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("event");
    // A sent mail is logged and needs no message to the user, so the alert column is empty.
    QTest::newRow("sent") << MailResult::Status::Sent << QString()
                          << "Proposal buy version for Other Device - send email";
    // A saved mail tells the user where the file lies, here /docs/Link.eml, and logs no further
    // event, so the event column is empty.
    QTest::newRow("saved") << MailResult::Status::Saved
                           << Strings::text("MailSavedMessage").arg("/docs/Link.eml") << QString();
}

void InformationPagesTest::promotionMailEndsAsTheMailProgramSays()
{
    QFETCH(MailResult::Status, status);
    QFETCH(QString, alert);
    QFETCH(QString, event);
    Fixture f;
    test::ScopedFakeMailComposer mail;
    mail.composer->setResult({status, QStringLiteral("/docs/Link.eml"), {}});
    auto* page = f.present(new ProposalBuyOtherDeviceViewController);
    page->getiPadButtonTap();

    // Sent and saved both close the page, whereas a failed mail leaves it open.
    QCOMPARE(f.presenter->presentedScreens().size(), 0);
    // An empty column stands for no alert at all, not for an alert with an empty text.
    QCOMPARE(f.shell->alerts(), alert.isEmpty() ? QStringList() : QStringList{alert});
    QStringList expected{"Proposal buy version for Other Device - iPad Tap"};
    if (!event.isEmpty())
        expected << event;
    QCOMPARE(f.events(), expected);
}

void InformationPagesTest::promotionOffersOnlyEditionsWithAnAddress_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("offered");
    // One usable web address is enough for an offer, so the first three rows expect true.
    QTest::newRow("both") << "https://example.org/phone"
                          << "https://example.org/desktop" << true;
    QTest::newRow("phone only") << "https://example.org/phone"
                                << "" << true;
    QTest::newRow("desktop only") << ""
                                  << "https://example.org/desktop" << true;
    QTest::newRow("none") << ""
                          << "" << false;
    // An address with another scheme counts like a missing one, although the setting is not empty.
    QTest::newRow("no web address") << "file:///bin/sh"
                                    << "" << false;
}

void InformationPagesTest::promotionOffersOnlyEditionsWithAnAddress()
{
    QFETCH(QString, phone);
    QFETCH(QString, desktop);
    QFETCH(bool, offered);
    Fixture f;
    test::ScopedFakeMailComposer mail;
    mail.composer->setResult({MailResult::Status::Failed, {}, QStringLiteral("No route")});
    // Replaces the addresses set by the fixture, before the offer is asked for and the page is
    // built.
    UserDefaults::standard().setObject(phone, ExternalLinks::kPhoneEditionKey);
    UserDefaults::standard().setObject(desktop, ExternalLinks::kDesktopEditionKey);
    QCOMPARE(ProposalBuyOtherDeviceViewController::hasEditionToOffer(), offered);

    auto* page = f.present(new ProposalBuyOtherDeviceViewController);
    // isVisibleTo asks whether the button would show together with its page, so the answer does
    // not depend on the page being on screen. The file address must hide the button, hence the
    // test for the scheme.
    QCOMPARE(page->getiPhoneButton()->isVisibleTo(page), phone.startsWith("https:"));
    // The desktop column holds either a web address or nothing, so a test for empty is enough
    // here.
    QCOMPARE(page->getMacButton()->isVisibleTo(page), !desktop.isEmpty());
    if (!desktop.isEmpty()) {
        // The mail leaves out an edition without an address rather than an empty link.
        QTest::mouseClick(page->getMacButton(), Qt::LeftButton);
        const MailMessage sent = mail.composer->mails().last();
        QVERIFY(sent.htmlBody.contains(desktop));
        // With only the desktop address set, the mail must not mention the iPhone; with both set
        // it must.
        QCOMPARE(sent.htmlBody.contains("iPhone"), !phone.isEmpty());
        QVERIFY(!sent.htmlBody.contains("href=''"));
    }
}

void InformationPagesTest::editionMailFragmentsNameTheDeviceAndLinkTheEdition_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("link");
    // This address has two parameters, so it contains an ampersand that has to be escaped in HTML.
    QTest::newRow("tablet") << "iPad"
                            << "https://example.org/tablet?a=1&b=2";
    QTest::newRow("phone") << "iPhone"
                           << "https://example.org/phone";
    QTest::newRow("desktop") << "Mac"
                             << "https://example.org/desktop";
}

void InformationPagesTest::editionMailFragmentsNameTheDeviceAndLinkTheEdition()
{
    QFETCH(QString, device);
    QFETCH(QString, link);
    Fixture f;
    // The address is stored under the key of the edition in this row, and the same choice picks
    // the fragment function below. The desktop is what remains when neither name matches.
    UserDefaults::standard().setObject(
        link, device == QStringLiteral("iPad")     ? ExternalLinks::kTabletEditionKey
              : device == QStringLiteral("iPhone") ? ExternalLinks::kPhoneEditionKey
                                                   : ExternalLinks::kDesktopEditionKey);
    const QString fragment =
        device == QStringLiteral("iPad")     ? ProposalBuyOtherDeviceViewController::bodyiPad()
        : device == QStringLiteral("iPhone") ? ProposalBuyOtherDeviceViewController::bodyiPhone()
                                             : ProposalBuyOtherDeviceViewController::bodyMac();
    // The text names the device twice; the link is its own text, written safely into HTML.
    const QString text = Strings::text("GetDorvaskMailBody").arg(device, device).toHtmlEscaped();
    const QString written = link.toHtmlEscaped();
    // Both values go in with a single arg call, so percent signs inside the text are not taken for
    // placeholders. The address is used twice, as the target and as the visible text.
    QCOMPARE(fragment, QStringLiteral("<p>%1 </p> <a href='%2'>%2</a>").arg(text, written));
}

// Classes with Q_OBJECT are defined in this source file, so the generated moc code has to be
// included after them.
QTEST_MAIN(InformationPagesTest)
#include "tst_informationpages.moc"
