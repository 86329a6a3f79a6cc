/*
 * Drives the running program through its own windows with key presses and clicks, and checks where
 * the keyboard focus lands, what Tab, Return and Escape do, and what ends up stored. Journey
 * supplies the input, the waits and the search for visible text; on top of it the test class works
 * with editors by name: open() reaches one, isOpen() tells whether it shows, and back() clears
 * what opening it left behind. The test functions share one Journey and one running program, so
 * accounts, names and the PIN saved by one are met by the next. The order of the slots matters for
 * the same reason: the two that quit the program come last, and the first of them restarts it for
 * the second.
 */
#include "Journey.h"
#include "app/AppDelegate.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/PayeeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/ProfileListLogic.h"
#include "ui/accounts/CategoryViewController.h"
#include "ui/accounts/ClassTypeViewController.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/accounts/CurrencyViewController.h"
#include "ui/accounts/PayeeViewController.h"
#include "ui/kit/MoreTableViewCell.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UICustomKeyboard.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using namespace dorvask;
using dorvask::journey::Journey;
using dorvask::journey::Target;

namespace {

// The PIN the journey gives its profile.
const QString kPin = QStringLiteral("2468");

// The clicks, the waits and isOpen() build row captions through here, so they look for the
// identical text, with the colon that follows the translated word on screen.
QString caption(const char* key)
{
    return Strings::text(key) + QLatin1Char(':');
}

// What the keyboard can stand in: a field, a text box, or a row that opens a keypad or picker.
bool isInput(const QWidget* widget)
{
    // A row is decided by opensWithKeyboard() alone. A null widget fails all three casts and gives
    // false, so callers can pass QApplication::focusWidget() unchecked.
    if (const auto* row = qobject_cast<const UIBaseTableViewCell*>(widget))
        return row->opensWithKeyboard();
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

// Names a widget in failure messages by its class and a text in quotes. A field gives its
// placeholder rather than its content, a row its label; other widgets leave the quotes empty.
QString describe(const QWidget* widget)
{
    if (widget == nullptr)
        return QStringLiteral("nothing");
    QString text;
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        text = field->placeholderText();
    else if (const auto* row = qobject_cast<const UIBaseTableViewCell*>(widget))
        text = row->textLabel() != nullptr ? row->textLabel()->text() : QString();
    // The two-argument arg() fills both markers in one pass, so a "%1" inside the widget's own
    // text is not replaced.
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text);
}

// Screen coordinates let tabsRoundInScreenOrder() compare widgets that have different parents.
QPoint centreOf(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

// The keyboard in the editors and sheets, as a desktop user works them: the first input has the
// keyboard when one opens, Tab and Shift+Tab go round its inputs in the order they are shown,
// Return saves, Escape leaves without saving; typed digits replace an amount the program put
// there; Ctrl+F and Ctrl+N reach the search and a new transaction.
class KeyboardJourney : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the test slots in the order they are declared here, and a slot ending in _data
    // supplies the rows for the slot of the same name. Moving a slot therefore changes what data
    // the later ones find.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void editorsTakeTheKeyboard_data();
    void editorsTakeTheKeyboard();
    void thePinIsTypedTwiceWithTabBetween();
    void aTransactionIsEnteredWithTheKeyboardOnly();
    void aPrefilledAmountGivesWayToTypedDigits();
    void theSearchFollowsTheTyping();
    void sheetsCloseWithEscape_data();
    void sheetsCloseWithEscape();
    void returnPressesASheetsMainButton_data();
    void returnPressesASheetsMainButton();
    void aClickBesideTheCategoryPickerStillActs();
    void ctrlNOnTheAccountsTabAddsToTheShownAccount();
    // These end the program; the first starts it again.
    void ctrlQAsksBeforeLeavingAnUnsavedEditor();
    void ctrlQQuitsWithoutAskingWhenNothingIsUnsaved();

private:
    // Asks the running program for its data provider on each call instead of keeping a pointer, so
    // a call after a restart reaches the new program's data. Gives null when there is no provider;
    // callers check for it and must not delete the result.
    template <class Logic, class Entity>
    Logic* logic() const
    {
        std::shared_ptr<DatabaseProvider> provider = m_journey.program()->dataProvider();
        return provider ? provider->template logicFor<Logic, Entity>() : nullptr;
    }
    // The helpers return false at the first thing that goes wrong, which lets them be chained with
    // && and handed to STEP.
    [[nodiscard]] bool clickButton(const QString& text);
    [[nodiscard]] bool clickTab(const QString& title);
    // Opens the editor or sheet of that name as a user does, and waits until it shows.
    [[nodiscard]] bool open(const QString& editor);
    // Whether the editor of that name still shows.
    [[nodiscard]] bool isOpen(const QString& editor) const;
    // Takes the user back to the tab bar from what opening the editor left behind.
    [[nodiscard]] bool back(const QString& editor);
    // The keyboard is in an input, the field that says `placeholder` when one is named.
    [[nodiscard]] bool keyboardInFirstInput(const QString& placeholder);
    // Tab goes once round every input, each further down (or along its line) than the one
    // before, back to the first; Shift+Tab goes back to the last.
    [[nodiscard]] bool tabsRoundInScreenOrder(int* inputs);
    [[nodiscard]] bool waitForNoPopup();
    // A new transaction's payee or class picker (by its row's caption key), from the rows
    // "More" unfolds.
    [[nodiscard]] bool openMorePicker(const char* row);
    [[nodiscard]] bool openNewTransaction();
    [[nodiscard]] bool waitForKeypad(bool shown);
    [[nodiscard]] std::shared_ptr<Balance> account(const QString& name) const;
    [[nodiscard]] bool hasProfile(const QString& name) const;
    // An account, profile, category, payee, class or currency of that name is stored.
    [[nodiscard]] bool isStored(const QString& name) const;

    Journey m_journey;
};

// The tab bar can come up later than start() returns, and the ways open() takes to an editor begin
// with a click on a tab, so no test may run before it exists.
void KeyboardJourney::initTestCase()
{
    STEP(m_journey, m_journey.start());
    STEP(m_journey,
         m_journey.waitUntil([this] { return m_journey.program()->tabBarController() != nullptr; },
                             QStringLiteral("the tab bar")));
}

// Qt Test calls this after the last test function, when Ctrl+Q has normally closed the window
// already, so quit() is then asked of a program that is on its way out.
void KeyboardJourney::cleanupTestCase()
{
    m_journey.quit();
}

// Runs after each test function and each data row. A failed step leaves the function early and
// skips the lines that would have closed its editor, so recover() has to bring the program back
// for the next one; a function that passed has closed its own.
void KeyboardJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

// Clicks the first match that is a button in its own right, because the same words can show
// elsewhere in the window. Without such a button it falls back to clicking the text wherever
// Journey finds it.
bool KeyboardJourney::clickButton(const QString& text)
{
    for (const Target& target : m_journey.findAll(text)) {
        if (target.part.isEmpty() && qobject_cast<QAbstractButton*>(target.widget.data()))
            return m_journey.click(target);
    }
    return m_journey.click(text);
}

// Prefers the match that lies in a QTabBar, since a tab's title can also show as other text on a
// page. With no such match the plain text is clicked.
bool KeyboardJourney::clickTab(const QString& title)
{
    for (const Target& target : m_journey.findAll(title)) {
        if (qobject_cast<QTabBar*>(target.widget.data()) != nullptr)
            return m_journey.click(target);
    }
    return m_journey.click(title);
}

// Returns at once when no popup is open. With popups stacked, closing the top one is not enough:
// the wait goes on until none is left.
bool KeyboardJourney::waitForNoPopup()
{
    return m_journey.waitUntil([] { return QApplication::activePopupWidget() == nullptr; },
                               QStringLiteral("the popover to close"));
}

// One comparison serves both directions. For shown = true the wait ends when the list of visible
// keypads is not empty (false != true); for shown = false it ends when the list is empty (true !=
// false).
bool KeyboardJourney::waitForKeypad(bool shown)
{
    return m_journey.waitUntil(
        [this, shown] { return m_journey.visible<UICustomKeyboard>().isEmpty() != shown; },
        shown ? QStringLiteral("the keypad to show") : QStringLiteral("the keypad to go"));
}

// Looks through the cash accounts first, then the credit cards, and returns the first whose name
// is equal; an account of another kind is not found. Null means no match or no account logic.
std::shared_ptr<Balance> KeyboardJourney::account(const QString& name) const
{
    auto* accounts = logic<BalanceLogic, Balance>();
    if (accounts == nullptr)
        return nullptr;
    for (qint32 kind : {Balance::kCash, Balance::kCreditCard}) {
        for (const std::shared_ptr<Balance>& balance : accounts->getArrayByBalanceType(kind, false))
            if (balance->name() == name)
                return balance;
    }
    return nullptr;
}

// Profiles come from the program's account provider, not from the data provider that logic() uses,
// hence the separate lookup. A missing provider or list counts as no such profile.
bool KeyboardJourney::hasProfile(const QString& name) const
{
    const std::shared_ptr<AccountDataProvider> list = m_journey.program()->accountProvider();
    ProfileListLogic* profiles = list ? list->accountLogic() : nullptr;
    if (profiles == nullptr)
        return false;
    for (const std::shared_ptr<UserAccount>& profile : profiles->arrayObject()) {
        if (profile->name() == name)
            return true;
    }
    return false;
}

// Searches every kind of entry whatever editor the name was typed in, so a name used by a test
// must not already belong to an entry of another kind. "Savings" stored as an account, for
// example, would also satisfy a wait for a payee called "Savings".
bool KeyboardJourney::isStored(const QString& name) const
{
    if (account(name) != nullptr || hasProfile(name))
        return true;
    // Generic because the four lists hold different entity types; an item only has to be testable
    // for null and have a name().
    const auto named = [&name](const auto& list) {
        return std::any_of(list.cbegin(), list.cend(),
                           [&name](const auto& item) { return item && item->name() == name; });
    };
    auto* categories = logic<CategoryLogic, Categories>();
    auto* payees = logic<PayeeLogic, Payee>();
    auto* classes = logic<ClassTypeLogic, ClassType>();
    auto* currencies = logic<CurrencyLogic, Currency>();
    return (categories != nullptr && named(categories->getArray())) ||
           (payees != nullptr && named(payees->getArray())) ||
           (classes != nullptr && named(classes->getArray())) ||
           (currencies != nullptr && named(currencies->getArray()));
}

// Waits for the search button before Ctrl+N so that the transactions page is up when the shortcut
// arrives, then leaves the editor open with no popup over it.
bool KeyboardJourney::openNewTransaction()
{
    Journey& j = m_journey;
    if (!clickTab(Strings::text("TransactionsPageTitle")) ||
        !j.waitForText(Strings::text("SearchButtonTitle")) ||
        !j.press(Qt::Key_N, Qt::ControlModifier) || !j.waitForText(caption("TransactionTypeName")))
        return false;
    // A new transaction opens with its category picker; Escape closes only the picker.
    j.settle(300);
    // Escape is pressed only when a popup is really open. Without one the same key would close the
    // transaction editor itself.
    return QApplication::activePopupWidget() == nullptr ||
           (j.press(Qt::Key_Escape) && waitForNoPopup());
}

bool KeyboardJourney::openMorePicker(const char* row)
{
    Journey& j = m_journey;
    if (!openNewTransaction())
        return false;
    // "More" keeps its last state: unfolded, its arrow points up.
    const QList<MoreTableViewCell*> more = j.visible<MoreTableViewCell>();
    // The next line takes first() from the list, so an empty list has to stop here, and a second
    // row would leave it unclear which one is meant.
    if (!j.expect(more.size() == 1, QStringLiteral("one \"More\" row")))
        return false;
    // A click switches the row between folded and unfolded, so an unfolded one is left alone;
    // clicking it would hide the rows this method is after.
    if (!more.first()->open() && !j.click(Strings::text("MoreControllerTitle")))
        return false;
    // The row may lie below the visible part once "More" is unfolded, so it is scrolled into view
    // before the click. The last wait is for the picker's Add button, which open() clicks next.
    return j.waitForText(caption(row)) && j.scrollTo(caption(row)) && j.click(caption(row)) &&
           j.waitUntil([] { return QApplication::activePopupWidget() != nullptr; },
                       QStringLiteral("the picker")) &&
           j.waitForText(Strings::text("AddButtonTitle"));
}

// Expects to start from the tab bar with no editor or sheet in the way. The names are shared with
// isOpen() and back(), so a new editor needs a branch here and in isOpen(), and one in back() if
// its way in leaves something open.
bool KeyboardJourney::open(const QString& editor)
{
    Journey& j = m_journey;
    // Repeats the first steps of openNewTransaction() instead of calling it, because that method
    // closes the category picker and this path needs it open.
    if (editor == u"category") {
        // An existing category's editor: right-click on its tile in the picker a new
        // transaction opens with.
        if (!clickTab(Strings::text("TransactionsPageTitle")) ||
            !j.waitForText(Strings::text("SearchButtonTitle")) ||
            !j.press(Qt::Key_N, Qt::ControlModifier) ||
            !j.waitForText(caption("TransactionTypeName")))
            return false;
        j.settle(300);
        // If the picker has not opened by itself after the pause, a click on the category row
        // opens it.
        if (QApplication::activePopupWidget() == nullptr && !j.click(caption("CategoryTypeName")))
            return false;
        const QString category = Strings::text("CategoryOutcome_5");
        if (!j.waitForText(category))
            return false;
        // The first opening explains the grid in a tip laid over it a moment later; a click
        // meant for a tile would land on the tip.
        const QString closeTip = Strings::text("CloseButtonTitle");
        // The wait ends as soon as the tip shows. When no tip comes, the loop runs the full 4000
        // ms before the click on the tile goes ahead.
        const QDeadlineTimer tipWindow(4000);
        while (!j.isShown(closeTip) && !tipWindow.hasExpired())
            j.settle(50);
        if (j.isShown(closeTip) && !j.click(closeTip))
            return false;
        // The picker is itself the active popup at this point, so a check for just any popup would
        // pass before the menu exists; the cast to QMenu tells the two apart.
        return j.rightClick(category) &&
               j.waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                           QStringLiteral("the category's menu")) &&
               j.waitForText(Strings::text("EditButtonTitle")) &&
               j.click(Strings::text("EditButtonTitle"));
    }
    // The row that adds a cash account is reached by way of the tab's Edit button, and its text is
    // put together from two captions. The tab is still in its editing state when the editor
    // closes, which is why back() clicks Done.
    if (editor == u"account") {
        const QString addCash = Strings::text("AddButtonTitle") + QLatin1Char(' ') +
                                Strings::text("BalanceCategoryCashFlow");
        return clickTab(Strings::text("BalancePageTitle")) &&
               j.waitForText(Strings::text("EditButtonTitle")) &&
               j.click(Strings::text("EditButtonTitle")) && j.waitForText(addCash) &&
               j.click(addCash) && j.waitForText(Strings::text("GuideNameTitle"));
    }
    // Goes through the profile sheet and the list of profiles, so both still lie beneath the
    // editor when it closes; back() removes them one at a time.
    if (editor == u"profile") {
        return clickTab(Strings::text("AdditionalPageTitle")) &&
               j.click(Strings::text("AccountTitle")) &&
               j.waitForText(Strings::text("SyncLabelTitle")) && j.click(QStringLiteral("User")) &&
               j.waitForText(Strings::text("SelectAccountButtonTitle")) &&
               j.click(Strings::text("AddButtonTitle")) &&
               j.waitForText(Strings::text("AccountNamePlaceholder"));
    }
    if (editor == u"profile sheet") {
        return clickTab(Strings::text("AdditionalPageTitle")) &&
               j.click(Strings::text("AccountTitle")) &&
               j.waitForText(Strings::text("SyncLabelTitle"));
    }
    if (editor == u"export sheet") {
        return clickTab(Strings::text("AdditionalPageTitle")) &&
               j.click(Strings::text("ExportPageTitle")) &&
               j.waitForText(Strings::text("ExportMethodTitle"));
    }
    // The filter is opened from the export sheet and lies over it, so closing the filter leads
    // back to that sheet and not to the tab bar.
    if (editor == u"report filter") {
        return open(QStringLiteral("export sheet")) && j.click(Strings::text("ReportFiltrTitle")) &&
               j.waitForText(Strings::text("BeginPeriodTitle"));
    }
    // The search button and the search field's placeholder carry the same text, so waiting for
    // that text would succeed before the search has opened. isOpen() goes by the field's object
    // name instead.
    if (editor == u"search") {
        return clickTab(Strings::text("TransactionsPageTitle")) &&
               j.waitForText(Strings::text("SearchButtonTitle")) &&
               j.press(Qt::Key_F, Qt::ControlModifier) &&
               j.waitUntil([this] { return isOpen(QStringLiteral("search")); },
                           QStringLiteral("the search"));
    }
    if (editor == u"transaction")
        return openNewTransaction();
    // The picker that openMorePicker() leaves open supplies the Add button. It stays beneath the
    // new editor, and back() closes it.
    if (editor == u"payee" || editor == u"class") {
        return openMorePicker(editor == u"payee" ? "PayeeTitle" : "ClassTypeName") &&
               j.click(Strings::text("AddButtonTitle")) &&
               j.waitUntil([this, &editor] { return isOpen(editor); }, editor);
    }
    if (editor == u"currency") {
        // The account editor's currency row opens the list; a row's round button, its editor.
        if (!open(QStringLiteral("account")))
            return false;
        const QList<CurrencyTableViewCell*> rows = j.visible<CurrencyTableViewCell>();
        // Exactly one currency row is expected, as the click goes to the first in the list.
        return j.expect(rows.size() == 1, QStringLiteral("the account's currency row")) &&
               j.click(rows.first()) &&
               j.waitUntil([] { return QApplication::activePopupWidget() != nullptr; },
                           QStringLiteral("the currency list")) &&
               j.waitUntil(
                   [&j] {
                       // The accounts tab has an Edit button with the same caption. The click
                       // below goes by text, so the wait holds until the first match lies in the
                       // popup's own window.
                       const QList<Target> buttons = j.findAll(Strings::text("EditButtonTitle"));
                       return !buttons.isEmpty() &&
                              buttons.first().widget->window() == QApplication::activePopupWidget();
                   },
                   QStringLiteral("the currencies' round buttons")) &&
               j.click(Strings::text("EditButtonTitle")) &&
               j.waitUntil([this] { return isOpen(QStringLiteral("currency")); },
                           QStringLiteral("the currency editor"));
    }
    if (editor == u"budget line") {
        return clickTab(Strings::text("InOutcomePageTitle")) &&
               j.waitForText(Strings::text("OutcomeTitle")) &&
               j.waitForText(Strings::text("AddButtonTitle")) &&
               j.click(Strings::text("AddButtonTitle")) && j.waitForText(caption("SumCellTitle"));
    }
    // A misspelt name fails here with the name in the message, before isOpen() or back() is asked
    // about it.
    return j.expect(false, QStringLiteral("an editor named %1").arg(editor));
}

