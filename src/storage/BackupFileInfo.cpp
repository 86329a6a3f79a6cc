/*
 * Turns a parsed backup description, with its file's path and size, into what a list of backups
 * needs: whether a password is set, whether a typed one fits, and the row's text. It works from
 * the values given at construction and does not open the file. A password can be present as a
 * digest or in clear, and hasDigest decides which of the two is compared.
 */
#include "storage/BackupFileInfo.h"

#include "foundation/Formatters.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "storage/BackupFile.h"

#include <QFileInfo>
#include <QLocale>

namespace dorvask {

BackupFileInfo::BackupFileInfo(const QString& path, qint64 size,
                               const BackupDescription& description)
    : filePath(path)
    , fileName(QFileInfo(path).fileName())
    , creationDate(description.creationDate)
    , accountPrimaryKey(description.accountPrimaryKey)
    , accountName(description.accountName)
    , accountPassword(description.accountPassword)
    , accountEmail(description.accountEmail)
    , backupVersion(description.hasManifest ? 2 : 1)
    , fileSize(size)
    , autoCreated(description.autoCreated)
    , accountHashPassword(description.accountHashPassword)
{}

// A digest that matches a null string counts as no password.
bool BackupFileInfo::hasDigest() const
{
    return !accountHashPassword.isEmpty() &&
           !UserAccount::accountHashPassword(accountHashPassword, QString());
}

bool BackupFileInfo::hasPassword() const
{
    return !accountPassword.isEmpty() || hasDigest();
}

bool BackupFileInfo::correctInputPassword(const QString& typed) const
{
    if (hasDigest())
        return UserAccount::accountHashPassword(accountHashPassword, typed);
    if (!accountPassword.isEmpty())
        return accountPassword == typed;
    // With neither a digest nor a clear password, whatever was typed is accepted.
    return true;
}

// The division drops the remainder: 1536 bytes give "1 KB ", and one byte short of a megabyte
// still counts as 1023 kilobytes.
QString BackupFileInfo::sizeString(qint64 bytes)
{
    const QLocale locale;
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = kKilo * kKilo;
    if (bytes < kKilo)
        return locale.toString(bytes) + QStringLiteral(" B ");
    if (bytes < kMega)
        return locale.toString(bytes / kKilo) + QStringLiteral(" KB ");
    return locale.toString(bytes / kMega) + QStringLiteral(" MB ");
}

QString BackupFileInfo::detailString() const
{
    // One formatter for the list: made in the region as it is when the first row is drawn.
    static const Formatters* const formatters = new Formatters();
    QString date = formatters->mediumDateNoTimeString(creationDate);
    if (creationDate.isValid())
        date += QStringLiteral(", ") +
                QLocale().toString(creationDate.toLocalTime().time(), QLocale::ShortFormat);
    const QString line = date + QLatin1Char(' ') + sizeString(fileSize);
    if (!autoCreated)
        return line;
    // Both texts go into one arg call, so a percent sign in the first cannot be taken for a place
    // marker.
    return QStringLiteral("%1 (%2)").arg(line, Strings::text("AutoBackupLabel"));
}

} // namespace dorvask
