/*
 * Turns single property-list values into XML text at the end of a buffer the caller owns, so a
 * whole document can grow in one QByteArray. The caller tracks the nesting level, writes the tags
 * of ordinary arrays and dictionaries, and puts header() before the root value and footer() after
 * it. Strings and keys pass through one check and one escaping step; a refused value leaves the
 * buffer at its former length. No state is kept between calls apart from the constant header and
 * footer texts.
 */
#include "foundation/PlistXmlText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace dorvask::propertylist::xmltext {
namespace {

constexpr int kXmlLineColumns = 76;
constexpr int kXmlTabColumns = 8;

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with padding, written where `out` points; answers the end.
char* encodeBase64(const uchar* in, qsizetype size, char* out)
{
    // The caller must provide four characters of room for each started group of three bytes; no
    // terminator is written.
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const quint32 group = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *out++ = kBase64Alphabet[(group >> 18) & 0x3f];
        *out++ = kBase64Alphabet[(group >> 12) & 0x3f];
        *out++ = kBase64Alphabet[(group >> 6) & 0x3f];
        *out++ = kBase64Alphabet[group & 0x3f];
    }
    // One or two bytes left over are padded with zero bits: the bytes of "Ma" give "TWE=", those
    // of "M" give "TQ==".
    const qsizetype rest = size - i;
    if (rest > 0) {
        const quint32 group =
            (quint32(in[i]) << 16) | (rest == 2 ? quint32(in[i + 1]) << 8 : quint32(0));
        *out++ = kBase64Alphabet[(group >> 18) & 0x3f];
        *out++ = kBase64Alphabet[(group >> 12) & 0x3f];
        *out++ = rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3f] : '=';
        *out++ = '=';
    }
    return out;
}

// The body is passed with its size because std::to_chars does not terminate what it writes.
void appendLine(QByteArray& out, int level, const char* open, const char* body, qsizetype size,
                const char* close)
{
    indent(out, level);
    out.append(open);
    out.append(body, size);
    out.append(close);
}

} // namespace

bool isWritableText(const QString& text, bool xml)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0)
            return false; // the library keeps strings as C strings
        // A valid pair such as D83D DE00 is skipped as one character, so a surrogate that reaches
        // the test below has no partner.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c))
            return false;
        if (xml &&
            ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff))
            return false;
    }
    return true;
}

// A raw carriage return would come back as a line feed, so it goes as a character reference.
bool appendText(QByteArray& out, const QString& value)
{
    // Checking the whole text before the first append is what lets a refusal leave the output
    // untouched.
    if (!isWritableText(value, true))
        return false;
    const QByteArray utf8 = value.toUtf8();
    const char* data = utf8.constData();
    // Start of the bytes not yet copied. For "a<b" the '<' flushes "a" and adds its replacement,
    // run becomes 2, and the append after the loop adds "b". Scanning bytes is enough, since UTF-8
    // multi-byte sequences contain no ASCII values.
    qsizetype run = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char* replacement = nullptr;
        switch (data[i]) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = "&gt;";
            break;
        case '\r':
            replacement = "&#13;";
            break;
        default:
            continue;
        }
        out.append(data + run, i - run);
        out.append(replacement);
        run = i + 1;
    }
    out.append(data + run, utf8.size() - run);
    return true;
}

void appendInteger(QByteArray& out, int level, qint64 value)
{
    // The longest qint64, -9223372036854775808, takes 20 characters.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
    appendLine(out, level, "<integer>", buffer, end.ptr - buffer, "</integer>\n");
}

void appendReal(QByteArray& out, int level, double value)
{
    indent(out, level);
    out.append("<real>");
    // Negative zero compares equal to 0 too, so its sign is dropped.
    if (value == 0) {
        out.append("0.0");
    } else if (std::isnan(value)) {
        out.append("nan");
    } else if (std::isinf(value)) {
        out.append(value > 0 ? "+infinity" : "-infinity");
    } else {
        char buffer[64];
        // Seventeen significant digits bring back the same double when read: 0.1 becomes
        // 0.10000000000000001. Unlike printf, to_chars ignores the C locale, so the decimal
        // separator stays a point.
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
        out.append(buffer, end.ptr - buffer);
    }
    out.append("</real>\n");
}

void appendBool(QByteArray& out, int level, bool value)
{
    indent(out, level);
    out.append(value ? "<true/>\n" : "<false/>\n");
}

void appendUid(QByteArray& out, int level, quint64 value)
{
    indent(out, level);
    out.append("<dict>\n");
    indent(out, level + 1);
    out.append("<key>CF$UID</key>\n");
    appendInteger(out, level + 1, qint64(value));
    indent(out, level);
    out.append("</dict>\n");
}

bool appendData(QByteArray& out, int level, const QByteArray& data)
{
    // Level 8 still leaves 12 columns, or 9 bytes a line; at level 10 the width would be negative
    // and the line arithmetic would break down.
    if (level > kMaxDataLevel)
        return false;
    indent(out, level);
    out.append("<data>\n");
    // Every line width here is a whole number of base64 groups, so each line encodes its own
    // slice of the bytes and the text goes straight into the output.
    const qsizetype width = kXmlLineColumns - kXmlTabColumns * level;
    // At level 1 the width is 68 columns, which holds 51 bytes.
    const qsizetype bytesPerLine = width / 4 * 3;
    const auto* in = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype lines = (data.size() + bytesPerLine - 1) / bytesPerLine;
    const qsizetype start = out.size();
    // Reserves every line at full width, tabs and line feed included, so the loop can write
    // through a raw pointer without reallocation. Empty data gives zero lines.
    out.resize(start + lines * (level + width + 1));
    char* cursor = out.data() + start;
    for (qsizetype offset = 0; offset < data.size(); offset += bytesPerLine) {
        cursor = std::fill_n(cursor, level, '\t');
        cursor = encodeBase64(in + offset, std::min(bytesPerLine, data.size() - offset), cursor);
        *cursor++ = '\n';
    }
    // Cuts what a short last line left unused: 52 bytes at level 1 reserve 140 characters and use
    // 76.
    out.truncate(cursor - out.constData());
    indent(out, level);
    out.append("</data>\n");
    return true;
}

bool appendString(QByteArray& out, int level, const QString& text)
{
    const qsizetype start = out.size();
    indent(out, level);
    out.append("<string>");
    if (!appendText(out, text)) {
        // Takes back the indentation and the opening tag, which were written before the text was
        // checked.
        out.truncate(start);
        return false;
    }
    out.append("</string>\n");
    return true;
}

bool appendKey(QByteArray& out, int level, const QString& key)
{
    const qsizetype start = out.size();
    indent(out, level);
    out.append("<key>");
    if (!appendText(out, key)) {
        out.truncate(start);
        return false;
    }
    out.append("</key>\n");
    return true;
}

const QByteArray& header()
{
    static const QByteArray text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n");
    return text;
}

const QByteArray& footer()
{
    static const QByteArray text("</plist>\n");
    return text;
}

} // namespace dorvask::propertylist::xmltext
