/*
 * Checks the text helpers: number parsing, UTF-8 decoding, flattening of line breaks, file name
 * handling and captions fitted to a pixel width. Most tests are tables of input and expected
 * output. Nil here means a null QString, and since Qt's equality treats null and empty texts as
 * the same, the tests that care check isNull separately. The caption tests measure with the same
 * font they pass in, and use shortStringForString to know what the description should look like.
 */
#include "foundation/StringHelpers.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>

#include <clocale>
#include <limits>

using namespace dorvask;
using namespace dorvask::stringhelpers;

class StringHelpersTest : public QObject
{
    Q_OBJECT

private slots:
    void doubleValueIgnoresTheRegion_data();
    void doubleValueIgnoresTheRegion();
    void utf8StringsDecodeOrAnswerNil_data();
    void utf8StringsDecodeOrAnswerNil();
    void deleteTransferPutsASpaceBeforeEveryLine_data();
    void deleteTransferPutsASpaceBeforeEveryLine();
    void fileExtensionsAreClassified_data();
    void fileExtensionsAreClassified();
    void nilTextEqualsOnlyNil_data();
    void nilTextEqualsOnlyNil();
    void sanitizedFileNamesReplaceUnsafeCharacters();
    void shortStringKeepsTheLengthOnOneLine_data();
    void shortStringKeepsTheLengthOnOneLine();

    void captionNeverExceedsItsWidth_data();
    void captionNeverExceedsItsWidth();
    void nameAsWideAsTheWidthComesBackAlone_data();
    void nameAsWideAsTheWidthComesBackAlone();
    void descriptionOfLineBreaksShowsSpaces();

private:
    // Shared by all caption tests, for the call and for the measuring alike. Widths are mostly
    // derived from it at run time, so the checks don't depend on exact glyph sizes.
    QFont m_font{QStringLiteral("DejaVu Sans"), 12};
};

void StringHelpersTest::doubleValueIgnoresTheRegion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    // Reading skips leading white space, takes the longest number and ignores the rest: -3.25e2 is
    // -325 and "xyz" is dropped.
    QTest::newRow("sign, fraction, exponent, tail") << "  -3.25e2xyz" << -325.0;
    QTest::newRow("line breaks before") << "\n\t 42" << 42.0;
    QTest::newRow("unit after") << "12.5 kg" << 12.5;
    QTest::newRow("comma is not a separator") << "1,5" << 1.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    QTest::newRow("fraction only") << ".5" << 0.5;
    QTest::newRow("dot then exponent") << "5.e3" << 5000.0;
    // An exponent counts only with digits after it, so "e+x" is left as tail and the 4 stands.
    QTest::newRow("exponent without digits") << "4e+x" << 4.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("nil") << QString() << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("dot alone") << "." << 0.0;
    QTest::newRow("sign then space") << "- 3" << 0.0;
    // C's strtod would read "inf" as infinity and "0x1A" as 26. Here the first has no digits and
    // gives 0, and the second stops after its leading 0.
    QTest::newRow("no words for infinity") << "inf" << 0.0;
    QTest::newRow("hex is read as 0") << "0x1A" << 0.0;
    // Overflow gives 0, not infinity, so callers never get a non-finite amount from this text.
    QTest::newRow("too large for a double") << "1e999" << 0.0;
    QTest::newRow("too small for a double") << "1e-999" << 0.0;
}

void StringHelpersTest::doubleValueIgnoresTheRegion()
{
    QFETCH(QString, text);
    QFETCH(double, expected);

    // A region whose decimal separator is a comma must not change what a text reads.
    QVERIFY(std::setlocale(LC_ALL, "de_DE.UTF-8"));
    // The locale is process-wide, so it is put back before the comparison: a failing QCOMPARE
    // returns at once and would leave the German one to later tests. The check above also fails
    // where that locale is not installed.
    const double value = doubleValue(text);
    std::setlocale(LC_ALL, "C");
    QCOMPARE(value, expected);
}

void StringHelpersTest::utf8StringsDecodeOrAnswerNil_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QString nil;
    QTest::newRow("empty is not nil") << QByteArray("") << QStringLiteral("");
    // The literal is split because a hex escape swallows every hex digit that follows, and "e" is
    // one.
    QTest::newRow("umlauts") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                           "e")
                             << QStringLiteral("Grüße");
    // U+FFFD is a valid character in its own right, so finding it in the decoded text cannot serve
    // as the sign of a failed decode.
    QTest::newRow("replacement character itself")
        << QByteArray("\xEF\xBF\xBD") << QStringLiteral("\uFFFD");
    QTest::newRow("lone continuation byte") << QByteArray("a\x80") << nil;
    // E2 opens a three-byte sequence, and only two bytes are there.
    QTest::newRow("cut off at the end") << QByteArray("a\xE2\x82") << nil;
    // C0 AF would spell "/" (2F) in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << nil;
    // These bytes would give U+D800, and those of the next row U+110000, one past the last code
    // point.
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << nil;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << nil;
}

