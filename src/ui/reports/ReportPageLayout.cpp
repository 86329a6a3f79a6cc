/*
 * Computes, without keeping any state, where a report page's parts go; area, line and title sizes
 * stop at zero on a small page.
 */
#include "ui/reports/ReportPageLayout.h"

#include <algorithm>

namespace dorvask::reportpagelayout {

QRectF topLineFrame(const QSizeF& page)
{
    return {14, 14, std::max(0.0, page.width() - 28), 50};
}

QRectF reportFrame(const QSizeF& page)
{
    return {kSideMargin, kAreaTop, std::max(0.0, page.width() - 2 * kSideMargin),
            std::max(0.0, page.height() - kAreaTop - kBottomMargin)};
}

QRectF barButtonFrame(const QSizeF& page, const QSizeF& size, double fromLeft, double top)
{
    // On an 800 wide page, fromLeft -20 puts a 40 wide button at 740.
    const double x = fromLeft >= 0 ? fromLeft : page.width() + fromLeft - size.width();
    return {x, top, size.width(), size.height()};
}

QRectF titleFrame(const QSizeF& page, double leftEnd, double rightStart)
{
    const QRectF area = reportFrame(page);
    const double centre = area.center().x();
    // The nearer button limits both halves: centre 400 with buttons at 100 and 650 gives 240 each.
    const double half =
        std::max(0.0, std::min(centre - leftEnd, rightStart - centre) - kButtonSpacing);
    return {centre - half, kTitleTop, 2 * half, kTitleHeight};
}

} // namespace dorvask::reportpagelayout
