/*
 * Turns the bytes of an OFX file into one statement, with its account, period, rows and balance,
 * or into a refusal that says what stopped the reading. scan rewrites the bytes with structureFile
 * so that line breaks set the tags apart, then a StatementScan lists the tags and walks them by
 * index in file order, and the first refusal ends the walk. A file of several statements is
 * refused as such; splitStatements works on the original bytes and cuts out one file per
 * statement. scan calls it as well, to learn whether at least one of those files can be read.
 */
#include "import/OfxStatementScanner.h"

#include "foundation/DateWithString.h"
#include "foundation/OfxParser.h"

#include <QChar>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dorvask {

namespace {

// ---- Characters ---------------------------------------------------------------------------

bool scanIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The length of the well-formed UTF-8 sequence at i, 0 when there is none (overlong forms,
// surrogates and values past U+10FFFF are not well formed).
qsizetype scanUtf8SequenceLength(const QByteArray& bytes, qsizetype i)
{
    // Bytes are compared as unsigned because char may be signed: 0xC3 would then be negative,
    // count as less than 0x80 and pass for ASCII.
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes.at(k)); };
    const unsigned char lead = at(i);
    const qsizetype left = bytes.size() - i;
    const auto continuation = [&](qsizetype k) { return (at(k) & 0xC0) == 0x80; };
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out since two bytes led by them could only spell a value below 0x80.
    // They fall through to the final 0, as does a continuation byte standing where a lead should
    // be. The bytes 0xC3 0xA9 give 2.
    if (lead >= 0xC2 && lead <= 0xDF)
        return left >= 2 && continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // The count of bytes left is tested first, so a sequence cut off by the end of the array
        // is turned down before any byte past the end is read.
        if (left < 3 || !continuation(i + 1) || !continuation(i + 2))
            return 0;
        const unsigned char second = at(i + 1);
        // These bounds on the second byte do what the continuation test cannot. 0xE0 0x9F 0xBF
        // would spell 0x7FF, which fits in two bytes, and 0xED 0xA0 0x80 would spell the surrogate
        // 0xD800.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
            return 0;
        const unsigned char second = at(i + 1);
        // The same for four bytes: 0xF0 0x8F 0xBF 0xBF would spell 0xFFFF, which fits in three,
        // and 0xF4 0x90 0x80 0x80 would spell 0x110000, one past the last code point.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

// Steps from sequence to sequence, so one bad byte anywhere makes the whole text count as not
// UTF-8. Plain ASCII passes, and so does an empty array.
bool scanIsUtf8(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = scanUtf8SequenceLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Windows-1252 for 0x80 to 0x9F; its five unassigned bytes read as spaces.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0020, 0x017D, 0x0020, 0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178};

QString scanFromWindows1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Outside 0x80 to 0x9F the byte's value is its code point: 0xE9 becomes U+00E9, while 0x80
        // takes entry 0 of the table and becomes U+20AC. Each byte gives exactly one character, so
        // this conversion cannot fail.
        text.append(b >= 0x80 && b <= 0x9F ? QChar(kWindows1252High[b - 0x80])
                                           : QChar(char16_t(b)));
    }
    return text;
}

// What the header or the XML declaration says the text is in. Files that name Windows-1252,
// ISO-8859-1 or nothing are read as Windows-1252 where they are not UTF-8 (ISO-8859-1 is its
// subset, and the banks that write it mean the Windows code page).
bool scanSingleByteFallback(const QByteArray& bytes)
{
    const qsizetype ofx = bytes.indexOf("<OFX>");
    // Only what stands before "<OFX>" is searched, so text inside the rows cannot pass for a
    // declaration. Without that tag the first 4096 bytes serve as the header.
    const QByteArray head = bytes.left(ofx < 0 ? qMin<qsizetype>(bytes.size(), 4096) : ofx);
    QByteArray declared;
    const qsizetype charset = head.indexOf("CHARSET:");
    if (charset >= 0) {
        qsizetype end = charset + 8;
        while (end < head.size() && head.at(end) != '\n' && head.at(end) != '\r')
            ++end;
        declared = head.mid(charset + 8, end - charset - 8).trimmed();
    }
    const qsizetype xml = head.indexOf("<?xml");
    if (xml >= 0) {
        // The search for the encoding stops at the "?>" of the declaration; when there is none,
        // mid with -1 takes everything to the end of the header.
        const qsizetype declarationEnd = head.indexOf("?>", xml);
        const QByteArray declaration =
            head.mid(xml, declarationEnd < 0 ? -1 : declarationEnd - xml);
        const qsizetype encoding = declaration.indexOf("encoding=");
        if (encoding >= 0 && encoding + 9 < declaration.size()) {
            // "encoding=" is nine characters long, so the quote stands at +9 and the name starts
            // at +10. Whichever quote mark opens the name must also close it. A found name
            // replaces the CHARSET value; an empty or unclosed one leaves that value in force.
            const char quote = declaration.at(encoding + 9);
            const qsizetype end = declaration.indexOf(quote, encoding + 10);
            if (end > encoding + 10)
                declared = declaration.mid(encoding + 10, end - encoding - 10).trimmed();
        }
    }
    declared = declared.toUpper();
    // A declaration that could be read byte by byte was not written in UTF-16, whatever it says.
    if (declared.startsWith("UTF-16") || declared.startsWith("UTF16"))
        return true;
    // Another name, UTF-8 for instance, gives false, and value() then refuses a token that is not
    // UTF-8 instead of guessing at its characters. The comparison is with upper-case names, which
    // is why the declared one was raised first.
    return declared.isEmpty() || declared == "1252" || declared == "WINDOWS-1252" ||
           declared == "CP1252" || declared == "ISO-8859-1" || declared == "8859-1" ||
           declared == "ISO8859-1" || declared == "LATIN1" || declared == "NONE";
}

