// Keyed archives arrive as change files and peer messages. Decoding one, with a class of our
// own that reads every kind of key, must never crash, and what decodes must archive again and
// read back.

#include "foundation/Archivable.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

#include <QDateTime>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace dorvask;

namespace {

class FuzzNode : public Archivable
{
public:
    QString name;
    qint32 count = 0;
    qint64 big = 0;
    double amount = 0;
    bool flag = false;
    QDateTime when;
    QByteArray blob;
    QVariantList items;
    QVariantMap table;
    QVariant anything;
    std::shared_ptr<FuzzNode> child;

    QString archiveClassName() const override { return QStringLiteral("FuzzNode"); }

    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        coder.encodeObject(name, QStringLiteral("name"));
        coder.encodeInt32(count, QStringLiteral("count"));
        coder.encodeInt64(big, QStringLiteral("big"));
        coder.encodeDouble(amount, QStringLiteral("amount"));
        coder.encodeBool(flag, QStringLiteral("flag"));
        coder.encodeObject(when, QStringLiteral("when"));
        coder.encodeObject(blob, QStringLiteral("blob"));
        coder.encodeObject(items, QStringLiteral("items"));
        coder.encodeObject(table, QStringLiteral("table"));
        coder.encodeObject(anything, QStringLiteral("anything"));
        coder.encodeObject(archivable::toVariant(child), QStringLiteral("child"));
    }

    void initWithCoder(KeyedUnarchiver& coder) override
    {
        name = coder.decodeString(QStringLiteral("name"));
        count = coder.decodeInt32(QStringLiteral("count"));
        big = coder.decodeInt64(QStringLiteral("big"));
        amount = coder.decodeDouble(QStringLiteral("amount"));
        flag = coder.decodeBool(QStringLiteral("flag"));
        when = coder.decodeDate(QStringLiteral("when"));
        blob = coder.decodeData(QStringLiteral("blob"));
        items = coder.decodeArray(QStringLiteral("items"));
        table = coder.decodeDictionary(QStringLiteral("table"));
        if (coder.containsValue(QStringLiteral("anything")))
            anything = coder.decodeObject(QStringLiteral("anything"));
        child = coder.decodeObjectOfClass<FuzzNode>(QStringLiteral("child"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const AllowedClasses allowed = AllowedClasses::foundation().allow<FuzzNode>();
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QVariant root = KeyedUnarchiver::unarchive(bytes, allowed);
    if (!root.isValid())
        return 0;

    // Shared plain values are written once per reference, so a small archive can rightly
    // re-archive into one past the limits; only those that stay near their size must come back.
    const auto written = KeyedArchiver::archivedData(root, propertylist::Format::Binary);
    if (written && written->size() <= 16 * qsizetype(size) + 4096 &&
        !KeyedUnarchiver::unarchive(*written, allowed).isValid()) {
        std::abort();
    }
    return 0;
}
