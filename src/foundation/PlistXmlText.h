#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The pieces of XML property-list text, laid out exactly as libplist prints them: tab
// indentation, "%.17g" reals with its spellings of zero and the infinities, base64 lines of 76
// columns counting a tab as eight, and "&", "<" and ">" escaped. The plain property-list writer
// and the keyed archiver's direct XML output both write through these, so the two cannot drift
// apart.
namespace dorvask::propertylist::xmltext {

// Below this many tabs the library indents base64 lines otherwise.
inline constexpr int kMaxDataLevel = 8;

// Whether the library writes the text at all: no NUL, no lone surrogate and, in XML, none of the
// control characters XML forbids.
[[nodiscard]] bool isWritableText(const QString& text, bool xml);

inline void indent(QByteArray& out, int level)
{
    out.append(qsizetype(level), '\t');
}

// The text as UTF-8, escaped; false (with nothing appended) when the library would refuse it.
[[nodiscard]] bool appendText(QByteArray& out, const QString& text);
void appendInteger(QByteArray& out, int level, qint64 value);
void appendReal(QByteArray& out, int level, double value);
void appendBool(QByteArray& out, int level, bool value);
// A keyed archive's object reference: a dictionary with the one key "CF$UID".
void appendUid(QByteArray& out, int level, quint64 value);
// False, with nothing appended, beyond kMaxDataLevel.
[[nodiscard]] bool appendData(QByteArray& out, int level, const QByteArray& data);
// "<string>…</string>" on its own line; false, with nothing appended, for a text the library
// refuses.
[[nodiscard]] bool appendString(QByteArray& out, int level, const QString& text);
// "<key>…</key>" on its own line.
[[nodiscard]] bool appendKey(QByteArray& out, int level, const QString& key);

// What the property list starts and ends with around its root value.
[[nodiscard]] const QByteArray& header();
[[nodiscard]] const QByteArray& footer();

} // namespace dorvask::propertylist::xmltext
