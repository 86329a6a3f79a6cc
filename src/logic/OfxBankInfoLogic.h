#pragma once

#include "model/OfxBankInfo.h"
#include "storage/LogicObject.h"
#include "storage/ProfileDefaultsLogic.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace dorvask {

class BaseProvider;
class Statement;

// The banks of the profile (table `ofxBankInfo`): the presets the program ships, merged with
// each new build, and the banks the user entered. Keeps no lists: every read builds new values.
//
// Writes answer whether they were stored; a failed one changes nothing. The preset merge is
// one database transaction and runs only once the presets database could be read, so a failed
// merge leaves the bank list as it was and stays due.
class OfxBankInfoLogic final : public LogicObject, public BankPresetsLogic
{
public:
    explicit OfxBankInfoLogic(BaseProvider& provider);

    static void registerLogic();

    // The presets database the merge reads (a file or a resource path); an empty path puts the
    // program's own back. For tests; process-wide.
    static void setPresetsDatabasePath(const QString& path);

    void setProvider(BaseProvider* provider) override;
    void removeAllTarget() override {}
    void clearArrays() override {}

    // An address without "http://" or "https://" (in any case) gets "https://" in front.
    static void checkPrefix(OfxBankInfo& bankInfo);

    // The address rule first, then the row. False, with no row written, when the write failed.
    [[nodiscard]] bool addObject(OfxBankInfo& bankInfo);
    [[nodiscard]] bool editObject(OfxBankInfo& bankInfo);
    [[nodiscard]] bool deleteObject(const OfxBankInfo& bankInfo);
    // Reads the stored row back; the value stays as it is when there is none.
    void reloadObject(OfxBankInfo& bankInfo);

    // The demo bank and every preset, by name as the bytes compare ("Zenith" before "delta").
    [[nodiscard]] QList<OfxBankInfo> getBankInfoArray();
    // The presets, by number.
    [[nodiscard]] QList<OfxBankInfo> getPresetBankInfoArray();
    // The user's banks, by name.
    [[nodiscard]] QList<OfxBankInfo> getUserBankInfoArray();
    // The user's banks, then getBankInfoArray(): the bank search list.
    [[nodiscard]] QList<OfxBankInfo> getDisplayArray();
    // Whether a stored bank has exactly this name. True when the table cannot be read, so a
    // name is never given twice.
    [[nodiscard]] bool isExistBankInfoWithBankName(const QString& bankName);
    // Removes every preset whose FI id no account (soft-deleted ones included) holds.
    [[nodiscard]] bool deleteAllPresetAndUnUsedBank();

    // The preset merge.
    [[nodiscard]] bool updateDatabase() override;

private:
    static void reloadFromDataBase(OfxBankInfo& bankInfo, Statement& statement,
                                   BaseProvider& provider);
    [[nodiscard]] std::optional<QList<OfxBankInfo>> readRows(const char* sql,
                                                             const QStringList& values);
    [[nodiscard]] bool write(const char* sql, const OfxBankInfo& bankInfo, bool insert);
    [[nodiscard]] std::optional<QList<OfxBankInfo>> readPresetsDatabase();

    std::atomic<BaseProvider*> m_provider;
};

} // namespace dorvask
