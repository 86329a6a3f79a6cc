#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace dorvask {

// What the program knew of a database file when it last closed it cleanly, kept beside the
// file ("database.sql-closed"). While the file still looks exactly as it did then, nothing has
// written to it since, so the open may skip reading every page for the integrity test and may
// take the totals kept with the record instead of adding up every row again.
//
// The record is removed when the file is opened and written again only by a clean close, so a
// program killed in between leaves none, and the next open checks in full. A record that is
// missing, unreadable, damaged, from another file or from another state of this one is no
// record at all.
class CleanCloseRecord
{
public:
    // How the file looks from outside: enough to see any write by SQLite (its change counter
    // and size), a write in place by another tool (the modification time) and a replaced file
    // (its identity).
    struct Fingerprint
    {
        qint64 size = -1;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        quint32 changeCounter = 0;
        QByteArray firstPageHash;
        QByteArray lastPageHash;
        bool operator==(const Fingerprint&) const = default;
    };

    // Null when the file cannot be read or is no SQLite database.
    [[nodiscard]] static std::optional<Fingerprint> fingerprintOf(const QString& databasePath);
    [[nodiscard]] static QString recordPathFor(const QString& databasePath);

    // The record of the file as it is now, when one was kept and still matches it.
    [[nodiscard]] static std::optional<CleanCloseRecord> readMatching(const QString& databasePath);
    // Removes the record, durably: from here on the file counts as open.
    [[nodiscard]] static bool remove(const QString& databasePath);
    // Fingerprints the closed file and keeps the record durably beside it.
    [[nodiscard]] bool writeFor(const QString& databasePath);

    // When the file was last read in full and found whole; invalid when never.
    qint64 lastFullCheckMs = 0;
    // Rows the program keeps in memory for this file, as the provider wrote them.
    QByteArray keptRows;

private:
    [[nodiscard]] static QByteArray encode(const QString& databasePath,
                                           const Fingerprint& fingerprint,
                                           const CleanCloseRecord& record);
};

} // namespace dorvask
