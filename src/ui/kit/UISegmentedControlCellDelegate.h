#pragma once

namespace dorvask {

class UISegmentedControlCell;

// Told of every segment the user picks in a segmented row, before the control stores it. A
// screen with several such rows tells them apart by the row it is handed. A delegate that is
// also a QObject is held weakly: once it is destroyed the row stops calling it.
class UISegmentedControlCellDelegate
{
public:
    virtual ~UISegmentedControlCellDelegate() = default;

    virtual void setSelectedIndex(UISegmentedControlCell* cell, int index) = 0;

protected:
    UISegmentedControlCellDelegate() = default;
    UISegmentedControlCellDelegate(const UISegmentedControlCellDelegate&) = default;
    UISegmentedControlCellDelegate& operator=(const UISegmentedControlCellDelegate&) = default;
};

} // namespace dorvask
