#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>

class QLabel;
class QPushButton;

namespace dorvask {

class OfxFileParser;

// The popup behind the account row's warning on the import screen: the balance the bank
// reported and the balance the account would have after the import, which differ when some
// new lines may already be in the register. Its button turns on the duplicate marks of the
// statement's lines, closes the popup and reports through itemSelected with no item.
class OfxDuplcateInfoViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit OfxDuplcateInfoViewController(QWidget* parent = nullptr);
    ~OfxDuplcateInfoViewController() override;

    // Not owned; it outlives the popup.
    [[nodiscard]] OfxFileParser* fileParser() const;
    void setFileParser(OfxFileParser* parser);

    [[nodiscard]] QLabel* loadedBalanceLabel() const;
    [[nodiscard]] QLabel* balanceAfterImportLabel() const;
    [[nodiscard]] QPushButton* showDuplicatesButton() const;

    void showDuplicatesButtonClick();

private:
    void fillLabels();

    OfxFileParser* m_parser = nullptr;
    QPointer<QLabel> m_loadedBalanceLabel;
    QPointer<QLabel> m_balanceAfterImportLabel;
    QPointer<QPushButton> m_showDuplicatesButton;
};

} // namespace dorvask
