#pragma once

#include "model/BankError.h"

namespace dorvask {

// Shows the user why a bank download or a statement failed.
class ExceptionsHandler
{
public:
    ExceptionsHandler() = delete;

    // On the main thread (posted there from any other): takes the wait window down and shows
    // the error's description in a plain alert.
    static void handleError(const BankError& error);
};

} // namespace dorvask
