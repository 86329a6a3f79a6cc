/*
 * Carries the services that screens and worker threads ask of the running delegate: the start-up
 * picture, modal screens, the wait overlay, the sync count, the popover record and statement
 * files. Modal screens share one path, which closes popovers, looks for a screen to present from
 * and hands the new one to the presenter. The sync count is atomic and its redraw is passed to the
 * main thread, so workers may change it. A statement file is filed first; its name is then either
 * kept for the unlock or shown in the last tab after a short delay.
 */
#include "app/AdditionalViewController.h"
#include "app/AppDelegate.h"
#include "app/AppModalPresenter.h"
#include "app/AuthenticationViewController.h"
#include "app/FirstRunViewController.h"
#include "app/ProposalBuyOtherDeviceViewController.h"
#include "app/TabBarViewController.h"
#include "app/WaitViewController.h"
#include "app/WhatsNewViewController.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "import/OfxFileLogic.h"
#include "ui/kit/ImagePickerController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/WaitView.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace dorvask {

namespace {

// The start-up picture, drawn for the window's shape: the theme's brown with the program's
// name, so a root change never flashes an empty window.
QPixmap startupPicture(const QSize& size)
{
    // A painter cannot work on an empty pixmap, so a window without a size yields a null picture.
    if (size.isEmpty())
        return {};
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(96, 66, 38));
    gradient.setColorAt(1, QColor(58, 45, 31));
    painter.fillRect(picture.rect(), gradient);
    QFont font = painter.font();
    font.setBold(true);
    // The name scales with the width: 1024 pixels give a 64 pixel font, and anything narrower than
    // 192 stays at 12.
    font.setPixelSize(qMax(12, size.width() / 16));
    painter.setFont(font);
    painter.setPen(QColor(247, 238, 207));
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Dorvask"));
    return picture;
}

} // namespace

// ---- layout by the window's shape ----

void AppDelegate::setBackgroundImageViewImage()
{
    if (m_backgroundImageView)
        m_backgroundImageView->setPixmap(startupPicture(m_backgroundImageView->size()));
}

void AppDelegate::didChangeStatusBarOrientation()
{
    const QSize size = m_window ? m_window->size() : QSize();
    // Nothing is rotated on the desktop, so the overlay is laid out on the window's own shape
    // without the landscape swap, and the picture simply covers the window.
    if (m_waitView)
        WaitViewController::layoutOverlay(m_waitView, size);
    if (m_backgroundImageView) {
        // The geometry comes first because the picture is drawn at the label's own size; the other
        // way round it would be painted for the old shape.
        m_backgroundImageView->setGeometry(QRect(QPoint(0, 0), size));
        setBackgroundImageViewImage();
    }
    if (m_modalPresenter)
        m_modalPresenter->relayout();
}

// ---- modal screens ----

QWidget* AppDelegate::controllerForPresentModal() const
{
    // Starts at the selected tab and climbs at most two levels of modal screens. With nothing
    // presented the tab itself answers. A modal navigation stack answers at once, while a plain
    // modal gives way to a screen it has presented in turn.
    if (!m_tabBarController)
        return nullptr;
    QWidget* selected = m_tabBarController->currentWidget();
    if (!selected)
        return nullptr;
    QWidget* modal = m_modalPresenter->presentedBy(selected);
    if (!modal)
        return selected;
    if (!qobject_cast<NavigationController*>(modal)) {
        if (QWidget* second = m_modalPresenter->presentedBy(modal))
            return second;
    }
    return modal;
}

QWidget* AppDelegate::controllerForHidePopover() const
{
    if (!m_tabBarController)
        return nullptr;
    QWidget* selected = m_tabBarController->currentWidget();
    if (!selected)
        return nullptr;
    // A modal screen hides the tab beneath it, so it alone is considered here: the top page of its
    // stack, or the modal itself. The cast gives null when that modal is no UIBaseViewController,
    // and the caller then closes no popovers.
    if (QWidget* modal = m_modalPresenter->presentedBy(selected)) {
        if (auto* navigation = qobject_cast<NavigationController*>(modal))
            return navigation->topViewController();
        return qobject_cast<UIBaseViewController*>(modal);
    }
    // Without a modal the top page of the tab's stack is preferred; the tab's own widget is the
    // fallback, and null when it is of another type.
    QWidget* candidate = qobject_cast<UIBaseViewController*>(selected);
    if (auto* navigation = qobject_cast<NavigationController*>(selected)) {
        if (UIBaseViewController* top = navigation->topViewController())
            return top;
    }
    return candidate;
}

