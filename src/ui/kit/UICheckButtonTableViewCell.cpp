/*
 * Puts a check box beside a table cell's caption. The on state is kept in the box alone; isOn()
 * and setOn() pass straight through to it. layoutSubviews() lets the base class go first, then
 * places the box on the chosen side and fits the caption to the room left.
 */
#include "ui/kit/UICheckButtonTableViewCell.h"

#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kBoxSide = 40;

} // namespace

UICheckButtonTableViewCell::UICheckButtonTableViewCell(const QString& reuseIdentifier,
                                                       QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    commonInit();
}

UICheckButtonTableViewCell::UICheckButtonTableViewCell(CellStyle style,
                                                       const QString& reuseIdentifier,
                                                       QWidget* parent)
    : UIBaseTableViewCell(style, reuseIdentifier, parent)
{
    commonInit();
}

UICheckButtonTableViewCell::~UICheckButtonTableViewCell() = default;

void UICheckButtonTableViewCell::commonInit()
{
    // The content view is the box's Qt parent and deletes it, so the pointer kept here does not
    // own it. The frame stays empty until layoutSubviews() sets it.
    m_customSwitch = new UICheckButton(QRectF(), contentView());
    setSelectionStyle(SelectionStyle::None);
    textLabel()->setFont(UIConfiguration::boldSystemFontOfSize(16));
    setNeedsLayout();
}

UICheckButton* UICheckButtonTableViewCell::customSwitch() const
{
    return m_customSwitch;
}

bool UICheckButtonTableViewCell::isOn() const
{
    return m_customSwitch->isChecked();
}

void UICheckButtonTableViewCell::setOn(bool on)
{
    m_customSwitch->setChecked(on);
}

bool UICheckButtonTableViewCell::checkButtonOnLeft() const
{
    return m_checkButtonOnLeft;
}

void UICheckButtonTableViewCell::setCheckButtonOnLeft(bool onLeft)
{
    m_checkButtonOnLeft = onLeft;
    setNeedsLayout();
}

void UICheckButtonTableViewCell::layoutSubviews()
{
    // Has to come first: the code below adjusts the label frames it finds, and working on its own
    // earlier result would take another 50 off a caption with the box on the right.
    UIBaseTableViewCell::layoutSubviews();
    if (!m_customSwitch)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    UILabel* caption = textLabel();
    const QRectF text = caption->frame();
    if (m_checkButtonOnLeft) {
        const QRectF box(2, (h - kBoxSide) / 2, kBoxSide, kBoxSide);
        m_customSwitch->setFrame(box);
        // The caption starts where the box ends, at 2 + 40 = 42; the lower limit of 0 keeps a very
        // narrow cell from giving a negative width.
        const QRectF moved(box.right(), text.y(), std::max(0.0, w - box.width()), text.height());
        caption->setFrame(moved);
        if (UILabel* detail = detailTextLabel()) {
            const QRectF under = detail->frame();
            // The detail label follows the caption's left edge and width but keeps its own height,
            // moved up by 2.
            detail->setFrame(QRectF(moved.x(), under.y() - 2, moved.width(), under.height()));
        }
    } else {
        // In a 320 x 44 content view the box spans 275 to 315 across and 2 to 42 down. The caption
        // gives up 50: the box's 40 and a gap of 10.
        const QRectF box(std::round(w - 45), std::round((h - kBoxSide) / 2), kBoxSide, kBoxSide);
        m_customSwitch->setFrame(box);
        caption->setFrame(QRectF(text.x(), text.y(), std::max(0.0, text.width() - box.width() - 10),
                                 text.height()));
    }
}

} // namespace dorvask
