/*
 * Gives device sync tests a profile together with the logic objects they drive, fetched from its
 * provider during construction. If the profile isn't valid the pointers stay null, so a test
 * checks isValid() before it calls the other helpers.
 */
#pragma once

#include "../logic/BudgetTestFixture.h"
#include "logic/PayeeLogic.h"
#include "logic/SyncLogic.h"
#include "model/Payee.h"
#include "sync/BluetoothSyncLogic.h"
#include "sync/DeviceSyncLogic.h"
#include "sync/DeviceSyncRegistry.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace dorvask::test {

// A new profile with a real database, its journal, its peer records and its payload logic.
struct DeviceSyncFixture : BudgetFixture
{
    DeviceSyncFixture()
    {
        registerDeviceSyncLogics();
        if (profile->isValid()) {
            peers = profile->provider().logicFor<DeviceSyncLogic, DeviceSync>();
            journal = profile->provider().logicFor<SyncLogic, Sync>();
            payees = profile->provider().logicFor<PayeeLogic, Payee>();
            // The cast gives null when the journal's logic is absent or of another class, and
            // isValid() then returns false.
            payload = journal != nullptr
                          ? dynamic_cast<BluetoothSyncLogic*>(journal->bluetoothLogic())
                          : nullptr;
        }
    }

    [[nodiscard]] bool isValid() const
    {
        return BudgetFixture::isValid() && peers && journal && payload && payees;
    }
    // Text that isn't a number also reads as 0, so a zero alone doesn't prove the query found a
    // count.
    [[nodiscard]] int count(const QString& sql) const { return profile->firstText(sql).toInt(); }

    std::shared_ptr<Payee> addPayee(const QString& name)
    {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        return payees->addObject(payee) ? payee : nullptr;
    }

    // The files of the send folder, in name order.
    [[nodiscard]] QStringList sentFiles() const
    {
        return QDir(payload->sendPath()).entryList(QDir::Files, QDir::Name);
    }

    // Borrowed pointers: the fixture never deletes them.
    DeviceSyncLogic* peers = nullptr;
    SyncLogic* journal = nullptr;
    PayeeLogic* payees = nullptr;
    BluetoothSyncLogic* payload = nullptr;
};

} // namespace dorvask::test