// The five predefined entities and numeric references; any other "&" stays as written.
QString scanDecodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A reference has to close within twelve characters of its "&". The longest one needed in
        // plain form, "&#x10FFFF;", closes after nine, so the limit mostly keeps a lone "&" in
        // running text from pairing with a distant semicolon.
        const qsizetype semicolon = c == u'&' ? text.indexOf(u';', i + 1) : -1;
        if (semicolon < 0 || semicolon - i > 12) {
            out.append(c);
            continue;
        }
        const QStringView name = QStringView(text).mid(i + 1, semicolon - i - 1);
        QString replacement;
        if (name == u"amp")
            replacement = QStringLiteral("&");
        else if (name == u"lt")
            replacement = QStringLiteral("<");
        else if (name == u"gt")
            replacement = QStringLiteral(">");
        else if (name == u"quot")
            replacement = QStringLiteral("\"");
        else if (name == u"apos")
            replacement = QStringLiteral("'");
        else if (name.size() > 1 && name.at(0) == u'#') {
            bool ok = false;
            const bool hex = name.at(1) == u'x' || name.at(1) == u'X';
            const QStringView digits = name.mid(hex ? 2 : 1);
            const uint code = hex ? digits.toUInt(&ok, 16) : digits.toUInt(&ok, 10);
            // Each digit is checked besides the conversion, because a number parser may accept
            // more than digits. With a sign or a space in it the reference stays as written.
            const bool digitsOnly =
                !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [hex](QChar d) {
                    return (d >= u'0' && d <= u'9') ||
                           (hex && ((d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F')));
                });
            // Zero, surrogates and values past 0x10FFFF are no characters, so such references stay
            // as written. "&#233;" gives code 233 and becomes U+00E9; "&#xD800;" is left alone.
            if (ok && digitsOnly && code > 0 && code <= 0x10FFFF &&
                !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t point = code;
                replacement = QString::fromUcs4(&point, 1);
            }
        }
        // A null replacement means that nothing matched. Only the "&" is copied then, and the loop
        // goes on with the character after it, so a real reference further along is still found.
        if (replacement.isNull()) {
            out.append(c);
            continue;
        }
        out.append(replacement);
        // Jumping to the semicolon keeps the replacement from being decoded again: "&amp;lt;"
        // gives "&lt;" and not "<". The text of CDATA sections depends on this, since
        // structureFile writes their "&" as "&amp;".
        i = semicolon;
    }
    return out;
}

// ---- The scan -------------------------------------------------------------------------------

struct ScanTag
{
    // Byte offsets into the normalised text; begin is that of the "<".
    qsizetype begin = 0;
    qsizetype end = 0; // past the ">"
};

// Reads one normalised file. The methods pass tag positions to each other as indices into m_tags,
// not as byte offsets, with -1 for none. An object serves for a single read(), since listTags()
// appends to m_tags and a refusal once set is not cleared.
class StatementScan
{
public:
    StatementScan(const QByteArray& normalised, bool singleByteFallback)
        : m_text(normalised)
        , m_fallback(singleByteFallback)
    {}

    // Lists every tag; false with the refusal set when a tag is over-long or the file ends
    // inside one.
    bool listTags();
    OfxStatementScanner::Result read();

private:
    [[nodiscard]] bool isTag(qsizetype index, const char* literal) const;
    [[nodiscard]] qsizetype find(qsizetype from, const char* literal) const;
    // The value after the tag: empty when the next thing is a tag. Nullopt when a token is in
    // a character set that cannot be read (the refusal is then set).
    [[nodiscard]] std::optional<QString> value(qsizetype tagIndex);
    [[nodiscard]] QString textValue(qsizetype tagIndex, bool& ok);
    bool refuse(StatementRefusal::Kind kind, StatementRefusal::Damage damage = {},
                const QString& row = {});
    // A search for the statement's parts found nothing: a bank error when the bank put a
    // status other than 0 into the answer, else the missing part.
    bool refuseMissingPart(qsizetype signOnCode,
                           StatementRefusal::Kind missing = StatementRefusal::NotStatement);
    // Where the transaction list ends when its end tag is missing: at the first element that
    // cannot stand in it. -1 when the list runs to the end of the file.
    [[nodiscard]] qsizetype unclosedListEnd(qsizetype list) const;
    bool readRow(qsizetype& index, qsizetype listEnd, int position, ScannedStatementRow& row);
    bool readBalances(qsizetype from, ScannedStatement& statement);

    // Held by reference: the bytes must outlive the scan and stay unchanged, because the offsets
    // in m_tags point into them.
    const QByteArray& m_text;
    // Whether a token that is not UTF-8 may be read as Windows-1252; if not, value() refuses the
    // file.
    const bool m_fallback;
    std::vector<ScanTag> m_tags;
    StatementRefusal m_refusal;
    bool m_refused = false;
    bool m_cutInsideTag = false;
    bool m_overlongTag = false;
};

// Stops at the first tag that is over-long or unclosed and keeps those listed before it. read()
// needs them even then, to tell a damaged OFX file from one that is no OFX at all.
bool StatementScan::listTags()
{
    qsizetype i = 0;
    const qsizetype size = m_text.size();
    while (i < size) {
        const qsizetype tagOpen = m_text.indexOf('<', i);
        if (tagOpen < 0)
            break;
        const qsizetype tagClose = m_text.indexOf('>', tagOpen + 1);
        if (tagClose < 0) {
            m_cutInsideTag = true;
            // What comes after an unclosed "<" may still be a long tag.
            m_overlongTag =
                m_overlongTag || size - tagOpen > OfxStatementScanner::kMaximumTagLength;
            break;
        }
        // The length counts both brackets, as it does in scanRawTags, so the two listings stop at
        // the same limit.
        if (tagClose + 1 - tagOpen > OfxStatementScanner::kMaximumTagLength) {
            m_overlongTag = true;
            break;
        }
        m_tags.push_back({tagOpen, tagClose + 1});
        i = tagClose + 1;
    }
    return !m_cutInsideTag && !m_overlongTag;
}

