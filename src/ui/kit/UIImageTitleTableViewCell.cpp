#include "ui/kit/UIImageTitleTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

#include <algorithm>

namespace dorvask {

namespace {

// Between the icon and the value's text.
constexpr double kTitleIconGap = 5;

} // namespace

UIImageTitleTableViewCell::UIImageTitleTableViewCell(const QString& reuseIdentifier,
                                                     QWidget* parent)
    : UITextEditTableViewCell(reuseIdentifier, parent)
{
    m_imageButton = new UIImageButton(QRectF(), contentView());
    m_imageButton->setShowBackground(false);
    m_imageButton->setUserInteractionEnabled(false);
    m_clearButton = new UICustomButton(QRectF(), 0, contentView());
    m_clearButton->hide();
    // The row only shows its value; a tap goes to the row, whose owner opens the picker.
    textField()->setUserInteractionEnabled(false);
    // Clearing is the row's own clear button, which the owner answers.
    textField()->setClearButtonWhileEditing(false);
    setNeedsLayout();
}

UIImageTitleTableViewCell::UIImageTitleTableViewCell(CellStyle style,
                                                     const QString& reuseIdentifier,
                                                     QWidget* parent)
    : UITextEditTableViewCell(style, reuseIdentifier, parent)
{}

UIImageTitleTableViewCell::~UIImageTitleTableViewCell() = default;

UIImageButton* UIImageTitleTableViewCell::imageButton() const
{
    return m_imageButton;
}

UICustomButton* UIImageTitleTableViewCell::clearButton() const
{
    return m_clearButton;
}

QString UIImageTitleTableViewCell::title() const
{
    return m_title;
}

void UIImageTitleTableViewCell::setTitle(const QString& title)
{
    m_title = title;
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
}

QString UIImageTitleTableViewCell::placeholder() const
{
    return m_placeholder;
}

void UIImageTitleTableViewCell::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    if (m_title.isEmpty())
        setTitle(placeholder);
    else
        textField()->setPlaceholderText(placeholder);
}

QPixmap UIImageTitleTableViewCell::imageValue() const
{
    return m_imageButton ? m_imageButton->image() : QPixmap();
}

void UIImageTitleTableViewCell::setImageValue(const QPixmap& image)
{
    if (!m_imageButton)
        return;
    m_imageButton->setImage(image);
    setNeedsLayout();
}

void UIImageTitleTableViewCell::setClearButtonHidden(bool hidden)
{
    if (!m_clearButton)
        return;
    m_clearButton->setHidden(hidden);
    setNeedsLayout();
}

void UIImageTitleTableViewCell::layoutSubviews()
{
    // The caption is measured in the font it is drawn in, so the field starts right after it.
    textLabel()->setFont(UIConfiguration::systemFontMax());
    UITextEditTableViewCell::layoutSubviews();
    if (!m_imageButton)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    const QRectF caption = textLabel()->frame();
    const double captionWidth = textLabel()->text().isEmpty() ? 0 : textLabel()->textWidth();
    const double side = std::max(0.0, h - 10);
    m_imageButton->setFrame(QRectF(caption.x() + captionWidth, 5, side, side));
    m_clearButton->setGeometry(QRectF(w - h, 0, h, h).toRect());
    if (!m_imageButton->image().isNull()) {
        const double x = caption.x() + captionWidth + side + kTitleIconGap;
        double fieldWidth = w - x;
        if (!m_clearButton->isHidden())
            fieldWidth -= h;
        textField()->setFrame(QRectF(x, 0, std::max(0.0, fieldWidth), h));
    }
    m_clearButton->raise();
}

} // namespace dorvask
