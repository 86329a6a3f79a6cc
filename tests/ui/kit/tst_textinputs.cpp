/*
 * Types into and clicks on the text inputs: a plain field with a clear button, a search field that
 * completes what is typed, a multi-line view with a placeholder, the note editor screen and the
 * note row. The search field asks its delegate on keystrokes and shows the rest of a matching
 * answer in grey, which becomes part of the text only when the edit ends. The editor is tested
 * inside a navigation stack, which it leaves on save or cancel. Several expected frames and
 * heights are fixed numbers and depend on the given sizes and the font.
 */
#include "ui/kit/NavigationController.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UISearchTextField.h"
#include "ui/kit/UISearchTextFieldDelegate.h"
#include "ui/kit/UITextEditViewController.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace dorvask;

namespace {

// Answers every search with one fixed text and refuses keystrokes that insert a given
// character; remembers what it was asked.
class FixedAnswerDelegate : public UISearchTextFieldDelegate
{
public:
    QString searchTextField(UISearchTextField*, const QString& text) override
    {
        // The list grows with the searches, so its last entry is the latest text and an unchanged
        // list means that nothing was searched.
        asked.append(text);
        return answer;
    }
    bool searchTextFieldShouldChangeCharacters(UISearchTextField*, int, int,
                                               const QString& replacement) override
    {
        // A default QChar is null, so a delegate without a refused character accepts the
        // keystrokes.
        return refused.isNull() || !replacement.contains(refused);
    }

    QString answer;
    QChar refused;
    QStringList asked;
};

} // namespace

class TextInputsTest : public QObject
{
    Q_OBJECT

private slots:
    void searchFieldShowsTheRestOfAMatchAndTakesItOver_data();
    void searchFieldShowsTheRestOfAMatchAndTakesItOver();
    void refusedKeystrokeChangesNeitherTextNorCompletion();

    void placeholderShowsOnlyWhileTheViewIsEmpty();
    void fieldShowsItsClearButtonOnlyWhileEditingText();

    void editorButtonsFollowEditability_data();
    void editorButtonsFollowEditability();
    void saveSendsTheCurrentTextAndCancelSendsNothing_data();
    void saveSendsTheCurrentTextAndCancelSendsNothing();

    void noteHeightCountsWrappedLines_data();
    void noteHeightCountsWrappedLines();
    void noteRowShowsItsCaptionAsPlaceholderAndEditsWhenSelected();
};

// The clear button needs both conditions, an edit in progress and some text. The steps change one
// at a time: start editing, empty the field, fill it, end the edit.
void TextInputsTest::fieldShowsItsClearButtonOnlyWhileEditingText()
{
    // Another field holds the focus, so the window's activation starts no editing here.
    QWidget window;
    QLineEdit focused(&window);
    UITextField field(&window);
    field.setGeometry(0, 40, 200, 30);
    field.setClearButtonWhileEditing(true);
    field.setText(QStringLiteral("Groceries"));
    focused.setFocus();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!field.isEditing());
    // The button is looked up among the field's children, and a visible tool button counts as the
    // clear button. The lookup is repeated on each call because the button may be created or
    // hidden in between.
    const auto clearButtonShown = [&field] {
        const QList<QToolButton*> buttons = field.findChildren<QToolButton*>();
        return std::any_of(buttons.cbegin(), buttons.cend(),
                           [](const QToolButton* button) { return button->isVisible(); });
    };
    QVERIFY(!clearButtonShown());

    QVERIFY(field.becomeFirstResponder());
    QVERIFY(clearButtonShown());
    field.clear();
    QVERIFY(!clearButtonShown());
    field.setText(QStringLiteral("G"));
    QVERIFY(clearButtonShown());
    QVERIFY(field.resignFirstResponder());
    QVERIFY(!clearButtonShown());
}

