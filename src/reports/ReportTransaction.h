#pragma once

#include "model/BaseObject.h"

#include <QDateTime>

#include <memory>

namespace dorvask {

class Balance;
class Transaction;

// One transaction row of an export, seen from an account.
class ReportTransaction : public BaseObject
{
public:
    // Dated now, without transaction or account.
    ReportTransaction();

    [[nodiscard]] std::shared_ptr<Transaction> transaction() const { return m_transaction; }
    void setTransaction(const std::shared_ptr<Transaction>& transaction)
    {
        m_transaction = transaction;
    }
    [[nodiscard]] QDateTime date() const { return m_date; }
    void setDate(const QDateTime& date) { m_date = date; }
    [[nodiscard]] std::shared_ptr<Balance> cashFlow() const { return m_cashFlow; }
    void setCashFlow(const std::shared_ptr<Balance>& cashFlow) { m_cashFlow = cashFlow; }

private:
    std::shared_ptr<Transaction> m_transaction;
    QDateTime m_date;
    std::shared_ptr<Balance> m_cashFlow;
};

} // namespace dorvask
