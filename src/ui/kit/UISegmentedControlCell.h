#pragma once

#include "foundation/WeakDelegate.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UICustomSegmentedControlDelegate.h"

namespace dorvask {

class UICustomSegmentedControl;
class UISegmentedControlCellDelegate;

// A centred caption above a segmented control of at least 320 points, for a choice among a few
// options in a form ("Export as: CSV | QIF"). The row needs 65 points of height. The owner fills
// the control's segments and selection and learns of the user's picks through the row's delegate;
// a row without one lets picks pass unheard.
class UISegmentedControlCell : public UIBaseTableViewCell, public UICustomSegmentedControlDelegate
{
    Q_OBJECT

public:
    // The narrowest the control gets; longer titles widen it.
    static constexpr double kControlWidth = 320;
    static constexpr double kControlHeight = 30;
    // Room around each title, and at the control's two ends.
    static constexpr double kTitlePadding = 14;

    UISegmentedControlCell(CellStyle style, const QString& reuseIdentifier,
                           QWidget* parent = nullptr);
    ~UISegmentedControlCell() override;

    [[nodiscard]] UICustomSegmentedControl* segmentedControl() const;
    // Takes the control over (the old one is deleted) and becomes its delegate.
    void setSegmentedControl(UICustomSegmentedControl* control);

    [[nodiscard]] UISegmentedControlCellDelegate* delegate() const;
    void setDelegate(UISegmentedControlCellDelegate* delegate);

    // Called by the control for each pick; passes it on to the delegate, if any.
    void setSelectedIndex(int index) override;

protected:
    void layoutSubviews() override;

private:
    UICustomSegmentedControl* m_segmentedControl = nullptr;
    WeakDelegate<UISegmentedControlCellDelegate> m_delegate;
};

} // namespace dorvask
