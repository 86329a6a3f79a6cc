/*
 * Turns the bytes of an OFX answer into a tree that can be searched by name and path.
 * OfxReader::read() settles the character set, cuts off the header, decodes, rewrites CDATA
 * sections and passes the text to OfxTreeBuilder, which scans it once with a stack of open
 * elements. The tree owns the text; its nodes store offsets into it and link to each other by
 * index. Missing end tags of SGML leaves are made good while building. Lookups accept kNone and
 * answer with kNone or something empty, so callers can chain them without checks.
 */
#include "platform/OfxReader.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>

namespace dorvask {

namespace {

constexpr QStringView kRootName = u"OFX";

// ASCII letters and digits and four signs. A start tag in which another character follows the name
// directly, apart from a space or "/", is refused by build() as malformed.
bool isNameChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'_' || c == u'-' || c == u':';
}

// Empty text counts as blank too. addText() relies on this to drop the line breaks and indentation
// between tags.
bool isBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// The predefined entities and numeric character references; any other "&" stays as it is, as
// banks write "AT&T" unescaped in the SGML form.
QString decodeEntities(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i + 1);
        // The limit keeps a bare "&" from pairing with a semicolon far along the text. The longest
        // reference to a valid code point without leading zeros, "&#x10FFFF;", has its semicolon
        // at distance 9 and still fits.
        if (semicolon < 0 || semicolon - i > 10) {
            out.append(c);
            ++i;
            continue;
        }
        const QStringView entity = text.mid(i + 1, semicolon - i - 1);
        QString replacement;
        if (entity == u"amp")
            replacement = QStringLiteral("&");
        else if (entity == u"lt")
            replacement = QStringLiteral("<");
        else if (entity == u"gt")
            replacement = QStringLiteral(">");
        else if (entity == u"quot")
            replacement = QStringLiteral("\"");
        else if (entity == u"apos")
            replacement = QStringLiteral("'");
        else if (entity.startsWith(u'#')) {
            bool ok = false;
            // "&#65;" is read as decimal 65 and "&#x41;" as hexadecimal 41, both giving "A". The
            // size test comes first so that "&#;" does not read past its end; its empty number
            // then fails to convert.
            const uint code = entity.size() > 1 && (entity.at(1) == u'x' || entity.at(1) == u'X')
                                  ? entity.mid(2).toUInt(&ok, 16)
                                  : entity.mid(1).toUInt(&ok, 10);
            // Zero, the surrogate range and values above the last Unicode code point are not
            // characters, so such a reference stays as written.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t point = code;
                replacement = QString::fromUcs4(&point, 1);
            }
        }
        // Null means that nothing was recognised. Just the "&" is copied and the scan goes on
        // behind it, so a real entity later in the same stretch is still found.
        if (replacement.isNull()) {
            out.append(c);
            ++i;
            continue;
        }
        out.append(replacement);
        // Continuing after the semicolon decodes each entity once: "&amp;lt;" becomes "&lt;" and
        // not a bare less-than sign.
        i = semicolon + 1;
    }
    return out;
}

// Each CDATA section as plain text: its marks written as the entities text() turns back, and
// entities it holds kept as they are. Nullopt when a section does not close.
std::optional<QString> withSectionsAsText(QString text, QString& error)
{
    static const QString open = QStringLiteral("<![CDATA[");
    static const QString close = QStringLiteral("]]>");
    // This has to happen before the tree is built, because the builder refuses tags that start
    // with "!" and would take a less-than sign inside a section for a tag. Offsets, and so
    // rawText(), refer to the rewritten text.
    qsizetype at = text.indexOf(open);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype cursor = 0;
    for (; at >= 0; at = text.indexOf(open, cursor)) {
        const qsizetype end = text.indexOf(close, at + open.size());
        if (end < 0) {
            error = QStringLiteral("The OFX answer is cut short");
            return std::nullopt;
        }
        // The text between sections goes over unchanged. For a section that starts at 1 and holds
        // "A&B", the opening mark takes 9 characters, the content runs from 10 to 12, the closing
        // mark starts at 13 and cursor moves to 16.
        out.append(QStringView(text).mid(cursor, at - cursor));
        // The ampersand is escaped as well: a section's literal "&amp;" becomes "&amp;amp;" here,
        // and text() turns it back into "&amp;". Without this it would shrink to "&".
        for (const QChar c : QStringView(text).mid(at + open.size(), end - at - open.size())) {
            if (c == u'&')
                out.append(QLatin1String("&amp;"));
            else if (c == u'<')
                out.append(QLatin1String("&lt;"));
            else if (c == u'>')
                out.append(QLatin1String("&gt;"));
            else
                out.append(c);
        }
        cursor = end + close.size();
    }
    out.append(QStringView(text).mid(cursor));
    return out;
}

