/*
 * Walks the program's screens in English and German, runs the screen audit on them and keeps
 * pictures, then checks the menu a right-click on a category opens. Both test functions drive one
 * running program through m_journey, so language, open tab and popovers carry over from step to
 * step. The helpers answer bool and stop at their first failed step; STEP in the test function
 * then reports the reason m_journey kept. A helper that opens an editor, sheet or popover also
 * closes it, because what follows starts by clicking a tab. Changing the language restarts the
 * program, so it comes before the walk.
 */
#include "Journey.h"
#include "app/AppDelegate.h"
#include "foundation/Strings.h"
#include "ui/kit/PeriodView.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QTabBar>
#include <QtTest>

#include <algorithm>

using namespace dorvask;
using dorvask::journey::Journey;
using dorvask::journey::Target;

namespace {

// How the language list names a language: in that language itself.
QString languageName(const QString& code)
{
    // Entries are maps with a "key" (the code, such as "de") and a "name"; the name is what the
    // user clicks in the list.
    for (const QVariantMap& language : Strings::allLocalizedArray()) {
        if (language.value(QStringLiteral("key")).toString() == code)
            return language.value(QStringLiteral("name")).toString();
    }
    return {};
}

} // namespace

// Every screen a new user walks through, in each language the program speaks: the screen audit
// finds no text cut short without its whole in a tooltip and no word of a touch screen.
class AuditJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each data row too, so a failed English row is tidied up before the
    // German one starts.
    void cleanup();
    void everyScreenReadsWhole_data();
    void everyScreenReadsWhole();
    void rightClickOnACategoryOffersItsMenu();

private:
    [[nodiscard]] bool clickTab(const char* titleKey);
    // The first button showing the text: screens often show it as a title too.
    [[nodiscard]] bool clickButton(const QString& text);
    [[nodiscard]] bool chooseLanguage(const QString& code);
    [[nodiscard]] bool waitForNoPopup();
    // Closes the popover on top, as Escape does.
    [[nodiscard]] bool closePopup();
    [[nodiscard]] bool auditTransactionEditor(const QString& language);
    [[nodiscard]] bool auditTools(const QString& language);
    // The period picker of the register and the editor of a new account.
    [[nodiscard]] bool auditAccountScreens(const QString& language);

    // One program for the whole run; what a test function leaves open or switched is what the next
    // one finds.
    Journey m_journey;
};

// Qt Test runs no test function when this one fails, so the others can count on a started window.
void AuditJourney::initTestCase()
{
    STEP(m_journey, m_journey.start());
}

void AuditJourney::cleanupTestCase()
{
    m_journey.quit();
}

// A failed STEP returns from the middle of a test function and leaves its popovers and sheets up.
// recover() clears them; after a passing row it is not called, so a walk that does not tidy up
// after itself is noticed by the next one.
void AuditJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

// Takes the string's key, not its text, so that the title is looked up in the language in force at
// the moment of the click.
bool AuditJourney::clickTab(const char* titleKey)
{
    const QString title = Strings::text(titleKey);
    // A page may show its tab's title as a heading as well. Only a hit on the tab bar is taken,
    // and the target carries the part that is the tab, so the click lands on that tab and not on
    // the middle of the bar.
    for (const Target& target : m_journey.findAll(title)) {
        if (qobject_cast<QTabBar*>(target.widget.data()) != nullptr)
            return m_journey.click(target);
    }
    // Reached when no tab shows the title: the click takes whatever else shows it, or fails with
    // its reason in why().
    return m_journey.click(title);
}

bool AuditJourney::clickButton(const QString& text)
{
    for (const Target& target : m_journey.findAll(text)) {
        // An empty part means the text belongs to the widget as a whole; a part drawn inside a
        // larger widget is passed over.
        if (target.part.isEmpty() && qobject_cast<QAbstractButton*>(target.widget.data()))
            return m_journey.click(target);
    }
    return m_journey.click(text);
}

