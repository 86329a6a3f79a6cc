/*
 * Checks how DesktopMailComposer hands a mail to an external program and what it does when that is
 * impossible. A shell script stands in for the program and records its arguments; when it is
 * missing or fails, the mail has to appear as an .eml file in the documents folder. ParsedMail
 * takes the generated MIME text apart again, so headers, parts and decoded contents can be
 * compared one by one. reportMail() supplies the usual message, and sendAndWait() turns the
 * composer's callback into a return value.
 */
#include "foundation/Clock.h"
#include "foundation/DocumentsFolder.h"
#include "platform/MailComposer.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace dorvask;

Q_DECLARE_METATYPE(MailResult::Status)

namespace {

MailMessage reportMail()
{
    MailMessage message;
    message.recipients = {"support@example.org"};
    message.subject = "Dorvask error report";
    // Holds a tab, a space before a line break and a space at a line start, whitespace that
    // careless quoting or wrapping would lose.
    message.body = "What happened:\n\tthe bank said no \n Dorvask 1.2";
    // The length 6 is spelled out, four characters of "log " plus two bytes, because a length
    // taken from the C string would stop at the zero byte. 0xff is not valid UTF-8, so a detour
    // through text would show.
    message.attachments = {{"bugReport.txt", "text/plain", "report\ncontent"},
                           {"ofxLog.txt", "text/plain", QByteArray("log \x00\xff", 6)}};
    return message;
}

// Writes an executable shell script that stands in for the mail program.
QString writeScript(const QTemporaryDir& folder, const QByteArray& body)
{
    const QString path = folder.filePath("mailer.sh");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n" + body);
    // Closed before it is run: the text must be on disk, and Linux refuses to execute a file that
    // is still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Runs the event loop until the composer answers. A missing or repeated answer comes back as
// Failed with its own text, so a caller that expects Failed has to check errorDescription as well.
MailResult sendAndWait(MailComposer& composer, const MailMessage& message)
{
    std::optional<MailResult> result;
    int calls = 0;
    composer.send(message, nullptr, [&](const MailResult& r) {
        result = r;
        ++calls;
    });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 60000))
        return {MailResult::Status::Failed, {}, "no answer"};
    QTest::qWait(50); // a second call would arrive meanwhile
    return calls == 1 ? *result : MailResult{MailResult::Status::Failed, {}, "answered twice"};
}

struct MimePart
{
    QMap<QByteArray, QByteArray> headers;
    QByteArray content; // decoded
};

// Reads a mail written by the composer: the headers, then every part between the boundaries.
struct ParsedMail
{
    QMap<QByteArray, QByteArray> headers;
    QList<MimePart> parts;
    // True when no line feed stands without a carriage return before it.
    bool crlfOnly = false;

    explicit ParsedMail(const QByteArray& mail)
    {
        // Works on a copy because replace() edits in place. "a\r\nb\n" shrinks to "ab\n", and the
        // line feed left over makes the flag false.
        crlfOnly = !QByteArray(mail).replace("\r\n", "").contains('\n');
        const qsizetype headerEnd = mail.indexOf("\r\n\r\n");
        headers = readHeaders(mail.left(headerEnd));
        const QByteArray type = headers.value("Content-Type");
        // 10 is the length of boundary=" and the last character is the closing quote, so
        // multipart/mixed; boundary="=_b" gives =_b. This needs boundary to be the last parameter.
        const QByteArray boundary = type.mid(type.indexOf("boundary=\"") + 10).chopped(1);
        const QList<QByteArray> sections = splitOn(mail.mid(headerEnd + 4), "--" + boundary);
        // The first section is what precedes the first boundary and the last is the rest of the
        // closing one, so both are skipped. A mail with three parts splits into five sections.
        for (qsizetype i = 1; i + 1 < sections.size(); ++i) {
            const QByteArray section = sections.at(i).mid(2); // the CRLF after the boundary
            const qsizetype end = section.indexOf("\r\n\r\n");
            MimePart part;
            part.headers = readHeaders(section.left(end));
            // Decodes as base64 whatever the part's headers say; line breaks inside the data are
            // skipped by fromBase64(). For a nested multipart the content is therefore meaningless
            // and just the headers are of use.
            part.content = QByteArray::fromBase64(section.mid(end + 4));
            parts << part;
        }
        // The mail has to end right after its closing boundary. Otherwise the parts are dropped,
        // and a test that checks their number fails.
        if (!sections.isEmpty() && sections.last() != "--\r\n")
            parts.clear();
    }

