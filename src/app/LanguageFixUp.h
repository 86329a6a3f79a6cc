#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace dorvask {

class UserDefaults;

// Brazilian users whose first preferred language is plain Portuguese get the Brazilian
// texts: with the language "pt" first and the country "BR", the preferred-language list
// "AppleLanguages" becomes ("pt_BR", "pt"). It runs before the application object exists,
// so everything that reads the preferred languages later sees the fixed list.
class LanguageFixUp
{
public:
    LanguageFixUp() = delete;

    static constexpr char kAppleLanguagesKey[] = "AppleLanguages";

    using LanguagesSource = std::function<QStringList()>;
    using CountrySource = std::function<QString()>;

    // True when the list was stored. Whatever goes wrong inside (the sources may throw) is
    // logged and swallowed: the program then starts with the languages as they were.
    static bool run(const LanguagesSource& preferredLanguages, const CountrySource& countryCode,
                    UserDefaults& defaults);
    // The same with the system's languages and country and the shared user defaults.
    static bool run();

    // The user's preferred languages: the LANGUAGE variable's list when set, else the system
    // locale's interface languages.
    [[nodiscard]] static QStringList systemPreferredLanguages();
    // The two-letter country of the system locale; empty when it has none.
    [[nodiscard]] static QString systemCountryCode();
};

} // namespace dorvask
