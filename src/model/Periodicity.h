#pragma once

#include "model/BaseObject.h"

#include <QDateTime>

namespace dorvask {

// How something repeats: a kind of period, a number of periods per step and an optional end.
class Periodicity : public BaseObject
{
public:
    // Monthly, one month per step, no end.
    Periodicity();
    explicit Periodicity(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // 0 once, 1 daily, 2 weekly, 3 no unit (older data), 4 monthly, 5 yearly.
    qint32 periodicityType() const;
    void setPeriodicityType(qint32 periodicityType);
    bool isCustom() const;
    void setIsCustom(bool isCustom);
    qint32 count() const;
    void setCount(qint32 count);
    // Null for a series without end.
    QDateTime endDate() const;
    void setEndDate(const QDateTime& endDate);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;

private:
    qint32 m_periodicityType = 0;
    bool m_isCustom = false;
    qint32 m_count = 0;
    QDateTime m_endDate;
};

} // namespace dorvask
