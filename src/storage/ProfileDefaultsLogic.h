#pragma once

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
// database was replaced.
class BankPresetsLogic
{
public:
    virtual ~BankPresetsLogic() = default;
    virtual void updateDatabase() = 0;

protected:
    BankPresetsLogic() = default;
    BankPresetsLogic(const BankPresetsLogic&) = default;
    BankPresetsLogic& operator=(const BankPresetsLogic&) = default;
};

} // namespace dorvask
