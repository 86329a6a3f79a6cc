#pragma once

#include <QColor>
#include <QFont>

// The smallest text and the weakest contrast the program draws. Every font helper raises what
// it hands out to the floor, and the theme's text colours are chosen to keep the ratio, so small
// print stays readable on any desktop whatever size a screen asks for.
namespace dorvask::legibility {

// The least contrast between text and what it is drawn on (the common guideline for body text).
inline constexpr double kMinimumContrast = 4.5;
// No desktop's small font is smaller than this, whatever the application font.
inline constexpr double kSmallestPointSize = 8;

// The desktop's small font for an application font: two points under it, never under 8 points.
// A font given in pixels is converted at `dpi`.
[[nodiscard]] double smallestPointSize(const QFont& applicationFont, double dpi);
// The same for the running program's font and screen.
[[nodiscard]] double smallestPointSize();
// The logical dots per inch of the primary screen, 96 without one.
[[nodiscard]] double screenDpi();
// The fewest whole pixels that reach smallestPointSize() on the primary screen.
[[nodiscard]] int smallestPixelSize();

// The size of a font in points at `dpi`, whether it was given in points or pixels.
[[nodiscard]] double pointSizeOf(const QFont& font, double dpi);
// The font at least as large as the floor, in the unit it was given in.
[[nodiscard]] QFont atLeastSmallest(QFont font);
// A pixel size raised to the floor.
[[nodiscard]] int atLeastSmallestPixels(int pixelSize);

// Relative luminance of the colour's channels (alpha ignored), 0 for black to 1 for white.
[[nodiscard]] double relativeLuminance(const QColor& color);
// The contrast ratio, 1 to 21, of text in `text` drawn on an opaque `background`; a translucent
// text colour is first blended onto the background, as the screen would show it.
[[nodiscard]] double contrastRatio(const QColor& text, const QColor& background);
[[nodiscard]] bool isReadable(const QColor& text, const QColor& background);

} // namespace dorvask::legibility
