#pragma once

#include <QRectF>
#include <QSizeF>

namespace dorvask::reportpagelayout {

// Every page of the reports tab is laid out alike on the room the window gives it: the report
// area fills the page inside a margin, the buttons sit in the top corners above it and the title
// is centred over the area between them. A larger window shows a larger report.

inline constexpr double kSideMargin = 21;
inline constexpr double kAreaTop = 62;
inline constexpr double kBottomMargin = 17;
inline constexpr double kButtonTop = 18;
inline constexpr double kButtonSpacing = 10;
inline constexpr double kTitleTop = 14;
inline constexpr double kTitleHeight = 33;

// The line under the buttons, across the page.
[[nodiscard]] QRectF topLineFrame(const QSizeF& page);
// The report area; never negative.
[[nodiscard]] QRectF reportFrame(const QSizeF& page);
// A button of that size in the top bar: `fromLeft` points from the page's left edge, or, when
// negative, its right edge `-fromLeft` points from the page's right edge.
[[nodiscard]] QRectF barButtonFrame(const QSizeF& page, const QSizeF& size, double fromLeft,
                                    double top = kButtonTop);
// The title's room: centred over the report area, as wide as it can be without reaching the
// buttons that end at `leftEnd` and begin at `rightStart`.
[[nodiscard]] QRectF titleFrame(const QSizeF& page, double leftEnd, double rightStart);

} // namespace dorvask::reportpagelayout
