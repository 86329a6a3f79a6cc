/*
 * Answers locale questions from ICU's tables and QLocale, through an instance that can be swapped
 * for the whole process. The swap and the lookup share one mutex and one slot. Callers receive
 * shared ownership, so facts already handed out stay valid after a replacement.
 */
#include "foundation/LocaleFacts.h"

#include <QLocale>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>

#include <mutex>
#include <utility>

namespace dorvask {

namespace {

std::mutex& factsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared slot, so hold factsMutex() for as long as it is used.
std::shared_ptr<const LocaleFacts>& replacement()
{
    static std::shared_ptr<const LocaleFacts> facts;
    return facts;
}

} // namespace

QList<QByteArray> LocaleFacts::availableLocales() const
{
    QList<QByteArray> ids;
    const int32_t count = uloc_countAvailable();
    ids.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        if (const char* id = uloc_getAvailable(i))
            ids.append(QByteArray(id));
    }
    return ids;
}

QString LocaleFacts::currencyCode(const QByteArray& localeId) const
{
    UChar buffer[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucurr_forLocale(localeId.constData(), buffer, 4, &status);
    // The buffer has room for three letters and a terminator; any other length is treated as no
    // currency.
    if (U_FAILURE(status) || length != 3)
        return {};
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

QString LocaleFacts::currencySymbol(const QByteArray& localeId) const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale(localeId.constData()), status);
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString symbol = symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol);
    // ICU's buffer need not end in a null, so the length is passed along. QString copies the
    // characters before the symbol goes out of scope.
    return QString(reinterpret_cast<const QChar*>(symbol.getBuffer()), symbol.length());
}

QByteArray LocaleFacts::currentLocaleId() const
{
    const QLocale locale;
    // QLocale names this locale "C", so it is mapped to ICU's identifier for the same conventions.
    if (locale.language() == QLocale::C)
        return QByteArrayLiteral("en_US_POSIX");
    return locale.name().toLatin1();
}

std::shared_ptr<const LocaleFacts> LocaleFacts::current()
{
    std::lock_guard lock(factsMutex());
    if (replacement())
        return replacement();
    static const auto real = std::make_shared<const LocaleFacts>();
    return real;
}

void LocaleFacts::setCurrentForTesting(std::shared_ptr<const LocaleFacts> facts)
{
    std::lock_guard lock(factsMutex());
    replacement() = std::move(facts);
}

} // namespace dorvask
