#pragma once

#include <QDateTime>
#include <QString>

class QDateEdit;
class QDateTimeEdit;
class QWidget;

namespace dorvask::datewheel {

// A date-only wheel as the kit's small editors show it: large centred text, no calendar popup.
// It takes typing as its editor shows it (see takeKeyboard()): digits replace the selected part
// and a separator moves on to the next, Up and Down step the selected part.
QDateEdit* make(QWidget* parent);
// Gives a wheel the keyboard with its first part selected, so a date typed in the shown format
// replaces the one shown, separators included. Editors call it when they appear. Return and
// Escape go on to the editor, which confirms or cancels with them.
//
// Each part is checked against the others as it is typed, as the wheel checks a turn: while
// February shows, 31 is refused as a day.
void takeKeyboard(QDateTimeEdit* wheel);
// Sets the wheel without it counting as a turn.
void setQuietly(QDateEdit* wheel, const QDateTime& date);
// The wheel's day at midnight.
QDateTime date(const QDateEdit* wheel);
// A date in the region's long style without the time, by the open profile's formatters.
QString longText(const QDateTime& date);

} // namespace dorvask::datewheel
