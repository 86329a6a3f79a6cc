/*
 * Turns report rows into an HTML table of cash flow and shows it in a text browser, with a period
 * choice and a plan switch above. A change of either ends in loadCellArray, which collects a
 * TableRequest, has loadTable build the result on the load queue and passes it to loadFinished on
 * the main thread. Free functions make the table as pieces that can be joined whole or cut into
 * parts. A long table arrives as a ready document plus fragments that appendPart adds one by one;
 * m_loadCount tells it when a newer load has taken over.
 */
#include "ui/reports/CashFlowTextReportView.h"

#include "foundation/Dispatch.h"
#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIReportPerionFiltrView.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLength>
#include <QTextTable>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>

namespace dorvask {

namespace {

// The table's markup, word for word; each "%@" takes the next text in turn, "%%" is a percent.
// The header and footer rows are a dim grey, dark enough for their white letters.
constexpr const char* kCashFlowTableOpen =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width = 100%%>";
// Nine places: the date title, then a title and a suffix for each of the four amount columns. The
// texts must be given in this count and order.
constexpr const char* kCashFlowTableHeader =
    "<tr style=\"color: white;background-color: "
    "dimgrey;\"><th>%@</th><th>%@<br/>%@</th><th>%@<br/>%@</th><th>%@<br/>"
    "%@</th><th>%@<br/>%@</th></tr>";
// Seventeen places: the label, then for each of the four columns the plan's colour and text,
// followed by the fact's colour and text on a second line.
constexpr const char* kCashFlowTablePlanRow =
    "<tr><td>%@</td><td align=\"right\"><span style=\"color: %@;\">%@</span><br/><span "
    "style=\"color: %@;\">%@</span></td><td align=\"right\"><span style=\"color: "
    "%@;\">%@</span><br/><span style=\"color: %@;\">%@</span></td><td align=\"right\"><span "
    "style=\"color: %@;\">%@</span><br/><span style=\"color: %@;\">%@</span></td><td "
    "align=\"right\"><span style=\"color: %@;\">%@</span><br/><span style=\"color: "
    "%@;\">%@</span></td></tr>";
// Nine places: the label, then the fact's colour and text for each of the four columns.
constexpr const char* kCashFlowTableFactRow =
    "<tr><td>%@</td><td align=\"right\"><span style=\"color: %@;\">%@</span></td><td "
    "align=\"right\"><span style=\"color: %@;\">%@</span></td><td align=\"right\"><span "
    "style=\"color: %@;\">%@</span></td><td align=\"right\"><span style=\"color: "
    "%@;\">%@</span></td></tr>";
// The footer row also closes the table. Its last sum stands under the difference column and the
// running-balance column stays blank, because the final balance is the same number as the overall
// difference.
constexpr const char* kCashFlowTablePlanFooter =
    "<tr style=\"color: white;background-color: dimgrey;\"><th align=\"right\">%@:</th><th "
    "align=\"right\">%@<br/>%@</th><th align=\"right\">%@<br/>%@</th><th "
    "align=\"right\">%@<br/>%@</th><th>&nbsp;</th></tr></table>";
constexpr const char* kCashFlowTableFactFooter =
    "<tr style=\"color: white;background-color: dimgrey;\"><th align=\"right\">%@:</th><th "
    "align=\"right\">%@</th><th align=\"right\">%@</th><th "
    "align=\"right\">%@</th><th>&nbsp;</th></tr></table>";

constexpr const char* kCashFlowFactPositive = "green";
// A red deep enough to read on the white table.
constexpr const char* kCashFlowFactNegative = "#dd1111";
// Serves for a plan sum above zero too; only a negative plan has a colour of its own.
constexpr const char* kCashFlowZero = "black";
constexpr const char* kCashFlowPlanNegative = "#ee0000";
constexpr const char* kCashFlowNotShown = "-";

// Fills the "%@" places of a format in order with the texts, each escaped. A text is never read
// as a format itself, so a "%1" or "%@" inside one stays as written.
QString fillCashFlowFormat(const char* format, const QStringList& texts)
{
    // "100%%" gives "100%", and "%@:" with the text "Sum" gives "Sum:". A percent sign before any
    // other character is copied as it is.
    const QString pattern = QString::fromLatin1(format);
    QString out;
    out.reserve(pattern.size() + texts.size() * 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'%' && i + 1 < pattern.size()) {
            const QChar d = pattern.at(i + 1);
            if (d == u'%') {
                out.append(u'%');
                ++i;
                continue;
            }
            if (d == u'@') {
                // With too few texts the place is left empty, and texts beyond the last place are
                // ignored.
                if (next < texts.size())
                    out.append(texts.at(next).toHtmlEscaped());
                ++next;
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// Sums are compared at the cents they are shown with, so a running balance that is zero but
// for the last bits of a double reads as zero, never as a red "-0.00".
double cashFlowCents(double value)
{
    return RoundingMethods::bankingRounding(value);
}

QString cashFlowFactColor(double value)
{
    // The sign is taken after rounding, so a stray 0.0000001 is black like a true zero and agrees
    // with the text printed in that colour.
    const double cents = cashFlowCents(value);
    return QString::fromLatin1(cents > 0   ? kCashFlowFactPositive
                               : cents < 0 ? kCashFlowFactNegative
                                           : kCashFlowZero);
}

QString cashFlowPlanColor(double value)
{
    return QString::fromLatin1(cashFlowCents(value) < 0 ? kCashFlowPlanNegative : kCashFlowZero);
}

// One cell of the table: its colour and its text.
struct CashFlowCell
{
    QString color;
    QString text;
};

// Decides for each kind of sum whether it is printed or replaced by the dash, and in which colour.
// It keeps a reference to the formatters and so must not outlive them; here it lives within one
// call of cashFlowTablePieces.
class CashFlowTableWriter
{
public:
    CashFlowTableWriter(const Formatters& formatters, const QString& symbol)
        : m_formatters(formatters)
        , m_symbol(symbol)
    {}

    [[nodiscard]] QString amount(double value, bool shown) const
    {
        return shown ? m_formatters.currencyRoundingString(cashFlowCents(value), m_symbol)
                     : QString::fromLatin1(kCashFlowNotShown);
    }

    // A single sum: "-" at zero.
    [[nodiscard]] CashFlowCell single(double value, bool plan) const
    {
        return {plan ? cashFlowPlanColor(value) : cashFlowFactColor(value),
                amount(value, cashFlowCents(value) != 0)};
    }
    // A difference: "-" when both of its terms are zero.
    [[nodiscard]] CashFlowCell difference(double income, double outcome, bool plan) const
    {
        // Income 100 and outcome 100 print a zero, since money did move; the dash is for a row
        // with neither.
        const double value = income - outcome;
        return {plan ? cashFlowPlanColor(value) : cashFlowFactColor(value),
                amount(value, cashFlowCents(income) != 0 || cashFlowCents(outcome) != 0)};
    }
    // A running balance: "-" when the row's two terms and the balance itself are zero.
    [[nodiscard]] CashFlowCell balance(double income, double outcome, double balance,
                                       bool plan) const
    {
        // A row without movement still prints the balance carried down from earlier rows, say 50,
        // so a shown row does not break the column.
        return {plan ? cashFlowPlanColor(balance) : cashFlowFactColor(balance),
                amount(balance, cashFlowCents(income) != 0 || cashFlowCents(outcome) != 0 ||
                                    cashFlowCents(balance) != 0)};
    }

private:
    const Formatters& m_formatters;
    QString m_symbol;
};

QString cashFlowRowLabel(const CategoryLogic::ReportItemList& rows, qsizetype index,
                         qint32 filtrPeriod, const QDateTime& endDate, const Formatters& formatters)
{
    const BudgetReportItem& row = rows.at(index);
    if (filtrPeriod == CategoryLogic::kCashFlowDay)
        return formatters.mediumDateNoTimeString(row.date());
    // A row stores its start, so its period ends the day before the next row begins: with rows
    // dated 1 January and 1 February, the first is labelled 1 to 31 January. The index refers to
    // the full list, skipped rows included; otherwise a label would stretch over a skipped period.
    const QDateTime last =
        index + 1 < rows.size() ? rows.at(index + 1).date().addDays(-1) : endDate;
    return formatters.stringFromBeginDate(row.date(), last, CashFlowTextReportView::kCaptionWidth);
}

// The table's pieces: its opening with the header row, one text per shown row, and its total row
// with the closing tag.
struct CashFlowTablePieces
{
    // The pieces stay apart so that the same texts can be joined whole, cut into parts or reduced
    // to the width probe.
    QString head;
    QStringList rows;
    QString foot;
    // Per column, the shown row with the longest text in it.
    std::array<qsizetype, 5> widestRows{-1, -1, -1, -1, -1};
};

// Makes one pass over the report rows, carrying the totals and both running balances, and writes a
// text for each row worth showing. The rows must come in date order, since the balances run down
// the list and a label ends where the next row begins.
CashFlowTablePieces cashFlowTablePieces(const CategoryLogic::ReportItemList& reportItems,
                                        bool showPlan, qint32 filtrPeriod, const QDateTime& endDate,
                                        const Formatters& formatters, const QString& currencySymbol)
{
    CashFlowTablePieces pieces;
    const QString fact = Strings::text("FactTitle");
    // With the plan shown, the suffix names the two lines of a cell in their order, plan above
    // fact.
    const QString suffix = showPlan
                               ? QStringLiteral("(%1/%2)").arg(Strings::text("PlanTitle"), fact)
                               : QStringLiteral("(%1)").arg(fact);
    pieces.head =
        fillCashFlowFormat(kCashFlowTableOpen, {}) +
        fillCashFlowFormat(kCashFlowTableHeader,
                           {Strings::text("DateItem"), Strings::text("CashFlowSubItemIncome"),
                            suffix, Strings::text("CashFlowSubItemOutcome"), suffix,
                            Strings::text("InOutcomeTotalTitle"), suffix,
                            Strings::text("CashFlowSubItemCompoundedTotal"), suffix});

    std::array<qsizetype, 5> widest{-1, -1, -1, -1, -1};
    // Must run before the row is appended, because the size of pieces.rows is then that row's
    // index. Lengths are counted in characters, as an estimate of the drawn width. Lengths 5, 9
    // and 9 in rows 0, 1 and 2 leave index 1, since only a longer text displaces an earlier row.
    const auto noteWidths = [&pieces, &widest](const std::array<qsizetype, 5>& lengths) {
        const qsizetype row = pieces.rows.size();
        for (size_t c = 0; c < lengths.size(); ++c) {
            if (lengths[c] > widest[c]) {
                widest[c] = lengths[c];
                pieces.widestRows[c] = row;
            }
        }
    };
    const CashFlowTableWriter writer(formatters, currencySymbol);
    double planIncomeTotal = 0;
    double factIncomeTotal = 0;
    double planOutcomeTotal = 0;
    double factOutcomeTotal = 0;
    double planBalance = 0;
    double factBalance = 0;
    for (qsizetype i = 0; i < reportItems.size(); ++i) {
        const BudgetReportItem& row = reportItems.at(i);
        const double planIncome = row.planIncomeSum();
        const double factIncome = row.factIncomeSum();
        const double planOutcome = row.planOutcomeSum();
        const double factOutcome = row.factOutcomeSum();
        // The sums are added before the skip below, so a row that is not shown still counts. Rows
        // of 100 in and 40 out, then 0 in and 30 out, give running balances of 60 and 30.
        planIncomeTotal += planIncome;
        factIncomeTotal += factIncome;
        planOutcomeTotal += planOutcome;
        factOutcomeTotal += factOutcome;
        planBalance += planIncome - planOutcome;
        factBalance += factIncome - factOutcome;

        // Income and outcome are tested apart, not by their difference: 50 in and 50 out is a row
        // worth showing.
        const bool factEmpty = cashFlowCents(factIncome) == 0 && cashFlowCents(factOutcome) == 0;
        const bool planEmpty = cashFlowCents(planIncome) == 0 && cashFlowCents(planOutcome) == 0;
        // A row that has only planned sums is left out while the plan is hidden; with the plan
        // shown it stays, and its fact income, outcome and difference are dashes.
        if (factEmpty && (!showPlan || planEmpty))
            continue;

        const QString label = cashFlowRowLabel(reportItems, i, filtrPeriod, endDate, formatters);
        const CashFlowCell factIn = writer.single(factIncome, false);
        const CashFlowCell factOut = writer.single(factOutcome, false);
        const CashFlowCell factDiff = writer.difference(factIncome, factOutcome, false);
        const CashFlowCell factRun = writer.balance(factIncome, factOutcome, factBalance, false);
        if (showPlan) {
            const CashFlowCell planIn = writer.single(planIncome, true);
            const CashFlowCell planOut = writer.single(planOutcome, true);
            const CashFlowCell planDiff = writer.difference(planIncome, planOutcome, true);
            const CashFlowCell planRun = writer.balance(planIncome, planOutcome, planBalance, true);
            // A cell holds plan and fact on two lines, so the longer of the two decides its width.
            noteWidths({label.size(), std::max(planIn.text.size(), factIn.text.size()),
                        std::max(planOut.text.size(), factOut.text.size()),
                        std::max(planDiff.text.size(), factDiff.text.size()),
                        std::max(planRun.text.size(), factRun.text.size())});
            pieces.rows.append(
                fillCashFlowFormat(kCashFlowTablePlanRow,
                                   {label, planIn.color, planIn.text, factIn.color, factIn.text,
                                    planOut.color, planOut.text, factOut.color, factOut.text,
                                    planDiff.color, planDiff.text, factDiff.color, factDiff.text,
                                    planRun.color, planRun.text, factRun.color, factRun.text}));
        } else {
            noteWidths({label.size(), factIn.text.size(), factOut.text.size(), factDiff.text.size(),
                        factRun.text.size()});
            pieces.rows.append(
                fillCashFlowFormat(kCashFlowTableFactRow,
                                   {label, factIn.color, factIn.text, factOut.color, factOut.text,
                                    factDiff.color, factDiff.text, factRun.color, factRun.text}));
        }
    }

    // An empty report leaves nothing to total, so the table is just its header. When rows exist
    // but were all skipped, the total row is still written.
    if (reportItems.isEmpty()) {
        pieces.foot = QStringLiteral("</table>");
        return pieces;
    }

    const auto total = [&writer](double value) {
        return writer.amount(value, cashFlowCents(value) != 0);
    };
    // The dash depends on the totals and not on the balance: 500 in and 500 out end with a printed
    // zero.
    const auto finalBalance = [&writer](double income, double outcome, double balance) {
        return writer.amount(balance, cashFlowCents(income) != 0 || cashFlowCents(outcome) != 0);
    };
    const QString title = Strings::text("InOutcomeTotalTitle");
    if (showPlan)
        pieces.foot = fillCashFlowFormat(
            kCashFlowTablePlanFooter,
            {title, total(planIncomeTotal), total(factIncomeTotal), total(planOutcomeTotal),
             total(factOutcomeTotal), finalBalance(planIncomeTotal, planOutcomeTotal, planBalance),
             finalBalance(factIncomeTotal, factOutcomeTotal, factBalance)});
    else
        pieces.foot =
            fillCashFlowFormat(kCashFlowTableFactFooter,
                               {title, total(factIncomeTotal), total(factOutcomeTotal),
                                finalBalance(factIncomeTotal, factOutcomeTotal, factBalance)});
    return pieces;
}

// The column widths, in percent of the table, that the probe table takes when laid out at the
// given width; empty when they cannot be read.
QList<QTextLength> cashFlowColumnWidths(const QString& probe, const QFont& font, double textWidth)
{
    // The probe is laid out in a throwaway document with the given font and width, and the column
    // positions are then read off the cells of its first row.
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(font);
    document.setTextWidth(textWidth);
    document.setHtml(probe);
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    QTextTable* table = nullptr;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if ((table = qobject_cast<QTextTable*>(frame)) != nullptr)
            break;
    }
    // Two columns are the least that let the gap below be measured.
    if (table == nullptr || table->rows() == 0 || table->columns() < 2)
        return {};
    const int columns = table->columns();
    QList<double> lefts;
    double lastRight = 0;
    double gap = 0;
    for (int c = 0; c < columns; ++c) {
        const QRectF cell =
            layout->blockBoundingRect(table->cellAt(0, c).firstCursorPosition().block());
        lefts.append(cell.left());
        // The gap is the space between the texts of neighbouring cells: if the first cell's block
        // ends at 96 and the second's begins at 104, it becomes -96 + 104 = 8.
        if (c == 0)
            gap = -cell.right();
        if (c == 1)
            gap += cell.left();
        lastRight = cell.right();
    }
    QList<double> widths;
    for (int c = 0; c + 1 < columns; ++c)
        widths.append(lefts.at(c + 1) - lefts.at(c));
    // The other columns are measured from one left edge to the next, but the last has no
    // neighbour. From 204 to 296 with a gap of 8 it gets 100, which is the same measure as the
    // rest.
    widths.append(lastRight - lefts.last() + gap);
    double sum = 0;
    for (const double width : widths) {
        // A width of zero or less means the positions are of no use; the empty list makes
        // setCashFlowColumnWidths leave the tables as they are. This also keeps the sum above zero
        // for the division below.
        if (width <= 0)
            return {};
        sum += width;
    }
    QList<QTextLength> lengths;
    // Widths of 100, 100 and 200 become 25, 25 and 50 percent, which still fit when the browser is
    // wider or narrower than the probe was.
    for (const double width : widths)
        lengths.append(QTextLength(QTextLength::PercentageLength, width * 100.0 / sum));
    return lengths;
}

void setCashFlowColumnWidths(QTextDocument& document, const QList<QTextLength>& widths)
{
    if (widths.isEmpty())
        return;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame);
            table != nullptr && table->columns() == widths.size()) {
            // format() returns a copy, so the changed format has to be set back to take effect.
            QTextTableFormat format = table->format();
            format.setColumnWidthConstraints(widths);
            table->setFormat(format);
        }
    }
}

// A short table of the header, the total and each column's widest row.
QString cashFlowWidthProbe(const CashFlowTablePieces& pieces)
{
    // One row can be the widest in several columns: indices 7, 2, 7, 2, 2 come down to 2 and 7, so
    // the probe has at most five rows besides header and total. An index of -1 means that no row
    // was shown, and the loop passes over it.
    QList<qsizetype> probeRows(pieces.widestRows.begin(), pieces.widestRows.end());
    std::sort(probeRows.begin(), probeRows.end());
    probeRows.erase(std::unique(probeRows.begin(), probeRows.end()), probeRows.end());
    QString probe = pieces.head;
    for (const qsizetype row : probeRows) {
        if (row >= 0)
            probe += pieces.rows.at(row);
    }
    return probe + pieces.foot;
}

QStringList cashFlowTableParts(const CashFlowTablePieces& pieces)
{
    if (pieces.rows.size() <= CashFlowTextReportView::kLongTableRows)
        return {pieces.head + pieces.rows.join(QString()) + pieces.foot};

    const qsizetype perPart = CashFlowTextReportView::kRowsPerPart;
    const QString open = fillCashFlowFormat(kCashFlowTableOpen, {});
    const QString close = QStringLiteral("</table>");
    QStringList parts;
    // Every part is a complete table. With 50 rows to a part, 120 rows would make parts of 50, 50
    // and 20: the first has the header, the last has the total row, and the one between just opens
    // and closes its table.
    for (qsizetype first = 0; first < pieces.rows.size(); first += perPart) {
        const qsizetype count = std::min(perPart, pieces.rows.size() - first);
        QString part = first == 0 ? pieces.head : open;
        for (qsizetype i = first; i < first + count; ++i)
            part += pieces.rows.at(i);
        part += first + count == pieces.rows.size() ? pieces.foot : close;
        parts.append(part);
    }
    return parts;
}

} // namespace

