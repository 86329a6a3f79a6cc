#pragma once

#include <QDateTime>

#include <memory>

namespace dorvask {

class Ofx;
class Transaction;

// One statement line on its way into the register: the transaction it is or becomes and the
// statement record it came with. Stored transactions handed to the import come back in this
// form too, so the import compares like with like.
class OfxTransaction
{
public:
    OfxTransaction() = default;

    std::shared_ptr<Transaction> transaction() const;
    void setTransaction(const std::shared_ptr<Transaction>& transaction);
    // Null when the line has no statement record (a stored transaction listed as a possible
    // duplicate).
    std::shared_ptr<Ofx> ofx() const;
    void setOfx(const std::shared_ptr<Ofx>& ofx);
    // The line's date; null until the import sets one.
    QDateTime date() const;
    void setDate(const QDateTime& date);

private:
    std::shared_ptr<Transaction> m_transaction;
    std::shared_ptr<Ofx> m_ofx;
    QDateTime m_date;
};

} // namespace dorvask
