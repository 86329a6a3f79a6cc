#pragma once

namespace dorvask {

// The open profile's current report selection. Empty until the reports keep one.
class ReportProvider
{
public:
    ReportProvider() = default;
};

} // namespace dorvask
