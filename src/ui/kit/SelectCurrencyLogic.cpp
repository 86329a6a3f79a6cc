/*
 * Turns a row of the grouped list into its title or currency, and a currency back into its row.
 * Both directions walk the three groups in the same order and keep in first the row of the current
 * group's title, so a group takes up its size plus one rows. The two walks must stay in step with
 * each other and with the order of kGroupTitles, or rows and answers drift apart.
 */
#include "ui/kit/SelectCurrencyLogic.h"

#include "foundation/Archivable.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "model/Currency.h"

#include <array>

namespace dorvask {

namespace {

constexpr std::array<const char*, 3> kGroupTitles{
    "FavoriteCurrencyGroupTitle", "GeneralCurrencyGroupTitle", "OtherCurrencyGroupTitle"};

} // namespace

QVariant SelectCurrencyLogic::objectForRow(int row, const CurrencyList& favoriteArray,
                                           const CurrencyList& generalArray,
                                           const CurrencyList& otherArray)
{
    return guarded("objectForRow", QVariant(), [&]() -> QVariant {
        if (row < 0)
            return {};
        const std::array<const CurrencyList*, 3> groups{&favoriteArray, &generalArray, &otherArray};
        qint64 first = 0;
        for (std::size_t group = 0; group < groups.size(); ++group) {
            if (row == first)
                return Strings::text(kGroupTitles[group]);
            // With two favourites and three general currencies the titles sit at rows 0, 3 and 7,
            // and row 5 gives 5 - 3 - 1 = 1, the second general currency.
            const qint64 index = row - first - 1;
            if (index < groups[group]->size())
                return archivable::toVariant(groups[group]->at(qsizetype(index)));
            first += groups[group]->size() + 1;
        }
        return {};
    });
}

int SelectCurrencyLogic::rowForObject(const std::shared_ptr<Currency>& currency,
                                      const CurrencyList& favoriteArray,
                                      const CurrencyList& generalArray,
                                      const CurrencyList& otherArray)
{
    return guarded("rowForObject", int(kNotInList), [&] {
        if (!currency)
            return int(kNotInList);
        const std::array<const CurrencyList*, 3> groups{&favoriteArray, &generalArray, &otherArray};
        qint64 first = 0;
        for (const CurrencyList* group : groups) {
            // Shared pointers compare by address, so an equal but separate Currency object is not
            // found.
            const qsizetype index = group->indexOf(currency);
            if (index >= 0) {
                const qint64 row = first + index + 1;
                return row < kNotInList ? int(row) : int(kNotInList);
            }
            first += group->size() + 1;
        }
        return int(kNotInList);
    });
}

} // namespace dorvask
