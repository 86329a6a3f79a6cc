// The imported rows a statement's category guesses weigh, read in one pass per statement
// instead of a few queries per line: with a large register the single-row queries each read
// every transaction, and a statement of a thousand lines asked them thousands of times.

#include "import/ImportedCategoryHistory.h"
#include "import/OfxFileLogic.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QSet>

#include <sqlite3.h>

namespace dorvask {

namespace {

// Newest first in the register's own order of imported rows, so a category's first row is the
// one its tie-breaks look at; rows without a statement record are kept for the counts. Any
// statement key sorts after the empty text, so the few imported rows are read through the key's
// index and sorted, instead of walking every row in date order.
constexpr const char* kImportedHistorySql =
    "SELECT `transactions`.rowid, `transactions`.`categoryPrimaryKey`, `ofx`.`primaryKey` IS "
    "NOT NULL, `ofx`.`SIC`, `ofx`.`PAYEE` FROM `transactions` LEFT JOIN `ofx` ON "
    "`ofx`.`primaryKey` = `transactions`.`ofxId` WHERE `transactions`.`ofxId` > '' "
    "ORDER BY +`transactions`.`date` DESC, `transactions`.rowid";

} // namespace

const ImportedCategoryHistory* OfxFileLogic::history()
{
    GuessAnswers* answers = this->answers();
    if (answers == nullptr)
        return nullptr;
    if (!answers->historyRead) {
        answers->historyRead = true;
        answers->history = readHistory();
    }
    return answers->history.get();
}

std::shared_ptr<const ImportedCategoryHistory> OfxFileLogic::readHistory()
{
    return guarded(
        "readHistory", std::shared_ptr<const ImportedCategoryHistory>(),
        [&]() -> std::shared_ptr<const ImportedCategoryHistory> {
            BaseProvider* store = provider();
            if (store == nullptr)
                return nullptr;
            auto read = std::make_shared<ImportedCategoryHistory>();
            sqlite3* db = store->database();
            const bool complete = forEachRow(kImportedHistorySql, {}, [&](Statement& row) {
                sqlite3_stmt* s = row.get();
                const bool hasRecord = sqlite3_column_int(s, 2) != 0;
                read->addRow(sqlite3_column_int64(s, 0), sqliteColumnString(s, 1, db),
                             sqlite3_column_type(s, 1) == SQLITE_NULL,
                             hasRecord ? std::optional(sqliteColumnString(s, 3, db)) : std::nullopt,
                             hasRecord ? std::optional(sqliteColumnString(s, 4, db))
                                       : std::nullopt);
            });
            // Half a history would guess differently from the register: without
            // all of it the questions go to the register one by one.
            if (!complete)
                return nullptr;
            read->finish();
            return read;
        });
}

const QHash<QString, QString>* OfxFileLogic::keyWordRows()
{
    GuessAnswers* answers = this->answers();
    if (answers == nullptr)
        return nullptr;
    if (!answers->keyWordRowsRead) {
        answers->keyWordRowsRead = true;
        answers->keyWordRows = guarded(
            "keyWordRows", std::optional<QHash<QString, QString>>(),
            [&]() -> std::optional<QHash<QString, QString>> {
                BaseProvider* store = provider();
                if (store == nullptr)
                    return std::nullopt;
                QHash<QString, QString> rows;
                if (!forEachRow(
                        "SELECT `keyWord`, `categoryId` FROM `keyWords`", {}, [&](Statement& row) {
                            rows.insert(sqliteColumnString(row.get(), 0, store->database()),
                                        sqliteColumnString(row.get(), 1, store->database()));
                        }))
                    return std::nullopt;
                return rows;
            });
    }
    return answers->keyWordRows ? &*answers->keyWordRows : nullptr;
}

OfxFileLogic::CategoryPtr OfxFileLogic::categoryOfKey(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    GuessAnswers* answers = this->answers();
    if (answers != nullptr) {
        if (const auto known = answers->categories.constFind(key);
            known != answers->categories.constEnd())
            return known.value();
    }
    BaseProvider* store = provider();
    auto* categories = store != nullptr ? store->logicFor<CategoryLogic, Categories>() : nullptr;
    CategoryPtr category = categories != nullptr
                               ? std::dynamic_pointer_cast<Categories>(categories->getObject(key))
                               : nullptr;
    if (answers != nullptr)
        answers->categories.insert(key, category);
    return category;
}

OfxFileLogic::CategoryList OfxFileLogic::categoriesOnSide(const QStringList& keys, bool income)
{
    CategoryList found;
    for (const QString& key : keys) {
        const CategoryPtr category = categoryOfKey(key);
        if (category && category->isIncome() == income)
            found.append(category);
    }
    return found;
}

OfxFileLogic::CategoryList OfxFileLogic::payeeCategoriesOf(const QStringList& keys,
                                                           const CategoryList& categoryArray,
                                                           bool income)
{
    QSet<QString> allowed;
    for (const auto& candidate : categoryArray) {
        if (candidate && !candidate->primaryKey().isEmpty())
            allowed.insert(candidate->primaryKey());
    }
    CategoryList found;
    QSet<QString> listed;
    for (const QString& key : keys) {
        if (listed.contains(key) || (!allowed.isEmpty() && !allowed.contains(key)))
            continue;
        const CategoryPtr category = categoryOfKey(key);
        if (category && category->isIncome() == income) {
            listed.insert(key);
            found.append(category);
        }
    }
    return found;
}

} // namespace dorvask