void StringHelpersTest::utf8StringsDecodeOrAnswerNil()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    const QString decoded = stringWithUTF8String1(bytes.constData());
    // QCOMPARE alone would accept an empty text where nil is expected, and the reverse.
    QCOMPARE(decoded.isNull(), expected.isNull());
    QCOMPARE(decoded, expected);

    // A null pointer differs from malformed bytes: it gives an empty text, not nil.
    const QString fromNullPointer = stringWithUTF8String1(nullptr);
    QVERIFY(fromNullPointer.isEmpty());
    QVERIFY(!fromNullPointer.isNull());
}

void StringHelpersTest::deleteTransferPutsASpaceBeforeEveryLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Each line gets a leading space and the line feeds go, so the result is one unit longer than
    // the input: "a\nb" has 3 units and " a b" has 4. Even an empty text counts as one line.
    QTest::newRow("empty") << ""
                           << " ";
    QTest::newRow("one line") << "abc"
                              << " abc";
    QTest::newRow("two lines") << "a\nb"
                               << " a b";
    QTest::newRow("empty line between") << "a\n\nb"
                                        << " a  b";
    QTest::newRow("trailing line feed") << "a\n"
                                        << " a ";
}

void StringHelpersTest::deleteTransferPutsASpaceBeforeEveryLine()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(deleteTransfer(text), expected);
}

void StringHelpersTest::fileExtensionsAreClassified_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");

    // The numbers are the results cast to int: 0 for qfx and ofx, 1 for back and bak, 2 for csv, 3
    // for qif, and 4 for everything else. Reordering the values behind them breaks this table.
    QTest::newRow("statement, upper case") << "Statement.QFX" << 0;
    QTest::newRow("statement in a folder") << "/home/x/Downloads/bank.ofx" << 0;
    QTest::newRow("backup") << "x.back" << 1;
    QTest::newRow("short backup, upper case") << "x.BAK" << 1;
    QTest::newRow("csv") << "report.csv" << 2;
    QTest::newRow("last dot counts") << "a.b.qif" << 3;
    QTest::newRow("no extension") << "noextension" << 4;
    QTest::newRow("trailing dot") << "trailingdot." << 4;
    QTest::newRow("extension inside the name") << "ofx.txt" << 4;
    QTest::newRow("nil") << QString() << 4;
}

void StringHelpersTest::fileExtensionsAreClassified()
{
    QFETCH(QString, name);
    QFETCH(int, expected);

    QCOMPARE(int(getFileExtension(name)), expected);
}

void StringHelpersTest::nilTextEqualsOnlyNil_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("expected");

    QTest::newRow("both nil") << QString() << QString() << true;
    // Plain == on QString would call these two equal, so isEqual has to look at nullness itself.
    QTest::newRow("nil and empty") << QString() << QStringLiteral("") << false;
    QTest::newRow("empty and nil") << QStringLiteral("") << QString() << false;
    QTest::newRow("equal texts") << QStringLiteral("Bank") << QStringLiteral("Bank") << true;
    QTest::newRow("case differs") << QStringLiteral("Bank") << QStringLiteral("bank") << false;
}

void StringHelpersTest::nilTextEqualsOnlyNil()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, expected);

    QCOMPARE(isEqual(a, b), expected);
}

void StringHelpersTest::sanitizedFileNamesReplaceUnsafeCharacters()
{
    QCOMPARE(sanitizeFileNameString(QStringLiteral("a/b:c*d")), QStringLiteral("a-b-c-d"));
    // Ten characters in, ten hyphens out: each is replaced on its own, and runs are not merged.
    QCOMPARE(sanitizeFileNameString(QStringLiteral("/\\?%*|\"<>:")), QStringLiteral("----------"));
    // An export name made of a short date and time: Windows refuses both "/" and ":".
    QCOMPARE(sanitizeFileNameString(QStringLiteral("DorvaskExport 12/25/14, 3:45\u202FPM")),
             QStringLiteral("DorvaskExport 12-25-14, 3-45\u202FPM"));
    QCOMPARE(sanitizeFileNameString(QStringLiteral("Bäcker & Söhne.csv")),
             QStringLiteral("Bäcker & Söhne.csv"));
}

void StringHelpersTest::shortStringKeepsTheLengthOnOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("line feed and tab") << "a\nb\tc"
                                       << "a b c";
    // Six different line breaks give six spaces; a carriage return counts like any other.
    QTest::newRow("every other line break")
        << QStringLiteral("\r\v\f\u0085\u2028\u2029") << "      ";
    QTest::newRow("control and format characters")
        << QStringLiteral("a\u0001b\u200Ec\uFEFF") << "a b c ";
    // U+E0001 takes two UTF-16 units and so leaves two spaces. Length is kept in units, which lets
    // positions in the flattened text match the original.
    QTest::newRow("format character beyond the BMP, one space per unit")
        << QStringLiteral("x\U000E0001y") << "x  y";
    // The emoji is a surrogate pair as well, so the replacement must go by character category and
    // not strike surrogates in general.
    QTest::newRow("emoji and accents stay") << QStringLiteral("café 😀") << QStringLiteral("café 😀");
    QTest::newRow("nil gives empty") << QString() << "";
}

