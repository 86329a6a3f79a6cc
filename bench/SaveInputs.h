#pragma once

#include "logic/TransactionEditorValues.h"

#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class Categories;
class ClassType;
class DatabaseProvider;
class Payee;
class TransactionType;

namespace bench {

// What an editor save of an everyday expense names, taken from the open profile once.
struct SaveInputs
{
    std::shared_ptr<TransactionType> expense;
    std::shared_ptr<Balance> account;
    std::shared_ptr<Categories> category;
    std::shared_ptr<ClassType> classType;
    std::shared_ptr<Payee> payee;
};

// Nothing when the profile lacks one of them.
[[nodiscard]] std::optional<SaveInputs> saveInputsOf(DatabaseProvider& provider);

// The editor's values of the n-th save: a one-off expense a minute before the previous one.
[[nodiscard]] TransactionEditorValues saveValues(const SaveInputs& in, int n);

} // namespace bench
} // namespace dorvask
