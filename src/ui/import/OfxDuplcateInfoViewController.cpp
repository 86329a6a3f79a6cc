#include "ui/import/OfxDuplcateInfoViewController.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "import/OfxFileParser.h"
#include "model/Balance.h"
#include "ui/kit/UIPopover.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvask {

namespace {

constexpr QSize kDuplicateInfoSize(320, 150);

} // namespace

OfxDuplcateInfoViewController::OfxDuplcateInfoViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setObjectName(QStringLiteral("OfxDuplcateInfoViewController"));
    setControllerType(kControllerTypePopoverContent);
    setContentSizeForViewInPopover(kDuplicateInfoSize);
    resize(kDuplicateInfoSize);
    auto* layout = new QVBoxLayout(this);
    m_loadedBalanceLabel = new QLabel(this);
    m_loadedBalanceLabel->setObjectName(QStringLiteral("loadedBalanceLabel"));
    m_balanceAfterImportLabel = new QLabel(this);
    m_balanceAfterImportLabel->setObjectName(QStringLiteral("balanceAfterImportLabel"));
    m_showDuplicatesButton = new QPushButton(Strings::text("ShowDuplicatesButtonTitle"), this);
    m_showDuplicatesButton->setObjectName(QStringLiteral("showDuplicatesButton"));
    layout->addWidget(m_loadedBalanceLabel);
    layout->addWidget(m_balanceAfterImportLabel);
    layout->addWidget(m_showDuplicatesButton);
    connect(m_showDuplicatesButton, &QPushButton::clicked, this,
            &OfxDuplcateInfoViewController::showDuplicatesButtonClick);
}

OfxDuplcateInfoViewController::~OfxDuplcateInfoViewController() = default;

OfxFileParser* OfxDuplcateInfoViewController::fileParser() const
{
    return m_parser;
}

void OfxDuplcateInfoViewController::setFileParser(OfxFileParser* parser)
{
    m_parser = parser;
    fillLabels();
}

QLabel* OfxDuplcateInfoViewController::loadedBalanceLabel() const
{
    return m_loadedBalanceLabel;
}

QLabel* OfxDuplcateInfoViewController::balanceAfterImportLabel() const
{
    return m_balanceAfterImportLabel;
}

QPushButton* OfxDuplcateInfoViewController::showDuplicatesButton() const
{
    return m_showDuplicatesButton;
}

void OfxDuplcateInfoViewController::fillLabels()
{
    if (!m_parser) {
        m_loadedBalanceLabel->clear();
        m_balanceAfterImportLabel->clear();
        return;
    }
    const std::shared_ptr<Balance> account = m_parser->balance();
    const QString symbol = account ? account->currencySymbol() : QString();
    m_loadedBalanceLabel->setText(QStringLiteral("%1: %2").arg(
        Strings::text("LoadedBalanceTitle"),
        RoundingMethods::bankingRoundingString(m_parser->availableBalanceSum(), symbol)));
    m_balanceAfterImportLabel->setText(QStringLiteral("%1: %2").arg(
        Strings::text("BalanceAfterImported"),
        RoundingMethods::bankingRoundingString(m_parser->sumAfterImport(), symbol)));
}

void OfxDuplcateInfoViewController::showDuplicatesButtonClick()
{
    if (m_parser)
        m_parser->setShowDuplicateWarning(true);
    if (UIPopover* popover = popoverController())
        popover->dismiss(true);
    emit itemSelected(this, QVariant());
}

} // namespace dorvask
