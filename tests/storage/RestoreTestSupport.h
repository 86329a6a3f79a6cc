#pragma once

// A real profile for the restore tests: made and opened as the program does, given transactions
// of known sums, and read back as a book of row counts and account sums.

#include "schema/DatabaseProvider.h"
#include "support/RawDatabase.h"
#include "support/WaitForIdle.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace dorvask::restoretest {

// What a user would miss first: the rows of the tables that make a book, and every account's
// sum.
struct Book
{
    QStringList counts;
    QStringList accountSums;

    friend bool operator==(const Book&, const Book&) = default;
    // Accounts, categories and the nine fixed transaction types, as every profile starts with.
    [[nodiscard]] bool isComplete() const
    {
        return counts.size() == 4 && counts.at(0) != QLatin1String("balance=0") &&
               counts.at(1) != QLatin1String("category=0") &&
               counts.at(2) == QLatin1String("transactionType=9");
    }
};

inline Book readBook(const QString& databasePath)
{
    if (!QFile::exists(databasePath))
        return {};
    test::RawDatabase database(databasePath);
    Book book;
    for (const char* table : {"balance", "category", "transactionType", "transactions"})
        book.counts << QStringLiteral("%1=%2").arg(
            QLatin1String(table), database.value(QByteArray("SELECT count(*) FROM ") + table));
    book.accountSums = database.rows("SELECT cashFlowPrimaryKey, total(sum) FROM transactions "
                                     "GROUP BY cashFlowPrimaryKey ORDER BY cashFlowPrimaryKey");
    return book;
}

inline QString profileFolder(const QString& documents, const QString& key)
{
    return QDir(documents).filePath(QLatin1Char('.') + key);
}

inline QString databasePath(const QString& documents, const QString& key)
{
    return QDir(profileFolder(documents, key)).filePath(QStringLiteral("database.sql"));
}

// Gives the profile a picture, so that its backup holds an entry before the database.
inline bool addPicture(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("ObjectsData/obj1/images/a.png"));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(3000, 'p')) == 3000;
}

// Opens the profile as the program does (making it when it is new) and lets it go again.
inline bool openAndClose(const QString& key)
{
    const bool opened = DatabaseProvider::open(key) != nullptr;
    return test::waitForBackgroundIdle() && opened;
}

// Adds transactions to the profile's first account, the i-th of sum `firstSum + i`.
inline bool addTransactions(const QString& databasePath, int count, int firstSum)
{
    test::RawDatabase database(databasePath);
    const QByteArray account =
        database.value("SELECT primaryKey FROM balance ORDER BY primaryKey LIMIT 1").toUtf8();
    return !account.isEmpty() &&
           database
               .exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     QByteArray::number(count) +
                     ") INSERT INTO transactions (primaryKey, sum, description, date, "
                     "cashFlowPrimaryKey) SELECT printf('%08X-0000-4000-8000-%012X', i, " +
                     QByteArray::number(firstSum) + "), " + QByteArray::number(firstSum) +
                     " + i, printf('%.60c', 'x'), 700000000 + i, '" + account + "' FROM n;")
               .isEmpty();
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under the folder with a digest of its bytes, to tell a folder that was left alone.
inline QStringList folderPrint(const QString& folder)
{
    QStringList print;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        print << path.mid(folder.size()) + QLatin1Char(' ') +
                     QString::fromLatin1(
                         QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256)
                             .toHex()
                             .left(16));
    }
    print.sort();
    return print;
}

} // namespace dorvask::restoretest