// The category, payee and class editors share the name field's placeholder with the account
// editor, so they are told apart by controller type instead of by text. An unknown name gives
// false, the same answer as a closed editor.
bool KeyboardJourney::isOpen(const QString& editor) const
{
    if (editor == u"category")
        return !m_journey.visible<CategoryViewController>().isEmpty();
    if (editor == u"account")
        return m_journey.isShown(Strings::text("GuideNameTitle"));
    if (editor == u"profile")
        return m_journey.isShown(Strings::text("AccountNamePlaceholder"));
    if (editor == u"profile sheet")
        return m_journey.isShown(Strings::text("SyncLabelTitle"));
    if (editor == u"search") {
        for (QLineEdit* field : m_journey.visible<QLineEdit>()) {
            if (field->objectName() == u"searchTransactionField")
                return true;
        }
        return false;
    }
    if (editor == u"export sheet")
        return m_journey.isShown(Strings::text("ExportMethodTitle"));
    if (editor == u"report filter")
        return m_journey.isShown(Strings::text("BeginPeriodTitle"));
    if (editor == u"transaction")
        return m_journey.isShown(caption("TransactionTypeName"));
    // The transaction editor's amount row starts with the same words, so ask for a budget line
    // only while no transaction is being edited.
    if (editor == u"budget line")
        return m_journey.isShown(caption("SumCellTitle"));
    if (editor == u"payee")
        return !m_journey.visible<PayeeViewController>().isEmpty();
    if (editor == u"class")
        return !m_journey.visible<ClassTypeViewController>().isEmpty();
    if (editor == u"currency")
        return !m_journey.visible<CurrencyViewController>().isEmpty();
    return false;
}

