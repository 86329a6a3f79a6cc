#pragma once

#include <QString>

class QWidget;

namespace dorvask::test {

// Saves a picture of the widget as <name>.png in the folder named by the environment
// variable DORVASK_SCREENSHOTS, for a person to look at; does nothing when it is unset.
// Answers the file written, or an empty text.
QString saveScreenshot(QWidget* widget, const QString& name);

} // namespace dorvask::test
