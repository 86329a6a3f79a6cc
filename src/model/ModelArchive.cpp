/*
 * Builds the table of classes an entity archive may contain, pairing each class name with a
 * factory for a blank object. It starts from the foundation's plain values and adds the model
 * classes one by one.
 */
#include "model/ModelArchive.h"

#include "model/AudioAttachment.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/ImageAttachment.h"
#include "model/ImportTransactionLog.h"
#include "model/Ofx.h"
#include "model/OfxBalance.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"

namespace dorvask::modelarchive {

namespace {

template <class T>
void allowBlank(AllowedClasses& allowed)
{
    // The name registered has to equal the one the class writes through archiveClassName(). T
    // needs a constructor taking its blank tag, which skips the defaults of a new object.
    allowed.allow(T::staticClassName(), [] { return std::make_shared<T>(T::blank); });
}

} // namespace

AllowedClasses allowedClasses()
{
    // Built afresh at each call, so callers share no table.
    AllowedClasses allowed = AllowedClasses::foundation();
    allowBlank<ClassType>(allowed);
    allowBlank<Payee>(allowed);
    allowBlank<TransactionType>(allowed);
    allowBlank<Currency>(allowed);
    allowBlank<Balance>(allowed);
    allowBlank<OfxBalance>(allowed);
    allowBlank<Ofx>(allowed);
    allowBlank<Categories>(allowed);
    allowBlank<Periodicity>(allowed);
    allowBlank<PlanItem>(allowed);
    allowBlank<Transaction>(allowed);
    allowBlank<ImageAttachment>(allowed);
    allowBlank<AudioAttachment>(allowed);
    allowBlank<ImportTransactionLog>(allowed);
    // Profile records travel through the same reader as change files.
    allowBlank<UserAccount>(allowed);
    return allowed;
}

} // namespace dorvask::modelarchive