// Call it after the editor itself has closed: each branch deals only with the layers beneath, from
// the top down. Editors that leave nothing behind fall through to true.
bool KeyboardJourney::back(const QString& editor)
{
    Journey& j = m_journey;
    if (editor == u"account")
        return clickButton(Strings::text("DoneButtonTitle"));
    // The first Escape closes the list of profiles, the second the profile sheet. The wait between
    // them makes sure the second key reaches the sheet and not a list that is still closing.
    if (editor == u"profile")
        return j.press(Qt::Key_Escape) &&
               j.waitForNoText(Strings::text("SelectAccountButtonTitle")) &&
               j.press(Qt::Key_Escape) && j.waitForNoText(Strings::text("SyncLabelTitle"));
    // Three things can remain: the currency list, the account editor and the tab's editing state.
    // The list may have gone already, so Escape is spent on it only if a popup is open; the next
    // Escape drops the account editor, and the account branch clicks Done.
    if (editor == u"currency") {
        if (QApplication::activePopupWidget() != nullptr &&
            !(j.press(Qt::Key_Escape) && waitForNoPopup()))
            return false;
        return j.press(Qt::Key_Escape) && j.waitForNoText(Strings::text("GuideNameTitle")) &&
               back(QStringLiteral("account"));
    }
    if (editor == u"category" || editor == u"payee" || editor == u"class") {
        // The picker stays open over the transaction; Escape closes one, then the other.
        if (QApplication::activePopupWidget() != nullptr &&
            !(j.press(Qt::Key_Escape) && waitForNoPopup()))
            return false;
        return j.press(Qt::Key_Escape) && j.waitForNoText(caption("TransactionTypeName"));
    }
    return true;
}