std::optional<QString> decode(QByteArrayView bytes, const QByteArray& charset, QString& error)
{
    // Stateless tells the decoder that this is the whole input, so a multi-byte character cut off
    // at the end is an error and is not held back for a next call.
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        error = QStringLiteral("The OFX text names an unknown character set (%1)")
                    .arg(QString::fromLatin1(charset.left(40)));
        return std::nullopt;
    }
    // The conversion runs when the result is turned into a QString, so hasError() means something
    // only after this line.
    QString text = decoder.decode(bytes);
    // Refused outright, as going on would put replacement characters into payees and memos
    // unnoticed.
    if (decoder.hasError()) {
        error = QStringLiteral("The OFX text is not valid %1").arg(QString::fromLatin1(charset));
        return std::nullopt;
    }
    return text;
}

} // namespace

// ---- Byte source ----------------------------------------------------------------------------

std::optional<QByteArray> OfxByteSource::readAll(QIODevice& device, QString& error)
{
    // A device that is already open is read from its current position, and the device is not
    // closed here in either case.
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The OFX file cannot be read: %1").arg(device.errorString());
        return std::nullopt;
    }
    // One byte more than allowed is requested: a text of exactly the maximum passes, a longer one
    // shows itself without being read to its end.
    QByteArray bytes = device.read(ofxlimits::kMaximumAnswerSize + 1);
    if (bytes.size() > ofxlimits::kMaximumAnswerSize) {
        error = QStringLiteral("The OFX text is longer than %1 bytes")
                    .arg(ofxlimits::kMaximumAnswerSize);
        return std::nullopt;
    }
    // Nothing read although the end is not reached means a read error. An empty file passes with
    // empty bytes, and read() refuses it later because it does not start like an OFX answer.
    if (bytes.isEmpty() && !device.atEnd()) {
        error = QStringLiteral("The OFX file cannot be read: %1").arg(device.errorString());
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> OfxByteSource::readFile(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The OFX file cannot be opened: %1").arg(file.errorString());
        return std::nullopt;
    }
    return readAll(file, error);
}

// ---- Tree ----------------------------------------------------------------------------------

QString OfxTree::name(int node) const
{
    return valid(node) ? m_names[static_cast<size_t>(m_nodes[static_cast<size_t>(node)].name)]
                       : QString();
}

QString OfxTree::text(int node) const
{
    if (!valid(node))
        return {};
    const Node& n = m_nodes[static_cast<size_t>(node)];
    // An aggregate has no text of its own; its children have to be asked.
    if (n.firstChild != kNone || n.textEnd <= n.textBegin)
        return {};
    // Trimming matters in the SGML form, where a leaf without end tag runs up to the next tag and
    // so includes the line break before it.
    const QStringView raw = QStringView(m_text).mid(n.textBegin, n.textEnd - n.textBegin).trimmed();
    if (!raw.contains(u'&'))
        return raw.toString();
    return decodeEntities(raw);
}

QString OfxTree::rawText(int node) const
{
    if (!valid(node))
        return {};
    // The range starts at the element's start tag and includes its end tag if there is one.
    // Entities stay encoded, so the result can be parsed again with readAggregate().
    const Node& n = m_nodes[static_cast<size_t>(node)];
    return m_text.mid(n.begin, n.end - n.begin);
}

