/*
 * Sets up a form-sheet screen with a title and a close button; the button hands the screen to
 * whichever modal presenter is current when it is clicked.
 */
#include "app/ToolsStandIns.h"

#include "foundation/Strings.h"
#include "ui/kit/ModalPresenter.h"

#include <QPushButton>

namespace dorvask {

namespace {

// The sheet closes from its own button, as every form sheet does.
void addCloseButton(UIBaseViewController* screen)
{
    auto* close = new QPushButton(Strings::text("CloseButtonTitle"), screen);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setGeometry(14, 14, 80, 26);
    // The screen is also the connection's context object, so Qt drops the connection together with
    // the screen and the captured pointer is not used after it.
    QObject::connect(close, &QPushButton::clicked, screen,
                     [screen] { ModalPresenter::current()->dismissModal(screen, true); });
}

} // namespace

ExportListViewController::ExportListViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ExportPageTitle"));
    addCloseButton(this);
}

ExportListViewController::~ExportListViewController() = default;

} // namespace dorvask