// Polls, because focus can arrive a little after the editor shows. Only the placeholder identifies
// the field, not its position, so the same check serves for a second field after Tab; with an
// empty placeholder any input will do.
bool KeyboardJourney::keyboardInFirstInput(const QString& placeholder)
{
    Journey& j = m_journey;
    const auto inFirst = [&placeholder] {
        const QWidget* focus = QApplication::focusWidget();
        if (!isInput(focus))
            return false;
        const auto* field = qobject_cast<const QLineEdit*>(focus);
        return placeholder.isEmpty() ||
               (field != nullptr && field->placeholderText() == placeholder);
    };
    if (j.waitUntil(inFirst, QStringLiteral("the keyboard in the first input"), 3000))
        return true;
    // Fails a second time on purpose, to name the widget that holds the focus now; the label of
    // the wait above cannot tell that.
    return j.expect(false, QStringLiteral("the keyboard in \"%1\", not in %2")
                               .arg(placeholder, describe(QApplication::focusWidget())));
}

// The focus must be in the first input on entry and is there again on success, so the caller can
// type straight away. With inputs A, B and C, three Tabs visit B, C and A, Shift+Tab must land on
// C, and a last Tab returns to A, giving *inputs = 3. On failure *inputs is left untouched.
bool KeyboardJourney::tabsRoundInScreenOrder(int* inputs)
{
    Journey& j = m_journey;
    QWidget* first = QApplication::focusWidget();
    if (!j.expect(isInput(first), QStringLiteral("an input with the keyboard")))
        return false;
    QList<QWidget*> seen{first};
    // The limit of 40 ends the walk when Tab never comes back to the first input; the check after
    // the loop then reports it.
    for (int step = 0; step < 40; ++step) {
        if (!j.press(Qt::Key_Tab))
            return false;
        QWidget* now = QApplication::focusWidget();
        // Tested before the order check, since the step back to the first input goes up the screen
        // and would count as wrong there. An editor with a single input stops here on the first
        // Tab.
        if (now == first)
            break;
        const QPoint before = centreOf(seen.last());
        const QPoint here = now != nullptr ? centreOf(now) : QPoint();
        // Centres within 6 pixels in height count as one line, where the next must be further
        // right. From (100, 200), a centre at (300, 204) is accepted as the same line, (50, 206)
        // is refused as a step to the left, and (50, 207) is accepted as a lower line.
        const bool further = here.y() > before.y() + 6 ||
                             (std::abs(here.y() - before.y()) <= 6 && here.x() > before.x());
        if (!j.expect(isInput(now) && !seen.contains(now) && further,
                      QStringLiteral("Tab after %1 to go on to the next input down the screen, "
                                     "not to %2")
                          .arg(describe(seen.last()), describe(now))))
            return false;
        seen.append(now);
    }
    if (!j.expect(QApplication::focusWidget() == first,
                  QStringLiteral("Tab to come round to the first input")))
        return false;
    // With a single input the last one is also the first, so Shift+Tab then has to leave the focus
    // where it is.
    if (!j.press(Qt::Key_Backtab) ||
        !j.expect(QApplication::focusWidget() == seen.last(),
                  QStringLiteral("Shift+Tab from the first input to go to the last, %1, not %2")
                      .arg(describe(seen.last()), describe(QApplication::focusWidget()))))
        return false;
    // Back where the user started.
    if (!j.press(Qt::Key_Tab))
        return false;
    *inputs = int(seen.size());
    return true;
}

