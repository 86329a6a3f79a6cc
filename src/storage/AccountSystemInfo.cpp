/*
 * Plain storage for five values: each getter returns its member as it stands and each setter
 * replaces it without a check, a notification or a write to disk, so the values do not affect one
 * another and the calls can come in any order.
 */
#include "storage/AccountSystemInfo.h"

namespace dorvask {

qint32 AccountSystemInfo::versionNumber() const
{
    return m_versionNumber;
}

void AccountSystemInfo::setVersionNumber(qint32 versionNumber)
{
    m_versionNumber = versionNumber;
}

bool AccountSystemInfo::showIPadInfo() const
{
    return m_showIPadInfo;
}

void AccountSystemInfo::setShowIPadInfo(bool show)
{
    m_showIPadInfo = show;
}

bool AccountSystemInfo::autoUpdateCurrency() const
{
    return m_autoUpdateCurrency;
}

void AccountSystemInfo::setAutoUpdateCurrency(bool autoUpdate)
{
    m_autoUpdateCurrency = autoUpdate;
}

bool AccountSystemInfo::useiCloud() const
{
    return m_useiCloud;
}

void AccountSystemInfo::setUseiCloud(bool use)
{
    m_useiCloud = use;
}

bool AccountSystemInfo::showMacMessage() const
{
    return m_showMacMessage;
}

void AccountSystemInfo::setShowMacMessage(bool show)
{
    m_showMacMessage = show;
}

} // namespace dorvask
