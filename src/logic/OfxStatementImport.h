#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace dorvask {

class Balance;
class Categories;
class OfxTransaction;

// What the bank download asks of the statement import, which lives above the logics: the
// category guess for a new line, the counter-accounts of its transfers, and the import itself.
// The import's logic answers it; the download finds it through the provider under the
// statement files' logic.
class OfxStatementImport
{
public:
    using BalancePtr = std::shared_ptr<Balance>;
    using LinePtr = std::shared_ptr<OfxTransaction>;

    // The category guesses of one statement on one thread: what earlier lines of it asked of
    // the register is answered again without asking, since the register does not change while
    // a statement is read. Made, used and let go on the same thread.
    class CategoryGuesses
    {
    public:
        virtual ~CategoryGuesses() = default;
        [[nodiscard]] virtual std::shared_ptr<Categories>
        findCategory(const OfxTransaction& line) = 0;
    };

    virtual ~OfxStatementImport() = default;

    // The category earlier imports suggest for the line; null when nothing fits.
    [[nodiscard]] virtual std::shared_ptr<Categories> findCategory(const OfxTransaction& line) = 0;
    [[nodiscard]] virtual std::unique_ptr<CategoryGuesses> categoryGuesses() = 0;
    // Gives the new transfer lines of a downloaded statement of the account the counter-account
    // the statement screen would propose, so that they can be stored. Lines already imported
    // are left as they are.
    virtual void fillCashForDownloadedTransfers(const QList<LinePtr>& lines,
                                                const BalancePtr& account) = 0;
    // The ticked new lines into the account, with what the bank reported of it; one database
    // transaction. False when nothing was stored.
    [[nodiscard]] virtual bool importArray(const QList<LinePtr>& lines, bool replace,
                                           const QDateTime& date, const BalancePtr& forCashFlow,
                                           const QString& ofxAccountId,
                                           const QDateTime& ofxBalanceDate, double ofxBalance) = 0;

protected:
    OfxStatementImport() = default;
    OfxStatementImport(const OfxStatementImport&) = default;
    OfxStatementImport& operator=(const OfxStatementImport&) = default;
};

} // namespace dorvask
