/*
 * Turns a text-edit cell into a caption, icon and value row. The caption travels through the
 * base's setTextString() while the value is written straight to the text field, and the strings
 * kept here answer the getters. The icon and clear button come as one bundle from
 * imagetitlerow::make() and are placed by imagetitlerow::layout() on each layout pass.
 */
#include "ui/kit/UIImageTitleTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

namespace dorvask {

UIImageTitleTableViewCell::UIImageTitleTableViewCell(const QString& reuseIdentifier,
                                                     QWidget* parent)
    : UITextEditTableViewCell(reuseIdentifier, parent)
    , m_parts(imagetitlerow::make(contentView(), textField()))
{
    setNeedsLayout();
}

// Makes no parts, which is why the methods that use the icon or the clear button test the pointer
// first.
UIImageTitleTableViewCell::UIImageTitleTableViewCell(CellStyle style,
                                                     const QString& reuseIdentifier,
                                                     QWidget* parent)
    : UITextEditTableViewCell(style, reuseIdentifier, parent)
{}

UIImageTitleTableViewCell::~UIImageTitleTableViewCell() = default;

UIImageButton* UIImageTitleTableViewCell::imageButton() const
{
    return m_parts.imageButton;
}

UICustomButton* UIImageTitleTableViewCell::clearButton() const
{
    return m_parts.clearButton;
}

QString UIImageTitleTableViewCell::title() const
{
    return m_title;
}

void UIImageTitleTableViewCell::setTitle(const QString& title)
{
    m_title = title;
    // The qualified call matters: plain setTextString() would pick this class's version and put
    // the caption into the value field.
    UITextEditTableViewCell::setTextString(title);
}

QString UIImageTitleTableViewCell::textString() const
{
    return m_text;
}

void UIImageTitleTableViewCell::setTextString(const QString& text)
{
    m_text = text;
    textField()->setText(text);
    showStartOfText();
}

// Runs after a new text and after each layout, because either can change whether the text fits. A
// focused field keeps its cursor where it is.
void UIImageTitleTableViewCell::showStartOfText()
{
    UITextField* field = textField();
    // A value longer than its room is read from its start (an account's name, then its
    // balance); the whole of it is in the tooltip.
    if (!field->hasFocus())
        field->setCursorPosition(0);
    // A contents width of 200 with margins of 6 and 6 leaves 184: text 190 wide counts as cut,
    // text of exactly 184 does not.
    const int room = field->contentsRect().width() - field->textMargins().left() -
                     field->textMargins().right() - 4;
    const bool cut = field->fontMetrics().horizontalAdvance(field->text()) > room;
    // The empty string removes a tooltip left by an earlier, longer value.
    field->setToolTip(cut ? field->text() : QString());
}

QString UIImageTitleTableViewCell::placeholder() const
{
    return m_placeholder;
}

void UIImageTitleTableViewCell::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    // On a row without a title, setPlaceholder("Category") makes "Category" the title; a second
    // call with "None" finds the title set and changes only the field's placeholder.
    if (m_title.isEmpty())
        setTitle(placeholder);
    else
        textField()->setPlaceholderText(placeholder);
}

QPixmap UIImageTitleTableViewCell::imageValue() const
{
    return m_parts.imageButton ? m_parts.imageButton->image() : QPixmap();
}

void UIImageTitleTableViewCell::setImageValue(const QPixmap& image)
{
    if (!m_parts.imageButton)
        return;
    m_parts.imageButton->setImage(image);
    setNeedsLayout();
}

void UIImageTitleTableViewCell::setClearButtonHidden(bool hidden)
{
    if (!m_parts.clearButton)
        return;
    m_parts.clearButton->setHidden(hidden);
    setNeedsLayout();
}

void UIImageTitleTableViewCell::layoutSubviews()
{
    // The caption is measured in the font it is drawn in, so the field starts right after it.
    textLabel()->setFont(UIConfiguration::systemFontMax());
    UITextEditTableViewCell::layoutSubviews();
    imagetitlerow::layout(m_parts, contentView(), textLabel(), textField());
    // Comes last because it measures the field's width, which the layout steps above may have
    // changed.
    showStartOfText();
}

} // namespace dorvask
