/*
 * Hands a mail to an external mail program and, where that cannot be done, writes it as an .eml
 * file. send() finds the program, writes the attachments to a temporary folder, starts a process
 * and reports through the callback once that process ends; a failure on the way leads to
 * saveAsEml(), which builds the bytes with mimeMessage() and looks for a free file name. The
 * helpers at the top clean header values, file names and types before they are used. The composer
 * in use sits behind a mutex in a function-local static, while the attachment folder and the mail
 * counter belong to one DesktopMailComposer and last as long as it does.
 */
#include "platform/MailComposer.h"

#include "foundation/Clock.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <mutex>

namespace dorvask {

namespace {

// The mutex guards the pointer alone, not the calls made on the composer it points to.
struct CurrentComposer
{
    std::mutex mutex;
    std::shared_ptr<MailComposer> composer;
};

CurrentComposer& currentComposer()
{
    static CurrentComposer current;
    return current;
}

const QByteArray kCrlf = QByteArrayLiteral("\r\n");

// A line break inside a header value would start a header of its own.
QString singleLine(const QString& value)
{
    QString line = value;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// Control characters, tab included, count as not plain, so a value holding one is encoded. An
// empty text is plain.
bool isPlainAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// A header text, as RFC 2047 encoded words when it is not plain ASCII. Each word carries whole
// characters and stays within the 75 characters a word may have.
QByteArray headerText(const QString& value)
{
    // Cleaned before the ASCII test, because a line break left in would fail it and force an
    // encoding that a plain text does not need.
    const QString line = singleLine(value);
    if (isPlainAscii(line))
        return line.toLatin1();
    const QByteArray utf8 = line.toUtf8();
    // 45 bytes give 60 base64 characters; with 10 characters of prefix and 2 of suffix a full word
    // is 72 long.
    constexpr qsizetype kBytesPerWord = 45;
    QByteArray encoded;
    qsizetype start = 0;
    while (start < utf8.size()) {
        // A three-byte character at bytes 44 to 46 makes the first end step back from 45 to 44, so
        // it moves whole into the next word. The start + 1 bound leaves at least one byte per
        // word, so the outer loop always advances.
        qsizetype end = std::min(start + kBytesPerWord, utf8.size());
        // Never cut a character: continuation bytes look like 10xxxxxx.
        while (end < utf8.size() && end > start + 1 && (uchar(utf8.at(end)) & 0xc0) == 0x80)
            --end;
        // A line break followed by a blank continues the same header. Readers drop white space
        // between two encoded words, so the text joins again without a gap.
        if (!encoded.isEmpty())
            encoded += kCrlf + ' ';
        encoded += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return encoded;
}

// Encodes the data as a whole and cuts afterwards, so padding can occur only at the very end. 100
// bytes become 136 characters, in lines of 76 and 60; empty data gives no line at all.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    constexpr qsizetype kLineLength = 76;
    for (qsizetype i = 0; i < encoded.size(); i += kLineLength)
        lines += encoded.mid(i, kLineLength) + kCrlf;
    return lines;
}

// Mail text travels with CRLF line ends, whatever the text had.
QByteArray canonicalText(const QString& text)
{
    QString crlf = text;
    // The pairs must go first, or the next step would turn one CRLF into two breaks. "a\r\nb\rc"
    // ends as "a\r\nb\r\nc".
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    crlf.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return crlf.toUtf8();
}

// Only the last part of a name, so an attachment name never reaches another folder.
QString attachmentFileName(const QString& name)
{
    QString base = QFileInfo(singleLine(name)).fileName();
    // The name is later placed between double quotes in the MIME headers, where a quote would end
    // it early and a backslash would escape the character after it.
    base.remove(QLatin1Char('"'));
    base.remove(QLatin1Char('\\'));
    // Tested after the removals, since these can leave nothing or bare dots. A name such as
    // "docs/" has no last part and gets the fallback too.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("attachment");
    return base;
}

// Copies only ASCII letters, digits and four punctuation marks, so no quote, semicolon or line
// break from the caller gets into the Content-Type header.
QByteArray mimeTypeOf(const MailAttachment& attachment)
{
    QByteArray type;
    for (QChar c : attachment.mimeType) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            type += char(c.unicode());
        else if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
                 c == QLatin1Char('+'))
            type += char(c.unicode());
    }
    // One slash with something on both sides is required: "text/plain" passes, while "text",
    // "a/b/c" and an empty type fall back.
    if (type.count('/') != 1 || type.startsWith('/') || type.endsWith('/'))
        return QByteArrayLiteral("application/octet-stream");
    return type;
}

// A file name made of the subject's letters, digits, blanks, hyphens and underscores.
QString emlBaseName(const QString& subject)
{
    QString base;
    for (QChar c : subject) {
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
            c == QLatin1Char('_'))
            base += c;
    }
    // The cut at 60 may leave a blank at the end, hence the second trim. "Re: bug / crash" becomes
    // "Re bug crash", and a subject of punctuation alone becomes "Mail".
    base = base.simplified().left(60).trimmed();
    return base.isEmpty() ? QStringLiteral("Mail") : base;
}

