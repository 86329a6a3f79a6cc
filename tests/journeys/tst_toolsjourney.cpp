/*
 * Drives the running program through its tools tab and the screens opened from there, checking
 * them by the texts they show. One Journey is started before the first test and shared by all of
 * them, so whatever a test leaves open, chosen or stored is what the next one meets. For that
 * reason each test begins by clicking the tools tab and closes the screens it opened, and the
 * tests that change the language or the link settings put them back at their end.
 */
#include "Journey.h"
#include "app/ExternalLinks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/reports/ReviewPageFactory.h"

#include <QtTest>

#include <memory>

using namespace dorvask;
using dorvask::journey::Journey;

namespace {

// How the language list names a language: in that language itself.
QString languageName(const QString& code)
{
    // Searches the whole list by language code and takes the first match.
    for (const QVariantMap& language : Strings::allLocalizedArray()) {
        if (language.value(QStringLiteral("key")).toString() == code)
            return language.value(QStringLiteral("name")).toString();
    }
    // A code that is not in the list gives an empty string, which is what the check on the German
    // name in the language test looks for.
    return {};
}

} // namespace

// The tools tab as a new user meets it: four large buttons, each opening its screen.
class ToolsJourney : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows these first three slots by name: initTestCase() runs once before the tests,
    // cleanupTestCase() once after them, cleanup() after each test function and each data row. The
    // slot ending in _data is not a test; it supplies the rows for its namesake.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void toolsTabShowsItsFourButtons();
    void eachToolsButtonOpensItsScreen_data();
    void eachToolsButtonOpensItsScreen();
    void aboutShowsWhatsNewAndGoesBack();
    void aboutSwitchesTheLanguageAndBack();
    void aboutAndWhatsNewShowOnlyLinksWithAnAddress();

private:
    Journey m_journey;
};

// When this fails, Qt Test skips the test functions, so none of them runs without a started
// program.
void ToolsJourney::initTestCase()
{
    STEP(m_journey, m_journey.start());
}

void ToolsJourney::cleanupTestCase()
{
    m_journey.quit();
}

void ToolsJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

void ToolsJourney::toolsTabShowsItsFourButtons()
{
    STEP(m_journey, m_journey.click(Strings::text("AdditionalPageTitle")));
    for (const char* key : {"AboutButtonTitle", "ExportPageTitle", "OfxTitle", "AccountTitle"})
        STEP(m_journey, m_journey.waitForText(Strings::text(key)));
    STEP(m_journey, m_journey.audit(QStringLiteral("tools")));
    m_journey.screenshot(QStringLiteral("look-tools"));
}

void ToolsJourney::eachToolsButtonOpensItsScreen_data()
{
    // The column names and types must match the QFETCH lines of the test, which look the values up
    // by name.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shows");
    // The about screen is recognised by its feedback button. The other tests here use the same
    // text to tell whether that screen is open or gone.
    QTest::newRow("about") << Strings::text("AboutButtonTitle")
                           << Strings::text("FeedbackButtonTitle");
    QTest::newRow("export") << Strings::text("ExportPageTitle") << Strings::text("ExportPageTitle");
    QTest::newRow("import") << Strings::text("OfxTitle") << Strings::text("OfxTitle");
    QTest::newRow("profile") << Strings::text("AccountTitle") << Strings::text("AccountTitle");
}

void ToolsJourney::eachToolsButtonOpensItsScreen()
{
    QFETCH(QString, button);
    QFETCH(QString, shows);
    STEP(m_journey, m_journey.click(Strings::text("AdditionalPageTitle")));
    STEP(m_journey, m_journey.click(button));
    STEP(m_journey, m_journey.waitForText(shows));
    STEP(m_journey, m_journey.audit(QTest::currentDataTag()));
    // The row's name serves as a label too: the row "export" is audited as "export" and pictured
    // as "look-export".
    m_journey.screenshot(QStringLiteral("look-%1").arg(QLatin1String(QTest::currentDataTag())));
    STEP(m_journey, m_journey.click(Strings::text("CloseButtonTitle")));
    STEP(m_journey, m_journey.waitForText(Strings::text("AboutButtonTitle")));
}

