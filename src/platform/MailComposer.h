#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTemporaryDir;

namespace dorvask {

struct MailAttachment
{
    // The name the receiver sees ("bugReport.txt"); only its last path part is used.
    QString fileName;
    QString mimeType;
    QByteArray data;

    bool operator==(const MailAttachment&) const = default;
};

struct MailMessage
{
    QStringList recipients;
    QString subject;
    QString body; // plain text
    // An HTML form of the body, for mail programs that show it; the plain text stays the
    // alternative (and is all xdg-email passes on), so it must carry the links written out.
    QString htmlBody;
    QList<MailAttachment> attachments;

    bool operator==(const MailMessage&) const = default;
};

// What became of a mail.
struct MailResult
{
    enum class Status
    {
        Sent,   // handed to the mail program
        Saved,  // written as an .eml file the user can open and send
        Failed, // neither: errorDescription says why
    };

    Status status = Status::Failed;
    QString savedFilePath;    // Saved only
    QString errorDescription; // Failed only; fit to show the user

    bool operator==(const MailResult&) const = default;
};

// Hands mails to the user's mail program. The program holds one composer; tests put a fake in
// its place. Main thread only.
class MailComposer
{
public:
    using Finished = std::function<void(const MailResult&)>;

    virtual ~MailComposer() = default;

    // False when a mail could go nowhere at all; callers tell the user instead of composing.
    [[nodiscard]] virtual bool canSendMail() const = 0;
    // Hands the mail on. `finished` is called exactly once, on the main thread, possibly before
    // send() returns. `parent` is the screen the mail was asked for from.
    virtual void send(const MailMessage& message, QObject* parent, Finished finished) = 0;

    // Never null: the desktop composer until another is set.
    static std::shared_ptr<MailComposer> current();
    // A null argument puts the desktop composer back.
    static void setCurrent(std::shared_ptr<MailComposer> composer);

protected:
    MailComposer() = default;
    MailComposer(const MailComposer&) = default;
    MailComposer& operator=(const MailComposer&) = default;
};

// Gives the mail to the desktop's mail program through xdg-email, with each attachment written
// under its own name into a temporary folder that stays until the composer goes, i.e. until the
// program ends, since the mail program reads the files after xdg-email has returned. When
// xdg-email is missing or fails, the mail is saved as an .eml file in the documents folder.
class DesktopMailComposer final : public MailComposer
{
public:
    explicit DesktopMailComposer(const QString& program = QStringLiteral("xdg-email"));
    ~DesktopMailComposer() override;
    DesktopMailComposer(const DesktopMailComposer&) = delete;
    DesktopMailComposer& operator=(const DesktopMailComposer&) = delete;

    [[nodiscard]] bool canSendMail() const override;
    void send(const MailMessage& message, QObject* parent, Finished finished) override;

    // The program's arguments for the message whose attachments were written to
    // `attachmentPaths`. Recipients that would read as options are left out.
    [[nodiscard]] static QStringList arguments(const MailMessage& message,
                                               const QStringList& attachmentPaths);
    // The message as a MIME file (multipart/mixed, CRLF lines) with the given part boundary,
    // dated now.
    [[nodiscard]] static QByteArray mimeMessage(const MailMessage& message,
                                                const QByteArray& boundary);
    // Writes the message as a new .eml file in the documents folder, named after its subject
    // and never replacing a file that is there.
    [[nodiscard]] static MailResult saveAsEml(const MailMessage& message);

private:
    QString programPath() const;
    // Writes the attachments into a folder of this mail's own; nothing when one cannot be
    // written.
    std::optional<QStringList> writeAttachments(const MailMessage& message);

    QString m_program;
    std::unique_ptr<QTemporaryDir> m_attachmentFolder;
    int m_mailCount = 0;
};

} // namespace dorvask