// Each distinct name is stored once and nodes carry its position, so the searches below compare
// numbers. kNone says that no element of this name exists in the whole tree, which ends a search
// at once. The query may be in any case.
int OfxTree::nameId(QStringView name) const
{
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return kNone;
}

int OfxTree::child(int node, QStringView name) const
{
    const int id = nameId(name);
    if (!valid(node) || id == kNone)
        return kNone;
    // Looks at direct children and returns the first in document order; find() is the one that
    // goes deeper.
    for (int c = m_nodes[static_cast<size_t>(node)].firstChild; c != kNone;
         c = m_nodes[static_cast<size_t>(c)].next) {
        if (m_nodes[static_cast<size_t>(c)].name == id)
            return c;
    }
    return kNone;
}

QList<int> OfxTree::children(int node) const
{
    QList<int> found;
    if (!valid(node))
        return found;
    for (int c = m_nodes[static_cast<size_t>(node)].firstChild; c != kNone;
         c = m_nodes[static_cast<size_t>(c)].next)
        found.append(c);
    return found;
}

QList<int> OfxTree::children(int node, QStringView name) const
{
    QList<int> found;
    const int id = nameId(name);
    if (!valid(node) || id == kNone)
        return found;
    for (int c = m_nodes[static_cast<size_t>(node)].firstChild; c != kNone;
         c = m_nodes[static_cast<size_t>(c)].next) {
        if (m_nodes[static_cast<size_t>(c)].name == id)
            found.append(c);
    }
    return found;
}

int OfxTree::find(int node, QStringView name) const
{
    const int id = nameId(name);
    if (!valid(node) || id == kNone)
        return kNone;
    // Nodes are stored in document order and a subtree is one contiguous run after its root.
    const qsizetype end = m_nodes[static_cast<size_t>(node)].end;
    // Starting behind the node keeps it from matching itself. The first node that begins at or
    // after the subtree's end stops the search.
    for (size_t i = static_cast<size_t>(node) + 1; i < m_nodes.size(); ++i) {
        if (m_nodes[i].begin >= end)
            break;
        if (m_nodes[i].name == id)
            return static_cast<int>(i);
    }
    return kNone;
}

QList<int> OfxTree::findAll(int node, QStringView name) const
{
    QList<int> found;
    const int id = nameId(name);
    if (!valid(node) || id == kNone)
        return found;
    const qsizetype end = m_nodes[static_cast<size_t>(node)].end;
    // End of the last match. Nodes that begin before it lie inside that match and are passed over,
    // so an element nested in another of the same name is not listed separately. The -1 skips
    // nothing before the first match.
    qsizetype skipUntil = -1;
    for (size_t i = static_cast<size_t>(node) + 1; i < m_nodes.size(); ++i) {
        const Node& n = m_nodes[i];
        if (n.begin >= end)
            break;
        if (n.begin < skipUntil)
            continue;
        if (n.name == id) {
            found.append(static_cast<int>(i));
            skipUntil = n.end;
        }
    }
    return found;
}

QString OfxTree::value(int node, QStringView path) const
{
    if (!valid(node))
        return {};
    QStringView rest = path;
    int current = node;
    // With a leading slash the first step names the node itself: on a STMTTRN node
    // "/STMTTRN/FITID" and "FITID" give the same value, while "/STMTRS/FITID" gives an empty text.
    if (rest.startsWith(u'/')) {
        rest = rest.mid(1);
        const qsizetype slash = rest.indexOf(u'/');
        const QStringView first = slash < 0 ? rest : rest.left(slash);
        if (m_names[static_cast<size_t>(m_nodes[static_cast<size_t>(node)].name)].compare(
                first, Qt::CaseInsensitive) != 0)
            return {};
        rest = slash < 0 ? QStringView() : rest.mid(slash + 1);
    }
    // Each turn goes down to one direct child. "PAYEE/NAME" first takes PAYEE and leaves "NAME",
    // then takes NAME and leaves nothing. An empty path ends with the node's own text.
    while (!rest.isEmpty()) {
        const qsizetype slash = rest.indexOf(u'/');
        const QStringView step = slash < 0 ? rest : rest.left(slash);
        current = child(current, step);
        if (current == kNone)
            return {};
        rest = slash < 0 ? QStringView() : rest.mid(slash + 1);
    }
    return text(current);
}