MailResult failure(const QString& path, const QString& reason)
{
    MailResult result;
    result.status = MailResult::Status::Failed;
    result.errorDescription = QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
    return result;
}

} // namespace

// Makes the desktop composer on first use, under the lock, so two callers cannot create two. The
// returned pointer shares ownership, so a caller's composer survives a setCurrent() in the
// meantime.
std::shared_ptr<MailComposer> MailComposer::current()
{
    CurrentComposer& current = currentComposer();
    std::lock_guard lock(current.mutex);
    if (!current.composer)
        current.composer = std::make_shared<DesktopMailComposer>();
    return current.composer;
}

void MailComposer::setCurrent(std::shared_ptr<MailComposer> composer)
{
    // Declared outside the block so that the old composer is destroyed after the unlock. A
    // destructor that called current() under the lock would block for good, as the mutex is not
    // recursive.
    std::shared_ptr<MailComposer> previous;
    {
        CurrentComposer& current = currentComposer();
        std::lock_guard lock(current.mutex);
        previous = std::exchange(current.composer, std::move(composer));
    }
    // The old composer (and its attachment folder) goes outside the lock.
}

DesktopMailComposer::DesktopMailComposer(const QString& program)
    : m_program(program)
{}

// Defined here because the header only declares QTemporaryDir, and unique_ptr needs the complete
// type to delete it.
DesktopMailComposer::~DesktopMailComposer() = default;

bool DesktopMailComposer::canSendMail() const
{
    if (!programPath().isEmpty())
        return true;
    return DocumentsFolder::ensureExists() && QFileInfo(DocumentsFolder::path()).isWritable();
}

// An empty callback is replaced by one that does nothing, since calling an empty std::function
// throws. The callback runs before send() returns when the mail is saved straight away, and
// otherwise from the process signals.
void DesktopMailComposer::send(const MailMessage& message, QObject* parent, Finished finished)
{
    // The mail program opens a window of its own, so the asking screen plays no part here.
    Q_UNUSED(parent)
    if (!finished)
        finished = [](const MailResult&) {};
    const QString program = programPath();
    const std::optional<QStringList> attachmentPaths =
        program.isEmpty() ? std::nullopt : writeAttachments(message);
    // Without an application object the process would have no owner and no event loop to deliver
    // its signals.
    if (program.isEmpty() || !attachmentPaths || !QCoreApplication::instance()) {
        logMessage(QStringLiteral("Mail: %1 not usable, saving the mail instead").arg(m_program));
        finished(saveAsEml(message));
        return;
    }

    // Owned by the application, so a mail program still starting when this composer is
    // replaced keeps its process object.
    auto* process = new QProcess(QCoreApplication::instance());
    // The program reads end of file at once instead of waiting for input, and its output does not
    // pile up in the process object.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Takes copies of the message and the callback, as send() has returned by the time this runs,
    // and does not capture the composer, which may be gone. Disconnecting first keeps a later
    // signal from reporting twice; deleteLater() is needed because the process is still emitting.
    auto complete = [process, message, finished](bool handedOver) {
        process->disconnect();
        process->deleteLater();
        if (handedOver) {
            logMessage(QStringLiteral("Mail: handed to the mail program"));
            finished(MailResult{MailResult::Status::Sent, {}, {}});
            return;
        }
        logMessage(QStringLiteral("Mail: the mail program failed, saving the mail instead"));
        finished(saveAsEml(message));
    };
    QObject::connect(process, &QProcess::finished, process,
                     [complete](int exitCode, QProcess::ExitStatus status) {
                         complete(status == QProcess::NormalExit && exitCode == 0);
                     });
    // A process that fails to start emits no finished(), so without this connection the callback
    // would never be called.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [complete](QProcess::ProcessError error) {
                         // A crash is reported by finished() as well.
                         if (error == QProcess::FailedToStart)
                             complete(false);
                     });
    // Comes after the connections, as a failed start may be reported at once. The arguments go as
    // a list with no shell in between, so blanks and quotes in a subject need no escaping.
    process->start(program, arguments(message, *attachmentPaths));
}

