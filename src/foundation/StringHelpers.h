#pragma once

#include <QString>

class QFont;

// Text helpers shared by the whole program. A null QString is this program's "nil" text, which
// is not the same as an empty one.
namespace dorvask::stringhelpers {

// The kinds of file getFileExtension() tells apart.
enum FileExtensionKind : int
{
    StatementFileExtension = 0, // ofx, qfx
    BackupFileExtension = 1,    // back, bak
    CsvFileExtension = 2,
    QifFileExtension = 3,
    OtherFileExtension = 4,
};

// The number the text begins with, read the same way whatever the user's region: leading white
// space and line breaks are skipped, then an optional sign, digits with "." as the only decimal
// separator and an optional exponent. Whatever follows is ignored ("12.5 kg" is 12.5, "1,5" is
// 1). A text that does not begin with a number, or whose number is too large for a double, is 0.
[[nodiscard]] double doubleValue(const QString& text);

// A null pointer gives the empty text; bytes that are not valid UTF-8 give a null QString.
[[nodiscard]] QString stringWithUTF8String1(const char* utf8);

// Makes a one-line field: each line of the text gets one space before it, so the
// answer always starts with a space ("" gives " ", "a\nb" gives " a b").
[[nodiscard]] QString deleteTransfer(const QString& text);

// Classifies a file name or path by the text after its last ".", ignoring case.
[[nodiscard]] FileExtensionKind getFileExtension(const QString& fileName);

// Two nil texts are equal; a nil text never equals a non-nil one, not even the empty text.
[[nodiscard]] bool isEqual(const QString& a, const QString& b);

// Replaces each of / \ ? % * | " < > : by "-", so the name is also one that Windows accepts
// (export names carry a time of day, whose ":" it refuses).
[[nodiscard]] QString sanitizeFileNameString(const QString& text);

// The text on one line: every line break, tab, control and format character becomes a space,
// so the answer is as long as the text. A nil text gives the empty text.
[[nodiscard]] QString shortStringForString(const QString& text);

// The caption "name (description)" cut to fit `width` as the font measures it: the description
// is shortened to "name (desc...)", or left out when not even one character of it fits. A name
// that alone is at least as wide as the width comes back alone.
[[nodiscard]] QString stringWithDescription(const QString& name, const QString& description,
                                            const QFont& font, qreal width);

} // namespace dorvask::stringhelpers
