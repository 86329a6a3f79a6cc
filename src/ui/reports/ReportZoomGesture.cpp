/*
 * Turns a Ctrl+wheel or native pinch event into a new scale and an anchor point, leaving it to the
 * caller to apply them. An empty result means the event is not a zoom.
 */
#include "ui/reports/ReportZoomGesture.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

namespace dorvask {

std::optional<ReportZoomRequest> reportZoomRequest(const QEvent* event, double currentScale,
                                                   double wheelStep)
{
    if (event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        if (!wheel->modifiers().testFlag(Qt::ControlModifier))
            return std::nullopt;
        // Qt reports 120 units for a usual wheel notch. With a step of 1.1, a delta of 240
        // multiplies the scale by 1.21, and -120 divides it by 1.1; finer wheels give fractions of
        // a step.
        const double notches = wheel->angleDelta().y() / 120.0;
        // A Ctrl+wheel without vertical travel is still the zoom's, so the view does not scroll.
        return ReportZoomRequest{notches != 0 ? currentScale * std::pow(wheelStep, notches)
                                              : currentScale,
                                 wheel->position()};
    }
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<const QNativeGestureEvent*>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture)
            return std::nullopt;
        // The gesture value is a relative change: 0.1 takes a scale of 2 to 2.2, and a negative
        // value shrinks it.
        return ReportZoomRequest{currentScale * (1.0 + gesture->value()), gesture->position()};
    }
    return std::nullopt;
}

} // namespace dorvask
