#pragma once

#include "ui/kit/UIBaseViewController.h"

class QLabel;
class QPushButton;

namespace dorvask {

struct MailResult;

// Tells that the program also exists for a phone and a desktop, and offers to open the phone
// edition's page or to mail a link to an edition. Unlocks nothing and changes no data. An
// edition whose address is not set has no button.
class ProposalBuyOtherDeviceViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit ProposalBuyOtherDeviceViewController(QWidget* parent = nullptr);
    ~ProposalBuyOtherDeviceViewController() override;

    [[nodiscard]] QPushButton* getiPhoneButton() const;
    [[nodiscard]] QPushButton* ownButton() const;
    [[nodiscard]] QPushButton* getMacButton() const;
    [[nodiscard]] QPushButton* getiPadButton() const;
    [[nodiscard]] QPushButton* skipButton() const;

    // Whether any other edition has an address to open or mail; without one the page has
    // nothing to offer and is not shown.
    [[nodiscard]] static bool hasEditionToOffer();

    // Lays the page out for portrait (the buttons in a column) or landscape (in a row).
    void reloadView(bool portrait);

    // The HTML fragments of the mails: a line of text and the edition's link.
    [[nodiscard]] static QString bodyiPad();
    [[nodiscard]] static QString bodyiPhone();
    [[nodiscard]] static QString bodyMac();

    void getiPhoneButtonTap();
    void getMacButtonTap();
    void getiPadButtonTap();
    void skipButtonTap();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void sendEmail(const QString& device, const QString& firstKey, const QString& secondKey);
    void mailFinished(const MailResult& result);
    void close();

    QLabel* m_getDorvaskLabel = nullptr;
    QLabel* m_forAllLabel = nullptr;
    QPushButton* m_getiPhoneButton = nullptr;
    QPushButton* m_ownButton = nullptr;
    QPushButton* m_getMacButton = nullptr;
    QPushButton* m_getiPadButton = nullptr;
    QPushButton* m_skipButton = nullptr;
};

} // namespace dorvask
