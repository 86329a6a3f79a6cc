#pragma once

namespace dorvask {

class UISegmentMenu;

// Told which item of a segment menu the finger was lifted on. Optional to answer: the default
// does nothing. A delegate that is also a QObject is held weakly.
class UISegmentMenuDelegate
{
public:
    virtual ~UISegmentMenuDelegate() = default;

    // tappedIndex counts from 0; -1 when the finger left the menu before it was lifted.
    virtual void menu(UISegmentMenu* sender, int tappedIndex)
    {
        (void)sender;
        (void)tappedIndex;
    }
};

} // namespace dorvask
