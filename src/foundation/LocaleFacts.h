#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace dorvask {

// What the program needs to know about the world's locales: which there are, in ICU's own
// order, which currency each uses and with which symbol, and which one the user is in. The
// currency seeding of new profiles and the upgrade of old ones read them here; tests put a small
// world of their own in place.
class LocaleFacts
{
public:
    virtual ~LocaleFacts() = default;

    // Every locale identifier ICU has data for ("de_AT", "de_DE" …), in ICU's order.
    [[nodiscard]] virtual QList<QByteArray> availableLocales() const;
    // The ISO code of the locale's currency; empty when it has none.
    [[nodiscard]] virtual QString currencyCode(const QByteArray& localeId) const;
    // The symbol the locale's own number formats put in front of an amount; empty when unknown.
    [[nodiscard]] virtual QString currencySymbol(const QByteArray& localeId) const;
    // The locale the program's numbers and dates follow, as an ICU identifier.
    [[nodiscard]] virtual QByteArray currentLocaleId() const;

    // The facts in use: ICU's and QLocale's unless a test put others in place.
    [[nodiscard]] static std::shared_ptr<const LocaleFacts> current();
    // Null puts the real facts back.
    static void setCurrentForTesting(std::shared_ptr<const LocaleFacts> facts);
};

} // namespace dorvask
