#pragma once

#include <QString>

namespace dorvask {

// One account at a bank, as the bank-connection settings chose it for direct connect.
struct OfxAccount
{
    // 0 none, 1 banking account, 2 credit card, 3 investment account.
    qint32 serviceType = 0;
    QString accountId;
    qint32 accountType = 0;
    QString bankId;
    QString brokerId;
    QString description;
};

} // namespace dorvask
