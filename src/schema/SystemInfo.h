#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace dorvask {

// The profile database's service row in memory: the schema version and the per-profile
// switches and counters. The application version that last opened the file is not part of it;
// the provider reads and writes that column itself.
class SystemInfo
{
public:
    SystemInfo() = default;

    [[nodiscard]] qint32 versionNumber() const { return m_versionNumber; }
    void setVersionNumber(qint32 value) { m_versionNumber = value; }

    // Invalid when rates were never downloaded.
    [[nodiscard]] QDateTime currencyUpdate() const { return m_currencyUpdate; }
    void setCurrencyUpdate(const QDateTime& value) { m_currencyUpdate = value; }

    [[nodiscard]] qint32 syncCount() const { return m_syncCount; }
    void setSyncCount(qint32 value) { m_syncCount = value; }

    [[nodiscard]] bool autoUpdateCurrency() const { return m_autoUpdateCurrency; }
    void setAutoUpdateCurrency(bool value) { m_autoUpdateCurrency = value; }

    // Stage of the one-off data repairs: 0 not set up, 1 set up when the file was opened, then
    // 2 and 3 as the profile refresh does each repair.
    [[nodiscard]] qint32 versionNumberNotRelativeiCloud() const
    {
        return m_versionNumberNotRelativeiCloud;
    }
    void setVersionNumberNotRelativeiCloud(qint32 value)
    {
        m_versionNumberNotRelativeiCloud = value;
    }

    [[nodiscard]] bool showLocalNotifications() const { return m_showLocalNotifications; }
    void setShowLocalNotifications(bool value) { m_showLocalNotifications = value; }

    // Reminder lead time: 0, 1, 2 or 3 for 7, 5, 3 or 1 days before the due date.
    [[nodiscard]] qint32 notifiedSettings() const { return m_notifiedSettings; }
    void setNotifiedSettings(qint32 value) { m_notifiedSettings = value; }

private:
    qint32 m_versionNumber = 0;
    QDateTime m_currencyUpdate;
    qint32 m_syncCount = 0;
    bool m_autoUpdateCurrency = true;
    qint32 m_versionNumberNotRelativeiCloud = 0;
    bool m_showLocalNotifications = true;
    qint32 m_notifiedSettings = 0;
};

} // namespace dorvask
