#include "storage/IdentityMapLogic.h"

#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"

#include <QLatin1String>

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

void IdentityMapLogic::registerForEntityLogics()
{
    static constexpr QLatin1String kLogicNames[] = {
        QLatin1String("BalanceLogic"),
    };
    for (const QLatin1String name : kLogicNames) {
        const QString logicName(name);
        if (LogicFactory::isRegistered(logicName))
            continue;
        LogicFactory::registerLogic(logicName, [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<IdentityMapLogic>(provider));
        });
    }
}

} // namespace dorvask
