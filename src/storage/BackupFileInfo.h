#pragma once

#include <QDateTime>
#include <QString>

namespace dorvask {

struct BackupDescription;

// One backup file of the documents folder as its head describes it.
class BackupFileInfo
{
public:
    BackupFileInfo() = default;
    // Takes the description's values; version 2 for a file that ends with its manifest, else 1.
    BackupFileInfo(const QString& filePath, qint64 fileSize, const BackupDescription& description);

    QString filePath;
    QString fileName;
    QDateTime creationDate;
    QString accountPrimaryKey;
    QString accountName;
    // The PIN in clear of older files; only for the password check, never shown, logged or kept.
    QString accountPassword;
    QString accountEmail;
    qint32 backupVersion = 0;
    qint64 fileSize = 0;
    bool autoCreated = false;
    // The text that passed the check, in memory only, for the restore that follows.
    QString inputPassword;
    // The PIN digest; null in older files.
    QString accountHashPassword;

    // Whether the backup asks for a PIN.
    [[nodiscard]] bool hasPassword() const;
    // Whether the typed text opens the backup: the digest decides when there is one, else the
    // older clear PIN; an unprotected backup takes any text.
    [[nodiscard]] bool correctInputPassword(const QString& typed) const;
    // "<date> <size> <unit> ", and " (<automatic label>)" for an automatic backup.
    [[nodiscard]] QString detailString() const;
    // "<size> <unit> " alone, in the default locale's digits.
    [[nodiscard]] static QString sizeString(qint64 bytes);

private:
    [[nodiscard]] bool hasDigest() const;
};

} // namespace dorvask
