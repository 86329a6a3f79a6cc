#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

class QIODevice;

namespace dorvask {

// SHA-256 digests of backups, staged restores and device-sync copies. Qt's own digest runs at
// about 160 MB/s, which made hashing a third of a restore of a large profile; libcrypto uses the
// processor's SHA instructions where it has them, about ten times as fast.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView bytes);
    // Takes the device's bytes to its end; false when a read fails.
    [[nodiscard]] bool addData(QIODevice& device);
    // The 32-byte digest of everything added so far.
    [[nodiscard]] QByteArray result() const;

    [[nodiscard]] static QByteArray hash(QByteArrayView bytes);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace dorvask