// Takes over the screen in every case it is given one, so callers can pass a fresh object and
// forget it.
void AppDelegate::showModalViewController(QWidget* screen)
{
    if (!screen)
        return;
    guardedCall("showModalViewController", [&] {
        if (auto* popovers = qobject_cast<UIBaseViewController*>(controllerForHidePopover()))
            popovers->hideAllPopover();
        QWidget* presenting = controllerForPresentModal();
        if (!presenting) {
            // Nobody can present the screen, and the caller has already let go of it, so it is
            // disposed of here. Deletion waits for the event loop in case the screen is still in
            // use further up the call.
            screen->deleteLater();
            return;
        }
        m_modalPresenter->presentModal(screen, presenting, true);
    });
}

void AppDelegate::showWhatsNewAlertIfNeed()
{
    // Standing alone, outside any stack, so its button closes the page.
    showModalViewController(new WhatsNewViewController);
}

void AppDelegate::showFirstRunAlert()
{
    showModalViewController(new FirstRunViewController);
}

void AppDelegate::showGetDorvask()
{
    // A page of nothing but "Skip" would only be in the way.
    if (!ProposalBuyOtherDeviceViewController::hasEditionToOffer()) {
        logMessage(
            QStringLiteral("No other edition has an address; the promotion page is skipped"));
        return;
    }
    showModalViewController(new ProposalBuyOtherDeviceViewController);
}

// ---- wait window ----

void AppDelegate::showWaitWindowWithType(int type)
{
    if (!m_waitView)
        return;
    // Holds off the inactivity lock: AppLifeCycle::checkInactivity() reads this switch and only
    // looks again later while it is set. hideWaitWindow() clears it.
    setIdleTimerDisabled(true);
    WaitViewController::showOverlay(m_waitView, m_window.get(), type);
    WaitViewController::layoutOverlay(m_waitView, m_window->size());
    m_waitWindowShown = true;
}

void AppDelegate::hideWaitWindow()
{
    // Leaves before anything changes, so while hiding is disabled the overlay stays up and the
    // inactivity lock stays held off too.
    if (!m_enableHideWaitWindow)
        return;
    if (m_waitView)
        WaitViewController::hideOverlay(m_waitView);
    m_waitWindowShown = false;
    setIdleTimerDisabled(false);
}

void AppDelegate::enableHideWaitWindow()
{
    // Only permits later hiding. A hide that was ignored in the meantime is not made up for, so
    // the caller has to call hideWaitWindow() again.
    m_enableHideWaitWindow = true;
}

void AppDelegate::disableHideWaitWindow()
{
    m_enableHideWaitWindow = false;
}

bool AppDelegate::isHideWaitWindowEnabled() const
{
    return m_enableHideWaitWindow;
}

bool AppDelegate::isWaitWindowShown() const
{
    // The flag alone is not enough: the overlay may have been destroyed with its window, or hidden
    // by other means, since it was set.
    return m_waitWindowShown && m_waitView && WaitViewController::isOverlayShown(m_waitView);
}

// ---- sync indicator ----

void AppDelegate::showSyncIndicator()
{
    m_indicatorShowSyncRun.fetch_add(1);
    redrawSyncIndicatorLater();
}

void AppDelegate::hideSyncIndicator()
{
    // Never below 0, also when two threads end their work at once.
    int count = m_indicatorShowSyncRun.load();
    // A failed exchange loads the current value into count, so the test runs again on fresh data.
    // With a count of 1 and two threads here, one stores 0; the other fails, reads 0 and stops,
    // where a plain subtraction would reach -1.
    while (count > 0 && !m_indicatorShowSyncRun.compare_exchange_weak(count, count - 1)) {
    }
    redrawSyncIndicatorLater();
}

void AppDelegate::clearSyncIndicator()
{
    m_indicatorShowSyncRun.store(0);
    redrawSyncIndicatorLater();
}

