#pragma once

#include <QString>

#include <memory>

namespace dorvask {

class ClassType;
class Currency;

// What opening a profile asks of the currency logic, besides its rows.
class CurrencyDefaultsLogic
{
public:
    virtual ~CurrencyDefaultsLogic() = default;
    // The profile's default currency, marking one when none is marked; null only when the
    // profile has no currency at all.
    [[nodiscard]] virtual std::shared_ptr<Currency> getDefaultCurrency() = 0;

protected:
    CurrencyDefaultsLogic() = default;
    CurrencyDefaultsLogic(const CurrencyDefaultsLogic&) = default;
    CurrencyDefaultsLogic& operator=(const CurrencyDefaultsLogic&) = default;
};

// Told on the main thread when a rate download the currency logic was asked for has ended.
class CurrencyLogicDelegate
{
public:
    virtual ~CurrencyLogicDelegate() = default;
    // The new rates are stored, or no download was due.
    virtual void currencyRatesUpdateDidDidFinish() = 0;
    // Nothing was changed.
    virtual void currencyRatesUpdateDidFailWithError(const QString& error) = 0;

protected:
    CurrencyLogicDelegate() = default;
    CurrencyLogicDelegate(const CurrencyLogicDelegate&) = default;
    CurrencyLogicDelegate& operator=(const CurrencyLogicDelegate&) = default;
};

// What the profile refresh asks of the currency logic.
class CurrencyRefreshLogic
{
public:
    virtual ~CurrencyRefreshLogic() = default;
    // Not owned: a delegate clears itself before it goes. Set while a download it asked for
    // runs; main thread only.
    [[nodiscard]] virtual CurrencyLogicDelegate* delegate() const = 0;
    virtual void setDelegate(CurrencyLogicDelegate* delegate) = 0;
    // Downloads the rates when the last download is more than a day old, else tells the
    // delegate at once that it finished. Main thread only; returns at once.
    virtual void updateCurrencyRatesIfNeed() = 0;
    // Adds the currencies the system knows and the profile lacks. Runs on the loading queue.
    virtual void checkUnknownCurrency() = 0;

protected:
    CurrencyRefreshLogic() = default;
    CurrencyRefreshLogic(const CurrencyRefreshLogic&) = default;
    CurrencyRefreshLogic& operator=(const CurrencyRefreshLogic&) = default;
};

// What opening a profile asks of the class logic: it loads the default class and hands it to
// the provider itself.
class ClassTypeDefaultsLogic
{
public:
    virtual ~ClassTypeDefaultsLogic() = default;
    [[nodiscard]] virtual std::shared_ptr<ClassType> getDefaultClassType() = 0;

protected:
    ClassTypeDefaultsLogic() = default;
    ClassTypeDefaultsLogic(const ClassTypeDefaultsLogic&) = default;
    ClassTypeDefaultsLogic& operator=(const ClassTypeDefaultsLogic&) = default;
};

// The bank presets of the connection screens, refreshed from the program's own list after the
// database was replaced and with each new build. False when the merge failed; it then changed
// nothing, and the caller keeps it due.
class BankPresetsLogic
{
public:
    virtual ~BankPresetsLogic() = default;
    [[nodiscard]] virtual bool updateDatabase() = 0;

protected:
    BankPresetsLogic() = default;
    BankPresetsLogic(const BankPresetsLogic&) = default;
    BankPresetsLogic& operator=(const BankPresetsLogic&) = default;
};

} // namespace dorvask
