/*
 * Puts a tile, the base's text label and a clear button into one table row. The text and image
 * setters store or forward their value and then ask for a new layout; layoutSubviews() is the one
 * place that positions the tile and the button. m_text decides whether the label holds a value or
 * the placeholder, so the label itself is never read back. setItem() runs a guide object through
 * the same setters and then adjusts what they left.
 */
#include "ui/kit/UIImageTableViewCell.h"

#include "foundation/KeyedObject.h"
#include "model/BaseGuideObject.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kDeletedImageAlpha = 0.5;

} // namespace

UIImageTableViewCell::UIImageTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    // Both children belong to contentView() through Qt's parent ownership, so the raw pointers
    // need no delete.
    m_imageButton = new UIImageButton(QRectF(), contentView());
    m_imageButton->setShowBackground(false);
    m_imageButton->setUserInteractionEnabled(false);
    m_clearButton = new UICustomButton(QRectF(), 0, contentView());
    m_clearButton->hide();
    setNeedsLayout();
}

UIImageTableViewCell::~UIImageTableViewCell() = default;

UIImageButton* UIImageTableViewCell::imageButton() const
{
    return m_imageButton;
}

UICustomButton* UIImageTableViewCell::clearButton() const
{
    return m_clearButton;
}

QString UIImageTableViewCell::textString() const
{
    return m_text;
}

void UIImageTableViewCell::showPlaceholder()
{
    textLabel()->setText(m_placeholder);
    textLabel()->setTextColor(UIConfiguration::modalDarkColor());
    textLabel()->setFont(UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize));
}

void UIImageTableViewCell::setTextString(const QString& text)
{
    m_text = text;
    if (text.isEmpty()) {
        showPlaceholder();
    } else {
        textLabel()->setText(text);
        textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
        textLabel()->setFont(
            UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize));
    }
    setNeedsLayout();
}

QString UIImageTableViewCell::placeholder() const
{
    return m_placeholder;
}

void UIImageTableViewCell::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    // With a value present the new placeholder is only stored; it appears once setTextString()
    // receives an empty text.
    if (m_text.isEmpty())
        showPlaceholder();
}

QPixmap UIImageTableViewCell::imageValue() const
{
    return m_imageButton->image();
}

void UIImageTableViewCell::setImageValue(const QPixmap& image)
{
    m_imageButton->setImage(image);
    setNeedsLayout();
}

void UIImageTableViewCell::setClearButtonHidden(bool hidden)
{
    m_clearButton->setHidden(hidden);
    setNeedsLayout();
}

void UIImageTableViewCell::setImageAlpha(double alpha)
{
    m_imageButton->setAlpha(alpha);
}

void UIImageTableViewCell::setItem(const QVariant& item)
{
    UIBaseTableViewCell::setItem(item);
    const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(keyedobject::fromVariant(item));
    // For an item that is not a guide object this method leaves text, image and opacity alone, so
    // the caller fills the row with the setters.
    if (!guide)
        return;
    setTextString(guide->name());
    setImageValue(QPixmap::fromImage(guide->image()));
    if (guide->isDeleted()) {
        // A deleted entry is still shown where it is referenced, but visibly out of use.
        setImageAlpha(kDeletedImageAlpha);
        // Has to follow setTextString(), which gives a non-empty name the normal value colour.
        textLabel()->setTextColor(UIConfiguration::modalDarkColor());
    } else {
        // The same cell can show a deleted entry first and a live one next; without this reset the
        // icon would stay at 0.5.
        setImageAlpha(1);
    }
}

void UIImageTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const double w = contentView()->width();
    const double h = contentView()->height();
    // For a content view 300 wide and 44 high, side is 34, the button starts at x = 256, and the
    // label starts at x = 44 with a width of 212, or 256 while the button is hidden. Heights under
    // 10 give a side of 0, not a negative one.
    const double side = std::max(0.0, h - 10);
    m_imageButton->setFrame(QRectF(5, 5, side, side));
    m_clearButton->setGeometry(QRectF(w - h, 0, h, h).toRect());
    if (!m_imageButton->image().isNull()) {
        // isHidden() is false for a shown button even before the window appears, when isVisible()
        // would still be false and no room would be kept.
        const double clearRoom = m_clearButton->isHidden() ? 0 : h;
        textLabel()->setFrame(QRectF(side + 10, 0, std::max(0.0, w - (side + 10) - clearRoom), h));
    }
    m_clearButton->raise();
}

} // namespace dorvask
