/*
 * Keeps a list and a page side by side in a splitter and moves the list into a popover while the
 * window is in portrait. placeInSplit() builds the splitter once; from then on resizes and the
 * delayed loadControllers() go through applyOrientation(), which moves the list only when the
 * shape and its present place disagree. Subclasses hear of each move through the two detailWill…
 * hooks, called once the popover pointer is up to date.
 */
#include "ui/kit/SplitTabViewController.h"

#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "ui/kit/PopoverController.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>

#include <algorithm>

namespace dorvask {

SplitTabViewController::SplitTabViewController(const QString& objectName, const char* titleKey,
                                               const QIcon& picture, QWidget* parent)
    : UIBaseViewController(parent)
    , m_titleKey(titleKey)
{
    setObjectName(objectName);
    setLocalizedText();
    setWindowIcon(picture);
    // The registration ends with this screen, so its token is not needed.
    static_cast<void>(NotificationCenter::defaultCenter().addObserver(
        notifications::kChangeLanguage, this, [this](const Notification&) { setLocalizedText(); }));
}

SplitTabViewController::~SplitTabViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Looks the key up at each call, so a language change takes effect. The key is kept as a bare
// pointer, so the string given to the constructor must outlive the screen.
void SplitTabViewController::setLocalizedText()
{
    setTitleText(Strings::text(m_titleKey));
}

QSplitter* SplitTabViewController::splitter() const
{
    return m_splitter;
}

PopoverController* SplitTabViewController::masterPopover() const
{
    return m_masterPopover;
}

void SplitTabViewController::placeInSplit(UIBaseViewController* master,
                                          UIBaseViewController* detail, const QString& splitterName,
                                          const QString& popoverName)
{
    m_master = master;
    m_detail = detail;
    m_popoverName = popoverName;
    master->setControllerType(kControllerTypeSplitMaster);
    master->setShowNavigationItem(true);
    master->setMinimumWidth(kMasterWidth);
    detail->setControllerType(kControllerTypeSplitDetail);
    detail->setShowNavigationItem(true);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(splitterName);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(master);
    m_splitter->addWidget(detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // A 1024-point tab splits into 320 and 704. Before layout the width may be under 320, and the
    // floor of 1 keeps the page's share positive.
    m_splitter->setSizes({kMasterWidth, std::max(1, width() - kMasterWidth)});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_splitter);

    applyOrientation();
    QTimer::singleShot(kLoadControllersDelayMs, this, &SplitTabViewController::loadControllers);
}

void SplitTabViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    if (isViewLoaded())
        applyOrientation();
}

void SplitTabViewController::applyOrientation()
{
    if (!m_master || !m_detail || !m_splitter)
        return;
    const bool portrait = isPortrait();
    // The list's parent tells where it is, with no separate flag to keep in step. When place and
    // shape already agree, neither branch runs, so repeated resizes cost nothing.
    const bool inSplit = m_master->parentWidget() == m_splitter;
    if (portrait && inSplit) {
        m_master->setMinimumWidth(0);
        m_masterPopover = new PopoverController(m_master, this);
        m_masterPopover->setObjectName(m_popoverName);
        m_masterPopover->setPopoverContentSize(m_master->contentSizeForViewInPopoverView());
        m_master->setControllerType(kControllerTypeMasterInPopover);
        detailWillHideMaster(m_masterPopover);
    } else if (!portrait && !inSplit) {
        if (m_masterPopover)
            m_masterPopover->dismiss(false);
        // Moving the list back gives it a new parent, so this must come before the popover is
        // deleted. Index 0 puts it left of the page again, and show() is needed because Qt hides a
        // widget whose parent changes.
        m_splitter->insertWidget(0, m_master);
        m_splitter->setStretchFactor(0, 0);
        m_master->setMinimumWidth(kMasterWidth);
        m_master->show();
        // The popover no longer holds the list, so it goes alone.
        if (m_masterPopover)
            m_masterPopover->deleteLater();
        // Cleared by hand because deleteLater() destroys the popover only later; until then the
        // pointer would still hand it out, also to detailWillShowMaster().
        m_masterPopover = nullptr;
        m_master->setControllerType(kControllerTypeSplitMaster);
        detailWillShowMaster();
    }
}

void SplitTabViewController::loadControllers()
{
    applyOrientation();
    if (m_master) {
        // applyOrientation() sets the type only when the list moves, so it is set again here for
        // the case where the list stayed put.
        m_master->setControllerType(isPortrait() ? kControllerTypeMasterInPopover
                                                 : kControllerTypeSplitMaster);
    }
    if (m_detail)
        m_detail->refreshGui();
}

void SplitTabViewController::hideAllPopover()
{
    UIBaseViewController::hideAllPopover();
    if (m_master)
        m_master->hideAllPopover();
    if (m_detail)
        m_detail->hideAllPopover();
}

} // namespace dorvask