    // QByteArray::split() takes a single character, hence this version for longer separators. It
    // returns one piece more than there are separators: "a--b--" split on "--" gives "a", "b" and
    // an empty piece.
    static QList<QByteArray> splitOn(const QByteArray& text, const QByteArray& separator)
    {
        QList<QByteArray> pieces;
        qsizetype from = 0;
        for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
            pieces << text.mid(from, at - from);
            from = at + separator.size();
        }
        pieces << text.mid(from);
        return pieces;
    }

    // Maps header names to values; when a name occurs twice, the later value wins.
    static QMap<QByteArray, QByteArray> readHeaders(const QByteArray& block)
    {
        QMap<QByteArray, QByteArray> map;
        QByteArray last;
        for (const QByteArray& line : block.split('\n')) {
            const QByteArray trimmedLine = line.endsWith('\r') ? line.chopped(1) : line;
            // A line that starts with a space continues the header before it. The space is kept,
            // so a Subject folded over two lines becomes two words with one space between them.
            if (trimmedLine.startsWith(' ')) {
                map[last] += trimmedLine;
                continue;
            }
            const qsizetype colon = trimmedLine.indexOf(": ");
            last = trimmedLine.left(colon);
            map[last] = trimmedLine.mid(colon + 2);
        }
        return map;
    }
};

} // namespace

class MailComposerTest : public QObject
{
    Q_OBJECT

private slots:
    void argumentsCarryEveryPartOfTheMail();
    void programGetsTheAttachmentsAsFilesUnderTheirNames();
    void mailIsSavedWhenTheProgramIsMissingOrFails_data();
    void mailIsSavedWhenTheProgramIsMissingOrFails();
    void emlHoldsHeadersBodyAndAttachments();
    void htmlBodyGoesWithItsPlainAlternative();
    void nonAsciiSubjectIsEncodedAndHeadersStayOneLine();
    void savedMailNeverReplacesAFile();
    void withNoProgramAndNoFolderTheMailCannotGo();
};

void MailComposerTest::argumentsCarryEveryPartOfTheMail()
{
    MailMessage message = reportMail();
    // An address that starts with a dash could be taken for an option by the mail program, so it
    // must be missing from the expected list.
    message.recipients << "--option-looking"
                       << "second@example.org";

    // The paths are passed in separately, as the files are written elsewhere; the attachments
    // inside the message add nothing to the list.
    QCOMPARE(DesktopMailComposer::arguments(message, {"/tmp/a/bugReport.txt", "/tmp/b/ofxLog.txt"}),
             QStringList({"--utf8", "--subject", "Dorvask error report", "--body",
                          "What happened:\n\tthe bank said no \n Dorvask 1.2", "--attach",
                          "/tmp/a/bugReport.txt", "--attach", "/tmp/b/ofxLog.txt",
                          "support@example.org", "second@example.org"}));
}

void MailComposerTest::programGetsTheAttachmentsAsFilesUnderTheirNames()
{
    test::TestDocuments documents;
    QTemporaryDir folder;
    const QString received = folder.filePath("received");
    // Writes each argument followed by a zero byte, since the mail body itself contains line
    // breaks and these could not serve as separators.
    const QString script = writeScript(
        folder,
        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/received\"\n");
    DesktopMailComposer composer(script);
    QVERIFY(composer.canSendMail());

    MailMessage message = reportMail();
    // A name with folder steps must be cut down to its last component, or the file would land
    // outside the composer's own folder.
    message.attachments << MailAttachment{"../../escape.txt", "text/plain", "x"};
    QCOMPARE(sendAndWait(composer, message).status, MailResult::Status::Sent);

    QFile file(received);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(0));
    QCOMPARE(arguments.mid(0, 5), DesktopMailComposer::arguments(message, {}).mid(0, 5));
    // Places 0 to 4 hold --utf8 and the subject and body pairs. Each attachment then takes two
    // places, --attach and its path, so the paths are at 6, 8 and 10 and the recipient follows at
    // 11.
    const QStringList attached = {arguments.value(6), arguments.value(8), arguments.value(10)};
    QCOMPARE(arguments.value(5), "--attach");
    QCOMPARE(QFileInfo(attached.at(0)).fileName(), "bugReport.txt");
    QCOMPARE(QFileInfo(attached.at(1)).fileName(), "ofxLog.txt");
    QCOMPARE(QFileInfo(attached.at(2)).fileName(), "escape.txt");
    QVERIFY(!attached.at(2).contains(".."));
    for (int i = 0; i < 3; ++i) {
        // The script has already ended here, so the attachment files have to outlive the program
        // that was given them.
        QFile attachment(attached.at(i));
        QVERIFY(attachment.open(QIODevice::ReadOnly));
        QCOMPARE(attachment.readAll(), message.attachments.at(i).data);
    }
    QCOMPARE(arguments.value(11), "support@example.org");
    QVERIFY2(QDir(documents.path()).entryList(QDir::Files).isEmpty(), "nothing saved");
}

