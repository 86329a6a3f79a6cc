#include "ui/kit/UIBaseModalViewController.h"

#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

namespace dorvask {

UIBaseModalViewController::UIBaseModalViewController(QWidget* parent)
    : UIBaseViewController(parent)
{}

UIBaseModalViewController::UIBaseModalViewController(int tableViewStyle, QWidget* parent)
    : UIBaseViewController(parent)
{
    Q_UNUSED(tableViewStyle)
}

UIBaseModalViewController::~UIBaseModalViewController() = default;

void UIBaseModalViewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    // Without a role the base leaves the background alone; the frame follows the screen.
    if (controllerType() == kControllerTypeNone) {
        if (UIImageView* frame = backgroundImageView())
            frame->setFrame(QRectF(rect()));
    }
}

void UIBaseModalViewController::loadView()
{
    // The frame picture already draws the top edge, so the screen gets no bar of its own; the
    // stack's bar is drawn in the theme's tint anyway.
    setShowNavigationItem(false);
    UIBaseViewController::loadView();
    if (isEmpty())
        return;
    if (!backgroundImageView())
        createBackgroundImageView();
    UIImageView* frame = backgroundImageView();
    frame->setImageName(kFramePicture);
    frame->setFrame(QRectF(rect()));
    frame->show();
    frame->lower();
    if (UILabel* title = titleLabel())
        title->setTextColor(Qt::black);
}

} // namespace dorvask
