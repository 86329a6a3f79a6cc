/*
 * A small page of fixed layout that asks the user to rate the program, made to sit in a balloon
 * popup. Its first showing stores the date of asking. The rate button updates the review settings,
 * closes the balloon and hands over to ReviewPrompter, while the exit button only logs and closes.
 * Both find the balloon by walking up the parent chain.
 */
#include "app/AskReviewViewController.h"

#include "app/ReviewPrompter.h"
#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "platform/Analytics.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/BalloonPopupView.h"

#include <QPushButton>
#include <QTextEdit>

namespace dorvask {

namespace {

const QSize kPageSize(420, 230);

} // namespace

AskReviewViewController::AskReviewViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypeNone);
    resize(kPageSize);
    // A child widget doesn't paint its own background by default, so without this the palette
    // colour set below wouldn't show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(254, 241, 204));
    setPalette(colours);

    m_reviewTextView = new QTextEdit(this);
    m_reviewTextView->setObjectName(QStringLiteral("reviewTextView"));
    m_reviewTextView->setReadOnly(true);
    m_reviewTextView->setFrameShape(QFrame::NoFrame);
    m_reviewTextView->setPlainText(Strings::text("ReviewPrompterText"));
    // Leaves 20 pixels on each side (420 - 40 = 380 wide) and ends at y = 140, 20 above the rate
    // button.
    m_reviewTextView->setGeometry(20, 20, kPageSize.width() - 40, 120);

    m_exitButton = new QPushButton(QStringLiteral("×"), this);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    // Starts at x = 386 and ends at 416, 4 pixels from the right edge. It overlaps the text view's
    // corner and stays on top because it is created later.
    m_exitButton->setGeometry(kPageSize.width() - 34, 4, 30, 30);
    connect(m_exitButton, &QPushButton::clicked, this, &AskReviewViewController::exitButtonClick);

    m_reviewButton = new QPushButton(Strings::text("ReviewPrompterRateButtonTitle"), this);
    m_reviewButton->setObjectName(QStringLiteral("reviewButton"));
    // Centred: (420 - 200) / 2 = 110.
    m_reviewButton->setGeometry(110, 160, 200, 44);
    connect(m_reviewButton, &QPushButton::clicked, this,
            &AskReviewViewController::reviewButtonClick);
}

AskReviewViewController::~AskReviewViewController() = default;

void AskReviewViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
    // Show events come again whenever the page is hidden and shown, so the flag keeps this object
    // from moving the stored date.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setDateOfFirstAskForReview(Clock::now());
}

QSize AskReviewViewController::contentSizeForViewInPopoverView() const
{
    return size();
}

QPushButton* AskReviewViewController::exitButton() const
{
    return m_exitButton;
}

QPushButton* AskReviewViewController::reviewButton() const
{
    return m_reviewButton;
}

QTextEdit* AskReviewViewController::reviewTextView() const
{
    return m_reviewTextView;
}

BalloonPopupView* AskReviewViewController::popup() const
{
    // The balloon need not be the direct parent, so every ancestor is tried; the result is null
    // when the page sits outside a balloon, and closePopup() then does nothing.
    for (QWidget* widget = parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (auto* balloon = qobject_cast<BalloonPopupView*>(widget))
            return balloon;
    }
    return nullptr;
}

void AskReviewViewController::closePopup()
{
    if (BalloonPopupView* balloon = popup()) {
        balloon->setAnimatedWhenAppering(true);
        balloon->dismissModal();
    }
}

void AskReviewViewController::exitButtonClick()
{
    // Leaves the review settings alone, unlike reviewButtonClick().
    Analytics::instance().logEvent(QStringLiteral("AskReviewExitClickDidn'tRateiPad"));
    closePopup();
}

void AskReviewViewController::reviewButtonClick()
{
    Analytics::instance().logEvent(QStringLiteral("AskReviewRateClickiPad"));
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler()) {
        settings->setNeedReviewAppear(false);
        settings->setRated();
    }
    closePopup();
    // A static call made last, so it needs nothing from the page or the balloon just dismissed.
    ReviewPrompter::clickRateApp();
}

} // namespace dorvask
