/*
 * Runs OFX log text, in both the unclosed SGML and the closed XML form, through maskCredentials
 * and checks that user ids and passwords become eight x's while the rest is kept. A table covers
 * the byte form, and a second test ties the string form to it.
 */
#include "foundation/OfxLogMasking.h"

#include <QTest>

using namespace dorvask;

class OfxLogMaskingTest : public QObject
{
    Q_OBJECT

private slots:
    void credentialsReadAsMaskAndTheRestIsKept_data();
    void credentialsReadAsMaskAndTheRestIsKept();
    void textAndBytesAreMaskedAlike();
};

void OfxLogMaskingTest::credentialsReadAsMaskAndTheRestIsKept_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("expected");

    // Without a closing tag the value ends at the line break, and the \r\n itself is kept.
    QTest::newRow("sgml, each value on its own line")
        << QByteArray("<SONRQ>\r\n<USERID>jane.doe\r\n<USERPASS>s3cr3t\r\n<LANGUAGE>ENG\r\n")
        << QByteArray("<SONRQ>\r\n<USERID>xxxxxxxx\r\n<USERPASS>xxxxxxxx\r\n<LANGUAGE>ENG\r\n");
    // The next tag ends a value too. Spaces belong to the value, so "pw 1" disappears whole.
    QTest::newRow("sgml, all on one line")
        << QByteArray("<SONRQ><USERID>jane<USERPASS>pw 1<NEWUSERPASS>pw 2<LANGUAGE>ENG")
        << QByteArray("<SONRQ><USERID>xxxxxxxx<USERPASS>xxxxxxxx<NEWUSERPASS>xxxxxxxx"
                      "<LANGUAGE>ENG");
    QTest::newRow("sgml, value runs to the end of the log")
        << QByteArray("<USERPASS>last words") << QByteArray("<USERPASS>xxxxxxxx");
    // The mask has a fixed length, so it tells neither the length of a value nor whether there was
    // one.
    QTest::newRow("sgml, empty value still hides whether there was one")
        << QByteArray("<USERPASS>\n<X>1") << QByteArray("<USERPASS>xxxxxxxx\n<X>1");
    QTest::newRow("xml, closed on the same line")
        << QByteArray("<USERID>jane</USERID><USERPASS>a b;c</USERPASS>\n<X>1</X>")
        << QByteArray("<USERID>xxxxxxxx</USERID><USERPASS>xxxxxxxx</USERPASS>\n<X>1</X>");
    // With a closing tag everything up to it is the value, line breaks included.
    QTest::newRow("xml, value spread over lines")
        << QByteArray("<USERPASS>\n  two\n  lines\n</USERPASS>")
        << QByteArray("<USERPASS>xxxxxxxx</USERPASS>");
    QTest::newRow("xml, lower case tags")
        << QByteArray("<userid>jane</userid>") << QByteArray("<userid>xxxxxxxx</userid>");
    // A tag counts only if its whole name matches; a longer name, an attribute or a lone closing
    // tag does not start a value.
    QTest::newRow("look-alike tags and other values untouched")
        << QByteArray("<USERIDX>a<USERID2>b<BANKID>123<USERID a>c</NEWUSERPASS>d")
        << QByteArray("<USERIDX>a<USERID2>b<BANKID>123<USERID a>c</NEWUSERPASS>d");
    QTest::newRow("log text around requests")
        << QByteArray("Request 1:\n<USERID>jane\nAnswer: <CODE>0\nRequest 2:\n<USERID>joe")
        << QByteArray("Request 1:\n<USERID>xxxxxxxx\nAnswer: <CODE>0\nRequest 2:\n"
                      "<USERID>xxxxxxxx");
    QTest::newRow("tag cut off at the end") << QByteArray("<USERID") << QByteArray("<USERID");
    QTest::newRow("empty log") << QByteArray() << QByteArray();
}

void OfxLogMaskingTest::credentialsReadAsMaskAndTheRestIsKept()
{
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, expected);

    QCOMPARE(ofxlogmasking::maskCredentials(log), expected);
}

void OfxLogMaskingTest::textAndBytesAreMaskedAlike()
{
    // Non-ASCII text around the tags must come through as it was.
    const QString log =
        QString::fromUtf8("Müller <USERID>jürgen</USERID> Straße\n<USERPASS>pässwort");

    QCOMPARE(ofxlogmasking::maskCredentials(log),
             QString::fromUtf8("Müller <USERID>xxxxxxxx</USERID> Straße\n<USERPASS>xxxxxxxx"));
    // Both overloads must agree after encoding, although ü and ä take two bytes each in UTF-8.
    QCOMPARE(ofxlogmasking::maskCredentials(log.toUtf8()),
             ofxlogmasking::maskCredentials(log).toUtf8());
}

QTEST_GUILESS_MAIN(OfxLogMaskingTest)
#include "tst_ofxlogmasking.moc"
