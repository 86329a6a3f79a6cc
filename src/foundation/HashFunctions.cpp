#include "foundation/HashFunctions.h"

#include <QCryptographicHash>
#include <QFile>

namespace dorvask {

QString HashFunctions::md5(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString HashFunctions::fileMD5(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    constexpr qint64 chunkSize = 4096;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunkSize);
        // A read that breaks off midway would give the digest of part of the file, which would
        // pass for the digest of a different statement.
        if (read < 0)
            return QString();
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace dorvask
