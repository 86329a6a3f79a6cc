#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

class QIODevice;

namespace dorvask {

// The bounds every OFX text from outside is read within. An answer or file beyond one is not
// read at all.
namespace ofxlimits {
inline constexpr qsizetype kMaximumAnswerSize = 16 * 1024 * 1024;
inline constexpr qsizetype kMaximumTokenSize = 64 * 1024;
inline constexpr int kMaximumDepth = 64;
} // namespace ofxlimits

// Reads an OFX answer or statement file from a device, never more than the answer bound.
class OfxByteSource
{
public:
    // The whole content; nullopt with error set when the device cannot be read or holds more
    // than the bound.
    [[nodiscard]] static std::optional<QByteArray> readAll(QIODevice& device, QString& error);
    [[nodiscard]] static std::optional<QByteArray> readFile(const QString& path, QString& error);
};

// One OFX document or aggregate as a tree of elements. Both forms read into the same tree: the
// SGML form of OFX 1.x, where elements holding text need no end tag, and the XML form of 2.x.
// Element names are matched without regard to case and kept in upper case; texts are read
// trimmed, with the predefined entities replaced and CDATA sections taken as they stand. Each
// element keeps where it stood in the source, so an aggregate's raw text can be handed on and read
// again by itself.
class OfxTree
{
public:
    static constexpr int kNone = -1;

    // The root element; kNone for an empty tree.
    [[nodiscard]] int root() const { return m_nodes.empty() ? kNone : 0; }
    [[nodiscard]] QString name(int node) const;
    // The element's own text; empty for an aggregate and for kNone.
    [[nodiscard]] QString text(int node) const;
    // The element as it stood in the source, from its start tag to its end (its end tag where
    // it has one).
    [[nodiscard]] QString rawText(int node) const;
    // The first direct child of that name; kNone when there is none.
    [[nodiscard]] int child(int node, QStringView name) const;
    // Direct children, all or only those of that name, in document order.
    [[nodiscard]] QList<int> children(int node) const;
    [[nodiscard]] QList<int> children(int node, QStringView name) const;
    // The first element of that name below the node, depth first; kNone when there is none.
    [[nodiscard]] int find(int node, QStringView name) const;
    // Every element of that name below the node, in document order (not below one another).
    [[nodiscard]] QList<int> findAll(int node, QStringView name) const;
    // The text at a path inside the node: "/STMTTRN/SIC" names the node itself first, then
    // each child on the way; "BANKACCTFROM/ACCTID" starts below the node. "" when any step is
    // missing.
    [[nodiscard]] QString value(int node, QStringView path) const;
    // As value() from the root.
    [[nodiscard]] QString value(QStringView path) const { return value(root(), path); }

private:
    friend class OfxTreeBuilder;

    struct Node
    {
        int name = 0;
        int parent = kNone;
        int firstChild = kNone;
        int lastChild = kNone;
        int next = kNone;
        qsizetype begin = 0;
        qsizetype end = 0;
        qsizetype textBegin = 0;
        qsizetype textEnd = 0;
    };

    [[nodiscard]] bool valid(int node) const
    {
        return node >= 0 && node < static_cast<int>(m_nodes.size());
    }
    [[nodiscard]] int nameId(QStringView name) const;

    QString m_text;
    std::vector<QString> m_names;
    std::vector<Node> m_nodes;
};

// Turns OFX bytes or text into a tree, or says why it cannot. Every failure is an error text;
// nothing is read halfway.
class OfxReader
{
public:
    // The character set of an answer whose header names none: UTF-8, or Windows-1252 once
    // the client was told "CodePage=4".
    void setWindows1252ByDefault(bool windows1252) { m_windows1252 = windows1252; }

    // A whole answer or file: the SGML header ("OFXHEADER:100") or the XML declaration decides
    // the form and the character set, and the root must be a complete <OFX> element.
    [[nodiscard]] std::optional<OfxTree> read(const QByteArray& bytes, QString& error) const;
    // One aggregate's text on its own, as rawText() gave it.
    [[nodiscard]] static std::optional<OfxTree> readAggregate(const QString& text, QString& error);
    // The text at a path ("/ACCTINFO/INVACCTINFO/INVACCTFROM/BROKERID") of an aggregate's text;
    // "" when the text cannot be read or has no such element.
    [[nodiscard]] static QString valueAtPath(const QString& aggregate, QStringView path);

private:
    bool m_windows1252 = false;
};

} // namespace dorvask
