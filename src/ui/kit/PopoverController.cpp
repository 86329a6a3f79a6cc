/*
 * Presents popovers and remembers the latest one in a single record shared by the whole program,
 * so that it can be taken down and shown again in the same place. presentPopoverFromRect fills the
 * record before it presents; dismissShown closes the recorded popover but leaves the record, which
 * presentAgain then reads.
 */
#include "ui/kit/PopoverController.h"

#include "foundation/Log.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UILabel.h"

namespace dorvask {

namespace {

// The guarded pointers turn null when their object is deleted, so an old record cannot dangle. The
// rectangle stays, and means nothing without the view.
struct Record
{
    QPointer<UIPopover> popover;
    QPointer<QWidget> view;
    QRect rect;
};

// Returns a reference to one static object, so assigning to current() replaces the record for all
// callers.
Record& current()
{
    static Record record;
    return record;
}

// Tests the window and not the view, so a hidden view on a visible window passes.
bool isOnShownWindow(const QWidget* view)
{
    return view && view->window() && view->window()->isVisible();
}

} // namespace

PopoverController::PopoverController(QWidget* contentViewController, QWidget* parent)
    : UIPopover(contentViewController, parent)
{}

PopoverController::~PopoverController() = default;

void PopoverController::presentPopoverFromRect(const QRect& rect, QWidget* inView,
                                               ArrowDirections permittedArrowDirections,
                                               bool animated)
{
    // Recorded ahead of the window check, so a popover that cannot show yet can still be shown
    // later through presentAgain.
    record(this, inView, rect);
    if (!isOnShownWindow(inView))
        return;
    guardedCall("presentPopoverFromRect", [&] {
        UIPopover::presentFromRect(rect, inView, permittedArrowDirections, animated);
    });
}

PopoverController* PopoverController::textPopover(const QString& contentName, const QSize& size,
                                                  const QString& text, QWidget* parent)
{
    auto* content = new UIBaseViewController();
    content->setObjectName(contentName);
    content->setControllerType(UIBaseViewController::kControllerTypePopoverContent);
    content->setContentSizeForViewInPopover(size);
    content->setFixedSize(size);
    auto* label = new UILabel(content);
    label->setObjectName(QStringLiteral("helpLabel"));
    label->setGeometry(QRect(QPoint(0, 0), size));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(text);
    return new PopoverController(content, parent);
}

void PopoverController::record(UIPopover* popover, QWidget* view, const QRect& rect)
{
    current() = Record{popover, view, rect};
}

void PopoverController::clear()
{
    current() = Record{};
}

UIPopover* PopoverController::showPopover()
{
    return current().popover;
}

void PopoverController::setShowPopover(UIPopover* popover)
{
    current().popover = popover;
}

QWidget* PopoverController::popoverView()
{
    return current().view;
}

void PopoverController::setPopoverView(QWidget* view)
{
    current().view = view;
}

QRect PopoverController::popoverRect()
{
    return current().rect;
}

void PopoverController::setPopoverRect(const QRect& rect)
{
    current().rect = rect;
}

void PopoverController::dismissShown()
{
    if (UIPopover* popover = current().popover)
        popover->dismiss(false);
}

void PopoverController::presentAgain()
{
    // Copied on purpose: presentPopoverFromRect takes the rectangle by reference and overwrites
    // current() while it runs.
    const Record record = current();
    if (!record.popover || !record.view)
        return;
    // This kind checks the window and records itself again. A plain UIPopover goes through neither
    // step here, hence the separate check below.
    if (auto* controller = qobject_cast<PopoverController*>(record.popover.data())) {
        controller->presentPopoverFromRect(record.rect, record.view, ArrowDirection::Left, true);
        return;
    }
    if (isOnShownWindow(record.view)) {
        record.popover->presentFromRect(record.rect, record.view, ArrowDirection::Left, true);
    }
}

} // namespace dorvask
