#pragma once

namespace dorvask {

// Registers the report logics with LogicFactory. Run once at start-up, beside registerLogics().
void registerReportLogics();

} // namespace dorvask
