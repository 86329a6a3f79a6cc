/*
 * Builds report items and compares them by name and value alone.
 */
#include "reports/ReportItem.h"

namespace dorvask {

ReportItem::ReportItem(const QString& name, double value, const QColor& color)
    : m_name(name)
    , m_value(value)
    , m_color(color)
{}

ReportItem::ReportItem(const QString& name, double value, const QColor& color,
                       const QString& description)
    : ReportItem(name, value, color)
{
    setDescription(description);
}

bool ReportItem::isEqualToObject(const ReportItem& other) const
{
    // Colour, picture and children do not count; an item whose value is NaN is unequal even to
    // itself.
    return m_name == other.m_name && m_value == other.m_value;
}

} // namespace dorvask
