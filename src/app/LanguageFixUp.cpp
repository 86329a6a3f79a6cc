/*
 * Replaces the stored language list when the first preferred language and the country call for it.
 * The parameterless run hands the two system readers to the other overload, which calls them,
 * compares their answers and writes through the user defaults. An empty answer from either reader
 * leaves the defaults untouched.
 */
#include "app/LanguageFixUp.h"

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QLocale>
#include <QVariantList>

namespace dorvask {

bool LanguageFixUp::run(const LanguagesSource& preferredLanguages, const CountrySource& countryCode,
                        UserDefaults& defaults)
{
    try {
        // An empty std::function would throw when called, so a missing source counts as an empty
        // answer, which fails the test below.
        const QStringList languages = preferredLanguages ? preferredLanguages() : QStringList();
        const QString country = countryCode ? countryCode() : QString();
        // Only the exact pair: "pt-BR" already names the Brazilian texts, and Portuguese in
        // another country keeps the European ones.
        if (languages.isEmpty() || languages.constFirst() != QLatin1String("pt") ||
            country != QLatin1String("BR"))
            return false;
        // With the languages "pt", "en" and the country "BR" the stored list is "pt_BR", "pt": the
        // old list is replaced, not extended, so "en" drops out.
        defaults.setObject(QVariantList{QStringLiteral("pt_BR"), QStringLiteral("pt")},
                           QLatin1String(kAppleLanguagesKey));
        if (!defaults.synchronize())
            logMessage(QStringLiteral("The preferred languages could not be written"));
        return true;
    } catch (...) {
        logCaughtException("LanguageFixUp::run");
    }
    return false;
}

bool LanguageFixUp::run()
{
    return run(&LanguageFixUp::systemPreferredLanguages, &LanguageFixUp::systemCountryCode,
               UserDefaults::standard());
}

QStringList LanguageFixUp::systemPreferredLanguages()
{
    // LANGUAGE is how a desktop user orders languages ("pt:en"); the locale alone names one.
    const QString ordered = qEnvironmentVariable("LANGUAGE");
    QStringList languages;
    for (const QString& entry : ordered.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Skipping empty parts does not catch blanks: "pt:: :en" splits into "pt", " " and "en",
        // and trimming drops the middle one.
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            languages.append(trimmed);
    }
    if (!languages.isEmpty())
        return languages;
    return QLocale::system().uiLanguages();
}

QString LanguageFixUp::systemCountryCode()
{
    const QLocale::Territory territory = QLocale::system().territory();
    if (territory == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(territory);
}

} // namespace dorvask
