/*
 * Builds a row from an icon button and a text field that can be made editable together or one by
 * one. Text, placeholder and font pass straight through to the field and the image to the button,
 * so the row keeps no copies that could drift apart. Pressing Return in the field ends editing
 * through resignFirstResponder(). Layout runs the base first, then places the icon and the field,
 * and last moves the background and its rule clear of the icon.
 */
#include "ui/kit/UIModalImageAndTextEditTableViewCell.h"

#include "foundation/Strings.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UITextField.h"

#include <algorithm>

namespace dorvask {

namespace {

// Margin on all four sides of the field, inside the room right of the icon.
constexpr double kModalFieldInset = 5;

} // namespace

UIModalImageAndTextEditTableViewCell::UIModalImageAndTextEditTableViewCell(
    const QString& reuseIdentifier, QWidget* parent)
    : UIBaseModalTableViewCell(reuseIdentifier, parent)
{
    // Made before the text field, because layoutSubviews() tests only m_textField before it uses
    // both.
    m_imageButton = new UIImageButton(QRectF(0, 0, kIconSize, kIconSize), contentView());
    m_imageButton->setText(Strings::text("SelectMenuItem"));
    m_textField = new UITextField(contentView());
    m_textField->setFont(UIConfiguration::boldSystemFontOfSize(kSystemFontSize));
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textField->setClearButtonWhileEditing(true);
    // The row is the context object of the connection, so Qt drops the connection with the row and
    // the lambda cannot run on a destroyed one.
    connect(m_textField, &QLineEdit::returnPressed, this, [this] { resignFirstResponder(); });
    setSelectionStyle(SelectionStyle::None);
    setNeedsLayout();
}

UIModalImageAndTextEditTableViewCell::~UIModalImageAndTextEditTableViewCell() = default;

UIImageButton* UIModalImageAndTextEditTableViewCell::imageButton() const
{
    return m_imageButton;
}

UITextField* UIModalImageAndTextEditTableViewCell::textField() const
{
    return m_textField;
}

QString UIModalImageAndTextEditTableViewCell::text() const
{
    return m_textField->text();
}

void UIModalImageAndTextEditTableViewCell::setText(const QString& text)
{
    m_textField->setText(text);
}

QString UIModalImageAndTextEditTableViewCell::placeholder() const
{
    return m_textField->placeholderText();
}

void UIModalImageAndTextEditTableViewCell::setPlaceholder(const QString& placeholder)
{
    m_textField->setPlaceholderText(placeholder);
}

QFont UIModalImageAndTextEditTableViewCell::font() const
{
    return m_textField->font();
}

void UIModalImageAndTextEditTableViewCell::setFont(const QFont& font)
{
    m_textField->setFont(font);
}

QPixmap UIModalImageAndTextEditTableViewCell::image() const
{
    return m_imageButton->image();
}

void UIModalImageAndTextEditTableViewCell::setImage(const QPixmap& image)
{
    m_imageButton->setImage(image);
}

void UIModalImageAndTextEditTableViewCell::setEditable(bool editable)
{
    setImageEditable(editable);
    setTextEditable(editable);
}

void UIModalImageAndTextEditTableViewCell::setTextEditable(bool editable)
{
    // Governs touches only: becomeFirstResponder() passes its call on without looking at this
    // setting.
    m_textField->setUserInteractionEnabled(editable);
}

void UIModalImageAndTextEditTableViewCell::setImageEditable(bool editable)
{
    // Caption and touches change together, so an icon that cannot be changed does not invite a
    // tap.
    m_imageButton->setShowText(editable);
    m_imageButton->setUserInteractionEnabled(editable);
}

bool UIModalImageAndTextEditTableViewCell::becomeFirstResponder()
{
    return m_textField->becomeFirstResponder();
}

bool UIModalImageAndTextEditTableViewCell::resignFirstResponder()
{
    return m_textField->resignFirstResponder();
}

void UIModalImageAndTextEditTableViewCell::layoutSubviews()
{
    UIBaseModalTableViewCell::layoutSubviews();
    if (!m_textField)
        return;
    // The tile keeps its size whatever the height of the row.
    m_imageButton->setFrame(QRectF(0, 0, kIconSize, kIconSize));
    const QRectF content(QPointF(0, 0), QSizeF(contentView()->size()));
    // In a 320 by 65 content view the field first spans x 68 to 320; the inset then leaves it at
    // (73, 5) with a size of 242 by 55.
    QRectF field = content.adjusted(kIconRoom, 0, 0, 0);
    field.adjust(kModalFieldInset, kModalFieldInset, -kModalFieldInset, -kModalFieldInset);
    // A view narrower than 68 + 10 = 78 points would give a negative width, so it stops at 0; the
    // height is held the same way.
    field.setWidth(std::max(0.0, field.width()));
    field.setHeight(std::max(0.0, field.height()));
    m_textField->setFrame(field);
    // The row's background, and with it the rule, starts right of the icon.
    const QRectF background = backgroundView()->frame();
    // The shift is added to the frame just read, so it relies on the base layout above having put
    // the background back. Without that, each pass would push it another 68 points to the right.
    backgroundView()->setFrame(QRectF(background.x() + kIconRoom, background.y(),
                                      std::max(0.0, background.width() - kIconRoom),
                                      background.height()));
    // The rule takes the last point of the background's height and the same reduced width. The row
    // may have no rule, hence the test.
    if (UIImageView* line = lineImageView())
        line->setFrame(
            QRectF(0, background.height() - 1, std::max(0.0, background.width() - kIconRoom), 1));
}

} // namespace dorvask
