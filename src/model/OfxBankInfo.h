#pragma once

#include <QString>

#include <optional>

namespace dorvask {

class Balance;

// A bank's connection data: the address of its OFX server and what it expects at sign-on. A
// plain value: every read of the bank list builds new ones, and nothing of it is journalled.
// A default-made value is "no bank" (empty name); make() is a new bank of the editor.
//
// Only the key, the names, the address and the preset number are stored; user, password and
// the application id and version come from the account or the settings screen before a
// request.
struct OfxBankInfo
{
    QString primaryKey;
    QString bankName;
    QString fiId;
    QString fiOrg;
    QString fiUrl;
    QString fiBrokerId;
    QString ofxAppId;
    QString ofxAppVersion;
    QString ofxUser;
    QString ofxPassword;
    // -1 for a bank the user entered; the preset's number (0 or more) for a preset.
    qint32 institutionId = -1;

    // A new bank: a new key, application id "QWIN", version "2200", no preset.
    [[nodiscard]] static OfxBankInfo make();

    [[nodiscard]] static QString staticClassName() { return QStringLiteral("OfxBankInfo"); }
    [[nodiscard]] static QString staticGetClassLogic()
    {
        return QStringLiteral("OfxBankInfoLogic");
    }

    // The bank an account downloads from, rebuilt from the account's own fields (password from
    // the keychain); none without an account or when the account names no bank.
    [[nodiscard]] static std::optional<OfxBankInfo> ofxBankInfoFromCashFlow(const Balance* balance);

    // The demonstration bank: fixed names, no sign-on, a plain-http address on the host set
    // when the program was built.
    [[nodiscard]] static OfxBankInfo demoBankInfo();
    // For tests: the demo bank's address from now on. Call before the first use.
    static void setDemoBankUrl(const QString& url);

    [[nodiscard]] bool isPreset() const { return institutionId >= 0; }
    [[nodiscard]] bool isDemoBankInfo() const;
};

} // namespace dorvask
