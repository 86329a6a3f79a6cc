/*
 * Builds the tools page, with four large tiles in the corners around the program's name and logo,
 * and opens the sheet behind each tile. loadView makes the widgets, setLocalizedText fills in the
 * captions and refreshGui places everything for an upright or a wide page. A tile's click logs the
 * tap and hands a new screen to presentSheet, which wraps it in a navigation stack and shows it as
 * a modal. The profile and import screens are also remembered, so that a sync can be started or a
 * statement file shown in them.
 */
#include "app/AdditionalViewController.h"

#include "app/AboutViewController.h"
#include "app/AppDelegate.h"
#include "app/DesktopIdentity.h"
#include "app/ProfileViewController.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "platform/Analytics.h"
#include "ui/export/ExportListViewController.h"
#include "ui/import/OfxMainViewController.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/TabPicture.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QtMath>

#include <algorithm>

namespace dorvask {

namespace {

// A cog wheel.
QIcon toolsTabPicture()
{
    return drawnTabPicture([](QPainter& painter) {
        const QPointF centre(15, 15);
        constexpr int kTeeth = 8;
        QPainterPath wheel;
        for (int i = 0; i < kTeeth * 2; ++i) {
            // Each tooth is two points on the outer circle, each gap two on the inner one.
            const double radius = (i % 2 == 0) ? 11.0 : 8.0;
            for (int edge = 0; edge < 2; ++edge) {
                // Of the sixteen steps of 22.5 degrees, even ones are teeth and odd ones gaps. The
                // two points of a step lie at 0.15 and 0.85 of it: about 3.4 and 19.1 degrees for
                // the first tooth, with the gap after it starting at 25.9. The space between those
                // points gives the teeth sloping sides.
                const double angle = (i + edge * 0.7 + 0.15) * M_PI / kTeeth;
                const QPointF point(centre.x() + radius * qCos(angle),
                                    centre.y() + radius * qSin(angle));
                // The first point has to open the path, as lineTo on an empty path would draw a
                // line from the origin.
                if (i == 0 && edge == 0)
                    wheel.moveTo(point);
                else
                    wheel.lineTo(point);
            }
        }
        // Joins the end of the last gap to the start of the first tooth.
        wheel.closeSubpath();
        painter.drawPath(wheel);
        painter.drawEllipse(centre, 3.5, 3.5);
    });
}

// Caption and picture have to fit in this height: 60 for the caption, a gap of 10 and 160 for the
// picture use 230 of the 300.
const QSize kButtonSize(330, 300);
// The page at the program's own window size, which the mark in the middle is placed for.
const QSize kLandscapePage(1024, 700);
// The same reference for an upright page; refreshGui picks one of the two by comparing height with
// width.
const QSize kPortraitPage(768, 956);
const QSize kCaptionSize(295, 60);
constexpr int kCaptionInset = 10;
constexpr int kIconGap = 10;
// Every tile's picture has the one size, so the four tiles read as one set.
const QSize kTileIconSize(160, 160);

// A picture drawn for the tools page: a frame with a simple sign, in the theme's brown.
QPixmap toolsPicture(const QSize& size, const QString& sign)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(102, 72, 33), 4));
    painter.setBrush(QColor(254, 241, 204));
    // The pen is 4 wide and centred on the outline, so it covers 2 to 6 pixels from the edge; the
    // inset of 4 keeps it whole.
    painter.drawRoundedRect(QRectF(4, 4, size.width() - 8, size.height() - 8), 18, 18);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(size.height() / 2);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, sign);
    return pixmap;
}

// Makes a label that only decorates. Mouse presses pass through it, which the tile pictures need
// because they lie over their buttons, and a pixmap is scaled to whatever geometry the label gets,
// as with the logo that is 280 wide on a landscape page and 240 on a portrait one.
QLabel* pictureLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setScaledContents(true);
    return label;
}

} // namespace

AdditionalViewController::AdditionalViewController(QWidget* parent)
    : UIBaseViewController(initEmpty, parent)
{
    // The title is also the tab's text, and the drawn cog its picture.
    setTitleText(Strings::text("AdditionalPageTitle"));
    setWindowTitle(Strings::text("AdditionalPageTitle"));
    setWindowIcon(toolsTabPicture());
    (void)NotificationCenter::defaultCenter().addObserver(
        notifications::kChangeLanguage, this, [this](const auto&) { setLocalizedText(); });
}

