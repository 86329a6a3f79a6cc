#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace dorvask::windowplacement {

// The size of the window on a first start.
constexpr QSize kFirstSize(1024, 768);

// The user defaults that keep where the main window was when it closed: its frame without the
// window system's decoration, and whether it filled the screen.
constexpr char kFrameKey[] = "mainWindowFrame";
constexpr char kMaximizedKey[] = "mainWindowMaximized";

// Where a window that wants `wanted` goes on a screen whose free area is `available`: no larger
// than that area, and moved the least distance that brings it wholly inside.
[[nodiscard]] QRect fitOnScreen(const QRect& wanted, const QRect& available);

// The first-start place: kFirstSize centred on the free area, no larger than it.
[[nodiscard]] QRect firstPlace(const QRect& available);

// Puts the window where it was when it last closed, on the screen that held most of it (the
// primary one when none does any more); the first place when nothing was kept. Call before the
// window first shows, so it never flashes elsewhere.
void restore(QWidget* window);

// Keeps the window's place for the next start: its frame as it would be restored (the place it
// had before it was maximised, when it is) and whether it is maximised.
void save(const QWidget* window);

} // namespace dorvask::windowplacement
