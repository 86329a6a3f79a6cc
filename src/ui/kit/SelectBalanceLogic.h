#pragma once

#include <QList>
#include <QVariant>

#include <memory>

namespace dorvask {

class Balance;

// Maps the rows of a one-column account pick list to the accounts and section headers it
// shows, and back. The list lays the account arrays of a selection one after the other, each
// behind its header row. Two layouts exist: layout A gives every section of the selection its
// header, empty or not; layout B gives an empty section no row at all.
//
// Selection types: 0 cash accounts and credit cards, 1 other assets, 2 credit cards and other
// liabilities, 3 and 4 all four (in that order: cash, other assets, cards, other liabilities).
// Type 4 keeps the header rows of layout A but answers nothing for them.
//
// Answers are QVariants: a header as the caller passed it, an account as
// archivable::toVariant(balance); an invalid variant where the row holds nothing. Rows count
// from 0, and kNotInList stands for an account the list does not show.
class SelectBalanceLogic
{
public:
    using BalanceList = QList<std::shared_ptr<Balance>>;

    static constexpr int kNotInList = 2147483647;

    // The four arrays and the header of each.
    struct Arrays
    {
        BalanceList cashAssetsArray;
        BalanceList assetsArray;
        BalanceList cashLiabilitiesArray;
        BalanceList liabilitiesArray;
    };
    struct Headers
    {
        QVariant SHCashAssets;
        QVariant SHAssets;
        QVariant SHCashLiabilities;
        QVariant SHLiabilities;
    };
    // One section of a list: its accounts and the header shown before them.
    struct Section
    {
        BalanceList accounts;
        QVariant header;
    };

    SelectBalanceLogic() = delete;

    // Layout A.
    [[nodiscard]] static QVariant objectFromRow(int row, int selectBalanceType,
                                                const Arrays& arrays, const Headers& headers);
    // Layout B.
    [[nodiscard]] static QVariant objectFromRowCell(int row, int selectBalanceType,
                                                    const Arrays& arrays, const Headers& headers);
    // The row of an account in layout A, or kNotInList.
    [[nodiscard]] static int arrayIndexOfObject(const std::shared_ptr<Balance>& balance,
                                                int selectBalanceType, const Arrays& arrays);
    // The row of an account in layout B, or kNotInList.
    [[nodiscard]] static int indexOfObjectCell(const std::shared_ptr<Balance>& balance,
                                               int selectBalanceType, const Arrays& arrays);

    // The general steps behind the two lookups, for any sections in order. With
    // headersAsNothing the header rows of layout A answer nothing.
    [[nodiscard]] static QVariant objectForRow(int row, const QList<Section>& sections,
                                               bool headersAsNothing);
    [[nodiscard]] static QVariant objectForRowCell(int row, const QList<Section>& sections);

    // The sections a selection type shows, in order; none for an unknown type.
    [[nodiscard]] static QList<Section> sectionsForType(int selectBalanceType, const Arrays& arrays,
                                                        const Headers& headers = {});
};

} // namespace dorvask
