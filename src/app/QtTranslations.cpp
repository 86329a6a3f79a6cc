/*
 * Keeps at most one Qt translator installed in the application, matching the interface language.
 * The constructor and the language-change notification both go through follow(), which takes the
 * old translator out before it tries to load the next. Translator and language name change
 * together, so language() is empty whenever none is installed.
 */
#include "app/QtTranslations.h"

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace dorvask {

QtTranslations::QtTranslations(QObject* parent)
    : QObject(parent)
{
    follow(Strings::localizedBundle());
    static_cast<void>(NotificationCenter::defaultCenter().addObserver(
        notifications::kChangeLanguage, this,
        [this](const Notification&) { follow(Strings::localizedBundle()); }));
}

QtTranslations::~QtTranslations()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

QString QtTranslations::language() const
{
    return m_language;
}

void QtTranslations::follow(const QString& language)
{
    // Only an installed translator counts as a match: after a failed load m_translator is null, so
    // asking for the same language again retries the load.
    if (m_translator && language == m_language)
        return;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
        m_language.clear();
    }
    // Qt's texts are English to begin with.
    if (language.isEmpty() || language == QLatin1String("en"))
        return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        logMessage(QStringLiteral("No Qt translations for %1 in %2").arg(language, folder));
        return;
    }
    // Qt does not take ownership of an installed translator, so m_translator has to keep it alive
    // until removeTranslator().
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    m_language = language;
}

} // namespace dorvask
