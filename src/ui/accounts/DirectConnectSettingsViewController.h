#pragma once

#include "model/OfxAccount.h"
#include "model/OfxBankInfo.h"
#include "ui/kit/UIBaseViewController.h"

#include <QDateTime>
#include <QMetaType>

#include <memory>

namespace dorvask {

class Balance;

// What the bank-connection settings hand back on save: whether the account downloads from its
// bank, the bank with the sign-on and the bank account chosen, and the first day to download
// (null when none was chosen).
struct DirectConnectSettings
{
    bool useDirectConnect = false;
    OfxBankInfo bankInfo;
    OfxAccount ofxAccount;
    QDateTime ofxUpdateFromDate;
};

// The bank-connection settings of an account. For now it only shows the settings it was given
// and hands a result back when told to; choosing a bank and signing on come with the bank
// connection itself.
//
// The result travels through itemSelected as QVariant::fromValue(DirectConnectSettings); the
// screen then goes back a level.
class DirectConnectSettingsViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // A null account, empty bank data and no date start the screen empty.
    DirectConnectSettingsViewController(std::shared_ptr<Balance> cashFlow,
                                        const OfxBankInfo& ofxBankInfo,
                                        const OfxAccount& ofxAccount,
                                        const QDateTime& ofxUpdateFromDate, bool useDirectConnect,
                                        QWidget* parent = nullptr);
    ~DirectConnectSettingsViewController() override;

    [[nodiscard]] std::shared_ptr<Balance> cashFlow() const;
    // The settings as the screen holds them now.
    [[nodiscard]] DirectConnectSettings settings() const;

    // Whether the screen also asks which account to connect (openers that start from a bank
    // rather than from an account).
    [[nodiscard]] bool withChangeCash() const;
    void setWithChangeCash(bool withChangeCash);

    // Hands the settings to the opener and goes back.
    void handBack(const DirectConnectSettings& settings);

public slots:
    void saveButtonClick();

protected:
    void loadView() override;

private:
    std::shared_ptr<Balance> m_cashFlow;
    DirectConnectSettings m_settings;
    bool m_withChangeCash = false;
};

} // namespace dorvask

Q_DECLARE_METATYPE(dorvask::DirectConnectSettings)