// ---- Building ------------------------------------------------------------------------------

class OfxTreeBuilder
{
public:
    explicit OfxTreeBuilder(QString text)
    {
        // The text has to be in its final form here, because the nodes refer to it by offset.
        m_tree.m_text = std::move(text);
        // A rough estimate of one element per 24 characters. It sets capacity alone; a wrong guess
        // costs a reallocation or some memory, not correctness.
        m_tree.m_nodes.reserve(static_cast<size_t>(m_tree.m_text.size() / 24));
    }

    // Reads from offset on; on success the tree has one root.
    [[nodiscard]] bool build(qsizetype offset, QString& error)
    {
        const QString& s = m_tree.m_text;
        const qsizetype size = s.size();
        qsizetype p = offset;
        // Each turn consumes one token: a stretch of text, a comment, a processing instruction, an
        // end tag or a start tag. Every branch that goes on moves p forward, so the loop ends.
        while (p < size) {
            if (s.at(p) != u'<') {
                qsizetype next = s.indexOf(u'<', p);
                if (next < 0)
                    next = size;
                if (next - p > ofxlimits::kMaximumTokenSize)
                    return fail(error, QStringLiteral("A text of the OFX answer is too long"));
                if (!addText(p, next, error))
                    return false;
                p = next;
                continue;
            }
            const qsizetype close = s.indexOf(u'>', p + 1);
            if (close < 0 || close - p > ofxlimits::kMaximumTokenSize) {
                // An unclosed tag within the size limit means that the text stopped in the middle;
                // otherwise the tag itself is too long.
                if (close < 0 && size - p <= ofxlimits::kMaximumTokenSize)
                    return fail(error, QStringLiteral("The OFX answer is cut short"));
                return fail(error, QStringLiteral("A tag of the OFX answer is too long"));
            }
            const QStringView tag = QStringView(s).mid(p + 1, close - p - 1);
            if (tag.startsWith(u"!--")) {
                // A comment may contain a greater-than sign, so the close found above need not be
                // its end. The search starts after the four characters that open the comment.
                const qsizetype end = s.indexOf(QStringLiteral("-->"), p + 4);
                if (end < 0)
                    return fail(error, QStringLiteral("The OFX answer is cut short"));
                if (end - p > ofxlimits::kMaximumTokenSize)
                    return fail(error, QStringLiteral("A comment of the OFX answer is too long"));
                p = end + 3;
                continue;
            }
            // Document type declarations end up here, so entities defined by the document are not
            // supported. CDATA sections would too, but read() has replaced them by now, and
            // rawText() gives out the replaced form.
            if (tag.startsWith(u'!'))
                return fail(error, QStringLiteral("The OFX answer holds a declaration, which is "
                                                  "not read"));
            if (tag.startsWith(u'?')) {
                if (!tag.endsWith(u'?'))
                    return fail(error, QStringLiteral("A processing instruction of the OFX "
                                                      "answer is not closed"));
                // The XML declaration and the OFX 2.x processing instruction are skipped here;
                // read() leaves both in the text.
                p = close + 1;
                continue;
            }
            if (tag.startsWith(u'/')) {
                const QStringView name = tag.mid(1).trimmed();
                if (!endElement(name, p, close + 1, error))
                    return false;
            } else {
                qsizetype n = 0;
                while (n < tag.size() && isNameChar(tag.at(n)))
                    ++n;
                // After the name may come nothing, a space or a slash. Whatever follows a space is
                // accepted but not stored, so attributes are lost.
                if (n == 0 || (n < tag.size() && !tag.at(n).isSpace() && tag.at(n) != u'/'))
                    return fail(error, QStringLiteral("The OFX answer holds a malformed tag"));
                const bool empty = tag.endsWith(u'/');
                if (!startElement(tag.left(n), p, close + 1, empty, error))
                    return false;
            }
            p = close + 1;
        }
        return finish(error);
    }