bool AuditJourney::waitForNoPopup()
{
    return m_journey.waitUntil([] { return QApplication::activePopupWidget() == nullptr; },
                               QStringLiteral("the popover to close"));
}

// With no popover open this succeeds without a key press, as Escape would otherwise go to the
// window below. A single Escape is sent, so a second popover left under the first makes the wait
// run out.
bool AuditJourney::closePopup()
{
    return QApplication::activePopupWidget() == nullptr ||
           (m_journey.press(Qt::Key_Escape) && waitForNoPopup());
}

// Returns at once when the language is already in force. Starting in English, the "en" row changes
// nothing here, while the "de" row goes through the language list, waits until localizedBundle()
// is "de" and restarts the program.
bool AuditJourney::chooseLanguage(const QString& code)
{
    if (Strings::localizedBundle() == code)
        return true;
    // The conditions run from left to right, and each text is looked up only when its turn comes.
    // After the wait for the new language the Close and Feedback captions are therefore the
    // translated ones; looking them up beforehand would search for the old words.
    if (!clickTab("AdditionalPageTitle") || !m_journey.click(Strings::text("AboutButtonTitle")) ||
        !m_journey.click(Strings::text("LanguageChangeTitle")) ||
        !m_journey.click(languageName(code)) ||
        !m_journey.waitUntil([&code] { return Strings::localizedBundle() == code; },
                             QStringLiteral("the language %1").arg(code)) ||
        !closePopup() || !clickButton(Strings::text("CloseButtonTitle")) ||
        !m_journey.waitForNoText(Strings::text("FeedbackButtonTitle")))
        return false;
    // The tab bar is named once, as the program starts: a user starts it again. Dates and
    // numbers follow the system's region, as on every desktop; a user who speaks the language
    // has the region of its country (German months for a German user).
    m_journey.quit();
    // Has to stand between quit() and start(): a QLocale built earlier keeps the default of its
    // time, so the new default reaches what the program builds as it starts.
    QLocale::setDefault(QLocale(code));
    // start() is also content with the login screen, so the tab bar is waited for separately.
    return m_journey.start() &&
           m_journey.waitUntil(
               [this] { return m_journey.program()->tabBarController() != nullptr; },
               QStringLiteral("the tab bar"));
}

bool AuditJourney::auditTransactionEditor(const QString& language)
{
    Journey& j = m_journey;
    // Texts are matched exactly, so the colon belongs to the search. This caption is the sign that
    // the editor is open and, once gone, that it has closed.
    const QString typeRow = Strings::text("TransactionTypeName") + QLatin1Char(':');
    if (!clickTab("TransactionsPageTitle") || !j.click(Strings::text("AddButtonTitle")) ||
        !j.waitForText(typeRow))
        return false;
    // The picker may or may not open by itself, so there is no condition to wait for; a fixed
    // pause gives it time to appear.
    j.settle(300);
    if (QApplication::activePopupWidget() != nullptr) {
        // The first opening explains the grid in a tip over it.
        j.screenshot(language + QStringLiteral("-category-picker"));
        if (!j.audit(language + QStringLiteral(" category picker")) || !closePopup())
            return false;
    }
    j.screenshot(language + QStringLiteral("-transaction-editor"));
    // Leaving by Cancel keeps the walk from saving a transaction.
    return j.audit(language + QStringLiteral(" transaction editor")) &&
           clickButton(Strings::text("CancelButtonTitle")) && j.waitForNoText(typeRow);
}

