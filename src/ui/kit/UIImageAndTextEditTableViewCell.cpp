/*
 * Lays out and drives a table row with a square icon button on the left and a text field on a card
 * beside it. Most accessors pass straight through to those two controls, which hold the values
 * themselves. Their geometry comes from layoutSubviews, which also moves the row backgrounds aside
 * to form the card and relies on the base layout having run first.
 */
#include "ui/kit/UIImageAndTextEditTableViewCell.h"

#include "foundation/Strings.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

#include <algorithm>

namespace dorvask {

namespace {

// The gap separates the icon from the card; the inset keeps the text field off the card's edges.
constexpr double kIconGap = 11;
constexpr double kFieldInset = 5;

} // namespace

UIImageAndTextEditTableViewCell::UIImageAndTextEditTableViewCell(const QString& reuseIdentifier,
                                                                 QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    // The empty frame is a placeholder: layoutSubviews gives the button its square once the row
    // has a size.
    m_imageButton = new UIImageButton(QRectF(), contentView());
    m_imageButton->setText(Strings::text("SelectMenuItem"));
    m_imageButton->setShowText(true);

    m_textField = new UITextField(contentView());
    m_textField->setFont(UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize));
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textField->setClearButtonWhileEditing(true);
    m_textField->setTextColor(UIConfiguration::modalDarkBraunColor());
    // Return ends the editing by giving up the focus.
    connect(m_textField, &QLineEdit::returnPressed, m_textField,
            &UITextField::resignFirstResponder);
    setSelectionStyle(SelectionStyle::None);
    setNeedsLayout();
}

UIImageAndTextEditTableViewCell::~UIImageAndTextEditTableViewCell() = default;

UIImageButton* UIImageAndTextEditTableViewCell::imageButton() const
{
    return m_imageButton;
}

UITextField* UIImageAndTextEditTableViewCell::textField() const
{
    return m_textField;
}

QString UIImageAndTextEditTableViewCell::textString() const
{
    return m_textField->text();
}

void UIImageAndTextEditTableViewCell::setTextString(const QString& text)
{
    m_textField->setText(text);
}

QString UIImageAndTextEditTableViewCell::placeholder() const
{
    return m_textField->placeholderText();
}

void UIImageAndTextEditTableViewCell::setPlaceholder(const QString& placeholder)
{
    m_textField->setPlaceholderText(placeholder);
}

QFont UIImageAndTextEditTableViewCell::font() const
{
    return m_textField->font();
}

void UIImageAndTextEditTableViewCell::setFont(const QFont& font)
{
    m_textField->setFont(font);
}

QPixmap UIImageAndTextEditTableViewCell::imageValue() const
{
    return m_imageButton->image();
}

void UIImageAndTextEditTableViewCell::setImageValue(const QPixmap& image)
{
    m_imageButton->setImage(image);
}

void UIImageAndTextEditTableViewCell::setEditable(bool editable)
{
    setImageEditable(editable);
    setTextEditable(editable);
}

void UIImageAndTextEditTableViewCell::setTextEditable(bool editable)
{
    // Governs user input only; setTextString still changes the text of a locked field.
    m_textField->setUserInteractionEnabled(editable);
}

void UIImageAndTextEditTableViewCell::setImageEditable(bool editable)
{
    // The caption invites a click, so it goes away together with the ability to click.
    m_imageButton->setShowText(editable);
    m_imageButton->setUserInteractionEnabled(editable);
}

void UIImageAndTextEditTableViewCell::setSelected(bool selected, bool animated)
{
    // The base call goes first because the label's colour is read right after it. The field copies
    // that colour in either state, which replaces the one set in the constructor.
    UIBaseTableViewCell::setSelected(selected, animated);
    m_textField->setTextColor(textLabel()->textColor());
}

bool UIImageAndTextEditTableViewCell::becomeFirstResponder()
{
    // The cell has no editing of its own, so focus requests are handed to the text field.
    return m_textField->becomeFirstResponder();
}

bool UIImageAndTextEditTableViewCell::resignFirstResponder()
{
    return m_textField->resignFirstResponder();
}

void UIImageAndTextEditTableViewCell::layoutSubviews()
{
    // Must come first: the backgrounds are shifted below from the frames they have after this
    // call.
    UIBaseTableViewCell::layoutSubviews();
    const QRectF content(contentView()->rect());
    const double h = content.height();
    // The icon fills the row's height and no more: standing out of the row it lies under the
    // rows above and below, where half a click on its edge goes to them.
    m_imageButton->setFrame(QRectF(0, 0, h, h));
    // In a 300x44 row the card area starts at 44 + 11 = 55 and is 245 wide; the inset turns that
    // into a field at (60, 5) of 235x34. In a row too narrow for this the width stops at zero.
    QRectF field(content.x() + h + kIconGap, content.y(), content.width() - h - kIconGap, h);
    field.adjust(kFieldInset, kFieldInset, -kFieldInset, -kFieldInset);
    field.setWidth(std::max(0.0, field.width()));
    m_textField->setFrame(field);

    // The name sits on a card of its own beside the icon; the icon has no row background.
    for (UIImageView* background : {backgroundView(), selectedBackgroundView()}) {
        const QRectF frame = background->frame();
        // Uses the background's own height as the icon's width, so a 44 high background moves
        // right by 55 and gets 55 narrower, keeping its right edge.
        const double shift = frame.height() + kIconGap;
        background->setFrame(QRectF(frame.x() + shift, frame.y(),
                                    std::max(0.0, frame.width() - shift), frame.height()));
    }
    // An invalid QColor stands for no colour. Colours and pictures are set again on each layout
    // pass, after the base layout, so the card look holds whatever that layout did.
    backgroundView()->setBackgroundColor(QColor());
    backgroundView()->setImageName(QStringLiteral("cellBackOne.png"), 70, 10);
    selectedBackgroundView()->setBackgroundColor(QColor());
    selectedBackgroundView()->setImageName(QStringLiteral("cellBackOneHighlighted.png"), 70, 10);
}

} // namespace dorvask
