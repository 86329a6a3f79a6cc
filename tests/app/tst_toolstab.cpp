#include "app/AboutViewController.h"
#include "app/AdditionalViewController.h"
#include "app/LanguageViewController.h"
#include "app/MailFeedbackClient.h"
#include "app/ProfileViewController.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "platform/Analytics.h"
#include "storage/BaseSettingsHandler.h"
#include "support/FakeMailComposer.h"
#include "support/TestDocuments.h"
#include "ui/export/ExportListViewController.h"
#include "ui/import/OfxMainViewController.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseViewController.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// The tools tab on its own, sized like the window, with its sheets recorded instead of shown.
struct Fixture
{
    // The recorders are installed before the tab is shown and its view loaded, so whatever it
    // presents or reports from then on is captured. The default size is the upright window.
    explicit Fixture(const QSize& size = QSize(768, 1024))
        : presenter(std::make_shared<RecordingModalPresenter>())
        , sink(std::make_shared<RecordingAnalyticsSink>())
    {
        ModalPresenter::setCurrent(presenter);
        Analytics::instance().setSink(sink);
        tools.resize(size);
        tools.show();
        tools.loadViewIfNeeded();
    }
    // This body runs before the members are destroyed, so the tab outlives the recorders'
    // registration by a moment; the recorders themselves are still held by the fixture.
    ~Fixture()
    {
        ModalPresenter::setCurrent(nullptr);
        Analytics::instance().setSink(nullptr);
        Strings::resetForTesting();
    }
    // A copy's destructor would clear the process-wide presenter and sink while the first fixture
    // still relies on them.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Finds the first screen in a presented sheet's stack. A negative index means the latest
    // sheet: with two presented, -1 reads position 1. Other indexes must be below the number
    // presented. The result is null when nothing was presented, the sheet is not a navigation
    // controller, its stack is empty or the root is of another type, so callers verify it first.
    template <class Screen>
    [[nodiscard]] Screen* presentedRoot(int index = -1) const
    {
        const QList<QWidget*> screens = presenter->presentedScreens();
        if (screens.isEmpty())
            return nullptr;
        auto* stack =
            qobject_cast<NavigationController*>(screens.at(index < 0 ? screens.size() - 1 : index));
        return stack && !stack->viewControllers().isEmpty()
                   ? qobject_cast<Screen*>(stack->viewControllers().first())
                   : nullptr;
    }

    // Declared first, so the test folder is set up before the tab is built and goes away after it.
    test::TestDocuments documents;
    std::shared_ptr<RecordingModalPresenter> presenter;
    std::shared_ptr<RecordingAnalyticsSink> sink;
    AdditionalViewController tools;
};

} // namespace

class ToolsTabTest : public QObject
{
    Q_OBJECT

private slots:
    void eachButtonSendsItsEventAndPresentsItsSheet_data();
    void eachButtonSendsItsEventAndPresentsItsSheet();
    void exportButtonOpensTheExportScreen();
    void buttonsFollowTheWindowsShape();
    void aHandedOverFileGoesToTheImportScreenOnTop();
    void choosingALanguageRelabelsOpenScreensWhileThePopoverStays();
    void feedbackGoesByMailWithoutTheServicesKeys();
};

// Each row holds the button's object name, the analytics event its click must send, and the name
// under which its sheet is presented.
void ToolsTabTest::eachButtonSendsItsEventAndPresentsItsSheet_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("about") << "buttonAbout"
                           << "ToolsAboutTap"
                           << "aboutSheet";
    QTest::newRow("export") << "buttonExport"
                            << "ToolsExportTap"
                            << "exportSheet";
    QTest::newRow("import") << "buttonImport"
                            << "ToolsImportTap"
                            << "importSheet";
    QTest::newRow("profile") << "buttonProfile"
                             << "ToolsProfileTap"
                             << "profileSheet";
}

void ToolsTabTest::eachButtonSendsItsEventAndPresentsItsSheet()
{
    QFETCH(QString, button);
    QFETCH(QString, event);
    QFETCH(QString, sheet);
    Fixture f;
    auto* pressed = f.tools.findChild<QPushButton*>(button);
    QVERIFY(pressed);
    QTest::mouseClick(pressed, Qt::LeftButton);

    // Exactly one event per click: opening the sheet must not add a second one.
    QCOMPARE(f.sink->events().size(), 1);
    QCOMPARE(f.sink->events().first().name, event);
    // The recorder writes each call as text, here for example "present aboutSheet". Comparing the
    // whole list also rules out a second presentation.
    QCOMPARE(f.presenter->calls(), QStringList{"present " + sheet});
    auto* stack = qobject_cast<NavigationController*>(f.presenter->presentedScreens().first());
    QVERIFY(stack);
    QVERIFY(stack->isNavigationBarHidden());
    // The sheet has to be presented from the tools tab itself, not from a window or a child
    // widget.
    QCOMPARE(f.presenter->presentingScreens().first(), &f.tools);
}

