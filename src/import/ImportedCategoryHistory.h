#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace dorvask {

// The register's imported rows as the category guesses weigh them, read once for a whole
// statement: which categories the rows of a merchant code or payee went to, how many imported
// rows each category has, and which of two categories holds the newest such row. Every answer
// is the one the guesses' single-row queries give; only category keys are kept here, so the
// caller resolves them as those queries do.
class ImportedCategoryHistory
{
public:
    // One imported row. Rows are handed over newest first (date descending, then rowid), the
    // order in which the register ranks them. A null key is a row without a category (it
    // matches no key); a row without its statement record has no code and no payee.
    void addRow(qint64 rowid, const QString& categoryKey, bool categoryIsNull,
                const std::optional<QString>& SIC, const std::optional<QString>& PAYEE);
    // Call once after the last row.
    void finish();

    // The category keys of the rows with the code (or payee), one per row, in rowid order.
    [[nodiscard]] QStringList keysBySIC(const QString& SIC) const;
    [[nodiscard]] QStringList keysByPAYEE(const QString& PAYEE) const;
    // How many imported rows have the category.
    [[nodiscard]] qint64 count(const QString& categoryKey) const;
    // The key of the newest row with the code (or payee) among the two categories; nothing
    // when neither has one.
    [[nodiscard]] std::optional<QString> newestBySIC(const QString& key1, const QString& key2,
                                                     const QString& SIC) const;
    [[nodiscard]] std::optional<QString> newestByPAYEE(const QString& key1, const QString& key2,
                                                       const QString& PAYEE) const;
    // The two keys, newest row first, each listed only when it has a row.
    [[nodiscard]] QStringList newestFirst(const QString& key1, const QString& key2) const;

private:
    struct RowOfValue
    {
        qint64 rowid = 0;
        QString categoryKey;
    };
    struct ValueIndex
    {
        QHash<QString, QList<RowOfValue>> rows;
        // The rank of the newest row of each category with the value; a smaller rank is newer.
        QHash<QString, QHash<QString, qsizetype>> newest;
    };

    static void note(ValueIndex& index, const QString& value, qint64 rowid,
                     const QString& categoryKey, bool categoryIsNull, qsizetype rank);
    [[nodiscard]] static QStringList keysOf(const ValueIndex& index, const QString& value);
    [[nodiscard]] static std::optional<QString> newestOf(const ValueIndex& index,
                                                         const QString& key1, const QString& key2,
                                                         const QString& value);

    ValueIndex m_bySIC;
    ValueIndex m_byPAYEE;
    QHash<QString, qint64> m_counts;
    QHash<QString, qsizetype> m_newest;
    qsizetype m_rows = 0;
};

} // namespace dorvask
