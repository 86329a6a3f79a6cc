/*
 * Turns journal objects into change-file bytes and back, and decides which table names and item
 * keys are acceptable. The table list drives the lookups in both directions between class and
 * table, and a key is judged only after its table is found there. encode() and decode() apply the
 * same size limit, so what one produces passes the other's size check. Refused input comes back as
 * an empty, null or false result.
 */
#include "logic/ChangeFile.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "logic/Sync.h"
#include "model/ModelArchive.h"

#include <QRegularExpression>
#include <QVariant>

#include <exception>
#include <new>

namespace dorvask {

const QList<ChangeFile::JournalTable>& ChangeFile::journalTables()
{
    static const QList<JournalTable> tables = {
        {QStringLiteral("payee"), QStringLiteral("Payee")},
        {QStringLiteral("classType"), QStringLiteral("ClassType")},
        {QStringLiteral("category"), QStringLiteral("Categories")},
        {QStringLiteral("balance"), QStringLiteral("Balance")},
        {QStringLiteral("planItem"), QStringLiteral("PlanItem")},
        {QStringLiteral("transactions"), QStringLiteral("Transaction")},
        {QStringLiteral("ofx"), QStringLiteral("Ofx")},
        {QStringLiteral("importedTransactionLog"), QStringLiteral("ImportTransactionLog")},
        {QStringLiteral("ofxBalance"), QStringLiteral("OfxBalance")},
    };
    return tables;
}

QString ChangeFile::tableNameByClassHierarchy(const QStringList& hierarchy)
{
    QString answer = QStringLiteral("");
    for (const JournalTable& table : journalTables()) {
        // There is no early exit, so a later match overwrites an earlier one. If a hierarchy held
        // both "Transaction" and "Ofx", the answer would be "ofx", which stands later in the list.
        if (hierarchy.contains(table.className))
            answer = table.tableName;
    }
    return answer;
}

QString ChangeFile::classByTableName(const QString& tableName)
{
    for (const JournalTable& table : journalTables()) {
        if (table.tableName == tableName)
            return table.className;
    }
    return {};
}

bool ChangeFile::isAcceptedItemId(const QString& tableName, const QString& key)
{
    // An unknown table refuses the key, however well formed it is.
    if (classByTableName(tableName).isEmpty())
        return false;
    if (tableName != QLatin1String("ofx"))
        return isItemKey(key);
    // Statement ids are chosen by the bank and joined with our own keys, so they hold any
    // printable text; they still become file names on the other side.
    constexpr qsizetype kMaxOfxKeyLength = 512;
    // The length counts UTF-16 units, and exactly 512 still passes. Only the two exact dot names
    // are refused, so "..." is accepted.
    if (key.isEmpty() || key.size() > kMaxOfxKeyLength || key == QLatin1String(".") ||
        key == QLatin1String(".."))
        return false;
    for (const QChar c : key) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool ChangeFile::isItemKey(const QString& key)
{
    // \A and \z hold the pattern to the whole string; `$` would also let a trailing newline
    // through. A 36-character UUID fits well within the 64.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9-]{1,64}\\z"));
    return pattern.match(key).hasMatch();
}

AllowedClasses ChangeFile::allowedClasses()
{
    AllowedClasses allowed = modelarchive::allowedClasses();
    allowed.allow(Sync::staticClassName(), [] { return std::make_shared<Sync>(Sync::blank); });
    return allowed;
}

std::optional<QByteArray> ChangeFile::encode(const std::shared_ptr<Archivable>& object)
{
    if (!object)
        return std::nullopt;
    try {
        auto data = KeyedArchiver::archivedData(archivable::toVariant(object),
                                                propertylist::Format::Binary);
        // An archive of exactly the limit passes here and in decode(); one byte more fails in
        // both.
        if (!data || data->size() > kMaxFileBytes)
            return std::nullopt;
        return data;
    } catch (const std::bad_alloc&) {
        logCrash(QStringLiteral("ChangeFile::encode"), QStringLiteral("out of memory"));
    }
    return std::nullopt;
}

std::shared_ptr<Archivable> ChangeFile::decode(const QByteArray& data)
{
    // Checked before unarchiving, so oversized input is refused without being parsed.
    if (data.isEmpty() || data.size() > kMaxFileBytes)
        return nullptr;
    // Built once: the allow-list never changes while the program runs.
    static const AllowedClasses allowed = allowedClasses();
    try {
        return archivable::fromVariant<Archivable>(KeyedUnarchiver::unarchive(data, allowed));
    } catch (const std::bad_alloc&) {
        logCrash(QStringLiteral("ChangeFile::decode"), QStringLiteral("out of memory"));
    }
    return nullptr;
}

} // namespace dorvask
