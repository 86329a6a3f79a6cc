#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace dorvask {

class UIPopover;

// The popover the program presented last, with the view and rectangle it points at. A screen
// that has to leave its popover for a while (a file dialog cannot live inside a popup) takes it
// down and presents it again from the same place. Whoever presents a popover records it here;
// the record does not own anything. Main thread only.
class PopoverRecord
{
public:
    PopoverRecord() = delete;

    static void record(UIPopover* popover, QWidget* view, const QRect& rect);
    static void clear();

    // Null once the popover is gone.
    [[nodiscard]] static UIPopover* showPopover();
    [[nodiscard]] static QWidget* popoverView();
    // In popoverView()'s coordinates.
    [[nodiscard]] static QRect popoverRect();

    // Takes the recorded popover down without reporting it as the user's dismissal.
    static void dismissShown();
    // Shows the recorded popover again at its place, its arrow pointing left, when it and its
    // view still exist.
    static void presentAgain();
};

} // namespace dorvask
