#pragma once

#include "logic/BaseSyncLogic.h"
#include "model/BaseGuideObject.h"

#include <QLatin1String>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace dorvask {

// The logic of a reference list that transactions point at by key (payees, classes, …): one
// table whose rows start with the key, and entries that are hidden rather than removed while
// anything may still point at them.
//
// An entry loses its row only when nothing refers to it and the profile was never
// synchronised; otherwise it is hidden (`isDeleted`) and journaled as an edit, because other
// devices may still hold transactions of it. The preparation, the use check and the delete are
// one database transaction, so nothing can start using the entry in between and a failure
// undoes all of it, in memory too.
//
// A subclass names its table, the columns it writes and the (table, column) pairs whose rows
// count as use, and makes and reads its entities; this class does the rest. The entry handed
// to a hook is always one that makeEntry() made or asEntry() accepted.
class ReferenceSyncLogic : public BaseSyncLogic
{
public:
    using BaseSyncLogic::BaseSyncLogic;

    using BaseSyncLogic::deleteObject;
    bool deleteObject(const KeyedObjectPtr& object, bool editSync, const SyncPtr& syncFromICloud,
                      bool perform, bool sendICloud) override;

    using BaseSyncLogic::getObjectWithStatement;
    KeyedObjectPtr getObjectWithStatement(Statement& statement, bool cash) override;
    // Overwrites the stored fields from the row; nothing when there is no row.
    void reloadObject(const KeyedObjectPtr& object) override;
    // True when a row of any use column names the entry, and when that cannot be read.
    [[nodiscard]] bool checkForUse(const KeyedObjectPtr& object) override;
    // Every row, hidden ones included.
    [[nodiscard]] int reportsCount() override;

protected:
    // Rows of `table` refer to an entry when their `column` holds its key.
    struct UseColumn
    {
        QLatin1String table;
        QLatin1String column;
    };

    // The entries' table.
    [[nodiscard]] virtual QLatin1String referenceTable() const = 0;
    // The columns insertRow() and updateRow() write besides the key, in bindValues() order.
    [[nodiscard]] virtual QList<QLatin1String> valueColumns() const = 0;
    // Binds the entry's valueColumns() to the parameters from first on.
    virtual void bindValues(const BaseGuideObject& entry, sqlite3_stmt* statement,
                            int first) const = 0;
    // Where the entries are used; none means an entry is never in use.
    [[nodiscard]] virtual QList<UseColumn> useColumns() const = 0;
    // The column the lists load in order of; empty for the table's own order.
    [[nodiscard]] virtual QLatin1String listOrderColumn() const { return QLatin1String(); }
    // A blank entity of the logic's kind, its key not set yet.
    [[nodiscard]] virtual std::shared_ptr<BaseGuideObject> makeEntry() const = 0;
    // The object as an entity of the logic's kind; null for anything else.
    [[nodiscard]] virtual std::shared_ptr<BaseGuideObject>
    asEntry(const KeyedObjectPtr& object) const = 0;
    // Reads the current row's stored fields, the key aside, into the entry.
    virtual void applyRow(BaseGuideObject& entry, sqlite3_stmt* statement,
                          sqlite3* database) const = 0;
    // The first step of a delete, inside its transaction; false fails the delete. What it
    // changes in memory it puts back in undo, which runs when the delete fails. Nothing in the
    // base.
    [[nodiscard]] virtual bool prepareDelete(const std::shared_ptr<BaseGuideObject>& entry,
                                             std::function<void()>& undo);

    // Every entry, hidden ones only when asked, by name. With rereadRows an entry already in
    // memory is overwritten from its row and filed again.
    [[nodiscard]] QList<std::shared_ptr<BaseGuideObject>> entries(bool includeDeleted,
                                                                  bool rereadRows);
    template <class T>
    [[nodiscard]] static QList<std::shared_ptr<T>>
    entriesAs(const QList<std::shared_ptr<BaseGuideObject>>& list)
    {
        QList<std::shared_ptr<T>> cast;
        cast.reserve(list.size());
        for (const std::shared_ptr<BaseGuideObject>& entry : list) {
            if (auto t = std::dynamic_pointer_cast<T>(entry))
                cast.append(std::move(t));
        }
        return cast;
    }
    // The key of the first entry, hidden ones included, whose name is exactly the text (case
    // counts); empty when there is none.
    [[nodiscard]] QString keyOfName(const QString& name);
    // Whether the key has a row.
    [[nodiscard]] bool rowExists(const QString& key);
    // Whether the profile's service record counts no synchronisation yet; false when it
    // cannot be read.
    [[nodiscard]] bool isNeverSynchronised() const;

    void fillArrayFromDatabase() override;
    [[nodiscard]] bool insertRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool updateRow(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteRow(const KeyedObjectPtr& object) override;
};

} // namespace dorvask
