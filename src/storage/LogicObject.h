#pragma once

namespace dorvask {

class BaseProvider;

// What a provider's registry needs of the logic objects it owns. A logic keeps its provider
// without owning it.
class LogicObject
{
public:
    virtual ~LogicObject() = default;

    // Null when the provider goes away; the logic must not touch it after that.
    virtual void setProvider(BaseProvider* provider) = 0;
    // Drops every observer of the logic.
    virtual void removeAllTarget() = 0;
    // Drops the cached lists so that the next request reloads them from the database.
    virtual void clearArrays() = 0;
    // Writes the rows a new profile starts with, all or none. False when they could not be
    // written; logics without such rows answer true.
    [[nodiscard]] virtual bool fillNewDatabase() { return true; }
    // Tells the logic's observers, without waiting for them, that its data changed.
    virtual void perform() {}

protected:
    LogicObject() = default;
    LogicObject(const LogicObject&) = default;
    LogicObject& operator=(const LogicObject&) = default;
};

} // namespace dorvask
