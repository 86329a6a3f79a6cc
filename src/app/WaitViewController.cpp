/*
 * Fits a start-up picture and a wait panel to the controller's whole area. The first show event
 * makes both visible, each show starts the spinner and each hide stops it, while a resize lays
 * both out again and reports a change between portrait and landscape. The picture is taken from
 * the kit when it has one of the matching name and is painted otherwise. The static overlay
 * methods apply the same layout to a wait view placed over another window.
 */
#include "app/WaitViewController.h"

#include "foundation/Version.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/WaitView.h"

#include <QDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

namespace dorvask {

namespace {

// The program ships no start-up photograph of its own: unless a picture of that name is added
// to the kit, the start-up screen is painted in the theme's browns with the program's name.
QPixmap drawnStartupPicture(const QSize& size, bool landscape)
{
    // A painter cannot work on an empty pixmap, so an empty size gives a null picture.
    if (size.isEmpty())
        return {};
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, UIConfiguration::systemBraunColor());
    gradient.setColorAt(1, UIConfiguration::modalDarkBraunColor());
    painter.fillRect(picture.rect(), gradient);
    QFont font = UIConfiguration::boldSystemFontOfSize(landscape ? 48 : 56);
    painter.setFont(font);
    painter.setPen(UIConfiguration::systemWhiteColor());
    // Above the middle, so the wait panel in the centre leaves the name readable.
    const QRect nameRect(0, size.height() / 4, size.width(), size.height() / 5);
    // At a height of 800 the band for the name runs from 200 to 360 and ends above the middle at
    // 400.
    painter.drawText(nameRect, Qt::AlignCenter, QLatin1String(kApplicationName));
    return picture;
}

} // namespace

WaitViewController::WaitViewController(QWidget* parent)
    : QWidget(parent)
    , m_waitView(new WaitView(QRectF(), this))
    , m_backgroundImageView(new UIImageView(this))
{
    // Taken now so that the first resize has a shape to compare with.
    m_orientation = orientationForSize(size());
    m_waitView->setType(BaseWaitView::kWaitTypeLoadData);
    m_waitView->hide();
    m_backgroundImageView->hide();
}

WaitViewController::~WaitViewController() = default;

WaitView* WaitViewController::waitView() const
{
    return m_waitView;
}

UIImageView* WaitViewController::backgroundImageView() const
{
    return m_backgroundImageView;
}

int WaitViewController::interfaceOrientation() const
{
    return orientationForSize(size());
}

QString WaitViewController::startupPictureName() const
{
    return startupPictureName(interfaceOrientation());
}

QString WaitViewController::startupPictureName(int orientation)
{
    // A number other than the two landscape ones, known or not, selects the portrait picture.
    const bool landscape =
        orientation == kOrientationLandscapeLeft || orientation == kOrientationLandscapeRight;
    return landscape ? QStringLiteral("Default-Landscape.png")
                     : QStringLiteral("Default-Portrait.png");
}

void WaitViewController::viewDidLoad()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    m_backgroundImageView->show();
    m_waitView->show();
    // The picture was created after the wait view and therefore lies above it; without this call
    // it would cover the panel.
    m_waitView->raise();
    layoutViews();
}

void WaitViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated)
    m_waitView->setActivityIndicator(true);
}

void WaitViewController::viewDidDisappear(bool animated)
{
    Q_UNUSED(animated)
    m_waitView->setActivityIndicator(false);
}

void WaitViewController::didRotateFromInterfaceOrientation(int fromInterfaceOrientation)
{
    Q_UNUSED(fromInterfaceOrientation)
    setBackgroundImageViewImage();
}

void WaitViewController::dismissPresented()
{
    // Looks at direct children only, so a dialog opened from another dialog is not rejected here.
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible())
            dialog->reject();
    }
}

void WaitViewController::showOverlay(WaitView* overlay, QWidget* window, int type)
{
    if (!overlay || !window)
        return;
    overlay->setType(type);
    overlay->setActivityIndicator(true);
    // setParent() hides a widget, so it is called only when the window changes, and before the
    // overlay is laid out and shown.
    if (overlay->parentWidget() != window)
        overlay->setParent(window);
    layoutOverlay(overlay, window->size());
    overlay->show();
    overlay->raise();
    // Keys typed while the work runs go to the overlay, not to a field under it.
    overlay->setFocusPolicy(Qt::StrongFocus);
    overlay->setFocus();
}

void WaitViewController::hideOverlay(WaitView* overlay)
{
    if (!overlay)
        return;
    overlay->hide();
    overlay->setActivityIndicator(false);
}

void WaitViewController::layoutOverlay(WaitView* overlay, const QSize& windowSize)
{
    if (overlay)
        overlay->setFrame(QRectF(QPointF(0, 0), QSizeF(windowSize)), false);
}

bool WaitViewController::isOverlayShown(const WaitView* overlay)
{
    // isHidden() tells whether the overlay itself was hidden. With isVisible(), an overlay on a
    // window that is not on screen would not count as shown.
    return overlay && overlay->parentWidget() && !overlay->isHidden();
}

void WaitViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs at every show, but its flag lets only the first one through; the spinner has to start
    // again each time.
    viewDidLoad();
    viewDidAppear(false);
}

void WaitViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    viewDidDisappear(false);
}

void WaitViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The old value tells a turn from a plain resize. Going from 600 × 800 to 800 × 600 changes it
    // from 1 to 3 and is reported; going on to 900 × 600 only lays the views out.
    const int from = m_orientation;
    m_orientation = orientationForSize(event->size());
    layoutViews();
    if (from != m_orientation)
        didRotateFromInterfaceOrientation(from);
}

void WaitViewController::setBackgroundImageViewImage()
{
    const QString name = startupPictureName();
    if (KitImages::hasImage(name)) {
        m_backgroundImageView->setImageName(name);
        return;
    }
    // Painted for the controller's present size, which is why each layout asks for the picture
    // again and not only a turn.
    m_backgroundImageView->setImage(
        drawnStartupPicture(size(), interfaceOrientation() != kOrientationPortrait));
}

void WaitViewController::layoutViews()
{
    m_backgroundImageView->setFrame(QRectF(rect()));
    layoutOverlay(m_waitView, size());
    setBackgroundImageViewImage();
}

int WaitViewController::orientationForSize(const QSize& size)
{
    // Equal sides count as landscape: 600 × 600 gives 3. The other landscape value is not produced
    // here.
    return size.height() > size.width() ? kOrientationPortrait : kOrientationLandscapeLeft;
}

} // namespace dorvask