// The literal is given with its brackets, and the whole tag must match it in length, so a tag with
// attributes is not found under its bare name. An index outside the list is simply no match, which
// lets callers pass one without checking it first.
bool StatementScan::isTag(qsizetype index, const char* literal) const
{
    if (index < 0 || index >= qsizetype(m_tags.size()))
        return false;
    const ScanTag& tag = m_tags[size_t(index)];
    const qsizetype length = qsizetype(qstrlen(literal));
    // Some programs write their tags in lower or mixed case.
    return tag.end - tag.begin == length &&
           qstrnicmp(m_text.constData() + tag.begin, literal, size_t(length)) == 0;
}

// Returns the index of the first match at or after from; a negative from starts at the first tag.
// The search does not stop at the end of any element, so callers compare the result with the index
// where their element ends.
qsizetype StatementScan::find(qsizetype from, const char* literal) const
{
    for (qsizetype i = qMax<qsizetype>(from, 0); i < qsizetype(m_tags.size()); ++i) {
        if (isTag(i, literal))
            return i;
    }
    return -1;
}

// Reads the first line of text after the tag. structureFile puts a line break before each "<" that
// it keeps as a tag mark, so the end of the line is also the end of the value. Words are split at
// white space and joined again with one space, which undoes the double spaces structureFile
// writes.
std::optional<QString> StatementScan::value(qsizetype tagIndex)
{
    const qsizetype size = m_text.size();
    qsizetype i = m_tags[size_t(tagIndex)].end;
    while (i < size && scanIsSpace(m_text.at(i)))
        ++i;
    // An element without text is empty; the tag after it stays for the scan.
    if (i >= size || m_text.at(i) == '<')
        return QString();

    QStringList tokens;
    // The bound covers the bytes of the tokens and the spaces between them, counted before
    // entities are decoded. With a budget of 10, "ABCDEFGH XY" spends 8 on the first token and 1
    // on the space, which leaves 1 byte, and the value ends as "ABCDEFGH X".
    qsizetype budget = OfxStatementScanner::kMaximumValueBytes;
    while (i < size) {
        while (i < size && (m_text.at(i) == ' ' || m_text.at(i) == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < size && !scanIsSpace(m_text.at(i)))
            ++i;
        QByteArray token = m_text.mid(start, i - start);
        // The space that joins a token to the one before counts towards the value's bound.
        if (!token.isEmpty() && !tokens.isEmpty() && --budget <= 0) {
            while (i < size && m_text.at(i) != '\n' && m_text.at(i) != '\r')
                ++i;
            break;
        }
        // The character set is settled for each token by itself and before any cut, so a cut
        // inside a character cannot make good UTF-8 look bad. One value may thus hold UTF-8 and
        // Windows-1252 words side by side.
        const bool utf8 = scanIsUtf8(token);
        bool cut = false;
        if (token.size() > budget) {
            qsizetype keep = budget;
            // End on a whole character.
            while (utf8 && keep > 0 && (static_cast<unsigned char>(token.at(keep)) & 0xC0) == 0x80)
                --keep;
            token.truncate(keep);
            cut = true;
        }
        budget -= token.size();
        if (!token.isEmpty()) {
            if (utf8) {
                tokens.append(QString::fromUtf8(token));
            } else if (m_fallback) {
                tokens.append(scanFromWindows1252(token));
            } else {
                refuse(StatementRefusal::Charset);
                return std::nullopt;
            }
        }
        if (cut || budget <= 0) {
            while (i < size && m_text.at(i) != '\n' && m_text.at(i) != '\r')
                ++i;
            break;
        }
        if (i >= size || m_text.at(i) == '\n' || m_text.at(i) == '\r')
            break;
        ++i;
    }
    // Decoding waits until the tokens are joined and the marks of the file have been dealt with,
    // so a decoded "<" is plain text. Control characters are replaced afterwards because a
    // reference such as "&#10;" can bring one in.
    QString joined = scanDecodeEntities(tokens.join(u' '));
    for (QChar& c : joined) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return joined.trimmed();
}

// ok is only ever lowered, never raised, so several values can be read with one flag and tested
// once at the end. The caller has to start it as true. A failed read returns an empty string,
// which by itself looks the same as an empty element.
QString StatementScan::textValue(qsizetype tagIndex, bool& ok)
{
    const auto text = value(tagIndex);
    ok = ok && text.has_value();
    return text.value_or(QString());
}

// Keeps the first refusal and ignores later ones, so the cause found first is the one reported. It
// returns false in every case, which lets the bool methods write "return refuse(...)".
bool StatementScan::refuse(StatementRefusal::Kind kind, StatementRefusal::Damage damage,
                           const QString& row)
{
    if (!m_refused) {
        m_refused = true;
        m_refusal.kind = kind;
        m_refusal.damage = damage;
        m_refusal.row = row;
    }
    return false;
}

// Looks at each status after the sign-on's and stops at the first that is not "0"; an empty code
// counts as not "0" too. With the codes 0, 2003 and 0 the refusal carries 2003.
bool StatementScan::refuseMissingPart(qsizetype signOnCode, StatementRefusal::Kind missing)
{
    for (qsizetype i = find(signOnCode + 1, "<CODE>"); i >= 0; i = find(i + 1, "<CODE>")) {
        bool ok = true;
        const QString code = textValue(i, ok);
        if (!ok)
            return false;
        if (code != QLatin1String("0")) {
            const qsizetype next = find(i + 1, "<CODE>");
            const qsizetype message = find(i + 1, "<MESSAGE>");
            QString text;
            // A message belongs to this status only when it comes before the next "<CODE>"; one
            // further on explains another status.
            if (message >= 0 && (next < 0 || message < next))
                text = textValue(message, ok);
            if (!ok)
                return false;
            refuse(StatementRefusal::BankError);
            m_refusal.code = code;
            m_refusal.message = text;
            return false;
        }
    }
    return refuse(missing);
}

// Anything may stand inside a row, but between rows only the list's two dates may. After
// "</STMTTRN>" a "<LEDGERBAL>" therefore ends the list, and its index is returned. If the last row
// is never closed, inRow stays true and the result is -1, which read() reports as a file cut
// short.
qsizetype StatementScan::unclosedListEnd(qsizetype list) const
{
    bool inRow = false;
    for (qsizetype i = list + 1; i < qsizetype(m_tags.size()); ++i) {
        if (isTag(i, "<STMTTRN>"))
            inRow = true;
        else if (isTag(i, "</STMTTRN>"))
            inRow = false;
        else if (!inRow && !isTag(i, "<DTSTART>") && !isTag(i, "</DTSTART>") &&
                 !isTag(i, "<DTEND>") && !isTag(i, "</DTEND>"))
            return i;
    }
    return -1;
}

// Enters with index on the "<STMTTRN>" and on success leaves it on the matching "</STMTTRN>", so
// the caller's loop goes on behind the row. On failure index is unchanged and the refusal is set.
// position counts from 1 and names a row that has no FITID, as in "#3". Where a tag occurs twice
// in a row, the later value replaces the earlier.
bool StatementScan::readRow(qsizetype& index, qsizetype listEnd, int position,
                            ScannedStatementRow& row)
{
    bool ok = true;
    QDateTime posted;
    QDateTime available;
    std::optional<double> amount;
    bool amountSeen = false;
    qsizetype i = index + 1;
    for (; i < listEnd; ++i) {
        if (isTag(i, "</STMTTRN>"))
            break;
        // A row that never closes runs into the next one.
        if (isTag(i, "<STMTTRN>"))
            return refuse(StatementRefusal::Damaged, StatementRefusal::CutShort,
                          QStringLiteral("#%1").arg(position));
        if (isTag(i, "<TRNTYPE>")) {
            row.TRNTYPE = textValue(i, ok);
        } else if (isTag(i, "<DTPOSTED>")) {
            posted = datewithstring::parseOfxDate(textValue(i, ok));
        } else if (isTag(i, "<DTAVAIL>")) {
            available = datewithstring::parseOfxDate(textValue(i, ok));
        } else if (isTag(i, "<TRNAMT>")) {
            amountSeen = true;
            amount = ofxparser::doubleValueOfx(textValue(i, ok));
        } else if (isTag(i, "<FITID>")) {
            row.FITID = textValue(i, ok);
        } else if (isTag(i, "<SIC>")) {
            row.SIC = textValue(i, ok);
        } else if (isTag(i, "<PAYEEID>")) {
            row.PAYEEID = textValue(i, ok);
        } else if (isTag(i, "<NAME>")) {
            row.NAME = textValue(i, ok);
        } else if (isTag(i, "<MEMO>")) {
            row.MEMO = textValue(i, ok);
        } else if (isTag(i, "<CHECKNUM>")) {
            row.CHECKNUM = textValue(i, ok);
        } else if (isTag(i, "<REFNUM>")) {
            row.REFNUM = textValue(i, ok);
        }
        if (!ok)
            return false;
    }
    const QString name = row.FITID.isEmpty() ? QStringLiteral("#%1").arg(position) : row.FITID;
    // Being cut short is tested before the amount and the date, since a row that breaks off may
    // lack both only for that reason.
    if (i >= listEnd)
        return refuse(StatementRefusal::Damaged, StatementRefusal::CutShort, name);
    // A missing or unreadable amount refuses the whole file; the row is neither skipped nor
    // entered as zero.
    if (!amountSeen || !amount)
        return refuse(StatementRefusal::Damaged, StatementRefusal::BadAmount, name);
    row.amount = *amount;
    // The posting date is preferred, and DTAVAIL stands in when it is missing or cannot be parsed.
    // Only a row with neither is refused.
    row.date = posted.isValid() ? posted : available;
    if (!row.date.isValid())
        return refuse(StatementRefusal::Damaged, StatementRefusal::UndatedRow, name);
    index = i;
    return true;
}

// Fills the one balance of the statement from the ledger or the available balance, and the
// available one wins in either order. Ledger 100 followed by available 80 gives 80, and so does
// the reverse, as a ledger balance is passed over once an available one was taken. A file without
// either is accepted, provided "</OFX>" follows.
bool StatementScan::readBalances(qsizetype from, ScannedStatement& statement)
{
    bool availableTaken = false;
    bool ok = true;
    for (qsizetype i = from; i < qsizetype(m_tags.size()); ++i) {
        if (isTag(i, "</OFX>"))
            return true;
        const bool ledger = isTag(i, "<LEDGERBAL>");
        const bool available = isTag(i, "<AVAILBAL>");
        if ((!ledger || availableTaken) && !available)
            continue;
        const char* closeTag = ledger ? "</LEDGERBAL>" : "</AVAILBAL>";
        qsizetype end = find(i + 1, closeTag);
        const qsizetype ofxEnd = find(i + 1, "</OFX>");
        if (ofxEnd < 0)
            break;
        // A balance without its end tag reaches at most to "</OFX>". Amount and date count only
        // before this end, because find would otherwise bring those of a later element.
        if (end < 0 || end > ofxEnd)
            end = ofxEnd;
        const qsizetype amountTag = find(i + 1, "<BALAMT>");
        const QString amountText =
            amountTag >= 0 && amountTag < end ? textValue(amountTag, ok) : QString();
        if (!ok)
            return false;
        // An empty amount is a balance the bank did not give, as if the element were missing.
        if (!amountText.isEmpty()) {
            const auto amount = ofxparser::doubleValueOfx(amountText);
            if (!amount)
                return refuse(StatementRefusal::Damaged, StatementRefusal::BadBalance);
            statement.availableBalanceSum = *amount;
            // Cleared first, so that an available balance without a date does not keep the date of
            // the ledger balance it replaces.
            statement.availableBalanceDate = QDateTime();
            const qsizetype dateTag = find(i + 1, "<DTASOF>");
            if (dateTag >= 0 && dateTag < end)
                statement.availableBalanceDate =
                    datewithstring::parseOfxDate(textValue(dateTag, ok));
            if (!ok)
                return false;
            // Set only when an amount was really read: an empty available balance leaves the
            // ledger's value in place.
            availableTaken = availableTaken || available;
        }
        // The loop's increment then lands on the end tag itself, so a "</OFX>" that served as the
        // end is still seen and finishes the reading.
        i = end - 1;
    }
    return refuse(StatementRefusal::Damaged, StatementRefusal::CutShort);
}

// Returns either a statement or a refusal. The fields are collected in a local statement that goes
// into the result only after every check has passed, so a half-read one does not get out.
OfxStatementScanner::Result StatementScan::read()
{
    OfxStatementScanner::Result result;
    const bool tagsComplete = listTags();
    const qsizetype ofx = find(0, "<OFX>");
    // This test comes before the one for damage, so a file without "<OFX>" is called no statement
    // even if it also holds an unclosed "<".
    if (m_tags.empty() || ofx < 0) {
        refuse(StatementRefusal::NotStatement);
    } else if (!tagsComplete) {
        refuse(StatementRefusal::Damaged,
               m_overlongTag ? StatementRefusal::OverlongTag : StatementRefusal::CutShort);
    }
    if (m_refused) {
        result.refusal = m_refusal;
        return result;
    }

    ScannedStatement statement;
    // False when something tag-like stands before "<OFX>", such as an XML declaration.
    statement.firstTagIsOfx = isTag(0, "<OFX>");
    // The steps sit in a lambda so that each can leave early with false, while the refusal is
    // copied into the result in one place.
    const auto run = [&]() -> bool {
        int statements = 0;
        int investments = 0;
        int lists = 0;
        for (qsizetype i = 0; i < qsizetype(m_tags.size()); ++i) {
            if (isTag(i, "<STMTRS>") || isTag(i, "<CCSTMTRS>"))
                ++statements;
            else if (isTag(i, "<INVSTMTRS>"))
                ++investments;
            else if (isTag(i, "<BANKTRANLIST>"))
                ++lists;
        }
        // Tested before any value is read, because scan() takes this refusal as its cue to try the
        // statements one by one. A fault in one of them must not hide that there are several.
        if (statements + investments > 1)
            return refuse(StatementRefusal::SeveralStatements);

        bool ok = true;
        // The first status after "<OFX>" is taken as the sign-on's. Its code is checked ahead of
        // the missing "</OFX>", so the bank's own error is reported even when the answer breaks
        // off after it.
        const qsizetype signOn = find(ofx, "<CODE>");
        if (signOn < 0)
            return refuse(StatementRefusal::NotStatement);
        const QString code = textValue(signOn, ok);
        if (!ok)
            return false;
        if (code != QLatin1String("0")) {
            const qsizetype next = find(signOn + 1, "<CODE>");
            const qsizetype message = find(signOn + 1, "<MESSAGE>");
            QString text;
            if (message >= 0 && (next < 0 || message < next))
                text = textValue(message, ok);
            if (!ok)
                return false;
            refuse(StatementRefusal::BankError);
            m_refusal.code = code;
            m_refusal.message = text;
            return false;
        }
        if (find(ofx, "</OFX>") < 0)
            return refuse(StatementRefusal::Damaged, StatementRefusal::CutShort);
        if (investments > 0 && statements == 0)
            return refuse(StatementRefusal::NotStatement);
        if (lists > 1)
            return refuse(StatementRefusal::Damaged, StatementRefusal::SecondTransactionList);

        // Searching onward from the sign-on, and below from the currency, ties the parts to their
        // order in the file: currency, then account, then list.
        const qsizetype currency = find(signOn, "<CURDEF>");
        if (currency < 0)
            return refuseMissingPart(signOn);
        statement.currencyKey = textValue(currency, ok);
        if (!ok)
            return false;
        const qsizetype list = find(currency, "<BANKTRANLIST>");
        const qsizetype account = find(currency, "<ACCTID>");
        // An account id further on belongs to a row's transfer, not to the statement.
        if (account < 0 || (list >= 0 && account > list))
            return refuseMissingPart(signOn, StatementRefusal::NoAccount);
        statement.accountId = textValue(account, ok);
        if (!ok)
            return false;
        // The bank's id and the account's type stand beside the account id, before the list.
        statement.creditCard = find(0, "<CCSTMTRS>") >= 0;
        // With no list the bound is the end of the tags. With one, it keeps out the bank id and
        // account type of a transfer inside a row. Both reads share ok, which is tested once after
        // them.
        const qsizetype accountEnd = list >= 0 ? list : qsizetype(m_tags.size());
        const qsizetype bank = find(currency, "<BANKID>");
        if (bank >= 0 && bank < accountEnd)
            statement.bankId = textValue(bank, ok);
        const qsizetype type = find(currency, "<ACCTTYPE>");
        if (type >= 0 && type < accountEnd)
            statement.accountType = textValue(type, ok).toUpper();
        if (!ok)
            return false;
        if (list < 0) {
            const qsizetype ledger = find(account, "<LEDGERBAL>");
            const qsizetype available = find(account, "<AVAILBAL>");
            return refuseMissingPart(signOn, ledger >= 0 || available >= 0
                                                 ? StatementRefusal::BalancesOnly
                                                 : StatementRefusal::NoTransactionList);
        }
        qsizetype listEnd = find(list, "</BANKTRANLIST>");
        // Behind a proper end tag the balances are looked for from the next tag on. For an
        // unclosed list the end is already the first tag of what follows, perhaps the
        // "<LEDGERBAL>" itself, so nothing may be skipped there.
        qsizetype balancesFrom = listEnd + 1;
        if (listEnd < 0) {
            // Some programs leave the list of an SGML file open; the file is whole, so the
            // list ends where the statement goes on.
            listEnd = unclosedListEnd(list);
            if (listEnd < 0)
                return refuse(StatementRefusal::Damaged, StatementRefusal::CutShort);
            balancesFrom = listEnd;
        }

        int position = 0;
        bool beforeRows = true;
        for (qsizetype i = list + 1; i < listEnd; ++i) {
            // The period is read only ahead of the first row; the same tags further down do not
            // change it.
            if (beforeRows && isTag(i, "<DTSTART>")) {
                statement.dateStart = datewithstring::parseOfxDate(textValue(i, ok));
            } else if (beforeRows && isTag(i, "<DTEND>")) {
                statement.dateEnd = datewithstring::parseOfxDate(textValue(i, ok));
            } else if (isTag(i, "<STMTTRN>")) {
                beforeRows = false;
                ScannedStatementRow row;
                // i is handed over by reference and comes back on the row's end tag, so the fields
                // of the row are not seen again by this loop. That is why a "<TRNAMT>" met here
                // lies outside any row.
                if (!readRow(i, listEnd, ++position, row))
                    return false;
                statement.rows.append(row);
            } else if (isTag(i, "<TRNAMT>")) {
                // Rows under another name: read as none they would be lost without a word.
                return refuse(StatementRefusal::Damaged, StatementRefusal::UnknownRows);
            }
            if (!ok)
                return false;
        }
        // Nor may rows stand after the list, inside the statement.
        for (qsizetype i = listEnd; i < qsizetype(m_tags.size()); ++i) {
            if (isTag(i, "</STMTRS>") || isTag(i, "</CCSTMTRS>") || isTag(i, "</OFX>"))
                break;
            if (isTag(i, "<STMTTRN>") || isTag(i, "<TRNAMT>"))
                return refuse(StatementRefusal::Damaged, StatementRefusal::UnknownRows);
        }
        return readBalances(balancesFrom, statement);
    };
    if (!run()) {
        result.refusal = m_refusal;
        return result;
    }
    result.statement = std::move(statement);
    return result;
}

// ---- Splitting ----------------------------------------------------------------------------

struct RawTag
{
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray text;
};

// Stops without a refusal at a tag that is unclosed or over-long and returns what came before. A
// statement whose end tag lies beyond that point has no match, and splitStatements then gives up.
std::vector<RawTag> scanRawTags(const QByteArray& bytes)
{
    std::vector<RawTag> tags;
    qsizetype i = 0;
    while (true) {
        const qsizetype tagOpen = bytes.indexOf('<', i);
        if (tagOpen < 0)
            break;
        const qsizetype tagClose = bytes.indexOf('>', tagOpen + 1);
        if (tagClose < 0 || tagClose + 1 - tagOpen > OfxStatementScanner::kMaximumTagLength)
            break;
        // Tags are compared in upper case, however the file writes them.
        tags.push_back(
            {tagOpen, tagClose + 1, bytes.mid(tagOpen, tagClose + 1 - tagOpen).toUpper()});
        i = tagClose + 1;
    }
    return tags;
}

// Where the tag first stands, in any case; -1 when nowhere.
qsizetype scanIndexOfTag(const QByteArray& bytes, const char* tag, qsizetype from = 0)
{
    const qsizetype length = qsizetype(qstrlen(tag));
    for (qsizetype at = bytes.indexOf('<', from); at >= 0; at = bytes.indexOf('<', at + 1)) {
        if (at + length <= bytes.size() &&
            qstrnicmp(bytes.constData() + at, tag, size_t(length)) == 0)
            return at;
    }
    return -1;
}

// The raw text after a tag up to the next "<" or line break, trimmed.
QByteArray scanRawValue(const QByteArray& bytes, qsizetype from)
{
    qsizetype end = from;
    while (end < bytes.size() && bytes.at(end) != '<' && bytes.at(end) != '\n' &&
           bytes.at(end) != '\r')
        ++end;
    return bytes.mid(from, end - from).trimmed();
}

// Takes out every message-set wrapper that holds nothing any more.
QByteArray scanWithoutEmptySets(QByteArray bytes)
{
    static const char* const sets[] = {"BANKMSGSRSV1", "CREDITCARDMSGSRSV1", "INVSTMTMSGSRSV1"};
    for (const char* set : sets) {
        const QByteArray setOpen = QByteArray("<") + set + ">";
        const QByteArray setClose = QByteArray("</") + set + ">";
        for (qsizetype at = 0; (at = scanIndexOfTag(bytes, setOpen.constData(), at)) >= 0;) {
            qsizetype after = at + setOpen.size();
            while (after < bytes.size() && scanIsSpace(bytes.at(after)))
                ++after;
            if (bytes.mid(after, setClose.size()).toUpper() == setClose)
                bytes.remove(at, after + setClose.size() - at);
            else
                at = after;
        }
    }
    return bytes;
}

} // namespace

