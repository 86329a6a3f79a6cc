/*
 * Translates between row numbers of a flat account list and the accounts held in four arrays. A
 * selection type decides which arrays appear and in what order, and each section takes one header
 * row plus one row per account. Two layouts exist: one keeps the header of an empty section, the
 * other, used by the functions ending in Cell, leaves such sections out. Finding an account's row
 * and finding a row's object must count headers alike, so a change to one direction needs the same
 * change in the other.
 */
#include "ui/kit/SelectBalanceLogic.h"

#include "foundation/Archivable.h"
#include "foundation/Log.h"
#include "model/Balance.h"

#include <optional>

namespace dorvask {

namespace {

constexpr int kLastSelectionType = 4;
// Type 4 lists the same arrays as type 3, but objectFromRow answers its header rows with an
// invalid QVariant.
constexpr int kHeadersAsNothingType = 4;

// Which array of a selection holds accounts of a kind; none for an unknown kind.
std::optional<int> arrayOfKind(qint32 balanceType)
{
    switch (balanceType) {
    case Balance::kCash:
        return 0;
    case Balance::kOtherAsset:
        return 1;
    case Balance::kCreditCard:
        return 2;
    case Balance::kOtherLiability:
        return 3;
    default:
        return std::nullopt;
    }
}

// The arrays (by the numbering of arrayOfKind) a selection type shows, in order.
QList<int> arraysOfType(int selectBalanceType)
{
    switch (selectBalanceType) {
    case 0:
        return {0, 2};
    case 1:
        return {1};
    case 2:
        return {2, 3};
    case 3:
    case 4:
        return {0, 1, 2, 3};
    default:
        return {};
    }
}

// Shared by both layouts: the row of the account, counting the header of an empty section
// only in layout A.
int rowOfAccount(const std::shared_ptr<Balance>& balance, int selectBalanceType,
                 const SelectBalanceLogic::Arrays& arrays, bool countEmptyHeaders)
{
    if (!balance)
        return SelectBalanceLogic::kNotInList;
    const std::optional<int> own = arrayOfKind(balance->balanceType());
    if (!own)
        return SelectBalanceLogic::kNotInList;
    const QList<SelectBalanceLogic::Section> sections =
        SelectBalanceLogic::sectionsForType(selectBalanceType, arrays);
    // sectionsForType walks this same list, so order[i] names the array behind sections[i].
    const QList<int> order = arraysOfType(selectBalanceType);
    // Example for type 3 with 2 cash accounts, no other assets and 3 credit cards: the second card
    // is at row 3 + 1 + 2 = 6 when empty headers count, and at 3 + 2 = 5 when they do not.
    qint64 row = 0;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const SelectBalanceLogic::BalanceList& accounts = sections[i].accounts;
        if (order[i] == *own) {
            // Shared pointers compare by address, so a different Balance object with equal
            // contents is not found.
            const qsizetype index = accounts.indexOf(balance);
            if (index < 0)
                return SelectBalanceLogic::kNotInList;
            row += index + 1;
            // A row that reached the marker value could not be told from "not found", so it is
            // reported as not found.
            return row < SelectBalanceLogic::kNotInList ? int(row) : SelectBalanceLogic::kNotInList;
        }
        if (countEmptyHeaders || !accounts.isEmpty())
            row += accounts.size() + 1;
    }
    // Reached when the type does not show the account's kind, such as a credit card under type 1,
    // or when the type is unknown.
    return SelectBalanceLogic::kNotInList;
}

} // namespace

QList<SelectBalanceLogic::Section> SelectBalanceLogic::sectionsForType(int selectBalanceType,
                                                                       const Arrays& arrays,
                                                                       const Headers& headers)
{
    // The order must match the numbers of arrayOfKind, because the indices from arraysOfType are
    // applied to it directly.
    const Section all[] = {{arrays.cashAssetsArray, headers.SHCashAssets},
                           {arrays.assetsArray, headers.SHAssets},
                           {arrays.cashLiabilitiesArray, headers.SHCashLiabilities},
                           {arrays.liabilitiesArray, headers.SHLiabilities}};
    QList<Section> sections;
    for (int index : arraysOfType(selectBalanceType))
        sections.append(all[index]);
    return sections;
}

QVariant SelectBalanceLogic::objectForRow(int row, const QList<Section>& sections,
                                          bool headersAsNothing)
{
    return guarded("objectForRow", QVariant(), [&]() -> QVariant {
        if (row < 0)
            return {};
        // Holds the row of the current section's header. With sections of 2 and 3 accounts the
        // headers are at rows 0 and 3, so row 4 gives index 4 - 3 - 1 = 0, the first account of
        // the second section.
        qint64 first = 0;
        for (const Section& section : sections) {
            if (row == first)
                return headersAsNothing ? QVariant() : section.header;
            const qint64 index = row - first - 1;
            if (index < section.accounts.size())
                return archivable::toVariant(section.accounts[qsizetype(index)]);
            first += section.accounts.size() + 1;
        }
        return {};
    });
}

QVariant SelectBalanceLogic::objectForRowCell(int row, const QList<Section>& sections)
{
    return guarded("objectForRowCell", QVariant(), [&]() -> QVariant {
        // Empty sections are removed before the rows are numbered, which matches rowOfAccount when
        // it does not count empty headers.
        QList<Section> shown;
        for (const Section& section : sections)
            if (!section.accounts.isEmpty())
                shown.append(section);
        return objectForRow(row, shown, false);
    });
}

QVariant SelectBalanceLogic::objectFromRow(int row, int selectBalanceType, const Arrays& arrays,
                                           const Headers& headers)
{
    return guarded("objectFromRow", QVariant(), [&]() -> QVariant {
        if (selectBalanceType < 0 || selectBalanceType > kLastSelectionType)
            return {};
        return objectForRow(row, sectionsForType(selectBalanceType, arrays, headers),
                            selectBalanceType == kHeadersAsNothingType);
    });
}

QVariant SelectBalanceLogic::objectFromRowCell(int row, int selectBalanceType, const Arrays& arrays,
                                               const Headers& headers)
{
    return guarded("objectFromRowCell", QVariant(), [&]() -> QVariant {
        // An unknown type has no sections and so gives an invalid QVariant without a range check.
        // Type 4 returns its real headers here, unlike in objectFromRow.
        return objectForRowCell(row, sectionsForType(selectBalanceType, arrays, headers));
    });
}

int SelectBalanceLogic::arrayIndexOfObject(const std::shared_ptr<Balance>& balance,
                                           int selectBalanceType, const Arrays& arrays)
{
    return guarded("arrayIndexOfObject", int(kNotInList),
                   [&] { return rowOfAccount(balance, selectBalanceType, arrays, true); });
}

int SelectBalanceLogic::indexOfObjectCell(const std::shared_ptr<Balance>& balance,
                                          int selectBalanceType, const Arrays& arrays)
{
    return guarded("indexOfObjectCell", int(kNotInList),
                   [&] { return rowOfAccount(balance, selectBalanceType, arrays, false); });
}

} // namespace dorvask
