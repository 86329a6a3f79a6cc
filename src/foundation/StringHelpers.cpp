#include "foundation/StringHelpers.h"

#include <QByteArrayView>
#include <QFontMetricsF>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <string>

namespace dorvask::stringhelpers {

namespace {

// A QString that is empty but not nil.
QString emptyText()
{
    return QStringLiteral("");
}

bool isAsciiDigit(const QString& text, qsizetype index)
{
    if (index >= text.size())
        return false;
    const char16_t c = text.at(index).unicode();
    return c >= u'0' && c <= u'9';
}

qsizetype appendDigits(const QString& text, qsizetype index, std::string& out)
{
    while (isAsciiDigit(text, index)) {
        out.push_back(static_cast<char>(text.at(index).unicode()));
        ++index;
    }
    return index;
}

// The length in UTF-16 units of the code point starting at `index`.
qsizetype codePointLength(const QString& text, qsizetype index)
{
    if (text.at(index).isHighSurrogate() && index + 1 < text.size() &&
        text.at(index + 1).isLowSurrogate())
        return 2;
    return 1;
}

// The length of the code point that ends the text.
qsizetype lastCodePointLength(const QString& text)
{
    const qsizetype size = text.size();
    if (size >= 2 && text.at(size - 1).isLowSurrogate() && text.at(size - 2).isHighSurrogate())
        return 2;
    return 1;
}

} // namespace

double doubleValue(const QString& text)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && text.at(i).isSpace())
        ++i;

    bool negative = false;
    if (i < size && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }

    // Built as digits[.digits][e[sign]digits], a form every conversion accepts: "5." and ".5"
    // are written "5" and "0.5".
    std::string number;
    i = appendDigits(text, i, number);
    bool hasDigits = !number.empty();
    if (!hasDigits)
        number.push_back('0');
    if (i < size && text.at(i) == u'.') {
        std::string fraction;
        i = appendDigits(text, i + 1, fraction);
        if (!fraction.empty()) {
            number += '.';
            number += fraction;
            hasDigits = true;
        }
    }
    if (!hasDigits)
        return 0.0;

    if (i < size && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < size && (text.at(j) == u'+' || text.at(j) == u'-')) {
            exponent.push_back(text.at(j) == u'-' ? '-' : '+');
            ++j;
        }
        const size_t signedLength = exponent.size();
        appendDigits(text, j, exponent);
        if (exponent.size() > signedLength)
            number += exponent;
    }

    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Out of range is either so large it would be infinite or so small it is nearly 0; 0 suits
    // both, and keeps an infinity out of any sum the number goes into.
    if (error != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

QString stringWithUTF8String1(const char* utf8)
{
    if (!utf8)
        return emptyText();
    // Stateless, so bytes cut off in the middle of a character count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(utf8));
    if (decoder.hasError())
        return {};
    return text.isNull() ? emptyText() : text;
}

QString deleteTransfer(const QString& text)
{
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char(' ') + oneLine;
}

FileExtensionKind getFileExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return OtherFileExtension;
    const QString extension = fileName.mid(dot + 1).toLower();
    if (extension == QLatin1String("ofx") || extension == QLatin1String("qfx"))
        return StatementFileExtension;
    if (extension == QLatin1String("back") || extension == QLatin1String("bak"))
        return BackupFileExtension;
    if (extension == QLatin1String("csv"))
        return CsvFileExtension;
    if (extension == QLatin1String("qif"))
        return QifFileExtension;
    return OtherFileExtension;
}

bool isEqual(const QString& a, const QString& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

QString sanitizeFileNameString(const QString& text)
{
    static const QString unsafe = QStringLiteral("/\\?%*|\"<>:");
    QString sanitized = text;
    for (QChar& c : sanitized) {
        if (unsafe.contains(c))
            c = QLatin1Char('-');
    }
    return sanitized;
}

QString shortStringForString(const QString& text)
{
    if (text.isNull())
        return emptyText();
    QString oneLine = text;
    for (qsizetype i = 0; i < oneLine.size();) {
        const qsizetype length = codePointLength(oneLine, i);
        const char32_t codePoint = length == 2
                                       ? QChar::surrogateToUcs4(oneLine.at(i), oneLine.at(i + 1))
                                       : char32_t(oneLine.at(i).unicode());
        const QChar::Category category = QChar::category(codePoint);
        // Line feeds, tabs and the other line breaks below U+2028 are all control characters.
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            codePoint == 0x2028 || codePoint == 0x2029) {
            // A space per UTF-16 unit keeps the text's length.
            for (qsizetype k = 0; k < length; ++k)
                oneLine[i + k] = QLatin1Char(' ');
        }
        i += length;
    }
    return oneLine;
}

QString stringWithDescription(const QString& name, const QString& description, const QFont& font,
                              qreal width)
{
    if (description.isEmpty())
        return name;
    const QFontMetricsF metrics(font);
    const qreal nameWidth = metrics.horizontalAdvance(name);
    // Written so that a width that is not a number also answers the name.
    if (!(nameWidth < width))
        return name;

    const QString shortDescription = shortStringForString(description);
    const QString caption = QStringLiteral(" (") + shortDescription + QStringLiteral(")");
    const qreal room = width - nameWidth;
    const qreal captionWidth = metrics.horizontalAdvance(caption);
    if (captionWidth <= room)
        return name + caption;

    // Here captionWidth > room > 0, so the average below is positive.
    const qreal avail = room - metrics.horizontalAdvance(QStringLiteral(" (...)"));
    const qreal averageCharWidth = captionWidth / qreal(caption.size());
    qreal guess = std::trunc(avail / averageCharWidth);
    if (guess > qreal(shortDescription.size()))
        guess = qreal(shortDescription.size());
    if (!(guess >= 1))
        return name;

    qsizetype length = qsizetype(guess);
    if (shortDescription.at(length - 1).isHighSurrogate() && length < shortDescription.size())
        ++length;
    QString shown = shortDescription.left(length);
    while (metrics.horizontalAdvance(shown) <= avail && shown.size() < shortDescription.size())
        shown +=
            shortDescription.mid(shown.size(), codePointLength(shortDescription, shown.size()));
    while (metrics.horizontalAdvance(shown) > avail && !shown.isEmpty())
        shown.chop(lastCodePointLength(shown));

    return name + QStringLiteral(" (") + shown + QStringLiteral("...)");
}

} // namespace dorvask::stringhelpers
