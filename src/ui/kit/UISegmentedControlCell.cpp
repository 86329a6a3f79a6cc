/*
 * Shows a caption with a segmented control beneath it and passes the control's picks on to the
 * row's own delegate. The row is itself the control's delegate, so a pick arrives in
 * setSelectedIndex and leaves again with the row attached as sender. Replacing the control
 * detaches and deletes the old one and asks for a new layout; layoutSubviews then works out the
 * control's width from its current titles.
 */
#include "ui/kit/UISegmentedControlCell.h"

#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UISegmentedControlCellDelegate.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace dorvask {

UISegmentedControlCell::UISegmentedControlCell(CellStyle style, const QString& reuseIdentifier,
                                               QWidget* parent)
    : UIBaseTableViewCell(style, reuseIdentifier, parent)
{
    setSegmentedControl(new UICustomSegmentedControl(QRectF()));
    UILabel* caption = textLabel();
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(UIConfiguration::boldSystemFontOfSize(15));
    caption->setTextColor(UIConfiguration::systemWhiteColor());
    caption->setHighlightedTextColor(UIConfiguration::systemWhiteColor());
    caption->setShadowColor(UIConfiguration::systemBlackColor());
    caption->setShadowOffset(QPointF(0, 1));
    setNeedsLayout();
}

UISegmentedControlCell::~UISegmentedControlCell()
{
    // The control outlives this part of the row's teardown; it must not call back into it.
    if (m_segmentedControl)
        m_segmentedControl->setDelegate(nullptr);
}

UICustomSegmentedControl* UISegmentedControlCell::segmentedControl() const
{
    return m_segmentedControl;
}

void UISegmentedControlCell::setSegmentedControl(UICustomSegmentedControl* control)
{
    // Setting the current control again must stop here: going on would delete it and then keep
    // using the dead pointer.
    if (control == m_segmentedControl)
        return;
    if (m_segmentedControl) {
        m_segmentedControl->setDelegate(nullptr);
        delete m_segmentedControl;
    }
    m_segmentedControl = control;
    if (control) {
        control->setParent(contentView());
        control->setDelegate(this);
        control->show();
    }
    setNeedsLayout();
}

UISegmentedControlCellDelegate* UISegmentedControlCell::delegate() const
{
    return m_delegate.get();
}

void UISegmentedControlCell::setDelegate(UISegmentedControlCellDelegate* delegate)
{
    m_delegate.set(delegate);
}

void UISegmentedControlCell::setSelectedIndex(int index)
{
    if (auto* receiver = m_delegate.get())
        receiver->setSelectedIndex(this, index);
}

void UISegmentedControlCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const QRectF caption = textLabel()->frame();
    // Only x and width of the base class's caption frame are kept. The caption fills 5 to 30,
    // which leaves 5 points before the control at 35.
    textLabel()->setFrame(QRectF(caption.x(), 5, caption.width(), 25));
    if (!m_segmentedControl)
        return;
    // Titles longer than their share of the 320 points widen the control, as far as the row
    // allows, rather than being cut short.
    double controlWidth = kControlWidth;
    const QList<UICustomSegmentedControl::Item> items = m_segmentedControl->items();
    if (!items.isEmpty()) {
        const QFontMetricsF metrics(KitDrawing::boldSystemFont(13));
        double widest = 0;
        for (const UICustomSegmentedControl::Item& item : items)
            widest = std::max(widest, metrics.horizontalAdvance(item.title));
        // Every segment gets the width of the widest title. With four titles, the widest 80.4
        // points, this gives 4 * (81 + 14) + 28 = 408; a row 400 wide then limits the control to
        // 380.
        const double needed =
            double(items.size()) * (std::ceil(widest) + kTitlePadding) + 2 * kTitlePadding;
        // In a row narrower than 340 points, width() - 20 drops below kControlWidth. The inner max
        // keeps the upper bound from falling under the lower one, which std::clamp requires.
        controlWidth = std::clamp(needed, kControlWidth, std::max(kControlWidth, width() - 20.0));
    }
    m_segmentedControl->setFrame(
        QRectF(std::round((width() - controlWidth) / 2), 35, controlWidth, kControlHeight));
    m_segmentedControl->raise();
}

} // namespace dorvask