void ToolsTabTest::exportButtonOpensTheExportScreen()
{
    Fixture f;
    QTest::mouseClick(f.tools.buttonExport(), Qt::LeftButton);
    auto* screen = f.presentedRoot<ExportListViewController>();
    QVERIFY(screen);
    QCOMPARE(screen->titleText(), Strings::text("ExportPageTitle"));
    QCOMPARE(screen->controllerType(), UIBaseViewController::kControllerTypeFormSheet);
}

void ToolsTabTest::buttonsFollowTheWindowsShape()
{
    Fixture f;
    // The fixture's window is 768 by 1024, higher than wide. The expected numbers belong to
    // exactly that size, so a changed fixture size needs new ones.
    QCOMPARE(f.tools.buttonImport()->geometry(), QRect(40, 42, 330, 300));
    QCOMPARE(f.tools.buttonAbout()->pos(), QPoint(414, 708));
    QCOMPARE(f.tools.labelAbout()->geometry(), QRect(424, 708, 295, 60));
    // The picture starts 10 below the caption, which ends at 708 + 60 = 768. Its centre is 492 +
    // 80 = 572, the caption's is 424 + 147.5 = 571.5, so they agree to the half pixel.
    QCOMPARE(f.tools.imageAbout()->geometry(), QRect(492, 778, 160, 160));
    // The four tiles are one set: one picture size, each centred under its caption.
    for (const char* name : {"imageExport", "imageImport", "imageProfile"}) {
        const auto* image = f.tools.findChild<QLabel*>(QLatin1String(name));
        QVERIFY(image);
        QCOMPARE(image->size(), f.tools.imageAbout()->size());
    }
    QCOMPARE(f.tools.labelAbout()->text(), Strings::text("AboutButtonTitle"));

    // Now wider than high. Pending events are processed before the positions are read, so that
    // layout work still in the queue is done.
    f.tools.resize(1024, 768);
    QCoreApplication::processEvents();
    QCOMPARE(f.tools.buttonExport()->pos(), QPoint(679, 43));
    QCOMPARE(f.tools.buttonProfile()->pos(), QPoint(28, 453));
    // The caption keeps its inset of 10 from the button's left edge, 28 to 38, as it does upright
    // with 414 to 424.
    QCOMPARE(f.tools.labelProfile()->pos(), QPoint(38, 453));
}

void ToolsTabTest::aHandedOverFileGoesToTheImportScreenOnTop()
{
    Fixture f;
    // None shown: a new import sheet opens, without an event.
    f.tools.showImportedOfxFile(QStringLiteral("march.ofx"));
    // The screen is found through the recorded sheet and must be the same object the tab reports,
    // or the next file would go to another one.
    auto* import = f.presentedRoot<OfxMainViewController>();
    QVERIFY(import);
    QCOMPARE(f.tools.ofxMainViewController(), import);
    QVERIFY(f.sink->events().isEmpty());

    // The sheet on screen takes the next file itself.
    f.tools.showImportedOfxFile(QStringLiteral("april.ofx"));
    // Still one sheet and the same root: the second file was passed to the open screen without
    // presenting anything.
    QCOMPARE(f.presenter->presentedScreens().size(), 1);
    QCOMPARE(f.presentedRoot<OfxMainViewController>(), import);

    // A file screen lies over the import screen: the user stays where they are.
    auto* stack = qobject_cast<NavigationController*>(f.presenter->presentedScreens().first());
    auto* fileScreen = new UIBaseViewController;
    stack->pushViewController(fileScreen, false);
    f.tools.showImportedOfxFile(QStringLiteral("may.ofx"));
    QCOMPARE(f.presenter->presentedScreens().size(), 1);
    // Two screens, the import screen and the one pushed here, with the pushed one still on top:
    // the file neither popped the stack nor added to it.
    QCOMPARE(stack->viewControllers().size(), 2);
    QCOMPARE(stack->topViewController(), fileScreen);
}

