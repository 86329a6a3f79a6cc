/*
 * Shows an asset detail report as a full page: current value, debt and equity, then inflows and
 * outflows with their totals, with buttons to go back, pick another report and mail the page.
 * loadView builds the widgets and writes the HTML document into the text browser once; refreshGui
 * then lays the same widgets out again for the window's current size. htmlDocument and
 * plainDocument put the same figures into two forms, and a mail carries both, built afresh when it
 * is sent. A report picked in the popover arrives at baseViewControllerItemSelected, which returns
 * to the root screen and passes the choice on to it.
 */
#include "ui/reports/BalanceReportSimpleAssetsView.h"

#include "foundation/Formatters.h"
#include "foundation/Strings.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportAreaBackground.h"
#include "ui/reports/ReportGraphDrawing.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/reports/ReportPageLayout.h"
#include "ui/reports/ReportsListViewController.h"

#include <QPainter>
#include <QStringList>
#include <QTextBrowser>

#include <initializer_list>

namespace dorvask {

namespace {

constexpr QSizeF kAssetButtonSize(80, 26);
constexpr double kAssetButtonInset = 20;

constexpr int kAssetTitleMinimumFontSize = 15;

// The document's markup, word for word; each "%@" takes the next argument, "%%" is a percent.
constexpr const char* kAssetValueTableOpen =
    R"html(<table %@ border="0" cellspacing="0" cellpadding="2" width = 100%%>)html";
// Every row format that shows an amount takes its arguments in the same order: caption, colour,
// formatted amount. Keep that order when changing a row, because fillAssetFormat matches by
// position alone.
constexpr const char* kAssetValueRowFirst =
    R"html(<tr><td style="border-bottom: 4px solid black; border-right: 2px solid black;">%@</td><td style="color:%@; border-bottom: 4px solid black; " align=right>%@</td></tr>)html";
constexpr const char* kAssetValueRow =
    R"html(<tr><td style="border-bottom: 2px solid; border-right: 2px solid;">%@</td><td style="color:%@; border-bottom: 2px solid black; " align=right>%@</td></tr>)html";
constexpr const char* kAssetTableClose = "</table>";
// Opens the table and writes the inflows heading as its first row, so it takes two arguments:
// extra table attributes, then the heading. The outflows heading has a format of its own because
// it falls in the middle of the same table.
constexpr const char* kAssetFlowTableOpen =
    R"html(<table %@ border:0px; border-collapse:collapse; cellspacing="0" cellpadding="2" width = 100%%><tr><td style="border-bottom: 2px solid black; border-top: 2px solid black;"colspan =3>%@</td></tr>)html";
constexpr const char* kAssetIncomeRow =
    R"html(<tr><td></td><td style="border-bottom: 2px solid; border-right: 2px solid; border-left: 2px solid;border-top: 2px solid;">%@</td><td style="color:%@; border-bottom: 2px solid black;border-top: 2px solid black;" align=right>%@</td></tr>)html";
// The one row that sets the column widths: 5, 60 and 35 percent once each "%%" has become a
// percent sign, 100 in all. It is written even when there are no inflows, so the three columns
// keep these shares.
constexpr const char* kAssetIncomeTotalRow =
    R"html(<tr><td width = 5%%></td><td style="border-right: 2px solid; border-left: 2px solid;" width = 60%%><b>%@</b></td><td style="color:%@;" align=right width = 35%%>%@</td></tr>)html";
constexpr const char* kAssetOutflowHeader =
    R"html(<tr><td style="border-bottom: 2px solid; border-top: 2px solid;" colspan =3>%@</td></tr>)html";
constexpr const char* kAssetOutflowRow =
    R"html(<tr><td></td><td style="border-right: 2px solid; border-left: 2px solid;">%@</td><td style="color:%@;" align=right>%@</td></tr>)html";
constexpr const char* kAssetOutflowTotalRow =
    R"html(<tr><td></td><td style="border-right: 2px solid; border-left: 2px solid;"><b>%@</b></td><td style="color:%@;" align=right>%@</td></tr>)html";
constexpr const char* kAssetOverallTotalRow =
    R"html(<tr><td style="border-bottom: 2px solid; border-top: 2px solid;" colspan =2><b>%@</b></td><td style="color:%@; border-bottom: 2px solid black; border-top: 2px solid black;" align=right ><b>%@</b></td></tr>)html";
// Seven places in order: title paragraph attributes, item name, period, value table, subtitle
// paragraph attributes, subtitle, flow table.
constexpr const char* kAssetDocument =
    R"html(<html><body style="font-family: Tahoma, sans-serif"><p %@><b>%@ <br/>%@ </b><p/>%@<br/><p %@><b>%@</b></p><br/>%@</body></html>)html";
// A whole attribute with its own quotes. It has to go in through AssetHtmlArg::markup, since
// escaping would turn the quotes into entities and the attribute would be lost.
constexpr const char* kAssetTitleParagraph = R"html(style="text-align:center;")html";
constexpr const char* kAssetSubtitleParagraph = R"html(style="align=center;")html";

constexpr const char* kAssetColorPositive = "15760A";
constexpr const char* kAssetColorNegative = "#FF0000";

// One argument of a format: a text, escaped as it goes in, or markup of our own, taken as it is.
struct AssetHtmlArg
{
    // Implicit on purpose, so a braced argument list can mix plain strings with markup() and a
    // plain string is escaped by default. A name such as R&D or A<B therefore shows as written
    // instead of being read as HTML.
    AssetHtmlArg(const QString& text) // NOLINT(google-explicit-constructor): texts are the rule
        : value(text.toHtmlEscaped())
    {}
    static AssetHtmlArg markup(const QString& html)
    {
        // Built from an empty text and then assigned directly, which goes round the escaping in
        // the constructor. Use it for HTML put together in this code; names and other texts belong
        // in the plain constructor.
        AssetHtmlArg arg{QString()};
        arg.value = html;
        return arg;
    }

