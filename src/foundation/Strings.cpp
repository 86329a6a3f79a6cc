#include "foundation/Strings.h"

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QLocale>
#include <QReadWriteLock>
#include <QTranslator>

#include <unicode/uloc.h>
#include <unicode/utypes.h>

#include <atomic>
#include <memory>
#include <vector>

namespace dorvask {

namespace {

const QString kTableFolder = QStringLiteral(":/i18n");
const QString kTableFilePrefix = QStringLiteral("dorvask_");
const QString kTableFileSuffix = QStringLiteral(".qm");
const QString kEnglish = QStringLiteral("en");
const QString kLocalizedBundleKey = QStringLiteral("localizedBundle");
const QString kPreferredLanguagesKey = QStringLiteral("AppleLanguages");

// The tables are our own rather than installed in the application: a text may be
// asked for before the application object exists or from a worker thread, and
// installing a translator sends the application a language-change event on the
// calling thread. Screens reload on "changeLanguage" instead.
struct LoadedTables
{
    QReadWriteLock lock;
    std::atomic<bool> made{false};
    std::unique_ptr<QTranslator> english;
    std::unique_ptr<QTranslator> chosen;
    QString code;
    std::optional<QStringList> systemLanguages;
};

LoadedTables& tables()
{
    static LoadedTables loaded;
    return loaded;
}

std::unique_ptr<QTranslator> loadTable(const QString& code)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(kTableFolder + QLatin1Char('/') + kTableFilePrefix + code +
                          kTableFileSuffix))
        return nullptr;
    return translator;
}

// English stays underneath whatever is chosen. Only listed codes are loaded, so a
// stored code can never name a file outside the tables.
bool loadLocked(LoadedTables& loaded, const QString& code, const QStringList& available)
{
    if (!loaded.english)
        loaded.english = loadTable(kEnglish);
    loaded.chosen.reset();
    loaded.code = kEnglish;
    if (code == kEnglish)
        return loaded.english != nullptr;
    if (!available.contains(code))
        return false;
    loaded.chosen = loadTable(code);
    if (!loaded.chosen)
        return false;
    loaded.code = code;
    return true;
}

// The start-up fix-up may have written the preferred languages the system should have
// named; that list, when set, is the user's preference.
QStringList systemLanguagesLocked(const LoadedTables& loaded)
{
    if (loaded.systemLanguages)
        return *loaded.systemLanguages;
    QStringList preferred;
    for (const QVariant& language : UserDefaults::standard().arrayForKey(kPreferredLanguagesKey)) {
        const QString code = language.toString();
        if (!code.isEmpty())
            preferred.append(code);
    }
    return preferred.isEmpty() ? QLocale::system().uiLanguages() : preferred;
}

// The system names languages as "de-DE"; a table for the region wins over the plain
// language's, and a system language without any table gives way to the next one.
QString systemLanguageCode(const QStringList& preferred, const QStringList& available)
{
    for (const QString& language : preferred) {
        QString code = language;
        code.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (available.contains(code))
            return code;
        const QString plain = code.section(QLatin1Char('_'), 0, 0);
        if (available.contains(plain))
            return plain;
    }
    return kEnglish;
}

void synchronizeDefaults(UserDefaults& defaults)
{
    if (!defaults.synchronize())
        logMessage(QStringLiteral("The user defaults could not be written"));
}

void makeTablesOnce()
{
    LoadedTables& loaded = tables();
    if (loaded.made.load(std::memory_order_acquire))
        return;

    QWriteLocker lock(&loaded.lock);
    if (loaded.made.load(std::memory_order_relaxed))
        return;
    UserDefaults& defaults = UserDefaults::standard();
    synchronizeDefaults(defaults);
    const QString stored = defaults.stringForKey(kLocalizedBundleKey);
    const QStringList available = Strings::availableLanguages();
    if (stored.isEmpty() || !loadLocked(loaded, stored, available))
        (void)loadLocked(loaded, systemLanguageCode(systemLanguagesLocked(loaded), available),
                         available);
    loaded.made.store(true, std::memory_order_release);
}

