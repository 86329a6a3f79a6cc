#pragma once

#include "storage/SharedKeyValueStore.h"

namespace dorvask {

// The devices' shared store kept in the cloud folder's key-value store: available while cloud
// synchronisation is on and a cloud folder is there. Each key is one dictionary of the cloud
// store, under a name of its own so that it never meets a profile's values; its entries merge
// entry by entry, the latest write of any machine winning, so two devices writing their own keys
// at once both keep theirs.
//
// The cloud store keeps dictionaries of plain values only: a value of another kind is not
// stored, and neither is a removal (an entry once written stays until overwritten).
class CloudSharedKeyValueStore final : public SharedKeyValueStore
{
public:
    [[nodiscard]] bool isAvailable() const override;
    bool synchronize() override;
    [[nodiscard]] QVariantMap dictionaryRepresentation() const override;
    void setObject(const QVariant& value, const QString& key) override;

    // The cloud store's key for a key of this store; empty for one that cannot be stored.
    [[nodiscard]] static QString cloudKey(const QString& key);
};

} // namespace dorvask
