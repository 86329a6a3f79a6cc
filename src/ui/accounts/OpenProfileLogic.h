#pragma once

#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"

#include <memory>

namespace dorvask {

// The open profile's logic for Entity; null while no profile is open. Holding it holds the
// profile's provider, which keeps the logic alive for as long as a screen holds it.
template <class Logic, class Entity>
std::shared_ptr<Logic> openProfileLogic()
{
    std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    Logic* logic = provider ? provider->template logicFor<Logic, Entity>() : nullptr;
    return logic ? std::shared_ptr<Logic>(provider, logic) : nullptr;
}

} // namespace dorvask
