#include "foundation/Sha256.h"

#include <QIODevice>

#include <openssl/evp.h>

#include <new>

namespace dorvask {

struct Sha256::Context
{
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(digest); }
};

Sha256::Sha256()
    : m_context(std::make_unique<Context>())
{
    // Without a context or the digest nothing here could answer; like a failed allocation.
    if (m_context->digest == nullptr ||
        EVP_DigestInit_ex(m_context->digest, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        EVP_DigestUpdate(m_context->digest, bytes.data(), size_t(bytes.size()));
}

bool Sha256::addData(QIODevice& device)
{
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = device.read(buffer.data(), buffer.size());
        if (read < 0)
            return false;
        if (read == 0)
            return device.atEnd();
        addData(QByteArrayView(buffer.constData(), read));
    }
}

QByteArray Sha256::result() const
{
    // Finished on a copy, so that asking twice, or adding more after, works as with Qt's hash.
    Context finished;
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (finished.digest == nullptr || EVP_MD_CTX_copy_ex(finished.digest, m_context->digest) != 1 ||
        EVP_DigestFinal_ex(finished.digest, reinterpret_cast<unsigned char*>(digest.data()),
                           &size) != 1)
        throw std::bad_alloc();
    digest.resize(int(size));
    return digest;
}

QByteArray Sha256::hash(QByteArrayView bytes)
{
    Sha256 hash;
    hash.addData(bytes);
    return hash.result();
}

} // namespace dorvask