void KeyboardJourney::editorsTakeTheKeyboard_data()
{
    QTest::addColumn<QString>("editor");
    // The field that has the keyboard when the editor opens; any input when empty.
    QTest::addColumn<QString>("first");
    // A name typed there and saved with Return is found afterwards; nothing to type when empty.
    QTest::addColumn<QString>("name");
    // A lower bound, not an exact count. It catches a round that is too short: if Tab merely
    // stayed in the payee's first field, the order check would pass with 1 input, but 3 are asked
    // for.
    QTest::addColumn<int>("fewestInputs");

    // Qt Test calls this after initTestCase(), so the captions are looked up with the program
    // already running. The account saved by this row is the one the Ctrl+N test uses later.
    QTest::newRow("account") << QStringLiteral("account") << Strings::text("GuideNameTitle")
                             << QStringLiteral("Savings") << 2;
    QTest::newRow("profile") << QStringLiteral("profile") << Strings::text("AccountNamePlaceholder")
                             << QStringLiteral("Household") << 1;
    QTest::newRow("transaction") << QStringLiteral("transaction") << QString() << QString() << 3;
    QTest::newRow("budget line") << QStringLiteral("budget line") << QString() << QString() << 1;
    // This row and the currency row edit an entry that already exists, so the typed name has to
    // replace the old one entirely: isStored() compares whole names. The save renames the category
    // that open() finds by its caption, so later tests should not count on that tile.
    QTest::newRow("category") << QStringLiteral("category") << Strings::text("GuideNameTitle")
                              << QStringLiteral("Groceries") << 1;
    QTest::newRow("payee") << QStringLiteral("payee") << Strings::text("GuideNameTitle")
                           << QStringLiteral("Acme Hardware") << 3;
    QTest::newRow("class") << QStringLiteral("class") << Strings::text("GuideNameTitle")
                           << QStringLiteral("Holidays") << 1;
    QTest::newRow("currency") << QStringLiteral("currency") << QString()
                              << QStringLiteral("Greenback") << 1;
    QTest::newRow("search") << QStringLiteral("search") << Strings::text("SearchButtonTitle")
                            << QString() << 1;
}

