#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace dorvask {

// A property-list UID: the object reference of keyed archives, 32 bits in every archive.
// Only readers and writers of archives should see one.
struct PlistUid
{
    quint64 value = 0;

    friend bool operator==(const PlistUid&, const PlistUid&) = default;
};

// Property lists in both of the platform's forms, as Qt values:
//   dictionary ↔ QVariantMap, array ↔ QVariantList, string ↔ QString, integer ↔ qint64,
//   real ↔ double, boolean ↔ bool, date ↔ QDateTime (UTC), data ↔ QByteArray, UID ↔ PlistUid.
// Writing also takes int, uint, quint64 (up to the qint64 range), float, QVariantHash and
// QStringList.
namespace propertylist {

enum class Format
{
    Binary,
    Xml
};

// Bounds on what is read; files come from other machines and peers.
inline constexpr qint64 kMaxInputSize = 64 * 1024 * 1024;
// Containers inside containers, the root counting as one.
inline constexpr int kMaxDepth = 256;
// Values as the reader hands them out, dictionary keys included: a binary list may reference
// one object from many places, and each reference counts.
inline constexpr qint64 kMaxNodes = 2'000'000;

// Reads either form (binary when the data starts with the binary magic). Nullopt for anything
// that is not a well-formed property list within the bounds above.
std::optional<QVariant> read(const QByteArray& data);

// Nullopt for values it cannot write: a null QVariant, a type outside the list above, a string
// the chosen form cannot carry (NUL, lone surrogates, and in XML the control characters XML
// forbids), a UID beyond 32 bits, a date outside 1932-12-13 … 2069-01-19 (the writing library
// keeps dates as 32-bit seconds), or nesting deeper than kMaxDepth. XML dates carry whole
// seconds only.
std::optional<QByteArray> write(const QVariant& value, Format format);
// The same through the library's own writer, byte for byte what write() gives; for tests.
std::optional<QByteArray> writeThroughLibrary(const QVariant& value, Format format);

// The entries of a QVariantMap or QVariantHash ordered by key, so that the same dictionary
// always gives the same bytes; empty for any other value.
QList<std::pair<QString, QVariant>> dictionaryEntries(const QVariant& dictionary);

std::optional<QVariant> readFile(const QString& path);
// Atomic: the old file stays whole until the new one is complete.
[[nodiscard]] bool writeFile(const QString& path, const QVariant& value, Format format);

// Dates in property lists and keyed archives count seconds from 2001-01-01 00:00:00 UTC.
// Nullopt for a count that is not finite or lies beyond any real date; milliseconds are kept.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);
double referenceSeconds(const QDateTime& date);

} // namespace propertylist
} // namespace dorvask

Q_DECLARE_METATYPE(dorvask::PlistUid)