// The language observer's lambda captures this, so it is removed together with the page.
AdditionalViewController::~AdditionalViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AdditionalViewController::loadView()
{
    UIBaseViewController::loadView();
    // A plain child widget does not paint its palette's window colour unless this is on, so the
    // dark background below depends on it.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(71, 45, 24));
    setPalette(background);

    m_imageView = pictureLabel(this, QStringLiteral("imageView"));
    m_logoImageView = pictureLabel(this, QStringLiteral("logoImageView"));
    m_logoImageView->setPixmap(DesktopIdentity::logo(280));
    m_productName = pictureLabel(this, QStringLiteral("dorvaskImageView"));
    m_productName->setText(QStringLiteral("Dorvask"));
    // The program's name above its mark, light on the dark page.
    m_productName->setAlignment(Qt::AlignCenter);
    QFont nameFont = m_productName->font();
    nameFont.setBold(true);
    nameFont.setPointSize(22);
    m_productName->setFont(nameFont);
    m_productName->setStyleSheet(
        QStringLiteral("color: rgb(254, 241, 204); background: transparent;"));
    m_familyName = pictureLabel(this, QStringLiteral("VornelImageView"));
    m_verticalLine1 = pictureLabel(this, QStringLiteral("verticalLine1"));
    m_verticalLine2 = pictureLabel(this, QStringLiteral("verticalLine2"));
    m_horizontalLine1 = pictureLabel(this, QStringLiteral("horizontalLine1"));
    m_horizontalLine2 = pictureLabel(this, QStringLiteral("horizontalLine2"));

    // Makes one tile from three widgets and hands caption and icon back through the reference
    // parameters. Both are siblings of the button, not its children, so they do not move with it;
    // refreshGui has to place all three.
    const auto makeButton = [this](const QString& name, void (AdditionalViewController::*click)(),
                                   QLabel*& caption, QLabel*& icon, const QSize& iconSize,
                                   const QString& sign) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("button") + name);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { background: rgba(254, 241, 204, 30); border-radius: 12px; }"
            "QPushButton:pressed { background: rgba(255, 230, 160, 90); }"));
        connect(button, &QPushButton::clicked, this, click);
        caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("label") + name);
        caption->setAlignment(Qt::AlignCenter);
        // The caption covers part of the button, and a press on it would otherwise not reach the
        // button.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = caption->font();
        font.setBold(true);
        font.setPointSize(18);
        caption->setFont(font);
        caption->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        icon = pictureLabel(this, QStringLiteral("image") + name);
        icon->setPixmap(toolsPicture(iconSize, sign));
        // refreshGui reads this size back to centre the icon under the caption, so it has to be
        // set before the first placing.
        icon->resize(iconSize);
        return button;
    };
    m_buttonAbout = makeButton(QStringLiteral("About"), &AdditionalViewController::aboutButtonClick,
                               m_labelAbout, m_imageAbout, kTileIconSize, QStringLiteral("i"));
    m_buttonExport =
        makeButton(QStringLiteral("Export"), &AdditionalViewController::exportButtonClick,
                   m_labelExport, m_imageExport, kTileIconSize, QStringLiteral("↑"));
    m_buttonImport =
        makeButton(QStringLiteral("Import"), &AdditionalViewController::importButtonClick,
                   m_labelImport, m_imageImport, kTileIconSize, QStringLiteral("↓"));
    m_buttonProfile =
        makeButton(QStringLiteral("Profile"), &AdditionalViewController::profileButtonClick,
                   m_labelProfile, m_imageProfile, kTileIconSize, QStringLiteral("☺"));
    setLocalizedText();
    refreshGui();
}

// Sets the titles even when the page is not loaded, since the tab shows them too. The captions can
// follow only once loadView has made them.
void AdditionalViewController::setLocalizedText()
{
    setTitleText(Strings::text("AdditionalPageTitle"));
    setWindowTitle(Strings::text("AdditionalPageTitle"));
    // Tested on behalf of all four captions, which loadView makes together before it calls this
    // method.
    if (m_labelAbout == nullptr)
        return;
    m_labelAbout->setText(Strings::text("AboutButtonTitle"));
    m_labelExport->setText(Strings::text("ExportPageTitle"));
    m_labelImport->setText(Strings::text("OfxTitle"));
    m_labelProfile->setText(Strings::text("AccountTitle"));
}

void AdditionalViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    refreshGui();
}