// Works each editor twice: once left with Escape, to show that nothing is kept, and once saved
// with Return. Rows without a name do only the first half. back() after each half gives the next
// open() a free tab bar.
void KeyboardJourney::editorsTakeTheKeyboard()
{
    QFETCH(QString, editor);
    QFETCH(QString, first);
    QFETCH(QString, name);
    QFETCH(int, fewestInputs);
    Journey& j = m_journey;

    // Focus is checked before any key is pressed, because tabsRoundInScreenOrder() takes whatever
    // has the focus as the first input.
    STEP(j, open(editor));
    STEP(j, keyboardInFirstInput(first));
    int inputs = 0;
    STEP(j, tabsRoundInScreenOrder(&inputs));
    QVERIFY2(inputs >= fewestInputs,
             qPrintable(QStringLiteral("Tab reached %1 inputs").arg(inputs)));

    // Escape leaves without keeping what was typed.
    if (!name.isEmpty())
        STEP(j, j.type(QStringLiteral("Dropped")));
    // A single Escape has to close the editor even though text was typed into it.
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitUntil([&] { return !isOpen(editor); }, QStringLiteral("the editor to close")));
    QVERIFY(!isStored(QStringLiteral("Dropped")));
    STEP(j, back(editor));
    if (name.isEmpty())
        return;

    // Return saves what was typed into the first field.
    STEP(j, open(editor));
    // The editor has been opened anew, so the focus is checked again before typing; otherwise the
    // name could go somewhere else.
    STEP(j, keyboardInFirstInput(first));
    STEP(j, j.type(name));
    STEP(j, j.press(Qt::Key_Return));
    STEP(j, j.waitUntil([&] { return !isOpen(editor); }, QStringLiteral("Return to save")));
    // The editor closing and the entry turning up in the data are waited for separately, as the
    // first does not prove the second.
    STEP(j, j.waitUntil([&] { return isStored(name); },
                        QStringLiteral("\"%1\" to be stored").arg(name)));
    STEP(j, back(editor));
}

// Leaves the profile "User" with a PIN for the rest of the run, which is why a later restart can
// stop at a login screen.
void KeyboardJourney::thePinIsTypedTwiceWithTabBetween()
{
    Journey& j = m_journey;
    const QString pin = kPin;
    STEP(j, open(QStringLiteral("profile sheet")));
    STEP(j, j.click(Strings::text("ProfileSettingsButtonTitle").arg(QStringLiteral("User"))));
    STEP(j, j.click(Strings::text("ProfileChangePIN")));
    // Waits for the second field so that both are on screen before the focus is checked.
    STEP(j, j.waitForText(Strings::text("AccountConfirmPasswordPlaceholder")));
    STEP(j, keyboardInFirstInput(Strings::text("AccountPasswordPlaceholder")));
    STEP(j, j.type(pin));
    STEP(j, j.press(Qt::Key_Tab));
    STEP(j, keyboardInFirstInput(Strings::text("AccountConfirmPasswordPlaceholder")));
    STEP(j, j.type(pin));
    // Return saves the PIN, then the settings; Escape closes the sheet.
    STEP(j, j.press(Qt::Key_Return));
    STEP(j, j.waitForNoText(Strings::text("AccountConfirmPasswordPlaceholder")));
    // The settings must show again before the second Return is pressed; the first one belongs to
    // the PIN fields, the second to the settings.
    STEP(j, j.waitForText(Strings::text("ProfileChangePIN")));
    STEP(j, j.press(Qt::Key_Return));
    STEP(j, j.waitForNoText(Strings::text("ProfileChangePIN")));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitForNoText(Strings::text("SyncLabelTitle")));
    const std::shared_ptr<AccountDataProvider> list = j.program()->accountProvider();
    QVERIFY(list && list->accountLogic());
    bool locked = false;
    // hasPassword() tells only that a PIN is set, not which one. The login after the restart types
    // the same kPin.
    for (const std::shared_ptr<UserAccount>& profile : list->accountLogic()->arrayObject())
        locked = locked || (profile->name() == u"User" && profile->hasPassword());
    QVERIFY2(locked, "the PIN typed twice was saved");
}

void KeyboardJourney::aTransactionIsEnteredWithTheKeyboardOnly()
{
    Journey& j = m_journey;
    STEP(j, open(QStringLiteral("transaction")));
    // Tab to the amount row; digits typed there open the keypad with them.
    bool onAmount = false;
    // Tries at most 12 positions, starting with the one that has the focus on opening, so no Tab
    // is pressed if that is already the amount row.
    for (int step = 0; step < 12 && !onAmount; ++step) {
        const auto* row = qobject_cast<const UIBaseTableViewCell*>(QApplication::focusWidget());
        // The row's label only has to begin with the caption, so a colon or anything else after it
        // does not matter.
        onAmount = row != nullptr && row->textLabel() != nullptr &&
                   row->textLabel()->text().startsWith(Strings::text("SumCellTitle"));
        if (!onAmount)
            STEP(j, j.press(Qt::Key_Tab));
    }
    QVERIFY2(onAmount, "Tab reaches the amount row");
    // This digit is typed on the row itself, with the keypad still closed. It must both open the
    // keypad and be kept: "3" followed by "6.5" shows as 36.50, while a lost first digit would
    // show as 6.50.
    STEP(j, j.type(QStringLiteral("3")));
    STEP(j, waitForKeypad(true));
    STEP(j, j.type(QStringLiteral("6.5")));
    STEP(j, j.press(Qt::Key_Return));
    STEP(j, waitForKeypad(false));
    STEP(j, j.waitUntil([&j] { return j.isShown(QStringLiteral("36.50")); },
                        QStringLiteral("the amount typed in its row")));
    // The first Return was taken by the keypad; this one saves the transaction and closes its
    // editor. Waiting for the keypad to go keeps the two apart.
    STEP(j, j.press(Qt::Key_Return));
    STEP(j, j.waitForNoText(caption("TransactionTypeName")));
}

