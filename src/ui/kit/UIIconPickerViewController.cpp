/*
 * Runs the making of an icon: a delayed menu offers picture sources, the shared image picker
 * fetches a file, and the picture is scaled, shown under a movable square and cut to it. loadView
 * builds the views and toolbar and, on the first load, schedules showImageMenu. The menu's answer
 * goes through actionSheetDidDismissWithButtonIndex to the picker, whose callback ends in one of
 * the two imagePickerController methods. The scaled m_image links the steps: it is painted, its
 * size is given to the selector, and cutIcon samples it. A null image sent through iconSelected
 * means no icon.
 */
#include "ui/kit/UIIconPickerViewController.h"

#include "foundation/Strings.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/SelectorView.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIConfiguration.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace dorvask {

namespace {

// Three buttons of 80 and two edges of 10 take 260 of the 320 points of content width, leaving 60
// to the flexible spaces.
constexpr int kToolbarButtonWidth = 80;
constexpr int kToolbarEdgeSpace = 10;

// Shows a picture at its proportions, as large as fits, centred.
class PictureView : public QWidget
{
public:
    using QWidget::QWidget;

    void setPicture(const QImage& picture)
    {
        // A null picture is accepted and empties the view, as paintEvent then draws nothing.
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        if (m_picture.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the picture inside the widget without cropping. A 416x320 landscape picture in the
        // 320x416 view is shown 320 wide and about 246 high, with some 85 points left free above
        // and below.
        QSizeF shown = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                            shown);
        painter.drawImage(target, m_picture);
    }

private:
    QImage m_picture;
};

// Builds a spacer for the toolbar. The width is given for fixed spaces; the flexible ones are left
// at 0.
UIBarButtonItem* space(UIBarButtonItem::SystemItem kind, double width = 0)
{
    auto* item = new UIBarButtonItem(kind);
    item->setWidth(width);
    return item;
}

} // namespace

UIIconPickerViewController::UIIconPickerViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , m_imagePickerController(ImagePickerController::shared())
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
}

UIIconPickerViewController::~UIIconPickerViewController() = default;

QSize UIIconPickerViewController::contentSizeForViewInPopoverView() const
{
    return {320, 446};
}

void UIIconPickerViewController::loadView()
{
    UIBaseViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    m_imageView = new PictureView(this);
    m_imageView->setGeometry(kImageFrame);
    m_imageView->show();
    // Created after the picture view and with the same geometry, so it lies on top of the picture
    // and both share one coordinate system. It takes no input until there is a picture to frame.
    m_selectorView = new SelectorView(QRectF(kImageFrame), this);
    m_selectorView->setUserInteractionEnabled(false);
    m_selectorView->show();

    m_cancelItem =
        UIConfiguration::barButtonItemWithText(Strings::text("CancelButtonTitle"), false);
    m_cancelItem->setWidth(kToolbarButtonWidth);
    connect(m_cancelItem, &UIBarButtonItem::clicked, this,
            &UIIconPickerViewController::cancelItemClick);
    m_retakeItem =
        UIConfiguration::barButtonItemWithText(Strings::text("RetakeButtonTitle"), false);
    m_retakeItem->setWidth(kToolbarButtonWidth);
    connect(m_retakeItem, &UIBarButtonItem::clicked, this,
            &UIIconPickerViewController::retakeItemClick);
    m_selectItem = UIConfiguration::barButtonItemWithText(Strings::text("SelectMenuItem"), false);
    m_selectItem->setWidth(kToolbarButtonWidth);
    // Stays disabled until a picture has arrived, since before that cutIcon returns a null image,
    // which the receiver would take for giving up.
    m_selectItem->setEnabled(false);
    connect(m_selectItem, &UIBarButtonItem::clicked, this,
            &UIIconPickerViewController::selectItemClick);
    setToolbarItems({space(UIBarButtonItem::SystemItem::FixedSpace, kToolbarEdgeSpace),
                     m_cancelItem, space(UIBarButtonItem::SystemItem::FlexibleSpace), m_retakeItem,
                     space(UIBarButtonItem::SystemItem::FlexibleSpace), m_selectItem,
                     space(UIBarButtonItem::SystemItem::FixedSpace, kToolbarEdgeSpace)});

    // The menu opens by itself once per controller; a later load of the view does not bring it
    // back. With this as the timer's context, the call is dropped if the controller is destroyed
    // during the delay.
    if (m_firstLoad) {
        m_firstLoad = false;
        QTimer::singleShot(kSourceMenuDelayMs, this, &UIIconPickerViewController::showImageMenu);
    }
}

