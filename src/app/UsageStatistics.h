#pragma once

#include "platform/Analytics.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dorvask {

class BaseProvider;

// A coarse picture of how a profile is used, sent to the analytics client at most every 30
// days and only while the profile is in use: counts go out as ranges ("11-20"), never as
// numbers, besides the names of the banks the accounts download from and the date of the
// profile's oldest recorded change.
class UsageStatistics
{
public:
    using Event = QPair<QString, AnalyticsParameters>;

    // 30 days of 86,400 s: the least time between two sendings, and the window of "last month".
    static constexpr qint64 kPeriodSeconds = 2592000;

    UsageStatistics() = delete;

    // "0", "1-10", "11-20" … "501-1000", ">1000".
    [[nodiscard]] static QString transactionAnalyticsString(qint64 count);
    // Up to 5 the number itself, then "6-7", "8-10", then as transactionAnalyticsString().
    [[nodiscard]] static QString balanceAnalyticsString(qint64 count);
    [[nodiscard]] static QString plannedTransactionAnalyticsString(qint64 count);

    // Sends the events when they are due for the open profile. Runs on the profile's loading
    // queue; the events go out from the main thread, and the date of the sending is stored
    // only once they went, so a failure on the way means the next refresh tries again.
    static void sendAnalyticsStatisticsDataIfNeed();

    // The events due now for the profile, in the order they are sent; nullopt when nothing is
    // due. The first look at a profile only starts its period; the direct-connect tap counter
    // starts again from 0 when the events are built.
    [[nodiscard]] static std::optional<QList<Event>> collect(BaseProvider& profile,
                                                             const QDateTime& now);
};

} // namespace dorvask
