#pragma once

#include <QString>
#include <QStringList>

namespace dorvask {

// Every visible text is a key of the strings tables (resources/translations).
// English is always loaded and answers every key the chosen language lacks.
class Strings
{
public:
    // The text of `key` in the interface language; the key itself when no table has it.
    static QString text(const char* key);

    // Loads English and, on top of it, the table of `languageCode` ("de", "pt_BR" …).
    // Answers false when the program has no table for that language; English stays.
    [[nodiscard]] static bool loadLanguage(const QString& languageCode);

    // The codes of the languages the program has tables for, English first.
    static QStringList availableLanguages();
};

} // namespace dorvask
