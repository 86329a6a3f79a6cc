#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <mutex>

namespace dorvask {

class Balance;
class Categories;
class ClassType;
class Payee;
class TransactionType;

// The open profile's report record: the selection a report page was opened with. It starts on
// the month of its creation and no screen changes it afterwards (the setters serve tests and
// future pages). Report computations read it from their own threads while the main thread
// could write it, so every access goes through one small lock.
class ReportProvider
{
public:
    // The first and the last day of the current month, 00:00, for both date pairs; every other
    // field empty.
    ReportProvider();

    // Null: every class.
    [[nodiscard]] std::shared_ptr<ClassType> classType() const;
    void setClassType(const std::shared_ptr<ClassType>& classType);
    [[nodiscard]] std::shared_ptr<Balance> cashFlow() const;
    void setCashFlow(const std::shared_ptr<Balance>& cashFlow);
    [[nodiscard]] std::shared_ptr<Payee> payee() const;
    void setPayee(const std::shared_ptr<Payee>& payee);
    [[nodiscard]] std::shared_ptr<TransactionType> transactionType() const;
    void setTransactionType(const std::shared_ptr<TransactionType>& transactionType);
    [[nodiscard]] std::shared_ptr<Categories> category() const;
    void setCategory(const std::shared_ptr<Categories>& category);

    [[nodiscard]] QDateTime beginDate() const;
    void setBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime endDate() const;
    void setEndDate(const QDateTime& date);
    [[nodiscard]] QDateTime beginViewDate() const;
    void setBeginViewDate(const QDateTime& date);
    [[nodiscard]] QDateTime endViewDate() const;
    void setEndViewDate(const QDateTime& date);
    [[nodiscard]] QString componentPrimaryKey() const;
    void setComponentPrimaryKey(const QString& key);

private:
    template <class T>
    T locked(const T& field) const
    {
        const std::lock_guard lock(m_mutex);
        return field;
    }
    template <class T>
    void setLocked(T& field, const T& value)
    {
        const std::lock_guard lock(m_mutex);
        field = value;
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<ClassType> m_classType;
    std::shared_ptr<Balance> m_cashFlow;
    std::shared_ptr<Payee> m_payee;
    std::shared_ptr<TransactionType> m_transactionType;
    std::shared_ptr<Categories> m_category;
    QDateTime m_beginDate;
    QDateTime m_endDate;
    QDateTime m_beginViewDate;
    QDateTime m_endViewDate;
    QString m_componentPrimaryKey;
};

} // namespace dorvask