// The amount from the first round serves as the prefilled one for the second, so nothing has to be
// stored beforehand. Escape at the end drops the budget line unsaved.
void KeyboardJourney::aPrefilledAmountGivesWayToTypedDigits()
{
    Journey& j = m_journey;
    STEP(j, open(QStringLiteral("budget line")));
    STEP(j, j.click(caption("SumCellTitle")));
    STEP(j, waitForKeypad(true));
    STEP(j, j.type(QStringLiteral("87.65")));
    STEP(j, j.press(Qt::Key_Return));
    STEP(j, waitForKeypad(false));
    STEP(j, j.waitUntil([&j] { return j.isShown(QStringLiteral("87.65")); },
                        QStringLiteral("87.65 in the amount row")));
    // Opened again, the keypad holds 87.65; typed digits take its place.
    STEP(j, j.click(caption("SumCellTitle")));
    STEP(j, waitForKeypad(true));
    // The row must read 125.00 afterwards. Digits added to the old 87.65 instead of replacing it
    // would give another text, and the wait would run out.
    STEP(j, j.type(QStringLiteral("125")));
    STEP(j, j.press(Qt::Key_Return));
    STEP(j, waitForKeypad(false));
    STEP(j, j.waitUntil([&j] { return j.isShown(QStringLiteral("125.00")); },
                        QStringLiteral("125.00 in place of 87.65")));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitForNoText(caption("SumCellTitle")));
}

// The search word has to be one that no stored transaction matches, since the test waits for the
// message that nothing was found.
void KeyboardJourney::theSearchFollowsTheTyping()
{
    Journey& j = m_journey;
    STEP(j, open(QStringLiteral("search")));
    STEP(j, keyboardInFirstInput(Strings::text("SearchButtonTitle")));
    // Nothing matches: the search answers so after a pause in the typing, without Return.
    STEP(j, j.type(QStringLiteral("zzqx")));
    STEP(j, j.waitForText(Strings::text("NotFoundMessage")));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitUntil([this] { return !isOpen(QStringLiteral("search")); },
                        QStringLiteral("the search to close")));
}

void KeyboardJourney::sheetsCloseWithEscape_data()
{
    QTest::addColumn<QString>("sheet");
    // What shows again once the sheet has gone; the tab bar when empty.
    QTest::addColumn<QString>("under");
    QTest::newRow("profile") << QStringLiteral("profile sheet") << QString();
    QTest::newRow("export") << QStringLiteral("export sheet") << QString();
    // The one sheet here that lies over another, so its row goes through both closing steps.
    QTest::newRow("report filter")
        << QStringLiteral("report filter") << QStringLiteral("export sheet");
}

// For a sheet that lies over another, one Escape must close the top one only. The wait for the
// sheet beneath comes before the second Escape, so that key is sent to the right sheet.
void KeyboardJourney::sheetsCloseWithEscape()
{
    QFETCH(QString, sheet);
    QFETCH(QString, under);
    Journey& j = m_journey;
    STEP(j, open(sheet));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitUntil([&] { return !isOpen(sheet); }, QStringLiteral("Escape to close it")));
    if (under.isEmpty())
        return;
    STEP(j, j.waitUntil([&] { return isOpen(under); }, QStringLiteral("the sheet beneath")));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitUntil([&] { return !isOpen(under); }, QStringLiteral("Escape to close it")));
}

void KeyboardJourney::returnPressesASheetsMainButton_data()
{
    QTest::addColumn<QString>("sheet");
    // Clicked before Return; nothing when empty.
    QTest::addColumn<QString>("choice");
    // What Return brings up; when empty, Return closes the sheet onto the export sheet.
    QTest::addColumn<QString>("answer");
    // The folder is chosen first, so the message that Return brings up is the one for a finished
    // export.
    QTest::newRow("export") << QStringLiteral("export sheet")
                            << Strings::text("ExportDocumentsFolderTitle")
                            << Strings::text("iTunesExportSuccessfull");
    // The filter applies each choice as it is made: Return closes it, keeping them.
    QTest::newRow("report filter") << QStringLiteral("report filter") << QString() << QString();
}

// Both branches end with the export sheet on top, either because the filter closed onto it or
// because the message was answered, so the closing Escape below serves both.
void KeyboardJourney::returnPressesASheetsMainButton()
{
    QFETCH(QString, sheet);
    QFETCH(QString, choice);
    QFETCH(QString, answer);
    Journey& j = m_journey;
    STEP(j, open(sheet));
    if (!choice.isEmpty())
        STEP(j, j.click(choice));
    STEP(j, j.press(Qt::Key_Return));
    // Return must close the filter alone; had it closed the export sheet as well, the second half
    // of the condition would not hold.
    if (answer.isEmpty()) {
        STEP(j,
             j.waitUntil([&] { return !isOpen(sheet) && isOpen(QStringLiteral("export sheet")); },
                         QStringLiteral("Return to close the sheet")));
    } else {
        STEP(j, j.waitForText(answer));
        STEP(j, j.click(Strings::text("OkButtonTitle")));
        STEP(j, j.waitForNoText(answer));
    }
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitUntil([this] { return !isOpen(QStringLiteral("export sheet")); },
                        QStringLiteral("Escape to close the export sheet")));
}

void KeyboardJourney::aClickBesideTheCategoryPickerStillActs()
{
    Journey& j = m_journey;
    // Takes the steps one by one, because open() with "transaction" would close the very picker
    // this test needs.
    STEP(j, clickTab(Strings::text("TransactionsPageTitle")));
    STEP(j, j.waitForText(Strings::text("SearchButtonTitle")));
    STEP(j, j.press(Qt::Key_N, Qt::ControlModifier));
    STEP(j, j.waitForText(caption("TransactionTypeName")));
    STEP(j, j.waitUntil([] { return QApplication::activePopupWidget() != nullptr; },
                        QStringLiteral("the category picker to open by itself")));
    // Kept for comparing addresses only and not to be dereferenced later: the picker closes with
    // the next click and may be deleted.
    QWidget* picker = QApplication::activePopupWidget();
    // One click on the date row closes the picker and opens the date's.
    STEP(j, j.click(caption("DateItem")));
    // Just after the click the old picker can still be the active popup, so a popup other than
    // that one is waited for.
    STEP(j, j.waitUntil(
                [picker] {
                    QWidget* popup = QApplication::activePopupWidget();
                    return popup != nullptr && popup != picker;
                },
                QStringLiteral("the date picker to open with the same click")));
    // The first Escape closes the date picker, the second the transaction editor.
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, waitForNoPopup());
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitForNoText(caption("TransactionTypeName")));
}

