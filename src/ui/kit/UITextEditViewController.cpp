/*
 * Shows one text in a single table row and, if allowed, lets the user edit, clear, save or abandon
 * it. Edits flow from the text view through textViewDidChange into m_text, which outlives the row
 * and fills the next one after a reload, while m_string keeps the starting text. Save emits the
 * current text and Cancel emits nothing; both end in leave, which pops the screen or closes its
 * container.
 */
#include "ui/kit/UITextEditViewController.h"

#include "foundation/Strings.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIThemeButton.h"

#include <QShowEvent>
#include <QTimer>

namespace dorvask {

namespace {

// Both text frames end 5 points above the bottom of their row: 175 of 180 when editable, 385 of
// 390 when read-only.
const QRectF kEditableTextFrame(5, 5, 290, 170);
const QRectF kReadOnlyTextFrame(5, 5, 290, 380);
const QRectF kEditorClearButtonFrame(270, 0, 30, 30);

} // namespace

UITextEditViewController::UITextEditViewController(const QString& text, bool editable,
                                                   QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_editable(editable)
    , m_string(text)
    , m_text(text)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("DescriptionCellTitle"));
}

UITextEditViewController::~UITextEditViewController() = default;

bool UITextEditViewController::isEditable() const
{
    return m_editable;
}

QString UITextEditViewController::string() const
{
    return m_string;
}

UIBaseTableViewCell* UITextEditViewController::cell() const
{
    return m_cell;
}

TextView* UITextEditViewController::textView() const
{
    return m_textView;
}

UICustomButton* UITextEditViewController::clearButton() const
{
    return m_clearButton;
}

UIThemeButton* UITextEditViewController::cancelButton() const
{
    return m_cancelButton;
}

UIThemeButton* UITextEditViewController::saveButton() const
{
    return m_saveButton;
}

void UITextEditViewController::loadView()
{
    UIBaseTableViewController::loadView();
    // The bar buttons come after the base class's loadView, since they need its navigation bar.
    // Without a bar both button pointers stay null.
    if (m_editable)
        placeBarButtons();
}

void UITextEditViewController::placeBarButtons()
{
    UIBaseNavigationItem* bar = topNavigationItemView();
    if (!bar)
        return;
    m_saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
    connect(m_saveButton, &UIThemeButton::clicked, this,
            &UITextEditViewController::saveButtonClick);
    bar->setRightView(m_saveButton);

    m_cancelButton = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
    connect(m_cancelButton, &UIThemeButton::clicked, this,
            &UITextEditViewController::cancelButtonClick);
    bar->setLeftView(m_cancelButton);
}

void UITextEditViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the focus is left alone then. The delayed call below is tied to this object, so it
    // is dropped if the editor is destroyed first.
    if (event->spontaneous())
        return;
    // After the screen settled into its popover or stack, which may move the focus itself.
    QTimer::singleShot(0, this, [this] {
        if (m_textView)
            m_textView->becomeFirstResponder();
    });
}

double UITextEditViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                         const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return m_editable ? kEditableRowHeight : kReadOnlyRowHeight;
}

int UITextEditViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return 1;
}

// Builds a new row on each call and points the members at its views. They are QPointers, so they
// turn null when the table deletes a row and do not dangle.
UIBaseTableViewCell* UITextEditViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                     const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    auto* cell = new UIBaseTableViewCell(QStringLiteral("UITextEditViewController"));
    cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);

    auto* textView =
        new TextView(m_editable ? kEditableTextFrame : kReadOnlyTextFrame, cell->contentView());
    textView->setFont(UIConfiguration::systemFontOfSize(15));
    textView->setEditable(m_editable);
    // The text goes in before the signal is connected. On a reload m_textView may still point at
    // the previous row's view, and an early textViewDidChange would copy that view's text into
    // m_text.
    textView->setText(m_text);
    connect(textView, &QPlainTextEdit::textChanged, this,
            &UITextEditViewController::textViewDidChange);

    auto* clearButton = new UICustomButton(kEditorClearButtonFrame, 0, cell->contentView());
    connect(clearButton, &QAbstractButton::clicked, this,
            &UITextEditViewController::clearButtonClick);
    // The button spans x 270 to 300 and overlaps the text view, which reaches 295, so it has to
    // lie on top to be seen and clicked.
    clearButton->raise();

    m_cell = cell;
    m_textView = textView;
    m_clearButton = clearButton;
    // Filling the view sent no signal to this object, so the clear button's first visibility is
    // set by hand, once the members point at the new views.
    textViewDidChange();
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void UITextEditViewController::clearButtonClick()
{
    // Only the view is emptied here; m_text and the clear button follow through its textChanged
    // signal.
    if (m_textView)
        m_textView->setText(QString());
}

void UITextEditViewController::cancelButtonClick()
{
    leave();
}

void UITextEditViewController::saveButtonClick()
{
    // Without a live text view the kept m_text is sent instead. The signal goes out before leave,
    // so receivers are told while the editor is still in place.
    emit itemSelected(this, m_textView ? m_textView->text() : m_text);
    leave();
}

void UITextEditViewController::textViewDidChange()
{
    if (m_textView)
        m_text = m_textView->text();
    // In a read-only editor the button stays hidden whatever the text is.
    if (m_clearButton)
        m_clearButton->setHidden(!m_editable || m_text.isEmpty());
}

void UITextEditViewController::leave()
{
    // Popping needs another screen underneath. With two controllers in the stack the editor is
    // popped; with one, or with no stack at all, backButtonClick takes over.
    NavigationController* stack = navigationController();
    if (stack && stack->viewControllers().size() > 1)
        stack->popViewController(true);
    else
        // The editor is the first screen of its popover or window: it closes that instead.
        backButtonClick();
}

} // namespace dorvask
