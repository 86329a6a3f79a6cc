/*
 * Keeps one program-wide record of a popover, its view and its rectangle, filled by whoever
 * presents the popover. dismissShown leaves the record in place, which is what lets presentAgain
 * show the same popover later.
 */
#include "ui/kit/PopoverRecord.h"

#include "ui/kit/UIPopover.h"

namespace dorvask {

namespace {

struct Record
{
    // Guarded pointers become null when their object is deleted; presentAgain relies on this
    // before using them.
    QPointer<UIPopover> popover;
    QPointer<QWidget> view;
    QRect rect;
};

Record& current()
{
    static Record record;
    return record;
}

} // namespace

void PopoverRecord::record(UIPopover* popover, QWidget* view, const QRect& rect)
{
    current() = Record{popover, view, rect};
}

void PopoverRecord::clear()
{
    current() = Record{};
}

UIPopover* PopoverRecord::showPopover()
{
    return current().popover;
}

QWidget* PopoverRecord::popoverView()
{
    return current().view;
}

QRect PopoverRecord::popoverRect()
{
    return current().rect;
}

void PopoverRecord::dismissShown()
{
    if (UIPopover* popover = current().popover)
        popover->dismiss(false);
}

void PopoverRecord::presentAgain()
{
    const Record& record = current();
    if (record.popover && record.view)
        record.popover->presentFromRect(record.rect, record.view, UIPopover::ArrowDirection::Left,
                                        true);
}

} // namespace dorvask
