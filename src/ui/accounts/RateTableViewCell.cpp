/*
 * Lays out a digits row that shares its width with two buttons at the right end. The constructor
 * makes the buttons once as children of the content view, and layoutSubviews() places them on each
 * pass. The base class lays the row out first; its backgrounds and digits are then narrowed by
 * fixed amounts, and the buttons are set from the right edge.
 */
#include "ui/accounts/RateTableViewCell.h"

#include "foundation/Strings.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <cmath>

namespace dorvask {

namespace {

// The row's backgrounds and digits end before the two buttons.
constexpr double kBackgroundShrink = 125;
constexpr double kSelectedBackgroundShrink = 165;
constexpr double kDigitsShrink = 175;
constexpr int kPictureLeftCap = 130;
constexpr int kPictureTopCap = 10;

} // namespace

RateTableViewCell::RateTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIDigitsDisplayTableViewCell(reuseIdentifier, parent)
{
    m_refreshButton =
        UIConfiguration::refreshButtonWithFrame(QRectF(0, 0, kRefreshWidth, kRefreshHeight));
    m_refreshButton->setParent(contentView());
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_refreshButton->show();
    m_calculateButton = UIConfiguration::registerButtonWithFrame(
        QRectF(0, 0, kCalculateWidth, kCalculateHeight), Strings::text("CalculateButton"));
    m_calculateButton->setParent(contentView());
    m_calculateButton->show();
}

RateTableViewCell::~RateTableViewCell() = default;

UIThemeButton* RateTableViewCell::refreshButton() const
{
    return m_refreshButton;
}

UIThemeButton* RateTableViewCell::calculateButton() const
{
    return m_calculateButton;
}

void RateTableViewCell::layoutSubviews()
{
    // Has to come first: the widths cut down below start from the frames the base class leaves.
    UIDigitsDisplayTableViewCell::layoutSubviews();
    const double w = contentView()->width();
    const double h = contentView()->height();

    QRectF background = backgroundView()->frame();
    // A background 320 wide becomes 195; one narrower than 125 becomes 0 rather than negative.
    background.setWidth(std::max(0.0, background.width() - kBackgroundShrink));
    backgroundView()->setFrame(background);
    backgroundView()->setImageName(QStringLiteral("cellBackOne.png"), kPictureLeftCap,
                                   kPictureTopCap);
    QRectF selected = selectedBackgroundView()->frame();
    selected.setWidth(std::max(0.0, selected.width() - kSelectedBackgroundShrink));
    selectedBackgroundView()->setFrame(selected);
    selectedBackgroundView()->setImageName(QStringLiteral("cellBackOneHighlighted.png"),
                                           kPictureLeftCap, kPictureTopCap);
    QRectF digits = digitsLabel()->frame();
    digits.setWidth(std::max(0.0, digits.width() - kDigitsShrink));
    digitsLabel()->setFrame(digits);

    if (m_calculateButton) {
        // With a content view of 320 by 45 the button starts at x = 200 and y = floor(8 / 2) = 4.
        m_calculateButton->setGeometry(QRectF(w - kCalculateWidth,
                                              std::floor((h - kCalculateHeight) / 2),
                                              kCalculateWidth, kCalculateHeight)
                                           .toRect());
    }
    if (m_refreshButton) {
        // Sits one gap to the left of the calculate button: in the same 320 by 45 view x = 320 -
        // 120 - 46 - 10 = 144 and y = 8.
        m_refreshButton->setGeometry(QRectF(w - kCalculateWidth - kRefreshWidth - kButtonGap,
                                            std::floor((h - kRefreshHeight) / 2), kRefreshWidth,
                                            kRefreshHeight)
                                         .toRect());
    }
}

} // namespace dorvask