    // Moves the tree out, so it has to be the last call; read() asks tree() and rootClosed()
    // before it.
    [[nodiscard]] OfxTree take() { return std::move(m_tree); }
    [[nodiscard]] const OfxTree& tree() const { return m_tree; }
    // True once the root had its own end tag or was written as an empty element. An end supplied
    // by finish() does not count.
    [[nodiscard]] bool rootClosed() const { return m_rootClosed; }

private:
    using Node = OfxTree::Node;

    static bool fail(QString& error, const QString& text)
    {
        error = text;
        return false;
    }

    Node& node(int index) { return m_tree.m_nodes[static_cast<size_t>(index)]; }

    // Names are kept in upper case, as OFX defines them: some programs write them in lower
    // or mixed case.
    int internName(QStringView name)
    {
        // Because stored names are upper case, read() can compare the root's name directly.
        const QString upper = name.toString().toUpper();
        for (size_t i = 0; i < m_tree.m_names.size(); ++i) {
            if (m_tree.m_names[i] == upper)
                return static_cast<int>(i);
        }
        m_tree.m_names.push_back(upper);
        return static_cast<int>(m_tree.m_names.size() - 1);
    }

    bool hasText(const Node& n) const { return n.textEnd > n.textBegin; }

    // An element of the SGML form that holds text ends where the next tag begins.
    void closeOpenLeaf(qsizetype at)
    {
        if (m_stack.empty())
            return;
        Node& top = node(m_stack.back());
        // An element without text stays open, since the next tag may be its first child. In
        // TRNTYPE with the text DEBIT followed by a DTPOSTED tag, TRNTYPE ends where that tag
        // begins, and the two become siblings.
        if (top.firstChild == OfxTree::kNone && hasText(top)) {
            top.end = at;
            m_stack.pop_back();
        }
    }

    bool startElement(QStringView name, qsizetype begin, qsizetype end, bool empty, QString& error)
    {
        // Has to come first, because it decides which element is the parent of the new one.
        closeOpenLeaf(begin);
        // Elements exist but none is open, so the root has already ended.
        if (m_stack.empty() && !m_tree.m_nodes.empty())
            return fail(error, QStringLiteral("The OFX answer has more than one root element"));
        if (static_cast<int>(m_stack.size()) >= ofxlimits::kMaximumDepth)
            return fail(error, QStringLiteral("The OFX answer is nested too deeply"));
        Node created;
        created.name = internName(name);
        created.begin = begin;
        created.end = end;
        // The position the node will get from push_back() below; the links to it are set
        // beforehand.
        const int index = static_cast<int>(m_tree.m_nodes.size());
        if (!m_stack.empty()) {
            created.parent = m_stack.back();
            Node& parent = node(created.parent);
            if (hasText(parent))
                return fail(error, QStringLiteral("The OFX answer mixes text and elements"));
            // Appending through lastChild keeps siblings in document order without walking the
            // chain.
            if (parent.lastChild != OfxTree::kNone)
                node(parent.lastChild).next = index;
            else
                parent.firstChild = index;
            parent.lastChild = index;
        }
        // This may move the nodes in memory, so the reference to the parent must not be used from
        // here on.
        m_tree.m_nodes.push_back(created);
        if (empty) {
            if (created.parent == OfxTree::kNone)
                m_rootClosed = true;
        } else {
            m_stack.push_back(index);
        }
        return true;
    }

