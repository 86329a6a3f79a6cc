#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

namespace dorvask {

// One dated value of a time chart: the period it stands for, the value in the default currency
// (or in the currency of currencySimbol), its colours and its caption. A plain copyable value;
// a new item has no dates, value 0 and invalid colours.
class DateReportItem
{
public:
    DateReportItem() = default;
    DateReportItem(const QDateTime& date, const QDateTime& endDate);
    virtual ~DateReportItem() = default;
    DateReportItem(const DateReportItem&) = default;
    DateReportItem& operator=(const DateReportItem&) = default;
    DateReportItem(DateReportItem&&) = default;
    DateReportItem& operator=(DateReportItem&&) = default;

    [[nodiscard]] QDateTime date() const { return m_date; }
    void setDate(const QDateTime& date) { m_date = date; }
    [[nodiscard]] QDateTime endDate() const { return m_endDate; }
    void setEndDate(const QDateTime& endDate) { m_endDate = endDate; }
    // A step of a cash-flow series answers its own figure when none was set.
    [[nodiscard]] virtual double value() const { return m_value; }
    virtual void setValue(double value) { m_value = value; }

    // Points of a series answer their series' colours instead.
    [[nodiscard]] virtual QColor color() const { return m_color; }
    virtual void setColor(const QColor& color) { m_color = color; }
    [[nodiscard]] virtual QColor lightColor() const { return m_lightColor; }
    virtual void setLightColor(const QColor& color) { m_lightColor = color; }

    // The caption set, else "<FactTitle>: <value>" in the item's currency symbol (the default
    // currency's when it names none), built at the first call and kept even when the value
    // changes afterwards.
    [[nodiscard]] QString titleString() const;
    void setTitleString(const QString& title) { m_titleString = title; }
    // Empty: the default currency's.
    [[nodiscard]] QString currencySimbol() const { return m_currencySimbol; }
    void setCurrencySimbol(const QString& symbol) { m_currencySimbol = symbol; }
    [[nodiscard]] bool isPast() const { return m_isPast; }
    void setIsPast(bool isPast) { m_isPast = isPast; }

private:
    QDateTime m_date;
    QDateTime m_endDate;
    double m_value = 0;
    QColor m_color;
    QColor m_lightColor;
    mutable QString m_titleString;
    QString m_currencySimbol;
    bool m_isPast = false;
};

} // namespace dorvask
