#pragma once

#include <QtGlobal>

namespace dorvask {

// The profile list's service row in memory. A new one holds what a list without that row (or
// with an older row lacking a column) means: version 1, the tablet notice on, automatic rates
// on, cloud use on, the desktop message off.
class AccountSystemInfo
{
public:
    AccountSystemInfo() = default;

    [[nodiscard]] qint32 versionNumber() const;
    void setVersionNumber(qint32 versionNumber);

    [[nodiscard]] bool showIPadInfo() const;
    void setShowIPadInfo(bool show);

    [[nodiscard]] bool autoUpdateCurrency() const;
    void setAutoUpdateCurrency(bool autoUpdate);

    [[nodiscard]] bool useiCloud() const;
    void setUseiCloud(bool use);

    [[nodiscard]] bool showMacMessage() const;
    void setShowMacMessage(bool show);

private:
    qint32 m_versionNumber = 1;
    bool m_showIPadInfo = true;
    bool m_autoUpdateCurrency = true;
    bool m_useiCloud = true;
    bool m_showMacMessage = false;
};

} // namespace dorvask
