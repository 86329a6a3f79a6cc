/*
 * Answers look-ups through the current provider, loading the atomic pointer once per call so that
 * the null test and the use see the same value.
 */
#include "storage/IdentityMapLogic.h"

#include "storage/BaseProvider.h"

namespace dorvask {

IdentityMapLogic::IdentityMapLogic(BaseProvider& provider)
    : m_provider(&provider)
{}

KeyedObjectPtr IdentityMapLogic::getObject(const QString& key)
{
    BaseProvider* provider = m_provider.load();
    return provider != nullptr ? provider->getObject(key) : nullptr;
}

void IdentityMapLogic::setProvider(BaseProvider* provider)
{
    m_provider.store(provider);
}

} // namespace dorvask
