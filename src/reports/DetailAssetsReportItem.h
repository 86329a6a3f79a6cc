#pragma once

#include "reports/AssetIncomeOutcomeReportItem.h"

#include <QList>
#include <QString>

namespace dorvask {

// The breakdown of one asset: its value split into debt and equity, its cash flow split the same
// way, and the rows the flow came through.
struct DetailAssetsReportItem
{
    double currentValue = 0;
    double currentValueDebt = 0;
    double currentValueEquity = 0;
    double cashFlowDebt = 0;
    double cashFlowEquity = 0;
    QList<AssetIncomeOutcomeReportItem> incomeArray;
    QList<AssetIncomeOutcomeReportItem> outcomeArray;
    QString itemName;
};

} // namespace dorvask
