/*
 * Reads the `currency` table into shared currency objects, writes them back, and keeps the rates
 * counted against one default currency. Rows reach memory through getObjectWithStatement(), which
 * corrects a default whose stored rate is not 1; the write that brings its row in line waits in
 * m_unsettledDefault until settleDefaultRate() runs after the reading. Choosing another default
 * changes marks, provider and rates inside one ProviderTransaction, with rebase() doing the
 * division. When that fails, the transaction must have ended before restoreFromRows() reads the
 * rows back, and observers are told through perform() only after a commit.
 */
#include "logic/CurrencyLogic.h"

#include "foundation/Log.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "model/Currency.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <sqlite3.h>

#include <cmath>

namespace dorvask {

namespace {

constexpr QLatin1String kTable("currency");
constexpr QLatin1String kKey("key");

// NaN, infinities, zero and negative numbers all fail. A tiny positive rate such as 1e-310 passes,
// although its reciprocal overflows; code that divides by a rate has to allow for that.
bool isUsableRate(double rate)
{
    return std::isfinite(rate) && rate > 0;
}

// These currencies' symbols are letters of scripts that many fonts lack; the code reads better.
bool showsCodeAsSymbol(const QString& code)
{
    return code == QLatin1String("IRR") || code == QLatin1String("KHR") ||
           code == QLatin1String("KRW");
}

} // namespace

CurrencyLogic::CurrencyLogic(BaseProvider& provider)
    : BaseLogic(provider)
{}

CurrencyLogic::~CurrencyLogic()
{
    cancelDownload();
}

void CurrencyLogic::registerLogic()
{
    LogicFactory::registerLogic(Currency::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<CurrencyLogic>(provider).release());
    });
}

void CurrencyLogic::setProvider(BaseProvider* provider)
{
    // Rates that arrive after the profile closed belong to no database.
    if (provider == nullptr)
        cancelDownload();
    BaseLogic::setProvider(provider);
}

// Rows -------------------------------------------------------------------------------------

void CurrencyLogic::readRow(Currency& currency, Statement& statement) const
{
    BaseProvider* store = provider();
    sqlite3* db = store != nullptr ? store->database() : nullptr;
    sqlite3_stmt* row = statement.get();
    // The numbers are positions in a `SELECT *` row, counted from 0 with the code first, so they
    // depend on the table's column order. A query that feeds this reader must deliver the full row
    // in that order.
    currency.setName(sqliteColumnString(row, 1, db));
    const QString symbol = sqliteColumnString(row, 2, db);
    // The code replaces the symbol in memory only; writeRow() leaves the stored symbol of these
    // currencies alone.
    currency.setSymbol(showsCodeAsSymbol(currency.key()) ? currency.key() : symbol);
    // Memory holds the row's rate as it is, a bad one included, which every reader counts as 1.
    // Turning it into 1 here would hide the damage and let it become the default; keeping the
    // object's old rate would show a rate the row does not hold.
    const double rate = sqliteColumnDouble(row, 3, db);
    currency.restoreRate(rate);
    // The second test catches rates that are positive but too small to invert: 1 / 1e-310 exceeds
    // the range of a double and becomes infinite.
    if (!isUsableRate(rate) || !std::isfinite(1.0 / rate))
        logMessage(
            QStringLiteral("The stored rate of currency %1 is not usable").arg(currency.key()));
    currency.setIsDefault(sqliteColumnInt(row, 4, db) != 0);
    currency.setIsFavorite(sqliteColumnInt(row, 5, db) != 0);
    currency.setIsGeneral(sqliteColumnInt(row, 6, db) != 0);
}

// The first callback accepts an object already known for the code only if it is a currency; the
// second builds a new one from the row. An object that is already loaded is therefore not
// refreshed here, which is what reloadObject() is for.
KeyedObjectPtr CurrencyLogic::getObjectWithStatement(Statement& statement)
{
    std::shared_ptr<Currency> unsettled;
    const RowObject row = rowObject(
        statement,
        [](const KeyedObjectPtr& known) {
            return std::dynamic_pointer_cast<Currency>(known) != nullptr;
        },
        [&](const QString& code) -> KeyedObjectPtr {
            auto currency = std::make_shared<Currency>(Currency::blank);
            currency->setKey(code);
            readRow(*currency, statement);
            // The default is what every rate is counted in, so its own rate is 1 by
            // definition. The row is corrected once the reading is over, not while a statement
            // or the lists are held.
            if (currency->isDefault() && currency->rate() != 1.0) {
                (void)currency->setRate(1.0);
                // With a stored default rate of 0.92, for instance, memory now says 1 while the
                // row still says 0.92. The object is noted so that settleDefaultRate() can write
                // the 1.
                unsettled = currency;
            }
            return currency;
        },
        true);
    // Only the object that was registered is worth settling. The member is a weak pointer, so a
    // pending correction does not keep a currency alive.
    if (unsettled && row.registered) {
        std::lock_guard lock(m_unsettledMutex);
        m_unsettledDefault = unsettled;
    }
    return row.object;
}

