#pragma once

#include "reports/ReportItem.h"
#include "ui/reports/ReportPiePage.h"

#include <QRectF>

namespace dorvask {

// The pie page of the balance report: the pie of the accounts' values with the info box under it
// giving the chosen account's name and amount. Items of 0 or less have no slice; a chosen slice
// of 0 or less leaves the box empty.
class DiagramView : public ReportPiePage
{
    Q_OBJECT

public:
    DiagramView(const QRectF& frame, const ReportItem::ItemList& items, QWidget* parent = nullptr);
    ~DiagramView() override;

    [[nodiscard]] ReportItem::ItemList items() const;
    // Hands the pie one slice item per report item, by value, and relays out.
    void setItems(const ReportItem::ItemList& items);

    // Places the pie and the info box for the page's size and redraws them.
    void relayout() override;

private:
    ReportItem::ItemList m_items;
};

} // namespace dorvask
