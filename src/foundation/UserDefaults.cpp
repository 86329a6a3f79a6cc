/*
 * Keeps settings as key and value pairs in a QSettings store, with an in-memory map of registered
 * values that answers for keys the store lacks. Reads and writes each open a fresh QSettings under
 * one mutex, so nothing is cached between calls. Typed readers fetch a variant through
 * objectForKey() and convert it by its type; texts need their own parsers because an INI file
 * hands numbers back as text. Typed setters pass through setObject(). A failed write is remembered
 * until synchronize() reports it.
 */
#include "foundation/UserDefaults.h"

#include <QLocale>
#include <QMetaType>
#include <QSettings>

#include <cmath>
#include <limits>

namespace dorvask {

namespace {

// Bool is not counted here, so the typed readers test for it separately.
bool isIntegerType(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatingType(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// An unsigned value above the signed maximum would turn negative in a plain conversion, so it is
// held at the maximum; 18446744073709551615 gives 9223372036854775807.
qint64 clampedInteger(const QVariant& value)
{
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const quint64 unsignedValue = value.toULongLong();
        constexpr auto largest = static_cast<quint64>(std::numeric_limits<qint64>::max());
        return unsignedValue > largest ? std::numeric_limits<qint64>::max()
                                       : static_cast<qint64>(unsignedValue);
    }
    return value.toLongLong();
}

// Cuts towards zero and saturates, the way a number answers an integer value.
qint64 truncatedDouble(double value)
{
    if (std::isnan(value))
        return 0;
    // As a double this literal rounds up to 2^63, one more than a qint64 holds, so >= is needed:
    // casting 2^63 itself would be undefined. NaN has to be dealt with earlier because it fails
    // both range comparisons.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// ASCII digits only. QChar::isDigit() would also accept digits of other scripts, which the
// subtraction of '0' in integerFromText() would turn into wrong values.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Index of the first character after leading white space.
qsizetype skipSpace(const QString& text, qsizetype i = 0)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

} // namespace

UserDefaults::UserDefaults() = default;

// An empty path selects the native per-user store, as openLocked() decides on each access.
UserDefaults::UserDefaults(const QString& filePath)
    : m_filePath(filePath)
{}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

// Switches the shared instance over in place, so references already taken from standard() see the
// new file. Registered values and a pending write failure are dropped so they don't carry over.
void UserDefaults::useFileForTesting(const QString& filePath)
{
    UserDefaults& defaults = standard();
    std::lock_guard lock(defaults.m_mutex);
    defaults.m_filePath = filePath;
    defaults.m_registered.clear();
    defaults.m_writeFailed = false;
}

// The caller holds m_mutex, since m_filePath can change under useFileForTesting().
std::unique_ptr<QSettings> UserDefaults::openLocked() const
{
    if (m_filePath.isEmpty()) {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("quodlin"), QStringLiteral("Dorvask"));
    }
    return std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
}

// Merges into what is already registered: a repeated key takes the newer value and other keys
// stay. Nothing goes to the store, so a written value still wins.
void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

// The caller holds m_mutex. An invalid variant means the key has no value in the store, which is
// different from an empty text: that is valid and hides the registered value.
QVariant UserDefaults::valueLocked(const QString& key) const
{
    const QVariant written = openLocked()->value(key);
    if (written.isValid())
        return written;
    return m_registered.value(key);
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return valueLocked(key);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // A registered value keeps its Bool type, and toString() would give "true"; "1" and "0" match
    // the form writeLocked() stores.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isIntegerType(value) || isFloatingType(value))
        return value.toString();
    return {};
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isIntegerType(value))
        return clampedInteger(value) != 0;
    if (isFloatingType(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString)
        return boolFromText(value.toString());
    return false;
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isIntegerType(value))
        return clampedInteger(value);
    // Fractions are cut off, so 2.9 gives 2 and -2.9 gives -2, and values out of range saturate.
    if (isFloatingType(value))
        return truncatedDouble(value.toDouble());
    if (value.typeId() == QMetaType::QString)
        return integerFromText(value.toString());
    return 0;
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isIntegerType(value) || isFloatingType(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString)
        return doubleFromText(value.toString());
    return 0.0;
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {};
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    return {};
}

// The caller holds m_mutex. An invalid value removes the key, after which a read can reach the
// registered value again.
void UserDefaults::writeLocked(const QVariant& value, const QString& key)
{
    const std::unique_ptr<QSettings> settings = openLocked();
    if (!value.isValid()) {
        settings->remove(key);
    } else if (value.typeId() == QMetaType::Bool) {
        // The file would keep "true", which reads as 0 for a number; 1 and 0 read
        // right for every typed reader.
        settings->setValue(key, value.toBool() ? 1 : 0);
    } else {
        settings->setValue(key, value);
    }
    // The settings object ends with this call, so the write is forced out now while its status can
    // still be read and kept in m_writeFailed.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        m_writeFailed = true;
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    std::lock_guard lock(m_mutex);
    writeLocked(value, key);
}

// Takes no lock itself, because setObject() does.
void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::removeObject(const QString& key)
{
    setObject(QVariant(), key);
}

// Also answers false for a write that failed earlier through another QSettings object. The flag is
// cleared afterwards, so one failed write spoils one answer only.
bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    const std::unique_ptr<QSettings> settings = openLocked();
    settings->sync();
    const bool ok = settings->status() == QSettings::NoError && !m_writeFailed;
    m_writeFailed = false;
    return ok;
}

// Skips white space, one sign and leading zeros, then lets a single character decide: "007" stops
// at 7 and is true, "-0" runs out of text and is false, "no" is false.
bool UserDefaults::boolFromText(const QString& text)
{
    qsizetype i = skipSpace(text);
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    while (i < text.size() && text.at(i) == QLatin1Char('0'))
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') ||
           c == QLatin1Char('t') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

qint64 UserDefaults::integerFromText(const QString& text)
{
    qsizetype i = skipSpace(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulated as a negative number, whose range is one larger, then saturated.
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    bool overflow = false;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // Tests before multiplying, so the arithmetic itself never overflows. With value at
        // -922337203685477580, digit 8 has that same limit and lands exactly on the smallest
        // integer, while digit 9 has the limit -922337203685477579 and overflows. The flag stays
        // set whatever digits follow.
        if (value < (smallest + digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (overflow)
        return negative ? smallest : std::numeric_limits<qint64>::max();
    if (negative)
        return value;
    // The smallest integer has no positive counterpart, so "9223372036854775808" without a minus
    // saturates instead of being negated.
    return value == smallest ? std::numeric_limits<qint64>::max() : -value;
}

double UserDefaults::doubleFromText(const QString& text)
{
    const qsizetype start = skipSpace(text);
    qsizetype i = start;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i)
        ++digits;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < text.size() && isDigit(text.at(i)); ++i)
            ++digits;
    }
    if (digits == 0)
        return 0.0;
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        // Looks ahead with j and moves i only once a digit is found, so "3e+" is converted as "3".
        qsizetype j = i + 1;
        if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            ++j;
        if (j < text.size() && isDigit(text.at(j))) {
            while (j < text.size() && isDigit(text.at(j)))
                ++j;
            i = j;
        }
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(QStringView(text).mid(start, i - start), &ok);
    return ok ? value : 0.0;
}

} // namespace dorvask
