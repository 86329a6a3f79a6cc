#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace dorvask::peerframes {

// The largest frame on the wire: 1 MiB of packet, its kind and its seal.
inline constexpr qint64 kMaxFrameBytes = 1024 * 1024 + 1024;
// The bytes of a peer's public key in its hello.
inline constexpr qsizetype kPublicKeyBytes = 32;
// The most bytes of a peer's name in its hello.
inline constexpr qsizetype kMaxNameBytes = 255;

// What a handshake opens with; a peer speaking anything else is not ours.
[[nodiscard]] QByteArray helloMagic();

enum class Take
{
    NeedMore,
    Frame,
    Broken,
};

// Takes the first whole frame (a 4-byte big-endian length, then that many bytes) off the front
// of the bytes received so far. A length of 0 or over the largest frame is Broken: the peer is
// not speaking our protocol, and waiting for more would let it make us hold any amount.
[[nodiscard]] Take takeFrame(QByteArray& buffer, QByteArray& frame);

// The peer's key and name, or false when the frame is not a hello of ours.
[[nodiscard]] bool parseHello(const QByteArray& frame, QByteArray& publicKey, QString& name);

} // namespace dorvask::peerframes
