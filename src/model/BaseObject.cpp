#include "model/BaseObject.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

#include <QUuid>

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

} // namespace

QString BaseObject::generateNewPrimaryKey()
{
    {
        std::lock_guard lock(keyMakerMutex());
        if (keyMaker())
            return keyMaker()();
    }
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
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