    QString value;
};

// Fills the "%@" places of a format in order. An argument is never read as a format itself, so
// a "%1" or "%@" in a name stays as written.
QString fillAssetFormat(const char* format, std::initializer_list<AssetHtmlArg> args)
{
    const QString pattern = QString::fromLatin1(format);
    const AssetHtmlArg* next = args.begin();
    QString out;
    // Sixteen characters per argument is just a starting guess; the string still grows when whole
    // tables are put in.
    out.reserve(pattern.size() + qsizetype(args.size()) * 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Looks at pairs, so a percent sign that ends the format, or stands before some other
        // character, falls through and is copied as it is. For example, "width = 5%%" comes out as
        // "width = 5%".
        if (c == u'%' && i + 1 < pattern.size()) {
            const QChar d = pattern.at(i + 1);
            if (d == u'%') {
                out.append(u'%');
                ++i;
                continue;
            }
            if (d == u'@') {
                // When the arguments run out, the remaining places vanish from the output rather
                // than staying as "%@". Arguments beyond the last place are ignored, so neither
                // kind of mismatch is reported.
                if (next != args.end())
                    out.append((next++)->value);
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// An empty list gives 0, so a report without inflows or outflows still gets its total rows,
// showing a zero amount.
double assetSum(const QList<AssetIncomeOutcomeReportItem>& lines)
{
    double sum = 0;
    for (const AssetIncomeOutcomeReportItem& line : lines)
        sum += line.sum;
    return sum;
}

} // namespace

BalanceReportSimpleAssetsView::BalanceReportSimpleAssetsView(const DetailAssetsReportItem& detail,
                                                             QWidget* parent)
    : UIBaseViewController(parent)
    , m_detailAssets(detail)
{
    setControllerType(kControllerTypeFullScreen);
}

BalanceReportSimpleAssetsView::~BalanceReportSimpleAssetsView() = default;

QRectF BalanceReportSimpleAssetsView::topLineFrame(const QSizeF& page)
{
    return reportpagelayout::topLineFrame(page);
}

QRectF BalanceReportSimpleAssetsView::reportFrame(const QSizeF& page)
{
    return reportpagelayout::reportFrame(page);
}

// Like the other frames here, this depends on the page size it is given and not on the widget's
// state. The first layout, a later resize and the popover's anchor therefore agree as long as they
// pass the same size.
QRectF BalanceReportSimpleAssetsView::filterButtonFrame(const QSizeF& page)
{
    return reportpagelayout::barButtonFrame(page, kAssetButtonSize, -kAssetButtonInset);
}

// Placed from the same side as the filter button but further in: the inset of 20 plus the filter
// button's width of 80 makes 100, and the button spacing comes on top. A wider kAssetButtonSize
// moves this button along with it.
QRectF BalanceReportSimpleAssetsView::emailButtonFrame(const QSizeF& page)
{
    return reportpagelayout::barButtonFrame(
        page, kAssetButtonSize,
        -(kAssetButtonInset + kAssetButtonSize.width() + reportpagelayout::kButtonSpacing));
}

QRectF BalanceReportSimpleAssetsView::backButtonFrame(const QSizeF& page)
{
    return reportpagelayout::barButtonFrame(page, kAssetButtonSize, kAssetButtonInset);
}

// The title gets the room between the back button's right edge and the email button's left edge,
// so it follows when either button moves.
QRectF BalanceReportSimpleAssetsView::titleFrame(const QSizeF& page)
{
    return reportpagelayout::titleFrame(page, backButtonFrame(page).right(),
                                        emailButtonFrame(page).left());
}

// May be called before or after loadView. Without a label the text is just kept, and loadView puts
// it in the label it makes.
void BalanceReportSimpleAssetsView::setTitle(const QString& title)
{
    m_title = title;
    if (m_theTitleLabel) {
        m_theTitleLabel->setText(title);
        layoutTitle();
    }
}

// Stored without touching the page, whose document is written once in loadView. Set the name
// before the view loads; a later one appears in the mail, which builds its document again.
void BalanceReportSimpleAssetsView::setItemName(const QString& itemName)
{
    m_itemName = itemName;
}

// Zero picks the same constant as a positive value; the negative one is for amounts below zero.
QString BalanceReportSimpleAssetsView::amountColor(double value)
{
    return QString::fromLatin1(value >= 0 ? kAssetColorPositive : kAssetColorNegative);
}

// Works from its arguments and the string table alone, without reading the page's widgets or the
// settings. plainDocument repeats the same sections in the same order, so a section added to one
// belongs in the other too, as both go into the same mail.
QString BalanceReportSimpleAssetsView::htmlDocument(const DetailAssetsReportItem& detail,
                                                    const QString& itemName,
                                                    const QString& periodText,
                                                    const QString& currencySymbol,
                                                    const Formatters& formatters)
{
    const auto amount = [&formatters, &currencySymbol](double value) {
        return formatters.currencyRoundingString(value, currencySymbol);
    };

    // The empty argument fills the place for extra table attributes. It can't be left out of a
    // format with more than one place, or the following arguments would each move up by one.
    QString values = fillAssetFormat(kAssetValueTableOpen, {QString()});
    values += fillAssetFormat(kAssetValueRowFirst,
                              {Strings::text("CurrentValue"), amountColor(detail.currentValue),
                               amount(detail.currentValue)});
    // Debt and equity are taken ready from the detail; nothing here derives one from the other or
    // checks that they fit the current value. Each is coloured by its own sign.
    values += fillAssetFormat(kAssetValueRow, {Strings::text("CreditCardSumCellTitle"),
                                               amountColor(detail.currentValueDebt),
                                               amount(detail.currentValueDebt)});
    values += fillAssetFormat(kAssetValueRow,
                              {Strings::text("Equity"), amountColor(detail.currentValueEquity),
                               amount(detail.currentValueEquity)});
    values += QString::fromLatin1(kAssetTableClose);

    const QString total = Strings::text("InOutcomeTotalTitle");
    QString flows = fillAssetFormat(kAssetFlowTableOpen, {QString(), Strings::text("Inflows")});
    for (const AssetIncomeOutcomeReportItem& line : detail.incomeArray)
        flows +=
            fillAssetFormat(kAssetIncomeRow, {line.name, amountColor(line.sum), amount(line.sum)});
    const double incomeTotal = assetSum(detail.incomeArray);
    flows += fillAssetFormat(kAssetIncomeTotalRow,
                             {total, amountColor(incomeTotal), amount(incomeTotal)});
    flows += fillAssetFormat(kAssetOutflowHeader, {Strings::text("Outflows")});
    for (const AssetIncomeOutcomeReportItem& line : detail.outcomeArray)
        flows +=
            fillAssetFormat(kAssetOutflowRow, {line.name, amountColor(line.sum), amount(line.sum)});
    const double outflowTotal = assetSum(detail.outcomeArray);
    flows += fillAssetFormat(kAssetOutflowTotalRow,
                             {total, amountColor(outflowTotal), amount(outflowTotal)});
    // The totals are added, so an outflow must come in as a negative sum to lower the result:
    // inflows of 500 and outflows of -200 give an overall total of 300.
    const double overall = incomeTotal + outflowTotal;
    flows += fillAssetFormat(kAssetOverallTotalRow, {Strings::text("OverAllTotal"),
                                                     amountColor(overall), amount(overall)});
    flows += QString::fromLatin1(kAssetTableClose);

    // Both tables go in as markup because their texts were escaped when the rows were filled;
    // escaping them again would show the tags as text. The item name and the period are plain
    // strings and are escaped here.
    return fillAssetFormat(kAssetDocument,
                           {AssetHtmlArg::markup(QString::fromLatin1(kAssetTitleParagraph)),
                            itemName, periodText, AssetHtmlArg::markup(values),
                            AssetHtmlArg::markup(QString::fromLatin1(kAssetSubtitleParagraph)),
                            Strings::text("ReportTypeBudgetName"), AssetHtmlArg::markup(flows)});
}

QString BalanceReportSimpleAssetsView::plainDocument(const DetailAssetsReportItem& detail,
                                                     const QString& itemName,
                                                     const QString& periodText,
                                                     const QString& currencySymbol,
                                                     const Formatters& formatters)
{
    const auto line = [&formatters, &currencySymbol](const QString& caption, double value) {
        // The two-argument form of arg() replaces both places in one pass. With two chained calls,
        // a "%2" inside a caption would be taken for the amount's place.
        return QStringLiteral("%1: %2").arg(
            caption, formatters.currencyRoundingString(value, currencySymbol));
    };
    const QString total = Strings::text("InOutcomeTotalTitle");
    // The document is collected as a list of lines, where an empty string stands for a blank line
    // between sections. Names go in unescaped, since this text isn't read as HTML.
    QStringList lines{itemName, periodText, QString()};
    lines << line(Strings::text("CurrentValue"), detail.currentValue)
          << line(Strings::text("CreditCardSumCellTitle"), detail.currentValueDebt)
          << line(Strings::text("Equity"), detail.currentValueEquity) << QString();
    lines << Strings::text("ReportTypeBudgetName") << QString() << Strings::text("Inflows");
    for (const AssetIncomeOutcomeReportItem& income : detail.incomeArray)
        lines << QStringLiteral("    ") + line(income.name, income.sum);
    const double incomeTotal = assetSum(detail.incomeArray);
    lines << line(total, incomeTotal) << QString() << Strings::text("Outflows");
    for (const AssetIncomeOutcomeReportItem& outflow : detail.outcomeArray)
        lines << QStringLiteral("    ") + line(outflow.name, outflow.sum);
    const double outflowTotal = assetSum(detail.outcomeArray);
    lines << line(total, outflowTotal) << QString()
          << line(Strings::text("OverAllTotal"), incomeTotal + outflowTotal);
    // join() puts breaks between the lines only, so the last one gets its own.
    return lines.join(u'\n') + u'\n';
}

// Reads the report dates from the settings at each call, so a mail carries the period set when it
// is sent, which can differ from the one on a page loaded earlier. Without a settings store the
// text is empty and the document's period line stays blank.
QString BalanceReportSimpleAssetsView::periodText(const Formatters& formatters) const
{
    const std::shared_ptr<SettingsHandler> store = BaseSettingsHandler::defaultBaseSettingHandler();
    if (!store)
        return {};
    return formatters.stringFromBeginDate(store->reportsBeginDate(), store->reportsEndDate(),
                                          kPeriodWidth);
}

QString BalanceReportSimpleAssetsView::createHtml(bool forPrint) const
{
    Q_UNUSED(forPrint)
    std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    // With no profile open, a default Formatters made for this one call writes the amounts and the
    // period, so the document can still be built.
    if (!formatters)
        formatters = std::make_shared<Formatters>();
    return htmlDocument(m_detailAssets, m_itemName, periodText(*formatters),
                        reportgraph::defaultCurrencySymbol(), *formatters);
}

// Chooses its formatters and period the same way as createHtml, so the two bodies of a mail show
// the same figures.
QString BalanceReportSimpleAssetsView::createPlainText() const
{
    std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    if (!formatters)
        formatters = std::make_shared<Formatters>();
    return plainDocument(m_detailAssets, m_itemName, periodText(*formatters),
                         reportgraph::defaultCurrencySymbol(), *formatters);
}

// Set by filterButtonClick and not reset here when the popover is dismissed. That is why
// refreshGui and hideAllPopover ask whether it is visible before they dismiss it.
PopoverController* BalanceReportSimpleAssetsView::myPopoverController() const
{
    return m_myPopoverController;
}

// This and the four getters below hand out widgets made in loadView. The page is their Qt parent
// and deletes them, so a caller must not.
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

void BalanceReportSimpleAssetsView::loadView()
{
    UIBaseViewController::loadView();
    const QSizeF page = QSizeF(size());
    // Noted before refreshGui runs at the end, so the first layout isn't mistaken for a rotation.
    m_lastOrientation = interfaceOrientation();

    // Made before the text browser because later siblings are stacked on top. Both take the same
    // rectangle, and in the other order the background would lie over the report.
    m_reportBackgroundView = new ReportAreaBackground(this);
    m_reportBackgroundView->setGeometry(reportFrame(page).toRect());

    m_webView = new QTextBrowser(this);
    m_webView->setObjectName(QStringLiteral("assetDetailWebView"));
    // The document has no links; none it might show is followed.
    m_webView->setOpenLinks(false);
    m_webView->setOpenExternalLinks(false);
    m_webView->setFrameShape(QFrame::NoFrame);
    m_webView->setGeometry(reportFrame(page).toRect());
    // The one place where the page's document is written. It uses the detail, item name, period
    // and currency as they are now; later layouts keep this text.
    m_webView->setHtml(createHtml(false));

    m_filtrButton = UIConfiguration::buttonWithFrame(filterButtonFrame(page),
                                                     Strings::text("ReportFiltrTitle"));
    m_filtrButton->setParent(this);
    m_filtrButton->setObjectName(QStringLiteral("assetDetailFilterButton"));
    connect(m_filtrButton, &QAbstractButton::clicked, this,
            &BalanceReportSimpleAssetsView::filterButtonClick);
    m_emailButton =
        UIConfiguration::buttonWithFrame(emailButtonFrame(page), Strings::text("EmailButtonClick"));
    m_emailButton->setParent(this);
    m_emailButton->setObjectName(QStringLiteral("assetDetailEmailButton"));
    connect(m_emailButton, &QAbstractButton::clicked, this,
            &BalanceReportSimpleAssetsView::emailButtonClick);
    m_backButton =
        UIConfiguration::buttonWithFrame(backButtonFrame(page), Strings::text("BackButtonTitle"));
    m_backButton->setParent(this);
    m_backButton->setObjectName(QStringLiteral("assetDetailBackButton"));
    connect(m_backButton, &QAbstractButton::clicked, this,
            &BalanceReportSimpleAssetsView::backButtonClick);

    m_theTitleLabel = new UILabel(this);
    m_theTitleLabel->setObjectName(QStringLiteral("assetDetailTitleLabel"));
    m_theTitleLabel->setBackgroundColor(Qt::transparent);
    m_theTitleLabel->setShadowOffset(QPointF(0, -1));
    m_theTitleLabel->setTextColor(UIConfiguration::titleStringColor());
    m_theTitleLabel->setShadowColor(UIConfiguration::titleStringShadowColor());
    m_theTitleLabel->setFont(UIConfiguration::barTitleFont());
    m_theTitleLabel->setMinimumFontSize(kAssetTitleMinimumFontSize);
    m_theTitleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_theTitleLabel->setFrame(titleFrame(page));
    m_theTitleLabel->setText(m_title);

    // Child widgets added to a parent that is already visible stay hidden until shown, and
    // setParent also hides the buttons, so each widget is shown explicitly.
    m_reportBackgroundView->show();
    m_webView->show();
    m_filtrButton->show();
    m_emailButton->show();
    m_backButton->show();
    m_theTitleLabel->show();
    // Has to come last: refreshGui checks only m_webView and then uses the other widgets made
    // above without a test.
    refreshGui();
}

void BalanceReportSimpleAssetsView::refreshGui()
{
    UIBaseViewController::refreshGui();
    // Covers a refresh that arrives before loadView has made the browser, including one set off
    // from the base class's loadView.
    if (!isViewLoaded() || !m_webView)
        return;
    const QSizeF page = QSizeF(size());
    // The picture behind the page covers all of it, however large the window.
    if (UIImageView* background = backgroundImageView())
        background->setFrame(QRectF(QPointF(0, 0), page));
    if (UIImageView* line = topLineView()) {
        line->setFrame(topLineFrame(page));
        line->show();
    }
    const QRect area = reportFrame(page).toRect();
    m_reportBackgroundView->setGeometry(area);
    m_webView->setGeometry(area);
    m_filtrButton->setGeometry(filterButtonFrame(page).toRect());
    m_emailButton->setGeometry(emailButtonFrame(page).toRect());
    m_backButton->setGeometry(backButtonFrame(page).toRect());
    layoutTitle();
    // A window that turns its shape is a rotation: the popover's arrow would point at nothing.
    const int orientation = interfaceOrientation();
    // The new orientation is stored before the popover is dismissed, so the next refresh in the
    // same orientation leaves a reopened popover alone. A resize that keeps the orientation
    // doesn't close it.
    if (orientation != m_lastOrientation) {
        m_lastOrientation = orientation;
        if (m_myPopoverController && m_myPopoverController->isPopoverVisible())
            m_myPopoverController->dismiss(true);
    }
    // A text browser paints its content on its viewport, so the repaint is asked of the viewport
    // and not of the browser itself.
    m_webView->viewport()->update();
    m_theTitleLabel->update();
}

// Called from refreshGui and from setTitle. It measures from the widget's size at that moment, so
// it needs no page size passed in.
void BalanceReportSimpleAssetsView::layoutTitle()
{
    if (!m_theTitleLabel)
        return;
    // Centred over the report area, between the buttons of both corners.
    m_theTitleLabel->setAlignment(Qt::AlignCenter);
    m_theTitleLabel->setFrame(titleFrame(QSizeF(size())));
}

// Does nothing when the page isn't in a navigation stack.
void BalanceReportSimpleAssetsView::backButtonClick()
{
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void BalanceReportSimpleAssetsView::hideAllPopover()
{
    UIBaseViewController::hideAllPopover();
    if (m_myPopoverController && m_myPopoverController->isPopoverVisible())
        m_myPopoverController->dismiss(false);
}

void BalanceReportSimpleAssetsView::filterButtonClick()
{
    PopoverController* popover = ReportsListViewController::inPopover(
        this, this, QStringLiteral("assetDetailReportListPopover"));
    // The list may come back in the popover already held, and then it must not be dismissed and
    // deleted just before being presented. A different one replaces the old, which is deleted
    // through the event loop in case it is still handling an event.
    if (m_myPopoverController && m_myPopoverController != popover) {
        m_myPopoverController->dismiss(false);
        m_myPopoverController->deleteLater();
    }
    m_myPopoverController = popover;
    // The anchor is computed from the current size, so the arrow meets the filter button where
    // refreshGui last placed it for that size.
    popover->presentPopoverFromRect(filterButtonFrame(QSizeF(size())).toRect(), this,
                                    UIPopover::ArrowDirection::Up, true);
}

void BalanceReportSimpleAssetsView::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                   const QVariant& item)
{
    // The stack and its root screen are fetched first, because popping to the root takes this page
    // off the stack. After the pop, the code uses only these locals and its parameters, no members
    // of the page.
    NavigationController* stack = navigationController();
    if (stack == nullptr)
        return;
    const QList<UIBaseViewController*> screens = stack->viewControllers();
    UIBaseViewController* root = screens.isEmpty() ? nullptr : screens.first();
    // Only a choice from the reports list closes the popover and leaves the page. A selection from
    // any other sender is passed to the root screen while this page stays where it is.
    if (qobject_cast<ReportsListViewController*>(sender) != nullptr) {
        if (m_myPopoverController)
            m_myPopoverController->dismiss(true);
        stack->popToRootViewController(true);
    }
    // The cast gives null for an empty stack or a root of another type, and the selection is then
    // dropped.
    if (auto* tab = qobject_cast<ReportMasterViewController*>(root))
        tab->baseViewControllerItemSelected(sender, item);
}

void BalanceReportSimpleAssetsView::emailButtonClick()
{
    const std::shared_ptr<MailComposer> composer = MailComposer::current();
    // Checked before the message is built, so without a usable mail setup the user gets the alert
    // and nothing is sent.
    if (!composer->canSendMail()) {
        UICustomAlertView::showAlertWithMessage(Strings::text("EmailNotConfiguredMessage"));
        return;
    }
    MailMessage message;
    message.subject = Strings::text("BalanceReportTypeAssetCashFlow");
    // The mail carries the report twice, as HTML and as plain text for readers that don't show
    // HTML. Both are built now, not taken from the browser.
    message.htmlBody = createHtml(false);
    message.body = createPlainText();
    // The user hears what became of the mail even when the page has gone meanwhile.
    composer->send(message, this, [](const MailResult& result) { showMailResult(result); });
}

void BalanceReportSimpleAssetsView::mailComposeController(const MailResult& result)
{
    showMailResult(result);
}

// Must stay static and free of page members: the callback in emailButtonClick captures nothing and
// may run after the page is gone.
void BalanceReportSimpleAssetsView::showMailResult(const MailResult& result)
{
    switch (result.status) {
    case MailResult::Status::Sent:
        UICustomAlertView::showAlertWithMessage(Strings::text("Message successfully sent"));
        return;
    case MailResult::Status::Saved:
        // The saved text needs a "%1" place, which arg() fills with the file's path; a translation
        // without it would not show where the mail went.
        UICustomAlertView::showAlertWithMessage(
            Strings::text("MailSavedMessage").arg(result.savedFilePath));
        return;
    case MailResult::Status::Failed:
        // The error description is shown as it came, without going through the string table. A
        // status other than the three handled here shows no alert.
        UICustomAlertView::showAlertWithMessage(result.errorDescription);
        return;
    }
}

} // namespace dorvask
