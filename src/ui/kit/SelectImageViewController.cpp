/*
 * Lays the icons out as a grid of buttons and turns a click into a choice or, in edit mode, into a
 * delete question. loadItems() rebuilds the buttons and m_customImageNameArray together, and a
 * button's tag links it to its name, so a custom tag means something only until the next rebuild.
 * Adding and deleting change the profile's store first and then rebuild the grid from it.
 * setEditing() keeps the navigation button, the toolbar and the delete marks in step with
 * m_editing.
 */
#include "ui/kit/SelectImageViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "schema/DatabaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/ImagePickerController.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationToolbar.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIIconPickerViewController.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UIThemeButton.h"

#include <QMetaMethod>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr QRect kScrollFrameWithDelegate{0, 44, 320, 446};
constexpr QRect kScrollFrameAlone{0, 44, 320, 367};

// A stored icon can be any size; the tile never shows more than its own pixels of it.
QPixmap tilePicture(const QImage& picture, double ratio)
{
    // The side is in device pixels: at ratio 1.5 the tile has 90, so a 300 by 150 picture shrinks
    // to 90 by 45. Smaller pictures are not enlarged.
    const int side = int(std::ceil(SelectImageViewController::kCellSide * ratio));
    QImage shown = picture;
    if (shown.width() > side || shown.height() > side)
        shown = shown.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    // Without the ratio, a 90 pixel picture would count as 90 logical units wide and outgrow its
    // 60 unit cell.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

SelectImageViewController::SelectImageViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ICONMANAGER"));
}

SelectImageViewController::~SelectImageViewController() = default;

// A gap stands before each column and row, and four cells with five gaps fill the content width: 4
// * 60 + 5 * 16 = 320. Index 5 is column 1, row 1, so its cell starts at 92, 92.
QRectF SelectImageViewController::cellFrame(int index)
{
    const int column = index % kColumns;
    const int row = index / kColumns;
    return {column * kCellSide + (column + 1) * kCellGap, row * kCellSide + (row + 1) * kCellGap,
            kCellSide, kCellSide};
}

double SelectImageViewController::contentHeight(int iconCount)
{
    // The division treats the count as the index of the next cell, so there is room for one more
    // icon: 40 and 43 icons both give 11 rows, 11 * 60 + 12 * 16 = 852, and 44 give 12.
    const int row = std::max(0, iconCount) / kColumns;
    return (row + 1) * kCellSide + (row + 2) * kCellGap;
}

QSize SelectImageViewController::contentSize() const
{
    return m_content ? m_content->size() : QSize();
}

QList<UIImageButton*> SelectImageViewController::iconButtons() const
{
    QList<UIImageButton*> buttons;
    for (const QPointer<UIImageButton>& button : m_buttons) {
        if (button)
            buttons.append(button);
    }
    return buttons;
}

UIImageButton* SelectImageViewController::buttonWithTag(int tag) const
{
    for (UIImageButton* button : iconButtons()) {
        if (button->tag() == tag)
            return button;
    }
    return nullptr;
}

QPixmap SelectImageViewController::tabBarImage() const
{
    return KitImages::imageNamed(QStringLiteral("iconmanager.png"));
}

bool SelectImageViewController::hasDelegate() const
{
    // Whoever is connected to itemSelected counts as the delegate. loadView() asks once, for the
    // scroll frame, and buttonClick() asks again at each click, so an opener has to connect before
    // the view loads to get the matching frame.
    return isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected));
}

std::shared_ptr<DatabaseProvider> SelectImageViewController::provider()
{
    // The answer is null without an open profile, and also when its provider is of another kind.
    // Callers test it before use.
    return std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
}

