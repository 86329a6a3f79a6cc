/*
 * Copies a text in one forward pass and writes a fixed mask where the value of a listed tag stood.
 * The search is written once as templates; small overloads that read one unit and append the mask
 * adapt it to bytes and to QString. The input is never changed.
 */
#include "foundation/OfxLogMasking.h"

#include <QLatin1String>

#include <array>

namespace dorvask::ofxlogmasking {

namespace {

// Keep these in upper case: holdsAt folds the text's letters but not the word's.
constexpr std::array<QLatin1String, 3> kSecretTags = {
    QLatin1String("USERID"),
    QLatin1String("USERPASS"),
    QLatin1String("NEWUSERPASS"),
};

char16_t unitAt(const QByteArray& text, qsizetype i)
{
    // Where char is signed, a byte above 127 would otherwise widen to a wrong, very large unit.
    return static_cast<unsigned char>(text.at(i));
}

char16_t unitAt(const QString& text, qsizetype i)
{
    return text.at(i).unicode();
}

char16_t asciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

template <typename Text>
bool holdsUnitAt(const Text& text, qsizetype at, char16_t unit)
{
    return at >= 0 && at < text.size() && unitAt(text, at) == unit;
}

// Whether `text` holds `word` at `at`, ASCII letters compared without case.
template <typename Text>
bool holdsAt(const Text& text, qsizetype at, QLatin1String word)
{
    if (at < 0 || at + word.size() > text.size())
        return false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        if (asciiUpper(unitAt(text, at + k)) != word.at(k).unicode())
            return false;
    }
    return true;
}

// The secret tag opened at `lt` ("<" included), or an empty view.
template <typename Text>
QLatin1String secretTagAt(const Text& text, qsizetype lt)
{
    for (QLatin1String name : kSecretTags) {
        // For "<USERID>" at 0 the name takes 1 to 6 and ">" must be at 7, so a longer tag name
        // that merely starts the same does not match.
        const qsizetype close = lt + 1 + name.size();
        if (holdsAt(text, lt + 1, name) && holdsUnitAt(text, close, u'>'))
            return name;
    }
    return {};
}

template <typename Text>
qsizetype indexOfUnit(const Text& text, char16_t unit, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (unitAt(text, i) == unit)
            return i;
    }
    return -1;
}

// Whether "</name>" starts at `lt`.
template <typename Text>
bool closesTagAt(const Text& text, qsizetype lt, QLatin1String name)
{
    return holdsUnitAt(text, lt + 1, u'/') && holdsAt(text, lt + 2, name) &&
           holdsUnitAt(text, lt + 2 + name.size(), u'>');
}

// In "<USERID>joe</USERID>" the value starts at 8 and ends at 11, the "<" of its end tag. Line
// breaks stop the value only when that end tag is not the next tag.
template <typename Text>
qsizetype valueEnd(const Text& text, qsizetype valueStart, QLatin1String name)
{
    const qsizetype nextTag = indexOfUnit(text, u'<', valueStart);
    if (nextTag >= 0 && closesTagAt(text, nextTag, name))
        return nextTag;
    // Without its own end tag the value may still be followed by other tags on the line.
    const qsizetype limit = nextTag >= 0 ? nextTag : text.size();
    for (qsizetype i = valueStart; i < limit; ++i) {
        const char16_t c = unitAt(text, i);
        if (c == u'\n' || c == u'\r')
            return i;
    }
    return limit;
}

void appendMask(QByteArray& text)
{
    text.append(kMask);
}

void appendMask(QString& text)
{
    text.append(QLatin1String(kMask));
}

template <typename Text>
Text masked(const Text& text)
{
    Text result;
    result.reserve(text.size());
    qsizetype done = 0;
    qsizetype lt = indexOfUnit(text, u'<', 0);
    while (lt >= 0) {
        const QLatin1String name = secretTagAt(text, lt);
        if (name.isEmpty()) {
            lt = indexOfUnit(text, u'<', lt + 1);
            continue;
        }
        // The 2 counts "<" and ">".
        const qsizetype valueStart = lt + name.size() + 2;
        const qsizetype end = valueEnd(text, valueStart, name);
        // Copies what lies between the last value and this one, opening tag included. An empty
        // value gets the mask too.
        result.append(text.mid(done, valueStart - done));
        appendMask(result);
        done = end;
        // Resumes at the value's end, not after it, because that may be the "<" of another secret
        // tag.
        lt = indexOfUnit(text, u'<', end);
    }
    // The rest after the last value, or the whole text when nothing matched.
    result.append(text.mid(done));
    return result;
}

} // namespace

QByteArray maskCredentials(const QByteArray& ofx)
{
    return masked(ofx);
}

QString maskCredentials(const QString& ofx)
{
    return masked(ofx);
}

} // namespace dorvask::ofxlogmasking
