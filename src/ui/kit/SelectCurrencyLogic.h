#pragma once

#include <QList>
#include <QVariant>

#include <memory>

namespace dorvask {

class Currency;

// Maps the rows of a currency pick list to its group titles and currencies, and back. The list
// shows favourites, general and other currencies, each group behind its localized title, and
// the three titles are always there, also over an empty group.
//
// objectForRow() answers a title as its text and a currency as archivable::toVariant(currency);
// an invalid variant outside the list. rowForObject() answers kNotInList for a currency the
// list does not show.
class SelectCurrencyLogic
{
public:
    using CurrencyList = QList<std::shared_ptr<Currency>>;

    static constexpr int kNotInList = 2147483647;

    SelectCurrencyLogic() = delete;

    [[nodiscard]] static QVariant objectForRow(int row, const CurrencyList& favoriteArray,
                                               const CurrencyList& generalArray,
                                               const CurrencyList& otherArray);
    // A currency in several groups counts in the first: favourites, general, others.
    [[nodiscard]] static int rowForObject(const std::shared_ptr<Currency>& currency,
                                          const CurrencyList& favoriteArray,
                                          const CurrencyList& generalArray,
                                          const CurrencyList& otherArray);
};

} // namespace dorvask