// ---- Public -------------------------------------------------------------------------------

QByteArray OfxStatementScanner::structureFile(const QByteArray& bytes)
{
    static constexpr QByteArrayView cdataOpen("<![CDATA[");
    static constexpr QByteArrayView cdataClose("]]>");
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 4);
    bool tagOpen = false;
    bool spacePending = false;
    bool inCdata = false;
    qsizetype cdataEnd = -1;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        // A section is recognised only outside a tag and only if its "]]>" exists. Without one the
        // "<" goes on to the switch and opens an ordinary tag.
        if (!tagOpen && !inCdata && c == '<' &&
            QByteArrayView(bytes).sliced(i).startsWith(cdataOpen)) {
            cdataEnd = bytes.indexOf(cdataClose, i + cdataOpen.size());
            if (cdataEnd >= 0) {
                // The section's text is taken as written: its marks are written as entities,
                // which the value's reading turns back, and entities it holds stay as they are.
                inCdata = true;
                // One less than the marker's length, since the loop adds the last step. For an
                // empty section the next i is then cdataEnd, and the test below closes it at once.
                i += cdataOpen.size() - 1;
                continue;
            }
        }
        if (inCdata && i == cdataEnd) {
            inCdata = false;
            i += cdataClose.size() - 1;
            continue;
        }
        // "A&B <x>" in a section is written as "A&amp;B  &lt;x&gt;", and value() gives "A&B <x>"
        // back. Written bare, the "<" would be listed as a tag.
        if (inCdata && (c == '<' || c == '>' || c == '&')) {
            if (spacePending)
                out.append("  ", 2);
            spacePending = false;
            out.append(c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&amp;");
            continue;
        }
        switch (c) {
        case '<':
            out.append("\n\r\n<", 4);
            tagOpen = true;
            spacePending = false;
            break;
        case '>':
            spacePending = false;
            out.append('>');
            // A ">" that closes no tag is part of the text and gets no line break, which would end
            // the value early.
            if (tagOpen) {
                out.append("\n\r\n", 3);
                tagOpen = false;
            }
            break;
        case '\t':
        case '\n':
        case '\r':
            // Inside a section a line break still parts words.
            spacePending = inCdata;
            break;
        case ' ':
            spacePending = true;
            break;
        default:
            if (spacePending)
                out.append("  ", 2);
            out.append(c);
            spacePending = false;
            break;
        }
    }
    return out;
}

