#include "logic/CategoryLogic.h"

namespace dorvask {} // namespace dorvask