// A failed read is not reported: the list holds whatever rows were delivered. Settling comes after
// forEachRow() has returned, so the correcting write does not run in the middle of the query.
QList<std::shared_ptr<Currency>> CurrencyLogic::readCurrencies(const char* sql, bool settle)
{
    QList<std::shared_ptr<Currency>> currencies;
    (void)forEachRow(sql, {}, [&](Statement& statement) {
        if (auto currency = std::dynamic_pointer_cast<Currency>(getObjectWithStatement(statement)))
            currencies.append(currency);
    });
    if (settle)
        settleDefaultRate();
    return currencies;
}

// Takes the pending currency out under the mutex and writes after releasing it, so no database
// work happens while the mutex is held. The slot is emptied first, which means a failed write is
// not tried again from here.
void CurrencyLogic::settleDefaultRate()
{
    std::shared_ptr<Currency> currency;
    {
        std::lock_guard lock(m_unsettledMutex);
        currency = m_unsettledDefault.lock();
        m_unsettledDefault.reset();
    }
    // The currency may have lost the default or received another rate since it was noted; writing
    // then would store a correction that no longer applies.
    if (currency && currency->isDefault() && currency->rate() == 1.0)
        (void)editCurrencyRate(currency);
}

KeyedObjectPtr CurrencyLogic::getObject(const QString& key)
{
    return getCurrency(key);
}

std::shared_ptr<Currency> CurrencyLogic::getCurrency(const QString& code)
{
    auto currency = std::dynamic_pointer_cast<Currency>(mappedObject(code));
    if (!currency) {
        // The statement lives only as long as this `if`, so it is finished before
        // settleDefaultRate() writes below.
        if (Statement row = selectRow(kTable, kKey, code))
            currency = std::dynamic_pointer_cast<Currency>(getObjectWithStatement(row));
    }
    settleDefaultRate();
    return currency;
}

void CurrencyLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto currency = std::dynamic_pointer_cast<Currency>(object);
    if (!currency)
        return;
    // A currency without a row keeps the values it has in memory.
    if (Statement row = selectRow(kTable, kKey, currency->key()))
        readRow(*currency, row);
}

// Should several rows be marked, the lowest code wins. With none marked, USD is promoted through
// editObject(), and the result is null only when USD cannot be found either.
std::shared_ptr<Currency> CurrencyLogic::getDefaultCurrency()
{
    const auto marked =
        readCurrencies("SELECT * FROM currency WHERE isDefault = 1 ORDER BY key LIMIT 1");
    if (!marked.isEmpty())
        return marked.first();
    const auto usd = getCurrency(QStringLiteral("USD"));
    if (!usd)
        return nullptr;
    // The mark is what makes editObject() treat USD as a new default. If USD's stored rate is
    // 1.25, the re-basing there divides the other rates by 1.25 and sets USD to 1.
    usd->setIsDefault(true);
    usd->setIsFavorite(true);
    // With no default there is nothing the stored rate was counted against.
    if (!isUsableRate(usd->rate()))
        (void)usd->setRate(1.0);
    if (!editObject(usd))
        logMessage(QStringLiteral("USD could not be stored as the default currency"));
    return usd;
}

QList<std::shared_ptr<Currency>> CurrencyLogic::getArray()
{
    return readCurrencies("SELECT * FROM currency ORDER BY key");
}

// An unreadable table and an empty one look the same here; readCodes() tells them apart.
QStringList CurrencyLogic::getCurrencyCodes()
{
    return readCodes().value_or(QStringList());
}

std::optional<QStringList> CurrencyLogic::readCodes()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return std::nullopt;
    QStringList codes;
    if (!forEachRow("SELECT key FROM currency ORDER BY key", {}, [&](Statement& statement) {
            codes.append(sqliteColumnString(statement.get(), 0, store->database()));
        }))
        return std::nullopt;
    return codes;
}

