#include "storage/IdentityMapLogic.h"

namespace dorvask {

void IdentityMapLogic::calcStatus(const std::shared_ptr<Balance>& /*balance*/, qint32 /*oldStatus*/,
                                  std::function<void(qint32)> /*complition*/)
{}

} // namespace dorvask
