#include "model/BaseObject.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace dorvask {

BaseObject::BaseObject()
    : m_primaryKey(generateNewPrimaryKey())
{}

BaseObject::BaseObject(Blank) {}

BaseObject::~BaseObject() = default;

namespace {

std::mutex& keyMakerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<QString()>& keyMaker()
{
    static std::function<QString()> maker;
    return maker;
}

// A random key lands on a random page of every index that holds it: a run of a few thousand new
// rows (an automatic registration, an import) then dirtied a page per row in each of the
// transactions', rules' and journal's key indexes, and writing those pages back was most of the
// run on a large profile. Keys that start with the time they were made (a version 7 UUID) land
// side by side instead. The last 62 bits stay random, so keys made in the same millisecond on two
// devices still never meet. Called under the key maker's mutex.
QString timeOrderedKey()
{
    static qint64 lastMilliseconds = 0;
    static quint32 sequence = 0;
    qint64 milliseconds = std::max<qint64>(QDateTime::currentMSecsSinceEpoch(), 0);
    // Keys made within one millisecond, or after the clock went back, keep counting up.
    if (milliseconds <= lastMilliseconds) {
        milliseconds = lastMilliseconds;
        if (++sequence > 0xFFF) {
            ++milliseconds;
            sequence = QRandomGenerator::system()->bounded(0x400u);
        }
    } else {
        sequence = QRandomGenerator::system()->bounded(0x400u);
    }
    lastMilliseconds = milliseconds;

    std::array<quint8, 16> bytes{};
    for (int i = 0; i < 6; ++i)
        bytes[i] = quint8(quint64(milliseconds) >> (40 - 8 * i));
    bytes[6] = quint8(0x70 | (sequence >> 8));
    bytes[7] = quint8(sequence);
    const quint64 random = QRandomGenerator::system()->generate64();
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = quint8(random >> (56 - 8 * i));
    bytes[8] = quint8(0x80 | (bytes[8] & 0x3F));

    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString key;
    key.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            key.append(QLatin1Char('-'));
        key.append(QLatin1Char(kDigits[bytes[i] >> 4]));
        key.append(QLatin1Char(kDigits[bytes[i] & 0xF]));
    }
    return key;
}

} // namespace

QString BaseObject::generateNewPrimaryKey()
{
    std::lock_guard lock(keyMakerMutex());
    if (keyMaker())
        return keyMaker()();
    return timeOrderedKey();
}

void BaseObject::setKeyMaker(std::function<QString()> maker)
{
    std::lock_guard lock(keyMakerMutex());
    keyMaker() = std::move(maker);
}

bool BaseObject::isWellFormedKey(const QString& text)
{
    if (text.isEmpty() || text.size() > 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'a' && u <= u'z') || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

QString BaseObject::staticClassName()
{
    return QStringLiteral("BaseObject");
}

QString BaseObject::staticGetClassLogic()
{
    return QString();
}

QString BaseObject::primaryKey() const
{
    return m_primaryKey;
}

void BaseObject::setPrimaryKey(const QString& primaryKey)
{
    m_primaryKey = primaryKey;
}

QString BaseObject::getClassLogic() const
{
    return staticGetClassLogic();
}

bool BaseObject::isEqual(const BaseObject* a, const BaseObject* b)
{
    if (!a || !b)
        return !a && !b;
    const QString keyA = a->primaryKey();
    const QString keyB = b->primaryKey();
    return !keyA.isNull() && !keyB.isNull() && keyA == keyB;
}

QString BaseObject::archiveClassName() const
{
    return staticClassName();
}

QStringList BaseObject::archiveClassHierarchy() const
{
    return {staticClassName(), QStringLiteral("NSObject")};
}

void BaseObject::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeObject(m_primaryKey, QStringLiteral("primaryKey"));
}

void BaseObject::initWithCoder(KeyedUnarchiver& coder)
{
    m_primaryKey = coder.decodeString(QStringLiteral("primaryKey"));
}

} // namespace dorvask