QList<std::shared_ptr<Currency>> CurrencyLogic::getFavoriteCurrencyArray()
{
    return readCurrencies("SELECT * FROM currency WHERE isFavorite = 1 ORDER BY key");
}

// Favourite outranks general: a currency with both flags appears among the favourites and not
// here. With flags of 0 and 1, each currency falls into exactly one of the favourite, general and
// other lists.
QList<std::shared_ptr<Currency>> CurrencyLogic::getGeneralCurrencyArray()
{
    return readCurrencies(
        "SELECT * FROM currency WHERE isGeneral = 1 AND isFavorite = 0 ORDER BY key");
}

QList<std::shared_ptr<Currency>> CurrencyLogic::getOtherCurrencyArray()
{
    return readCurrencies(
        "SELECT * FROM currency WHERE isGeneral = 0 AND isFavorite = 0 ORDER BY key");
}

void CurrencyLogic::fillArrayFromDatabase()
{
    // A default corrected during this load stays pending until a later getCurrency() or settling
    // readCurrencies() call writes its row.
    for (const auto& currency : readCurrencies("SELECT * FROM currency ORDER BY key", false))
        checkContainsObject(currency);
}

// Writes -----------------------------------------------------------------------------------

bool CurrencyLogic::insertValues(const QString& code, const QString& name, const QString& symbol,
                                 double rate, bool isDefault, bool isFavorite, bool isGeneral)
{
    BaseProvider* store = provider();
    if (store == nullptr || code.isEmpty() || !isUsableRate(rate))
        return false;
    Statement statement = store->prepareStatement(
        "INSERT INTO currency (key, name, symbol, rate, isDefault, isFavorite, isGeneral) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!statement)
        return false;
    sqlite3_stmt* row = statement.get();
    // Parameters count from 1, unlike the columns in readRow(), which count from 0.
    sqliteBindString(row, 1, code);
    sqliteBindString(row, 2, name);
    sqliteBindString(row, 3, symbol);
    sqliteBindDouble(row, 4, rate);
    sqliteBindInt(row, 5, isDefault ? 1 : 0);
    sqliteBindInt(row, 6, isFavorite ? 1 : 0);
    sqliteBindInt(row, 7, isGeneral ? 1 : 0);
    return store->stepDone(statement, BaseProvider::WriteKind::Insert);
}

bool CurrencyLogic::writeRow(const Currency& currency)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    // An unusable rate in memory is one read from the row; writing it back would only risk
    // turning it into something else.
    const bool withRate = isUsableRate(currency.rate());
    // The three currencies shown with their code keep their stored symbol.
    Statement statement = store->prepareStatement(
        withRate ? "UPDATE currency SET name = ?, "
                   "symbol = CASE WHEN key IN ('IRR', 'KHR', 'KRW') THEN symbol ELSE ? END, "
                   "isDefault = ?, isFavorite = ?, isGeneral = ?, rate = ? WHERE key = ?"
                 : "UPDATE currency SET name = ?, "
                   "symbol = CASE WHEN key IN ('IRR', 'KHR', 'KRW') THEN symbol ELSE ? END, "
                   "isDefault = ?, isFavorite = ?, isGeneral = ? WHERE key = ?");
    if (!statement)
        return false;
    sqlite3_stmt* row = statement.get();
    sqliteBindString(row, 1, currency.name());
    sqliteBindString(row, 2, currency.symbol());
    sqliteBindInt(row, 3, currency.isDefault() ? 1 : 0);
    sqliteBindInt(row, 4, currency.isFavorite() ? 1 : 0);
    sqliteBindInt(row, 5, currency.isGeneral() ? 1 : 0);
    // The rate sits before the key, so the key's position shifts: with a rate, the rate is
    // parameter 6 and the key 7; without one, the key is 6.
    int next = 6;
    if (withRate)
        sqliteBindDouble(row, next++, currency.rate());
    sqliteBindString(row, next, currency.key());
    return store->stepDone(statement, BaseProvider::WriteKind::Update);
}

bool CurrencyLogic::addDirectObject(const std::shared_ptr<Currency>& currency)
{
    if (!currency)
        return false;
    return insertValues(currency->key(), currency->name(), currency->symbol(), currency->rate(),
                        currency->isDefault(), currency->isFavorite(), currency->isGeneral());
}