    bool addText(qsizetype begin, qsizetype end, QString& error)
    {
        const QStringView text = QStringView(m_tree.m_text).mid(begin, end - begin);
        if (isBlank(text))
            return true;
        // Blank text has been let through above, so line breaks before and after the root do no
        // harm.
        if (m_stack.empty())
            return fail(error, QStringLiteral("The OFX answer holds text outside its elements"));
        Node& top = node(m_stack.back());
        if (top.firstChild != OfxTree::kNone)
            return fail(error, QStringLiteral("The OFX answer mixes text and elements"));
        if (!hasText(top))
            top.textBegin = begin;
        top.textEnd = end;
        if (top.textEnd - top.textBegin > ofxlimits::kMaximumTokenSize)
            return fail(error, QStringLiteral("A text of the OFX answer is too long"));
        return true;
    }

    bool endElement(QStringView name, qsizetype begin, qsizetype end, QString& error)
    {
        // Looked up and not added: an end tag with a name no element has gives kNone, matches
        // nothing on the stack and ends in one of the errors below.
        const int id = m_tree.nameId(name);
        // Closes leaves until the named element is on top. With STMTTRN holding a TRNAMT that has
        // no end tag, the end tag of STMTTRN first ends TRNAMT where it begins, then ends STMTTRN
        // behind itself. An element with children may not be closed in this way, as its own end
        // tag is compulsory.
        while (!m_stack.empty() && node(m_stack.back()).name != id) {
            Node& top = node(m_stack.back());
            if (top.firstChild != OfxTree::kNone)
                return fail(error, QStringLiteral("An end tag of the OFX answer closes the wrong "
                                                  "element"));
            // An element of the SGML form without text and without end tag.
            top.end = begin;
            m_stack.pop_back();
        }
        if (m_stack.empty())
            return fail(error, QStringLiteral("An end tag of the OFX answer has no start tag"));
        Node& closed = node(m_stack.back());
        closed.end = end;
        if (closed.parent == OfxTree::kNone)
            m_rootClosed = true;
        m_stack.pop_back();
        return true;
    }

    bool finish(QString& error)
    {
        const qsizetype size = m_tree.m_text.size();
        // At the end of the text leaves may still be open and end there. An open element with
        // children means that its end tag did not arrive.
        while (!m_stack.empty()) {
            Node& top = node(m_stack.back());
            if (top.firstChild != OfxTree::kNone)
                return fail(error, QStringLiteral("The OFX answer is cut short"));
            top.end = size;
            m_stack.pop_back();
        }
        if (m_tree.m_nodes.empty())
            return fail(error, QStringLiteral("The text holds no OFX element"));
        return true;
    }

    OfxTree m_tree;
    // Indexes of the open elements, the root first and the innermost last. Indexes stay valid when
    // the node storage grows, which pointers would not.
    std::vector<int> m_stack;
    bool m_rootClosed = false;
};

// ---- Reader --------------------------------------------------------------------------------

