#pragma once

#include "model/Currency.h"
#include "model/ProfileServices.h"

#include <QImage>
#include <QStringList>

#include <memory>

namespace dorvask::test {

// The open profile as entities see it: a default currency of the test's choice and pictures
// named after what was asked for, with a record of every request.
class FakeProfileServices : public ProfileServices
{
public:
    std::shared_ptr<Currency> currency;
    QStringList imageRequests;

    std::shared_ptr<Currency> defaultCurrency() override { return currency; }
    QImage getImageByName(const QString& name) override
    {
        imageRequests.append(name);
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.setText(QStringLiteral("name"), name);
        return picture;
    }
};

// Makes a fake the open profile's services for its lifetime.
struct ScopedFakeProfile
{
    std::shared_ptr<FakeProfileServices> profile = std::make_shared<FakeProfileServices>();
    ScopedFakeProfile() { ProfileServices::setCurrent(profile); }
    ~ScopedFakeProfile() { ProfileServices::setCurrent(nullptr); }
    ScopedFakeProfile(const ScopedFakeProfile&) = delete;
    ScopedFakeProfile& operator=(const ScopedFakeProfile&) = delete;
};

} // namespace dorvask::test
