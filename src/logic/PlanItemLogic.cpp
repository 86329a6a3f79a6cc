#include "logic/PlanItemLogic.h"

#include "model/PlanItem.h"
#include "storage/LogicFactory.h"

namespace dorvask {

PlanItemLogic::PlanItemLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
{}

PlanItemLogic::~PlanItemLogic() = default;

void PlanItemLogic::registerLogic()
{
    LogicFactory::registerLogic(PlanItem::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<PlanItemLogic>(provider));
    });
}

// STUB: lines helper
KeyedObjectPtr PlanItemLogic::getObjectWithStatement(Statement& /*statement*/, bool /*cash*/)
{
    return nullptr;
}

// STUB: lines helper
void PlanItemLogic::reloadObject(const KeyedObjectPtr& /*object*/) {}

// STUB: lines helper
bool PlanItemLogic::insertRow(const KeyedObjectPtr& /*object*/)
{
    return false;
}

// STUB: lines helper
bool PlanItemLogic::updateRow(const KeyedObjectPtr& /*object*/)
{
    return false;
}

// STUB: lines helper
bool PlanItemLogic::deleteRow(const KeyedObjectPtr& /*object*/)
{
    return false;
}

// STUB: lines helper
PlanItemLogic::PlanItemPtr
PlanItemLogic::planItemForCategory(const std::shared_ptr<Categories>& /*category*/,
                                   const QDateTime& /*beginDate*/)
{
    return nullptr;
}

} // namespace dorvask
