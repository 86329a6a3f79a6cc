#include "foundation/LocaleFacts.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "logic/CurrencyLogic.h"
#include "model/Currency.h"
#include "storage/BaseProvider.h"
#include "storage/ProviderTransaction.h"

#include <QHash>
#include <QSet>

#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include <exception>

namespace dorvask {

namespace {

// A currency row of a new profile, before it is stored.
struct SeedRow
{
    QString code;
    QString name;
    QString symbol;
    bool isDefault = false;
    bool isFavorite = false;
    bool isGeneral = false;
};

// ISO codes in use today. Historic and withdrawn ones would only crowd the pickers.
QStringList isoCurrencyCodes()
{
    QStringList codes;
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* list = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
    if (U_FAILURE(status) || list == nullptr)
        return codes;
    int32_t length = 0;
    while (const char* code = uenum_next(list, &length, &status)) {
        if (U_FAILURE(status))
            break;
        codes.append(QString::fromLatin1(code, length));
    }
    uenum_close(list);
    return codes;
}

// The locale's name of the currency in the given style; the code itself when it has none.
QString currencyDisplayName(const QString& code, const char* localeId, UCurrNameStyle style)
{
    const std::u16string isoCode = code.toStdU16String();
    UBool isChoiceFormat = false;
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    const UChar* name =
        ucurr_getName(isoCode.c_str(), localeId, style, &isChoiceFormat, &length, &status);
    if (U_FAILURE(status) || name == nullptr)
        return code;
    return QString(reinterpret_cast<const QChar*>(name), length);
}

// Our strings tables name the currencies we treat as general; the lookup answers the key itself
// for any other code.
QString tableName(const QString& code)
{
    const QByteArray key = code.toUtf8();
    const QString name = Strings::text(key.constData());
    return name == code ? QString() : name;
}

} // namespace

bool CurrencyLogic::fillNewDatabase()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    QList<SeedRow> rows;
    try {
        const std::shared_ptr<const LocaleFacts> facts = LocaleFacts::current();
        const QByteArray currentId = facts->currentLocaleId();
        const QString deviceCurrency = facts->currencyCode(currentId);
        const QString deviceSymbol = facts->currencySymbol(currentId);
        QHash<QString, qsizetype> added;

        const auto makeRow = [&](const QString& code, const QString& symbol) {
            const QString named = tableName(code);
            SeedRow row;
            row.code = code;
            row.name = !named.isEmpty()
                           ? named
                           : currencyDisplayName(code, currentId.constData(), UCURR_LONG_NAME);
            row.symbol = symbol;
            row.isDefault = code == deviceCurrency;
            row.isFavorite = row.isDefault;
            row.isGeneral = !named.isEmpty();
            added.insert(code, rows.size());
            rows.append(row);
        };

        // The codes this locale has a symbol of its own for.
        for (const QString& code : isoCurrencyCodes()) {
            const QString symbol =
                code == deviceCurrency && deviceSymbol != code
                    ? deviceSymbol
                    : currencyDisplayName(code, currentId.constData(), UCURR_SYMBOL_NAME);
            if (symbol.isEmpty() || symbol == code || added.contains(code))
                continue;
            makeRow(code, symbol);
        }

        // Then every currency some locale uses, with that locale's symbol. The device's own
        // currency is marked here when the first pass left it out, as it does where the local
        // symbol is the code itself (CHF in Switzerland).
        for (const QByteArray& localeId : facts->availableLocales()) {
            const QString code = facts->currencyCode(localeId);
            if (code.isEmpty())
                continue;
            const auto known = added.constFind(code);
            if (known == added.cend()) {
                makeRow(code, facts->currencySymbol(localeId));
            } else if (currentId == localeId) {
                rows[*known].isDefault = true;
                rows[*known].isFavorite = true;
            }
        }
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("fillNewDatabase"), QString::fromUtf8(e.what()));
        return false;
    }

    // Whatever the map held belongs to the rows about to go.
    if (const std::optional<QStringList> old = readCodes()) {
        for (const QString& code : *old)
            store->removeObjectForKey(code);
    }
    clearArrays();

    bool stored = false;
    {
        ProviderTransaction transaction(*store);
        stored = static_cast<bool>(transaction);
        if (stored) {
            Statement clear = store->prepareStatement("DELETE FROM currency");
            stored = clear && store->stepDone(clear, BaseProvider::WriteKind::Delete);
        }
        for (const SeedRow& row : std::as_const(rows)) {
            if (!stored)
                break;
            stored = insertValues(row.code, row.name, row.symbol, 1.0, row.isDefault,
                                  row.isFavorite, row.isGeneral);
        }
        // Accounts made before there were currencies are in the default one.
        if (stored) {
            Statement accounts = store->prepareStatement(
                "UPDATE balance SET currencyKey = "
                "(SELECT key FROM currency WHERE isDefault = 1 ORDER BY key LIMIT 1) "
                "WHERE (currencyKey IS NULL OR currencyKey = '') "
                "AND EXISTS (SELECT 1 FROM currency WHERE isDefault = 1)");
            stored = accounts && store->stepDone(accounts);
        }
        stored = stored && transaction.commit();
    }
    if (!stored)
        logMessage(QStringLiteral("The currencies of the new profile could not be stored"));
    return stored;
}

void CurrencyLogic::checkUnknownCurrency()
{
    BaseProvider* store = provider();
    const std::optional<QStringList> stored = readCodes();
    if (store == nullptr || !stored)
        return;
    QSet<QString> known(stored->cbegin(), stored->cend());

    QList<SeedRow> rows;
    try {
        for (const QString& code : isoCurrencyCodes()) {
            if (known.contains(code))
                continue;
            const QByteArray localeId = QByteArrayLiteral("@currency=") + code.toLatin1();
            QString symbol = LocaleFacts::current()->currencySymbol(localeId);
            if (symbol.isEmpty())
                symbol = code;
            SeedRow row;
            row.code = code;
            row.name = tableName(code);
            row.symbol = symbol;
            rows.append(row);
            known.insert(code);
        }
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("checkUnknownCurrency"), QString::fromUtf8(e.what()));
        return;
    }
    if (rows.isEmpty())
        return;
    if (!store->isOpen()) {
        logMessage(QStringLiteral("Unknown currencies not added: the profile was closed"));
        return;
    }

    bool added = false;
    {
        ProviderTransaction transaction(*store);
        added = static_cast<bool>(transaction);
        for (const SeedRow& row : std::as_const(rows)) {
            if (!added)
                break;
            auto currency = std::make_shared<Currency>(BaseObject::blank);
            currency->setKey(row.code);
            currency->setName(row.name);
            currency->setSymbol(row.symbol);
            added = addCurrency(currency);
        }
        added = added && transaction.commit();
    }
    if (!added) {
        logMessage(QStringLiteral("Unknown currencies could not be added"));
        return;
    }
    // Not waited for: this runs on the loading queue, and a closing profile waits on the main
    // thread for that queue to finish.
    perform();
}

} // namespace dorvask
