#pragma once

#include "platform/MailComposer.h"
#include "reports/DetailAssetsReportItem.h"
#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QTextBrowser;

namespace dorvask {

class Formatters;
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

    // The frames in a page of that size: the report fills the page, the buttons keep to its top
    // corners and the title is centred between them.
    [[nodiscard]] static QRectF topLineFrame(const QSizeF& page);
    [[nodiscard]] static QRectF reportFrame(const QSizeF& page);
    [[nodiscard]] static QRectF filterButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF emailButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF backButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF titleFrame(const QSizeF& page);

    [[nodiscard]] const DetailAssetsReportItem& detailAssets() const { return m_detailAssets; }
    // The title label's text, shown as written; empty until the opener sets the asset's name.
    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    // The asset's name as it heads the document.
    [[nodiscard]] QString itemName() const { return m_itemName; }
    void setItemName(const QString& itemName);

    // The document for the open profile: the report period from its settings, its default
    // currency's sign and its amount texts. `forPrint` is accepted for callers that print it;
    // the document is the same.
    [[nodiscard]] QString createHtml(bool forPrint) const;
    // The same content as plain text, for mail programs that take no HTML.
    [[nodiscard]] QString createPlainText() const;

    // The document of a detail: the name and period over the value table (current value, debt,
    // equity) and the flow table (inflows, their total, outflows, their total, and the overall
    // total, income total plus outflow total). Every text put into the markup is escaped, so a
    // name or a currency sign can never add markup of its own.
    [[nodiscard]] static QString htmlDocument(const DetailAssetsReportItem& detail,
                                              const QString& itemName, const QString& periodText,
                                              const QString& currencySymbol,
                                              const Formatters& formatters);
    [[nodiscard]] static QString plainDocument(const DetailAssetsReportItem& detail,
                                               const QString& itemName, const QString& periodText,
                                               const QString& currencySymbol,
                                               const Formatters& formatters);
    // "15760A" from 0 up, "#FF0000" below (and for a value that is no number).
    [[nodiscard]] static QString amountColor(double value);
    // Tells the user what became of a mail of this page: handed over, saved to a file (with its
    // path) or failed (with the reason).
    static void showMailResult(const MailResult& result);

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
    [[nodiscard]] QString periodText(const Formatters& formatters) const;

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
    int m_lastOrientation = 0;
};

} // namespace dorvask
