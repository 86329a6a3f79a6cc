/*
 * Checks that OfxReader turns OFX bytes, in the tag form or as XML, into one and the same tree,
 * and that broken input gives no tree but an error text. Most tests load a fixture file, pass it
 * through the local read() and then query the tree by node, path or outline. Tests that expect a
 * refusal call OfxReader directly, since read() ends the whole run when no tree comes back.
 */
#include "platform/OfxReader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace dorvask;

namespace {

// A missing file ends the process through qFatal: the QVERIFY family returns without a value and
// so cannot be used in a function that returns one.
QByteArray fixture(const char* name)
{
    // DORVASK_OFX_FIXTURES has to expand to a string literal, because it is joined to "/%1" at
    // compile time.
    QFile file(QStringLiteral(DORVASK_OFX_FIXTURES "/%1").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// The tree as an indented outline: names, texts and nesting, nothing of the source's form.
QString outline(const OfxTree& tree, int node, int depth = 0)
{
    // A node NAME with the text AT&T at depth 2 becomes four spaces and "NAME=AT&T". A node
    // without text gets no equals sign, so an empty element and a pure aggregate look alike.
    QString text = QString(depth * 2, u' ') + tree.name(node);
    const QString value = tree.text(node);
    if (!value.isEmpty())
        text += u'=' + value;
    text += u'\n';
    // Children are written in the order the tree gives them, so two trees with the same siblings
    // in another order do not compare equal.
    for (const int child : tree.children(node))
        text += outline(tree, child, depth + 1);
    return text;
}

OfxTree read(const QByteArray& bytes)
{
    QString error;
    std::optional<OfxTree> tree = OfxReader().read(bytes, error);
    if (!tree)
        qFatal("unreadable: %s", qPrintable(error));
    return *tree;
}

} // namespace

class OfxReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void bothFormsGiveTheSameTree();
    void pathReadsStayInsideOneAggregate();
    void headerNamesTheCharacterSet();
    void namesInAnyCaseAndSectionsAsText();
    // QtTest pairs this slot with the next one by the _data suffix and runs that test once for
    // each row; renaming one without the other breaks the pair.
    void badInputIsRefused_data();
    void badInputIsRefused();
};

void OfxReaderTest::bothFormsGiveTheSameTree()
{
    const OfxTree sgml = read(fixture("accountinfo.sgml"));
    const OfxTree xml = read(fixture("accountinfo.xml"));
    QCOMPARE(outline(sgml, sgml.root()), outline(xml, xml.root()));
    // Two trees that were both empty would pass the comparison above, so a count and a value from
    // deep in the tree are checked as well.
    QCOMPARE(sgml.findAll(sgml.root(), u"ACCTINFO").size(), 4);
    QCOMPARE(sgml.value(u"/OFX/SIGNONMSGSRSV1/SONRS/STATUS/CODE"), QStringLiteral("0"));
}

void OfxReaderTest::pathReadsStayInsideOneAggregate()
{
    for (const char* name : {"accountinfo.sgml", "accountinfo.xml"}) {
        const OfxTree tree = read(fixture(name));
        const QList<int> entries = tree.findAll(tree.root(), u"ACCTINFO");
        QCOMPARE(entries.size(), 4);
        // The third of the four entries is cut out as text and read on its own, so paths into it
        // begin at ACCTINFO and not at OFX.
        const QString raw = tree.rawText(entries.at(2));
        QVERIFY(raw.startsWith(QStringLiteral("<ACCTINFO>")));

        QCOMPARE(OfxReader::valueAtPath(raw, u"/ACCTINFO/INVACCTINFO/INVACCTFROM/BROKERID"),
                 QStringLiteral("broker.example.com"));
        QCOMPARE(OfxReader::valueAtPath(raw, u"/ACCTINFO/DESC"), QStringLiteral("Stocks & Bonds"));
        // A path that leads nowhere gives an empty string. QCOMPARE treats null and empty strings
        // as equal, so these checks do not tell a missing element from an empty one.
        QCOMPARE(OfxReader::valueAtPath(raw, u"/ACCTINFO/INVACCTINFO/INVACCTFROM/BANKID"),
                 QString());
        QCOMPARE(OfxReader::valueAtPath(raw, u"/STMTTRN/SIC"), QString());
        // The first entry's broker id is not visible from the third.
        QCOMPARE(OfxReader::valueAtPath(raw, u"/ACCTINFO/BANKACCTINFO/BANKACCTFROM/BANKID"),
                 QString());
    }
}

void OfxReaderTest::headerNamesTheCharacterSet()
{
    const OfxTree statement = read(fixture("statement.sgml"));
    const QList<int> rows = statement.findAll(statement.root(), u"STMTTRN");
    QCOMPARE(rows.size(), 3);
    // Seen from a node, a path may start with a slash and the node's own name, or name the child
    // directly as the check on the second row does.
    QCOMPARE(statement.value(rows.at(0), u"/STMTTRN/NAME"), QStringLiteral("Café Lumière"));
    // An ampersand that starts no entity is the bank's text.
    QCOMPARE(statement.value(rows.at(1), u"NAME"), QStringLiteral("AT&T"));

    // Without a header, the answer is UTF-8 unless the client was told the code page.
    const QByteArray bare = "<OFX><NAME>Caf\xe9</NAME></OFX>";
    QString error;
    // In UTF-8 the byte E9 opens a three-byte sequence, and the "<" after it cannot continue one,
    // so decoding fails. In Windows-1252 the same byte is é.
    QVERIFY(!OfxReader().read(bare, error));
    OfxReader windows;
    windows.setWindows1252ByDefault(true);
    const std::optional<OfxTree> tree = windows.read(bare, error);
    QVERIFY2(tree, qPrintable(error));
    QCOMPARE(tree->value(u"/OFX/NAME"), QStringLiteral("Café"));
}

void OfxReaderTest::namesInAnyCaseAndSectionsAsText()
{
    // Lower-case tags read into the same tree as the upper-case original.
    const OfxTree upper = read(fixture("statement1.sgml"));
    const OfxTree lower = read(fixture("lowercase.sgml"));
    // outline() keeps names as the tree holds them, so this is equal only if the reader brings
    // tags to one case. The search below shows that the name asked for may be in lower case too.
    QCOMPARE(outline(lower, lower.root()), outline(upper, upper.root()));
    QCOMPARE(lower.findAll(lower.root(), u"stmttrn").size(), 2);

    const OfxTree sections = read(fixture("cdata.xml"));
    const QList<int> rows = sections.findAll(sections.root(), u"STMTTRN");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(sections.value(rows.at(0), u"NAME"), QStringLiteral("AT&T <WIRELESS>"));
    // Character data sections are literal: "&amp;" stays as five characters, and "<WIRELESS>" in
    // the name above is text and not a tag.
    QCOMPARE(sections.value(rows.at(0), u"MEMO"), QStringLiteral("Bill &amp; more"));
    QCOMPARE(sections.value(rows.at(1), u"NAME"), QString());
    QCOMPARE(sections.value(rows.at(1), u"MEMO"), QStringLiteral("R&D lab"));
    // An aggregate handed on reads the same again.
    QCOMPARE(OfxReader::valueAtPath(sections.rawText(rows.at(0)), u"/STMTTRN/NAME"),
             QStringLiteral("AT&T <WIRELESS>"));
}

void OfxReaderTest::badInputIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray answer = fixture("accountinfo.sgml");
    // Well-formed apart from its depth: A0 to A69 are closed in reverse order, and with OFX
    // outside and B inside 72 elements are nested.
    QByteArray deep = "OFXHEADER:100\r\n\r\n<OFX>";
    for (int i = 0; i < 70; ++i)
        deep += "<A" + QByteArray::number(i) + ">";
    deep += "<B>x";
    for (int i = 69; i >= 0; --i)
        deep += "</A" + QByteArray::number(i) + ">";
    deep += "</OFX>";