QStringList DesktopMailComposer::arguments(const MailMessage& message,
                                           const QStringList& attachmentPaths)
{
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject,
                          QStringLiteral("--body"), message.body};
    for (const QString& path : attachmentPaths)
        arguments << QStringLiteral("--attach") << path;
    for (const QString& recipient : message.recipients) {
        // Trimmed before the hyphen test, so " --attach" is recognised as an option and left out.
        const QString address = recipient.trimmed();
        if (!address.isEmpty() && !address.startsWith(QLatin1Char('-')))
            arguments << address;
    }
    return arguments;
}

QByteArray DesktopMailComposer::mimeMessage(const MailMessage& message, const QByteArray& boundary)
{
    QByteArray mime;
    mime += "MIME-Version: 1.0" + kCrlf;
    mime += "Date: " + Clock::now().toString(Qt::RFC2822Date).toLatin1() + kCrlf;
    QStringList recipients;
    for (const QString& recipient : message.recipients) {
        if (!recipient.trimmed().isEmpty())
            recipients << singleLine(recipient.trimmed());
    }
    if (!recipients.isEmpty())
        mime += "To: " + headerText(recipients.join(QStringLiteral(", "))) + kCrlf;
    mime += "Subject: " + headerText(message.subject) + kCrlf;
    // Mail programs that know this header open the file as a mail still to be sent.
    mime += "X-Unsent: 1" + kCrlf;
    // The boundary is quoted because it may hold an equals sign, which an unquoted parameter value
    // must not.
    mime += "Content-Type: multipart/mixed; boundary=\"" + boundary + '"' + kCrlf;
    mime += kCrlf;

    mime += "--" + boundary + kCrlf;
    if (message.htmlBody.isEmpty()) {
        mime += "Content-Type: text/plain; charset=UTF-8" + kCrlf;
        mime += "Content-Transfer-Encoding: base64" + kCrlf + kCrlf;
        mime += base64Lines(canonicalText(message.body));
    } else {
        // The plain text first: a mail program shows the last form it understands.
        // Not beginning with the outer boundary, so neither line can be taken for the other.
        const QByteArray alternative = "=_alt" + boundary.mid(1);
        // For an outer boundary "=_dorvask_1" the inner one is "=_alt_dorvask_1".
        mime += "Content-Type: multipart/alternative; boundary=\"" + alternative + '"' + kCrlf;
        mime += kCrlf;
        mime += "--" + alternative + kCrlf;
        mime += "Content-Type: text/plain; charset=UTF-8" + kCrlf;
        mime += "Content-Transfer-Encoding: base64" + kCrlf + kCrlf;
        mime += base64Lines(canonicalText(message.body));
        mime += "--" + alternative + kCrlf;
        mime += "Content-Type: text/html; charset=UTF-8" + kCrlf;
        mime += "Content-Transfer-Encoding: base64" + kCrlf + kCrlf;
        mime += base64Lines(canonicalText(message.htmlBody));
        // The inner container has to be closed before the next outer delimiter, or attachments
        // would follow an unfinished part.
        mime += "--" + alternative + "--" + kCrlf;
    }

    for (const MailAttachment& attachment : message.attachments) {
        const QByteArray name = headerText(attachmentFileName(attachment.fileName));
        mime += "--" + boundary + kCrlf;
        mime += "Content-Type: " + mimeTypeOf(attachment) + "; name=\"" + name + '"' + kCrlf;
        mime += "Content-Disposition: attachment; filename=\"" + name + '"' + kCrlf;
        mime += "Content-Transfer-Encoding: base64" + kCrlf + kCrlf;
        mime += base64Lines(attachment.data);
    }
    mime += "--" + boundary + "--" + kCrlf;
    return mime;
}

