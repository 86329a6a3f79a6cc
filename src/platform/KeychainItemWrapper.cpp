#include "platform/KeychainItemWrapper.h"

namespace dorvask {

KeychainItemWrapper::KeychainItemWrapper(const QString& accountPrimaryKey)
    : m_item(accountPrimaryKey)
    , m_accountPrimaryKey(accountPrimaryKey)
{}

QString KeychainItemWrapper::identifier() const
{
    return m_item.identifier();
}

QString KeychainItemWrapper::accountPrimaryKey() const
{
    return m_accountPrimaryKey;
}

QString KeychainItemWrapper::password() const
{
    return m_item.password();
}

bool KeychainItemWrapper::setPassword(const QString& password)
{
    return m_item.setPassword(password);
}

KeychainStatus KeychainItemWrapper::loadStatus() const
{
    return m_item.loadStatus();
}

bool KeychainItemWrapper::reload()
{
    return m_item.reload();
}

QString KeychainItemWrapper::lastError() const
{
    return m_item.lastError();
}

} // namespace dorvask