// The row is stored before the object joins the identity map, so a refused or failed insert leaves
// no currency in memory that the table lacks.
bool CurrencyLogic::addObject(const KeyedObjectPtr& object)
{
    const auto currency = std::dynamic_pointer_cast<Currency>(object);
    if (!currency || currency->key().isEmpty() || !addDirectObject(currency))
        return false;
    (void)BaseLogic::addObject(currency);
    perform();
    return true;
}

// Writes the row only. The object passed in neither joins the map here nor takes over the fixed
// values, so its own rate and flags may differ from what was stored.
bool CurrencyLogic::addCurrency(const std::shared_ptr<Currency>& currency)
{
    if (!currency)
        return false;
    return insertValues(currency->key(), currency->name(), currency->symbol(), 1.0, false, false,
                        !currency->name().isEmpty());
}

// Opens no transaction and tells no observers, which lets rebase() call it once per currency
// inside its caller's transaction.
bool CurrencyLogic::editCurrencyRate(const std::shared_ptr<Currency>& currency)
{
    BaseProvider* store = provider();
    if (store == nullptr || !currency || !isUsableRate(currency->rate()))
        return false;
    Statement statement = store->prepareStatement("UPDATE currency SET rate = ? WHERE key = ?");
    if (!statement)
        return false;
    sqliteBindDouble(statement.get(), 1, currency->rate());
    sqliteBindString(statement.get(), 2, currency->key());
    return store->stepDone(statement, BaseProvider::WriteKind::Update);
}

// Divides the other usable rates by the default's present rate, then sets that rate to 1. With EUR
// at 1, USD at 1.2 and the new default GBP at 0.8, EUR becomes 1.25, USD 1.5 and GBP 1. Memory
// changes along with the rows, so a caller that rolls back must also call restoreFromRows().
bool CurrencyLogic::rebase(const std::shared_ptr<Currency>& defaultCurrency)
{
    // Read once up front, because the default's own rate is overwritten at the end.
    const double base = defaultCurrency->rate();
    if (!isUsableRate(base))
        return false;
    for (const auto& currency : getArray()) {
        // Dividing an unusable rate would give another meaningless number, so such a currency
        // keeps what its row holds.
        if (currency->key() == defaultCurrency->key() || !isUsableRate(currency->rate()))
            continue;
        // A quotient that under- or overflows keeps the old rate rather than becoming 0 or inf.
        if (currency->setRate(currency->rate() / base) && !editCurrencyRate(currency))
            return false;
    }
    (void)defaultCurrency->setRate(1.0);
    return editCurrencyRate(defaultCurrency);
}

void CurrencyLogic::restoreFromRows(const std::shared_ptr<Currency>& previousDefault)
{
    // getArray() hands back loaded objects with their changed values, hence the explicit reload of
    // each one.
    for (const auto& currency : getArray())
        reloadObject(currency);
    if (DatabaseProvider* profile = databaseProvider())
        profile->setDefaultCurrency(previousDefault);
}

bool CurrencyLogic::editObject(const KeyedObjectPtr& object)
{
    const auto currency = std::dynamic_pointer_cast<Currency>(object);
    BaseProvider* store = provider();
    if (!currency || store == nullptr)
        return false;
    DatabaseProvider* profile = databaseProvider();
    const auto previous = profile != nullptr ? profile->defaultCurrency() : nullptr;
    // Keys are compared rather than pointers, so editing another object for the current default
    // does not start a re-basing. Without a DatabaseProvider the row is written, mark included,
    // but no rates move.
    const bool becomesDefault = profile != nullptr && currency->isDefault() &&
                                (!previous || previous->key() != currency->key());
    if (currency->isDefault() && !isUsableRate(currency->rate())) {
        logMessage(QStringLiteral("Currency %1 has no usable rate and cannot be the default")
                       .arg(currency->key()));
        // The refusal also discards the caller's other unsaved edits, such as a new name.
        reloadObject(currency);
        return false;
    }

    bool stored = false;
    {
        // The inner block sets the transaction's lifetime: without a commit it is rolled back at
        // the closing brace, before the rows are read again below.
        ProviderTransaction transaction(*store);
        // Stores the currency with its old rate, which rebase() still needs as the divisor and
        // then replaces with 1.
        stored = transaction && writeRow(*currency);
        if (stored && becomesDefault) {
            if (previous) {
                previous->setIsDefault(false);
                stored = writeRow(*previous);
            }
            if (stored) {
                profile->setDefaultCurrency(currency);
                stored = rebase(currency);
            }
        }
        // The commit is attempted only if every step before it succeeded.
        stored = stored && transaction.commit();
    }
    if (!stored) {
        reloadObject(currency);
        if (becomesDefault)
            restoreFromRows(previous);
        return false;
    }
    perform();
    return true;
}

