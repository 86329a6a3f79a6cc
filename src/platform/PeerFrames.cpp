/*
 * Cuts length-prefixed frames off a growing receive buffer and splits a hello into key and name,
 * keeping no state of its own between calls.
 */
#include "platform/PeerFrames.h"

#include <QtEndian>

namespace dorvask::peerframes {

QByteArray helloMagic()
{
    return QByteArrayLiteral("ZembrikSync/1");
}

Take takeFrame(QByteArray& buffer, QByteArray& frame)
{
    if (buffer.size() < 4)
        return Take::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length == 0 || length > quint32(kMaxFrameBytes))
        return Take::Broken;
    // The length is bounded above, so this sum cannot wrap; a partial frame stays in the buffer
    // untouched until more bytes arrive.
    if (buffer.size() < qsizetype(4 + length))
        return Take::NeedMore;
    frame = buffer.mid(4, length);
    buffer.remove(0, 4 + length);
    return Take::Frame;
}

bool parseHello(const QByteArray& frame, QByteArray& publicKey, QString& name)
{
    const QByteArray magic = helloMagic();
    const qsizetype head = magic.size() + kPublicKeyBytes;
    if (!frame.startsWith(magic) || frame.size() < head || frame.size() > head + kMaxNameBytes)
        return false;
    publicKey = frame.mid(magic.size(), kPublicKeyBytes);
    name = QString::fromUtf8(frame.mid(head));
    return true;
}

} // namespace dorvask::peerframes