OfxStatementScanner::Result OfxStatementScanner::scan(const QByteArray& fileBytes)
{
    Result result;
    if (fileBytes.isEmpty()) {
        result.refusal.kind = StatementRefusal::NotStatement;
        return result;
    }
    // Text in UTF-16 or UTF-32 is not read as bytes; UTF-8's mark is simply skipped.
    if (fileBytes.startsWith("\xFF\xFE") || fileBytes.startsWith("\xFE\xFF") ||
        fileBytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))) {
        result.refusal.kind = StatementRefusal::Charset;
        return result;
    }
    const QByteArray bytes = fileBytes.startsWith("\xEF\xBB\xBF") ? fileBytes.mid(3) : fileBytes;
    result.normalised = structureFile(bytes);
    // The declaration is looked up in the bytes as received, because structureFile drops the line
    // breaks that end the CHARSET value. The scanner refers to result.normalised, so that text may
    // be moved away only after read() has returned.
    StatementScan scanner(result.normalised, scanSingleByteFallback(bytes));
    Result read = scanner.read();
    read.normalised = std::move(result.normalised);
    // A file of several statements is read one statement at a time; when none of them could
    // be, the file is refused for what its statements lack rather than for being several.
    if (read.refusal.kind == StatementRefusal::SeveralStatements) {
        // A part with a single statement comes back from splitStatements as one file, and the size
        // test then keeps the nested scan from splitting further. When the file cannot be split,
        // the refusal for several statements stands.
        if (const auto parts = splitStatements(fileBytes); parts && parts->size() > 1) {
            std::optional<StatementRefusal> shared;
            for (const QByteArray& part : *parts) {
                const Result partRead = scan(part);
                // One readable part is enough to keep the refusal for several statements. If none
                // can be read, the first part's refusal is reported for the file.
                if (partRead.statement) {
                    shared.reset();
                    break;
                }
                if (!shared)
                    shared = partRead.refusal;
            }
            if (shared)
                read.refusal = *shared;
        }
    }
    return read;
}

