#pragma once

#include "ui/kit/UIPopover.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace dorvask {

// The program's popover: a plain popover that remembers itself as the one presented last,
// with the view and rectangle it points at. A screen that has to take its popover down for a
// while (a file dialog cannot live inside a popup) presents the recorded one again from the
// same place afterwards; the shell reads the record as its showPopover, popoverView and
// popoverRect.
//
// The record does not own anything: a popover or view that is gone reads as null. It is only
// replaced by the next presentation, never cleared in use. Main thread only.
class PopoverController : public UIPopover
{
    Q_OBJECT

public:
    explicit PopoverController(QWidget* contentViewController, QWidget* parent = nullptr);
    ~PopoverController() override;

    // A popover of `size` holding one centred, wrapped text (a screen's help): its content is
    // named `contentName` and the text's label "helpLabel".
    [[nodiscard]] static PopoverController* textPopover(const QString& contentName,
                                                        const QSize& size, const QString& text,
                                                        QWidget* parent);

    // Records this popover, `inView` and `rect` (in inView's coordinates), then shows the popover
    // pointing at the rectangle when the view is on a shown window. A view on no shown window is
    // recorded all the same and nothing is shown.
    void presentPopoverFromRect(const QRect& rect, QWidget* inView,
                                ArrowDirections permittedArrowDirections = kAnyArrowDirection,
                                bool animated = true);

    // The record. Any popover may be recorded by hand, also a plain one.
    static void record(UIPopover* popover, QWidget* view, const QRect& rect);
    // Forgets everything; for tests that must not see an earlier test's popover.
    static void clear();

    // Null once the popover is gone.
    [[nodiscard]] static UIPopover* showPopover();
    static void setShowPopover(UIPopover* popover);
    [[nodiscard]] static QWidget* popoverView();
    static void setPopoverView(QWidget* view);
    // In popoverView()'s coordinates.
    [[nodiscard]] static QRect popoverRect();
    static void setPopoverRect(const QRect& rect);

    // Takes the recorded popover down without reporting it as the user's dismissal.
    static void dismissShown();
    // Shows the recorded popover again at its place, its arrow pointing left, when it and its
    // view still exist.
    static void presentAgain();
};

} // namespace dorvask
