#pragma once

#include "platform/MailComposer.h"
#include "reports/DetailAssetsReportItem.h"
#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>

class QTextBrowser;

namespace dorvask {

class PopoverController;
class UILabel;
class UIThemeButton;

// The detail page of one asset, pushed from the asset cash-flow table: its current value, the
// debt of the liabilities linked to it and the equity left, then its inflows and outflows over
// the report period, as an HTML document. The same document can go out as an e-mail. The back
// button returns to the report; the filter button opens the report list, whose choices go on to
// the reports tab.
class BalanceReportSimpleAssetsView : public UIBaseViewController
{
    Q_OBJECT

public:
    static constexpr double kPeriodWidth = 300;

    explicit BalanceReportSimpleAssetsView(const DetailAssetsReportItem& detail,
                                           QWidget* parent = nullptr);
    ~BalanceReportSimpleAssetsView() override;

    [[nodiscard]] static QRectF topLineFrame(bool portrait);
    [[nodiscard]] static QRectF reportFrame(bool portrait);
    [[nodiscard]] static QRectF filterButtonFrame(bool portrait);
    [[nodiscard]] static QRectF emailButtonFrame(bool portrait);
    [[nodiscard]] static QRectF backButtonFrame(bool portrait);

    [[nodiscard]] const DetailAssetsReportItem& detailAssets() const { return m_detailAssets; }
    // The title label's text, shown as written; empty until the opener sets the asset's name.
    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    // The asset's name as it heads the document.
    [[nodiscard]] QString itemName() const { return m_itemName; }
    void setItemName(const QString& itemName);

    // The document: the name and report period, the value table and the flow table. Every text
    // put into it is escaped. `forPrint` is accepted for callers that print it; the document is
    // the same.
    [[nodiscard]] QString createHtml(bool forPrint) const;
    // The document as plain text, for mail programs that take no HTML.
    [[nodiscard]] QString createPlainText() const;

    [[nodiscard]] PopoverController* myPopoverController() const;
    [[nodiscard]] QTextBrowser* webView() const;
    [[nodiscard]] UILabel* theTitleLabel() const;
    [[nodiscard]] UIThemeButton* filtrButton() const;
    [[nodiscard]] UIThemeButton* emailButton() const;
    [[nodiscard]] UIThemeButton* backButton() const;

    void refreshGui() override;
    void backButtonClick() override;
    void hideAllPopover() override;
    void filterButtonClick();
    void emailButtonClick();
    // What became of the mail: an alert that says so (none when the user cancelled).
    void mailComposeController(const MailResult& result);

public slots:
    // Choices of the report list (a kind) and of the filter screen it pushes.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    void loadView() override;

private:
    void layoutTitle();

    DetailAssetsReportItem m_detailAssets;
    QString m_title;
    QString m_itemName;
    QPointer<PopoverController> m_myPopoverController;
    QPointer<QWidget> m_reportBackgroundView;
    QPointer<QTextBrowser> m_webView;
    QPointer<UILabel> m_theTitleLabel;
    QPointer<UIThemeButton> m_filtrButton;
    QPointer<UIThemeButton> m_emailButton;
    QPointer<UIThemeButton> m_backButton;
};

} // namespace dorvask