MailResult DesktopMailComposer::saveAsEml(const MailMessage& message)
{
    // "=_" never occurs in base64 text, so the boundary cannot meet a part's content.
    const QByteArray boundary =
        "=_dorvask_" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray content = mimeMessage(message, boundary);

    const QString folder = DocumentsFolder::path();
    if (!DocumentsFolder::ensureExists())
        return failure(folder, QStringLiteral("the folder cannot be created"));

    // Holds no percent sign, as emlBaseName() drops it, so the chained arg() calls below cannot
    // take part of a subject for a place marker.
    const QString base = emlBaseName(message.subject);
    constexpr int kMaxNames = 1000;
    // Tries "Mail.eml", then "Mail 2.eml" and so on up to "Mail 1000.eml".
    for (int n = 1; n <= kMaxNames; ++n) {
        const QString name =
            n == 1 ? base + QStringLiteral(".eml") : QStringLiteral("%1 %2.eml").arg(base).arg(n);
        const QString path = DocumentsFolder::filePath(name);
        if (path.isEmpty())
            return failure(folder, QStringLiteral("no file name for the mail"));
        if (QFileInfo::exists(path))
            continue;
        // NewOnly makes the open fail when the file exists, which closes the gap between the check
        // above and the creation.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Made by someone else in the meantime: take the next name.
            if (QFileInfo::exists(path))
                continue;
            return failure(path, file.errorString());
        }
        // Writes are buffered, so a full disk may show only at the flush. The reason is read
        // before remove(), which resets the error, and the partial file is deleted so that no
        // truncated mail stays behind.
        if (file.write(content) != content.size() || !file.flush()) {
            const QString reason = file.errorString();
            file.close();
            file.remove();
            return failure(path, reason);
        }
        file.close();
        logMessage(QStringLiteral("Mail: saved as %1").arg(path));
        MailResult result;
        result.status = MailResult::Status::Saved;
        result.savedFilePath = path;
        return result;
    }
    return failure(folder, QStringLiteral("every file name for the mail is taken"));
}

// A name with a slash is taken as a path and checked itself; another is searched for in PATH.
// Empty means not usable. The lookup runs on each call, so a program installed later is found.
QString DesktopMailComposer::programPath() const
{
    if (m_program.contains(QLatin1Char('/'))) {
        const QFileInfo info(m_program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(m_program);
}

// An empty list means there was nothing to write, while nullopt means a failure that sends the
// caller to the .eml file.
std::optional<QStringList> DesktopMailComposer::writeAttachments(const MailMessage& message)
{
    if (message.attachments.isEmpty())
        return QStringList();
    if (!m_attachmentFolder) {
        m_attachmentFolder = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + QStringLiteral("/dorvask-mail-XXXXXX"));
    }
    if (!m_attachmentFolder->isValid()) {
        logMessage(QStringLiteral("Mail: no temporary folder for attachments: %1")
                       .arg(m_attachmentFolder->errorString()));
        return std::nullopt;
    }

    // Each attachment gets a folder of its own, so two of the same name in one mail, or in two
    // mails whose programs are still reading, never meet.
    const QString mailFolder = QString::number(++m_mailCount);
    QStringList paths;
    for (qsizetype i = 0; i < message.attachments.size(); ++i) {
        const MailAttachment& attachment = message.attachments.at(i);
        const QString relativeFolder = mailFolder + QLatin1Char('/') + QString::number(i + 1);
        if (!QDir(m_attachmentFolder->path()).mkpath(relativeFolder)) {
            logMessage(QStringLiteral("Mail: cannot create %1").arg(relativeFolder));
            return std::nullopt;
        }
        const QString path = m_attachmentFolder->filePath(relativeFolder + QLatin1Char('/') +
                                                          attachmentFileName(attachment.fileName));
        QFile file(path);
        // The flush is part of the test because the mail program opens the file by its path and
        // must find all of it there. Files written before a failure stay until the folder goes.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(attachment.data) != attachment.data.size() || !file.flush()) {
            logMessage(QStringLiteral("Mail: cannot write %1: %2").arg(path, file.errorString()));
            return std::nullopt;
        }
        paths << path;
    }
    return paths;
}

} // namespace dorvask
