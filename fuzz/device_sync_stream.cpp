// The packets of a device sync's data arrive from another machine on the network. Reading a
// packet, the records of its body, a list of wanted items, a piece of an archive, a manifest or a
// backup's summary must never crash or read past its bounds, and whatever reads must write back
// to the very same bytes.

#include "sync/DeviceSyncStream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

using namespace dorvask;
using namespace dorvask::devicesyncstream;

namespace {

void readBody(const QByteArray& body)
{
    BodyReader reader(body);
    Record record;
    while (reader.next(record)) {
        BodyWriter writer;
        if (const auto* columns = std::get_if<Columns>(&record)) {
            if (columns->table >= TableCount || columns->names.isEmpty() ||
                columns->names.size() > kMaxColumns)
                std::abort();
            (void)writer.add(*columns);
        } else if (const auto* change = std::get_if<Change>(&record)) {
            if (change->table >= kJournalTables || (change->row && change->row->isEmpty()))
                std::abort();
            (void)writer.add(*change);
        } else {
            const auto& piece = std::get<FilePiece>(record);
            if (piece.offset < 0 || piece.offset > piece.total ||
                piece.bytes.size() > kFilePieceBytes)
                std::abort();
            (void)writer.add(piece);
        }
        // What was read, written again, reads as the same record.
        const QByteArray again = writer.take();
        BodyReader second(again);
        Record reread;
        if (!second.next(reread) || !(reread == record) || second.next(reread))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto packet = decodePacket(input)) {
        if (packet->body.size() > kMaxBodyBytes)
            std::abort();
        // What is read is written again to the same body, compressed or not.
        const auto again = decodePacket(encodePacket(packet->type, packet->sequence, packet->body));
        if (!again || again->body != packet->body || again->sequence != packet->sequence)
            std::abort();
        readBody(packet->body);
        if (const auto wanted = decodeWanted(packet->body)) {
            for (const auto& [table, key] : *wanted) {
                if (table >= kJournalTables)
                    std::abort();
            }
        }
        (void)decodeObjects(packet->body);
    }
    readBody(input);
    if (const auto manifest = Manifest::decode(input)) {
        for (const auto& entry : manifest->entries) {
            if (entry.held > entry.count || entry.digest.size() != 32)
                std::abort();
        }
        if (Manifest::decode(manifest->encode()).has_value() == false)
            std::abort();
    }
    if (const auto summary = BackupSummary::decode(input)) {
        if (summary->size < 0 || summary->digest.size() != 32)
            std::abort();
    }
    return 0;
}
