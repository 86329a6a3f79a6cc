#pragma once

namespace dorvask {

// Told of every selection a segmented control makes, before the control stores it and sends
// valueChanged. A delegate that is also a QObject is held weakly: once it is destroyed the
// control stops calling it.
class UICustomSegmentedControlDelegate
{
public:
    virtual ~UICustomSegmentedControlDelegate() = default;

    virtual void setSelectedIndex(int index) = 0;
};

} // namespace dorvask
