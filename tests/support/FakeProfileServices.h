#pragma once

#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/ProfileServices.h"
#include "model/TransactionType.h"

#include <QImage>
#include <QStringList>

#include <memory>

namespace dorvask::test {

// The open profile as entities see it: a default currency, class, profile key, attachment
// folder and logic answers of the test's choice (each null or empty until set), and pictures
// named after what was asked for, with a record of every request.
class FakeProfileServices : public ProfileServices
{
public:
    std::shared_ptr<Currency> currency;
    std::shared_ptr<ClassType> classType;
    std::shared_ptr<TransactionType> transactionType;
    QString profileKey;
    QString objectsDataPath;
    BalanceStatusLogic* statusLogic = nullptr;
    CategoryTreeLogic* categoryLogic = nullptr;
    OfxBalanceLookup* ofxBalances = nullptr;
    QStringList imageRequests;

    std::shared_ptr<Currency> defaultCurrency() override { return currency; }
    QString accountPrimaryKey() const override { return profileKey; }
    std::shared_ptr<ClassType> defaultClassType() const override { return classType; }
    QString getObjectsDataPath() const override { return objectsDataPath; }
    std::shared_ptr<TransactionType> lastTransactionType() override { return transactionType; }
    BalanceStatusLogic* balanceStatusLogic() override { return statusLogic; }
    CategoryTreeLogic* categoryTreeLogic() override { return categoryLogic; }
    OfxBalanceLookup* ofxBalanceLookup() override { return ofxBalances; }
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
