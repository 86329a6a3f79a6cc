#include "ui/kit/UIModalImageTitleTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kModalIconGap = 5;

} // namespace

UIModalImageTitleTableViewCell::UIModalImageTitleTableViewCell(const QString& reuseIdentifier,
                                                               QWidget* parent)
    : UIModalTextEditTableViewCell(reuseIdentifier, parent)
{
    m_imageButton = new UIImageButton(QRectF(), contentView());
    m_imageButton->setShowBackground(false);
    m_imageButton->setUserInteractionEnabled(false);
    m_clearButton = new UICustomButton(QRectF(), 0, contentView());
    m_clearButton->hide();
    // The row only shows its value; a tap goes to the row, whose owner opens the picker.
    textField()->setUserInteractionEnabled(false);
    textField()->setClearButtonWhileEditing(false);
    setNeedsLayout();
}

UIModalImageTitleTableViewCell::~UIModalImageTitleTableViewCell() = default;

UIImageButton* UIModalImageTitleTableViewCell::imageButton() const
{
    return m_imageButton;
}

UICustomButton* UIModalImageTitleTableViewCell::clearButton() const
{
    return m_clearButton;
}

QString UIModalImageTitleTableViewCell::title() const
{
    return m_title;
}

void UIModalImageTitleTableViewCell::setTitle(const QString& title)
{
    m_title = title;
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
    if (m_title.isEmpty())
        setTitle(placeholder);
    else
        textField()->setPlaceholderText(placeholder);
}

QPixmap UIModalImageTitleTableViewCell::image() const
{
    return m_imageButton->image();
}

void UIModalImageTitleTableViewCell::setImage(const QPixmap& image)
{
    m_imageButton->setImage(image);
    setNeedsLayout();
}

void UIModalImageTitleTableViewCell::setClearButtonHidden(bool hidden)
{
    m_clearButton->setHidden(hidden);
    setNeedsLayout();
}

void UIModalImageTitleTableViewCell::layoutSubviews()
{
    UIModalTextEditTableViewCell::layoutSubviews();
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
        const double x = caption.x() + captionWidth + side + kModalIconGap;
        double fieldWidth = w - x;
        if (!m_clearButton->isHidden())
            fieldWidth -= h;
        textField()->setFrame(QRectF(x, 0, std::max(0.0, fieldWidth), h));
    }
    m_clearButton->raise();
}

} // namespace dorvask