    QByteArray random(4096, '\0');
    // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(61);
    for (char& c : random)
        c = static_cast<char>(generator.bounded(256));

    QTest::newRow("over-long text")
        << QByteArray("<OFX><MEMO>" + QByteArray(70 * 1024, 'a') + "</MEMO></OFX>");
    QTest::newRow("over-long tag") << QByteArray("<OFX><" + QByteArray(70 * 1024, 'A') + "></OFX>");
    QTest::newRow("nested too deeply") << deep;
    QTest::newRow("cut short") << answer.left(answer.size() / 2);
    // Five bytes past the start of the end tag leaves "</ACC" as the last thing in the input. The
    // fixture must keep that tag, or the row would no longer test this cut.
    QTest::newRow("cut inside a tag") << answer.left(answer.indexOf("</ACCTINFORS>") + 5);
    QTest::newRow("random bytes") << random;
    QTest::newRow("not OFX") << QByteArray("<html><body>Maintenance</body></html>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("declaration") << QByteArray("<!DOCTYPE OFX SYSTEM \"x\"><OFX></OFX>");
    // The end tag of A comes while B is still open, which leaves the end tag of B with nothing to
    // close.
    QTest::newRow("stray end tag") << QByteArray("<OFX><A><B>1</A></B></OFX>");
    QTest::newRow("unclosed CDATA") << QByteArray("<OFX><NAME><![CDATA[AT&T</NAME></OFX>");
    // The filler alone has the maximum size, and the two tags add 11 bytes to it.
    QTest::newRow("beyond the answer bound")
        << QByteArray("<OFX>" + QByteArray(ofxlimits::kMaximumAnswerSize, ' ') + "</OFX>");
}

void OfxReaderTest::badInputIsRefused()
{
    QFETCH(QByteArray, bytes);
    QString error;
    // Only the refusal and the presence of a message are checked, so a row also passes when it is
    // refused for another reason than its name says.
    QVERIFY(!OfxReader().read(bytes, error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(OfxReaderTest)
#include "tst_ofxreader.moc"
