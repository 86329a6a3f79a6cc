#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace dorvask {

class BaseProvider;
class LogicObject;

// The makers of the logic classes, by logic class name, for the whole process. Each logic
// library registers its classes at start-up; a provider's registry makes them through here.
// Safe from any thread.
class LogicFactory
{
public:
    using Maker = std::function<std::unique_ptr<LogicObject>(BaseProvider&)>;

    LogicFactory() = delete;

    // Replaces an earlier maker of the same name. An empty name or maker is ignored.
    static void registerLogic(const QString& logicName, Maker maker);
    static void unregisterLogic(const QString& logicName);
    [[nodiscard]] static bool isRegistered(const QString& logicName);

    // Null when no maker has that name. The maker runs outside the factory's lock, so a logic
    // may ask for others while it is being made.
    [[nodiscard]] static std::unique_ptr<LogicObject> make(const QString& logicName,
                                                           BaseProvider& provider);
};

} // namespace dorvask
