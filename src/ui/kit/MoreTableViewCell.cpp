/*
 * Draws a row's fold arrow from a single flag: setting the flag requests a layout, and the layout
 * pass picks the up or down pictures from it. The flag starts as folded, and nothing here changes
 * it on a tap.
 */
#include "ui/kit/MoreTableViewCell.h"

#include "ui/kit/UIThemeButton.h"

namespace dorvask {

MoreTableViewCell::MoreTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    setAccessoryButtonShow(true);
}

MoreTableViewCell::~MoreTableViewCell() = default;

bool MoreTableViewCell::open() const
{
    return m_open;
}

void MoreTableViewCell::setOpen(bool open)
{
    m_open = open;
    setNeedsLayout();
}

void MoreTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    UIThemeButton* arrow = accessoryButton();
    // Without an accessory button there is nothing to draw on; the flag is still kept for a later
    // pass.
    if (!arrow)
        return;
    using State = UIThemeButton::State;
    const QString normal = m_open ? QStringLiteral("budgetSectionButtonUpN.png")
                                  : QStringLiteral("budgetSectionButtonDownN.png");
    const QString highlighted = m_open ? QStringLiteral("budgetSectionButtonUpH.png")
                                       : QStringLiteral("budgetSectionButtonDownH.png");
    // Both states are replaced together, otherwise a pressed arrow would still point the old way.
    arrow->setForegroundPicture(State::Normal, {normal, {}, 0, 0});
    arrow->setForegroundPicture(State::Highlighted, {highlighted, {}, 0, 0});
    arrow->update();
}

} // namespace dorvask
