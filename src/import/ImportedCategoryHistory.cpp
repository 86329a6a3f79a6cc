/*
 * Builds lookup tables from imported rows in one pass and answers questions about them without
 * touching the database. Each row raises its category's count and, when it carries a code or
 * payee, is also filed under that value. The row's arrival position serves as its age, so the
 * newest-row answers hold only if rows are added newest first. finish() then puts the row lists
 * into rowid order, which the key lists rely on; the queries change nothing.
 */
#include "import/ImportedCategoryHistory.h"

#include <algorithm>

namespace dorvask {

// Files one row under one value. A row without a category still joins the row list, so keysOf()
// returns an entry for it too, but it never competes for newest.
void ImportedCategoryHistory::note(ValueIndex& index, const QString& value, qint64 rowid,
                                   const QString& categoryKey, bool categoryIsNull, qsizetype rank)
{
    index.rows[value].append({rowid, categoryKey});
    if (categoryIsNull)
        return;
    // Rows come newest first, so the first rank met per category is its newest.
    QHash<QString, qsizetype>& newest = index.newest[value];
    // QHash::insert replaces an existing value, so without this check an older row's larger rank
    // would overwrite the newest one.
    if (!newest.contains(categoryKey))
        newest.insert(categoryKey, rank);
}

void ImportedCategoryHistory::addRow(qint64 rowid, const QString& categoryKey, bool categoryIsNull,
                                     const std::optional<QString>& SIC,
                                     const std::optional<QString>& PAYEE)
{
    // The first row gets rank 0, the next 1, and so on. The same rank goes into the overall table
    // and both value tables.
    const qsizetype rank = m_rows++;
    if (!categoryIsNull) {
        ++m_counts[categoryKey];
        if (!m_newest.contains(categoryKey))
            m_newest.insert(categoryKey, rank);
    }
    if (SIC)
        note(m_bySIC, *SIC, rowid, categoryKey, categoryIsNull, rank);
    if (PAYEE)
        note(m_byPAYEE, *PAYEE, rowid, categoryKey, categoryIsNull, rank);
}

void ImportedCategoryHistory::finish()
{
    // Rows that arrived with rowids 9, 4, 7 end up as 4, 7, 9. The ranks are stored separately, so
    // sorting does not disturb them.
    const auto byRowid = [](const RowOfValue& a, const RowOfValue& b) { return a.rowid < b.rowid; };
    for (ValueIndex* index : {&m_bySIC, &m_byPAYEE}) {
        for (QList<RowOfValue>& rows : index->rows)
            std::sort(rows.begin(), rows.end(), byRowid);
    }
}

QStringList ImportedCategoryHistory::keysOf(const ValueIndex& index, const QString& value)
{
    QStringList keys;
    const auto found = index.rows.constFind(value);
    if (found == index.rows.constEnd())
        return keys;
    keys.reserve(found->size());
    for (const RowOfValue& row : *found)
        keys.append(row.categoryKey);
    return keys;
}

QStringList ImportedCategoryHistory::keysBySIC(const QString& SIC) const
{
    return keysOf(m_bySIC, SIC);
}

QStringList ImportedCategoryHistory::keysByPAYEE(const QString& PAYEE) const
{
    return keysOf(m_byPAYEE, PAYEE);
}

qint64 ImportedCategoryHistory::count(const QString& categoryKey) const
{
    return m_counts.value(categoryKey, 0);
}

std::optional<QString> ImportedCategoryHistory::newestOf(const ValueIndex& index,
                                                         const QString& key1, const QString& key2,
                                                         const QString& value)
{
    const auto found = index.newest.constFind(value);
    if (found == index.newest.constEnd())
        return std::nullopt;
    const auto first = found->constFind(key1);
    const auto second = found->constFind(key2);
    const bool hasFirst = first != found->constEnd();
    const bool hasSecond = second != found->constEnd();
    if (!hasFirst && !hasSecond)
        return std::nullopt;
    // With ranks 3 for key1 and 8 for key2, key1 is returned. Each row has a single category, so
    // equal ranks mean that both keys are the same.
    if (hasFirst && (!hasSecond || first.value() <= second.value()))
        return first.key();
    return second.key();
}

std::optional<QString> ImportedCategoryHistory::newestBySIC(const QString& key1,
                                                            const QString& key2,
                                                            const QString& SIC) const
{
    return newestOf(m_bySIC, key1, key2, SIC);
}

std::optional<QString> ImportedCategoryHistory::newestByPAYEE(const QString& key1,
                                                              const QString& key2,
                                                              const QString& PAYEE) const
{
    return newestOf(m_byPAYEE, key1, key2, PAYEE);
}

QStringList ImportedCategoryHistory::newestFirst(const QString& key1, const QString& key2) const
{
    const auto first = m_newest.constFind(key1);
    const auto second = m_newest.constFind(key2);
    const bool hasFirst = first != m_newest.constEnd();
    // The same key given twice counts as one, so it is listed once.
    const bool hasSecond = second != m_newest.constEnd() && key2 != key1;
    if (hasFirst && hasSecond)
        return first.value() < second.value() ? QStringList{key1, key2} : QStringList{key2, key1};
    if (hasFirst)
        return {key1};
    if (hasSecond)
        return {key2};
    return {};
}

} // namespace dorvask
