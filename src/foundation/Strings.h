#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace dorvask {

// Every visible text is a key of the strings tables (resources/translations).
// English is always loaded and answers every key the chosen language lacks.
//
// The tables are made at the first text asked for: the language the user chose
// (user default "localizedBundle") when the program has a table for it, else the
// first of the system's preferred languages that has one, else English alone.
// Texts may be asked for from any thread.
class Strings
{
public:
    // The text of `key` in the interface language; the key itself when no table has it.
    static QString text(const char* key);

    // Loads English and, on top of it, the table of `languageCode` ("de", "pt_BR" …).
    // Answers false when the program has no table for that language; English stays.
    // Nothing is stored: the next start follows the user's choice again.
    [[nodiscard]] static bool loadLanguage(const QString& languageCode);

    // The codes of the languages the program has tables for, English first.
    static QStringList availableLanguages();

    // The code of the language texts come from; "en" when English alone.
    static QString localizedBundle();

    // Main thread. A language the program has a table for becomes the user's choice
    // and is used at once; any other code leaves the stored choice alone and turns
    // to the system's language. Either way "changeLanguage" is posted afterwards, so
    // screens reload their texts.
    static void setLanguage(const QString& code);

    // The user's stored choice, else the first of the system's preferred languages
    // (a null text when the system names none).
    static QString currentLanguage();

    // One map per available language, in availableLanguages() order: "key" → the
    // code, "name" → the language's name in itself ("Deutsch"). A language that has
    // no such name is left out.
    static QList<QVariantMap> allLocalizedArray();

    // Forgets the tables, so the next text makes them again. `systemLanguages`, when
    // given, stands in for the system's preferred languages until the next reset.
    static void resetForTesting(std::optional<QStringList> systemLanguages = std::nullopt);
};

} // namespace dorvask