void ToolsJourney::aboutShowsWhatsNewAndGoesBack()
{
    STEP(m_journey, m_journey.click(Strings::text("AdditionalPageTitle")));
    STEP(m_journey, m_journey.click(Strings::text("AboutButtonTitle")));
    STEP(m_journey, m_journey.click(Strings::text("WhatsNewButtonTitle")));
    STEP(m_journey, m_journey.waitForText(Strings::text("BackButtonTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("whats-new")));
    m_journey.screenshot(QStringLiteral("look-whats-new"));
    STEP(m_journey, m_journey.click(Strings::text("BackButtonTitle")));
    // Back leads to the about screen and not to the tools tab, so its feedback button has to
    // return before Close is clicked.
    STEP(m_journey, m_journey.waitForText(Strings::text("FeedbackButtonTitle")));
    STEP(m_journey, m_journey.click(Strings::text("CloseButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("FeedbackButtonTitle")));
}

void ToolsJourney::aboutSwitchesTheLanguageAndBack()
{
    // Both names are the list's own, each in its own language, so they can be found whichever
    // language the program speaks at the moment.
    const QString english = languageName(QStringLiteral("en"));
    const QString german = languageName(QStringLiteral("de"));
    QVERIFY(!german.isEmpty());
    STEP(m_journey, m_journey.click(Strings::text("AdditionalPageTitle")));
    STEP(m_journey, m_journey.click(Strings::text("AboutButtonTitle")));
    STEP(m_journey, m_journey.click(Strings::text("LanguageChangeTitle")));
    STEP(m_journey, m_journey.waitForText(german));
    STEP(m_journey, m_journey.audit(QStringLiteral("languages")));
    STEP(m_journey, m_journey.click(german));
    // The sheet below speaks the chosen language at once.
    STEP(m_journey,
         m_journey.waitUntil([] { return Strings::currentLanguage() == QLatin1String("de"); },
                             QStringLiteral("German to be chosen")));
    // Strings::text() looks the title up when this line runs. It has to come after the wait for
    // "de", or the step could search for the English title on a German screen.
    STEP(m_journey, m_journey.waitForText(Strings::text("FeedbackButtonTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("about-in-german")));
    // The language list is still open after the first choice, so English is clicked without
    // opening it again.
    STEP(m_journey, m_journey.click(english));
    STEP(m_journey,
         m_journey.waitUntil([] { return Strings::currentLanguage() == QLatin1String("en"); },
                             QStringLiteral("English to be chosen")));
    // The list is left with Escape, and the German name going away shows that it has closed. Only
    // then is Close clicked, with its title looked up in English again.
    STEP(m_journey, m_journey.press(Qt::Key_Escape));
    STEP(m_journey, m_journey.waitForNoText(german));
    STEP(m_journey, m_journey.click(Strings::text("CloseButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("FeedbackButtonTitle")));
}

void ToolsJourney::aboutAndWhatsNewShowOnlyLinksWithAnAddress()
{
    // What opens a page outside the program, by the text or name it shows.
    const QStringList links = {Strings::text("OtherAppsTitleiPad"),
                               Strings::text("AboutMicroBlogButtonTitle"),
                               Strings::text("ReviewPrompterRateButtonTitle"),
                               Strings::text("AboutSocialNetworkButtonTitle")};
    // The steps are joined with &&, so a failed click ends the chain and the later ones are not
    // tried. The final wait means the screen is up once this answers true.
    const auto openAbout = [this] {
        return m_journey.click(Strings::text("AdditionalPageTitle")) &&
               m_journey.click(Strings::text("AboutButtonTitle")) &&
               m_journey.waitForText(Strings::text("FeedbackButtonTitle"));
    };
    const auto closeAbout = [this] {
        return m_journey.click(Strings::text("CloseButtonTitle")) &&
               m_journey.waitForNoText(Strings::text("FeedbackButtonTitle"));
    };

    // No address set: nothing that would lead nowhere.
    STEP(m_journey, openAbout());
    // isShown() is asked once, without waiting for anything. An absent link counts only because
    // openAbout() has already waited for the screen to appear.
    for (const QString& link : links)
        QVERIFY2(!m_journey.isShown(link), qPrintable(link));
    STEP(m_journey, m_journey.audit(QStringLiteral("about without links")));
    STEP(m_journey, m_journey.click(Strings::text("WhatsNewButtonTitle")));
    STEP(m_journey, m_journey.waitForText(Strings::text("BackButtonTitle")));
    // As above, the wait for the back button comes first, so these two checks look at the opened
    // page.
    QVERIFY(!m_journey.isShown(Strings::text("ReviewPrompterRateButtonTitle")));
    QVERIFY(!m_journey.isShown(Strings::text("LikeUpdateTitle")));
    STEP(m_journey, m_journey.click(Strings::text("BackButtonTitle")));
    STEP(m_journey, closeAbout());
    // Nor does the plan-versus-fact pie ask for a review that could not be given.
    QCOMPARE(ReviewPageFactory::makePage(), nullptr);

    // The addresses are settings; filled, each row and button is there.
    UserDefaults& defaults = UserDefaults::standard();
    // The addresses are written while the about screen is closed, and openAbout() then opens it
    // anew with them set.
    defaults.setObject(QStringLiteral("https://example.org/"), ExternalLinks::kWebSiteKey);
    defaults.setObject(QStringLiteral("https://blog.example.org/"), ExternalLinks::kMicroBlogKey);
    defaults.setObject(QStringLiteral("https://social.example.org/"),
                       ExternalLinks::kSocialNetworkKey);
    defaults.setObject(QStringLiteral("https://store.example.org/APP_ID"),
                       ExternalLinks::kReviewTemplateKey);
    STEP(m_journey, openAbout());
    // The links are only tested for being clickable. A real click would open a page outside the
    // program.
    for (const QString& link : links)
        STEP(m_journey, m_journey.canClick(link));
    STEP(m_journey, m_journey.audit(QStringLiteral("about with links")));
    m_journey.screenshot(QStringLiteral("look-about-with-links"));
    STEP(m_journey, m_journey.click(Strings::text("WhatsNewButtonTitle")));
    STEP(m_journey, m_journey.waitForText(Strings::text("LikeUpdateTitle")));
    STEP(m_journey, m_journey.canClick(Strings::text("ReviewPrompterRateButtonTitle")));
    STEP(m_journey, m_journey.click(Strings::text("BackButtonTitle")));
    STEP(m_journey, closeAbout());
    // With the addresses set the factory gives a page, where before it gave null. The caller owns
    // it, and the unique_ptr deletes it when the test ends.
    const std::unique_ptr<UIBaseViewController> reviewPage(ReviewPageFactory::makePage());
    QVERIFY(reviewPage);
    // The first half of this test expects no address to be set, so the four keys are removed again
    // and not left for whatever reads these settings next.
    for (const char* key : {ExternalLinks::kWebSiteKey, ExternalLinks::kMicroBlogKey,
                            ExternalLinks::kSocialNetworkKey, ExternalLinks::kReviewTemplateKey})
        defaults.removeObject(QString::fromLatin1(key));
}

// Supplies main(), which runs the private slots in the order they are declared. The moc include
// has to follow because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ToolsJourney)
#include "tst_toolsjourney.moc"
