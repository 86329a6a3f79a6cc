#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <optional>

namespace dorvask {

// Decodes one whole change archive a peer sent for the table (its file name's table part): only
// journal records of that table, the category table's included. Nothing when the bytes are not
// such an archive: the whole received set is then refused.
[[nodiscard]] std::optional<QVariantList> decodeReceivedArchive(const QByteArray& data,
                                                                const QString& tableName);
// Decodes the category list of a first sync's category exchange: only categories.
[[nodiscard]] std::optional<QVariantList> decodeReceivedCategoryList(const QByteArray& data);

} // namespace dorvask
