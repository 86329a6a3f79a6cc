/*
 * Converts one machine's store file between property-list bytes and a nested hash of values with
 * write times. parse() filters as it goes: a file unusable as a whole gives an empty result, while
 * a bad key, name or entry is dropped alone and its neighbours stay. The checks sit on the reading
 * side; write() hands what it is given to the property-list writer as it stands.
 */
#include "platform/CloudKeyValueFile.h"

#include "foundation/PropertyList.h"

#include <QVariantMap>

#include <cmath>

namespace dorvask::cloudkeyvalue {

namespace {

const QString kValue = QStringLiteral("value");
const QString kWritten = QStringLiteral("written");

// Keys are profile keys and entry names, in the form this program makes them.
bool isName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        // Letters are the ASCII ones; a dot, a space or an underscore refuses the whole name.
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-'))
            return false;
    }
    return true;
}

// Text every property-list form carries: no control characters, no broken surrogates.
bool isPlainText(const QString& text)
{
    if (!text.isValidUtf16())
        return false;
    for (const QChar c : text) {
        // Tab and line feed are control characters too, so text of several lines is refused.
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Only the plain values the store keeps: texts, numbers, dates and flags.
bool isPlainValue(const QVariant& value)
{
    // The test is on the exact stored type: a plain int, a list or the invalid variant of a
    // missing key falls to the default.
    switch (value.typeId()) {
    case QMetaType::QString:
        return isPlainText(value.toString());
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return true;
    case QMetaType::QDateTime: {
        // The dates a property list can be written with again.
        const int year = value.toDateTime().toUTC().date().year();
        return value.toDateTime().isValid() && year > 1932 && year < 2069;
    }
    case QMetaType::Double:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

} // namespace

DeviceFile parse(const QByteArray& bytes)
{
    DeviceFile file;
    if (bytes.isEmpty() || bytes.size() > kMaxFileBytes)
        return file;
    const std::optional<QVariant> root = propertylist::read(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return file;
    for (const auto& [key, dictionary] : propertylist::dictionaryEntries(*root)) {
        if (!isName(key) || dictionary.typeId() != QMetaType::QVariantMap)
            continue;
        QHash<QString, Entry> entries;
        for (const auto& [name, stamped] : propertylist::dictionaryEntries(dictionary)) {
            if (!isName(name) || stamped.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap map = stamped.toMap();
            const QVariant value = map.value(kValue);
            const QVariant written = map.value(kWritten);
            // A missing stamp gives an invalid variant and fails here, and so does a stamp held as
            // an integer type.
            if (!isPlainValue(value) || written.typeId() != QMetaType::Double ||
                !std::isfinite(written.toDouble()))
                continue;
            entries.insert(name, Entry{value, written.toDouble()});
        }
        // A key whose entries were all refused leaves no trace, just like a key that was absent.
        if (!entries.isEmpty())
            file.insert(key, entries);
    }
    return file;
}

QByteArray write(const DeviceFile& file)
{
    QVariantMap root;
    for (auto key = file.cbegin(); key != file.cend(); ++key) {
        QVariantMap entries;
        for (auto entry = key->cbegin(); entry != key->cend(); ++entry)
            entries.insert(entry.key(),
                           QVariantMap{{kValue, entry->value}, {kWritten, entry->written}});
        root.insert(key.key(), entries);
    }
    // A failed write becomes empty bytes, which parse() in turn reads as an empty file.
    return propertylist::write(QVariant(root), propertylist::Format::Binary).value_or(QByteArray());
}

} // namespace dorvask::cloudkeyvalue