// Expects the accounts tab to be in front, as the caller leaves it. The way leads through the
// period picker, the user's own period and the editing mode to the editor of a new account, then
// back out of all of them.
bool AuditJourney::auditAccountScreens(const QString& language)
{
    Journey& j = m_journey;
    const QList<PeriodView*> periods = j.visible<PeriodView>();
    // The check for an empty list has to come first: first() needs at least one element, and the
    // || chain stops before it when there is none.
    if (!j.expect(!periods.isEmpty(), QStringLiteral("the register's period")) ||
        !j.click(periods.first()->periodButton()) ||
        !j.waitUntil([] { return QApplication::activePopupWidget() != nullptr; },
                     QStringLiteral("the period picker")) ||
        !j.audit(language + QStringLiteral(" period picker")))
        return false;
    j.screenshot(language + QStringLiteral("-period-picker"));
    // A period of the user's own shows its first and last day in whole.
    if (!j.click(Strings::text("CustomPeriodTitle")) ||
        !j.waitForText(Strings::text("BeginPeriodTitle")) ||
        !j.audit(language + QStringLiteral(" own period")))
        return false;
    j.screenshot(language + QStringLiteral("-own-period"));
    if (!closePopup() || !j.click(Strings::text("EditButtonTitle")))
        return false;
    // The caption is put together from two strings and a space, and has to equal the shown text
    // exactly.
    const QString addCash = Strings::text("AddButtonTitle") + QLatin1Char(' ') +
                            Strings::text("BalanceCategoryCashFlow");
    if (!j.waitForText(addCash) || !j.audit(language + QStringLiteral(" accounts editing")) ||
        !j.click(addCash) || !j.waitForText(Strings::text("GuideNameTitle")) ||
        !j.audit(language + QStringLiteral(" account editor")))
        return false;
    j.screenshot(language + QStringLiteral("-account-editor"));
    // Cancel closes the account editor and Done ends the editing mode, in that order, so the
    // accounts page is back as it was found.
    return clickButton(Strings::text("CancelButtonTitle")) &&
           j.waitForNoText(Strings::text("GuideNameTitle")) &&
           j.click(Strings::text("DoneButtonTitle"));
}

bool AuditJourney::auditTools(const QString& language)
{
    Journey& j = m_journey;
    if (!clickTab("AdditionalPageTitle") || !j.audit(language + QStringLiteral(" tools")))
        return false;
    // Pairs of string keys: the button to click on the tools page, and the text to wait for after
    // the click.
    const struct
    {
        const char* button;
        const char* shows;
    } sheets[] = {{"AboutButtonTitle", "FeedbackButtonTitle"},
                  {"ExportPageTitle", "ExportMethodTitle"},
                  {"OfxTitle", "OfxTitle"},
                  {"AccountTitle", "SyncLabelTitle"}};
    // Each round ends with the sheet closed and the tools page showing its first button again,
    // which the next round needs. The string key, not the translation, goes into the picture's
    // name, as in "de-ExportPageTitle", and here a missing picture fails the step.
    for (const auto& sheet : sheets) {
        if (!j.click(Strings::text(sheet.button)) || !j.waitForText(Strings::text(sheet.shows)) ||
            !j.audit(language + QLatin1Char(' ') + QLatin1String(sheet.button)) ||
            !j.expect(
                !j.screenshot(language + QLatin1Char('-') + QLatin1String(sheet.button)).isEmpty(),
                QStringLiteral("a picture of the sheet")) ||
            !clickButton(Strings::text("CloseButtonTitle")) ||
            !j.waitForText(Strings::text("AboutButtonTitle")))
            return false;
    }
    return true;
}

void AuditJourney::everyScreenReadsWhole_data()
{
    // The column's name and type have to match the QFETCH in the test function.
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("German") << QStringLiteral("de");
}

