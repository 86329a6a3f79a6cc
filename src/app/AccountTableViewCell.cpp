/*
 * Shows one profile as a table row, with its name and either a detail button or a spinner. setItem
 * takes the profile, sets the texts and the accessory, starts or stops the spinner and asks for a
 * new layout. layoutSubviews then places the name and, while it turns, the spinner. Whether the
 * spinner is animating is the only loading state the cell itself keeps.
 */
#include "app/AccountTableViewCell.h"

#include "foundation/Archivable.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kNameX = 10;
constexpr double kNarrowCell = 320;
constexpr double kSpinnerWidth = 22;
constexpr double kSpinnerArea = 40;
constexpr double kNarrowSpinnerInset = 25;

} // namespace

AccountTableViewCell::AccountTableViewCell(CellStyle style, const QString& reuseIdentifier,
                                           QWidget* parent)
    : UIBaseTableViewCell(style, reuseIdentifier, parent)
{
    m_nameLabel = new UILabel(contentView());
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setBackgroundColor(Qt::transparent);
    m_nameLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_activityView = new UIActivityIndicatorView(UIActivityIndicatorView::Style::Gray, this);
    m_activityView->setObjectName(QStringLiteral("activityView"));
    m_activityView->hide();
}

AccountTableViewCell::~AccountTableViewCell() = default;

UILabel* AccountTableViewCell::nameLabel() const
{
    return m_nameLabel;
}

UIActivityIndicatorView* AccountTableViewCell::activityView() const
{
    return m_activityView;
}

std::shared_ptr<UserAccount> AccountTableViewCell::account() const
{
    return archivable::fromVariant<UserAccount>(item());
}

void AccountTableViewCell::setItem(const QVariant& item)
{
    // Has to come first, because account() reads the profile back from the stored item.
    UIBaseTableViewCell::setItem(item);
    const std::shared_ptr<UserAccount> profile = account();
    if (!profile) {
        m_nameLabel->setText(QString());
        return;
    }
    m_nameLabel->setText(profile->name());
    // The detail button shows only a picture; this is what it is called.
    backAccessoryButton()->setAccessibleName(
        Strings::text("ProfileSettingsButtonTitle").arg(profile->name()));
    m_nameLabel->setFont(
        profile->isLast() ? UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize)
                          : UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize));
    setShowBackAccessory(true);
    const bool loading = profile->loading();
    setAccessoryButtonShow(!loading);
    setAccessoryType(loading ? AccessoryType::None : AccessoryType::DetailDisclosureButton);
    // Started and stopped only on a change, so a reload does not restart the spin.
    if (loading && !m_activityView->isAnimating()) {
        m_activityView->show();
        m_activityView->startAnimating();
    } else if (!loading && m_activityView->isAnimating()) {
        m_activityView->stopAnimating();
        m_activityView->hide();
    }
    setNeedsLayout();
}

void AccountTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const QRect content = contentView()->rect();
    // The lower limit of 0 keeps the label from a negative width when the content is narrower than
    // its left margin.
    m_nameLabel->setFrame(
        QRectF(kNameX, 0, std::max(0.0, content.width() - kNameX), content.height()));
    // A stopped spinner is hidden and needs no place; when setItem starts it, the layout requested
    // there places it.
    if (!m_activityView->isAnimating())
        return;
    // At a width of 320 the spinner covers x 295 to 317. At 400 its area starts at 360 and the
    // spinner 3 further in, at 363, which leaves 15 free on the right.
    const bool narrow = width() <= kNarrowCell;
    const double areaX = width() - (narrow ? kNarrowSpinnerInset : kSpinnerArea);
    const double spinnerX = narrow ? 0 : kSpinnerArea - kSpinnerWidth - 15;
    m_activityView->setFrame(QRectF(areaX + spinnerX, 0, kSpinnerWidth, height()));
    // The spinner is a child of the cell and not of the content view, so it is raised to lie above
    // that view.
    m_activityView->raise();
}

} // namespace dorvask
