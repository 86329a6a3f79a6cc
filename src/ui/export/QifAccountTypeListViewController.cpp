/*
 * Feeds the shared option list with the account kinds and words a stored kind from the same key
 * table.
 */
#include "ui/export/QifAccountTypeListViewController.h"

#include "foundation/Strings.h"

#include <array>

namespace dorvask {

namespace {

// The position is the value, so reordering would give stored numbers another meaning.
constexpr std::array<const char*, QifAccountTypeListViewController::kAccountTypes>
    kQifAccountTypeKeys{"AccountTypeCash", "AccountTypeBank", "AccountTypeCCard"};

} // namespace

QifAccountTypeListViewController::QifAccountTypeListViewController(int accountType, QWidget* parent)
    : QifOptionListViewController("AccountTypeCellName",
                                  {kQifAccountTypeKeys.cbegin(), kQifAccountTypeKeys.cend()},
                                  accountType, parent)
{}

QifAccountTypeListViewController::~QifAccountTypeListViewController() = default;

int QifAccountTypeListViewController::accountType() const
{
    return currentValue();
}

QString QifAccountTypeListViewController::accountTypeText(int accountType)
{
    // std::array's operator[] checks no bounds, so the range is tested first: 2 gives
    // AccountTypeCCard, while 3 or -1 falls back to entry 0.
    const bool known = accountType >= 0 && accountType < kAccountTypes;
    return Strings::text(kQifAccountTypeKeys[std::size_t(known ? accountType : 0)]);
}

} // namespace dorvask
