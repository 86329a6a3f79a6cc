/*
 * Works out an account's status bits and reports them only when they changed. It starts from the
 * balance's own small status, adds a bit when the bank's reported sum differs and another when
 * statements were taken without a direct connection, then hands the result to the main thread.
 */
#include "foundation/Dispatch.h"
#include "model/Balance.h"
#include "model/OfxBalance.h"
#include "storage/BaseProvider.h"
#include "storage/IdentityMapLogic.h"

#include <cmath>

namespace dorvask {

void IdentityMapLogic::calcStatus(const std::shared_ptr<Balance>& balance, qint32 oldStatus,
                                  std::function<void(qint32)> complition)
{
    // A closed profile computes nothing.
    BaseProvider* provider = m_provider.load();
    if (provider == nullptr || !balance)
        return;

    qint32 status = balance->smallStatus();
    if (OfxBalanceLookup* lookup = provider->ofxBalanceLookup()) {
        const auto reported = lookup->getObjectByBalancePrimaryKey(balance->primaryKey());
        // Duplicates among the last imported transactions (bit 16) need the import log, which
        // this logic does not read.
        if (reported && reported->ofxBalanceDate().isValid() && balance->calculateSum() &&
            std::fabs(balance->sum() - reported->ofxBalance()) >= Balance::kSumTolerance)
            status |= Balance::kStatusSumDiffersFromBank;
    }
    if (balance->ofxLastUpdateDate().isValid() && !balance->useDirectConnect())
        status |= Balance::kStatusStatementsTaken;

    // No callback comes when the status equals oldStatus, so a caller must not wait for one.
    if (status == oldStatus || !complition)
        return;
    // The callback and the status travel inside the lambda, which therefore needs neither this
    // logic nor the balance when it runs.
    onMain([complition = std::move(complition), status] { complition(status); });
}

} // namespace dorvask
