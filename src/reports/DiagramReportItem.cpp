/*
 * Names the logic class that belongs to a plan-versus-fact node and extends the base comparison
 * with the node's two amounts.
 */
#include "reports/DiagramReportItem.h"

namespace dorvask {

DiagramReportItem::DiagramReportItem(const QString& name, const QColor& color)
    : ReportItem(name, 0, color)
{}

QString DiagramReportItem::staticClassName()
{
    return QStringLiteral("DiagramReportItem");
}

QString DiagramReportItem::staticGetClassLogic()
{
    return QStringLiteral("DiagramReportItemLogic");
}

QString DiagramReportItem::getClassLogic() const
{
    return staticGetClassLogic();
}

bool DiagramReportItem::isEqualToObject(const ReportItem& other) const
{
    // For any other kind of item the cast gives null, and the base comparison alone decides.
    if (const auto* diagram = dynamic_cast<const DiagramReportItem*>(&other)) {
        if (diagram->m_planValue != m_planValue || diagram->m_factValue != m_factValue)
            return false;
    }
    return ReportItem::isEqualToObject(other);
}

} // namespace dorvask
