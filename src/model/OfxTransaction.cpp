#include "model/OfxTransaction.h"

#include "model/Ofx.h"
#include "model/Transaction.h"

namespace dorvask {

std::shared_ptr<Transaction> OfxTransaction::transaction() const
{
    return m_transaction;
}

void OfxTransaction::setTransaction(const std::shared_ptr<Transaction>& transaction)
{
    m_transaction = transaction;
}

std::shared_ptr<Ofx> OfxTransaction::ofx() const
{
    return m_ofx;
}

void OfxTransaction::setOfx(const std::shared_ptr<Ofx>& ofx)
{
    m_ofx = ofx;
}

QDateTime OfxTransaction::date() const
{
    return m_date;
}

void OfxTransaction::setDate(const QDateTime& date)
{
    m_date = date;
}

} // namespace dorvask
