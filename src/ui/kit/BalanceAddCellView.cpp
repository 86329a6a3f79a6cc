#include "ui/kit/BalanceAddCellView.h"

#include "foundation/Strings.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kPlateX = 45;
constexpr double kPlateY = 5;
// The plate's rounded ends keep their shape while it stretches.
constexpr int kPlateCap = 10;
const QRectF kAddButtonFrame(5, 5, 30, 30);

} // namespace

BalanceAddCellView::BalanceAddCellView(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    // The content takes the row's size first; the caption is sized from it once.
    setNeedsLayout();
    const double contentWidth = contentView()->width();
    const double contentHeight = contentView()->height();

    setAddButton(UIConfiguration::addButtonWithFrame(kAddButtonFrame));

    m_addCellBackgroundImageView = new UIImageView(contentView());
    m_addCellBackgroundImageView->setFrame(
        QRectF(kPlateX, kPlateY, std::max(0.0, contentWidth - 70), contentHeight - 11));

    // The caption is a display only: it takes no touches, so a tap anywhere reaches the row.
    m_captionLabel = new UILabel(Strings::text("AddButtonTitle"), contentView());
    m_captionLabel->setFrame(
        QRectF(kPlateX, 2, std::max(0.0, contentWidth - 70), contentHeight - 11));
    m_captionLabel->setFont(UIConfiguration::boldSystemFontOfSize(18));
    m_captionLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_captionLabel->setBackgroundColor(Qt::transparent);
    m_captionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_captionLabel->setIndent(8);
    m_captionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_addCellBackgroundImageView->lower();
    showPlate();
    setNeedsLayout();
}

BalanceAddCellView::~BalanceAddCellView() = default;

UIThemeButton* BalanceAddCellView::addButton() const
{
    return m_addButton;
}

void BalanceAddCellView::setAddButton(UIThemeButton* button)
{
    if (button == m_addButton)
        return;
    const QRect place = m_addButton ? m_addButton->geometry() : kAddButtonFrame.toRect();
    delete m_addButton;
    m_addButton = button;
    if (button) {
        button->setParent(contentView());
        button->setGeometry(place);
        button->show();
        button->raise();
    }
}

UIImageView* BalanceAddCellView::addCellBackgroundImageView() const
{
    return m_addCellBackgroundImageView;
}

UILabel* BalanceAddCellView::captionLabel() const
{
    return m_captionLabel;
}

void BalanceAddCellView::setSelected(bool selected, bool animated)
{
    UIBaseTableViewCell::setSelected(selected, animated);
    showPlate();
}

void BalanceAddCellView::setHighlighted(bool highlighted, bool animated)
{
    UIBaseTableViewCell::setHighlighted(highlighted, animated);
    showPlate();
}

void BalanceAddCellView::showPlate()
{
    if (!m_addCellBackgroundImageView)
        return;
    // A press lights the row before it is selected, and the plate should answer the finger.
    const bool pressed = isSelected() || isHighlighted();
    m_addCellBackgroundImageView->setImageName(
        QString::fromLatin1(pressed ? kPressedPlate : kRestingPlate), kPlateCap, kPlateCap);
}

void BalanceAddCellView::layoutSubviews()
{
    // The base sizes the backgrounds and the content to the row, as the row's own resizing
    // would; it places nothing of this row's.
    UIBaseTableViewCell::layoutSubviews();
    if (!m_addCellBackgroundImageView)
        return;
    const double w = std::trunc(std::trunc(double(backgroundView()->width())) - contentView()->x());
    const double h = backgroundView()->height();
    m_addCellBackgroundImageView->setFrame(
        QRectF(kPlateX, kPlateY, std::max(0.0, w - 48), std::max(0.0, h - 11)));
}

} // namespace dorvask
