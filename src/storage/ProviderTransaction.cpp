/*
 * Ties a provider transaction to a scope through one flag, m_active.
 */
#include "storage/ProviderTransaction.h"

#include "storage/BaseProvider.h"

namespace dorvask {

ProviderTransaction::ProviderTransaction(BaseProvider& provider)
    : m_provider(provider)
    , m_active(provider.beginTransaction())
{}

ProviderTransaction::~ProviderTransaction()
{
    if (m_active)
        m_provider.rollbackTransaction();
}

bool ProviderTransaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before the attempt, so after a failed commit the destructor does not roll back
    // again.
    m_active = false;
    return m_provider.commitTransaction();
}

} // namespace dorvask
