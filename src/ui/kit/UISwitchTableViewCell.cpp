/*
 * Puts a switch at the right end of a table row and forwards the row's switch calls straight to
 * it. Both constructors run commonInit, which creates the switch inside the content view, so the
 * other methods use it without a null check. The position depends on the content view's size, so
 * layoutSubviews lets the base class lay out first.
 */
#include "ui/kit/UISwitchTableViewCell.h"

#include "ui/kit/UICustomSwitch.h"

#include <cmath>

namespace dorvask {

UISwitchTableViewCell::UISwitchTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    commonInit();
}

UISwitchTableViewCell::UISwitchTableViewCell(CellStyle style, const QString& reuseIdentifier,
                                             QWidget* parent)
    : UIBaseTableViewCell(style, reuseIdentifier, parent)
{
    commonInit();
}

UISwitchTableViewCell::~UISwitchTableViewCell() = default;

void UISwitchTableViewCell::commonInit()
{
    m_customSwitch = new UICustomSwitch(
        QRectF(0, 0, UICustomSwitch::kWidth, UICustomSwitch::kHeight), contentView());
    setSelectionStyle(SelectionStyle::None);
    setNeedsLayout();
}

UICustomSwitch* UISwitchTableViewCell::customSwitch() const
{
    return m_customSwitch;
}

bool UISwitchTableViewCell::isOn() const
{
    return m_customSwitch->isOn();
}

void UISwitchTableViewCell::setOn(bool on)
{
    m_customSwitch->setOn(on);
}

void UISwitchTableViewCell::setOn(bool on, bool animated)
{
    m_customSwitch->setOn(on, animated);
}

bool UISwitchTableViewCell::allowUserSlide() const
{
    return m_customSwitch->allowUserSlide();
}

void UISwitchTableViewCell::setAllowUserSlide(bool allow)
{
    m_customSwitch->setAllowUserSlide(allow);
}

void UISwitchTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const QSize content = contentView()->size();
    const QSize size = m_customSwitch->size();
    // Leaves 5 pixels to the right edge and centres the switch vertically. move takes whole
    // pixels, hence the rounding: a switch 27 high in a content view 44 high would sit at 8.5,
    // which becomes 9.
    m_customSwitch->move(int(std::lround(content.width() - size.width() - 5.0)),
                         int(std::lround((content.height() - size.height()) / 2.0)));
}

} // namespace dorvask
