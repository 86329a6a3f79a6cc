#pragma once

#include <QImage>
#include <QString>

#include <memory>

namespace dorvask {

class Currency;

// What entities need of the open profile: the currency new amounts are kept in and the icon
// pictures. The profile's provider answers; the slot is filled and emptied with the open profile.
class ProfileServices
{
public:
    virtual ~ProfileServices() = default;

    // Null when the profile has no default currency.
    virtual std::shared_ptr<Currency> defaultCurrency() = 0;
    // A name longer than five characters is a picture of the user's own; a shorter one is one of
    // the program's. Null when there is no such picture.
    virtual QImage getImageByName(const QString& name) = 0;

    // Null while no profile is open. Safe from any thread.
    static std::shared_ptr<ProfileServices> current();
    // Held weakly: the slot never keeps a closed profile alive.
    static void setCurrent(const std::shared_ptr<ProfileServices>& services);

protected:
    ProfileServices() = default;
    ProfileServices(const ProfileServices&) = default;
    ProfileServices& operator=(const ProfileServices&) = default;
};

} // namespace dorvask
