/*
 * Builds a form sheet that shows the text of what the running version brought and, where a review
 * page can be opened, an invitation to rate. The constructor makes all widgets once and puts them
 * in a column, except the close button, which is placed by hand above it. That button's caption
 * and its effect both depend on navigationController(): in a stack it reads as back and pops the
 * page, alone it reads as close and dismisses the sheet. The caption is therefore set in the
 * constructor and again at each show.
 */
#include "app/WhatsNewViewController.h"

#include "app/ExternalLinks.h"
#include "app/ReviewPrompter.h"
#include "app/SheetLook.h"
#include "foundation/Strings.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIConfiguration.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace dorvask {

namespace {

// The page's buttons in the theme's brown, as the bar buttons of the other sheets.
const QString kWhatsNewButtonStyle =
    QStringLiteral("QPushButton { background: rgb(120, 80, 40); color: white; font-weight: bold;"
                   " border: 1px solid rgb(70, 45, 20); border-radius: 6px; padding: 4px 12px; }"
                   "QPushButton:pressed { background: rgb(70, 45, 20); }");
// Used for both the left and the top distance. Margin and height add up to 14 + 26 = 40, which has
// to stay below the layout's top margin of 60 or the button would cover the first label.
constexpr int kWhatsNewCloseMargin = 14;
constexpr int kWhatsNewCloseHeight = 26;

// The label belongs to the parent it is given. Its own font is copied and changed, so the family
// stays, and word wrap lets a long translated text grow downwards instead of widening the sheet.
QLabel* boldLabel(const QString& text, int points, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(points);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

WhatsNewViewController::WhatsNewViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeFormSheet);
    const QString version = QCoreApplication::applicationVersion();
    QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    // Both values go into one arg() call, which fills the places in a single pass, so a percent
    // sign with a digit in the name is not taken for a place.
    setTitleText(QStringLiteral("%1 %2").arg(name, version));

    m_titleLabel = boldLabel(name, 18, this);
    m_titleLabel->setObjectName(QStringLiteral("appNameLabel"));
    m_whatsNewLabel = boldLabel(
        QStringLiteral("%1 %2:").arg(Strings::text("WhatsNewVersionTitle"), version), 18, this);
    m_whatsNewLabel->setObjectName(QStringLiteral("whatsNewLabel"));
    m_textView = new QTextBrowser(this);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setFrameShape(QFrame::NoFrame);
    // Set as plain text, so angle brackets in the translated text appear as they are and are not
    // read as markup.
    m_textView->setPlainText(Strings::text("WhatsNew"));
    QFont text = m_textView->font();
    text.setPointSize(13);
    m_textView->setFont(text);
    m_likeUsLabel = boldLabel(Strings::text("LikeUpdateTitle"), 16, this);
    m_appVersionLabel = new QLabel(Strings::text("VersionTitle").arg(version), this);
    m_rateButton = new QPushButton(Strings::text("ReviewPrompterRateButtonTitle"), this);
    m_rateButton->setObjectName(QStringLiteral("rateButton"));
    connect(m_rateButton, &QPushButton::clicked, this, &WhatsNewViewController::rateButtonClick);
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButotn"));
    connect(m_closeButton, &QPushButton::clicked, this, &WhatsNewViewController::closeButtonClick);
    m_closeButton->setStyleSheet(kWhatsNewButtonStyle);
    m_rateButton->setStyleSheet(kWhatsNewButtonStyle);
    // Dark text straight on the sheet's light background, like the other sheets' texts.
    setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(UIConfiguration::modalDarkBraunColor().name()));
    // The sheet's rule names QLabel only and does not reach the text view, so the colour is given
    // again here.
    m_textView->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: %1; }")
                                  .arg(UIConfiguration::modalDarkBraunColor().name()));
    setCloseTitle();

    // The way out sits where it sits on every sheet: at the top left, above the page.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 60, 30, 30);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_whatsNewLabel);
    // The only entry with a stretch factor: the text takes the height the labels and the button
    // leave over, and scrolls when that is too little.
    layout->addWidget(m_textView, 1);
    layout->addWidget(m_likeUsLabel);
    layout->addWidget(m_appVersionLabel);
    layout->addWidget(m_rateButton, 0, Qt::AlignHCenter);
    // Without a review page to go to there is nothing to invite to.
    const bool canRate = ExternalLinks::canOpen(ExternalLinks::reviewAddress());
    // Hidden widgets take no room in the layout, so the text grows into it. The version label
    // stays visible either way. This is decided once, here, and not again at a show.
    m_likeUsLabel->setVisible(canRate);
    m_rateButton->setVisible(canRate);
}

WhatsNewViewController::~WhatsNewViewController() = default;

void WhatsNewViewController::setCloseTitle()
{
    m_closeButton->setText(navigationController() != nullptr ? Strings::text("BackButtonTitle")
                                                             : Strings::text("CloseButtonTitle"));
    // Comes after setText(), because the width is worked out from the button with its new caption.
    m_closeButton->setGeometry(kWhatsNewCloseMargin, kWhatsNewCloseMargin,
                               sheetlook::barButtonWidth(m_closeButton), kWhatsNewCloseHeight);
    m_closeButton->raise();
}

void WhatsNewViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
    setCloseTitle();
}

void WhatsNewViewController::rateButtonClick()
{
    ReviewPrompter::clickRateApp();
}

void WhatsNewViewController::closeButtonClick()
{
    // The same question that chose the caption in setCloseTitle(). The two must agree, or the
    // button would do something other than it says.
    if (NavigationController* stack = navigationController()) {
        stack->popViewController(true);
        return;
    }
    ModalPresenter::current()->dismissModal(this, true);
}

QPushButton* WhatsNewViewController::rateButton() const
{
    return m_rateButton;
}

QPushButton* WhatsNewViewController::closeButton() const
{
    return m_closeButton;
}

QTextBrowser* WhatsNewViewController::textView() const
{
    return m_textView;
}

} // namespace dorvask
