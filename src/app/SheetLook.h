#pragma once

#include <QString>

class QAbstractButton;
class QListWidget;

namespace dorvask::sheetlook {

// The least width of a bar button on the shell's sheets.
constexpr int kBarButtonMinimumWidth = 80;

// How wide a bar button must be for its title in the shown language: never less than the
// sheets' usual 80 points, wider for a longer title, so no language cuts it short.
[[nodiscard]] int barButtonWidth(const QAbstractButton* button,
                                 int minimumWidth = kBarButtonMinimumWidth);

// Gives a plain list of the shell's sheets and popovers the look of their table rows: rows tall
// enough to hit, in the theme's colours, on the sheet's own background.
void styleAsRows(QListWidget* list);

} // namespace dorvask::sheetlook
