#pragma once

#include <QDateTime>

#include <mutex>

namespace dorvask {

// The open profile's current report selection: the period the reports show. The reports set it
// on the main thread while report computations read it from their own threads, so every access
// goes through one small lock.
class ReportProvider
{
public:
    ReportProvider() = default;

    // Invalid until the reports choose a period.
    [[nodiscard]] QDateTime beginDate() const;
    void setBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime endDate() const;
    void setEndDate(const QDateTime& date);

private:
    mutable std::mutex m_mutex;
    QDateTime m_beginDate;
    QDateTime m_endDate;
};

} // namespace dorvask
