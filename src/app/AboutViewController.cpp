#include "app/AboutViewController.h"

#include "app/DesktopIdentity.h"
#include "app/ExternalLinks.h"
#include "app/LanguageViewController.h"
#include "app/ReviewPrompter.h"
#include "app/SheetLook.h"
#include "app/WhatsNewViewController.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "storage/BaseSettingsHandler.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include <exception>
#include <functional>

namespace dorvask {

namespace {

// The pixmap, the icon size and the button itself all take this side, so the picture fills its
// button unscaled.
constexpr int kPictureButtonSide = 72;
// The bar buttons of the sheet: their margin from its edges.
constexpr int kAboutBarButtonMargin = 14;
constexpr int kAboutBarButtonTop = 14;
constexpr int kAboutBarButtonHeight = 26;
// The picture buttons' centres lie this far apart, the middle one in the middle of the page.
constexpr int kPictureButtonSpacing = 169;

// Draws a white sign on a coloured disc. The disc is inset by 2 on each side, so it covers 68 of
// the 72 pixels and its smoothed edge is not cut off.
QPixmap roundPicture(const QString& sign, const QColor& colour)
{
    QPixmap pixmap(kPictureButtonSide, kPictureButtonSide);
    // A new pixmap has undefined contents, so it is cleared first; the corners outside the disc
    // then stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2, 2, kPictureButtonSide - 4, kPictureButtonSide - 4));
    // The disc was drawn without a pen so that it has no outline, but text is painted with the pen
    // and needs one again.
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(34);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, sign);
    return pixmap;
}

// The address is a localized string, so the answer can change with the language; setLocalizedText
// asks again whenever it builds the rows.
bool helpAddressIsSet()
{
    return ExternalLinks::canOpen(Strings::text("HelpiPadLink"));
}

// Falls back to the plain application name, so that an empty display name does not leave the title
// with the version alone.
QString displayName()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

} // namespace

AboutViewController::AboutViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("AboutButtonTitle"));
    (void)NotificationCenter::defaultCenter().addObserver(
        notifications::kChangeLanguage, this, [this](const auto&) { setLocalizedText(); });
}

// The observer's lambda captures this, so the registration has to end with the page.
AboutViewController::~AboutViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// m_table is created last of all the widgets, so the null tests on it elsewhere vouch for the
// others too. A widget created after it, or a setLocalizedText call moved further up, would break
// that.
void AboutViewController::loadView()
{
    UIBaseViewController::loadView();
    // This frame is provisional: placeBarButtons sets the width again from the title in the shown
    // language.
    m_closeButton = UIConfiguration::buttonWithFrame(
        QRectF(kAboutBarButtonMargin, kAboutBarButtonTop, sheetlook::kBarButtonMinimumWidth,
               kAboutBarButtonHeight),
        Strings::text("CloseButtonTitle"));
    m_closeButton->setParent(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(m_closeButton, &QAbstractButton::clicked, this, &AboutViewController::closeButtonClick);
    // The x of 446 holds only until placeBarButtons aligns the button to the right edge of the
    // page by its measured width.
    m_whatsNewButton = UIConfiguration::buttonWithFrame(
        QRectF(446, kAboutBarButtonTop, sheetlook::kBarButtonMinimumWidth, kAboutBarButtonHeight),
        Strings::text("WhatsNewButtonTitle"));
    m_whatsNewButton->setParent(this);
    m_whatsNewButton->setObjectName(QStringLiteral("whatsNewButton"));
    connect(m_whatsNewButton, &QAbstractButton::clicked, this, &AboutViewController::whatsNewTap);

    m_appIcon = new QLabel(this);
    m_appIcon->setObjectName(QStringLiteral("appIcon"));
    m_appIcon->setPixmap(DesktopIdentity::logo(240));

    const auto pictureButton = [this](const QString& name, const QString& sign,
                                      const QColor& colour, const std::function<void()>& click) {
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        button->setFlat(true);
        button->setIcon(QIcon(roundPicture(sign, colour)));
        // Without this Qt would scale the picture down to the style's small default icon size.
        button->setIconSize(QSize(kPictureButtonSide, kPictureButtonSide));
        button->resize(kPictureButtonSide, kPictureButtonSide);
        connect(button, &QPushButton::clicked, this, click);
        return button;
    };
    m_twitterButton = pictureButton(
        QStringLiteral("twitterButton"), QStringLiteral("t"), QColor(64, 153, 255),
        [] { ExternalLinks::open(ExternalLinks::address(ExternalLinks::kMicroBlogKey)); });
    m_rateButton = pictureButton(QStringLiteral("rateButton"), QStringLiteral("★"),
                                 QColor(230, 170, 30), [this] { rateClick(); });
    m_facebookButton = pictureButton(
        QStringLiteral("facebookButton"), QStringLiteral("f"), QColor(59, 89, 152),
        [] { ExternalLinks::open(ExternalLinks::address(ExternalLinks::kSocialNetworkKey)); });

    // The buttons show pictures only; these are what they are called.
    m_twitterButton->setAccessibleName(Strings::text("AboutMicroBlogButtonTitle"));
    m_rateButton->setAccessibleName(Strings::text("ReviewPrompterRateButtonTitle"));
    m_facebookButton->setAccessibleName(Strings::text("AboutSocialNetworkButtonTitle"));

    m_copyright = new QLabel(this);
    m_copyright->setObjectName(QStringLiteral("copyright"));
    // The line spans y 595 to 609 and keeps this place, as refreshGui does not move it.
    m_copyright->setGeometry(0, 595, 540, 15);
    m_copyright->setAlignment(Qt::AlignCenter);
    QFont small = m_copyright->font();
    small.setBold(true);
    small.setPointSize(10);
    m_copyright->setFont(small);
    // Dark on the sheet's light background, where white could not be read.
    m_copyright->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg(UIConfiguration::modalDarkBraunColor().name()));

    m_table = new QListWidget(this);
    m_table->setObjectName(QStringLiteral("aboutTable"));
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sheetlook::styleAsRows(m_table);
    // The action comes from the item's data and not from its position, since a row left out moves
    // up those after it. Without the help row, feedback stands at position 0 but still gives 1.
    connect(m_table, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_table->clearSelection();
        didSelectRow(item->data(Qt::UserRole).toInt());
    });
    setLocalizedText();
    refreshGui();
}

