#include "model/ModelArchive.h"

#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"

namespace dorvask::modelarchive {

namespace {

template <class T>
void allowBlank(AllowedClasses& allowed)
{
    allowed.allow(T::staticClassName(), [] { return std::make_shared<T>(T::blank); });
}

} // namespace

AllowedClasses allowedClasses()
{
    AllowedClasses allowed = AllowedClasses::foundation();
    allowBlank<ClassType>(allowed);
    allowBlank<Payee>(allowed);
    allowBlank<TransactionType>(allowed);
    allowBlank<Currency>(allowed);
    // Profile records travel through the same reader as change files.
    allowBlank<UserAccount>(allowed);
    return allowed;
}

} // namespace dorvask::modelarchive
