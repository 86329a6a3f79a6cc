#pragma once

// Every row of the kinds a device sync carries, and the attachment files, read straight from a
// profile's database file and folder, so two profiles can be compared row by row.

#include "foundation/Sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace dorvask::test {

// Copies every file below `from` to the same place below `to`.
inline bool copyFolderTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// The kinds compared: each a query whose rows are listed in its order.
inline const QMap<QString, QByteArray>& syncedKinds()
{
    static const QMap<QString, QByteArray> kinds = {
        {QStringLiteral("transactions"), "SELECT * FROM `transactions` ORDER BY 1"},
        {QStringLiteral("repetition rules"), "SELECT * FROM `periodicity` ORDER BY 1"},
        {QStringLiteral("plan items"), "SELECT * FROM `planItem` ORDER BY 1"},
        {QStringLiteral("categories"), "SELECT * FROM `category` ORDER BY 1"},
        {QStringLiteral("accounts"), "SELECT * FROM `balance` ORDER BY 1"},
        {QStringLiteral("account links"),
         "SELECT 'income', * FROM `balanceIncomeCategory` UNION ALL SELECT 'outcome', * FROM "
         "`balanceOutcomeCategory` UNION ALL SELECT 'linked', * FROM `assetsLiabilities` "
         "ORDER BY 1, 2, 3"},
        {QStringLiteral("payees"), "SELECT * FROM `payee` ORDER BY 1"},
        // Which class is the default is each profile's own choice.
        {QStringLiteral("classes"),
         "SELECT `primaryKey`, `name`, `imageName`, `isDeleted` FROM `classType` ORDER BY 1"},
        {QStringLiteral("statement rows"), "SELECT * FROM `ofx` ORDER BY 1"},
        {QStringLiteral("import log"), "SELECT * FROM `importedTransactionLog` ORDER BY 1"},
        {QStringLiteral("bank balances"), "SELECT * FROM `ofxBalance` ORDER BY 1"},
    };
    return kinds;
}

struct ProfileRows
{
    // Rows by kind, each row its columns as text; "attachments" lists each file below the
    // attachment folder with its digest.
    QMap<QString, QStringList> kinds;

    static ProfileRows read(const QString& profileFolder)
    {
        ProfileRows rows;
        sqlite3* db = nullptr;
        const QByteArray path =
            QDir(profileFolder).filePath(QStringLiteral("database.sql")).toUtf8();
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            rows.kinds.insert(QStringLiteral("database"), {QStringLiteral("unreadable")});
            return rows;
        }
        sqlite3_busy_timeout(db, 10000);
        for (auto it = syncedKinds().cbegin(); it != syncedKinds().cend(); ++it) {
            QStringList& list = rows.kinds[it.key()];
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, it.value().constData(), -1, &statement, nullptr) !=
                SQLITE_OK) {
                list.append(QStringLiteral("unreadable"));
                continue;
            }
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList columns;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                    columns.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
                }
                list.append(columns.join(QLatin1Char('|')));
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        const QString attachments = QDir(profileFolder).filePath(QStringLiteral("ObjectsData"));
        QStringList& files = rows.kinds[QStringLiteral("attachments")];
        QDirIterator it(attachments, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile content(file);
            const QByteArray digest =
                content.open(QIODevice::ReadOnly) ? Sha256::hash(content.readAll()) : QByteArray();
            files.append(QDir(attachments).relativeFilePath(file) + QLatin1Char('|') +
                         QString::fromLatin1(digest.toHex()));
        }
        files.sort();
        return rows;
    }

    // Rows only one of the two holds, kind by kind, for a readable failure.
    [[nodiscard]] QStringList differencesFrom(const ProfileRows& other) const
    {
        QStringList only;
        QStringList names = kinds.keys();
        for (const QString& name : other.kinds.keys()) {
            if (!names.contains(name))
                names.append(name);
        }
        for (const QString& kind : std::as_const(names)) {
            const QStringList mine = kinds.value(kind);
            const QStringList theirs = other.kinds.value(kind);
            const QSet<QString> theirSet(theirs.cbegin(), theirs.cend());
            const QSet<QString> mySet(mine.cbegin(), mine.cend());
            for (const QString& row : mine) {
                if (!theirSet.contains(row))
                    only.append(QStringLiteral("%1 here:  %2").arg(kind, row));
            }
            for (const QString& row : theirs) {
                if (!mySet.contains(row))
                    only.append(QStringLiteral("%1 there: %2").arg(kind, row));
            }
        }
        return only;
    }

    // How many rows of the kind.
    [[nodiscard]] qsizetype count(const QString& kind) const { return kinds.value(kind).size(); }

    // Whether every row of `part` is here too.
    [[nodiscard]] bool holdsAllOf(const ProfileRows& part) const
    {
        for (auto it = part.kinds.cbegin(); it != part.kinds.cend(); ++it) {
            const QStringList mine = kinds.value(it.key());
            const QSet<QString> mySet(mine.cbegin(), mine.cend());
            for (const QString& row : it.value()) {
                if (!mySet.contains(row))
                    return false;
            }
        }
        return true;
    }

    // The rows of `part` missing here, leaving out rows of items `base` held already (by their
    // key, the first column), which a merge may have settled either way. Repetition rules are
    // left out too: a rule comes with the row that names it (whose key it is compared by), and
    // an item settled the other way keeps its own rule.
    [[nodiscard]] QStringList missingNewOf(const ProfileRows& part, const ProfileRows& base) const
    {
        const auto keyOf = [](const QString& row) { return row.section(QLatin1Char('|'), 0, 0); };
        QStringList missing;
        for (auto it = part.kinds.cbegin(); it != part.kinds.cend(); ++it) {
            if (it.key() == QLatin1String("repetition rules"))
                continue;
            const QStringList mine = kinds.value(it.key());
            const QSet<QString> mySet(mine.cbegin(), mine.cend());
            QSet<QString> known;
            for (const QString& row : base.kinds.value(it.key()))
                known.insert(keyOf(row));
            for (const QString& row : it.value()) {
                if (!known.contains(keyOf(row)) && !mySet.contains(row))
                    missing.append(QStringLiteral("%1: %2").arg(it.key(), row));
            }
        }
        return missing;
    }

    bool operator==(const ProfileRows& other) const { return kinds == other.kinds; }
};

} // namespace dorvask::test
