#pragma once

#include <QDateTime>
#include <QString>

class QDateEdit;
class QWidget;

namespace dorvask::datewheel {

// A date-only wheel as the kit's small editors show it: large centred text, no calendar popup.
QDateEdit* make(QWidget* parent);
// Sets the wheel without it counting as a turn.
void setQuietly(QDateEdit* wheel, const QDateTime& date);
// The wheel's day at midnight.
QDateTime date(const QDateEdit* wheel);
// A date in the region's long style without the time, by the open profile's formatters.
QString longText(const QDateTime& date);

} // namespace dorvask::datewheel