// ---- The table ----------------------------------------------------------------------------

CashFlowTextReportView::TableResult CashFlowTextReportView::loadTable(const TableRequest& request)
{
    // This runs on the load queue and touches no widget; what it needs comes in the request.
    // Missing category logic leaves the list of rows empty, and missing formatters leave the HTML
    // empty as well.
    TableResult result;
    if (request.categoryLogic) {
        const ReportItemList accumulative = request.categoryLogic->getArrayForCashFlowGraphFrom(
            request.beginDate, request.endDate, request.filtrPeriod);
        result.reportItems =
            request.categoryLogic->getArrayForCashFlowGraphFromAccumulativeFromArray(
                accumulative, request.beginDate, request.endDate);
    }
    if (!request.formatters)
        return result;
    const CashFlowTablePieces pieces =
        cashFlowTablePieces(result.reportItems, request.showPlan, request.filtrPeriod,
                            request.endDate, *request.formatters, request.currencySymbol);
    result.HTMLString = pieces.head + pieces.rows.join(QString()) + pieces.foot;
    // The whole HTML is kept in either case. Only a table over the limit also gets a document, so
    // that its parsing is done here and not on the main thread.
    if (pieces.rows.size() > kLongTableRows)
        result.shown = createTableDocument(cashFlowTableParts(pieces), cashFlowWidthProbe(pieces),
                                           request.font, request.textWidth);
    return result;
}