void AppDelegate::refreshSyncIndicator()
{
    redrawSyncIndicatorLater();
}

int AppDelegate::indicatorShowSyncRun() const
{
    return m_indicatorShowSyncRun.load();
}

void AppDelegate::redrawSyncIndicatorLater()
{
    // The indicator lives on the main thread; a delegate destroyed meanwhile drops the call.
    onMain(this, [this] {
        // ShowiCloudIndicatorDelegate is no QObject, so the cast crosses from one base to the
        // other at run time. It gives null both for an indicator that has been destroyed and for
        // an object that does not implement the interface.
        if (auto* indicator =
                dynamic_cast<ShowiCloudIndicatorDelegate*>(m_iCloudIndicatorDelegate.data()))
            indicator->reloadSyncIndicator();
    });
}

QObject* AppDelegate::iCloudIndicatorDelegate() const
{
    return m_iCloudIndicatorDelegate;
}

void AppDelegate::setICloudIndicatorDelegate(QObject* indicatorDelegate)
{
    // Only remembers the object. A new indicator is not told to redraw until the next count change
    // or refreshSyncIndicator().
    m_iCloudIndicatorDelegate = indicatorDelegate;
}

// ---- shared pickers and the popover record ----

ImagePickerController& AppDelegate::imagePickerController() const
{
    return ImagePickerController::shared();
}

UIPopover* AppDelegate::showPopover() const
{
    return PopoverController::showPopover();
}

QWidget* AppDelegate::popoverView() const
{
    return PopoverController::popoverView();
}

QRect AppDelegate::popoverRect() const
{
    return PopoverController::popoverRect();
}

// ---- statement files ----

bool AppDelegate::openURL(const QString& path)
{
    // Filing comes before the lock is looked at, so the name kept or shown below belongs to a file
    // that has already been taken in.
    const std::optional<QString> name = OfxFileLogic::handleDocumentOpenURL(path);
    if (!name)
        return true;
    // Behind the PIN gate the file waits for the unlock.
    if (m_authViewController) {
        m_needOpenImportedOfx = *name;
        return true;
    }
    // The name is copied into the closure because the local is gone when the timer fires. With the
    // delegate as context, the call is dropped if the delegate is destroyed first.
    QTimer::singleShot(kShowLoadedOfxDelayMs, this,
                       [this, fileName = *name] { showLoadedOfx(fileName); });
    return true;
}

void AppDelegate::fileStatementAtLaunch(const QString& path)
{
    const std::optional<QString> name = OfxFileLogic::handleDocumentOpenURL(path);
    if (!name) {
        logMessage(QStringLiteral("The statement file given at start-up was not filed"));
        return;
    }
    // The profile is not open yet: the file waits for it, and for its PIN when it has one.
    if (!m_tabBarController || m_authViewController) {
        // Unlike openURL(), this also waits when there is no tab bar yet, since showLoadedOfx()
        // would return without showing the file.
        m_needOpenImportedOfx = *name;
        return;
    }
    QTimer::singleShot(kShowLoadedOfxDelayMs, this,
                       [this, fileName = *name] { showLoadedOfx(fileName); });
}

void AppDelegate::showLoadedOfx(const QString& fileName)
{
    if (!m_tabBarController || m_tabBarController->count() == 0)
        return;
    // The tools tab is found by position, as the last one: with five tabs it is index 4. A new tab
    // added behind it would break the import here and in showOfxImportController().
    const int last = m_tabBarController->count() - 1;
    if (m_tabBarController->currentIndex() == last) {
        showOfxImportController(fileName);
        return;
    }
    m_tabBarController->selectTab(last);
    // After a tab change the import is handed on through onMain() instead of being called
    // directly; the name travels by value.
    onMain(this, [this, fileName] { showOfxImportController(fileName); });
}

void AppDelegate::showOfxImportController(const QString& fileName)
{
    // The tab bar is tested again because this can run later than showLoadedOfx(), and the
    // interface may have been torn down in between.
    if (!m_tabBarController || m_tabBarController->count() == 0)
        return;
    if (auto* tools = qobject_cast<AdditionalViewController*>(
            m_tabBarController->widget(m_tabBarController->count() - 1)))
        tools->showImportedOfxFile(fileName);
}

} // namespace dorvask