void UIIconPickerViewController::showImageMenu()
{
    if (m_sourceMenu)
        m_sourceMenu->close();
    // Filled side by side with the titles, so a menu index is also an index into this list. An
    // unavailable source is left out of both. With two sources available the titles number three
    // and Cancel has index 2, just past the end of the list.
    m_pickerSources.clear();
    QStringList titles;
    const std::pair<ImagePickerController::SourceType, const char*> sources[] = {
        {ImagePickerController::SourceType::PhotoLibrary, "PhotoLibrarySourceTitle"},
        {ImagePickerController::SourceType::SavedPhotosAlbum, "SavedPhotosAlbumSourceTitle"},
        {ImagePickerController::SourceType::Camera, "CameraSourceTitle"},
    };
    for (const auto& [source, title] : sources) {
        if (!ImagePickerController::isSourceTypeAvailable(source))
            continue;
        m_pickerSources.append(source);
        titles.append(Strings::text(title));
    }
    titles.append(Strings::text("CancelButtonTitle"));

    auto* menu = new QMenu(this);
    // The menu deletes itself on closing, which also clears the QPointer m_sourceMenu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setProperty("tag", kSourceMenuTag);
    // Closing the menu without a choice is its Cancel entry; a choice is answered first.
    auto answered = std::make_shared<bool>(false);
    const int cancelIndex = int(titles.size()) - 1;
    for (int index = 0; index < titles.size(); ++index) {
        QAction* action = menu->addAction(titles.at(index));
        if (index == cancelIndex)
            menu->addSeparator();
        connect(action, &QAction::triggered, this, [this, menu, answered, index] {
            // The flag is shared by every entry and the hide handler, so one menu gives one
            // answer. It is set before close(), so the hide that follows cannot report Cancel as
            // well.
            if (std::exchange(*answered, true))
                return;
            menu->close();
            actionSheetDidDismissWithButtonIndex(index);
        });
    }
    connect(menu, &QMenu::aboutToHide, this, [this, answered, cancelIndex] {
        // A chosen entry is triggered after the menu hides.
        QTimer::singleShot(0, this, [this, answered, cancelIndex] {
            if (!std::exchange(*answered, true))
                actionSheetDidDismissWithButtonIndex(cancelIndex);
        });
    });
    m_sourceMenu = menu;
    // popup() returns at once; the answer comes later through the connections above.
    menu->popup(mapToGlobal(rect().center()));
}

QMenu* UIIconPickerViewController::sourceMenu() const
{
    // The visibility test matters because a closed menu can live on until the event loop deletes
    // it.
    return m_sourceMenu && m_sourceMenu->isVisible() ? m_sourceMenu.data() : nullptr;
}

QStringList UIIconPickerViewController::pickerSources() const
{
    QStringList names;
    for (ImagePickerController::SourceType source : m_pickerSources)
        names.append(ImagePickerController::sourceTypeName(source));
    return names;
}

void UIIconPickerViewController::actionSheetDidDismissWithButtonIndex(int buttonIndex)
{
    if (NavigationController* stack = navigationController())
        stack->setToolbarHidden(false);
    // Cancel's index equals the number of sources and so ends here, after the toolbar has been
    // shown but before the picker is touched.
    if (buttonIndex < 0 || buttonIndex >= m_pickerSources.size())
        return;
    m_imagePickerController.setSourceType(m_pickerSources.at(buttonIndex));

    // A file dialog cannot open inside a popup, so the popover steps aside while the user
    // chooses and comes back afterwards.
    QWidget* parent =
        PopoverController::popoverView() ? PopoverController::popoverView()->window() : window();
    // The dialog's parent is looked up before this call because the lookup asks for the popover
    // that is about to be dismissed.
    PopoverController::dismissShown();
    // The answer may come after this controller is gone; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<UIIconPickerViewController> self(this);
    m_imagePickerController.pickImage(parent, [self](std::optional<QString> path) {
        if (!self)
            return;
        // A chosen file that cannot be read leaves this empty and so ends the same way as a
        // cancelled pick.
        std::optional<QImage> picture;
        if (path)
            picture = ImagePickerController::readPicture(*path);
        if (picture)
            self->imagePickerControllerDidFinishPickingImage(*picture);
        else
            self->imagePickerControllerDidCancel();
    });
}

