/*
 * Makes the connection data for a bank: a new one, one rebuilt from an account's stored fields, or
 * the built-in demonstration bank. Each call returns an independent value. The only shared state
 * is the demo address, which is read and replaced under one mutex.
 */
#include "model/OfxBankInfo.h"

#include "model/Balance.h"
#include "model/BaseObject.h"
#include "model/DemoBankSettings.h"

#include <mutex>

namespace dorvask {

namespace {

std::mutex& demoMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared text, so callers must hold demoMutex() for as long as they use
// it.
QString& demoUrl()
{
    static QString url = QStringLiteral("http://%1/scripts/dorvask/demo.ofx")
                             .arg(QLatin1String(demobankbuild::kHost));
    return url;
}

} // namespace

OfxBankInfo OfxBankInfo::make()
{
    OfxBankInfo info;
    info.primaryKey = BaseObject::generateNewPrimaryKey();
    info.ofxAppId = QStringLiteral("QWIN");
    info.ofxAppVersion = QStringLiteral("2200");
    info.institutionId = -1;
    return info;
}

std::optional<OfxBankInfo> OfxBankInfo::ofxBankInfoFromCashFlow(const Balance* balance)
{
    if (balance == nullptr || balance->ofxBankName().isEmpty())
        return std::nullopt;
    // Starting from make() gives a new key on each call and leaves institutionId at -1, so two
    // values rebuilt from the same account differ in primaryKey and neither counts as a preset.
    OfxBankInfo info = make();
    info.bankName = balance->ofxBankName();
    info.fiId = balance->ofxFIId();
    info.fiOrg = balance->ofxFIOrganization();
    info.fiUrl = balance->ofxFIUrl();
    info.fiBrokerId = balance->ofxFIBrokerId();
    info.ofxUser = balance->ofxUser();
    info.ofxPassword = balance->ofxPassword();
    // Copied as they are: an account whose application id is empty sends an empty one.
    info.ofxAppId = balance->ofxAppId();
    info.ofxAppVersion = balance->ofxAppVersion();
    return info;
}

OfxBankInfo OfxBankInfo::demoBankInfo()
{
    OfxBankInfo info;
    info.primaryKey = QStringLiteral("DEMO-BANK");
    info.bankName = QStringLiteral("Demo Bank");
    info.fiId = QStringLiteral("demo");
    info.fiOrg = QStringLiteral("demo");
    info.ofxAppId = QStringLiteral("QWIN");
    info.ofxAppVersion = QStringLiteral("2200");
    // Zero is enough for isPreset() to be true.
    info.institutionId = 0;
    // The lock is needed just for copying the address; the other fields are constants.
    std::lock_guard lock(demoMutex());
    info.fiUrl = demoUrl();
    return info;
}

void OfxBankInfo::setDemoBankUrl(const QString& url)
{
    std::lock_guard lock(demoMutex());
    demoUrl() = url;
}

// demoBankInfo() takes the demo mutex, which is not recursive, so this must not be called with it
// held. The address is compared too: a value made before setDemoBankUrl changed it no longer
// matches.
bool OfxBankInfo::isDemoBankInfo() const
{
    const OfxBankInfo demo = demoBankInfo();
    return fiId == demo.fiId && fiOrg == demo.fiOrg && fiUrl == demo.fiUrl &&
           bankName == demo.bankName;
}

} // namespace dorvask