// A completion appears only if the answer begins with exactly the typed letters: "Shopping" after
// "Sho" leaves "pping". In the other rows there is none, and ending the edit must leave the typed
// text as it is.
void TextInputsTest::searchFieldShowsTheRestOfAMatchAndTakesItOver_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("completion");
    QTest::addColumn<QString>("finalText");

    QTest::newRow("match continues the text") << "Sho"
                                              << "Shopping"
                                              << "pping"
                                              << "Shopping";
    QTest::newRow("letter case counts") << "sho"
                                        << "Shopping"
                                        << ""
                                        << "sho";
    QTest::newRow("no answer") << "Sho" << QString() << ""
                               << "Sho";
    QTest::newRow("answer inside, not at the start") << "hop"
                                                     << "Shopping"
                                                     << ""
                                                     << "hop";
}

void TextInputsTest::searchFieldShowsTheRestOfAMatchAndTakesItOver()
{
    QFETCH(QString, typed);
    QFETCH(QString, answer);
    QFETCH(QString, completion);
    QFETCH(QString, finalText);

    // Declared before the field, so it outlives the field, which is given only a pointer to it.
    FixedAnswerDelegate delegate;
    delegate.answer = answer;
    UISearchTextField field(QRectF(0, 0, 300, 38));
    field.setDelegate(&delegate);
    field.show();
    // Where the label stands with an empty field. The check further down subtracts it, so the
    // field's own margin need not be known.
    const int emptyTextX = field.label()->x();

    QVERIFY(field.becomeFirstResponder());
    QTest::keyClicks(field.textField(), typed);
    QCOMPARE(field.text(), typed);
    QCOMPARE(delegate.asked.last(), typed);
    QCOMPARE(field.completion(), completion);
    QCOMPARE(field.label()->textColor(), QColor::fromRgbF(0.5, 0.5, 0.5));
    // The grey rest starts where the typed text ends.
    const double typedWidth =
        QFontMetricsF(field.textField()->font()).horizontalAdvance(field.text());
    // Glyph widths are fractions while widget positions are whole numbers, so one point of
    // difference is allowed.
    QVERIFY(std::abs(field.label()->x() - emptyTextX - typedWidth) <= 1);

    // Ending the edit turns the shown completion into real text, so "Sho" becomes "Shopping" and
    // no completion is left.
    QVERIFY(field.resignFirstResponder());
    QCOMPARE(field.text(), finalText);
    QCOMPARE(field.completion(), QString());
}

// The delegate is asked for permission before the text changes. A refusal therefore stops
// everything that follows: the text, the search and the completion stay as they were.
void TextInputsTest::refusedKeystrokeChangesNeitherTextNorCompletion()
{
    FixedAnswerDelegate delegate;
    delegate.answer = QStringLiteral("Shopping");
    delegate.refused = QLatin1Char('x');
    UISearchTextField field(QRectF(0, 0, 300, 38));
    field.setDelegate(&delegate);
    field.show();

    QTest::keyClicks(field.textField(), QStringLiteral("Sho"));
    const QStringList askedBefore = delegate.asked;
    // Without Shift this key types a small x, the very character the delegate refuses.
    QTest::keyClick(field.textField(), Qt::Key_X);

    QCOMPARE(field.text(), QStringLiteral("Sho"));
    QCOMPARE(field.completion(), QStringLiteral("pping"));
    QCOMPARE(delegate.asked, askedBefore);

    // Text set by the program is no keystroke: nothing is searched and the completion goes.
    field.setText(QStringLiteral("Sh"));
    QCOMPARE(delegate.asked, askedBefore);
    QCOMPARE(field.completion(), QString());
}

// The placeholder needs an empty view and a text of its own, so a new view shows none. It must
// react to typing and to setText alike, and emptying the placeholder hides it again.
void TextInputsTest::placeholderShowsOnlyWhileTheViewIsEmpty()
{
    TextView view(QRectF(0, 0, 200, 100));
    view.show();
    QVERIFY(!view.isPlaceholderShown());

    view.setPlaceholder(QStringLiteral("Note"));
    QVERIFY(view.isPlaceholderShown());
    QCOMPARE(view.placeholderLabel()->text(), QStringLiteral("Note"));
    // The label keeps 8 points free on each side: 200 - 16 = 184 and 100 - 16 = 84.
    QCOMPARE(view.placeholderLabel()->frame(), QRectF(8, 8, 184, 84));

    QTest::keyClicks(&view, QStringLiteral("a"));
    QVERIFY(!view.isPlaceholderShown());
    QTest::keyClick(&view, Qt::Key_Backspace);
    QCOMPARE(view.text(), QString());
    QVERIFY(view.isPlaceholderShown());

    view.setText(QStringLiteral("typed"));
    QVERIFY(!view.isPlaceholderShown());
    view.setText(QString());
    QVERIFY(view.isPlaceholderShown());

    view.setPlaceholder(QString());
    QVERIFY(!view.isPlaceholderShown());
}

