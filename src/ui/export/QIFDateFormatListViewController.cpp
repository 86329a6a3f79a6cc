/*
 * Hands the shared option list its title and two date form labels; the base class draws the rows
 * and reports the choice.
 */
#include "ui/export/QIFDateFormatListViewController.h"

#include "foundation/Strings.h"

namespace dorvask {

// The keys follow the constants' order because a row's number is the value reported: row 0 is
// kQuickenDateFormat, row 1 kRegionalDateFormat.
QIFDateFormatListViewController::QIFDateFormatListViewController(int dateFormat, QWidget* parent)
    : QifOptionListViewController("QIFDateFormatType",
                                  {"QuickenDateFormatType", "RegionalSettingsDateFormatType"},
                                  dateFormat, parent)
{}

QIFDateFormatListViewController::~QIFDateFormatListViewController() = default;

int QIFDateFormatListViewController::dateFormat() const
{
    return currentValue();
}

QString QIFDateFormatListViewController::dateFormatText(int dateFormat)
{
    return Strings::text(dateFormat == kQuickenDateFormat ? "QuickenDateFormatType"
                                                          : "RegionalSettingsDateFormatType");
}

} // namespace dorvask
