/*
 * Lays a caption and a right-aligned date text side by side in the cell's content view, from x 10
 * to 90 and from x 90 to 275. The setters pass text straight to the labels, selection recolours
 * the date, and each layout pass centres both labels vertically while keeping their x and size.
 */
#include "ui/kit/PeriodTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"

#include <cmath>

namespace dorvask {

namespace {

// A burnt orange: the bright one did not read on the light cell.
const QColor kDateColor(156, 70, 0);

} // namespace

PeriodTableViewCell::PeriodTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    m_labell = new UILabel(contentView());
    m_labell->setFrame(QRectF(10, 5, 80, 20));
    m_labell->setFont(UIConfiguration::boldSystemFontOfSize(15));
    m_labell->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_labell->setBackgroundColor(Qt::transparent);
    // Clicks fall through the labels to the widget beneath, so a tap on the text still reaches the
    // row.
    m_labell->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_dateLabell = new UILabel(contentView());
    m_dateLabell->setFrame(QRectF(90, 5, 185, 20));
    m_dateLabell->setFont(UIConfiguration::systemFontOfSize(15));
    m_dateLabell->setTextColor(kDateColor);
    m_dateLabell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_dateLabell->setBackgroundColor(Qt::transparent);
    m_dateLabell->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The y of 5 given to both labels is provisional; layoutSubviews replaces it.
    setNeedsLayout();
}

PeriodTableViewCell::~PeriodTableViewCell() = default;

UILabel* PeriodTableViewCell::labell() const
{
    return m_labell;
}

UILabel* PeriodTableViewCell::dateLabell() const
{
    return m_dateLabell;
}

void PeriodTableViewCell::setLabel(const QString& text)
{
    m_labell->setText(text);
}

void PeriodTableViewCell::setDate(const QString& text)
{
    m_dateLabell->setText(text);
}

void PeriodTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseTableViewCell::setSelected(selected, animated);
    // Set after the base class has handled the selection, so this colour is the one that stays.
    m_dateLabell->setTextColor(selected ? QColor(Qt::white) : kDateColor);
}

void PeriodTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const int contentY = contentView()->y();
    const int contentHeight = contentView()->height();
    for (UILabel* label : {m_labell, m_dateLabell}) {
        if (!label)
            continue;
        // In a content view 45 high at y 0, a label 20 high gets 12.5, cut to 12.
        const QRect frame = label->geometry();
        // Whole points, cut rather than rounded, so an odd difference drops its half point.
        const int y = contentY + int(std::trunc((contentHeight - frame.height()) / 2.0));
        label->setGeometry(frame.x(), y, frame.width(), frame.height());
    }
}

} // namespace dorvask