// Returns the file itself when it holds at most one statement, otherwise one file per statement in
// file order. Nullopt means that the statements cannot be told apart or bounded: an end tag or
// account id is missing, two have the same key, or one lies inside another.
std::optional<QList<QByteArray>> OfxStatementScanner::splitStatements(const QByteArray& fileBytes)
{
    const std::vector<RawTag> tags = scanRawTags(fileBytes);
    const auto isStatement = [](const QByteArray& text) {
        return text == "<STMTRS>" || text == "<CCSTMTRS>" || text == "<INVSTMTRS>";
    };
    const auto isWrapper = [](const QByteArray& text) {
        return text == "<STMTTRNRS>" || text == "<CCSTMTTRNRS>" || text == "<INVSTMTTRNRS>";
    };
    // Each wrapper's and statement's end tag, matched in one pass; tags.size() for none.
    std::vector<size_t> closes(tags.size(), tags.size());
    {
        // One stack per tag name, so an end tag closes the latest opening of its own name that is
        // still open. "</STMTRS>" is looked up as "<STMTRS>"; end tags of other elements find no
        // entry and are passed over.
        QHash<QByteArray, std::vector<size_t>> open;
        for (size_t i = 0; i < tags.size(); ++i) {
            const QByteArray& text = tags[i].text;
            if (isStatement(text) || isWrapper(text)) {
                open[text].push_back(i);
            } else if (text.startsWith("</")) {
                const auto it = open.find('<' + text.mid(2));
                if (it != open.end() && !it->empty()) {
                    closes[it->back()] = i;
                    it->pop_back();
                }
            }
        }
    }
    const auto closing = [&closes](size_t at) { return closes[at]; };
    const int statements = int(std::count_if(
        tags.cbegin(), tags.cend(), [&](const RawTag& tag) { return isStatement(tag.text); }));
    if (statements <= 1)
        return QList<QByteArray>{fileBytes};

    // Byte offsets into the original file, with end just past the last byte.
    struct Range
    {
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    struct Unit
    {
        Range statement;
        // The transaction wrapper around it; empty when it stands alone.
        Range wrapper;
        QByteArray key;
    };
    std::vector<Range> wrappers;
    std::vector<Unit> units;
    QSet<QByteArray> keys;
    for (size_t i = 0; i < tags.size(); ++i) {
        const QByteArray& text = tags[i].text;
        if (isWrapper(text)) {
            const size_t j = closing(i);
            if (j >= tags.size())
                return std::nullopt;
            wrappers.push_back({tags[i].begin, tags[j].end});
            continue;
        }
        if (!isStatement(text))
            continue;
        const size_t j = closing(i);
        if (j >= tags.size())
            return std::nullopt;
        QByteArray account;
        QByteArray bank;
        QByteArray type;
        QByteArray start;
        QByteArray end;
        bool inList = false;
        for (size_t k = i + 1; k < j; ++k) {
            const QByteArray& tag = tags[k].text;
            // Stays true for the rest of the statement once the list has begun.
            inList = inList || tag == "<BANKTRANLIST>";
            // The bank and type of a row's transfer are another account's.
            QByteArray* field = tag == "<ACCTID>"                ? &account
                                : tag == "<BANKID>" && !inList   ? &bank
                                : tag == "<ACCTTYPE>" && !inList ? &type
                                : tag == "<DTSTART>"             ? &start
                                : tag == "<DTEND>"               ? &end
                                                                 : nullptr;
            // The first value that is not empty counts, so an account id in a later row does not
            // replace the statement's own.
            if (field != nullptr && field->isEmpty())
                *field = scanRawValue(fileBytes, tags[k].end);
        }
        if (account.isEmpty())
            return std::nullopt;
        Unit unit;
        // scanRawValue stops at a line break, so no part holds a "\n" and two different sets of
        // values cannot run together into one key.
        unit.statement = {tags[i].begin, tags[j].end};
        // A bank may give a customer's checking and savings accounts one id, so the id counts
        // with the bank, the kind of statement and the account's type. Statements of one
        // account are told apart by their period: a card company writes one per billing cycle.
        unit.key =
            text + '\n' + bank + '\n' + type.toUpper() + '\n' + account + '\n' + start + '\n' + end;
        // Wrappers were stored in the order they open, so going backwards finds the nearest one
        // that encloses the statement.
        for (auto wrapper = wrappers.crbegin(); wrapper != wrappers.crend(); ++wrapper) {
            if (wrapper->begin < unit.statement.begin && wrapper->end >= unit.statement.end) {
                unit.wrapper = *wrapper;
                break;
            }
        }
        if (keys.contains(unit.key))
            return std::nullopt;
        keys.insert(unit.key);
        units.push_back(unit);
        // Goes on behind the statement. One nested inside it is not collected, and the count after
        // the loop then falls short and refuses the split.
        i = j;
    }
    if (int(units.size()) != statements)
        return std::nullopt;

    // Each OFX document of the file ends with its "</OFX>"; a statement keeps its own document
    // and, when that document has no header of its own, the file's first header.
    std::vector<qsizetype> documentEnds;
    for (const RawTag& tag : tags) {
        if (tag.text == "</OFX>")
            documentEnds.push_back(tag.end);
    }
    const qsizetype firstOfx = scanIndexOfTag(fileBytes, "<OFX>");
    const QByteArray firstHeader = firstOfx > 0 ? fileBytes.left(firstOfx) : QByteArray();

    QList<QByteArray> files;
    for (const Unit& unit : units) {
        qsizetype documentBegin = 0;
        qsizetype documentEnd = fileBytes.size();
        // The ends are in ascending order. With ends at 1000 and 2500, a statement at 1400 gets
        // the document from 1000 to 2500; with no end at all it gets the whole file.
        for (const qsizetype end : documentEnds) {
            if (end <= unit.statement.begin) {
                documentBegin = end;
            } else {
                documentEnd = end;
                break;
            }
        }
        // Every other statement of the document goes: with its wrapper when the wrapper holds
        // nothing of this one, else alone.
        std::vector<Range> cuts;
        for (const Unit& other : units) {
            if (&other == &unit || other.statement.begin < documentBegin ||
                other.statement.end > documentEnd)
                continue;
            // A wrapper shared with this statement must stay, so only the other statement is cut
            // from it. An end of 0 marks a statement without a wrapper.
            const bool ownWrapper =
                other.wrapper.end > 0 && !(other.wrapper.begin == unit.wrapper.begin &&
                                           other.wrapper.end == unit.wrapper.end);
            const Range cut = ownWrapper ? other.wrapper : other.statement;
            // Two other statements in one wrapper name the same cut, which must be listed once: a
            // second pass over it would set the cursor back.
            if (std::none_of(cuts.cbegin(), cuts.cend(),
                             [&cut](const Range& taken) { return taken.begin == cut.begin; }))
                cuts.push_back(cut);
        }
        // The copying below moves forward only and takes what lies between the cuts, so they have
        // to be in order.
        std::sort(cuts.begin(), cuts.end(),
                  [](const Range& a, const Range& b) { return a.begin < b.begin; });
        QByteArray document;
        qsizetype cursor = documentBegin;
        for (const Range& cut : cuts) {
            document.append(fileBytes.mid(cursor, cut.begin - cursor));
            cursor = cut.end;
        }
        document.append(fileBytes.mid(cursor, documentEnd - cursor));
        const qsizetype ownOfx = scanIndexOfTag(document, "<OFX>");
        // Applies only to a document after the first with nothing but white space before its
        // "<OFX>". The borrowed header brings the character set declaration along, which scan()
        // needs to read the new file like the old one.
        if (documentBegin > 0 && ownOfx >= 0 && document.left(ownOfx).trimmed().isEmpty())
            document = firstHeader + document.mid(ownOfx);
        files.append(scanWithoutEmptySets(document));
    }
    return files;
}

} // namespace dorvask