void SelectImageViewController::loadView()
{
    UIBaseViewController::loadView();
    NavigationController* stack = navigationController();
    if (stack)
        stack->setNavigationBarHidden(true);
    showEditButton(false);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setGeometry(hasDelegate() ? kScrollFrameWithDelegate : kScrollFrameAlone);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setStyleSheet(QStringLiteral("background: transparent"));
    m_content = new QWidget;
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    KitDrawing::setScrolledContent(*m_scrollView, m_content);
    m_scrollView->show();

    UIBarButtonItem* add =
        UIConfiguration::barButtonItemWithText(Strings::text("AddButtonTitle"), false);
    connect(add, &UIBarButtonItem::clicked, this, &SelectImageViewController::addItemClick);
    // The flexible spaces on both sides keep Add in the middle of the toolbar.
    setToolbarItems({new UIBarButtonItem(UIBarButtonItem::SystemItem::FlexibleSpace), add,
                     new UIBarButtonItem(UIBarButtonItem::SystemItem::FlexibleSpace)});
    if (stack) {
        auto* background = new UIImageView(QStringLiteral("budgetBottomPopover.png"));
        background->setFrame(QRectF(0, 0, 320, 45));
        stack->toolbar()->setBackgroundView(background);
        stack->toolbar()->setTintColor(UIConfiguration::barTintColor());
        stack->setToolbarHidden(false);
    }
    // This comes last because the buttons are children of m_content, which has to exist by now.
    loadItems();
}

// Makes one tile in the scrolled content. The delete mark follows m_editing here too, so a rebuild
// during editing keeps the marks; built-in icons, with tags up to 140, get none.
UIImageButton* SelectImageViewController::addButton(int index, int tag, const QPixmap& picture)
{
    auto* button = new UIImageButton(cellFrame(index), m_content);
    button->setShowBackground(false);
    button->setImage(picture);
    button->setTag(tag);
    button->setDeleteButtonHidden(!(m_editing && tag > kLastBuiltInIcon));
    connect(button, &UIImageButton::clicked, this, [this, button] { buttonClick(button); });
    // A child added to a parent that is already visible stays hidden until it is shown, which is
    // the case on each later rebuild.
    button->show();
    m_buttons.append(button);
    return button;
}

void SelectImageViewController::loadItems()
{
    loadViewIfNeeded();
    if (!m_content)
        return;
    // A button may be the one whose click led here, so it goes once the click is over.
    for (const QPointer<UIImageButton>& button : std::as_const(m_buttons)) {
        if (button) {
            button->hide();
            button->deleteLater();
        }
    }
    m_buttons.clear();

    // The index counts cells through both loops, while tags start anew for custom icons: after 40
    // built-in icons the first custom one lands in cell 40 with tag 141.
    int index = 0;
    for (int number = kFirstBuiltInIcon; number <= kLastBuiltInIcon; ++number, ++index)
        addButton(index, number, KitImages::imageNamed(QStringLiteral("%1.png").arg(number)));

    const std::shared_ptr<DatabaseProvider> store = provider();
    m_customImageNameArray = store ? store->getGuideImageNameArray() : QStringList();
    const double ratio = devicePixelRatioF();
    for (int position = 0; position < m_customImageNameArray.size(); ++position, ++index) {
        // The store is not null here, since without one the name list is empty and the loop does
        // not run.
        const QString path = store->getFullGuideImagePath(m_customImageNameArray.at(position) +
                                                          QStringLiteral(".png"));
        QPixmap picture;
        if (!path.isEmpty()) {
            if (const std::optional<QImage> image = ImagePickerController::readPicture(path))
                picture = tilePicture(*image, ratio);
        }
        // An icon whose file can't be read still gets a tile, only without a picture, so it can be
        // chosen or deleted and the tags stay in line with the name positions.
        addButton(index, kFirstCustomTag + position, picture);
    }
    m_content->resize(int(kContentWidth), int(contentHeight(index)));
}