// Places everything from the current size, in two ways: the tiles keep their distance from the
// page's corners, while the lines, the name and the logo keep their place around its middle. It
// can be run any number of times.
void AdditionalViewController::refreshGui()
{
    // A resize can arrive before loadView has made the widgets.
    if (m_buttonAbout == nullptr)
        return;
    const int w = width();
    const int h = height();
    // A square page counts as landscape.
    const bool portrait = h > w;
    m_imageView->setGeometry(0, 0, w, h);
    m_imageView->lower();
    // The mark between the buttons is drawn for the tablet-sized page; on a larger window it
    // keeps its middle, as the buttons keep their corners.
    const QPoint middle(
        std::max(0, (w - (portrait ? kPortraitPage : kLandscapePage).width()) / 2),
        std::max(0, (h - (portrait ? kPortraitPage : kLandscapePage).height()) / 2));
    // Takes coordinates on the reference page and shifts them by middle. On a page of 1324 by 800
    // the shift is 150 and 50, so the landscape logo goes from 373, 210 to 523, 260. On a page
    // smaller than the reference the shift is 0 and not negative.
    const auto place = [&middle](QWidget* view, int x, int y, int width, int height) {
        view->setGeometry(QRect(QPoint(x, y) + middle, QSize(width, height)));
    };
    if (portrait) {
        place(m_verticalLine1, 350, 10, 90, 336);
        place(m_verticalLine2, 350, 605, 90, 340);
        place(m_horizontalLine1, 12, 270, 744, 99);
        place(m_horizontalLine2, 12, 525, 744, 99);
        place(m_productName, 44, 455, 200, 45);
        place(m_logoImageView, 264, 355, 240, 240);
        place(m_familyName, 525, 468, 184, 16);
        // The tiles are set without the shift. The right ones end 24 from the right edge (354 -
        // 330) and the lower ones 16 from the bottom (316 - 300), so a change of kButtonSize has
        // to be matched in these offsets.
        m_buttonImport->setGeometry(QRect(QPoint(40, 42), kButtonSize));
        m_buttonProfile->setGeometry(QRect(QPoint(40, h - 316), kButtonSize));
        m_buttonExport->setGeometry(QRect(QPoint(w - 354, 42), kButtonSize));
        m_buttonAbout->setGeometry(QRect(QPoint(w - 354, h - 316), kButtonSize));
    } else {
        // These two lines run the full height of the page, so only their x is shifted.
        m_verticalLine1->setGeometry(330 + middle.x(), 0, 80, h);
        m_verticalLine2->setGeometry(630 + middle.x(), 0, 80, h);
        place(m_horizontalLine1, 14, 270, 352, 99);
        place(m_horizontalLine2, 660, 270, 350, 99);
        place(m_productName, 413, 125, 200, 50);
        place(m_logoImageView, 373, 210, 280, 280);
        place(m_familyName, 415, 530, 196, 17);
        // In landscape the right and the lower tiles both end 15 from their edges (345 - 330 and
        // 315 - 300).
        m_buttonImport->setGeometry(QRect(QPoint(28, 43), kButtonSize));
        m_buttonProfile->setGeometry(QRect(QPoint(28, h - 315), kButtonSize));
        m_buttonExport->setGeometry(QRect(QPoint(w - 345, 43), kButtonSize));
        m_buttonAbout->setGeometry(QRect(QPoint(w - 345, h - 315), kButtonSize));
    }
    const struct
    {
        QPushButton* button;
        QLabel* caption;
        QLabel* icon;
    } rows[] = {{m_buttonAbout, m_labelAbout, m_imageAbout},
                {m_buttonProfile, m_labelProfile, m_imageProfile},
                {m_buttonImport, m_labelImport, m_imageImport},
                {m_buttonExport, m_labelExport, m_imageExport}};
    // Runs after both branches, since captions and icons take their places from the button
    // positions set there.
    for (const auto& row : rows) {
        const QRect caption(row.button->pos() + QPoint(kCaptionInset, 0), kCaptionSize);
        row.caption->setGeometry(caption);
        const QSize icon = row.icon->size();
        // Centres the icon under the caption, not in the button. With widths of 295 and 160 the
        // offset is 67.5, rounded to 68, so the icon starts 78 from the tile's left edge.
        row.icon->move(caption.x() + qRound((caption.width() - icon.width()) / 2.0),
                       caption.bottom() + 1 + kIconGap);
        // Caption and icon share a parent with the button, so their place in the stacking order
        // decides whether they are seen above it.
        row.caption->raise();
        row.icon->raise();
    }
}

void AdditionalViewController::viewDidAppear(bool /*animated*/)
{
    refreshGui();
}

