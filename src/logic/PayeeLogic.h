#pragma once

#include "logic/ReferenceSyncLogic.h"

#include <QList>
#include <QString>

#include <memory>

namespace dorvask {

class Payee;

// The payees of the open profile (table `payee`), loaded into the lists by name. A payee
// in use by a transaction or a budget line is hidden rather than removed (see
// ReferenceSyncLogic).
class PayeeLogic : public ReferenceSyncLogic
{
public:
    explicit PayeeLogic(BaseProvider& provider);

    // Registers the maker under the name the payee entity names as its logic.
    static void registerLogic();

    // Every payee, hidden ones only when asked, by name.
    [[nodiscard]] QList<std::shared_ptr<Payee>> getArray(bool includeDeleted = false);
    // The first payee by name whose name is the text (with increment: begins with it), ASCII
    // letters in either case. The text is matched literally, "%" and "_" included. The payee
    // is not entered into the identity map (one already there is answered). Null for an empty
    // text or no match.
    [[nodiscard]] std::shared_ptr<Payee> searchPayee(const QString& text, bool increment);
    // The key of the first payee, hidden ones included, whose name is exactly the text (case
    // counts); empty when there is none.
    [[nodiscard]] QString checkPayeeForExisting(const QString& name);
    // Whether the payee's key has a row.
    [[nodiscard]] bool existPayee(const std::shared_ptr<Payee>& payee);

protected:
    [[nodiscard]] QLatin1String referenceTable() const override;
    [[nodiscard]] QList<QLatin1String> valueColumns() const override;
    void bindValues(const BaseGuideObject& entry, sqlite3_stmt* statement,
                    int first) const override;
    [[nodiscard]] QList<UseColumn> useColumns() const override;
    [[nodiscard]] QLatin1String listOrderColumn() const override;
    [[nodiscard]] std::shared_ptr<BaseGuideObject> makeEntry() const override;
    [[nodiscard]] std::shared_ptr<BaseGuideObject>
    asEntry(const KeyedObjectPtr& object) const override;
    void applyRow(BaseGuideObject& entry, sqlite3_stmt* statement,
                  sqlite3* database) const override;
};

} // namespace dorvask