QString CashFlowTextReportView::createHTMLString(const ReportItemList& reportItems, bool showPlan,
                                                 qint32 filtrPeriod, const QDateTime& endDate,
                                                 const Formatters& formatters,
                                                 const QString& currencySymbol)
{
    // Uses the same pieces as loadTable, so the text equals the HTMLString of a load with the same
    // rows and settings.
    const CashFlowTablePieces pieces = cashFlowTablePieces(reportItems, showPlan, filtrPeriod,
                                                           endDate, formatters, currencySymbol);
    return pieces.head + pieces.rows.join(QString()) + pieces.foot;
}

QStringList CashFlowTextReportView::createHTMLParts(
    const ReportItemList& reportItems, bool showPlan, qint32 filtrPeriod, const QDateTime& endDate,
    const Formatters& formatters, const QString& currencySymbol, QString* widthProbe)
{
    const CashFlowTablePieces pieces = cashFlowTablePieces(reportItems, showPlan, filtrPeriod,
                                                           endDate, formatters, currencySymbol);
    // The probe is optional, and a null pointer skips it. It belongs with these parts when they go
    // to createTableDocument.
    if (widthProbe != nullptr)
        *widthProbe = cashFlowWidthProbe(pieces);
    return cashFlowTableParts(pieces);
}