// Wraps the screen in a stack of its own, so that it can push further pages, and hides the stack's
// bar. The name goes to the stack and not to the screen. Without an application delegate the sheet
// is presented directly over this page.
NavigationController* AdditionalViewController::presentSheet(UIBaseViewController* screen,
                                                             const QString& name)
{
    auto* stack = new NavigationController(screen);
    stack->setObjectName(name);
    stack->setNavigationBarHidden(true);
    if (AppDelegate* delegate = appDelegate())
        delegate->showModalViewController(stack);
    else
        ModalPresenter::current()->presentModal(stack, this, true);
    return stack;
}

void AdditionalViewController::aboutButtonClick()
{
    Analytics::instance().logEvent(QStringLiteral("ToolsAboutTap"));
    presentSheet(new AboutViewController, QStringLiteral("aboutSheet"));
}

void AdditionalViewController::exportButtonClick()
{
    Analytics::instance().logEvent(QStringLiteral("ToolsExportTap"));
    presentSheet(new ExportListViewController, QStringLiteral("exportSheet"));
}

void AdditionalViewController::importButtonClick()
{
    Analytics::instance().logEvent(QStringLiteral("ToolsImportTap"));
    presentImportScreen();
}

void AdditionalViewController::profileButtonClick()
{
    Analytics::instance().logEvent(QStringLiteral("ToolsProfileTap"));
    presentProfileScreen();
}

// Opens the profile sheet as its tile does, but logs no tap, and starts the sync kRunSyncDelayMs
// later.
void AdditionalViewController::PINButtonClickAndRunSync()
{
    // The sheet may be closed and its screen destroyed during the delay. The QPointer is null by
    // then and the sync is skipped; the timer is bound to this page, so it does not fire after the
    // page is gone either.
    const QPointer<ProfileViewController> profile = presentProfileScreen();
    QTimer::singleShot(kRunSyncDelayMs, this, [profile] {
        if (profile)
            profile->runBluetootchSync();
    });
}

// Makes a new screen on each call, and the remembered one is replaced by it.
ProfileViewController* AdditionalViewController::presentProfileScreen()
{
    auto* profile = new ProfileViewController;
    m_profileViewController = profile;
    presentSheet(profile, QStringLiteral("profileSheet"));
    return m_profileViewController;
}

// Remembers the screen as well as the stack around it, because showImportedOfxFile compares the
// two to learn whether the import screen is still open and on top.
OfxMainViewController* AdditionalViewController::presentImportScreen()
{
    auto* import = new OfxMainViewController;
    m_ofxMainViewController = import;
    m_importSheet = presentSheet(import, QStringLiteral("importSheet"));
    return m_ofxMainViewController;
}

// Shows the file in the import screen that is already open, or opens a new one when there is none.
// If another screen has been pushed over the import screen, the call returns without showing the
// file.
void AdditionalViewController::showImportedOfxFile(const QString& fileName)
{
    OfxMainViewController* import = nullptr;
    // The order of these tests matters: both pointers are checked before use, and the list for
    // being empty before first(), which needs at least one element. The last test makes sure that
    // the sheet still starts with the remembered import screen.
    if (m_importSheet && m_ofxMainViewController && !m_importSheet->viewControllers().isEmpty() &&
        m_importSheet->viewControllers().first() == m_ofxMainViewController) {
        // A file screen over the import screen keeps the user where they are.
        if (m_importSheet->topViewController() != m_ofxMainViewController)
            return;
        import = m_ofxMainViewController;
    } else {
        import = presentImportScreen();
    }
    if (import != nullptr)
        import->showThisFile(fileName);
}

// Null until loadView has made the tile, the state that refreshGui tests for.
QPushButton* AdditionalViewController::buttonAbout() const
{
    return m_buttonAbout;
}

QPushButton* AdditionalViewController::buttonExport() const
{
    return m_buttonExport;
}

QPushButton* AdditionalViewController::buttonImport() const
{
    return m_buttonImport;
}

QPushButton* AdditionalViewController::buttonProfile() const
{
    return m_buttonProfile;
}

QLabel* AdditionalViewController::labelAbout() const
{
    return m_labelAbout;
}

QLabel* AdditionalViewController::imageAbout() const
{
    return m_imageAbout;
}

QLabel* AdditionalViewController::labelImport() const
{
    return m_labelImport;
}

QLabel* AdditionalViewController::labelExport() const
{
    return m_labelExport;
}

QLabel* AdditionalViewController::labelProfile() const
{
    return m_labelProfile;
}

ProfileViewController* AdditionalViewController::profileViewController() const
{
    return m_profileViewController;
}

OfxMainViewController* AdditionalViewController::ofxMainViewController() const
{
    return m_ofxMainViewController;
}

} // namespace dorvask