bool CurrencyLogic::updateDefautCurrency()
{
    BaseProvider* store = provider();
    DatabaseProvider* profile = databaseProvider();
    const auto defaultCurrency = profile != nullptr ? profile->defaultCurrency() : nullptr;
    // rebase() would refuse such a rate as well, but checking here avoids opening a transaction
    // and reloading every currency for nothing.
    if (store == nullptr || !defaultCurrency || !isUsableRate(defaultCurrency->rate()))
        return false;
    bool stored = false;
    {
        ProviderTransaction transaction(*store);
        stored = transaction && rebase(defaultCurrency) && transaction.commit();
    }
    if (!stored) {
        restoreFromRows(defaultCurrency);
        return false;
    }
    // Every rate may have moved: lists and converted sums shown so far are stale.
    perform();
    return true;
}

bool CurrencyLogic::editDefaultCurrencyWithoutSync(const std::shared_ptr<Currency>& currency)
{
    BaseProvider* store = provider();
    DatabaseProvider* profile = databaseProvider();
    if (!currency || store == nullptr || profile == nullptr)
        return false;
    if (!isUsableRate(currency->rate())) {
        logMessage(QStringLiteral("Currency %1 has no usable rate and cannot be the default")
                       .arg(currency->key()));
        reloadObject(currency);
        return false;
    }
    const auto previous = profile->defaultCurrency();
    // Kept because rebase() sets the currency's rate to 1, and the previous default's new rate is
    // derived from the old value.
    const double rate = currency->rate();

    bool stored = false;
    {
        ProviderTransaction transaction(*store);
        stored = static_cast<bool>(transaction);
        if (stored) {
            // Clears the mark in every row, not just the previous default's, so exactly one marked
            // row remains after the next statement.
            Statement clear = store->prepareStatement("UPDATE currency SET isDefault = 0");
            stored = clear && store->stepDone(clear);
        }
        if (stored) {
            Statement mark =
                store->prepareStatement("UPDATE currency SET isDefault = 1 WHERE key = ?");
            if (mark)
                sqliteBindString(mark.get(), 1, currency->key());
            // A currency without a row would leave the profile with no default at all.
            stored = mark && store->stepDone(mark) && sqlite3_changes(store->database()) == 1;
        }
        if (stored) {
            // The order matters when the previous default and the new one are the same object:
            // unmarking first leaves it marked at the end.
            if (previous)
                previous->setIsDefault(false);
            currency->setIsDefault(true);
            profile->setDefaultCurrency(currency);
            stored = rebase(currency);
        }
        // The previous default counted as 1, so its new rate is the reciprocal: 1.25 when the new
        // default stood at 0.8. This replaces the quotient from rebase(), which would be off if
        // the previous default's rate in memory was not 1; a rate of 4 would have become 5.
        if (stored && previous && previous->key() != currency->key()) {
            (void)previous->setRate(1.0 / rate);
            stored = editCurrencyRate(previous);
        }
        stored = stored && transaction.commit();
    }
    if (!stored) {
        // The caller's object may not be the one getArray() returns for this code, so it is
        // reloaded separately.
        reloadObject(currency);
        restoreFromRows(previous);
        return false;
    }
    perform();
    return true;
}

bool CurrencyLogic::editDefaultCurrency(const std::shared_ptr<Currency>& currency)
{
    if (!editDefaultCurrencyWithoutSync(currency))
        return false;
    // Publishing follows the commit, so other devices do not hear of a choice that was rolled
    // back. A missing journal is only logged, and the result stays true because the local change
    // is stored.
    if (SyncLogic* journal = syncLogic())
        journal->sendDefaultCurrency();
    else
        logMessage(QStringLiteral("The default currency was not published: no change journal"));
    return true;
}

// Null without a provider, or when the logic it returns for Sync is not a SyncLogic.
SyncLogic* CurrencyLogic::syncLogic() const
{
    BaseProvider* store = provider();
    return store != nullptr ? dynamic_cast<SyncLogic*>(store->getLogicForType<Sync>()) : nullptr;
}

} // namespace dorvask