void SelectImageViewController::buttonClick(UIImageButton* button)
{
    if (!button)
        return;
    const int tag = button->tag();
    // Tag 143 gives position 2; a built-in tag gives a negative number, so the position may be
    // used only after the tag is known to be a custom one.
    const int position = tag - kFirstCustomTag;
    if (m_editing) {
        if (tag <= kLastBuiltInIcon || position >= m_customImageNameArray.size())
            return;
        const std::shared_ptr<DatabaseProvider> store = provider();
        // Without a profile nothing can vouch that the icon is unused.
        const bool used =
            !store || store->checkGuideImageForUse(m_customImageNameArray.at(position));
        AlertOffer offer;
        offer.message =
            Strings::text(used ? "DeleteUsedGuideImageMessage" : "DeleteGuideImageMessage");
        offer.cancelButtonTitle = Strings::text("NoButtonTitle");
        offer.otherButtonTitles = QStringList{Strings::text("YesButtonTitle")};
        // The tag brings the chosen icon back to alertView(), which works out the position from it
        // again.
        offer.tag = tag;
        // The answer can come after the gallery is gone; the guarded pointer is null by then and
        // the answer is dropped.
        QPointer<SelectImageViewController> self(this);
        offer.answer = [self](int alertTag, int buttonIndex) {
            if (self)
                self->alertView(alertTag, buttonIndex);
        };
        ShellHooks::current()->showAlertOffer(std::move(offer));
        return;
    }
    if (!hasDelegate())
        return;
    // A built-in tag such as 105 becomes the name "105". For a position past the end value() gives
    // an empty string, which the next test turns away.
    const QString name =
        tag > kLastBuiltInIcon ? m_customImageNameArray.value(position) : QString::number(tag);
    if (name.isEmpty())
        return;
    emit itemSelected(this, name);
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void SelectImageViewController::addItemClick()
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* maker = new UIIconPickerViewController;
    connect(maker, &UIIconPickerViewController::iconSelected, this,
            &SelectImageViewController::iconPickerViewController);
    stack->pushViewController(maker, true);
}

void SelectImageViewController::iconPickerViewController(UIIconPickerViewController* /*picker*/,
                                                         const QImage& icon)
{
    if (!icon.isNull()) {
        if (const std::shared_ptr<DatabaseProvider> store = provider()) {
            (void)store->addGuideImage(icon);
            // The names are read back from the store, so the new icon gets its place and tag there
            // and not from this method.
            loadItems();
        }
    }
    doneButtonClick();
}

void SelectImageViewController::alertView(int tag, int buttonIndex)
{
    if (buttonIndex != 1)
        return;
    // The names may have been reloaded while the question was open, so the range is tested again
    // before at() is called.
    const int position = tag - kFirstCustomTag;
    if (position < 0 || position >= m_customImageNameArray.size())
        return;
    if (const std::shared_ptr<DatabaseProvider> store = provider()) {
        store->deleteGuideImage(m_customImageNameArray.at(position));
        // Custom tags are positions in the name list, so they have to be dealt out anew after a
        // removal.
        loadItems();
    }
}

void SelectImageViewController::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    showEditButton(editing);
    // Add lives in the toolbar, so hiding it leaves no way to add an icon while editing.
    if (NavigationController* stack = navigationController())
        stack->setToolbarHidden(editing, animated);
    for (UIImageButton* button : iconButtons())
        button->setDeleteButtonHidden(!(editing && button->tag() > kLastBuiltInIcon));
}

void SelectImageViewController::showEditButton(bool editing)
{
    UIBaseNavigationItem* bar = topNavigationItemView();
    if (!bar)
        return;
    // A new button is made at each switch, so it carries just the one connection that fits its
    // title; reusing the old one would leave the earlier connection in place.
    UIThemeButton* button = UIConfiguration::buttonItemWithText(
        Strings::text(editing ? "DoneButtonTitle" : "EditButtonTitle"));
    if (editing)
        connect(button, &UIThemeButton::clicked, this, &SelectImageViewController::doneButtonClick);
    else
        connect(button, &UIThemeButton::clicked, this, &SelectImageViewController::editButtonClick);
    bar->setRightView(button);
}

void SelectImageViewController::editButtonClick()
{
    setEditing(true, true);
}

void SelectImageViewController::doneButtonClick()
{
    setEditing(false, true);
}

void SelectImageViewController::hideEvent(QHideEvent* event)
{
    // Hiding ends edit mode whatever the cause, a pushed screen or a minimised window, and this
    // also brings back the toolbar that editing had hidden. Nothing is animated, as the gallery is
    // out of sight.
    if (m_editing)
        setEditing(false, false);
    UIBaseViewController::hideEvent(event);
}

} // namespace dorvask
