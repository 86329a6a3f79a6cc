#pragma once

#include <QString>

namespace dorvask {

// The bank chosen in the bank-connection settings and the sign-on the user gave for it. The
// password only passes through here on its way into the keychain.
struct OfxBankInfo
{
    QString bankName;
    QString fiId;
    QString fiOrg;
    QString fiUrl;
    QString fiBrokerId;
    QString ofxAppId;
    QString ofxAppVersion;
    QString ofxUser;
    QString ofxPassword;
};

} // namespace dorvask