std::optional<OfxTree> OfxReader::read(const QByteArray& bytes, QString& error) const
{
    if (bytes.size() > ofxlimits::kMaximumAnswerSize) {
        error = QStringLiteral("The OFX answer is longer than %1 bytes")
                    .arg(ofxlimits::kMaximumAnswerSize);
        return std::nullopt;
    }
    QByteArrayView body(bytes);
    // The configured default. The checks below replace it where the answer says something itself.
    QByteArray charset =
        m_windows1252 ? QByteArrayLiteral("windows-1252") : QByteArrayLiteral("UTF-8");
    // The byte order mark has to go, as the tests below compare the very first characters.
    if (body.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
        charset = QByteArrayLiteral("UTF-8");
    }
    qsizetype start = 0;
    // The cast keeps bytes above 127 from turning negative and then into huge code points.
    while (start < body.size() && QChar::isSpace(static_cast<uchar>(body.at(start))))
        ++start;
    body = body.sliced(start);

    if (body.startsWith("<?xml")) {
        // The declaration is not cut off; the builder skips it as a processing instruction.
        const qsizetype end = body.indexOf("?>");
        if (end < 0 || end > ofxlimits::kMaximumTokenSize) {
            error = QStringLiteral("The XML declaration of the OFX answer is not closed");
            return std::nullopt;
        }
        static const QRegularExpression encoding(
            QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._-]{1,40})[\"']"));
        // The declaration has to be read before its encoding is known. Latin-1 gives each byte a
        // character, so this cannot fail.
        const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(body.first(end)));
        // Without an encoding attribute XML means UTF-8, so the windows-1252 default does not
        // apply here.
        charset = match.hasMatch() ? match.captured(1).toLatin1() : QByteArrayLiteral("UTF-8");
    } else if (body.startsWith("OFXHEADER:")) {
        // The SGML header is made of "KEY:value" lines and reaches to the first tag.
        const qsizetype end = body.indexOf('<');
        if (end < 0) {
            error = QStringLiteral("The OFX answer is cut short");
            return std::nullopt;
        }
        if (end > ofxlimits::kMaximumTokenSize) {
            error = QStringLiteral("The header of the OFX answer is too long");
            return std::nullopt;
        }
        QByteArray encodingName;
        QByteArray charsetName;
        const QList<QByteArray> lines = body.first(end).toByteArray().split('\n');
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            // Trimming also removes the carriage return left by the split: "CHARSET:1252\r" gives
            // the key CHARSET and the value 1252.
            const QByteArray key = line.left(colon).trimmed().toUpper();
            const QByteArray value = line.mid(colon + 1).trimmed().toUpper();
            if (key == "ENCODING")
                encodingName = value;
            else if (key == "CHARSET")
                charsetName = value;
        }
        // ENCODING wins if it says UTF-8. Otherwise CHARSET decides: with USASCII and 1252 the
        // result is windows-1252, and an unlisted value such as NONE keeps the default.
        if (encodingName == "UTF-8" || encodingName == "UTF8")
            charset = QByteArrayLiteral("UTF-8");
        else if (charsetName == "1252" || charsetName == "WINDOWS-1252")
            charset = QByteArrayLiteral("windows-1252");
        else if (charsetName == "ISO-8859-1" || charsetName == "8859-1" || charsetName == "819")
            charset = QByteArrayLiteral("ISO-8859-1");
        // The builder refuses text outside elements, so the header must not reach it.
        body = body.sliced(end);
    } else if (!body.startsWith("<")) {
        // A body that starts with a tag needs no header. Anything else ends here, empty input
        // included.
        error = QStringLiteral("The text is not an OFX answer");
        return std::nullopt;
    }

    std::optional<QString> decoded = decode(body, charset, error);
    if (!decoded)
        return std::nullopt;
    std::optional<QString> text = withSectionsAsText(std::move(*decoded), error);
    if (!text)
        return std::nullopt;
    OfxTreeBuilder builder(std::move(*text));
    if (!builder.build(0, error))
        return std::nullopt;
    const OfxTree& tree = builder.tree();
    if (tree.name(tree.root()) != kRootName) {
        error = QStringLiteral("The text is not an OFX answer");
        return std::nullopt;
    }
    // Catches a text that stops right after the root's start tag: finish() accepts it, because a
    // root without children looks like a leaf.
    if (!builder.rootClosed()) {
        error = QStringLiteral("The OFX answer is cut short");
        return std::nullopt;
    }
    return builder.take();
}

// Takes text that is already decoded, such as a row's rawAggregate. Unlike read() it accepts any
// root element, even a leaf without end tag, and expects no header.
std::optional<OfxTree> OfxReader::readAggregate(const QString& text, QString& error)
{
    if (text.size() > ofxlimits::kMaximumAnswerSize) {
        error = QStringLiteral("The OFX aggregate is too long");
        return std::nullopt;
    }
    OfxTreeBuilder builder(text);
    if (!builder.build(0, error))
        return std::nullopt;
    return builder.take();
}

QString OfxReader::valueAtPath(const QString& aggregate, QStringView path)
{
    // The error is dropped, so an unreadable aggregate and a missing value both give an empty
    // text. The aggregate is parsed anew on each call; for several values readAggregate() saves
    // that work.
    QString error;
    const std::optional<OfxTree> tree = readAggregate(aggregate, error);
    return tree ? tree->value(path) : QString();
}

} // namespace dorvask
