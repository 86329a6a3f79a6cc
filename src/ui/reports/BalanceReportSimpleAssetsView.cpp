#include "ui/reports/BalanceReportSimpleAssetsView.h"

#include "ui/kit/PopoverController.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QTextBrowser>

namespace dorvask {

BalanceReportSimpleAssetsView::BalanceReportSimpleAssetsView(const DetailAssetsReportItem& detail,
                                                             QWidget* parent)
    : UIBaseViewController(parent)
    , m_detailAssets(detail)
{
    setControllerType(kControllerTypeFullScreen);
}

BalanceReportSimpleAssetsView::~BalanceReportSimpleAssetsView() = default;

QRectF BalanceReportSimpleAssetsView::topLineFrame(bool portrait)
{
    return portrait ? QRectF(12, 12, 744, 50) : QRectF(14, 14, 996, 50);
}

QRectF BalanceReportSimpleAssetsView::reportFrame(bool portrait)
{
    return portrait ? QRectF(20, 58, 731, 882) : QRectF(21, 62, 982, 620);
}

QRectF BalanceReportSimpleAssetsView::filterButtonFrame(bool portrait)
{
    return portrait ? QRectF(671, 16, 80, 26) : QRectF(924, 18, 80, 26);
}

QRectF BalanceReportSimpleAssetsView::emailButtonFrame(bool portrait)
{
    return portrait ? QRectF(581, 16, 80, 26) : QRectF(834, 18, 80, 26);
}

QRectF BalanceReportSimpleAssetsView::backButtonFrame(bool portrait)
{
    return portrait ? QRectF(17, 16, 80, 26) : QRectF(20, 18, 80, 26);
}

void BalanceReportSimpleAssetsView::setTitle(const QString& title)
{
    m_title = title;
}

void BalanceReportSimpleAssetsView::setItemName(const QString& itemName)
{
    m_itemName = itemName;
}

QString BalanceReportSimpleAssetsView::createHtml(bool forPrint) const
{
    Q_UNUSED(forPrint)
    return {};
}

QString BalanceReportSimpleAssetsView::createPlainText() const
{
    return {};
}

PopoverController* BalanceReportSimpleAssetsView::myPopoverController() const
{
    return m_myPopoverController;
}

QTextBrowser* BalanceReportSimpleAssetsView::webView() const
{
    return m_webView;
}

UILabel* BalanceReportSimpleAssetsView::theTitleLabel() const
{
    return m_theTitleLabel;
}

UIThemeButton* BalanceReportSimpleAssetsView::filtrButton() const
{
    return m_filtrButton;
}

UIThemeButton* BalanceReportSimpleAssetsView::emailButton() const
{
    return m_emailButton;
}

UIThemeButton* BalanceReportSimpleAssetsView::backButton() const
{
    return m_backButton;
}

void BalanceReportSimpleAssetsView::refreshGui()
{
    UIBaseViewController::refreshGui();
}

void BalanceReportSimpleAssetsView::backButtonClick()
{
    UIBaseViewController::backButtonClick();
}

void BalanceReportSimpleAssetsView::hideAllPopover()
{
    UIBaseViewController::hideAllPopover();
}

void BalanceReportSimpleAssetsView::filterButtonClick() {}

void BalanceReportSimpleAssetsView::emailButtonClick() {}

void BalanceReportSimpleAssetsView::mailComposeController(const MailResult& result)
{
    Q_UNUSED(result)
}

void BalanceReportSimpleAssetsView::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                   const QVariant& item)
{
    Q_UNUSED(sender)
    Q_UNUSED(item)
}

void BalanceReportSimpleAssetsView::loadView()
{
    UIBaseViewController::loadView();
}

void BalanceReportSimpleAssetsView::layoutTitle() {}

} // namespace dorvask
