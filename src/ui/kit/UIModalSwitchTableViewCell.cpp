/*
 * Adds a switch to the base row and forwards its on state and sliding rule, so the switch itself
 * is the only place that holds them. The position is worked out afresh from the current sizes
 * whenever the row is laid out, after the base has done its part.
 */
#include "ui/kit/UIModalSwitchTableViewCell.h"

#include "ui/kit/UICustomSwitch.h"

namespace dorvask {

UIModalSwitchTableViewCell::UIModalSwitchTableViewCell(const QString& reuseIdentifier,
                                                       QWidget* parent)
    : UIBaseModalTableViewCell(reuseIdentifier, parent)
{
    m_customSwitch = new UICustomSwitch(QRectF(), contentView());
    setSelectionStyle(SelectionStyle::None);
    setNeedsLayout();
}

UIModalSwitchTableViewCell::~UIModalSwitchTableViewCell() = default;

UICustomSwitch* UIModalSwitchTableViewCell::customSwitch() const
{
    return m_customSwitch;
}

bool UIModalSwitchTableViewCell::isOn() const
{
    return m_customSwitch->isOn();
}

void UIModalSwitchTableViewCell::setOn(bool on)
{
    m_customSwitch->setOn(on);
}

bool UIModalSwitchTableViewCell::allowUserSlide() const
{
    return m_customSwitch->allowUserSlide();
}

void UIModalSwitchTableViewCell::setAllowUserSlide(bool allow)
{
    m_customSwitch->setAllowUserSlide(allow);
}

QRectF UIModalSwitchTableViewCell::switchFrame() const
{
    // The switch's own size is used as it stands. A 50 by 30 switch in a 320 by 45 view goes to x
    // 320 - 50 - 5 = 265 and y (45 - 30) / 2 = 7.5.
    const QSizeF content = contentView()->size();
    const QSizeF size = m_customSwitch->size();
    return {content.width() - size.width() - 5, (content.height() - size.height()) / 2,
            size.width(), size.height()};
}

void UIModalSwitchTableViewCell::layoutSubviews()
{
    UIBaseModalTableViewCell::layoutSubviews();
    if (m_customSwitch)
        m_customSwitch->setGeometry(switchFrame().toRect());
}

} // namespace dorvask