void ToolsTabTest::choosingALanguageRelabelsOpenScreensWhileThePopoverStays()
{
    // Starts in English whatever the machine's language is, so that choosing German is a real
    // change and the texts noted below must differ afterwards.
    Strings::resetForTesting(QStringList{QStringLiteral("en")});
    Fixture f;
    QTest::mouseClick(f.tools.buttonAbout(), Qt::LeftButton);
    auto* about = f.presentedRoot<AboutViewController>();
    QVERIFY(about);
    about->resize(540, 620);
    about->show();
    about->loadViewIfNeeded();
    const QString englishRow = about->rowItem(AboutViewController::kLanguageRow)->text();
    const QString englishCaption = f.tools.labelAbout()->text();

    about->didSelectRow(AboutViewController::kLanguageRow);
    // A QPointer turns null when its object is deleted, so the check near the end can tell whether
    // the popover lived through the change of language.
    QPointer<PopoverController> popover = about->languagePopover();
    QVERIFY(popover);
    auto* language = qobject_cast<LanguageViewController*>(popover->contentViewController());
    QVERIFY(language);
    // The German row is looked up by its key, since its place in the list is not fixed here; -1
    // stands for not found.
    int german = -1;
    for (int i = 0; i < language->languageArray().size(); ++i) {
        if (language->languageArray().at(i).value("key").toString() == QLatin1String("de"))
            german = i;
    }
    QVERIFY(german >= 0);

    language->didSelectRow(LanguageViewController::kLanguageSection, german);
    // The check mark has to move at once, while the language itself may follow on a later turn of
    // the event loop and is therefore waited for.
    QCOMPARE(language->checkedLanguageKey(), QStringLiteral("de"));
    QTRY_COMPARE_WITH_TIMEOUT(BaseSettingsHandler::currentLanguage(), QStringLiteral("de"), 60000);
    QCOMPARE(UserDefaults::standard().stringForKey("localizedBundle"), QStringLiteral("de"));
    // Two checks are needed: the caption must differ from the English one and match the current
    // table. The match alone would also hold if nothing had changed.
    QVERIFY(f.tools.labelAbout()->text() != englishCaption);
    QCOMPARE(f.tools.labelAbout()->text(), Strings::text("AboutButtonTitle"));
    QVERIFY(about->rowItem(AboutViewController::kLanguageRow)->text() != englishRow);
    QCOMPARE(language->titleText(), Strings::text("LanguageTitle"));
    QVERIFY(popover);
    // The same popover must still be open, not a new one put in its place.
    QCOMPARE(about->languagePopover(), popover.data());

    // The checked language chosen again is still stored and announced.
    int announced = 0;
    // The observer is added after the first choice has taken effect, so the counter starts at 0
    // and the one announcement expected comes from choosing German again.
    QObject context;
    (void)NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("changeLanguage"), &context, [&announced](const auto&) { ++announced; });
    language->didSelectRow(LanguageViewController::kLanguageSection, german);
    QTRY_COMPARE_WITH_TIMEOUT(announced, 1, 60000);
}

// With the mail client in place, feedback becomes a mail to the address in the user defaults. The
// test checks a mail sent through the About screen and one built directly from a request.
void ToolsTabTest::feedbackGoesByMailWithoutTheServicesKeys()
{
    Fixture f;
    // Set up before the row is chosen, so the mail ends up in the fake composer's list, where its
    // recipients and text can be read.
    test::ScopedFakeMailComposer mail;
    FeedbackClient::setCurrent(std::make_shared<MailFeedbackClient>());
    UserDefaults::standard().setObject(QStringLiteral("help@example.org"), "bugReportAddress");
    AboutViewController about;
    about.loadViewIfNeeded();

    about.didSelectRow(AboutViewController::kFeedbackRow);
    QCOMPARE(mail.composer->mails().size(), 1);
    const MailMessage sent = mail.composer->mails().first();
    QCOMPARE(sent.recipients, QStringList{"help@example.org"});
    // Both mails carry the same topic line; the words "Support Request" and "Translation" tell the
    // two kinds apart.
    QVERIFY(sent.body.contains("Topic: 11020"));
    QVERIFY(sent.body.contains("Support Request"));

    FeedbackRequest request = BaseSettingsHandler::contactImproveLocalizationRequest();
    // The key and secret are made-up texts that are easy to search for, so a trace of either in a
    // subject or body fails the loop below.
    request.configuration = {"feedback.example.org", "KEY-1234", "SECRET-5678"};
    // mailFor() gives back the finished message, so this request is examined without going through
    // the composer.
    const MailMessage translation = MailFeedbackClient::mailFor(request);
    QVERIFY(translation.body.contains("Topic: 11020"));
    QVERIFY(translation.body.contains("Translation"));
    for (const QString& part : {sent.body, sent.subject, translation.body, translation.subject}) {
        QVERIFY(!part.contains("KEY-1234"));
        QVERIFY(!part.contains("SECRET-5678"));
    }
    // The feedback client is process-wide and not part of the fixture, so the test takes it out
    // itself.
    FeedbackClient::setCurrent(nullptr);
}

QTEST_MAIN(ToolsTabTest)
#include "tst_toolstab.moc"