// The text fills its row except for 5 points on each side, so rows of 180 and 390 leave 170 and
// 380. A read-only text gets the taller row.
void TextInputsTest::editorButtonsFollowEditability_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<double>("rowHeight");
    QTest::addColumn<QRectF>("textFrame");

    QTest::newRow("editable") << true << 180.0 << QRectF(5, 5, 290, 170);
    QTest::newRow("read-only") << false << 390.0 << QRectF(5, 5, 290, 380);
}

// A read-only editor has no cancel or save button at all, and their getters return null. The clear
// button exists in both cases and is merely hidden.
void TextInputsTest::editorButtonsFollowEditability()
{
    QFETCH(bool, editable);
    QFETCH(double, rowHeight);
    QFETCH(QRectF, textFrame);

    UITextEditViewController editor(QStringLiteral("A note"), editable);
    editor.resize(320, 480);
    editor.show();
    QVERIFY(editor.textView());

    QCOMPARE(editor.controllerType(), UIBaseViewController::kControllerTypePopoverContent);
    QCOMPARE(editor.cell()->height(), int(rowHeight));
    QCOMPARE(editor.textView()->frame(), textFrame);
    QCOMPARE(editor.textView()->text(), QStringLiteral("A note"));
    QCOMPARE(editor.textView()->isEditable(), editable);
    QCOMPARE(editor.cancelButton() != nullptr, editable);
    QCOMPARE(editor.saveButton() != nullptr, editable);
    // There is text to clear, but only an editable text may be cleared.
    QCOMPARE(editor.clearButton()->isHidden(), !editable);
    // Read-only editors return null for both buttons, so they may be used only inside this branch.
    if (editable) {
        QVERIFY(editor.cancelButton()->isVisible());
        QVERIFY(editor.saveButton()->isVisible());
        QVERIFY(editor.cancelButton()->x() < editor.saveButton()->x());
    }
}

void TextInputsTest::saveSendsTheCurrentTextAndCancelSendsNothing_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("cancel") << false;
}

// Saving sends the current text once, cancelling sends nothing, and both take the editor off the
// stack and delete it. The text is emptied first, so the saved value also shows that an empty note
// is sent and not skipped.
void TextInputsTest::saveSendsTheCurrentTextAndCancelSendsNothing()
{
    QFETCH(bool, save);

    NavigationController stack(new UIBaseViewController);
    stack.resize(320, 480);
    stack.show();
    // Created with new and never deleted here, because it is destroyed once it has left the stack.
    auto* editor = new UITextEditViewController(QStringLiteral("Old note"), true);
    QList<QVariant> sent;
    // The editor is also the context object, so the connection ends with it. A failing QCOMPARE in
    // the lambda leaves only the lambda, not the test, though the test is still marked as failed.
    connect(editor, &UIBaseViewController::itemSelected, editor,
            [&](UIBaseViewController* sender, const QVariant& item) {
                QCOMPARE(sender, editor);
                sent.append(item);
            });
    stack.pushViewController(editor, false);
    // Turns null when the editor is destroyed. After the save or cancel click the raw pointer may
    // dangle, so the checks below use only this one, the stack and the sent list.
    QPointer<UITextEditViewController> alive(editor);
    QVERIFY(editor->textView());

    // The clear button follows the text: emptying hides it, typing a letter brings it back, and
    // the Backspace leaves the text empty for saving.
    QTest::mouseClick(editor->clearButton(), Qt::LeftButton);
    QCOMPARE(editor->textView()->text(), QString());
    QVERIFY(editor->clearButton()->isHidden());
    QTest::keyClicks(editor->textView(), QStringLiteral("x"));
    QVERIFY(!editor->clearButton()->isHidden());
    QTest::keyClick(editor->textView(), Qt::Key_Backspace);

    QTest::mouseClick(save ? editor->saveButton() : editor->cancelButton(), Qt::LeftButton);
    if (save) {
        QCOMPARE(sent.size(), 1);
        // An invalid QVariant also converts to an empty string, so the type check is what shows
        // that a real, empty string was sent.
        QCOMPARE(sent.first().typeId(), QMetaType::QString);
        QCOMPARE(sent.first().toString(), QString());
    } else {
        QVERIFY(sent.isEmpty());
    }
    QCOMPARE(stack.viewControllers().size(), 1);
    // The editor may be deleted only once the event loop runs, so the check waits instead of
    // looking once.
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 60000);
}

