// The bytes of a device-sync session arrive from another machine on the network. Splitting them
// into frames and reading a hello must never crash, never hand out a frame larger than the
// protocol allows, and a stream cut anywhere must give the same frames as the whole stream.

#include "platform/PeerFrames.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

namespace {

// Frames until the stream runs out or breaks; whether it broke.
bool readAll(QByteArray buffer, QList<QByteArray>& frames)
{
    for (;;) {
        QByteArray frame;
        switch (peerframes::takeFrame(buffer, frame)) {
        case peerframes::Take::NeedMore:
            return false;
        case peerframes::Take::Broken:
            return true;
        case peerframes::Take::Frame:
            if (frame.isEmpty() || frame.size() > peerframes::kMaxFrameBytes)
                std::abort();
            frames.append(frame);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    QList<QByteArray> frames;
    const bool broken = readAll(stream, frames);

    // The same stream arriving in two reads, cut where the first byte says.
    const qsizetype cut = stream.isEmpty() ? 0 : qsizetype(data[0]) * 257 % (stream.size() + 1);
    QByteArray buffer = stream.left(cut);
    QList<QByteArray> pieces;
    bool brokenInPieces = false;
    for (const QByteArray& more : {QByteArray(), stream.mid(cut)}) {
        buffer.append(more);
        for (;;) {
            QByteArray frame;
            const peerframes::Take taken = peerframes::takeFrame(buffer, frame);
            if (taken == peerframes::Take::Frame) {
                pieces.append(frame);
                continue;
            }
            brokenInPieces = taken == peerframes::Take::Broken;
            break;
        }
        if (brokenInPieces)
            break;
    }
    if (pieces != frames || brokenInPieces != broken)
        std::abort();

    for (const QByteArray& frame : frames) {
        QByteArray key;
        QString name;
        if (!peerframes::parseHello(frame, key, name))
            continue;
        if (key.size() != peerframes::kPublicKeyBytes ||
            name.toUtf8().size() > peerframes::kMaxNameBytes * 3)
            std::abort();
    }
    return 0;
}