void UIIconPickerViewController::imagePickerControllerDidFinishPickingImage(const QImage& image)
{
    // The picker can answer before the view was loaded, and the picture and selector views used
    // below are created in loadView.
    loadViewIfNeeded();
    // Filling the area the frame moves in, whatever height the popover gives the screen, so a
    // picture of that area's shape leaves no margin around it.
    m_image = scale(image, kImageFrame.size());
    // The cast holds because loadView creates this widget as a PictureView.
    static_cast<PictureView*>(m_imageView)->setPicture(m_image);
    m_selectorView->setImageSize(QSizeF(m_image.size()));
    m_selectorView->setUserInteractionEnabled(true);
    if (m_selectItem)
        m_selectItem->setEnabled(!m_image.isNull());
    PopoverController::presentAgain();
}

void UIIconPickerViewController::imagePickerControllerDidCancel()
{
    // m_image and the Select button are left alone, so after a cancelled retake the earlier
    // picture remains in place.
    emit iconSelected(this, QImage());
    PopoverController::presentAgain();
}

void UIIconPickerViewController::cancelItemClick()
{
    emit iconSelected(this, QImage());
    pop();
}

void UIIconPickerViewController::retakeItemClick()
{
    showImageMenu();
}

void UIIconPickerViewController::selectItemClick()
{
    // The icon is cut and sent before the pop, while the selector and the picture are still on the
    // stack.
    emit iconSelected(this, cutIcon());
    pop();
}

void UIIconPickerViewController::pop()
{
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

// Draws the whole picture into an image the size of the square, shifted so that the square's
// corner becomes the origin. With the picture at (0, 85) and a 200x200 square at (60, 125), the
// picture is drawn at (-60, -40) and the image's edges cut away the rest.
QImage UIIconPickerViewController::cutIcon() const
{
    if (m_image.isNull() || !m_selectorView)
        return {};
    const QRectF clip = m_selectorView->getClipRect();
    const QRectF square = m_selectorView->selectedRect();
    const QSize side(qRound(square.width()), qRound(square.height()));
    if (side.isEmpty())
        return {};
    QImage icon(side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; after the fill, any part of the square outside the
    // picture stays transparent.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRectF(clip.x() - square.x(), clip.y() - square.y(), clip.width(), clip.height()), m_image);
    return icon;
}

QImage UIIconPickerViewController::scale(const QImage& image, const QSize& size)
{
    // Also keeps the divisions below from meeting a zero width or height.
    if (image.isNull() || size.isEmpty())
        return {};
    const double iw = image.width();
    const double ih = image.height();
    double tw = size.width();
    double th = size.height();
    // For 320x416 and a 1000x500 picture the target becomes 416x320; a square or portrait picture
    // keeps 320x416.
    if (iw > ih && th > tw)
        std::swap(tw, th);
    const QSize target{int(tw), int(th)};
    if (image.size() == target)
        return image;

    const double byWidth = tw / iw;
    const double byHeight = th / ih;
    // The larger factor makes both sides reach the target. For 1000x500 into 416x320 the factors
    // are 0.416 and 0.64; at 0.64 the picture is 640x320 and moves left by 112, losing 112 on each
    // side.
    const double s = std::max(byWidth, byHeight);
    QRectF drawn(0, 0, iw * s, ih * s);
    if (byWidth > byHeight)
        drawn.moveTop((th - ih * s) / 2);
    else if (byHeight > byWidth)
        drawn.moveLeft((tw - iw * s) / 2);

    QImage scaled(target, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(drawn, image);
    return scaled;
}

} // namespace dorvask