void StringHelpersTest::shortStringKeepsTheLengthOnOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const QString oneLine = shortStringForString(text);
    QCOMPARE(oneLine, expected);
    // A nil input must come back as empty but not null, which the comparison above cannot tell
    // apart.
    QVERIFY(!oneLine.isNull());
}

void StringHelpersTest::captionNeverExceedsItsWidth_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<qreal>("extraWidth");

    const QString longText = QStringLiteral("Monthly payment for the flat, including heating");
    const QString emoji = QStringLiteral("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀");
    const QString lines = QStringLiteral("first line\nsecond line\r\nthird\tline");
    // The room beyond the name grows from half a pixel to 400, to move from no description through
    // a cut one towards a complete one.
    for (qreal extra : {0.5, 10.0, 25.0, 40.0, 60.0, 100.0, 160.0, 400.0}) {
        QTest::addRow("long text, %g more than the name", extra) << longText << extra;
        QTest::addRow("emoji, %g more than the name", extra) << emoji << extra;
        QTest::addRow("line breaks, %g more than the name", extra) << lines << extra;
    }
}

void StringHelpersTest::captionNeverExceedsItsWidth()
{
    QFETCH(QString, description);
    QFETCH(qreal, extraWidth);

    const QString name = QStringLiteral("Rent");
    const QFontMetricsF metrics(m_font);
    // Starting from the measured name keeps the extra room meaningful whichever font is really
    // used.
    const qreal width = metrics.horizontalAdvance(name) + extraWidth;
    const QString caption = stringWithDescription(name, description, m_font, width);

    QVERIFY2(metrics.horizontalAdvance(caption) <= width, qPrintable(caption));
    const QString shown = shortStringForString(description);
    // The name alone is a valid answer when no part of the description fits, and there is nothing
    // further to check.
    if (caption == name)
        return;
    QVERIFY2(caption.startsWith(name + QStringLiteral(" (")), qPrintable(caption));
    // Without the dots nothing was cut, so the whole flattened description must stand in the
    // brackets.
    if (!caption.endsWith(QStringLiteral("...)"))) {
        QCOMPARE(caption, name + QStringLiteral(" (") + shown + QStringLiteral(")"));
        return;
    }
    // Removes " (" in front and "...)" behind: "Rent (Mon...)" leaves "Mon".
    const QString kept = caption.mid(name.size() + 2).chopped(4);
    QVERIFY2(!kept.isEmpty() && shown.startsWith(kept), qPrintable(caption));
    QVERIFY2(!kept.back().isHighSurrogate(), "a character was cut in half");
    // The cut uses the room: one more character would not fit.
    QVERIFY(kept.size() < shown.size());
    // The check above keeps this index in range. An emoji needs both its units added, or the
    // longer text would end in half a character and measure wrongly.
    const qsizetype next = shown.at(kept.size()).isHighSurrogate() ? 2 : 1;
    const QString longer =
        name + QStringLiteral(" (") + shown.left(kept.size() + next) + QStringLiteral("...)");
    QVERIFY2(metrics.horizontalAdvance(longer) > width, qPrintable(caption));
}

void StringHelpersTest::nameAsWideAsTheWidthComesBackAlone_data()
{
    QTest::addColumn<qreal>("extraWidth");
    QTest::addColumn<QString>("description");

    QTest::newRow("exactly the width") << 0.0 << QStringLiteral("note");
    // The name is never shortened, so here the result may be wider than the width asked for.
    QTest::newRow("wider than the width") << -20.0 << QStringLiteral("note");
    QTest::newRow("room for no description character") << 5.0 << QStringLiteral("note");
    // Nothing to show means no empty brackets, however much room there is.
    QTest::newRow("empty description") << 400.0 << QStringLiteral("");
    QTest::newRow("nil description") << 400.0 << QString();
    // Every ordered comparison with NaN is false, so a test such as "name >= width" alone would
    // let this width through.
    QTest::newRow("width that is not a number")
        << std::numeric_limits<qreal>::quiet_NaN() << QStringLiteral("note");
}

void StringHelpersTest::nameAsWideAsTheWidthComesBackAlone()
{
    QFETCH(qreal, extraWidth);
    QFETCH(QString, description);

    const QString name = QStringLiteral("Groceries");
    const qreal width = QFontMetricsF(m_font).horizontalAdvance(name) + extraWidth;
    QCOMPARE(stringWithDescription(name, description, m_font, width), name);
}

void StringHelpersTest::descriptionOfLineBreaksShowsSpaces()
{
    const QString name = QStringLiteral("Rent");
    // Four units become four spaces inside the brackets: a description of only line breaks and
    // tabs is not treated as empty. The width of 1000 leaves room for all of it.
    QCOMPARE(stringWithDescription(name, QStringLiteral("\n\t\r\n"), m_font, 1000.0),
             QStringLiteral("Rent (    )"));
}

// Fonts and their metrics need a QGuiApplication, which the guiless main does not create.
QTEST_MAIN(StringHelpersTest)
#include "tst_stringhelpers.moc"