void KeyboardJourney::ctrlNOnTheAccountsTabAddsToTheShownAccount()
{
    Journey& j = m_journey;
    // A second account beside the wallet new transactions go to by default.
    const QString name = QStringLiteral("Savings");
    // The account is usually there from the account row of the editors' test. It is created only
    // if missing, so this test also works when run alone.
    if (account(name) == nullptr) {
        STEP(j, open(QStringLiteral("account")));
        STEP(j, j.type(name));
        STEP(j, j.press(Qt::Key_Return));
        STEP(j, j.waitUntil([&] { return account(name) != nullptr; }, name));
        STEP(j, back(QStringLiteral("account")));
    }
    STEP(j, clickTab(Strings::text("BalancePageTitle")));
    STEP(j, j.waitForText(name));
    STEP(j, j.click(name));
    // Pressed on the accounts tab with the account chosen. openNewTransaction() cannot be used, as
    // it goes to the transactions tab first and the account on show would no longer matter.
    STEP(j, j.press(Qt::Key_N, Qt::ControlModifier));
    STEP(j, j.waitForText(caption("TransactionTypeName")));
    j.settle(300);
    if (QApplication::activePopupWidget() != nullptr) {
        STEP(j, j.press(Qt::Key_Escape));
        STEP(j, waitForNoPopup());
    }
    // The account row of the editor names the account the tab showed.
    STEP(j, j.waitUntil(
                [&j, &name] {
                    const QList<QLineEdit*> fields = j.visible<QLineEdit>();
                    // The colon marks the end of the name, so a field reading "Savings 2:" would
                    // not pass for "Savings".
                    return std::any_of(fields.cbegin(), fields.cend(), [&name](QLineEdit* field) {
                        return field->text().startsWith(name + QLatin1Char(':'));
                    });
                },
                QStringLiteral("the editor's account to be %1").arg(name)));
    STEP(j, j.press(Qt::Key_Escape));
    STEP(j, j.waitForNoText(caption("TransactionTypeName")));
}

void KeyboardJourney::ctrlQAsksBeforeLeavingAnUnsavedEditor()
{
    Journey& j = m_journey;
    // The question waits for its answer before Ctrl+Q comes back: the answer is clicked from
    // a timer as soon as the question shows.
    const auto pressCtrlQAndAnswer = [&j](QMessageBox::StandardButton answer) {
        // The timer's slot captures these locals by reference. That holds because the timer is a
        // local too and is destroyed, with its connection, before the lambda returns.
        bool asked = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                // Matching the text as well as the type leaves any other message box alone, and a
                // hidden one is passed over.
                if (box == nullptr || !box->isVisible() ||
                    box->text() != Strings::text("QuitWithoutSavingMessage"))
                    continue;
                // Stopped before the click, since clicking can let events run and another tick
                // would then answer a second time.
                poll.stop();
                asked = true;
                // If the click fails, the box is closed with Cancel anyway; otherwise the question
                // would stay open and the key press would not return.
                if (!j.click(box->button(answer)))
                    box->done(QMessageBox::Cancel);
                return;
            }
        });
        poll.start();
        const bool pressed = j.press(Qt::Key_Q, Qt::ControlModifier);
        poll.stop();
        // The press alone is not enough: a program that quit without a question would leave asked
        // false and fail here.
        return pressed && j.expect(asked, QStringLiteral("Ctrl+Q to ask before quitting"));
    };
    STEP(j, open(QStringLiteral("transaction")));
    // No keeps the window and the editor.
    STEP(j, pressCtrlQAndAnswer(QMessageBox::No));
    // Gives a window that is about to close the time to do so; checking at once could find it
    // still visible.
    j.settle(200);
    QVERIFY2(j.window() != nullptr && j.window()->isVisible() &&
                 isOpen(QStringLiteral("transaction")),
             "the window and its editor stay");
    // Yes quits.
    STEP(j, pressCtrlQAndAnswer(QMessageBox::Yes));
    STEP(j, j.waitUntil([&j] { return j.window() == nullptr || !j.window()->isVisible(); },
                        QStringLiteral("the window to close")));
    // The next test needs a running program, so the one that was just quit is started again here.
    STEP(j, j.restart());
    // The profile may have got its PIN from the journey before: the login screen asks for it.
    j.settle(500);
    // No tab bar after the pause is taken to mean the login screen. An empty placeholder lets
    // whichever input has the focus receive the PIN, and the final wait covers both ways in.
    if (j.program()->tabBarController() == nullptr) {
        STEP(j, keyboardInFirstInput(QString()));
        STEP(j, j.type(kPin));
        STEP(j, j.press(Qt::Key_Return));
    }
    STEP(j, j.waitUntil([this] { return m_journey.program()->tabBarController() != nullptr; },
                        QStringLiteral("the tab bar")));
}

// Must stay the last test function, since it leaves the program closed. It has no timer to answer
// a question, so it relies on the editors having been closed before it.
void KeyboardJourney::ctrlQQuitsWithoutAskingWhenNothingIsUnsaved()
{
    Journey& j = m_journey;
    STEP(j, clickTab(Strings::text("BalancePageTitle")));
    STEP(j, j.press(Qt::Key_Q, Qt::ControlModifier));
    STEP(j, j.waitUntil([&j] { return j.window() == nullptr || !j.window()->isVisible(); },
                        QStringLiteral("the window to close")));
    QVERIFY2(QApplication::activeModalWidget() == nullptr, "nothing was asked");
}

// Creates the QApplication and runs the slots of one KeyboardJourney object. The moc file has to
// be included after it because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(KeyboardJourney)
#include "tst_keyboardjourney.moc"
