#pragma once

#include <QIcon>

#include <functional>

class QPainter;

namespace dorvask {

// A tab's picture: `draw` strokes it on a 30 × 30 point canvas with the tabs' pen (the theme's
// dark brown, round caps and joins, no fill). It is drawn at twice the size, so it stays sharp
// on a high-density screen.
[[nodiscard]] QIcon drawnTabPicture(const std::function<void(QPainter&)>& draw);

} // namespace dorvask