void MailComposerTest::mailIsSavedWhenTheProgramIsMissingOrFails_data()
{
    QTest::addColumn<bool>("missing");
    // One row fails when the program is started, the other when it has run and returned 3; both
    // must end in the same saved mail.
    QTest::newRow("missing program") << true;
    QTest::newRow("program exits with an error") << false;
}

void MailComposerTest::mailIsSavedWhenTheProgramIsMissingOrFails()
{
    QFETCH(bool, missing);
    test::TestDocuments documents;
    QTemporaryDir folder;
    const QString program =
        missing ? folder.filePath("no-such-mailer") : writeScript(folder, "exit 3\n");
    DesktopMailComposer composer(program);

    const MailResult result = sendAndWait(composer, reportMail());

    QCOMPARE(result.status, MailResult::Status::Saved);
    QCOMPARE(result.savedFilePath, documents.filePath("Dorvask error report.eml"));
    QFile saved(result.savedFilePath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const ParsedMail mail(saved.readAll());
    QCOMPARE(mail.headers.value("Subject"), "Dorvask error report");
    // The body counts as a part, followed by the two attachments.
    QCOMPARE(mail.parts.size(), 3);
}

void MailComposerTest::emlHoldsHeadersBodyAndAttachments()
{
    // Set before the clock, because the QDateTime below is in local time. Berlin is one hour ahead
    // of UTC in early March, hence +0100 in the Date header.
    test::ScopedTimeZone zone("Europe/Berlin");
    ScopedFixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    MailMessage message = reportMail();
    // Copied as it stands, this media type would start a header line of its own. The whole type is
    // expected to give way to application/octet-stream.
    message.attachments << MailAttachment{"data.bin", "evil\r\nX-Header: 1", "\x01\x02"};

    const QByteArray eml = DesktopMailComposer::mimeMessage(message, "=_b");
    const ParsedMail mail(eml);

    QVERIFY(mail.crlfOnly);
    QCOMPARE(mail.headers.value("MIME-Version"), "1.0");
    QCOMPARE(mail.headers.value("Date"), "05 Mar 2024 14:30:00 +0100");
    QCOMPARE(mail.headers.value("To"), "support@example.org");
    QCOMPARE(mail.headers.value("Content-Type"), "multipart/mixed; boundary=\"=_b\"");
    QVERIFY(!mail.headers.contains("X-Header"));
    QCOMPARE(mail.parts.size(), 4);

    QCOMPARE(mail.parts.at(0).headers.value("Content-Type"), "text/plain; charset=UTF-8");
    // Bare line feeds in the body become CRLF, while the tab and the spaces around the breaks
    // stay.
    QCOMPARE(mail.parts.at(0).content, "What happened:\r\n\tthe bank said no \r\n Dorvask 1.2");
    const QList<QByteArray> names = {"bugReport.txt", "ofxLog.txt", "data.bin"};
    for (int i = 0; i < 3; ++i) {
        // Part 0 is the body, so attachment i is part i + 1.
        const MimePart& part = mail.parts.at(i + 1);
        QCOMPARE(part.headers.value("Content-Disposition"),
                 "attachment; filename=\"" + names.at(i) + '"');
        QCOMPARE(part.headers.value("Content-Transfer-Encoding"), "base64");
        QCOMPARE(part.content, message.attachments.at(i).data);
    }
    QCOMPARE(mail.parts.at(1).headers.value("Content-Type"), "text/plain; name=\"bugReport.txt\"");
    QCOMPARE(mail.parts.at(3).headers.value("Content-Type"),
             "application/octet-stream; name=\"data.bin\"");
}

void MailComposerTest::htmlBodyGoesWithItsPlainAlternative()
{
    MailMessage message;
    message.subject = "Links";
    message.body = "Get it: https://example.org/a";
    message.htmlBody = "<p>Get it</p> <a href='https://example.org/a'>https://example.org/a</a>";

    const QByteArray eml = DesktopMailComposer::mimeMessage(message, "=_b");
    const ParsedMail mail(eml);
    // Both versions of the body share one outer part, which is a multipart with a boundary of its
    // own.
    QCOMPARE(mail.parts.size(), 1);
    QCOMPARE(mail.parts.at(0).headers.value("Content-Type"),
             "multipart/alternative; boundary=\"=_alt_b\"");

    // ParsedMail does not look into nested parts, so the raw mail is split on the inner boundary:
    // the text before it, the plain version, the HTML version and the tail. The header that
    // declares the boundary has no dashes in front of it and does not match.
    const QList<QByteArray> sections = ParsedMail::splitOn(eml, "--=_alt_b");
    QCOMPARE(sections.size(), 4);
    QVERIFY(sections.at(3).startsWith("--\r\n"));
    // The order matters: mail readers show the last alternative they support, so HTML has to
    // follow the plain text.
    const QList<QByteArray> expected = {"text/plain; charset=UTF-8", "text/html; charset=UTF-8"};
    const QList<QString> bodies = {message.body, message.htmlBody};
    for (int i = 0; i < 2; ++i) {
        const QByteArray section = sections.at(i + 1).mid(2);
        const qsizetype end = section.indexOf("\r\n\r\n");
        QCOMPARE(ParsedMail::readHeaders(section.left(end)).value("Content-Type"), expected.at(i));
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(section.mid(end + 4))), bodies.at(i));
    }
    // The desktop mail program gets the plain text, links and all.
    QVERIFY(DesktopMailComposer::arguments(message, {}).contains(message.body));
}