// Runs at the end of loadView and on each language change. The rows are built from nothing,
// because both their titles and whether the help row has an address depend on the language.
void AboutViewController::setLocalizedText()
{
    // The language may change before the page is loaded. Nothing needs relabelling then, as
    // loadView reads the current texts itself.
    if (m_table == nullptr)
        return;
    // Giving both values to one arg call fills the two places in a single pass, so a name that
    // contains a percent sign and a digit is not taken for a placeholder.
    setTitleText(
        QStringLiteral("%1 %2").arg(displayName(), QCoreApplication::applicationVersion()));
    m_copyright->setText(Strings::text("CopyrightText"));
    m_closeButton->setText(Strings::text("CloseButtonTitle"));
    m_whatsNewButton->setText(Strings::text("WhatsNewButtonTitle"));
    placeBarButtons();
    // This deletes the items, so a pointer got from rowItem does not outlive a language change.
    m_table->clear();
    // The order here is the order on the page, while the row numbers only name the actions.
    const struct
    {
        int row;
        const char* key;
        bool shown;
    } rows[] = {
        {kHelpRow, "HelpGuideButtonTitle", helpAddressIsSet()},
        {kFeedbackRow, "FeedbackButtonTitle", true},
        {kAppsRow, "OtherAppsTitleiPad",
         ExternalLinks::canOpen(ExternalLinks::address(ExternalLinks::kWebSiteKey))},
        {kLanguageRow, "LanguageChangeTitle", true},
    };
    for (const auto& row : rows) {
        if (!row.shown)
            continue;
        // Passing the list to the constructor appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(Strings::text(row.key), m_table);
        item->setData(Qt::UserRole, row.row);
    }
}

QListWidgetItem* AboutViewController::rowItem(int row) const
{
    if (m_table == nullptr)
        return nullptr;
    for (int index = 0; index < m_table->count(); ++index) {
        if (m_table->item(index)->data(Qt::UserRole).toInt() == row)
            return m_table->item(index);
    }
    return nullptr;
}

// Stacks the page from the top: bar, a gap of 20, the logo, then the table. If the bar's bottom is
// 43, top is 44, the logo covers 64 to 303 and the table starts at 304. The added 1 is needed
// because QRect's bottom is the last row inside the rectangle.
void AboutViewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    if (m_table == nullptr)
        return;
    const UIBaseNavigationItem* bar = topNavigationItemView();
    const int top = bar != nullptr ? bar->geometry().bottom() + 1 : 0;
    m_appIcon->setGeometry((width() - 240) / 2, top + 20, 240, 240);
    // The fixed 35 centres the table on a page 540 wide (35 + 470 + 35), whereas the logo is
    // centred for any width.
    m_table->setGeometry(35, m_appIcon->geometry().bottom() + 1, 470, 216);
    placePictureButtons();
    placeBarButtons();
}

