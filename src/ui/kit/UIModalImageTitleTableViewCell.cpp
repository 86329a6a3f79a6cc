/*
 * Turns the captioned text row into one that shows a picked value with its icon and a clear
 * button. The extra widgets come from imagetitlerow::make() and are arranged by
 * imagetitlerow::layout(), while title, value and placeholder are kept here as plain strings. The
 * title travels through the base's setText(), the value goes directly into the field.
 */
#include "ui/kit/UIModalImageTitleTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

namespace dorvask {

UIModalImageTitleTableViewCell::UIModalImageTitleTableViewCell(const QString& reuseIdentifier,
                                                               QWidget* parent)
    : UIModalTextEditTableViewCell(reuseIdentifier, parent)
    , m_parts(imagetitlerow::make(contentView(), textField()))
{
    setNeedsLayout();
}

UIModalImageTitleTableViewCell::~UIModalImageTitleTableViewCell() = default;

UIImageButton* UIModalImageTitleTableViewCell::imageButton() const
{
    return m_parts.imageButton;
}

UICustomButton* UIModalImageTitleTableViewCell::clearButton() const
{
    return m_parts.clearButton;
}

QString UIModalImageTitleTableViewCell::title() const
{
    return m_title;
}

void UIModalImageTitleTableViewCell::setTitle(const QString& title)
{
    m_title = title;
    // The qualified name matters, as this class's own setText() writes the value. The base also
    // makes the caption the field's placeholder, so a different placeholder has to be set after
    // the title.
    UIModalTextEditTableViewCell::setText(title);
}

QString UIModalImageTitleTableViewCell::text() const
{
    return m_text;
}

void UIModalImageTitleTableViewCell::setText(const QString& text)
{
    m_text = text;
    textField()->setText(text);
    // With no value the field shows its placeholder, which gets the regular font.
    textField()->setFont(text.isEmpty() ? UIConfiguration::systemFontOfSize(kSystemFontSize)
                                        : UIConfiguration::boldSystemFontOfSize(kSystemFontSize));
}

QString UIModalImageTitleTableViewCell::placeholder() const
{
    return m_placeholder;
}

void UIModalImageTitleTableViewCell::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    // On a new row, setPlaceholder("Category") shows "Category:" and title() then returns
    // "Category". The title is no longer empty after that, so the next call changes only the
    // field's placeholder.
    if (m_title.isEmpty())
        setTitle(placeholder);
    else
        textField()->setPlaceholderText(placeholder);
}

QPixmap UIModalImageTitleTableViewCell::image() const
{
    return m_parts.imageButton->image();
}

void UIModalImageTitleTableViewCell::setImage(const QPixmap& image)
{
    m_parts.imageButton->setImage(image);
    setNeedsLayout();
}

void UIModalImageTitleTableViewCell::setClearButtonHidden(bool hidden)
{
    m_parts.clearButton->setHidden(hidden);
    setNeedsLayout();
}

void UIModalImageTitleTableViewCell::layoutSubviews()
{
    // Unlike the plain row, the caption keeps the font it has.
    UIModalTextEditTableViewCell::layoutSubviews();
    // Has to come after the base layout, which sets the field's frame itself and would undo the
    // arrangement made here.
    imagetitlerow::layout(m_parts, contentView(), textLabel(), textField());
}

} // namespace dorvask
