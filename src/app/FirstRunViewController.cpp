/*
 * Builds a page with a title, a text and two buttons, and lays them out by hand from the page's
 * current size. The constructor creates the widgets and places them once; each resize event places
 * them again through setiCloudLogoImage(). Both buttons end in laterTap(), which dismisses the
 * page, but cloudTap() first stores the choice and starts the cloud.
 */
#include "app/FirstRunViewController.h"

#include "foundation/Strings.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/OpenProfile.h"
#include "ui/kit/ModalPresenter.h"

#include <QLabel>
#include <QPushButton>

namespace dorvask {

namespace {

const QSize kFirstRunButtonSize(240, 44);

} // namespace

FirstRunViewController::FirstRunViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFullScreen);
    m_titlesLabel = new QLabel(Strings::text("iCloudForDorvaskTitle"), this);
    m_titlesLabel->setObjectName(QStringLiteral("titlesLabel"));
    QFont font = m_titlesLabel->font();
    font.setBold(true);
    font.setPointSize(24);
    m_titlesLabel->setFont(font);
    m_titlesLabel->setAlignment(Qt::AlignCenter);
    m_iCloudText = new QLabel(Strings::text("iCloudFirstRunText"), this);
    m_iCloudText->setObjectName(QStringLiteral("iCloudText"));
    m_iCloudText->setWordWrap(true);
    m_iCloudText->setAlignment(Qt::AlignCenter);
    m_laterButton = new QPushButton(Strings::text("ReviewPrompterLaterButtonTitle"), this);
    m_laterButton->setObjectName(QStringLiteral("laterButton"));
    m_laterButton->resize(kFirstRunButtonSize);
    connect(m_laterButton, &QPushButton::clicked, this, &FirstRunViewController::laterTap);
    m_useCloudButton = new QPushButton(Strings::text("UseiCloudTitle"), this);
    m_useCloudButton->setObjectName(QStringLiteral("useCloudButton"));
    m_useCloudButton->resize(kFirstRunButtonSize);
    connect(m_useCloudButton, &QPushButton::clicked, this, &FirstRunViewController::cloudTap);
    // Comes last because it moves all four widgets and reads the size of the later button.
    setiCloudLogoImage();
}

FirstRunViewController::~FirstRunViewController() = default;

void FirstRunViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    setiCloudLogoImage();
}

void FirstRunViewController::setiCloudLogoImage()
{
    const int w = width();
    m_titlesLabel->setGeometry(20, height() / 4, w - 40, 50);
    m_iCloudText->setGeometry(60, height() / 4 + 70, w - 120, 120);
    // At a width of 640 the gap is (640 - 480) / 3 = 53, so the first button covers 53 to 292 and
    // the second starts at 346.
    const int gap = (w - 2 * m_laterButton->width()) / 3;
    const int y = height() / 4 + 220;
    m_laterButton->move(gap, y);
    // QRect::right() is the last pixel inside the button, x + width - 1, hence the extra 1 before
    // the gap.
    m_useCloudButton->setGeometry(m_laterButton->geometry().right() + 1 + gap, y,
                                  m_laterButton->width(), m_laterButton->height());
}

void FirstRunViewController::laterTap()
{
    ModalPresenter::current()->dismissModal(this, true);
}

void FirstRunViewController::cloudTap()
{
    BaseSettingsHandler::setUseiCloudFromUserDefaults(true);
    // A null provider, or one of another kind, fails the cast; the choice is then stored without
    // anything being started here.
    if (auto provider = std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider()))
        provider->startiCloud();
    laterTap();
}

QPushButton* FirstRunViewController::laterButton() const
{
    return m_laterButton;
}

QPushButton* FirstRunViewController::useCloudButton() const
{
    return m_useCloudButton;
}

} // namespace dorvask