// Decides anew on each call which buttons have an address, then centres the remaining ones as a
// group, so a hidden button leaves no gap.
void AboutViewController::placePictureButtons()
{
    m_twitterButton->setVisible(
        ExternalLinks::canOpen(ExternalLinks::address(ExternalLinks::kMicroBlogKey)));
    m_rateButton->setVisible(ExternalLinks::canOpen(ExternalLinks::reviewAddress()));
    m_facebookButton->setVisible(
        ExternalLinks::canOpen(ExternalLinks::address(ExternalLinks::kSocialNetworkKey)));
    QList<QPushButton*> shown;
    // isHidden tells only what setVisible chose above. isVisible would also be false for each
    // button while the page itself is not on screen, as it may be when loadView calls this.
    for (QPushButton* button : {m_twitterButton, m_rateButton, m_facebookButton}) {
        if (!button->isHidden())
            shown << button;
    }
    const int y = height() - kPictureButtonSide - 20 - 5;
    // At a width of 540, three buttons have their centres at 101, 270 and 439, and two at 185.5
    // and 354.5. With none shown the loop below does not run.
    const double first = (width() / 2.0) - ((shown.size() - 1) * kPictureButtonSpacing / 2.0);
    for (qsizetype index = 0; index < shown.size(); ++index) {
        const double centre = first + double(index) * kPictureButtonSpacing;
        shown.at(index)->move(int(centre) - kPictureButtonSide / 2, y);
    }
}

// Needed after a change of title as well as of page size: the right button's x depends on both.
// With a page 540 wide and a button 90 wide it is 540 - 14 - 90 = 436.
void AboutViewController::placeBarButtons()
{
    m_closeButton->setGeometry(kAboutBarButtonMargin, kAboutBarButtonTop,
                               sheetlook::barButtonWidth(m_closeButton), kAboutBarButtonHeight);
    const int whatsNewWidth = sheetlook::barButtonWidth(m_whatsNewButton);
    m_whatsNewButton->setGeometry(width() - kAboutBarButtonMargin - whatsNewWidth,
                                  kAboutBarButtonTop, whatsNewWidth, kAboutBarButtonHeight);
}

// Takes an action number, not a list position, and does not ask whether that row is shown. A
// number without a case does nothing.
void AboutViewController::didSelectRow(int row)
{
    switch (row) {
    case kHelpRow:
        // Each language names its own help page.
        ExternalLinks::open(Strings::text("HelpiPadLink"));
        break;
    case kFeedbackRow:
        // A failure here is logged and goes no further, since an exception must not leave a slot
        // that Qt's event loop has called.
        try {
            BaseSettingsHandler::feedbackShowFromAbout(this);
        } catch (const std::exception& error) {
            logMessage(
                QStringLiteral("CRASH feedbackClick %1").arg(QString::fromLocal8Bit(error.what())));
        }
        break;
    case kAppsRow:
        ExternalLinks::open(ExternalLinks::address(ExternalLinks::kWebSiteKey));
        break;
    case kLanguageRow:
        languageClick();
        break;
    default:
        break;
    }
}

// Removes an earlier popover first, so that a second click does not stack another on it. The
// member is a QPointer and turns null by itself when the popover is deleted.
void AboutViewController::languageClick()
{
    if (m_languagePopover) {
        m_languagePopover->hide();
        m_languagePopover->deleteLater();
    }
    auto* language = new LanguageViewController;
    m_languagePopover = new PopoverController(language, this);
    // visualItemRect answers in the viewport's coordinates, so the viewport is the view to pass
    // along with it. The language row is listed on every build, so rowItem finds it once the page
    // is loaded.
    const QRect row = m_table->visualItemRect(rowItem(kLanguageRow));
    m_languagePopover->presentPopoverFromRect(row, m_table->viewport(),
                                              UIPopover::ArrowDirection::Left, true);
}

void AboutViewController::closeButtonClick()
{
    ModalPresenter::current()->dismissModal(this, true);
}

// Does nothing when the page is in no navigation stack. The new page is created only after that
// test, so none is left without an owner.
void AboutViewController::whatsNewTap()
{
    if (NavigationController* stack = navigationController())
        stack->pushViewController(new WhatsNewViewController, true);
}

void AboutViewController::rateClick()
{
    ReviewPrompter::clickRateApp();
}

QAbstractButton* AboutViewController::closeButton() const
{
    return m_closeButton;
}

QAbstractButton* AboutViewController::whatsNewButton() const
{
    return m_whatsNewButton;
}

QPushButton* AboutViewController::twitterButton() const
{
    return m_twitterButton;
}

QPushButton* AboutViewController::rateButton() const
{
    return m_rateButton;
}

QPushButton* AboutViewController::facebookButton() const
{
    return m_facebookButton;
}

QLabel* AboutViewController::copyright() const
{
    return m_copyright;
}

// Null until loadView has run.
QListWidget* AboutViewController::tableView() const
{
    return m_table;
}

PopoverController* AboutViewController::languagePopover() const
{
    return m_languagePopover;
}

} // namespace dorvask