// The text height is 4 plus 23 for each line: one line gives 27, two give 50, and two and a half
// widths wrap to three lines, 73. The cell adds 4 and is at least 45 high, so 27 stays at 45 while
// 50 gives 54 and 73 gives 77.
void TextInputsTest::noteHeightCountsWrappedLines_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    // Above 0: the text is one paragraph of that many line widths instead.
    QTest::addColumn<double>("lineWidths");
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<int>("cellHeight");

    QTest::newRow("empty") << "Note"
                           << "" << 0.0 << 4 << 45;
    QTest::newRow("one short line") << "Note"
                                    << "a" << 0.0 << 27 << 45;
    QTest::newRow("an empty line counts nothing") << "Note"
                                                  << "a\n\nb" << 0.0 << 50 << 54;
    QTest::newRow("two and a half line widths") << "Note"
                                                << "" << 2.5 << 73 << 77;
    // The caption leaves no width for the text, yet the two short lines must still count as one
    // line each.
    QTest::newRow("caption as wide as the row")
        << QString(60, QLatin1Char('W')) << "a\n\nb" << 0.0 << 50 << 54;
}

void TextInputsTest::noteHeightCountsWrappedLines()
{
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(double, lineWidths);
    QFETCH(int, textHeight);
    QFETCH(int, cellHeight);

    UIMultiLineTextEditCell cell;
    cell.resize(320, 120);
    cell.setTextString(caption);
    if (lineWidths > 0) {
        // The width left for a line after the caption and 17 points of spacing. The row size and
        // the caption must be set before this, since both go into it.
        const double lineWidth =
            std::floor(cell.contentView()->width() - cell.textLabel()->textWidth() - 17);
        const double letter =
            QFontMetricsF(cell.textField()->font()).horizontalAdvance(QLatin1Char('x'));
        // Rounded up to whole letters: with a line of 250 and letters 8 wide, 2.5 * 250 / 8 = 78.1
        // gives 79. Half a line of slack keeps the result at three lines despite small differences
        // in the font.
        text = QString(qsizetype(std::ceil(lineWidths * lineWidth / letter)), QLatin1Char('x'));
    }
    cell.textField()->setText(text);

    QCOMPARE(cell.textHeight(), textHeight);
    QCOMPARE(cell.cellHeight(), cellHeight);
}

// In a row of 320 by 120 the text ends at 5 + 280 = 285, and the clear button follows after 5
// points, fills the remaining 30 and is centred in height, (120 - 30) / 2 = 45. Selecting the row
// starts the edit.
void TextInputsTest::noteRowShowsItsCaptionAsPlaceholderAndEditsWhenSelected()
{
    UIMultiLineTextEditCell cell;
    cell.resize(320, 120);
    cell.show();
    cell.setTextString(QStringLiteral("Description"));

    QCOMPARE(cell.textString(), QStringLiteral("Description"));
    QCOMPARE(cell.textField()->placeholder(), QStringLiteral("Description"));
    QVERIFY(cell.textField()->isPlaceholderShown());
    // The caption shows only as the placeholder; the text takes the row.
    QCOMPARE(cell.textLabel()->frame(), QRectF());
    QCOMPARE(cell.textField()->frame(), QRectF(5, 2, 280, 118));
    QCOMPARE(cell.clearButton()->geometry(), QRect(290, 45, 30, 30));
    QVERIFY(cell.clearButton()->isHidden());

    QVERIFY(!cell.textField()->isEditing());
    cell.setSelected(true);
    QVERIFY(cell.textField()->isEditing());
}

QTEST_MAIN(TextInputsTest)
#include "tst_textinputs.moc"