void AuditJourney::everyScreenReadsWhole()
{
    QFETCH(QString, language);
    Journey& j = m_journey;
    STEP(j, chooseLanguage(language));

    STEP(j, clickTab("TransactionsPageTitle"));
    // Waits for a text of the page before the audit, so that it does not judge a page still being
    // built.
    STEP(j, j.waitForText(Strings::text("Today")));
    STEP(j, j.audit(language + QStringLiteral(" bills")));
    j.screenshot(language + QStringLiteral("-bills"));
    STEP(j, auditTransactionEditor(language));

    STEP(j, clickTab("BalancePageTitle"));
    STEP(j, j.waitForText(Strings::text("AssetsTitle")));
    STEP(j, j.audit(language + QStringLiteral(" accounts")));
    j.screenshot(language + QStringLiteral("-accounts"));
    STEP(j, auditAccountScreens(language));

    STEP(j, clickTab("InOutcomePageTitle"));
    STEP(j, j.waitForText(Strings::text("IncomeTitle")));
    STEP(j, j.audit(language + QStringLiteral(" budget")));
    j.screenshot(language + QStringLiteral("-budget"));

    STEP(j, clickTab("ReportsPageTitle"));
    STEP(j, j.audit(language + QStringLiteral(" reports")));
    j.screenshot(language + QStringLiteral("-reports"));
    const QList<QAbstractButton*> buttons = j.visible<QAbstractButton>();
    // Found by object name, so the search works alike in both languages.
    const auto filter = std::find_if(buttons.begin(), buttons.end(), [](const QAbstractButton* b) {
        return b->objectName() == QLatin1String("reportFilterButton");
    });
    STEP(j, j.expect(filter != buttons.end(), QStringLiteral("the reports button")));
    // The step before returns from the function when nothing was found, so the iterator points at
    // a button here.
    STEP(j, j.click(*filter));
    STEP(j, j.waitUntil([] { return QApplication::activePopupWidget() != nullptr; },
                        QStringLiteral("the report filter")));
    STEP(j, j.audit(language + QStringLiteral(" report filter")));
    j.screenshot(language + QStringLiteral("-report-filter"));
    // The list of transactions, whose button makes a PDF of it.
    STEP(j, j.click(Strings::text("ReportTypeAllTransactionsName")));
    // The audit covers open popups as well, so the filter has to be gone before the report behind
    // it is judged.
    STEP(j, waitForNoPopup());
    STEP(j, j.audit(language + QStringLiteral(" transactions report")));
    j.screenshot(language + QStringLiteral("-transactions-report"));

    STEP(j, auditTools(language));
    // Restarts the program after the German row and does nothing after the English one.
    STEP(j, chooseLanguage(QStringLiteral("en")));
}

void AuditJourney::rightClickOnACategoryOffersItsMenu()
{
    Journey& j = m_journey;
    // Asked for again because a German row that failed halfway leaves the program in German.
    STEP(j, chooseLanguage(QStringLiteral("en")));
    const QString typeRow = Strings::text("TransactionTypeName") + QLatin1Char(':');
    const QString category = Strings::text("CategoryOutcome_5");
    STEP(j, clickTab("TransactionsPageTitle"));
    STEP(j, j.click(Strings::text("AddButtonTitle")));
    STEP(j, j.waitForText(typeRow));
    j.settle(300);
    // The category grid may have opened with the editor; the row is clicked only when it has not.
    if (QApplication::activePopupWidget() == nullptr)
        STEP(j, j.click(Strings::text("CategoryTypeName") + QLatin1Char(':')));
    STEP(j, j.waitForText(category));
    // The tip over the grid on its first opening says how: a click, and a right-click.
    if (j.isShown(Strings::text("CloseButtonTitle")))
        STEP(j, j.click(Strings::text("CloseButtonTitle")));
    STEP(j, j.rightClick(category));
    // The grid can itself be the active popup, so the type is checked and not merely that some
    // popup is open. With no popup the cast gives null, which counts as false.
    STEP(j, j.waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                        QStringLiteral("the category's menu")));
    STEP(j, j.audit(QStringLiteral("category menu")));
    STEP(j, j.click(Strings::text("EditButtonTitle")));
    // The category's own editor, as a held press on its tile opened it.
    STEP(j, j.waitForText(Strings::text("GuideNameTitle")));
    // From here the layers close from the inside out: the category's editor, the grid if it is
    // still open, then the transaction editor with a Cancel of its own.
    STEP(j, clickButton(Strings::text("CancelButtonTitle")));
    STEP(j, j.waitForNoText(Strings::text("GuideNameTitle")));
    STEP(j, closePopup());
    STEP(j, clickButton(Strings::text("CancelButtonTitle")));
    STEP(j, j.waitForNoText(typeRow));
}

// QTEST_MAIN creates the QApplication the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(AuditJourney)
#include "tst_auditjourney.moc"
