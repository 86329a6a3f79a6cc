#pragma once

#include <QString>

namespace dorvask {

// One inflow or outflow row of an asset's cash flow: a category or a liability, its sum in the
// default currency (outflows negative) and the category's key.
struct AssetIncomeOutcomeReportItem
{
    QString name;
    double sum = 0;
    QString categoryPrimaryKey;
};

} // namespace dorvask
