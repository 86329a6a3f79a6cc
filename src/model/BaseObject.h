#pragma once

#include "foundation/KeyedObject.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace dorvask {

// The root of every entity: its identity, equality by that identity, its archive form and the
// name of the logic class that stores it.
//
// Each class has two constructors. X() makes a new entity with a new key and the defaults a user
// starts from; X(blank) makes the empty object an archive reader or a loader fills, with no key
// and no defaults, so that whatever the source lacks stays empty.
//
// Entities are shared by reference (one key, one live object), never copied wholesale.
class BaseObject : public KeyedObject
{
public:
    struct Blank
    {};
    static constexpr Blank blank{};

    BaseObject();
    explicit BaseObject(Blank);
    ~BaseObject() override;
    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;

    // A new upper-case UUID, 8-4-4-4-12 hexadecimal digits without braces, later than every key
    // this process made before it (a version 7 UUID).
    static QString generateNewPrimaryKey();
    // Makes every new key come from maker instead of the random source (an empty function puts
    // the random source back). The profile generator uses it so that the same seed writes the
    // same database; the program itself never does. Safe from any thread.
    static void setKeyMaker(std::function<QString()> maker);

    // Keys, icon names and codes in the form this program makes them ([A-Za-z0-9-]{1,64}). Names
    // that come from elsewhere are used to find files only when they pass.
    static bool isWellFormedKey(const QString& text);

    static QString staticClassName();
    static QString staticGetClassLogic();

    QString primaryKey() const override;
    virtual void setPrimaryKey(const QString& primaryKey);
    QString getClassLogic() const override;

    // Two absent objects are equal, an absent and a present one are not; otherwise equal
    // exactly when both keys are the same text (an absent key equals nothing).
    static bool isEqual(const BaseObject* a, const BaseObject* b);
    template <class A, class B>
    static bool isEqual(const std::shared_ptr<A>& a, const std::shared_ptr<B>& b)
    {
        return isEqual(static_cast<const BaseObject*>(a.get()),
                       static_cast<const BaseObject*>(b.get()));
    }

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QString m_primaryKey;
};

} // namespace dorvask