void MailComposerTest::nonAsciiSubjectIsEncodedAndHeadersStayOneLine()
{
    MailMessage message;
    // Written out unchanged, the line break would turn the rest of the address into a Bcc header.
    message.recipients = {"a@example.org\r\nBcc: b@example.org"};
    // The 30 repeated letters alone take 60 bytes in UTF-8 and 80 characters in base64, more than
    // one encoded word of at most 75 can hold, so the subject has to be split.
    message.subject =
        QString::fromUtf8("Fehlerbericht für Überweisungen – ") + QString(30, QChar(0x00e4));

    const ParsedMail mail(DesktopMailComposer::mimeMessage(message, "=_b"));

    QVERIFY(!mail.headers.contains("Bcc"));
    const QByteArray subject = mail.headers.value("Subject");
    QVERIFY(subject.startsWith("=?UTF-8?B?"));
    QString decoded;
    for (const QByteArray& word : subject.split(' ')) {
        QVERIFY2(word.size() <= 75, word.constData());
        // The prefix is 10 characters long and the suffix 2, which is what gets cut off before
        // decoding.
        QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        // Each word decodes on its own: no character is cut between two words.
        const QByteArray bytes = QByteArray::fromBase64(word.mid(10).chopped(2));
        // Half a character would decode to a replacement character and come back as different
        // bytes.
        QVERIFY(QString::fromUtf8(bytes).toUtf8() == bytes);
        // Joined without the space, because white space between neighbouring encoded words is not
        // part of the text.
        decoded += QString::fromUtf8(bytes);
    }
    QCOMPARE(decoded, message.subject);
}

void MailComposerTest::savedMailNeverReplacesAFile()
{
    test::TestDocuments documents;
    QFile existing(documents.filePath("Dorvask error report.eml"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();

    const MailResult first = DesktopMailComposer::saveAsEml(reportMail());
    // The name "2" was taken by the first call, so the count goes on to 3.
    const MailResult second = DesktopMailComposer::saveAsEml(reportMail());

    QCOMPARE(first.savedFilePath, documents.filePath("Dorvask error report 2.eml"));
    QCOMPARE(second.savedFilePath, documents.filePath("Dorvask error report 3.eml"));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), "mine");
}

void MailComposerTest::withNoProgramAndNoFolderTheMailCannotGo()
{
    test::TestDocuments documents;
    QTemporaryDir folder;
    QFile blocker(folder.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A documents folder below a plain file can never be made.
    DocumentsFolder::setPath(folder.filePath("file/Documents"));
    DesktopMailComposer composer(folder.filePath("no-such-mailer"));

    // Neither way out is open: the program does not exist and there is no folder to save into.
    QVERIFY(!composer.canSendMail());
    const MailResult result = sendAndWait(composer, reportMail());
    QCOMPARE(result.status, MailResult::Status::Failed);
    // The path has to be in the message, which also tells this failure from the ones sendAndWait()
    // makes up.
    QVERIFY(result.errorDescription.contains(folder.filePath("file/Documents")));
}

QTEST_GUILESS_MAIN(MailComposerTest)
#include "tst_mailcomposer.moc"
