#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace dorvask {

class KeyedArchiver;
class KeyedUnarchiver;

// An object of ours that keyed archives carry. The archive records it under its class name, so
// the names are part of every stored and exchanged archive and never change.
//
// Inside a QVariant (an archive's root, arrays, dictionaries) an object always travels as
// std::shared_ptr<Archivable>; toVariant() and fromVariant() below convert from and to the
// derived classes. One object referenced from several places is written once.
class Archivable
{
public:
    virtual ~Archivable() = default;

    virtual QString archiveClassName() const = 0;
    // The class name, its base classes up to the root, then "NSObject".
    virtual QStringList archiveClassHierarchy() const
    {
        return {archiveClassName(), QStringLiteral("NSObject")};
    }

    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    // Called on a default-constructed object; a key absent from the archive leaves its field
    // empty. A reader that finds the archive unusable calls coder.failWithError().
    virtual void initWithCoder(KeyedUnarchiver& coder) = 0;

protected:
    Archivable() = default;
    Archivable(const Archivable&) = default;
    Archivable& operator=(const Archivable&) = default;
};

} // namespace dorvask

Q_DECLARE_METATYPE(std::shared_ptr<dorvask::Archivable>)

namespace dorvask::archivable {

template <class T>
QVariant toVariant(std::shared_ptr<T> object)
{
    return QVariant::fromValue(std::shared_ptr<Archivable>(std::move(object)));
}

// Null unless the variant holds an object of class T.
template <class T>
std::shared_ptr<T> fromVariant(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<std::shared_ptr<Archivable>>())
        return nullptr;
    return std::dynamic_pointer_cast<T>(value.value<std::shared_ptr<Archivable>>());
}

} // namespace dorvask::archivable
