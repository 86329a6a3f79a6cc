#pragma once

#include <QString>

namespace dorvask {

// MD5 digests as 32 lower-case hexadecimal digits: how PINs are kept and compared, and how
// statement files already imported are recognised.
class HashFunctions
{
public:
    // The digest of the text's UTF-8 bytes.
    [[nodiscard]] static QString md5(const QString& text);

    // The digest of the file's bytes. An empty text means "no digest": the file could not be
    // opened or read to its end. Callers must never use it as a key or compare two of them.
    [[nodiscard]] static QString fileMD5(const QString& path);
};

} // namespace dorvask