// The language's own name for itself; empty when the locale data has none.
QString nameInItself(const QString& code)
{
    const QByteArray id = code.toLatin1();
    std::vector<UChar> buffer(64);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uloc_getDisplayName(id.constData(), id.constData(), buffer.data(),
                                         static_cast<int32_t>(buffer.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
        buffer.resize(static_cast<std::size_t>(length) + 1);
        status = U_ZERO_ERROR;
        length = uloc_getDisplayName(id.constData(), id.constData(), buffer.data(),
                                     static_cast<int32_t>(buffer.size()), &status);
    }
    // ICU falls back to the bare code when it knows no name.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

} // namespace

QString Strings::text(const char* key)
{
    if (!key)
        return {};
    makeTablesOnce();

    LoadedTables& loaded = tables();
    QReadLocker lock(&loaded.lock);
    for (const QTranslator* table : {loaded.chosen.get(), loaded.english.get()}) {
        if (!table)
            continue;
        QString translated = table->translate(nullptr, key);
        if (!translated.isNull())
            return translated;
    }
    return QString::fromUtf8(key);
}

bool Strings::loadLanguage(const QString& languageCode)
{
    const QStringList available = availableLanguages();
    LoadedTables& loaded = tables();
    QWriteLocker lock(&loaded.lock);
    const bool found = loadLocked(loaded, languageCode, available);
    loaded.made.store(true, std::memory_order_release);
    return found;
}

QStringList Strings::availableLanguages()
{
    QStringList codes;
    const QDir folder(kTableFolder);
    const QStringList files =
        folder.entryList({kTableFilePrefix + QLatin1Char('*') + kTableFileSuffix}, QDir::Files);
    for (const QString& file : files) {
        const QString code =
            file.mid(kTableFilePrefix.size(),
                     file.size() - kTableFilePrefix.size() - kTableFileSuffix.size());
        if (code != kEnglish)
            codes << code;
    }
    codes.sort();
    if (files.contains(kTableFilePrefix + kEnglish + kTableFileSuffix))
        codes.prepend(kEnglish);
    return codes;
}

QString Strings::localizedBundle()
{
    makeTablesOnce();
    LoadedTables& loaded = tables();
    QReadLocker lock(&loaded.lock);
    return loaded.code;
}

void Strings::setLanguage(const QString& code)
{
    const QStringList available = availableLanguages();
    LoadedTables& loaded = tables();
    {
        QWriteLocker lock(&loaded.lock);
        bool chosen = false;
        if (available.contains(code)) {
            UserDefaults& defaults = UserDefaults::standard();
            defaults.setObject(code, kLocalizedBundleKey);
            synchronizeDefaults(defaults);
            chosen = loadLocked(loaded, code, available);
        }
        if (!chosen)
            (void)loadLocked(loaded, systemLanguageCode(systemLanguagesLocked(loaded), available),
                             available);
        loaded.made.store(true, std::memory_order_release);
    }
    // Outside the lock: observers reload their texts at once.
    NotificationCenter::defaultCenter().post(notifications::kChangeLanguage);
}

QString Strings::currentLanguage()
{
    const QString stored = UserDefaults::standard().stringForKey(kLocalizedBundleKey);
    if (!stored.isEmpty())
        return stored;
    LoadedTables& loaded = tables();
    QReadLocker lock(&loaded.lock);
    return systemLanguagesLocked(loaded).value(0);
}

QList<QVariantMap> Strings::allLocalizedArray()
{
    QList<QVariantMap> languages;
    for (const QString& code : availableLanguages()) {
        const QString name = nameInItself(code);
        if (name.isEmpty())
            continue;
        languages.append(
            QVariantMap{{QStringLiteral("key"), code}, {QStringLiteral("name"), name}});
    }
    return languages;
}

void Strings::resetForTesting(std::optional<QStringList> systemLanguages)
{
    LoadedTables& loaded = tables();
    QWriteLocker lock(&loaded.lock);
    loaded.chosen.reset();
    loaded.english.reset();
    loaded.code.clear();
    loaded.systemLanguages = std::move(systemLanguages);
    loaded.made.store(false, std::memory_order_release);
}

} // namespace dorvask
