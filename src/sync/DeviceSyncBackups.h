#pragma once

#include <QString>

namespace dorvask {

// The automatic backups the device sync makes, kept within bounds, and the received backup
// turned into one of the open profile.
namespace devicesyncbackups {

// The user default that lists the backup files the device sync wrote.
[[nodiscard]] QString registryKey();

// Notes the file as a backup of the device sync, then removes the oldest device-sync backups of
// its profile beyond the newest `keep`. Only files noted here and still automatic backups of that
// profile are ever removed: a backup the user made is never touched.
void rememberAndPrune(const QString& path, int keep);

// The profile a received backup is written for, as the profile list describes it.
struct TargetProfile
{
    QString key;
    QString name;
    QString email;
    QString hashPassword;
};

// Writes to `target` a copy of the backup at `source` as a backup of `profile`: the other
// profile's files under this profile's folder, this profile's name, e-mail and PIN digest in the
// description, and a new manifest. The source must be a whole backup of ours: its manifest has to
// match what it holds. False, with nothing at `target`, otherwise.
[[nodiscard]] bool writeAsBackupOf(const QString& source, const QString& target,
                                   const TargetProfile& profile);

} // namespace devicesyncbackups
} // namespace dorvask
