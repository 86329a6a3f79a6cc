/*
 * Shows one series as a table row. setItem() stores the variant in the base cell, reads it back
 * through series() and derives the check mark, name and swatch colour from it. layoutSubviews()
 * lets the base place its parts first, then positions the swatch and moves the label to its right.
 */
#include "ui/reports/LegendTableViewCell.h"

#include "model/Balance.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UILabel.h"

#include <QPalette>

#include <algorithm>

namespace dorvask {

LegendTableViewCell::LegendTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    m_colorView = new QWidget(contentView());
    m_colorView->setObjectName(QStringLiteral("colorView"));
    m_colorView->setAutoFillBackground(true);
    m_colorView->show();
}

LegendTableViewCell::~LegendTableViewCell() = default;

// QVariant::value() gives a null pointer when the item is empty or holds an unrelated type, so
// callers have to test the result.
std::shared_ptr<FutureBalanceReportItem> LegendTableViewCell::series() const
{
    return item().value<std::shared_ptr<FutureBalanceReportItem>>();
}

void LegendTableViewCell::setItem(const QVariant& item)
{
    UIBaseTableViewCell::setItem(item);
    const std::shared_ptr<FutureBalanceReportItem> shown = series();
    setAccessoryType(shown && shown->isChecked() ? AccessoryType::Checkmark : AccessoryType::None);
    const std::shared_ptr<Balance> account = shown ? shown->item() : nullptr;
    textLabel()->setText(account ? account->name() : QString());
    textLabel()->setFont(KitDrawing::boldSystemFont(kFontSize));
    QPalette palette = m_colorView->palette();
    palette.setColor(QPalette::Window, shown ? shown->color() : QColor(Qt::transparent));
    m_colorView->setPalette(palette);
    setNeedsLayout();
}

void LegendTableViewCell::setCellStyle(int cellStyle)
{
    // The base goes first so that the bold font is the last one set on the label.
    UIBaseTableViewCell::setCellStyle(cellStyle);
    textLabel()->setFont(KitDrawing::boldSystemFont(kFontSize));
}

void LegendTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    if (!m_colorView)
        return;
    const QWidget* content = contentView();
    // Centres the swatch on a whole pixel: content 45 high gives (45 - 20) / 2 = 12.5, rounded to
    // 13.
    const double top = std::round((content->height() - kSwatchSide) / 2);
    m_colorView->setGeometry(QRectF(kSwatchLeft, top, kSwatchSide, kSwatchSide).toRect());
    const QRectF label = textLabel()->frame();
    const double left = kSwatchLeft + kSwatchSide + kTextGap;
    // The text starts at 10 + 20 + 10 = 40 and takes the rest of the row; narrower content gives
    // width 0, not a negative one.
    textLabel()->setFrame(
        QRectF(left, label.y(), std::max(0.0, content->width() - left), label.height()));
}

} // namespace dorvask
