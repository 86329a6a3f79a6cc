#pragma once

#include <QString>

namespace dorvask {

// Brings a cloud folder that older versions wrote into the layout every common folder-sync
// program carries with its default settings, where no name is hidden:
// "Dorvask/.accounts" becomes "Dorvask/accounts", each profile's change files move from
// "Dorvask/.<KEY>" to "Dorvask/<KEY>", and "Dorvask/.keyvalue" becomes "Dorvask/keyvalue".
// Where both layouts hold one item the newer stays: the preferred record of a change file, the
// later change of a profile record, the new layout's copy of a profile file or of a device's
// shared values. Each old change-file folder is left holding only a change file that older
// versions do not apply and answer by telling their user to update.
//
// The first installation of this version that sees the old layout moves it; the others then
// find nothing to do. An older version still running elsewhere may write into the old layout
// again; what it writes is moved the same way.
class CloudFolderMigration
{
public:
    CloudFolderMigration() = delete;

    // Moves whatever the old layout holds below the cloud folder; next to nothing to do when
    // it holds nothing. Any thread; one migration at a time. False when something could not be
    // moved; it stays where it is and the next call tries again.
    static bool migrate(const QString& container);

    // The item key of the change file left in each old change-file folder.
    [[nodiscard]] static QString updateNoticeKey();
};

} // namespace dorvask