// Builds the first part as a live document and the others as fragments for appendPart. All take
// their column widths from one probe, because each part is a table of its own that would otherwise
// fit its columns to its own rows and not line up with the next.
std::shared_ptr<CashFlowTextReportView::TableDocument>
CashFlowTextReportView::createTableDocument(const QStringList& parts, const QString& widthProbe,
                                            const QFont& font, double textWidth)
{
    auto shown = std::make_shared<TableDocument>();
    if (parts.isEmpty())
        return shown;
    const QList<QTextLength> widths = cashFlowColumnWidths(widthProbe, font, textWidth);
    const auto partDocument = [&font, &widths](QTextDocument& document, const QString& part) {
        document.setUndoRedoEnabled(false);
        document.setDefaultFont(font);
        document.setHtml(part);
        setCashFlowColumnWidths(document, widths);
    };
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QTextDocument document;
        partDocument(document, parts.at(i));
        // The fragment holds its own copy of the content, so the local document may go at the end
        // of this pass.
        shown->moreParts.append(QTextDocumentFragment(&document));
    }
    shown->document = std::make_unique<QTextDocument>();
    // The document is filled before it moves to the main thread; after the move this thread must
    // not touch it.
    partDocument(*shown->document, parts.first());
    // The browser that shows it lives on the main thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        shown->document->moveToThread(app->thread());
    return shown;
}

