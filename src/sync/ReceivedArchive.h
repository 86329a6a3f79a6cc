#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <optional>

namespace dorvask {

// Decodes one whole archive a peer sent for the table (its file name's table part): the
// "category" archive holds only categories, every other one only journal records of that table.
// Nothing when the bytes are not such an archive: the whole received set is then refused.
[[nodiscard]] std::optional<QVariantList> decodeReceivedArchive(const QByteArray& data,
                                                                const QString& tableName);

} // namespace dorvask
