#pragma once

#include <QPointF>

#include <optional>

class QEvent;

namespace dorvask {

// What a zoom gesture on a report's scroll view asks for: the new scale and the point of the
// viewport to keep under the pointer.
struct ReportZoomRequest
{
    double scale = 1;
    QPointF anchor;
};

// Ctrl+wheel steps the scale by wheelStep per notch, a pinch by its own amount; any other
// event asks for nothing.
[[nodiscard]] std::optional<ReportZoomRequest>
reportZoomRequest(const QEvent* event, double currentScale, double wheelStep);

} // namespace dorvask