// ---- The page -----------------------------------------------------------------------------

CashFlowTextReportView::CashFlowTextReportView(const QRectF& frame,
                                               const QList<std::shared_ptr<Categories>>& items,
                                               QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    setGeometry(frame.toRect());
    const QRectF bounds(0, 0, frame.width(), frame.height());

    m_webView = new QTextBrowser(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setOpenLinks(false);
    m_webView->setGeometry(bounds.toRect());

    // The table counts money into and out of the accounts, which is more than the income and
    // expenses of plan versus actual: transfers and opening balances move money too.
    m_captionLabel = new QLabel(Strings::text("CashFlowTableIncludes"), this);
    m_captionLabel->setObjectName(QStringLiteral("captionLabel"));
    m_captionLabel->setWordWrap(true);
    // The label's own margin, not the widget's: its height for a width then counts the room
    // around the text once, wherever it is asked.
    m_captionLabel->setMargin(3);

    m_loadIndicatorView = new LoadIndicatorView(bounds, this);
    m_loadIndicatorView->setIndicatorType(kIndicatorType);
    m_loadIndicatorView->setLoadIndicatorColor(UIConfiguration::systemBraunColor());
    m_loadIndicatorView->showLoadIndicator();

    m_filtrView = new UIReportPerionFiltrView(QRectF(0, 0, frame.width(), kFiltrHeight), this);
    m_filtrView->localSwitch()->setChecked(m_showPlan);
    // Connected before the period is chosen at the end of the constructor; otherwise that choice
    // would go unheard and no first load would start.
    connect(m_filtrView->filtrSegmentControl(), &UICustomSegmentedControl::valueChanged, this,
            &CashFlowTextReportView::filtrSegmentControlValueChanged);
    connect(m_filtrView->localSwitch(), &UICheckButton::clicked, this,
            &CashFlowTextReportView::checkButtonClick);
    // Browser, caption, indicator and filter must all exist by now, both for this layout and for
    // the load that follows.
    layoutParts();
    // Choosing the month announces itself, which starts the first load.
    m_filtrView->setSelectedPeriod(CategoryLogic::kCashFlowMonth);
}

CashFlowTextReportView::~CashFlowTextReportView() = default;

void CashFlowTextReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void CashFlowTextReportView::layoutParts()
{
    // The wrapped caption's height depends on the width, so it is measured first and the table
    // takes what is left. A negative answer counts as 0, and a page too low for filter and caption
    // gives the table a height of 0.
    const double captionHeight = std::max(0, m_captionLabel->heightForWidth(width()));
    const QRectF table(0, kFiltrHeight, width(),
                       std::max(0.0, height() - kFiltrHeight - captionHeight));
    m_webView->setGeometry(table.toRect());
    m_captionLabel->setGeometry(QRectF(0, table.bottom(), width(), captionHeight).toRect());
    // The indicator covers the table alone, so the period choice and the plan switch stay
    // uncovered during a load.
    m_loadIndicatorView->setFrame(table);
    m_filtrView->setFrame(QRectF(0, 0, width(), kFiltrHeight));
}

void CashFlowTextReportView::filtrSegmentControlValueChanged()
{
    loadCellArray();
}

void CashFlowTextReportView::checkButtonClick()
{
    // Flipped before the load starts, because tableRequest reads m_showPlan.
    m_showPlan = !m_showPlan;
    // The box flips itself on a click; this keeps it on what the table shows in any case.
    m_filtrView->localSwitch()->setChecked(m_showPlan);
    loadCellArray();
}

// Collects the settings and the widgets' state before the work is queued, so that the load queue
// reads no widget. When there is no data provider it returns early, without logic or formatters,
// and loadTable then gives an empty result.
CashFlowTextReportView::TableRequest CashFlowTextReportView::tableRequest() const
{
    TableRequest request;
    request.filtrPeriod = m_filtrView->getSelectedPeriod();
    request.showPlan = m_showPlan;
    // Font and width let the probe be laid out as the browser will show the table; the viewport's
    // width already leaves out a visible scroll bar.
    request.font = m_webView->document()->defaultFont();
    request.textWidth = m_webView->viewport()->width();
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    if (!provider)
        return request;
    request.categoryLogic = openProfileLogic<CategoryLogic, Categories>();
    request.formatters = provider->formatters();
    if (const std::shared_ptr<Currency> currency = provider->defaultCurrency())
        request.currencySymbol = currency->symbol();
    if (const std::shared_ptr<SettingsHandler> settings = provider->settingsHandler()) {
        request.beginDate = settings->reportsBeginDate();
        request.endDate = settings->reportsEndDate();
    }
    return request;
}

void CashFlowTextReportView::loadCellArray()
{
    m_loadIndicatorView->showLoadIndicator();
    // The capture builds the request here, on the calling thread, before the work is queued. The
    // page may be destroyed in the meantime, so the worker merely carries the weak pointer, which
    // is tested on the main thread where the page lives.
    m_loadIndicatorView->q_loadData().async(
        [request = tableRequest(), self = QPointer<CashFlowTextReportView>(this)]() {
            TableResult result = loadTable(request);
            // mutable lets the result be moved on into loadFinished; in a const lambda it would be
            // copied.
            onMain([self, result = std::move(result)]() mutable {
                if (self)
                    self->loadFinished(std::move(result));
            });
        });
}

void CashFlowTextReportView::loadFinished(TableResult result)
{
    // Parts of an earlier table still waiting to be appended are dropped.
    ++m_loadCount;
    m_moreParts.clear();
    m_reportItems = std::move(result.reportItems);
    m_HTMLString = std::move(result.HTMLString);
    m_loadIndicatorView->hideLoadIndicator();
    if (result.shown && result.shown->document) {
        // A long table: its first part now, the others one per turn of the event loop.
        QPointer<QTextDocument> previous = m_partsDocument;
        // release() gives up the result's ownership, and the parent set next takes it over, so the
        // document goes with the browser if nothing deletes it earlier.
        m_partsDocument = result.shown->document.release();
        m_partsDocument->setParent(m_webView);
        m_moreParts = std::move(result.shown->moreParts);
        // The browser switches to the new document before the previous one is deleted, so it does
        // not point at a dead one. For the first long table there is no previous document, and
        // deleting null does nothing.
        m_webView->setDocument(m_partsDocument);
        delete previous.data();
    } else {
        // The browser's document, its own or a long table's, takes the new text whole.
        m_webView->setHtml(m_HTMLString);
    }
    ShellHooks::current()->hideWaitWindow();
    // Called for short tables too: m_moreParts is then empty and the call goes straight to
    // HTMLStringLoaded.
    appendPart(m_loadCount, 0);
}

void CashFlowTextReportView::appendPart(quint64 load, qsizetype part)
{
    // A newer load has raised m_loadCount, so this chain ends without the signal; the newer load
    // runs a chain of its own.
    if (load != m_loadCount)
        return;
    // With three further parts, calls 0, 1 and 2 each append one and call 3 announces that the
    // table is complete.
    if (part >= m_moreParts.size() || !m_partsDocument) {
        m_moreParts.clear();
        emit HTMLStringLoaded();
        return;
    }
    QTextCursor cursor(m_partsDocument.data());
    cursor.movePosition(QTextCursor::End);
    cursor.insertFragment(m_moreParts.at(part));
    // A zero timer goes back to the event loop between parts, so input and painting get their
    // turn. The page is the timer's context, so a pending call is dropped if the page is
    // destroyed.
    QTimer::singleShot(0, this, [this, load, part] { appendPart(load, part + 1); });
}

} // namespace dorvask
