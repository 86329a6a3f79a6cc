/*
 * Shows a chosen value or its placeholder in the row's own label, between an icon and a clear
 * button. Both strings are kept in members, and showText() decides which one the label shows and
 * in what style. New text, a new image or a change of the clear button asks for a layout, where
 * the label's room is worked out again. Clicks on the clear button are not connected here; the
 * owner reaches it through clearButton().
 */
#include "ui/kit/UIModalImageTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

#include <algorithm>

namespace dorvask {

UIModalImageTableViewCell::UIModalImageTableViewCell(const QString& reuseIdentifier,
                                                     QWidget* parent)
    : UIBaseModalTableViewCell(reuseIdentifier, parent)
{
    m_imageButton = new UIImageButton(QRectF(), contentView());
    m_imageButton->setShowBackground(false);
    m_imageButton->setUserInteractionEnabled(false);
    m_clearButton = new UICustomButton(QRectF(), 0, contentView());
    // Stays hidden until the owner calls setClearButtonHidden(false).
    m_clearButton->hide();
    showText();
}

UIModalImageTableViewCell::~UIModalImageTableViewCell() = default;

UIImageButton* UIModalImageTableViewCell::imageButton() const
{
    return m_imageButton;
}

UICustomButton* UIModalImageTableViewCell::clearButton() const
{
    return m_clearButton;
}

QString UIModalImageTableViewCell::text() const
{
    // Comes from the member and not from the label, which may be showing the placeholder.
    return m_text;
}

void UIModalImageTableViewCell::setText(const QString& text)
{
    m_text = text;
    showText();
}

QString UIModalImageTableViewCell::placeholder() const
{
    return m_placeholder;
}

void UIModalImageTableViewCell::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    showText();
}

QPixmap UIModalImageTableViewCell::image() const
{
    return m_imageButton->image();
}

void UIModalImageTableViewCell::setImage(const QPixmap& image)
{
    m_imageButton->setImage(image);
    setNeedsLayout();
}

void UIModalImageTableViewCell::setClearButtonHidden(bool hidden)
{
    m_clearButton->setHidden(hidden);
    // The label gives up room only for a button that is shown, so its width has to be worked out
    // again.
    setNeedsLayout();
}

QColor UIModalImageTableViewCell::placeholderColor()
{
    // Two thirds on each channel, which is 170 of 255.
    return QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
}

void UIModalImageTableViewCell::showText()
{
    // Both branches set font and colour, because the one label switches between the two styles and
    // would otherwise keep the look of the last.
    if (!m_text.isEmpty()) {
        textLabel()->setText(m_text);
        textLabel()->setFont(UIConfiguration::boldSystemFontOfSize(kSystemFontSize));
        textLabel()->setTextColor(Qt::black);
    } else {
        textLabel()->setText(m_placeholder);
        textLabel()->setFont(UIConfiguration::systemFontOfSize(kSystemFontSize));
        textLabel()->setTextColor(placeholderColor());
    }
    setNeedsLayout();
}

void UIModalImageTableViewCell::layoutSubviews()
{
    UIBaseModalTableViewCell::layoutSubviews();
    // The clear button is made last, so once it exists the icon does too.
    if (!m_clearButton)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    // A square with 5 points around it: a row 45 high gets a 35 by 35 icon.
    m_imageButton->setFrame(QRectF(5, 5, std::max(0.0, h - 10), std::max(0.0, h - 10)));
    m_clearButton->setGeometry(QRectF(w - h, 0, h, h).toRect());
    // Without an image the label keeps the frame from the base layout. With one, in a 320 by 45
    // row with the clear button shown, it starts at 45 and is 320 - 45 - 45 = 230 wide.
    if (!m_imageButton->image().isNull()) {
        const double clear = m_clearButton->isHidden() ? 0 : h;
        textLabel()->setFrame(QRectF(h, 0, std::max(0.0, w - h - clear), h));
    }
    m_clearButton->raise();
}

} // namespace dorvask
